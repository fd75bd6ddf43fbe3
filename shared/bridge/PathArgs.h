// Required members of the file, folder and base64 calls: a path member whose
// empty value (absent, null or "") is answered with "Missing <member>", and
// whose NUL character is refused before anything is touched.
#pragma once

#include "shared/bridge/BridgeCall.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace Tarnwick::Shared {
struct TBridgeApp;
}

namespace Tarnwick::Shared::Bridge {

// The JSON string "Missing <Member>", the failure of an empty required member.
std::string MissingMemberFailure(std::string_view Member);

// The member's text read as a path (TBridgeCall::ReadPathArg), or nothing
// after answering "Missing <Member>".
std::optional<std::string> RequiredPathText(TBridgeCall& Call, std::string_view Member);

// Path as the page gives it, resolved against the app folder (taken with
// exactly one trailing delimiter).
std::string ResolveInAppFolder(const TBridgeApp& App, std::string_view Path);

// The member's path resolved against the app folder (PageFiles.h), or
// nothing after answering "Missing <Member>".
std::optional<std::string> RequiredPath(TBridgeCall& Call, const TBridgeApp& App, std::string_view Member);

// Answers true or false: what Operation says of the path in the required
// member (resolved against the app folder).
void AnswerForPath(TBridgeCall& Call, const TBridgeApp& App, std::string_view Member,
                   bool (*Operation)(const std::string&));

// The failure reply carrying an error's message as a JSON string.
void PostErrorFailure(TBridgeCall& Call, const std::exception& Error);

} // namespace Tarnwick::Shared::Bridge
