// What the runtime does with its web view, without a toolkit: the one
// document script of every app document, and what a request for a new
// window gets.
#pragma once

#include <string>
#include <string_view>

#include "platform/FileDialogs.h"
#include "platform/WebView.h"

namespace Tarnwick::Runtime {

// The one script registered for every app document: the bridge's page
// script, the two drop blockers and the app's extra script (left out when
// blank), each after a CR.
std::string BuildDocumentScript(std::string_view externalScript, std::string_view webviewJavascript);

// What a request for a new window gets: app files a new instance of the
// app, web addresses the user's default browser; each only for an action of
// the user, and app files only when an app document asked.
enum class TNewWindowAction { LeaveToEngine, Refuse, NewInstance, DefaultBrowser };
TNewWindowAction NewWindowAction(const Platform::TNewWindowRequest& request);

// The save dialog that asks where a download goes: the suggested name (for
// an app file, the last part of its address, decoded) in `downloadsFolder`
// (ending with a delimiter), asking before it replaces a file. Only the
// name's last part counts: a name cannot pick the folder.
Platform::TFileDialogOptions DownloadDialogOptions(const Platform::TDownloadRequest& request,
                                                   const std::string& downloadsFolder);

// The parameters of a new instance that shows `uri` in its own window.
std::string NewWindowParameters(const std::string& appId, const std::string& uri);

} // namespace Tarnwick::Runtime
