// The resource store under the icon and version rewrites of an executable:
// the system's resource-update and version services on Windows
// (ResourceUpdater_win32.cpp), our own PE resource-section rewriter elsewhere
// (ResourceUpdater_pe.cpp). The rewrites themselves (ExeResources.cpp) are
// one implementation over this interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shared/exe/PeResources.h"
#include "shared/exe/VersionInfo.h"

namespace Tarnwick::Shared {

// One pending resource update of an executable. Reads see the file as it
// was when the update began (a data-only module of it); changes are queued
// and reach the file only through Commit. An update destroyed without a
// successful Commit is discarded: the file stays as it was, and the module
// is released on every path.
class IResourceUpdater {
public:
    virtual ~IResourceUpdater() = default;

    // How far finding a resource in the module got.
    enum class TFindResult { Found, NotFound, NotLoaded, NotLocked };

    // Loads the file as a data-only module; false when that fails.
    virtual bool LoadModule() = 0;
    // Finds, loads and locks a resource of the module in the language the
    // system prefers (neutral first, else the first listed). `data` stays
    // valid until Commit or destruction.
    virtual TFindResult Find(const TResId& type, const TResId& name, std::span<const std::uint8_t>& data) = 0;
    // The first language the system enumerates for the resource in the
    // module; nothing when it lists none.
    virtual std::optional<std::uint16_t> FirstLanguage(const TResId& type, const TResId& name) = 0;
    // Queue adding or replacing a resource, and deleting one. False when
    // the system refuses.
    virtual bool Update(const TResId& type, const TResId& name, std::uint16_t language,
                        std::span<const std::uint8_t> data) = 0;
    virtual bool Remove(const TResId& type, const TResId& name, std::uint16_t language) = 0;
    // Releases the module, then writes the queued changes into the file.
    // False when they could not be written (the file is then unchanged).
    virtual bool Commit() = 0;
};

// Begins an update of `exePath` that keeps its existing resources; nullptr
// when the file cannot be opened for updating.
std::unique_ptr<IResourceUpdater> BeginResourceUpdate(const std::filesystem::path& exePath);

// The version information of a file as the system's version reader gives
// it: the block first, possibly followed by the reader's own scratch room.
// Nothing when the file is missing or carries no readable version block.
std::optional<std::vector<std::uint8_t>> ReadFileVersionInfo(const std::filesystem::path& exePath);
// A string value of that information by path
// ("\StringFileInfo\040904E4\CompanyName"), keys without regard to case.
std::optional<TVersionSlot> QueryVersionString(std::vector<std::uint8_t>& info, const std::string& path);
// The slot of "\VarFileInfo\Translation" (its length in 16-bit units).
std::optional<TVersionSlot> QueryVersionTranslation(std::vector<std::uint8_t>& info);

} // namespace Tarnwick::Shared
