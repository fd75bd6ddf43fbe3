// Process entry of the runtime: start-up, the single-instance rule, the main
// window and the message loop. Every way out ends with exit code 0 (an app
// run unpacked whose configuration changed: the restart code).
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/SingleInstance.h"
#include "platform/StylePlatform.h"
#include "runtime/MainForm.h"
#include "runtime/StartupLoader.h"
#include "shared/exe/ExeUtils.h"
#include "shared/system/StylesUtils.h"

using namespace Tarnwick;
using namespace Tarnwick::Runtime;

namespace {

// A second instance goes on only as a new window of the running app (a
// proven internal launch with two arguments); it then holds the app's lock
// along with the others, so that the app counts as running until its last
// window ends.
bool MayRun(const TStartupState& s)
{
    if (s.Settings.AllowInstances)
        return true;
    return Platform::AcquireSingleInstanceLock(s.AppID, s.IsNewWindowLaunch());
}

void ShowToolkitErrorBox(const char* text, const char* caption)
{
    Platform::ShowMessageDialog(text, Platform::TMsgDlgType::mtError, {Platform::TMsgDlgBtn::mbOK}, {}, caption);
}

} // namespace

int main(int argc, char** argv)
{
    if (!Platform::TApplication::Initialize(argc, argv))
        return 0; // no display to show anything on
    Shared::SetErrorBoxHandler(ShowToolkitErrorBox);
    Shared::SetStylePlatform(&Platform::ToolkitStylePlatform());

    try {
        RunStartupLoader(argc, argv);
    } catch (const Shared::ENoPayload& error) {
        Shared::ShowErrorBox(error.what(), Shared::NoPayloadCaption);
        EndProcess();
    } catch (const std::exception& error) {
        // A payload that is no archive: report what failed, then end.
        Shared::ShowErrorBox(error.what(), "Error");
        EndProcess();
    }
    TStartupState& s = Startup();
    Platform::TApplication::SetIdentity(s.AppID);
    if (!MayRun(s))
        EndProcess();
    {
        TMainForm mainForm(s);
        mainForm.Show();
        Platform::TApplication::Run();
        s.RestartRequested = mainForm.RestartRequested();
    }
    EndProcess();
}
