// The settings of section App of an app's twk.ini: every key, its default
// and how it is read, in one place. Start-up reads them once; the main
// window, the browser view and the installer flow take them from here.
#pragma once

#include <cstdint>
#include <string>

#include "shared/settings/IniFile.h"

namespace Tarnwick::Shared {

// The one section every key of twk.ini lives in.
inline constexpr const char* AppSection = "App";

// The member initializers are the keys' defaults.
struct TAppSettings {
    std::string ID;
    std::string Name;
    std::string DirName;
    std::string IndexHtml = "index.html";
    std::string Theme = "Windows";
    std::string WebviewArguments;
    std::string Password;
    bool EdgeInstaller = true;
    std::int32_t InstallFormColor = static_cast<std::int32_t>(0xFF00001Au);
    std::int32_t InstallIndicatorColor = 1;
    std::int32_t InstallIndicatorType = 0;
    bool AllowInstances = false;
    bool AllowDebug = false;
    bool AllowZoom = false;
    bool AllowContextMenu = false;
    bool DynamicAppTitle = false;
    std::int32_t Top = 50;
    std::int32_t Left = 50;
    std::int32_t Width = 800;
    std::int32_t Height = 600;
    std::int32_t MaxWidth = 0;
    std::int32_t MaxHeight = 0;
    std::int32_t MinWidth = 0;
    std::int32_t MinHeight = 0;
    std::int32_t WindowPosition = 0;
    std::int32_t WindowStyle = 0;
    std::int32_t WindowBorder = 2;
    std::int32_t WindowState = 0;
    std::int32_t WindowOrder = 0;

    // Every key read from section App of `ini`; an absent or malformed value
    // keeps the key's default (string, integer and Boolean reads of the
    // configuration object).
    static TAppSettings Read(const TMemIniFile& ini);
};

} // namespace Tarnwick::Shared
