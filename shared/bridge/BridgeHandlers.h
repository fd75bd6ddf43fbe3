// The handlers of the script bridge, one section per page namespace, each
// defined in the file of its namespace (Root.cpp, App.cpp, ...).
//
// Adding one: define void <Namespace><Method>(TBridgeCall& Call, <services>)
// in its namespace's file (listed in shared/CMakeLists.txt), taking only the
// services it uses (BridgeServices.h), declare it in its section below, and
// put BindHandler<&<Namespace><Method>> in place of the nullptr of its row in
// FunctionTable.cpp. It reads only the members its row lists, through the
// call's readers, and answers exactly once: PostSuccess, PostFailure, NoReply
// (the call never replies) or Defer (the reply comes when the work ends).
// An argument its readers refuse is answered with a failure naming the
// member; other errors it does not turn into a failure reply are logged with
// the page method and end the call without a reply.
#pragma once

#include "platform/FileDialogs.h"
#include "shared/bridge/BridgeCall.h"
#include "shared/bridge/BridgeServices.h"
#include "shared/bridge/BridgeWindow.h"

namespace Tarnwick::Shared::Bridge {

// ---- hello, isRuntime (Root.cpp) -------------------------------------------
void Hello(TBridgeCall& Call);
void IsRuntime(TBridgeCall& Call, TBridgeApp& App);

// ---- system (System.cpp) ---------------------------------------------------
void SystemMacAddresses(TBridgeCall& Call);
void SystemLogoff(TBridgeCall& Call, Platform::IShell& Shell);
void SystemReboot(TBridgeCall& Call, Platform::IShell& Shell);
void SystemShutdown(TBridgeCall& Call, Platform::IShell& Shell);
void SystemNotification(TBridgeCall& Call, Platform::INotifications& Notifications);

// ---- mainMenu (Menus.cpp) --------------------------------------------------
void MainMenuSetItems(TBridgeCall& Call, TBridgeApp& App, Platform::IMainMenu& Menu);
void MainMenuUpdateItem(TBridgeCall& Call, TBridgeApp& App, Platform::IMainMenu& Menu);

// ---- registry (Registry.cpp) -----------------------------------------------
void RegistryWriteValue(TBridgeCall& Call, Platform::IKeyStore& Store);
void RegistryReadValue(TBridgeCall& Call, Platform::IKeyStore& Store);
void RegistryValueExist(TBridgeCall& Call, Platform::IKeyStore& Store);
void RegistryDeleteValue(TBridgeCall& Call, Platform::IKeyStore& Store);
void RegistryKeyExist(TBridgeCall& Call, Platform::IKeyStore& Store);
void RegistryDeleteKey(TBridgeCall& Call, Platform::IKeyStore& Store);

// ---- trayMenu (Menus.cpp) --------------------------------------------------
void TrayMenuShowIcon(TBridgeCall& Call, Platform::ITrayIcon& Tray);
void TrayMenuHideIcon(TBridgeCall& Call, Platform::ITrayIcon& Tray);
void TrayMenuSetItems(TBridgeCall& Call, TBridgeApp& App, Platform::ITrayIcon& Tray);
void TrayMenuUpdateItem(TBridgeCall& Call, TBridgeApp& App, Platform::ITrayIcon& Tray);

// ---- dialogs (Dialogs.cpp) -------------------------------------------------
void DialogsOpenFile(TBridgeCall& Call, Platform::IFileDialogs& Dialogs);
void DialogsSaveFile(TBridgeCall& Call, Platform::IFileDialogs& Dialogs);
void DialogsSelFolder(TBridgeCall& Call, Platform::IFileDialogs& Dialogs);
// The file types of a dialog from the text of fileTypes: items separated by
// ";", each a display name and a mask separated by "|"; an item that does not
// split into exactly two parts is skipped.
std::vector<Platform::TFileType> ParseFileTypes(std::string_view FileTypes);
// A chosen folder's path ending with the system's path delimiter ("\" on
// Windows, "/" elsewhere): added unless the path already ends with one, so a
// root ("C:\", "/") stays as it is.
std::string FolderPathWithDelimiter(std::string Path);

// ---- files (Files.cpp) -----------------------------------------------------
void FilesFileExists(TBridgeCall& Call, TBridgeApp& App);
void FilesDeleteFile(TBridgeCall& Call, TBridgeApp& App);
void FilesWriteTextFile(TBridgeCall& Call, TBridgeApp& App);
void FilesExtractFile(TBridgeCall& Call, TBridgeApp& App);

// ---- folders (Folders.cpp) -------------------------------------------------
void FoldersDirExists(TBridgeCall& Call, TBridgeApp& App);
void FoldersCreateDir(TBridgeCall& Call, TBridgeApp& App);
void FoldersDeleteDir(TBridgeCall& Call, TBridgeApp& App);
void FoldersListFiles(TBridgeCall& Call, TBridgeApp& App);
void FoldersGetTempDir(TBridgeCall& Call);
void FoldersGetUserDocumentsDir(TBridgeCall& Call);
void FoldersGetUserDesktopDir(TBridgeCall& Call);
void FoldersGetAppExecutableDir(TBridgeCall& Call, TBridgeApp& App);
void FoldersGetAppDataDir(TBridgeCall& Call);

// ---- app (App.cpp) ---------------------------------------------------------
void AppClose(TBridgeCall& Call, TBridgeApp& App);
void AppInFullscreen(TBridgeCall& Call, TBridgeApp& App);
void AppEnterFullscreen(TBridgeCall& Call, TBridgeApp& App, IBridgeWindow& Window);
void AppExitFullscreen(TBridgeCall& Call, TBridgeApp& App, IBridgeWindow& Window);
void AppGetArgs(TBridgeCall& Call, IBridgeWindow& Window);
void AppNavigate(TBridgeCall& Call, IBridgeWindow& Window);

// ---- window (Window.cpp) ---------------------------------------------------
void WindowGetStyle(TBridgeCall& Call, IBridgeWindow& Window);
void WindowSetStyle(TBridgeCall& Call, IBridgeWindow& Window);
void WindowGetState(TBridgeCall& Call, IBridgeWindow& Window);
void WindowSetState(TBridgeCall& Call, TBridgeApp& App, IBridgeWindow& Window);
void WindowGetTitle(TBridgeCall& Call, IBridgeWindow& Window);
void WindowSetTitle(TBridgeCall& Call, IBridgeWindow& Window);
void WindowGetZoom(TBridgeCall& Call, IBridgeWindow& Window);
void WindowSetZoom(TBridgeCall& Call, IBridgeWindow& Window);
void WindowGetSize(TBridgeCall& Call, IBridgeWindow& Window);
void WindowSetSize(TBridgeCall& Call, IBridgeWindow& Window);
void WindowGetBorder(TBridgeCall& Call, IBridgeWindow& Window);
void WindowSetBorder(TBridgeCall& Call, IBridgeWindow& Window);
// The border of the WindowBorder number of twk.ini; a number outside 0 to 5
// is sizeable, as at start-up.
TBridgeWindowBorder BridgeBorderOf(std::int32_t WindowBorder);
// The zoom factor as the page gets it: the shortest general form with up to
// 15 significant digits, with DecimalSeparator in place of the point.
std::string ZoomText(double Factor, std::string_view DecimalSeparator);

// ---- shell (Shell.cpp) -----------------------------------------------------
void ShellExecute(TBridgeCall& Call, Platform::IShell& Shell);
void ShellExplore(TBridgeCall& Call, Platform::IShell& Shell);
void ShellCommand(TBridgeCall& Call, Platform::IShell& Shell);
void ShellWindows(TBridgeCall& Call, Platform::IShell& Shell);

// ---- themes (Themes.cpp) ---------------------------------------------------
void ThemesGetTheme(TBridgeCall& Call);
void ThemesGetThemes(TBridgeCall& Call);
void ThemesSetTheme(TBridgeCall& Call);

// ---- base64 (Base64.cpp) ---------------------------------------------------
void Base64DecodeToFile(TBridgeCall& Call, TBridgeApp& App);

} // namespace Tarnwick::Shared::Bridge
