// The handlers of the script bridge, one section per page namespace, each
// defined in the file of its namespace (Root.cpp, App.cpp, ...). A handler
// gets the call and at most the one service it uses; see BridgeFunctions.h.
#pragma once

#include "platform/FileDialogs.h"
#include "shared/bridge/BridgeCall.h"
#include "shared/bridge/BridgeServices.h"

namespace Tarnwick::Shared::Bridge {

// ---- hello, isRuntime (Root.cpp) -------------------------------------------
void Hello(TBridgeCall& Call);
void IsRuntime(TBridgeCall& Call, TBridgeApp& App);

// ---- system (System.cpp) ---------------------------------------------------

// ---- mainMenu (MainMenu.cpp) -----------------------------------------------

// ---- registry (Registry.cpp) -----------------------------------------------

// ---- trayMenu (TrayMenu.cpp) -----------------------------------------------

// ---- dialogs (Dialogs.cpp) -------------------------------------------------
void DialogsOpenFile(TBridgeCall& Call, Platform::IFileDialogs& Dialogs);
void DialogsSaveFile(TBridgeCall& Call, Platform::IFileDialogs& Dialogs);
void DialogsSelFolder(TBridgeCall& Call, Platform::IFileDialogs& Dialogs);
// The file types of a dialog from the text of fileTypes: items separated by
// ";", each a display name and a mask separated by "|"; an item that does not
// split into exactly two parts is skipped.
std::vector<Platform::TFileType> ParseFileTypes(std::string_view FileTypes);
// A chosen folder's path ending with exactly one "/".
std::string FolderPathWithSlash(std::string Path);

// ---- files (Files.cpp) -----------------------------------------------------

// ---- folders (Folders.cpp) -------------------------------------------------

// ---- app (App.cpp) ---------------------------------------------------------
void AppClose(TBridgeCall& Call, TBridgeApp& App);
void AppInFullscreen(TBridgeCall& Call, TBridgeApp& App);

// ---- window (Window.cpp) ---------------------------------------------------

// ---- shell (Shell.cpp) -----------------------------------------------------

// ---- themes (Themes.cpp) ---------------------------------------------------

// ---- base64 (Base64.cpp) ---------------------------------------------------

} // namespace Tarnwick::Shared::Bridge
