// Bridge handlers of the folders namespace (folders.*). Paths resolve
// against the app folder (PageFiles.h); folder results end with exactly one
// delimiter.

#include "shared/bridge/BridgeHandlers.h"
#include "shared/bridge/PathArgs.h"

#include "shared/system/PageFiles.h"
#include "shared/system/SysUtils.h"
#include "shared/text/StrUtils.h"

#include <array>

namespace Tarnwick::Shared::Bridge {

namespace {

constexpr std::string_view FolderMissing = "\"The specified folder does not exist.\"";

void PostFolder(TBridgeCall& Call, std::string_view Folder)
{
    Call.PostSuccess(TStrUtils::StringToJsonString(WithOneTrailingDelimiter(Folder)));
}

} // namespace

void FoldersDirExists(TBridgeCall& Call, TBridgeApp& App)
{
    AnswerForPath(Call, App, "dirPath", &PageDirExists);
}

void FoldersCreateDir(TBridgeCall& Call, TBridgeApp& App)
{
    AnswerForPath(Call, App, "dirPath", &CreatePageDir);
}

void FoldersDeleteDir(TBridgeCall& Call, TBridgeApp& App)
{
    AnswerForPath(Call, App, "dirPath", &TSysUtils::DeleteDirectory);
}

// The files under dirPath whose names match fileMask, deep when allDirs is
// "true" in any case. The three members are read first (dirPath as a path),
// then checked in order. A mask no file name can match raises past the
// handler: no reply.
void FoldersListFiles(TBridgeCall& Call, TBridgeApp& App)
{
    constexpr std::array<std::string_view, 3> Members = {"dirPath", "fileMask", "allDirs"};
    std::array<std::string, 3> Values;
    Values[0] = Call.ReadPathArg(Members[0], "");
    for (std::size_t I = 1; I < Members.size(); ++I)
        Values[I] = Call.ReadStringArg(Members[I], "");
    for (std::size_t I = 0; I < Members.size(); ++I) {
        if (Values[I].empty()) {
            Call.PostFailure(MissingMemberFailure(Members[I]));
            return;
        }
    }
    const auto& [DirPath, FileMask, AllDirs] = Values;
    const std::string Folder = ResolveInAppFolder(App, DirPath);
    if (!PageDirExists(Folder)) {
        Call.PostFailure(FolderMissing);
        return;
    }
    const TFileMask Mask(FileMask);
    const bool Deep = IsDeepListing(AllDirs);
    Call.PostSuccessWritten([&](std::string& Reply) { AppendFileListJson(Reply, Folder, Mask, Deep); });
}

void FoldersGetTempDir(TBridgeCall& Call)
{
    PostFolder(Call, TSysUtils::GetTempDirPath());
}

void FoldersGetUserDocumentsDir(TBridgeCall& Call)
{
    PostFolder(Call, TSysUtils::GetUserDocumentsDirPath());
}

void FoldersGetUserDesktopDir(TBridgeCall& Call)
{
    PostFolder(Call, TSysUtils::GetUserDesktopDirPath());
}

void FoldersGetAppExecutableDir(TBridgeCall& Call, TBridgeApp& App)
{
    PostFolder(Call, App.AppFolder);
}

void FoldersGetAppDataDir(TBridgeCall& Call)
{
    PostFolder(Call, TSysUtils::GetUserAppDataDirPath());
}

} // namespace Tarnwick::Shared::Bridge
