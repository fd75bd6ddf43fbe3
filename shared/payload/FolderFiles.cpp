// The files of an app read from its project folder.
#include "shared/payload/FolderFiles.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "shared/text/TextHelpers.h"

namespace Tarnwick::Shared {
namespace {

namespace fs = std::filesystem;

std::string Utf8Name(const fs::path& path)
{
    const auto text = path.filename().u8string();
    return std::string(text.begin(), text.end());
}

// The parts of a file name, or nothing when a part is empty, "." or "..", or
// holds a separator of this system other than "/".
std::optional<std::vector<std::string>> NameParts(std::string_view name)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = name.find('/', start);
        std::string part(name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string::npos ||
            part.find('\0') != std::string::npos)
            return std::nullopt;
        parts.push_back(std::move(part));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// The child of `folder` named `part`: of that exact name, else the first the
// folder lists whose name equals it but for the case of ASCII letters.
std::optional<fs::path> ChildOf(const fs::path& folder, const std::string& part)
{
    std::error_code error;
    fs::path exact = folder / fs::u8path(part);
    if (fs::exists(fs::symlink_status(exact, error)))
        return exact;
    const std::string wanted = Text::LowerAscii(part);
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (Text::LowerAscii(Utf8Name(it->path())) == wanted)
            return it->path();
    return std::nullopt;
}

bool IsInside(const fs::path& path, const fs::path& folder)
{
    return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

} // namespace

TFolderFiles::TFolderFiles(const fs::path& folder)
{
    std::error_code error;
    FFolder = fs::canonical(folder, error);
    if (error || !fs::is_directory(FFolder, error))
        throw EReadError("cannot read the project folder " + folder.string() + ": " +
                         (error ? error.message() : std::string("not a folder")));
}

std::optional<fs::path> TFolderFiles::FileOf(std::string_view name) const
{
    const auto parts = NameParts(name);
    if (!parts)
        return std::nullopt;
    fs::path path = FFolder;
    for (const std::string& part : *parts) {
        auto child = ChildOf(path, part);
        if (!child)
            return std::nullopt;
        path = std::move(*child);
    }
    std::error_code error;
    const fs::path real = fs::canonical(path, error);
    if (error || !IsInside(real, FFolder) || !fs::is_regular_file(real, error))
        return std::nullopt;
    return real;
}

std::unique_ptr<TByteSource> TFolderFiles::OpenFile(std::string_view name) const
{
    const auto path = FileOf(name);
    if (!path)
        return nullptr;
    return std::make_unique<TFileByteSource>(*path);
}

void TFolderFiles::ExtractToStream(std::string_view name, TMemoryStream& target) const
{
    try {
        if (auto source = OpenFile(name)) {
            const std::vector<std::uint8_t> bytes = ReadAllBytes(*source);
            target.Write(bytes.data(), bytes.size());
        }
    } catch (const std::exception&) {
        // As from the payload: an unreadable file leaves the stream as it was.
    }
}

} // namespace Tarnwick::Shared
