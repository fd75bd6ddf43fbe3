// String helpers shared by the runtime and the packing tool: JSON and script
// quoting, splitting and joining, media types by file extension, URL query
// parsing, path classification and small formatting helpers.
//
// All text is UTF-8 held in std::string; an empty string stands for "no text".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Tarnwick::Shared {

using TArrayStrings = std::vector<std::string>;

// A point in time as days since 1899-12-30; the fraction is the time of day.
struct TDateTime {
    double Value;
};

// The values OleVarToStr turns into text; std::monostate is the empty variant.
using TVariant = std::variant<std::monostate, std::string, std::int64_t, double, bool, TDateTime>;

enum class TSearchOption : std::uint8_t {
    Forward = 1u << 0,
    MatchCase = 1u << 1,
    WholeWord = 1u << 2,
};

// A set of TSearchOption values; combine them with '|'.
class TSearchOptions {
public:
    constexpr TSearchOptions() noexcept = default;
    constexpr TSearchOptions(TSearchOption Option) noexcept : FBits(static_cast<std::uint8_t>(Option)) {}

    constexpr bool Contains(TSearchOption Option) const noexcept
    {
        return (FBits & static_cast<std::uint8_t>(Option)) != 0;
    }

    friend constexpr TSearchOptions operator|(TSearchOptions Left, TSearchOptions Right) noexcept
    {
        TSearchOptions Result;
        Result.FBits = static_cast<std::uint8_t>(Left.FBits | Right.FBits);
        return Result;
    }

private:
    std::uint8_t FBits = 0;
};

constexpr TSearchOptions operator|(TSearchOption Left, TSearchOption Right) noexcept
{
    return TSearchOptions(Left) | TSearchOptions(Right);
}

// How far text written into a JSON string is escaped.
enum class TJsonEscaping : std::uint8_t {
    // Quotation mark, backslash, solidus and control characters (by their
    // short escapes where JSON has one, else \u00XX), and every code point
    // from U+20AC on as \uXXXX (two units beyond the basic plane): the text
    // is safe for any reader of the reply. Bytes that are no UTF-8 become
    // \uFFFD.
    Full,
    // Only what JSON requires: quotation mark and backslash, and control
    // characters as \u00xx; all else is copied. Bytes that are no UTF-8
    // become U+FFFD.
    Minimal,
};

// Lower-case extension with its leading dot (".html") -> lower-case media type.
using TMIMETypeTable = std::map<std::string, std::string, std::less<>>;

class TStrUtils {
public:
    TStrUtils() = delete;

    // The JSON string literal for Value, enclosing double quotes included
    // (TJsonEscaping::Full).
    static std::string StringToJsonString(std::string_view Value);
    // Appends Value as the content of a JSON string, without the quotes.
    static void AppendJsonStringContent(std::string& Out, std::string_view Value, TJsonEscaping Escaping);

    // The media type for the extension of FileName, or "application/octet-stream".
    static std::string GetFileMIMEType(std::string_view FileName);
    // The built-in media types combined with SystemTypes: a registration
    // replaces or adds the entry of its extension.
    static TMIMETypeTable BuildMIMETypeTable(const TMIMETypeTable& SystemTypes);
    // True for media types whose content is text and so carries a charset:
    // text/*, JavaScript, JSON and XML (SVG and XHTML included).
    static bool IsTextMediaType(std::string_view MediaType);
    // The content types the operating system registers, read afresh on each call.
    static TMIMETypeTable GetSystemMIMETypes();

    static TArrayStrings ExplodeStrings(std::string_view Separator, std::string_view Value);
    static std::string ImplodeStrings(std::string_view Separator, const TArrayStrings& ArrayString);

    static std::string QuoteJavascript(std::string_view Value);
    static std::string UnquoteJavascript(std::string_view Value);
    static std::string QuoteArguments(std::string_view Value);
    static std::string UnquoteArguments(std::string_view Value);
    static std::string GetJavascriptArrayFromMultilineString(std::string_view Value);

    // Every %XX escape of Value turned into the byte XX; a '%' not followed
    // by two hexadecimal digits stays as it is. The result is raw bytes.
    static std::string PercentDecode(std::string_view Value);
    // Fills Arguments with the decoded name=value entries of the URL's query.
    static void GetUrlArguments(std::string_view URL, std::vector<std::string>& Arguments);

    static std::string GetRandomString(int ALength, std::string_view ACharSequence);
    static std::string GetControlRandomSuffix(std::string_view Name);

    static bool FilePathIsHttpUrl(std::string_view Path);
    static bool FilePathIsAppRelative(std::string_view Path);
    static bool FilePathIsPluginRelative(std::string_view Path);

    // Width and Height of the first "<digits>x<digits>" in Value, else both -1.
    static void StrToResolution(std::string_view Value, int& Width, int& Height);

    static std::string AddLeadingZeroes(int Number, int Length);
    static std::string RepeatString(std::string_view Value, int Count);
    static std::string Capitalize(std::string_view Value);
    static bool SubStringExists(std::string_view AString, std::string_view ASubString, TSearchOptions ASearchOptions);
    static std::string OleVarToStr(const TVariant& Value);
    static std::string GetCompilerCacheDir(std::string_view AppFilePath, std::string_view Suffix,
                                           std::string_view TempCache, std::string_view DefaultDir);

    // ASCII lower-casing; other bytes (UTF-8 sequences included) stay as they are.
    static std::string LowerCase(std::string_view Value);

private:
    // Finds the first match of ([0-9]+)x([0-9]+) in Value (per platform).
    static bool FindResolution(std::string_view Value, std::string_view& WidthText, std::string_view& HeightText);
};

} // namespace Tarnwick::Shared
