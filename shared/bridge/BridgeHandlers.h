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
void SystemLogoff(TBridgeCall& Call, Platform::IShell& Shell);
void SystemReboot(TBridgeCall& Call, Platform::IShell& Shell);
void SystemShutdown(TBridgeCall& Call, Platform::IShell& Shell);
void SystemNotification(TBridgeCall& Call, Platform::INotifications& Notifications);

// ---- mainMenu (MainMenu.cpp) -----------------------------------------------

// ---- registry (Registry.cpp) -----------------------------------------------

// ---- trayMenu (TrayMenu.cpp) -----------------------------------------------

// ---- dialogs (Dialogs.cpp) -------------------------------------------------

// ---- files (Files.cpp) -----------------------------------------------------

// ---- folders (Folders.cpp) -------------------------------------------------

// ---- app (App.cpp) ---------------------------------------------------------
void AppClose(TBridgeCall& Call, TBridgeApp& App);
void AppInFullscreen(TBridgeCall& Call, TBridgeApp& App);

// ---- window (Window.cpp) ---------------------------------------------------

// ---- shell (Shell.cpp) -----------------------------------------------------
void ShellExecute(TBridgeCall& Call, Platform::IShell& Shell);
void ShellExplore(TBridgeCall& Call, Platform::IShell& Shell);
void ShellCommand(TBridgeCall& Call, Platform::IShell& Shell);
void ShellWindows(TBridgeCall& Call, Platform::IShell& Shell);

// ---- themes (Themes.cpp) ---------------------------------------------------

// ---- base64 (Base64.cpp) ---------------------------------------------------

} // namespace Tarnwick::Shared::Bridge
