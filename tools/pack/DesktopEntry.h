// `twk-pack install` / `uninstall`: a packed app's desktop entry and icon in
// the user's data folder, so that the desktop's launcher lists the app.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tarnwick::Pack {

struct TInstallOptions {
    std::filesystem::path App;
    std::filesystem::path Icon; // optional: a PNG or SVG file
};

// Writes $XDG_DATA_HOME/applications/<ID>.desktop (Name from the app's
// twk.ini, the app's absolute path in Exec, StartupWMClass its ID, which the
// runtime gives its windows as their class) and the icon as
// $XDG_DATA_HOME/icons/hicolor/<size>/apps/<ID>.png|svg. The entry records
// what was written and which folders were made, so that uninstall takes
// exactly that away. An earlier installation of the same ID is removed
// first. Returns the entry's path.
std::filesystem::path InstallApp(const TInstallOptions& options);

// The desktop entry and icon of an app installed for every user (the files
// of a package): below `DataRoot` (the package's usr/share) the entry
// applications/<ID>.desktop, whose Exec and TryExec name `Exec`, and the
// icon where InstallApp puts it. Without InstallApp's record of what it
// wrote: the package manager keeps that. Returns the paths written.
struct TSystemEntryOptions {
    std::filesystem::path App;
    std::filesystem::path Icon; // optional: a PNG or SVG file
    std::filesystem::path DataRoot;
    std::filesystem::path Exec;
};
std::vector<std::filesystem::path> WriteSystemDesktopFiles(const TSystemEntryOptions& options);

// The ID and Name of a packed app, read from the twk.ini of its payload;
// throws EPackError when either is missing.
std::pair<std::string, std::string> PackedAppIdAndName(const std::filesystem::path& app);

// Removes what InstallApp wrote for the app (a packed app's path, or its ID):
// the entry, the icon it names, and the folders it made when they are empty
// again. Returns the entry's path; throws when no entry is installed.
std::filesystem::path UninstallApp(const std::string& appOrID);

// A command-line argument as the Exec key of a desktop entry holds it:
// quoted when it has a reserved character, `"`, `` ` ``, `$` and `\` escaped
// inside the quotes, `%` doubled; then escaped as a string value (`\`
// doubled).
std::string DesktopExecArgument(std::string_view argument);

// A text as a desktop entry's string value holds it: `\`, line breaks and
// tabs escaped; a leading blank kept as "\s".
std::string DesktopStringValue(std::string_view text);

// The width and height of a PNG image, or nothing when the bytes are no PNG.
std::optional<std::pair<std::uint32_t, std::uint32_t>> PngSize(const std::vector<std::uint8_t>& bytes);

// The folder of the hicolor icon theme an icon goes to: "scalable" for an
// SVG, "<N>x<N>" for a square PNG of one of the theme's sizes. Throws
// EPackError naming the file and why otherwise.
std::string IconSizeFolder(const std::filesystem::path& icon, const std::vector<std::uint8_t>& bytes);

} // namespace Tarnwick::Pack
