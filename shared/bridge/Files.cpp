// Bridge handlers of the files namespace (files.*). Paths resolve against
// the app folder (PageFiles.h), except the target of files.extractFile.

#include "shared/bridge/BridgeHandlers.h"
#include "shared/bridge/PathArgs.h"

#include "shared/payload/ZipReader.h"
#include "shared/settings/AppSettings.h"
#include "shared/system/PageFiles.h"

namespace Tarnwick::Shared::Bridge {

namespace {

constexpr std::string_view EntryNotFound = "\"File not found\"";

} // namespace

void FilesFileExists(TBridgeCall& Call, TBridgeApp& App)
{
    AnswerForPath(Call, App, "filePath", &PageFileExists);
}

void FilesDeleteFile(TBridgeCall& Call, TBridgeApp& App)
{
    AnswerForPath(Call, App, "filePath", &DeletePageFile);
}

// Writes contents as a UTF-8 text file with CR LF lines, creating the
// missing folders of the path first. A failure to write is answered with the
// error's message. Both members are read before anything is created, so an
// argument the bridge cannot use leaves no folder behind.
void FilesWriteTextFile(TBridgeCall& Call, TBridgeApp& App)
{
    const std::optional<std::string> Path = RequiredPath(Call, App, "filePath");
    if (!Path)
        return;
    // A view into the message: the text may be tens of megabytes.
    const std::string_view Contents = Call.ReadTextView("contents", "");
    CreateFileFolders(*Path);
    try {
        WriteTextFile(*Path, Contents);
    } catch (const std::runtime_error& Error) {
        PostErrorFailure(Call, Error);
        return;
    }
    Call.PostSuccess(JsonBool(true));
}

// Unpacks the payload entry DirName + sourceFile (nothing put between them)
// into targetFile, taken as the page gives it. The target is opened only once
// the entry was found and read, so a failed look-up leaves it as it was; a
// target that cannot be created ends the call without a reply.
void FilesExtractFile(TBridgeCall& Call, TBridgeApp& App)
{
    const std::optional<std::string> SourceFile = RequiredPathText(Call, "sourceFile");
    if (!SourceFile)
        return;
    const std::optional<std::string> TargetFile = RequiredPathText(Call, "targetFile");
    if (!TargetFile)
        return;
    if (App.AppFiles == nullptr) { // refused by the dispatcher already
        Call.NoReply();
        return;
    }
    const std::string DirName = App.Settings != nullptr ? App.Settings->DirName : "";
    TExtractResult Result{};
    try {
        Result = ExtractPayloadFile(*App.AppFiles, DirName + *SourceFile, *TargetFile);
    } catch (const ETargetFileError&) {
        throw; // no reply; the dispatcher logs it
    } catch (const std::runtime_error& Error) {
        PostErrorFailure(Call, Error);
        return;
    }
    if (Result == TExtractResult::EntryNotFound)
        Call.PostFailure(EntryNotFound);
    else
        Call.PostSuccess(JsonBool(true));
}

} // namespace Tarnwick::Shared::Bridge
