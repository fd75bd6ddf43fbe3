// The JSON reader used by the script bridge (RapidJSON, header-only).
//
// The library's headers are taken as system headers so that our strict
// warning flags do not apply to them.
#pragma once
#pragma GCC system_header

#include <rapidjson/document.h>

namespace Tarnwick::Shared {

using TJsonDocument = rapidjson::Document;
using TJsonValue = rapidjson::Value;

// How the bridge parses page messages: numbers are kept as the text the page
// wrote (they become string values, so "1.50" stays "1.50"), and nesting is
// parsed without recursion so that a deep message cannot exhaust the stack.
inline constexpr unsigned BridgeJsonParseFlags = rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag;

} // namespace Tarnwick::Shared
