// The services bundle of the script bridge: one pointer per narrow service a
// handler may use. The runtime fills it where it builds the main window; a
// handler is bound in the function table to the one service its second
// parameter names (BridgeFunctions.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/Menus.h"

namespace Tarnwick::Platform {
class IFileDialogs;
class INotifications;
class IKeyStore;
class IShell;
} // namespace Tarnwick::Platform

namespace Tarnwick::Shared {

struct TAppSettings;
class IAppFiles;
class IBridgeWindow;

// What the bridge itself knows of the running app; the module owns it.
struct TBridgeApp {
    // The app's files (the open payload archive, or the project folder of
    // an app run unpacked); while it is set every call is served, otherwise
    // runtime-only calls are refused.
    const IAppFiles* AppFiles = nullptr;
    // The app's settings of twk.ini, read once at start-up.
    const TAppSettings* Settings = nullptr;
    // The folder relative paths of file and folder calls are taken against.
    std::string AppFolder;
    // True while the main window is in full-screen mode.
    bool InFullscreen = false;
    // Asks the main window to allow the close and close; may free the module
    // that owns this value, so it is called from a copy.
    std::function<void()> RequestClose;
    // Whether the tray icon shows; unset while the runtime has none.
    std::function<bool()> TrayIconVisible;
    // The items of the main window's menu bar and of the tray menu as the
    // page last set them (the toolkit shows them).
    std::vector<Platform::TMenuItem> MainMenuItems;
    std::vector<Platform::TMenuItem> TrayMenuItems;
};

class TBridgeServices {
public:
    // The service of type TService, or nullptr when the runtime has none.
    template <typename TService> TService* Find() const { return std::get<TService*>(FServices); }
    template <typename TService> void Set(TService* Service) { std::get<TService*>(FServices) = Service; }

private:
    std::tuple<TBridgeApp*, IBridgeWindow*, Platform::IFileDialogs*, Platform::IMainMenu*, Platform::ITrayIcon*,
               Platform::INotifications*, Platform::IKeyStore*, Platform::IShell*>
        FServices{};
};

// The name of a service in the log line of a call that finds it absent.
template <typename TService> inline constexpr std::string_view BridgeServiceName{};
template <> inline constexpr std::string_view BridgeServiceName<TBridgeApp> = "app";
template <> inline constexpr std::string_view BridgeServiceName<IBridgeWindow> = "window";
template <> inline constexpr std::string_view BridgeServiceName<Platform::IFileDialogs> = "file dialog";
template <> inline constexpr std::string_view BridgeServiceName<Platform::IMainMenu> = "main menu";
template <> inline constexpr std::string_view BridgeServiceName<Platform::ITrayIcon> = "tray icon";
template <> inline constexpr std::string_view BridgeServiceName<Platform::INotifications> = "notification";
template <> inline constexpr std::string_view BridgeServiceName<Platform::IKeyStore> = "key store";
template <> inline constexpr std::string_view BridgeServiceName<Platform::IShell> = "shell";

} // namespace Tarnwick::Shared
