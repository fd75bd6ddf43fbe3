// Finding an app file for a request of a page: the payload, then the app
// folder, then the literal path; and the media type it is served with.
#include "shared/payload/AppFiles.h"
#include "shared/text/TextHelpers.h"

#include <filesystem>

#include "shared/text/StrUtils.h"

namespace Tarnwick::Shared {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view FilePrefix = "file:///";

using Text::LowerAscii;
using TContent = std::shared_ptr<TByteSource>;
using Text::ReplaceAll;

// The largest file served from disk: the largest entry a payload can hold,
// so that an app behaves alike from its payload and from a folder. A page
// can hold no more anyway, and the engine would try.
constexpr std::uint64_t MaxDiskFileSize = 0xFFFFFFFFu;

TContent OpenDiskFile(const std::string& path)
{
    std::error_code error;
    if (path.empty() || !fs::is_regular_file(path, error))
        return nullptr;
    std::shared_ptr<TByteSource> source;
    try {
        source = std::make_shared<TFileByteSource>(path);
    } catch (const EReadError&) {
        return nullptr; // an unreadable file is passed over like a missing one
    }
    if (source->Size() > MaxDiskFileSize)
        throw EReadError(path + " has " + std::to_string(source->Size()) + " bytes, more than the " +
                         std::to_string(MaxDiskFileSize) + " an app file may have");
    return source;
}

TContent OpenPayloadEntry(const IAppFiles* files, const std::string& entryName)
{
    if (entryName.empty() || !files)
        return nullptr;
    try {
        return files->OpenFile(entryName);
    } catch (const std::runtime_error&) {
        return nullptr; // an entry that cannot be read is served like a missing one
    }
}

// The file a request's path (the URI without "file:///") names literally. On
// Windows a path like C:/Data/a.pdf is rooted by its drive; elsewhere a file
// URL's path is rooted, so it is taken from the root of the file system.
std::string LiteralPath(const std::string& uriPath)
{
#ifdef _WIN32
    return uriPath;
#else
    return "/" + uriPath;
#endif
}

// The request's path: the URI without "file:///", cut before its query or
// its fragment (a fragment never names a file).
std::string RequestPath(const std::string& uri)
{
    std::string path = ReplaceAll(uri, FilePrefix, "");
    if (const std::size_t end = path.find_first_of("?#"); end != std::string::npos)
        path.resize(end);
    return path;
}

// The payload entry under the content folder, then the file beside the
// executable, then the file at the literal path. "/" stays the separator on
// this system.
TContent FindContent(const std::string& path, const std::string& literalPath, const std::string& appDirName,
                     const IAppFiles* files, const std::string& appDirPath)
{
    const std::string entryName = appDirName.empty() ? std::string() : appDirName + "/" + path;
    return FindAppFile(files, entryName, appDirPath + path, literalPath);
}

} // namespace

std::shared_ptr<TByteSource> FindAppFile(const IAppFiles* files, const std::string& entryName,
                                         const std::string& besidePath, const std::string& literalPath)
{
    if (auto content = OpenPayloadEntry(files, entryName))
        return content;
    if (auto content = OpenDiskFile(besidePath))
        return content;
    return OpenDiskFile(literalPath);
}

std::string AppResourceMimeType(const std::string& path)
{
    // "\" and ":" are the only separators here: for a path written with "/"
    // the whole path is the file name.
    const std::size_t separator = path.find_last_of("\\:");
    const std::string fileName = separator == std::string::npos ? path : path.substr(separator + 1);
    const std::size_t dot = fileName.rfind('.');
    if (dot != std::string::npos && LowerAscii(fileName.substr(dot)) == ".js")
        return "application/javascript";
    return TStrUtils::GetFileMIMEType(fileName);
}

std::string ResponseContentType(const std::string& mediaType)
{
    return TStrUtils::IsTextMediaType(mediaType) ? mediaType + "; charset=utf-8" : mediaType;
}

std::optional<TAppResource> FindAppResource(const std::string& uri, const std::string& appDirName,
                                            const IAppFiles* files, const std::string& appDirPath)
{
    if (!Text::StartsWithNoCase(uri, FilePrefix))
        return std::nullopt;
    const std::string path = RequestPath(uri);
    const std::string mime = AppResourceMimeType(path);
    // Names are first looked up with only "%20" decoded; a name that needs
    // any other escape (non-ASCII letters come as UTF-8 escapes) is found
    // through its fully decoded form.
    const std::string spaced = ReplaceAll(path, "%20", " ");
    if (auto content = FindContent(spaced, LiteralPath(ReplaceAll(uri, FilePrefix, "")), appDirName, files, appDirPath))
        return TAppResource{content, mime};
    const std::string decoded = TStrUtils::PercentDecode(path);
    if (decoded == spaced || decoded.find('\0') != std::string::npos)
        return std::nullopt;
    if (auto content = FindContent(decoded, LiteralPath(decoded), appDirName, files, appDirPath))
        return TAppResource{content, mime};
    return std::nullopt;
}

} // namespace Tarnwick::Shared
