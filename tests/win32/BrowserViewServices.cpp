// The platform services the browser view calls that belong to other parts of
// the Windows layer (starting a new instance, opening an address in the
// user's browser, a message box): recorded here for the browser view's tests
// instead of starting processes or showing boxes.
#include "win32/BrowserViewServices.h"

#include "platform/Dialogs.h"
#include "shared/InstanceLaunch.h"
#include "shared/SysUtils.h"

namespace Tarnwick::Test {

std::vector<std::string>& ServiceCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

} // namespace Tarnwick::Test

bool Tarnwick::Shared::LaunchNewWindow(const std::string& appId, const std::string& uri)
{
    Test::ServiceCalls().push_back("LaunchNewWindow " + appId + " " + uri);
    return true;
}

bool Tarnwick::Shared::TSysUtils::ShellExec(const std::string& FilePath, const std::string& Arguments)
{
    Test::ServiceCalls().push_back("ShellExec " + FilePath + " " + Arguments);
    return true;
}

int Tarnwick::Platform::ShowMessageDialog(const std::string& Text, TMsgDlgType, std::initializer_list<TMsgDlgBtn>,
                                          const std::vector<std::string>&, const std::string& Caption)
{
    Test::ServiceCalls().push_back("ShowMessageDialog " + Caption + ": " + Text);
    return 1;
}
