// What the runtime does with its web view, without a toolkit: the one
// document script of every app document, and what a request for a new
// window gets.
#pragma once

#include <string>
#include <string_view>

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

// The parameters of a new instance that shows `uri` in its own window.
std::string NewWindowParameters(const std::string& appId, const std::string& uri);

} // namespace Tarnwick::Runtime
