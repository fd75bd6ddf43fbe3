// The icon and version rewrites of a runtime copy, done by our own resource
// section rewriter on every platform: the file is read whole, changed in
// memory and replaced by rename, so a failure leaves it as it was.
#include <array>
#include <cstring>
#include <system_error>

#include "shared/ExeUtils.h"
#include "shared/FileIo.h"
#include "shared/PeResources.h"
#include "shared/VersionInfo.h"
#include "shared/LittleEndian.h"

namespace Tarnwick::Shared {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t MaxIconFileSize = 1048576;
// An icon file opens with a 6-byte header whose 16-bit image count sits at offset 4; each 16-byte
// directory entry holds the image's byte size at +8 and its file offset at +12.
constexpr std::size_t IconHeaderSize = 6;
constexpr std::size_t IconEntrySize = 16;
// A group entry keeps the first 12 bytes of a file entry and puts a 16-bit icon resource id at +12
// in place of size and offset.
constexpr std::size_t GroupEntrySize = 14;
// New images get consecutive ids from here: three images give ids 100, 101 and 102.
constexpr std::uint16_t FirstIconId = 100;
// The new group and images are all stored under this language, whatever language the old ones had.
constexpr std::uint16_t EnglishUs = 1033;
constexpr std::uint16_t NeutralLanguage = 0;

using namespace LittleEndian;

const TResId MainIcon = TResId::FromName(u"MAINICON");

std::vector<std::uint8_t> ReadIconFile(const fs::path& path)
{
    std::error_code error;
    // Checked before the read so that an oversized file is refused unread, and again after it in
    // case the file grew in between.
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
    // Example: a count of 2 needs at least 6 + 2 × 16 = 38 bytes.
    if (icon.size() < IconHeaderSize + IconEntrySize * count)
        throw EExeError("Icon file is invalid");
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = IconHeaderSize + IconEntrySize * i;
        const std::uint32_t bytes = Get32(icon, entry + 8);
        const std::uint32_t offset = Get32(icon, entry + 12);
        // The sum wraps at 2^32, so an end below the offset means overflow: offset 0xFFFFFFF0 with
        // 0x20 bytes gives end 0x10 and is refused.
        const std::uint32_t end = offset + bytes;
        if (end < offset || end > icon.size())
            throw EExeError("Icon file is invalid");
    }
}

TPeImage ReadPeFile(const fs::path& exePath)
{
    auto bytes = ReadFileBytes(exePath);
    if (!bytes)
        throw EExeError("BeginUpdateResource failed (1)");
    try {
        return TPeImage(std::move(*bytes));
    } catch (const EPeResourceError&) {
        throw EExeError("LoadLibraryEx failed (1)");
    }
}

// Replaces the file by a sibling holding `bytes`, keeping its permissions.
void ReplaceWithBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes, const char* failure)
{
    fs::path temporary = path;
    // Example: app.exe is first written to app.exe.rsrc.tmp in the same folder.
    temporary += ".rsrc.tmp";
    std::error_code error;
    // When the status query fails, error stays set and the permissions are not copied; the rename
    // then overwrites error with its own result.
    const auto permissions = fs::status(path, error).permissions();
    {
        TFilePtr file(OpenFile(temporary, "wb"));
        // fflush surfaces write errors of buffered data; the block's end closes the file before it
        // is renamed.
        const bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() &&
                             std::fflush(file.get()) == 0;
        if (!written) {
            file.reset();
            fs::remove(temporary, error);
            throw EExeError(failure);
        }
    }
    if (!error)
        fs::permissions(temporary, permissions, error);
    fs::rename(temporary, path, error);
    // On failure the temporary copy is removed and the file at path keeps its old bytes.
    if (error) {
        fs::remove(temporary, error);
        throw EExeError(failure);
    }
}

// The first language of a resource, as the system enumerates them.
std::uint16_t FirstLanguage(const TPeResources& resources, const TResId& type, const TResId& name,
                            const char* failure)
{
    const auto languages = resources.Languages(type, name);
    if (languages.empty())
        throw EExeError(failure);
    return languages.front();
}

const TPeResource* FindMainIcon(const TPeResources& resources)
{
    for (const auto& item : resources.Items)
        if (item.Type == TResId::FromId(RtGroupIcon) && item.Name == MainIcon)
            return &item;
    return nullptr;
}

void DeleteOldIcons(TPeResources& resources, const std::vector<std::uint8_t>& group)
{
    // In range because ChangeExeIcon checked the group's size against this count; entry i's id
    // sits at 6 + 14·i + 12, e.g. 32 for i = 1.
    const std::size_t count = Get16(group, 4);
    for (std::size_t i = 0; i < count; ++i) {
        const TResId id = TResId::FromId(Get16(group, IconHeaderSize + GroupEntrySize * i + 12));
        const TResId type = TResId::FromId(RtIcon);
        // An id listed by the group but missing from the image makes FirstLanguage throw, before
        // anything reaches the disk.
        resources.Delete(type, id, FirstLanguage(resources, type, id, "GetResourceLanguage failed (2)"));
    }
}

void AddNewIcons(TPeResources& resources, const std::vector<std::uint8_t>& oldGroup,
                 const std::vector<std::uint8_t>& icon)
{
    const std::size_t count = Get16(icon, 4);
    std::vector<std::uint8_t> group(IconHeaderSize + GroupEntrySize * count);
    // The header keeps the old group's first two 16-bit words and takes the image count from the
    // icon file.
    std::memcpy(group.data(), oldGroup.data(), 4);
    std::memcpy(group.data() + 4, icon.data() + 4, 2);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = IconHeaderSize + IconEntrySize * i;
        const std::size_t target = IconHeaderSize + GroupEntrySize * i;
        const auto id = static_cast<std::uint16_t>(FirstIconId + i);
        // Example: image 1 copies file entry bytes 22..33 to group bytes 20..31 and gets id 101 at
        // group offset 32.
        std::memcpy(group.data() + target, icon.data() + entry, 12);
        Put16(group.data() + target + 12, id);
        const std::uint32_t offset = Get32(icon, entry + 12);
        const std::uint32_t size = Get32(icon, entry + 8);
        // In range because ValidateIconFile checked offset + size against the file length.
        resources.Set(TResId::FromId(RtIcon), TResId::FromId(id), EnglishUs,
                      std::vector<std::uint8_t>(icon.begin() + offset, icon.begin() + offset + size));
    }
    resources.Set(TResId::FromId(RtGroupIcon), MainIcon, EnglishUs, std::move(group));
}

// The block the system's version query reads: the neutral language first,
// else the first language listed.
const TPeResource* FindVersionBlock(const TPeResources& resources)
{
    const TResId type = TResId::FromId(RtVersion);
    const TResId name = TResId::FromId(1);
    if (const auto* neutral = resources.Find(type, name, NeutralLanguage))
        return neutral;
    const auto languages = resources.Languages(type, name);
    return languages.empty() ? nullptr : resources.Find(type, name, languages.front());
}

// Four upper-case hex digits, zero-padded: 1033 gives 0409 and 1200 gives 04B0.
std::string Hex4(std::uint16_t value)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text(4, '0');
    for (int i = 3; i >= 0; --i, value = static_cast<std::uint16_t>(value >> 4))
        text[static_cast<std::size_t>(i)] = Digits[value & 0xF];
    return text;
}

} // namespace

// The icon is read and checked before the executable is touched, and the file is replaced only
// after every change has succeeded in memory, so a throw leaves the executable as it was.
void TExeUtils::ChangeExeIcon(const std::filesystem::path& ExePath, const std::filesystem::path& IcoPath)
{
    const std::vector<std::uint8_t> icon = ReadIconFile(IcoPath);
    ValidateIconFile(icon);
    TPeImage image = ReadPeFile(ExePath);
    TPeResources resources;
    try {
        resources = image.ReadResources();
    } catch (const EPeResourceError&) {
        throw EExeError("LoadLibraryEx failed (1)");
    }
    const TPeResource* old = FindMainIcon(resources);
    if (!old)
        throw EExeError("FindResource failed (1)");
    // Copied because old points into resources.Items, which the deletes below change.
    const std::vector<std::uint8_t> oldGroup = old->Data;
    // Example: a group listing 3 images needs at least 6 + 3 × 14 = 48 bytes.
    if (oldGroup.size() < IconHeaderSize || oldGroup.size() < IconHeaderSize + GroupEntrySize * Get16(oldGroup, 4))
        throw EExeError("LockResource failed (1)");
    const std::uint16_t groupLanguage =
        FirstLanguage(resources, TResId::FromId(RtGroupIcon), MainIcon, "GetResourceLanguage failed (1)");
    // The old group and every image it lists go before the new ones are added, so no old image
    // stays behind under an unused id.
    resources.Delete(TResId::FromId(RtGroupIcon), MainIcon, groupLanguage);
    DeleteOldIcons(resources, oldGroup);
    AddNewIcons(resources, oldGroup, icon);
    try {
        image.WriteResources(resources);
    } catch (const EPeResourceError& error) {
        throw EExeError(std::string("EndUpdateResource failed: ") + error.what());
    }
    ReplaceWithBytes(ExePath, image.Bytes(), "EndUpdateResource failed");
}

// Returns false when the file cannot be read, cannot be parsed as an image or has no version
// block; throws EExeError when writing fails.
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
    auto bytes = ReadFileBytes(ExePath);
    if (!bytes)
        return false;
    // Optional so the image can be built inside the try yet used after it.
    std::optional<TPeImage> image;
    TPeResources resources;
    try {
        image.emplace(std::move(*bytes));
        resources = image->ReadResources();
    } catch (const EPeResourceError&) {
        return false;
    }
    const TPeResource* found = FindVersionBlock(resources);
    if (!found || found->Data.empty())
        return false;
    std::vector<std::uint8_t> block = found->Data;
    // Each listed translation is edited, and only values the block already holds are replaced.
    // Example: language 1033 with code page 1200 gives the path
    // \StringFileInfo\040904B0\CompanyName.
    for (const auto& [language, codePage] : VersionTranslations(block))
        for (const auto& [field, value] : fields) {
            const std::string path = "\\StringFileInfo\\" + Hex4(language) + Hex4(codePage) + "\\" + field;
            if (const auto slot = FindVersionValue(block, path))
                WriteVersionValue(block, *slot, field, *value);
        }
    // Stored under the neutral language, which FindVersionBlock tries first.
    resources.Set(TResId::FromId(RtVersion), TResId::FromId(1), NeutralLanguage, std::move(block));
    try {
        image->WriteResources(resources);
    } catch (const EPeResourceError& error) {
        throw EExeError("cannot store the version information in " + ExePath.string() + ": " + error.what());
    }
    ReplaceWithBytes(ExePath, image->Bytes(), "EndUpdateResource failed");
    return true;
}

} // namespace Tarnwick::Shared
