// The JSON reader used by the script bridge (RapidJSON, header-only).
//
// The library's headers are taken as system headers so that our strict
// warning flags do not apply to them.
#pragma once
#pragma GCC system_header

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

namespace Tarnwick::Shared {

using TJsonDocument = rapidjson::Document;
using TJsonValue = rapidjson::Value;

// How the bridge parses page messages: numbers are kept as the text the page
// wrote (they become string values, so "1.50" stays "1.50"), and nesting is
// parsed without recursion so that a deep message cannot exhaust the stack.
inline constexpr unsigned BridgeJsonParseFlags = rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag;

// Bounds of a web message of the page. A message beyond them is refused like
// any text that is no JSON: the bridge gets no reply and serves on. Every
// call's arguments fit in far less; a page that writes a large file through
// the bridge stays below the size.
inline constexpr std::size_t MaxBridgeMessageSize = 64u * 1024u * 1024u;
// Objects and arrays inside one another, the message object itself counted.
inline constexpr unsigned MaxBridgeNestingDepth = 64;

// Parses the text of a web message with BridgeJsonParseFlags into Document.
// False, with Document left null, when the text is no JSON (text behind a NUL
// character included), is larger than MaxBridgeMessageSize or nests deeper
// than MaxBridgeNestingDepth. Nothing recurses per level of nesting.
bool ParseBridgeJson(std::string_view Text, TJsonDocument& Document);

// The message as the plain string the page posted: the value of a JSON text
// that is one string; nothing for any other text. Messages that are objects,
// which are all the bridge's calls, are told apart without being parsed.
std::optional<std::string> WebMessageStringValue(std::string_view Json);

} // namespace Tarnwick::Shared
