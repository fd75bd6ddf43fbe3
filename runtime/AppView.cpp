// The runtime's document script and new-window policy.
#include "runtime/AppView.h"

#include "shared/text/StrUtils.h"
#include "shared/text/TextHelpers.h"

namespace Tarnwick::Runtime {
namespace {

constexpr std::string_view DragOverBlocker =
    "window.addEventListener(\"dragover\", function(e){e.preventDefault();},false);";
constexpr std::string_view DropBlocker =
    "window.addEventListener(\"drop\", function(e){e.preventDefault();}, false);";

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

constexpr std::string_view DownloadDialogTitle = "Save file";
// The name of a download that comes without one.
constexpr std::string_view UnnamedDownload = "download";

// The last part of a name after any folder delimiter of either system; the
// names "." and ".." are no file names.
std::string LastNamePart(std::string_view name)
{
    const std::size_t delimiter = name.find_last_of("/\\");
    if (delimiter != std::string_view::npos)
        name.remove_prefix(delimiter + 1);
    if (name.empty() || name == "." || name == "..")
        return std::string(UnnamedDownload);
    return std::string(name);
}

} // namespace

Platform::TFileDialogOptions DownloadDialogOptions(const Platform::TDownloadRequest& request,
                                                   const std::string& downloadsFolder)
{
    std::string name = request.SuggestedFileName;
    if (request.AppFile) {
        const std::string_view uri = request.Uri;
        const std::string_view path = uri.substr(0, uri.find_first_of("?#"));
        name = Shared::TStrUtils::PercentDecode(path.substr(path.rfind('/') + 1));
    }
    Platform::TFileDialogOptions options;
    options.Title = DownloadDialogTitle;
    options.FileName = downloadsFolder + LastNamePart(name);
    options.OverwritePrompt = true;
    return options;
}

std::string BuildDocumentScript(std::string_view externalScript, std::string_view webviewJavascript)
{
    std::string script;
    auto append = [&script](std::string_view part) {
        script += '\r';
        script += part;
    };
    append(externalScript);
    append(DragOverBlocker);
    append(DropBlocker);
    if (!Shared::Text::IsBlank(webviewJavascript))
        append(webviewJavascript);
    return script;
}

TNewWindowAction NewWindowAction(const Platform::TNewWindowRequest& request)
{
    using Shared::Text::StartsWithNoCase;
    if (StartsWithNoCase(request.Uri, "file:")) {
        // Only an app document gets a new instance, once per user action: a
        // web page never opens a local file as an app document.
        return request.FromAppDocument && request.IsUserInitiated ? TNewWindowAction::NewInstance
                                                                  : TNewWindowAction::Refuse;
    }
    if (StartsWithNoCase(request.Uri, "http:") || StartsWithNoCase(request.Uri, "https:"))
        return request.IsUserInitiated ? TNewWindowAction::DefaultBrowser : TNewWindowAction::Refuse;
    return TNewWindowAction::LeaveToEngine;
}

std::string NewWindowParameters(const std::string& appId, const std::string& uri)
{
    return QuotedArgument(appId) + " " + QuotedArgument(uri);
}

} // namespace Tarnwick::Runtime
