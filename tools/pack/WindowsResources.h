#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace Tarnwick::Pack {

// The eleven version strings in the order the executable tools take them,
// with the option that sets each.
struct TVersionField {
    const char* Option;
    const char* Name;
};
inline constexpr std::array<TVersionField, 11> VersionFields{{
    {"--company-name", "CompanyName"},
    {"--file-description", "FileDescription"},
    {"--file-version", "FileVersion"},
    {"--internal-name", "InternalName"},
    {"--legal-copyright", "LegalCopyright"},
    {"--legal-trademarks", "LegalTrademarks"},
    {"--original-filename", "OriginalFileName"},
    {"--program-id", "ProgramID"},
    {"--product-name", "ProductName"},
    {"--product-version", "ProductVersion"},
    {"--comments", "Comments"},
}};

// Icon and version strings for an app packed with a Windows runtime.
struct TWindowsResources {
    std::filesystem::path Icon; // empty: keep the runtime's icon
    std::array<std::optional<std::string>, VersionFields.size()> Version;

    bool AnyVersionField() const;
    bool Any() const { return !Icon.empty() || AnyVersionField(); }
};

// True when the file begins as a PE image does ("MZ").
bool IsPeImage(const std::filesystem::path& path);

// Refuses icon and version options for a runtime that is not a PE image.
void CheckWindowsResources(const TWindowsResources& resources, const std::filesystem::path& runtime);

// Rewrites the icon, then the version strings (fields not given are stored
// empty) of the runtime copy at `exe`; reports the steps done out of the
// steps to do through `progress`.
void ApplyWindowsResources(const TWindowsResources& resources, const std::filesystem::path& exe,
                           void (*progress)(void* context, std::size_t done, std::size_t total), void* context);

} // namespace Tarnwick::Pack
