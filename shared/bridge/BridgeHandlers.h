// The handlers of the script bridge, one section per page namespace, each
// defined in the file of its namespace (Root.cpp, App.cpp, ...). A handler
// gets the call and at most the one service it uses; see BridgeFunctions.h.
#pragma once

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

// ---- window (Window.cpp) ---------------------------------------------------

// ---- shell (Shell.cpp) -----------------------------------------------------

// ---- themes (Themes.cpp) ---------------------------------------------------

// ---- base64 (Base64.cpp) ---------------------------------------------------
void Base64DecodeToFile(TBridgeCall& Call, TBridgeApp& App);

} // namespace Tarnwick::Shared::Bridge
