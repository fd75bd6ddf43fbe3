#include "shared/BrowserForm.h"
#include "shared/TextHelpers.h"

#include <filesystem>

#include "shared/FileIo.h"
#include "shared/StrUtils.h"

namespace Tarnwick::Shared {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view FilePrefix = "file:///";
constexpr const char* DragOverBlocker =
    "window.addEventListener(\"dragover\", function(e){e.preventDefault();},false);";
constexpr const char* DropBlocker = "window.addEventListener(\"drop\", function(e){e.preventDefault();}, false);";
constexpr const char* ClickReporter =
    "window.addEventListener(\"click\", function () {window.chrome.webview.postMessage(\"twk-webbrowser-clicked\");});";

using Text::LowerAscii;
using Text::ReplaceAll;

std::shared_ptr<const std::vector<std::uint8_t>> ReadDiskFile(const std::string& path)
{
    auto bytes = ReadFileBytes(path);
    return bytes ? std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)) : nullptr;
}

std::shared_ptr<const std::vector<std::uint8_t>> ReadPayloadEntry(const TZipReader* zip, const std::string& appDirName,
                                                                  const std::string& path)
{
    if (appDirName.empty() || !zip)
        return nullptr;
    const int index = zip->FindFile(appDirName + "/" + path);
    if (index < 0)
        return nullptr;
    try {
        return std::make_shared<const std::vector<std::uint8_t>>(zip->ReadEntry(static_cast<std::size_t>(index)));
    } catch (const EZipError&) {
        return nullptr; // a damaged entry is served like a missing one
    }
}

// The literal path of a request, query and escapes as written. On Windows a
// path like C:/Data/a.pdf is rooted by its drive; elsewhere a file URL's path
// is rooted, so it is taken from the root of the file system.
std::string LiteralPath(const std::string& uri)
{
#ifdef _WIN32
    return ReplaceAll(uri, FilePrefix, "");
#else
    return "/" + ReplaceAll(uri, FilePrefix, "");
#endif
}

} // namespace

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

std::optional<TAppResource> FindAppResource(const std::string& uri, const std::string& appDirName,
                                            const TZipReader* zip, const std::string& appDirPath)
{
    if (!Text::StartsWithNoCase(uri, FilePrefix))
        return std::nullopt;
    std::string path = ReplaceAll(uri, FilePrefix, "");
    if (const std::size_t query = path.find('?'); query != std::string::npos)
        path.resize(query);
    path = ReplaceAll(path, "%20", " ");
    const std::string mime = AppResourceMimeType(path);

    if (auto content = ReadPayloadEntry(zip, appDirName, path))
        return TAppResource{content, mime};
    // Beside the executable. "/" stays the separator on this system.
    if (auto content = ReadDiskFile(appDirPath + path))
        return TAppResource{content, mime};
    if (auto content = ReadDiskFile(LiteralPath(uri)))
        return TAppResource{content, mime};
    return std::nullopt;
}

std::string BuildDocumentScript(bool withExternal, bool isRuntime, std::string_view externalScript,
                                const std::string& webviewJavascript)
{
    std::string script;
    auto append = [&script](std::string_view part) {
        script += '\r';
        script += part;
    };
    if (withExternal)
        append(externalScript);
    append(DragOverBlocker);
    append(DropBlocker);
    if (isRuntime && !Text::IsBlank(webviewJavascript))
        append(webviewJavascript);
    if (!isRuntime)
        append(ClickReporter);
    return script;
}

namespace {

// A text in double quotes that a Windows-style command line split gives back
// unchanged: a quote is escaped, and backslashes are doubled where they stand
// before a quote (the closing one included). Ordinary text is only quoted.
std::string QuotedArgument(const std::string& text)
{
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : text) {
        if (c == '"')
            quoted.append(backslashes + 1, '\\');
        backslashes = c == '\\' ? backslashes + 1 : 0;
        quoted += c;
    }
    quoted.append(backslashes, '\\');
    return quoted + "\"";
}

} // namespace

std::string NewWindowParameters(const std::string& appId, const std::string& uri)
{
    return QuotedArgument(appId) + " " + QuotedArgument(uri);
}

} // namespace Tarnwick::Shared
