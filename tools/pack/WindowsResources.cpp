/*
 * Checks whether a runtime is a Windows PE image and writes an icon and version strings into a
 * packed app's executable through TExeUtils. CheckWindowsResources refuses the options up front
 * for a runtime without the "MZ" start, and ApplyWindowsResources then rewrites the copy at `exe`,
 * icon before version strings. Errors from the shared executable code come back as EPackError
 * naming what was being stored.
 */
#include "tools/pack/WindowsResources.h"

#include <algorithm>

#include "shared/exe/ExeUtils.h"
#include "shared/system/FileIo.h"
#include "tools/pack/Packer.h"

namespace Tarnwick::Pack {
namespace {

using Shared::TExeUtils;

} // namespace

bool IsPeImage(const std::filesystem::path& path)
{
    Shared::TFilePtr file(Shared::OpenFile(path, "rb"));
    char signature[2] = {};
    // Reads just two bytes; a missing, unreadable or shorter file gives false.
    return file && std::fread(signature, 1, 2, file.get()) == 2 && signature[0] == 'M' && signature[1] == 'Z';
}

bool TWindowsResources::AnyVersionField() const
{
    return std::any_of(Version.begin(), Version.end(), [](const auto& value) { return value.has_value(); });
}

void CheckWindowsResources(const TWindowsResources& resources, const std::filesystem::path& runtime)
{
    if (resources.Any() && !IsPeImage(runtime))
        throw EPackError("--icon and the version options apply only to a Windows runtime (a PE image); " +
                         runtime.string() + " is not one");
}

void ApplyWindowsResources(const TWindowsResources& resources, const std::filesystem::path& exe,
                           void (*progress)(void* context, std::size_t done, std::size_t total), void* context)
{
    // Counts the steps to report, from zero to two: with an icon and one version option, progress
    // gets (1, 2) and then (2, 2); with neither, progress is never called.
    const std::size_t total = (resources.Icon.empty() ? 0 : 1) + (resources.AnyVersionField() ? 1 : 0);
    std::size_t done = 0;
    if (!resources.Icon.empty()) {
        try {
            TExeUtils::ChangeExeIcon(exe, resources.Icon);
        } catch (const Shared::EExeError& error) {
            throw EPackError("cannot give the app the icon " + resources.Icon.string() + ": " + error.what());
        }
        progress(context, ++done, total);
    }
    if (!resources.AnyVersionField())
        return;
    // Version fields not given are stored as empty strings; v[0] to v[10] follow VersionFields,
    // which is the parameter order of UpdateExeInfo.
    std::array<std::string, VersionFields.size()> v;
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = resources.Version[i].value_or("");
    bool stored = false;
    try {
        stored = TExeUtils::UpdateExeInfo(exe, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]);
    } catch (const Shared::EExeError& error) {
        throw EPackError(std::string("cannot store the version information: ") + error.what());
    }
    // False from UpdateExeInfo means the runtime has no version resource to fill in.
    if (!stored)
        throw EPackError("the runtime carries no version information to fill in");
    progress(context, ++done, total);
}

} // namespace Tarnwick::Pack
