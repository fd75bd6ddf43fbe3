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
// Errors it does not turn into a failure reply are logged with the page
// method and end the call without a reply.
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
