// The icon and version rewrites of a runtime copy, step by step over a
// resource update (ResourceUpdater.h): the system's services on Windows, our
// own section rewriter elsewhere. Every step's failure names the step; the
// update is then discarded, so the executable stays as it was.
#include <array>
#include <cstring>
#include <system_error>

#include "shared/exe/ExeUtils.h"
#include "shared/exe/LittleEndian.h"
#include "shared/exe/ResourceUpdater.h"
#include "shared/exe/VersionInfo.h"
#include "shared/system/FileIo.h"
#include "shared/text/TextHelpers.h"

namespace Tarnwick::Shared {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t MaxIconFileSize = 1048576;
constexpr std::size_t IconHeaderSize = 6;
constexpr std::size_t IconEntrySize = 16;
constexpr std::size_t GroupEntrySize = 14;
constexpr std::uint16_t FirstIconId = 100;
constexpr std::uint16_t EnglishUs = 1033;
constexpr std::uint16_t NeutralLanguage = 0;

using namespace LittleEndian;

const TResId MainIcon = TResId::FromName(u"MAINICON");
const TResId GroupIcon = TResId::FromId(RtGroupIcon);
const TResId Icon = TResId::FromId(RtIcon);

std::vector<std::uint8_t> ReadIconFile(const fs::path& path)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error)
        throw EExeError("cannot read icon file " + path.string() + ": " + error.message());
    if (size > MaxIconFileSize)
        throw EExeError("Icon file is too large");
    auto bytes = ReadFileBytes(path);
    if (!bytes)
        throw EExeError("cannot read icon file " + path.string());
    if (bytes->size() > MaxIconFileSize)
        throw EExeError("Icon file is too large");
    return std::move(*bytes);
}

// Header and directory inside the file, every image inside the file, with
// offset + size computed as the unsigned 32-bit sum the format stores.
void ValidateIconFile(const std::vector<std::uint8_t>& icon)
{
    if (icon.size() < IconHeaderSize)
        throw EExeError("Icon file is invalid");
    const std::size_t count = Get16(icon, 4);
    if (icon.size() < IconHeaderSize + IconEntrySize * count)
        throw EExeError("Icon file is invalid");
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = IconHeaderSize + IconEntrySize * i;
        const std::uint32_t bytes = Get32(icon, entry + 8);
        const std::uint32_t offset = Get32(icon, entry + 12);
        const std::uint32_t end = offset + bytes;
        if (end < offset || end > icon.size())
            throw EExeError("Icon file is invalid");
    }
}

// Raises the failed step's text. Once the update has begun, the updater's
// destructor then discards it and releases the module.
[[noreturn]] void Fail(const char* step)
{
    throw EExeError(step);
}

// The old group as it was locked: header and every entry inside it.
std::vector<std::uint8_t> LoadOldGroup(IResourceUpdater& update)
{
    std::span<const std::uint8_t> data;
    switch (update.Find(GroupIcon, MainIcon, data)) {
    case IResourceUpdater::TFindResult::NotFound:
        Fail("FindResource failed (1)");
    case IResourceUpdater::TFindResult::NotLoaded:
        Fail("LoadResource failed (1)");
    case IResourceUpdater::TFindResult::NotLocked:
        Fail("LockResource failed (1)");
    case IResourceUpdater::TFindResult::Found:
        break;
    }
    // A group whose count promises more entries than it holds cannot be
    // walked without reading past it.
    if (data.size() < IconHeaderSize || data.size() < IconHeaderSize + GroupEntrySize * Get16(data.data() + 4))
        Fail("LockResource failed (1)");
    return {data.begin(), data.end()};
}

std::uint16_t FirstLanguage(IResourceUpdater& update, const TResId& type, const TResId& name, const char* failure)
{
    const auto language = update.FirstLanguage(type, name);
    if (!language)
        Fail(failure);
    return *language;
}

void DeleteOldIcons(IResourceUpdater& update, const std::vector<std::uint8_t>& group)
{
    const std::size_t count = Get16(group, 4);
    for (std::size_t i = 0; i < count; ++i) {
        const TResId id = TResId::FromId(Get16(group, IconHeaderSize + GroupEntrySize * i + 12));
        const std::uint16_t language = FirstLanguage(update, Icon, id, "GetResourceLanguage failed (2)");
        if (!update.Remove(Icon, id, language))
            Fail("UpdateResource failed (2)");
    }
}

// The new group: the old header's reserved and type fields, the icon file's
// count, and per image the first 12 bytes of its directory entry and its ID.
std::vector<std::uint8_t> BuildGroup(const std::vector<std::uint8_t>& oldGroup, const std::vector<std::uint8_t>& icon)
{
    const std::size_t count = Get16(icon, 4);
    std::vector<std::uint8_t> group(IconHeaderSize + GroupEntrySize * count);
    std::memcpy(group.data(), oldGroup.data(), 4);
    std::memcpy(group.data() + 4, icon.data() + 4, 2);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t target = IconHeaderSize + GroupEntrySize * i;
        std::memcpy(group.data() + target, icon.data() + IconHeaderSize + IconEntrySize * i, 12);
        Put16(group.data() + target + 12, static_cast<std::uint16_t>(FirstIconId + i));
    }
    return group;
}

void AddNewIcons(IResourceUpdater& update, const std::vector<std::uint8_t>& icon)
{
    const std::size_t count = Get16(icon, 4);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = IconHeaderSize + IconEntrySize * i;
        const std::span<const std::uint8_t> image(icon.data() + Get32(icon, entry + 12), Get32(icon, entry + 8));
        if (!update.Update(Icon, TResId::FromId(static_cast<std::uint16_t>(FirstIconId + i)), EnglishUs, image))
            Fail("UpdateResource failed (3)");
    }
}

std::string Hex4(std::uint16_t value)
{
    std::string text;
    Text::AppendHex(text, value, 4);
    return text;
}

// Stores the filled block as version resource 1 in the neutral language.
void StoreVersionBlock(const std::filesystem::path& exePath, const std::vector<std::uint8_t>& block)
{
    const std::string where = "cannot store the version information in " + exePath.string() + ": ";
    auto update = BeginResourceUpdate(exePath);
    if (!update)
        throw EExeError(where + "BeginUpdateResource failed");
    if (!update->Update(TResId::FromId(RtVersion), TResId::FromId(1), NeutralLanguage, block))
        throw EExeError(where + "UpdateResource failed");
    if (!update->Commit())
        throw EExeError(where + "EndUpdateResource failed");
}

} // namespace

void TExeUtils::ChangeExeIcon(const std::filesystem::path& ExePath, const std::filesystem::path& IcoPath)
{
    const std::vector<std::uint8_t> icon = ReadIconFile(IcoPath);
    ValidateIconFile(icon);
    auto update = BeginResourceUpdate(ExePath);
    if (!update)
        Fail("BeginUpdateResource failed (1)");
    if (!update->LoadModule())
        Fail("LoadLibraryEx failed (1)");
    const std::vector<std::uint8_t> oldGroup = LoadOldGroup(*update);
    const std::uint16_t groupLanguage = FirstLanguage(*update, GroupIcon, MainIcon, "GetResourceLanguage failed (1)");
    if (!update->Remove(GroupIcon, MainIcon, groupLanguage))
        Fail("UpdateResource failed (1)");
    DeleteOldIcons(*update, oldGroup);
    AddNewIcons(*update, icon);
    if (!update->Update(GroupIcon, MainIcon, EnglishUs, BuildGroup(oldGroup, icon)))
        Fail("UpdateResource failed (4)");
    if (!update->Commit())
        Fail("EndUpdateResource failed");
}

bool TExeUtils::UpdateExeInfo(const std::filesystem::path& ExePath, const std::string& CompanyName,
                              const std::string& FileDescription, const std::string& FileVersion,
                              const std::string& InternalName, const std::string& LegalCopyright,
                              const std::string& LegalTrademarks, const std::string& OriginalFileName,
                              const std::string& ProgramID, const std::string& ProductName,
                              const std::string& ProductVersion, const std::string& Comments)
{
    const std::array<std::pair<const char*, const std::string*>, 11> fields{{
        {"CompanyName", &CompanyName},
        {"FileDescription", &FileDescription},
        {"FileVersion", &FileVersion},
        {"InternalName", &InternalName},
        {"LegalCopyright", &LegalCopyright},
        {"LegalTrademarks", &LegalTrademarks},
        {"OriginalFileName", &OriginalFileName},
        {"ProgramID", &ProgramID},
        {"ProductName", &ProductName},
        {"ProductVersion", &ProductVersion},
        {"Comments", &Comments},
    }};
    auto info = ReadFileVersionInfo(ExePath);
    if (!info || info->empty())
        return false;
    const auto translation = QueryVersionTranslation(*info);
    const auto pairs = translation ? TranslationPairs(*info, *translation)
                                   : std::vector<std::pair<std::uint16_t, std::uint16_t>>{};
    for (const auto& [language, codePage] : pairs)
        for (const auto& [field, value] : fields) {
            const std::string path = "\\StringFileInfo\\" + Hex4(language) + Hex4(codePage) + "\\" + field;
            if (const auto slot = QueryVersionString(*info, path))
                WriteVersionValue(*info, *slot, field, *value);
        }
    // The block's own length: what a reader adds behind it is no part of it.
    info->resize(VersionBlockLength(*info));
    StoreVersionBlock(ExePath, *info);
    return true;
}

} // namespace Tarnwick::Shared
