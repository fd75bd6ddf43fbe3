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

// Bounds of a web message of the page. A message beyond them is not parsed;
// the bridge answers it with a failure when its "id" and "uuid" can be read
// from its start (ReadBridgeMessageHead), and serves on. Every call's
// arguments fit in far less; a page that writes a large file through the
// bridge stays below the size.
inline constexpr std::size_t MaxBridgeMessageSize = 64u * 1024u * 1024u;
// Objects and arrays inside one another, the message object itself counted.
inline constexpr unsigned MaxBridgeNestingDepth = 64;

// Why a text was not parsed.
enum class TBridgeJsonFault { None, NotJson, TooLarge, TooDeep };

// Parses the text of a web message with BridgeJsonParseFlags into Document.
// A fault other than None, with Document left null, when the text is no JSON
// (text behind a NUL character included), is larger than
// MaxBridgeMessageSize or nests deeper than MaxBridgeNestingDepth. Nothing
// recurses per level of nesting.
//
// A string escape of a lone UTF-16 surrogate ("\ud800" without its other
// half, as the engine writes a lone surrogate of a page string) does not fail
// the parse: the string holds the three bytes of the surrogate's code point,
// which are no valid UTF-8, so that the argument readers can refuse that one
// member by name.
TBridgeJsonFault ParseBridgeJsonText(std::string_view Text, TJsonDocument& Document);
// ParseBridgeJsonText on a buffer of the caller, parsed in place: Text[Size]
// must be a NUL character. The strings of Document point into the buffer,
// which the parse rewrites (escapes decoded, strings ended by a NUL), so it
// must outlive Document and is no longer the message's text afterwards,
// whatever the fault. Nothing of the text is copied.
TBridgeJsonFault ParseBridgeJsonInPlace(char* Text, std::size_t Size, TJsonDocument& Document);
// ParseBridgeJsonText, true when it found no fault.
bool ParseBridgeJson(std::string_view Text, TJsonDocument& Document);

// The members "id" and "uuid" of a message object as far as they can be read
// from the start of its text, for a message too large or too deep to be
// parsed whole, or where only the call's identity is wanted: each the text of the first member of the message object with
// that name when it is a string, a number (as written) or true or false (as
// the words), else nothing. The reader stops as soon as it has both, and at
// the first text that is no JSON or nests too deep; it keeps nothing else.
struct TBridgeMessageHead {
    std::optional<std::string> Id;
    std::optional<std::string> Uuid;
};
TBridgeMessageHead ReadBridgeMessageHead(std::string_view Text);

// The message as the plain string the page posted: the value of a JSON text
// that is one string; nothing for any other text. Messages that are objects,
// which are all the bridge's calls, are told apart without being parsed.
std::optional<std::string> WebMessageStringValue(std::string_view Json);

} // namespace Tarnwick::Shared
