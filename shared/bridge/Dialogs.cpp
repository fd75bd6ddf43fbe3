// Bridge handlers of the dialogs namespace (dialogs.*): the system's file and
// folder choosers. Each call reads its members, shows its dialog and returns;
// the reply follows when the user closes the dialog, so the page's other
// calls are served meanwhile.

#include "shared/bridge/BridgeHandlers.h"

#include "platform/FileDialogs.h"
#include "shared/system/PageFiles.h"
#include "shared/text/StrUtils.h"

#include <memory>
#include <utility>

namespace Tarnwick::Shared::Bridge {

namespace {

constexpr std::string_view OpenFileTitle = "Open file";
// The folder chooser's default title is the save dialog's.
constexpr std::string_view SaveFileTitle = "Save file";
constexpr std::string_view EmptyJsonString = "\"\"";

using TShowDialog = std::function<bool(Platform::TFileDialogClosed OnClosed)>;
using TPathToResult = std::string (*)(std::string Path);

std::string AsIs(std::string Path)
{
    return Path;
}

// Shows the dialog through Show and answers the call when it closes: the
// path made by ToResult as a JSON string, the empty JSON string when it was
// cancelled or when a dialog of its kind was open already (that one is left
// as it is).
void AnswerWhenClosed(TBridgeCall& Call, const TShowDialog& Show, TPathToResult ToResult)
{
    // The callback must be copyable; the reply is posted once either way.
    auto Reply = std::make_shared<TBridgeDeferredReply>(Call.Defer());
    const bool Shown = Show([Reply, ToResult](std::optional<std::string> Path) {
        Reply->PostSuccess(Path ? TStrUtils::StringToJsonString(ToResult(std::move(*Path))) : std::string(EmptyJsonString));
    });
    if (!Shown)
        Reply->PostSuccess(EmptyJsonString);
}

// fileName (a path), title (default DefaultTitle) and fileTypes, in this order.
Platform::TFileDialogOptions ReadFileDialogOptions(const TBridgeCall& Call, std::string_view DefaultTitle)
{
    Platform::TFileDialogOptions Options;
    Options.FileName = Call.ReadPathArg("fileName", "");
    Options.Title = Call.ReadStringArg("title", DefaultTitle);
    Options.FileTypes = ParseFileTypes(Call.ReadStringArg("fileTypes", ""));
    return Options;
}

} // namespace

std::vector<Platform::TFileType> ParseFileTypes(std::string_view FileTypes)
{
    std::vector<Platform::TFileType> Types;
    for (const std::string& Item : TStrUtils::ExplodeStrings(";", FileTypes)) {
        TArrayStrings Parts = TStrUtils::ExplodeStrings("|", Item);
        if (Parts.size() == 2)
            Types.push_back({std::move(Parts[0]), std::move(Parts[1])});
    }
    return Types;
}

std::string FolderPathWithDelimiter(std::string Path)
{
    if (Path.empty() || Path.back() != PagePathDelimiter)
        Path += PagePathDelimiter;
    return Path;
}

void DialogsOpenFile(TBridgeCall& Call, Platform::IFileDialogs& Dialogs)
{
    const Platform::TFileDialogOptions Options = ReadFileDialogOptions(Call, OpenFileTitle);
    AnswerWhenClosed(
        Call, [&](Platform::TFileDialogClosed OnClosed) { return Dialogs.OpenFile(Options, std::move(OnClosed)); },
        AsIs);
}

void DialogsSaveFile(TBridgeCall& Call, Platform::IFileDialogs& Dialogs)
{
    Platform::TFileDialogOptions Options = ReadFileDialogOptions(Call, SaveFileTitle);
    Options.OverwritePrompt = Call.ReadBoolArg("overwritePrompt", false);
    AnswerWhenClosed(
        Call, [&](Platform::TFileDialogClosed OnClosed) { return Dialogs.SaveFile(Options, std::move(OnClosed)); },
        AsIs);
}

void DialogsSelFolder(TBridgeCall& Call, Platform::IFileDialogs& Dialogs)
{
    const std::string Title = Call.ReadStringArg("title", SaveFileTitle);
    AnswerWhenClosed(
        Call, [&](Platform::TFileDialogClosed OnClosed) { return Dialogs.SelectFolder(Title, std::move(OnClosed)); },
        FolderPathWithDelimiter);
}

} // namespace Tarnwick::Shared::Bridge
