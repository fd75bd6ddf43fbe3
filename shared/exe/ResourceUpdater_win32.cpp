// The resource update on Windows: the system's resource-update services
// (BeginUpdateResourceW ... EndUpdateResourceW) with the file loaded as a
// data-only module for reading, and the system's version reader.
//
// The update keeps the existing resources by copying each of them from a
// data-only module into an update that began empty. An update that keeps
// them itself cannot delete one under Wine: its EndUpdateResourceW reads the
// file's resources back in and so restores any that were deleted.
#include "shared/exe/ResourceUpdater.h"

#include <algorithm>
#include <utility>

#include "shared/text/Utf8.h"

#include <windows.h>

namespace Tarnwick::Shared {
namespace {

namespace fs = std::filesystem;

// A type or name as the resource services take it: an integer resource or
// a zero-terminated string.
class TResName {
public:
    explicit TResName(const TResId& id) : FText(id.Name.begin(), id.Name.end()), FId(id.Id), FIsName(id.IsName()) {}
    LPCWSTR Get() const { return FIsName ? FText.c_str() : MAKEINTRESOURCEW(FId); }

private:
    std::wstring FText;
    std::uint16_t FId;
    bool FIsName;
};

constexpr DWORD DataOnly = LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE;

HMODULE LoadDataOnly(const fs::path& path)
{
    return LoadLibraryExW(path.c_str(), nullptr, DataOnly);
}

// Copies every resource of a module into an update; stops at the first one
// that cannot be read or added.
struct TCopy {
    HANDLE Update;
    bool Failed = false;
};

BOOL CALLBACK CopyLanguage(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR param)
{
    auto& copy = *reinterpret_cast<TCopy*>(param);
    const HRSRC found = FindResourceExW(module, type, name, language);
    const HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    void* data = loaded ? LockResource(loaded) : nullptr;
    copy.Failed = !data || !UpdateResourceW(copy.Update, type, name, language, data, SizeofResource(module, found));
    return !copy.Failed;
}

BOOL CALLBACK CopyName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param)
{
    EnumResourceLanguagesW(module, type, name, &CopyLanguage, param);
    return !reinterpret_cast<TCopy*>(param)->Failed;
}

BOOL CALLBACK CopyType(HMODULE module, LPWSTR type, LONG_PTR param)
{
    EnumResourceNamesW(module, type, &CopyName, param);
    return !reinterpret_cast<TCopy*>(param)->Failed;
}

// Fills an empty update with the file's own resources; false when the file
// is no module or a resource cannot be copied.
bool KeepExistingResources(const fs::path& path, HANDLE update)
{
    const HMODULE module = LoadDataOnly(path);
    if (!module)
        return false;
    TCopy copy{update};
    EnumResourceTypesW(module, &CopyType, reinterpret_cast<LONG_PTR>(&copy));
    FreeLibrary(module);
    return !copy.Failed;
}

BOOL CALLBACK TakeFirstLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param)
{
    *reinterpret_cast<std::optional<std::uint16_t>*>(param) = language;
    return FALSE; // the first one is enough
}

class TWin32ResourceUpdater final : public IResourceUpdater {
public:
    TWin32ResourceUpdater(fs::path path, HANDLE update) : FPath(std::move(path)), FUpdate(update) {}

    ~TWin32ResourceUpdater() override
    {
        ReleaseModule();
        if (FUpdate)
            EndUpdateResourceW(FUpdate, TRUE);
    }

    TWin32ResourceUpdater(const TWin32ResourceUpdater&) = delete;
    TWin32ResourceUpdater& operator=(const TWin32ResourceUpdater&) = delete;

    bool LoadModule() override
    {
        FModule = LoadDataOnly(FPath);
        return FModule != nullptr;
    }

    TFindResult Find(const TResId& type, const TResId& name, std::span<const std::uint8_t>& data) override
    {
        const HRSRC found = FindResourceW(FModule, TResName(name).Get(), TResName(type).Get());
        if (!found)
            return TFindResult::NotFound;
        const HGLOBAL loaded = LoadResource(FModule, found);
        if (!loaded)
            return TFindResult::NotLoaded;
        const auto* locked = static_cast<const std::uint8_t*>(LockResource(loaded));
        if (!locked)
            return TFindResult::NotLocked;
        data = std::span<const std::uint8_t>(locked, SizeofResource(FModule, found));
        return TFindResult::Found;
    }

    std::optional<std::uint16_t> FirstLanguage(const TResId& type, const TResId& name) override
    {
        std::optional<std::uint16_t> language;
        EnumResourceLanguagesW(FModule, TResName(type).Get(), TResName(name).Get(), &TakeFirstLanguage,
                               reinterpret_cast<LONG_PTR>(&language));
        return language;
    }

    bool Update(const TResId& type, const TResId& name, std::uint16_t language,
                std::span<const std::uint8_t> data) override
    {
        // A null pointer with no bytes would delete: an empty resource is
        // stored from a valid address.
        static const std::uint8_t Empty = 0;
        void* bytes = const_cast<std::uint8_t*>(data.empty() ? &Empty : data.data());
        return UpdateResourceW(FUpdate, TResName(type).Get(), TResName(name).Get(), language, bytes,
                               static_cast<DWORD>(data.size())) != FALSE;
    }

    bool Remove(const TResId& type, const TResId& name, std::uint16_t language) override
    {
        return UpdateResourceW(FUpdate, TResName(type).Get(), TResName(name).Get(), language, nullptr, 0) != FALSE;
    }

    bool Commit() override
    {
        ReleaseModule();
        const HANDLE update = std::exchange(FUpdate, nullptr);
        return EndUpdateResourceW(update, FALSE) != FALSE;
    }

private:
    void ReleaseModule()
    {
        if (FModule)
            FreeLibrary(std::exchange(FModule, nullptr));
    }

    fs::path FPath;
    HANDLE FUpdate = nullptr;
    HMODULE FModule = nullptr;
};

// A value's slot from the pointer and length the version query gives,
// kept inside the block.
std::optional<TVersionSlot> SlotOf(const std::vector<std::uint8_t>& info, const void* value, std::size_t characters)
{
    const auto* at = static_cast<const std::uint8_t*>(value);
    const std::size_t end = VersionBlockLength(info);
    if (!at || at < info.data() || at > info.data() + end)
        return std::nullopt;
    const auto offset = static_cast<std::size_t>(at - info.data());
    return TVersionSlot{offset, std::min(characters, (end - offset) / 2)};
}

bool QueryValue(std::vector<std::uint8_t>& info, const std::string& path, void*& value, UINT& length)
{
    return VerQueryValueW(info.data(), Utf8::ToWide(path).c_str(), &value, &length) != FALSE;
}

} // namespace

std::unique_ptr<IResourceUpdater> BeginResourceUpdate(const fs::path& exePath)
{
    const HANDLE update = BeginUpdateResourceW(exePath.c_str(), TRUE);
    if (!update)
        return nullptr;
    auto updater = std::make_unique<TWin32ResourceUpdater>(exePath, update);
    if (!KeepExistingResources(exePath, update))
        return nullptr; // discarded by the updater
    return updater;
}

std::optional<std::vector<std::uint8_t>> ReadFileVersionInfo(const fs::path& exePath)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(exePath.c_str(), &ignored);
    if (size == 0)
        return std::nullopt;
    std::vector<std::uint8_t> info(size);
    if (!GetFileVersionInfoW(exePath.c_str(), 0, size, info.data()))
        return std::nullopt;
    return info;
}

std::optional<TVersionSlot> QueryVersionString(std::vector<std::uint8_t>& info, const std::string& path)
{
    void* value = nullptr;
    UINT characters = 0; // text values: in characters, terminator included
    if (!QueryValue(info, path, value, characters))
        return std::nullopt;
    return SlotOf(info, value, characters);
}

std::optional<TVersionSlot> QueryVersionTranslation(std::vector<std::uint8_t>& info)
{
    void* value = nullptr;
    UINT bytes = 0; // binary values: in bytes
    if (!QueryValue(info, "\\VarFileInfo\\Translation", value, bytes))
        return std::nullopt;
    return SlotOf(info, value, bytes / 2);
}

} // namespace Tarnwick::Shared
