// `twk-pack install` / `uninstall`: a packed app's desktop entry and icon.
#include "tools/pack/DesktopEntry.h"

#include <algorithm>
#include <array>
#include <sstream>
#include <system_error>

#include "shared/settings/AppSettings.h"
#include "shared/settings/IniFile.h"
#include "shared/system/FileIo.h"
#include "shared/system/SysUtils.h"
#include "shared/text/TextHelpers.h"
#include "tools/pack/Packer.h"

namespace Tarnwick::Pack {
namespace {

namespace fs = std::filesystem;

// The reserved characters of the Desktop Entry Specification's Exec key; an argument holding any
// of them must be quoted.
constexpr std::string_view ExecReserved = " \t\n\"'\\><~|&;$*?#()`";
// The icon sizes the hicolor theme's index lists as fixed-size folders: an
// icon in any other folder is never found.
constexpr std::array<std::uint32_t, 13> HicolorSizes = {16, 22, 24, 32, 36, 48, 64, 72, 96, 128, 192, 256, 512};
// Keys of the entry recording what install wrote, relative to the data folder.
constexpr const char* IconKey = "X-Tarnwick-Icon";
// Lists the folders install created, relative to the data folder, so uninstall removes only those.
constexpr const char* MadeFoldersKey = "X-Tarnwick-Made-Folders";
constexpr const char* EntrySection = "Desktop Entry";

// Generic form with '/' separators, copied byte for byte into std::string because u8string's
// character type differs between C++17 and C++20.
std::string Utf8(const fs::path& path)
{
    const auto text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

fs::path DataHome()
{
    return fs::u8path(Shared::TSysUtils::GetLocalAppDataDirPath());
}

// The desktop file ID of an app: its ID with characters a file name in the
// applications folder should not hold made "_".
std::string DesktopFileName(const std::string& id)
{
    // Each byte outside ASCII letters, digits, '.', '_' and '-' becomes '_', so a multi-byte
    // character yields several. Example: "com.ex app!" gives "com.ex_app_.desktop".
    std::string name = id;
    for (char& c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '_' || c == '-';
        if (!plain)
            c = '_';
    }
    return name + ".desktop";
}

fs::path EntryPath(const std::string& id)
{
    return DataHome() / "applications" / DesktopFileName(id);
}

// The settings come from twk.ini inside the packed app. ID and Name are both required because they
// name the files and title the entry.
Shared::TAppSettings AppSettingsOf(const fs::path& app)
{
    const std::vector<std::uint8_t> bytes = ReadAppEntry(app, "twk.ini");
    Shared::TMemIniFile ini;
    ini.LoadFromBytes(bytes.data(), bytes.size());
    Shared::TAppSettings settings = Shared::TAppSettings::Read(ini);
    if (settings.ID.empty() || settings.Name.empty())
        throw EPackError(app.string() + ": its twk.ini lacks ID or Name");
    return settings;
}

std::vector<std::uint8_t> ReadIcon(const fs::path& icon)
{
    auto bytes = Shared::ReadFileBytes(icon);
    if (!bytes)
        throw EPackError("cannot read icon " + icon.string());
    return std::move(*bytes);
}

// Creates `folder` and its missing parents, noting each one made (outer first).
void MakeFolders(const fs::path& folder, std::vector<fs::path>& made)
{
    // Walks up from `folder`, collecting each path that does not exist, and stops at a root.
    // symlink_status makes a dangling link count as present. The walk creates outermost first.
    // Example: for a/b/c with only a present, it creates a/b then a/b/c and appends them in that
    // order. A folder found already there without error is still appended.
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path p = folder; !fs::exists(fs::symlink_status(p, error)) && p.has_relative_path(); p = p.parent_path())
        missing.push_back(p);
    for (auto p = missing.rbegin(); p != missing.rend(); ++p) {
        if (!fs::create_directory(*p, error) && error)
            throw EPackError("cannot create folder " + p->string() + ": " + error.message());
        made.push_back(*p);
    }
}

void WriteFile(const fs::path& path, const void* data, std::size_t size)
{
    Shared::TFilePtr file(Shared::OpenFile(path, "wb"));
    // fflush is checked so a failure writing buffered data throws here and not silently on close.
    if (!file || std::fwrite(data, 1, size, file.get()) != size || std::fflush(file.get()) != 0)
        throw EPackError("cannot write " + path.string());
}

// A string list value: items joined by ";", each with "\" and ";" escaped.
std::string StringList(const std::vector<std::string>& items)
{
    std::string list;
    for (const std::string& item : items)
        list += Shared::Text::ReplaceAll(Shared::Text::ReplaceAll(item, "\\", "\\\\"), ";", "\\;") + ";";
    return list;
}

// The reverse of StringList: a backslash takes the next character literally, and ';' ends an item.
// Items between ";;" are kept empty, and a non-empty last item without ';' is kept. Example:
// "a\;b;c;" gives {"a;b", "c"}; an empty value gives no items.
std::vector<std::string> ParseStringList(const std::string& value)
{
    std::vector<std::string> items;
    std::string item;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size())
            item += value[++i];
        else if (value[i] == ';') {
            items.push_back(item);
            item.clear();
        } else
            item += value[i];
    }
    if (!item.empty())
        items.push_back(item);
    return items;
}

struct TEntryText {
    std::string Name;
    fs::path Exe;
    std::string ID;
    std::string IconRelative; // empty: no icon
    std::vector<std::string> MadeFolders;
    // False for system-wide entries, whose files the package manager removes instead of uninstall.
    bool Record = true; // the keys saying what install wrote
};

// Icon names the ID rather than a path, so the theme lookup finds it in any size folder. TryExec
// lets launchers hide the entry once the program is gone. StartupWMClass ties windows of class ID
// to the entry.
std::string EntryText(const TEntryText& entry)
{
    std::ostringstream text;
    text << "[" << EntrySection << "]\n"
         << "Type=Application\n"
         << "Version=1.4\n"
         << "Name=" << DesktopStringValue(entry.Name) << "\n"
         << "Exec=" << DesktopExecArgument(Utf8(entry.Exe)) << "\n"
         << "TryExec=" << DesktopStringValue(Utf8(entry.Exe)) << "\n";
    if (!entry.IconRelative.empty())
        text << "Icon=" << DesktopStringValue(entry.ID) << "\n";
    text << "StartupWMClass=" << DesktopStringValue(entry.ID) << "\n"
         << "Terminal=false\n";
    if (!entry.Record)
        return text.str();
    if (!entry.IconRelative.empty())
        text << IconKey << "=" << DesktopStringValue(entry.IconRelative) << "\n";
    // Written even when empty, so a re-install can rely on the key being present.
    text << MadeFoldersKey << "=" << StringList(entry.MadeFolders) << "\n";
    return text.str();
}

// The value of a key of the entry's group, string escapes undone but for
// "\;" (which only a list reader takes apart).
std::string EntryValue(const std::string& text, std::string_view key)
{
    std::istringstream lines(text);
    std::string line;
    const std::string prefix = std::string(key) + "=";
    while (std::getline(lines, line)) {
        if (line.rfind(prefix, 0) != 0)
            continue;
        std::string value;
        for (std::size_t i = prefix.size(); i < line.size(); ++i) {
            if (line[i] != '\\' || i + 1 == line.size()) {
                value += line[i];
                continue;
            }
            const char next = line[++i];
            switch (next) {
            case 's': value += ' '; break;
            case 'n': value += '\n'; break;
            case 't': value += '\t'; break;
            case 'r': value += '\r'; break;
            case '\\': value += "\\\\"; break; // kept for the list reader
            default: value += '\\'; value += next;
            }
        }
        return value;
    }
    return {};
}

// A recorded path must be one install writes for this ID: the icon file
// icons/hicolor/<size>/apps/<ID>.<ext>, and folders on the way to it or to
// the applications folder. Anything else in an edited entry is left alone.
bool IsInstallIconPath(const std::string& relative, const std::string& id)
{
    const fs::path path = fs::u8path(relative);
    const std::vector<fs::path> parts(path.begin(), path.end());
    return parts.size() == 5 && parts[0] == "icons" && parts[1] == "hicolor" && parts[3] == "apps" &&
           (Utf8(parts[4]) == id + ".png" || Utf8(parts[4]) == id + ".svg") && Utf8(parts[2]) != ".." &&
           Utf8(parts[2]) != ".";
}

// "." and "applications" always pass. Any other folder must be a strict prefix of the icon path,
// element by element: "icons/hicolor" passes for "icons/hicolor/48x48/apps/x.png", while
// "icons/other" and the icon path itself fail. Without an icon, only the two fixed folders pass.
bool IsFolderOnTheWay(const std::string& relative, const std::string& iconRelative)
{
    if (relative == "." || relative == "applications")
        return true;
    const fs::path folder = fs::u8path(relative);
    const fs::path icon = fs::u8path(iconRelative);
    return !iconRelative.empty() && folder.begin() != folder.end() &&
           std::mismatch(folder.begin(), folder.end(), icon.begin(), icon.end()).first == folder.end() &&
           std::distance(folder.begin(), folder.end()) < std::distance(icon.begin(), icon.end());
}

std::string ReadText(const fs::path& path)
{
    auto bytes = Shared::ReadFileBytes(path);
    if (!bytes)
        throw EPackError("cannot read " + path.string());
    return std::string(bytes->begin(), bytes->end());
}

std::string RelativeToData(const fs::path& path)
{
    // lexically_relative gives "." for the data folder itself, and an empty path when no relative
    // form exists; that empty result is also recorded as ".".
    const fs::path relative = path.lexically_relative(DataHome());
    return relative.empty() ? std::string(".") : Utf8(relative);
}

void RemoveInstalled(const fs::path& entry, const std::string& id)
{
    const std::string text = ReadText(entry);
    // Only the first list item is used. Parsing as a list undoes the doubled backslashes
    // EntryValue keeps.
    const std::string icon = ParseStringList(EntryValue(text, IconKey)).empty()
                                 ? std::string()
                                 : ParseStringList(EntryValue(text, IconKey)).front();
    std::error_code error;
    // The icon is removed only when its recorded path matches what install writes for this ID, and
    // a failure to remove it is ignored.
    if (!icon.empty() && IsInstallIconPath(icon, id))
        fs::remove(DataHome() / fs::u8path(icon), error);
    if (!fs::remove(entry, error))
        throw EPackError("cannot remove " + entry.string() + (error ? ": " + error.message() : std::string()));
    std::vector<std::string> folders = ParseStringList(EntryValue(text, MadeFoldersKey));
    // Inner folders first; one that holds anything else stays.
    std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    for (const std::string& folder : folders) {
        if (!IsFolderOnTheWay(folder, IsInstallIconPath(icon, id) ? icon : std::string()))
            continue;
        const fs::path path = folder == "." ? DataHome() : DataHome() / fs::u8path(folder);
        if (fs::is_directory(fs::symlink_status(path, error)) && fs::is_empty(path, error))
            fs::remove(path, error);
    }
}

} // namespace

// Two layers of escaping apply. First the argument is quoted, only when it holds a reserved
// character or is empty, escaping " ` $ and backslash. Then the result is escaped as a string
// value: "%" to "%%" for field codes, and each backslash doubled. Example: a\b becomes "a\\b",
// then "a\\\\b".
std::string DesktopExecArgument(std::string_view argument)
{
    std::string quoted;
    if (argument.find_first_of(ExecReserved) == std::string_view::npos && !argument.empty()) {
        quoted = argument;
    } else {
        quoted = "\"";
        for (char c : argument) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    }
    return Shared::Text::ReplaceAll(Shared::Text::ReplaceAll(quoted, "%", "%%"), "\\", "\\\\");
}

// Only a leading space becomes "\s", since readers trim the space after "=". Example: " A<tab>B"
// gives "\sA\tB".
std::string DesktopStringValue(std::string_view text)
{
    std::string value;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\')
            value += "\\\\";
        else if (c == '\n')
            value += "\\n";
        else if (c == '\t')
            value += "\\t";
        else if (c == '\r')
            value += "\\r";
        else if (c == ' ' && i == 0)
            value += "\\s";
        else
            value += c;
    }
    return value;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> PngSize(const std::vector<std::uint8_t>& bytes)
{
    static constexpr std::uint8_t Signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The data must hold the PNG signature, then an IHDR chunk at offset 12. Width and height are
    // the big-endian words at offsets 16 and 20, so fewer than 24 bytes gives no size.
    if (bytes.size() < 24 || !std::equal(std::begin(Signature), std::end(Signature), bytes.begin()) ||
        std::string_view(reinterpret_cast<const char*>(bytes.data()) + 12, 4) != "IHDR")
        return std::nullopt;
    auto big32 = [&](std::size_t at) {
        return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
               std::uint32_t(bytes[at + 2]) << 8 | std::uint32_t(bytes[at + 3]);
    };
    return std::make_pair(big32(16), big32(20));
}

// The extension is compared case-insensitively. An SVG goes to "scalable" unread. A PNG must be
// square and one of the listed sizes: 48×48 gives "48x48", while 100×100 or 48×32 throw with the
// allowed list.
std::string IconSizeFolder(const fs::path& icon, const std::vector<std::uint8_t>& bytes)
{
    const std::string extension = Shared::Text::LowerAscii(icon.extension().string());
    if (extension == ".svg")
        return "scalable";
    if (extension != ".png")
        throw EPackError("icon " + icon.string() + " is neither a .png nor a .svg file");
    const auto size = PngSize(bytes);
    if (!size)
        throw EPackError("icon " + icon.string() + " is not a PNG image");
    std::string sizes;
    for (std::uint32_t s : HicolorSizes)
        sizes += (sizes.empty() ? "" : ", ") + std::to_string(s);
    if (size->first != size->second ||
        std::find(HicolorSizes.begin(), HicolorSizes.end(), size->first) == HicolorSizes.end())
        throw EPackError("icon " + icon.string() + " is " + std::to_string(size->first) + "x" +
                         std::to_string(size->second) + " pixels; the icon theme takes square icons of " + sizes +
                         " pixels (or an SVG)");
    return std::to_string(size->first) + "x" + std::to_string(size->second);
}

namespace {

// The icon's place in the hicolor theme below `dataRoot`, its bytes read.
fs::path IconTarget(const fs::path& icon, const std::string& id, const fs::path& dataRoot,
                    std::vector<std::uint8_t>& bytes)
{
    // The lower-cased extension keeps the file name ID.png or ID.svg matching the entry's Icon=ID.
    // Example: Logo.PNG at 64×64 for "com.x" goes to icons/hicolor/64x64/apps/com.x.png below
    // dataRoot.
    bytes = ReadIcon(icon);
    const std::string extension = Shared::Text::LowerAscii(icon.extension().string());
    return dataRoot / "icons" / "hicolor" / IconSizeFolder(icon, bytes) / "apps" / fs::u8path(id + extension);
}

} // namespace

std::pair<std::string, std::string> PackedAppIdAndName(const fs::path& app)
{
    const Shared::TAppSettings settings = AppSettingsOf(app);
    return {settings.ID, settings.Name};
}

std::vector<fs::path> WriteSystemDesktopFiles(const TSystemEntryOptions& options)
{
    const Shared::TAppSettings settings = AppSettingsOf(options.App);
    // Record is false, so the entry carries no install keys; Exec is the given installed path,
    // taken as is.
    TEntryText entry{settings.Name, options.Exec, settings.ID, {}, {}, false};
    std::vector<fs::path> written;
    std::vector<fs::path> made;
    if (!options.Icon.empty()) {
        std::vector<std::uint8_t> bytes;
        const fs::path target = IconTarget(options.Icon, settings.ID, options.DataRoot, bytes);
        entry.IconRelative = Utf8(target.lexically_relative(options.DataRoot));
        MakeFolders(target.parent_path(), made);
        WriteFile(target, bytes.data(), bytes.size());
        written.push_back(target);
    }
    const fs::path entryPath = options.DataRoot / "applications" / DesktopFileName(settings.ID);
    MakeFolders(entryPath.parent_path(), made);
    const std::string text = EntryText(entry);
    WriteFile(entryPath, text.data(), text.size());
    written.push_back(entryPath);
    // Returns the icon first when there is one, then the entry; BuildDeb resets both to 0644.
    return written;
}

fs::path InstallApp(const TInstallOptions& options)
{
#ifdef _WIN32
    // Windows lists apps through shortcuts in the Start menu, not desktop entries.
    throw EPackError("install makes a freedesktop desktop entry; it is not available on Windows");
#endif
    std::error_code error;
    // canonical resolves links and relative parts, so the entry names the app's absolute real path
    // and fails early when it is missing.
    const fs::path exe = fs::canonical(options.App, error);
    if (error)
        throw EPackError("cannot find the app " + options.App.string() + ": " + error.message());
    // Exec writes a "%" of the path as "%%", as field codes require, but
    // launchers look the program up before they expand field codes: with
    // "%%" in its path they find none and refuse the entry.
    if (Utf8(exe).find('%') != std::string::npos)
        throw EPackError("cannot install " + exe.string() +
                         ": its path holds '%', which desktop launchers cannot start from an entry; move the app to "
                         "a folder whose path has no '%'");
    const Shared::TAppSettings settings = AppSettingsOf(exe);
    TEntryText entry{settings.Name, exe, settings.ID, {}, {}};
    std::vector<std::uint8_t> iconBytes;
    fs::path iconTarget;
    if (!options.Icon.empty()) {
        // The icon is read and checked before anything installed is touched, so a bad icon leaves
        // an earlier install as it was.
        iconTarget = IconTarget(options.Icon, settings.ID, DataHome(), iconBytes);
        entry.IconRelative = RelativeToData(iconTarget);
    }
    const fs::path entryPath = EntryPath(settings.ID);
    // A failed existence check counts as not installed. An earlier entry for this ID is removed
    // with its icon and empty folders, so a re-install at another icon size leaves no stale icon.
    if (fs::exists(entryPath, error))
        RemoveInstalled(entryPath, settings.ID);

    std::vector<fs::path> made;
    MakeFolders(entryPath.parent_path(), made);
    if (!iconTarget.empty()) {
        MakeFolders(iconTarget.parent_path(), made);
        WriteFile(iconTarget, iconBytes.data(), iconBytes.size());
    }
    // RemoveInstalled may have deleted folders recorded before, so any recreated here are recorded
    // again.
    for (const fs::path& folder : made)
        entry.MadeFolders.push_back(RelativeToData(folder));
    const std::string text = EntryText(entry);
    WriteFile(entryPath, text.data(), text.size());
    return entryPath;
}

fs::path UninstallApp(const std::string& appOrID)
{
    std::error_code error;
    const fs::path app = fs::u8path(appOrID);
    // A path naming an existing file is read as a packed app for its ID; anything else is taken as
    // the ID itself. Example: "com.x.App" with no such file removes
    // applications/com.x.App.desktop.
    const std::string id = fs::is_regular_file(app, error) ? AppSettingsOf(app).ID : appOrID;
    const fs::path entryPath = EntryPath(id);
    if (!fs::is_regular_file(entryPath, error))
        throw EPackError("the app " + id + " is not installed (no " + entryPath.string() + ")");
    RemoveInstalled(entryPath, id);
    return entryPath;
}

} // namespace Tarnwick::Pack
