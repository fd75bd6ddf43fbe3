// The one function table of the script bridge: every function number the
// page may call, its page method, the runtime-only mark, the members of
// "data" it reads and its handler. It must agree with the page script
// (resources/twk-external.js) and the type declarations (types/twk.d.ts); a
// unit test compares the three.

#include "shared/bridge/BridgeFunctions.h"
#include "shared/bridge/BridgeHandlers.h"

#include <algorithm>
#include <iterator>

namespace Tarnwick::Shared {

namespace {

using namespace Bridge;

// Entries whose handler is nullptr are not served yet; they are ignored like
// unknown numbers, except that the runtime-only test already applies to them.
constexpr TBridgeFunction FunctionTable[] = {
    // Id, page method, runtime-only, members of data, handler
    {10001, "hello", false, {}, BindHandler<&Hello>},
    {10002, "isRuntime", false, {}, BindHandler<&IsRuntime>},
    {11001, "system.logoff", true, {}, BindHandler<&SystemLogoff>},
    {11002, "system.reboot", true, {}, BindHandler<&SystemReboot>},
    {11003, "system.shutdown", true, {}, BindHandler<&SystemShutdown>},
    {11004, "system.macAddresses", false, {}, BindHandler<&SystemMacAddresses>},
    {11005, "system.notification", false, {"name", "title", "body"}, BindHandler<&SystemNotification>},
    {12001, "mainMenu.setItems", true, {"items"}, BindHandler<&MainMenuSetItems>},
    {12002, "mainMenu.updateItem", true, {"id", "caption", "enabled", "image"}, BindHandler<&MainMenuUpdateItem>},
    {13001, "registry.writeValue", false, {"key", "name", "value"}, BindHandler<&RegistryWriteValue>},
    {13002, "registry.readValue", false, {"key", "name"}, BindHandler<&RegistryReadValue>},
    {13003, "registry.valueExist", false, {"key", "name"}, BindHandler<&RegistryValueExist>},
    {13004, "registry.deleteValue", false, {"key", "name"}, BindHandler<&RegistryDeleteValue>},
    {13005, "registry.keyExist", false, {"key"}, BindHandler<&RegistryKeyExist>},
    {13006, "registry.deleteKey", false, {"key"}, BindHandler<&RegistryDeleteKey>},
    {14001, "trayMenu.showIcon", true, {}, BindHandler<&TrayMenuShowIcon>},
    {14002, "trayMenu.hideIcon", true, {}, BindHandler<&TrayMenuHideIcon>},
    {14003, "trayMenu.setItems", true, {"items"}, BindHandler<&TrayMenuSetItems>},
    {14004, "trayMenu.updateItem", true, {"id", "caption", "enabled", "image"}, BindHandler<&TrayMenuUpdateItem>},
    {20001, "dialogs.openFile", false, {"fileName", "title", "fileTypes"}, BindHandler<&DialogsOpenFile>},
    {20002, "dialogs.saveFile", false, {"fileName", "title", "fileTypes", "overwritePrompt"}, BindHandler<&DialogsSaveFile>},
    {20003, "dialogs.selFolder", false, {"title"}, BindHandler<&DialogsSelFolder>},
    {30001, "files.fileExists", false, {"filePath"}, BindHandler<&FilesFileExists>},
    {30002, "files.deleteFile", false, {"filePath"}, BindHandler<&FilesDeleteFile>},
    {30003, "files.writeTextFile", false, {"filePath", "contents"}, BindHandler<&FilesWriteTextFile>},
    {30004, "files.extractFile", true, {"sourceFile", "targetFile"}, BindHandler<&FilesExtractFile>},
    {40001, "folders.dirExists", false, {"dirPath"}, BindHandler<&FoldersDirExists>},
    {40002, "folders.createDir", false, {"dirPath"}, BindHandler<&FoldersCreateDir>},
    {40003, "folders.deleteDir", false, {"dirPath"}, BindHandler<&FoldersDeleteDir>},
    {40004, "folders.listFiles", false, {"dirPath", "fileMask", "allDirs"}, BindHandler<&FoldersListFiles>},
    {40005, "folders.getTempDir", false, {}, BindHandler<&FoldersGetTempDir>},
    {40006, "folders.getUserDocumentsDir", false, {}, BindHandler<&FoldersGetUserDocumentsDir>},
    {40007, "folders.getUserDesktopDir", false, {}, BindHandler<&FoldersGetUserDesktopDir>},
    {40008, "folders.getAppExecutableDir", false, {}, BindHandler<&FoldersGetAppExecutableDir>},
    {40009, "folders.getAppDataDir", false, {}, BindHandler<&FoldersGetAppDataDir>},
    {50001, "app.close", false, {}, BindHandler<&AppClose>},
    {50002, "app.inFullscreen", false, {}, BindHandler<&AppInFullscreen>},
    {50003, "app.enterFullscreen", true, {}, BindHandler<&AppEnterFullscreen>},
    {50004, "app.exitFullscreen", true, {}, BindHandler<&AppExitFullscreen>},
    {50005, "app.getArgs", true, {}, BindHandler<&AppGetArgs>},
    {50006, "app.navigate", false, {"url"}, BindHandler<&AppNavigate>},
    {60001, "window.getStyle", false, {}, BindHandler<&WindowGetStyle>},
    {60002, "window.setStyle", true, {"style"}, BindHandler<&WindowSetStyle>},
    {60003, "window.getState", true, {}, BindHandler<&WindowGetState>},
    {60004, "window.setState", true, {"state"}, BindHandler<&WindowSetState>},
    {60005, "window.getTitle", false, {}, BindHandler<&WindowGetTitle>},
    {60006, "window.setTitle", true, {"title"}, BindHandler<&WindowSetTitle>},
    {60007, "window.getZoom", false, {}, BindHandler<&WindowGetZoom>},
    {60008, "window.setZoom", false, {"factor"}, BindHandler<&WindowSetZoom>},
    {60009, "window.getSize", true, {}, BindHandler<&WindowGetSize>},
    {60010, "window.setSize", true, {"top", "left", "width", "height"}, BindHandler<&WindowSetSize>},
    {60011, "window.getBorder", true, {}, BindHandler<&WindowGetBorder>},
    {60012, "window.setBorder", true, {"border"}, BindHandler<&WindowSetBorder>},
    {70001, "shell.execute", false, {"filePath", "arguments"}, BindHandler<&ShellExecute>},
    {70002, "shell.explore", false, {"filePath"}, BindHandler<&ShellExplore>},
    {70003, "shell.command", false, {"command", "workingDir", "showWindow"}, BindHandler<&ShellCommand>},
    {70004, "shell.windows", false, {}, BindHandler<&ShellWindows>},
    {80001, "themes.getTheme", true, {}, BindHandler<&ThemesGetTheme>},
    {80002, "themes.getThemes", true, {}, BindHandler<&ThemesGetThemes>},
    {80003, "themes.setTheme", true, {"name"}, BindHandler<&ThemesSetTheme>},
    {90001, "base64.decodeToFile", false, {"filePath", "contents"}, BindHandler<&Base64DecodeToFile>},
};

// The page namespace of a function number's block: a block of a thousand
// each below 20000, of ten thousand each above; the root calls have none.
constexpr std::string_view BlockNamespace(std::int32_t Id)
{
    // Indexed by Id / 1000 - 10: 10001 gives 10 and index 0, the empty namespace of the root
    // calls, and 14004 gives 14 and index 4, "trayMenu".
    constexpr std::string_view Thousands[] = {"", "system", "mainMenu", "registry", "trayMenu"};
    // Indexed by Id / 10000 - 2: 20003 gives 2 and index 0, "dialogs", and 90001 gives 9 and index
    // 7, "base64".
    constexpr std::string_view TenThousands[] = {"dialogs", "files",  "folders", "app",
                                                 "window",  "shell", "themes",  "base64"};
    // The upper bound of 15000 keeps the index at 0 to 4, within the five entries; an id such as
    // 15001 would give index 5.
    if (Id >= 10000 && Id < 15000)
        return Thousands[Id / 1000 - 10];
    // Ids from 20000 to 99999 give indexes 0 to 7, one for each of the eight entries.
    if (Id >= 20000 && Id < 100000)
        return TenThousands[Id / 10000 - 2];
    // Ids below 10000 and from 15000 to 19999 get "?", so an entry numbered there passes
    // MethodInItsBlock only if its method starts with "?.".
    return "?";
}

// Used only inside a static_assert, so an entry whose method names the wrong namespace stops the
// build rather than failing at runtime.
constexpr bool MethodInItsBlock(const TBridgeFunction& Function)
{
    const std::string_view Namespace = BlockNamespace(Function.Id);
    // Root calls (10000 to 10999) must have a method without any dot, as "hello" and "isRuntime"
    // do.
    if (Namespace.empty())
        return Function.Method.find('.') == std::string_view::npos;
    // The size test comes first and requires at least one character after the dot: for
    // "files.fileExists", 16 > 6, the first five characters are "files" and character 5 is '.';
    // "files." alone fails, since 6 > 6 is false.
    return Function.Method.size() > Namespace.size() + 1 && Function.Method.substr(0, Namespace.size()) == Namespace &&
           Function.Method[Namespace.size()] == '.';
}

// Members fill the first places, without gaps or repeats.
constexpr bool MembersWellFormed(const TBridgeFunction& Function)
{
    // Empty strings mark unused places of the members list.
    const TBridgeMembers& Members = Function.Members;
    for (std::size_t Index = 1; Index < Members.size(); ++Index) {
        // A filled place after an empty one is a gap: {"a", "", "b"} fails at index 2, while {"a",
        // "b", ""} passes.
        if (!Members[Index].empty() && Members[Index - 1].empty())
            return false;
        // Each filled place is compared with every earlier place; empty places may repeat, so
        // trailing blanks are allowed.
        for (std::size_t Earlier = 0; Earlier < Index; ++Earlier)
            if (!Members[Index].empty() && Members[Index] == Members[Earlier])
                return false;
    }
    // A list of zero or one place passes without a comparison, because the loop starts at index 1.
    return true;
}

// Strictly ascending order also rules out duplicate numbers, since equal neighbours count as out
// of order.
constexpr bool IdsAscending()
{
    // adjacent_find returns the first pair whose left id is not below the right one; reaching the
    // end means no such pair exists.
    return std::adjacent_find(std::begin(FunctionTable), std::end(FunctionTable),
                              [](const auto& Left, const auto& Right) { return Left.Id >= Right.Id; }) ==
           std::end(FunctionTable);
}

// FindBridgeFunction's binary search depends on this order, and Functions() passes it on as
// ascending.
static_assert(IdsAscending(), "function numbers must be unique and ascending");
// Checks the numbering scheme of BlockNamespace against every entry at compile time.
static_assert(std::all_of(std::begin(FunctionTable), std::end(FunctionTable), MethodInItsBlock),
              "a page method belongs to the namespace of its number's block");
// Keeps each call's member list compact and unique at compile time.
static_assert(std::all_of(std::begin(FunctionTable), std::end(FunctionTable), MembersWellFormed),
              "the members of a call are listed without gaps or repeats");

} // namespace

// A view over the static table, valid for the program's whole life; entries without a handler are
// included.
std::span<const TBridgeFunction> BridgeFunctionTable()
{
    return FunctionTable;
}

// Binary search by number over the ascending table; entries whose handler is nullptr are returned
// as well, and the dispatcher filters those out.
const TBridgeFunction* FindBridgeFunction(std::int32_t Id)
{
    // lower_bound yields the first entry whose id is not below Id; the comparator takes the
    // element first and the key second.
    const auto Found = std::lower_bound(std::begin(FunctionTable), std::end(FunctionTable), Id,
                                        [](const TBridgeFunction& Function, std::int32_t Key) { return Function.Id < Key; });
    // The found entry may belong to a higher number: searching 10003 lands on 11001, whose id
    // differs, so the result is nullptr, as it is when the search runs past the last entry.
    return Found != std::end(FunctionTable) && Found->Id == Id ? Found : nullptr;
}

} // namespace Tarnwick::Shared
