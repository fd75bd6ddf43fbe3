// String utilities of the bridge and start-up (portable part).
#include "shared/text/StrUtils.h"
#include "shared/system/PageFiles.h"
#include "shared/text/DecimalText.h"
#include "shared/text/TextHelpers.h"

#include "shared/text/Utf8.h"

#include <array>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>
#include <utility>

namespace Tarnwick::Shared {

namespace {

// ---------------------------------------------------------------------------
// UTF-8

using Utf8::ReplacementCharacter;
using Utf8::TDecodedChar;

// Value cut into characters: one valid UTF-8 sequence or one invalid byte each.
std::vector<std::string_view> SplitCharacters(std::string_view Value)
{
    std::vector<std::string_view> Characters;
    for (std::size_t Pos = 0; Pos < Value.size();) {
        const std::size_t Length = Utf8::DecodeAt(Value, Pos).Length;
        Characters.push_back(Value.substr(Pos, Length));
        Pos += Length;
    }
    return Characters;
}

// ---------------------------------------------------------------------------
// JSON

// "\u" and four upper-case hexadecimal digits.
void AppendUnicodeEscape(std::string& Out, char32_t Unit)
{
    Out += "\\u";
    Text::AppendHex(Out, Unit, 4);
}

// Code points beyond the basic plane count as two UTF-16 units, both escaped.
void AppendSurrogatePairEscape(std::string& Out, char32_t CodePoint)
{
    const char32_t Offset = CodePoint - 0x10000;
    AppendUnicodeEscape(Out, 0xD800 + (Offset >> 10));
    AppendUnicodeEscape(Out, 0xDC00 + (Offset & 0x3FFu));
}

// The short escape of an ASCII character, or nothing for one without.
std::string_view ShortJsonEscape(char C)
{
    switch (C) {
    case '/':
        return "\\/";
    case '\b':
        return "\\b";
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\f':
        return "\\f";
    case '\r':
        return "\\r";
    default:
        return {};
    }
}

void AppendJsonAscii(std::string& Out, char C, TJsonEscaping Escaping)
{
    const std::string_view Short = Escaping == TJsonEscaping::Full ? ShortJsonEscape(C) : std::string_view();
    if (C == '"' || C == '\\') {
        Out += '\\';
        Out += C;
    } else if (!Short.empty()) {
        Out += Short;
    } else if (static_cast<unsigned char>(C) < 0x20) {
        Out += "\\u00";
        Text::AppendHex(Out, static_cast<unsigned char>(C), 2,
                        Escaping == TJsonEscaping::Full ? Text::THexCase::Upper : Text::THexCase::Lower);
    } else {
        Out += C;
    }
}

// The first code point that is written escaped rather than copied.
constexpr char32_t FirstEscapedNonAscii = 0x20AC;

// ---------------------------------------------------------------------------
// ASCII helpers

bool IsAsciiLetterOrDigit(char C)
{
    const char Lower = Text::LowerAscii(C);
    return (Lower >= 'a' && Lower <= 'z') || (C >= '0' && C <= '9');
}

// Value without leading and trailing characters up to U+0020.
std::string_view TrimBlanksAndControls(std::string_view Value)
{
    const auto IsBlankOrControl = [](char C) { return static_cast<unsigned char>(C) <= 0x20; };
    std::size_t Start = 0;
    std::size_t End = Value.size();
    while (Start < End && IsBlankOrControl(Value[Start])) {
        ++Start;
    }
    while (End > Start && IsBlankOrControl(Value[End - 1])) {
        --End;
    }
    return Value.substr(Start, End - Start);
}

// Value of a hexadecimal digit, or -1.
int HexDigitValue(char C)
{
    if (C >= '0' && C <= '9') {
        return C - '0';
    }
    const char Lower = Text::LowerAscii(C);
    if (Lower >= 'a' && Lower <= 'f') {
        return Lower - 'a' + 10;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Replacement tables

struct TReplacement {
    std::string_view From;
    std::string_view To;
};

std::string ReplaceAll(std::string_view Value, TReplacement Replacement)
{
    return Text::ReplaceAll(Value, Replacement.From, Replacement.To);
}

// Applies each replacement to the whole text in turn, in table order.
template <std::size_t Count>
std::string ApplyReplacements(std::string_view Value, const std::array<TReplacement, Count>& Table)
{
    std::string Result(Value);
    for (const TReplacement& Replacement : Table) {
        Result = ReplaceAll(Result, Replacement);
    }
    return Result;
}

constexpr std::array<TReplacement, 2> JavascriptQuotes{{{"'", "\\x27"}, {"\"", "\\x22"}}};
constexpr std::array<TReplacement, 2> JavascriptUnquotes{{{"\\x27", "'"}, {"\\x22", "\""}}};
constexpr std::array<TReplacement, 2> ArgumentQuotes{{{":", "\\x3a"}, {"|", "\\x7c"}}};
constexpr std::array<TReplacement, 2> ArgumentUnquotes{{{"\\x3a", ":"}, {"\\x7c", "|"}}};

// ---------------------------------------------------------------------------
// Paths

// The separator this platform writes: '/' on Linux, '\\' on Windows.
constexpr char PathDelimiter = static_cast<char>(std::filesystem::path::preferred_separator);

// Names are split at '/' and '\\' alike on every platform.
bool IsPathDelimiter(char C)
{
    return C == '/' || C == '\\';
}

// A trailing delimiter that this platform understands ('/' is accepted on Windows too).
bool EndsWithNativeDelimiter(std::string_view Path)
{
    return !Path.empty() && (Path.back() == '/' || Path.back() == PathDelimiter);
}

// Index just behind the last path delimiter (0 when there is none).
std::size_t FileNameStart(std::string_view Path)
{
    const auto Found = std::find_if(Path.rbegin(), Path.rend(), IsPathDelimiter);
    return static_cast<std::size_t>(Path.rend() - Found);
}

// The text from the last dot on, provided the dot lies in the file name part.
std::string_view ExtractExtension(std::string_view Path)
{
    const std::size_t Dot = Path.rfind('.');
    if (Dot == std::string_view::npos || Dot < FileNameStart(Path)) {
        return {};
    }
    return Path.substr(Dot);
}

std::string_view ExtractFileDir(std::string_view Path)
{
    return Path.substr(0, FileNameStart(Path));
}

std::string_view ExtractFileNameWithoutExtension(std::string_view Path)
{
    const std::string_view Name = Path.substr(FileNameStart(Path));
    return Name.substr(0, Name.size() - ExtractExtension(Name).size());
}

// Non-empty Path with a path delimiter at its end; an empty Path stays empty
// so that no stray root folder is made up.
std::string WithTrailingDelimiter(std::string_view Path)
{
    if (Path.empty() || EndsWithNativeDelimiter(Path))
        return std::string(Path);
    return WithOneTrailingDelimiter(Path);
}

bool FolderExists(std::string_view Path)
{
    if (Path.empty()) {
        return false;
    }
    const std::u8string Utf8Path(reinterpret_cast<const char8_t*>(Path.data()), Path.size());
    std::error_code Error;
    return std::filesystem::is_directory(std::filesystem::path(Utf8Path), Error);
}

// ---------------------------------------------------------------------------
// Media types

constexpr std::string_view DefaultMIMEType = "application/octet-stream";

struct TMIMEEntry {
    std::string_view Extension;
    std::string_view MediaType;
};

// Lower-case extensions with their dot. Where an extension appears twice, the
// first entry counts. A type the operating system registers for an extension
// replaces the entry here, so these only matter where the system has none.
constexpr TMIMEEntry BuiltInMIMETypes[] = {
    // Web content
    {".htm", "text/html"},
    {".html", "text/html"},
    {".xhtml", "application/xhtml+xml"},
    {".css", "text/css"},
    {".js", "text/javascript"},
    {".mjs", "text/javascript"},
    {".json", "application/json"},
    {".wasm", "application/wasm"},
    {".xml", "text/xml"},
    {".xsl", "text/xml"},
    {".txt", "text/plain"},
    {".csv", "text/csv"},
    {".vtt", "text/vtt"},
    {".md", "text/markdown"},
    // Images
    {".png", "image/x-png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".jfif", "image/jpeg"},
    {".gif", "image/gif"},
    {".bmp", "image/bmp"},
    {".ico", "image/x-icon"},
    {".svg", "image/svg+xml"},
    {".svgz", "image/svg+xml"},
    {".webp", "image/webp"},
    {".tif", "image/tiff"},
    {".tiff", "image/tiff"},
    {".avif", "image/avif"},
    {".apng", "image/apng"},
    // Fonts
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    // Audio
    {".mp3", "audio/x-mpg"},
    {".m4a", "audio/x-mpg"},
    {".aac", "audio/mp4"},
    {".wav", "audio/x-wav"},
    {".mid", "audio/midi"},
    {".midi", "audio/midi"},
    {".ogg", "application/ogg"},
    {".oga", "audio/ogg"},
    {".opus", "audio/ogg"},
    {".flac", "audio/flac"},
    {".weba", "audio/webm"},
    {".wma", "audio/x-ms-wma"},
    {".aif", "audio/aiff"},
    {".aiff", "audio/aiff"},
    // Video
    {".mp4", "video/mpeg"},
    {".webm", "video/webm"},
    {".ogv", "video/ogg"},
    {".mpg", "video/mpeg"},
    {".mpeg", "video/mpeg"},
    {".m4v", "video/x-m4v"},
    {".mov", "video/quicktime"},
    {".avi", "video/x-msvideo"},
    {".wmv", "video/x-ms-wmv"},
    {".mkv", "video/x-matroska"},
    {".3gp", "video/3gpp"},
    // Documents
    {".pdf", "application/pdf"},
    {".rtf", "application/rtf"},
    {".doc", "application/msword"},
    {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {".xls", "application/vnd.ms-excel"},
    {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {".ppt", "application/vnd.ms-powerpoint"},
    {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {".odt", "application/vnd.oasis.opendocument.text"},
    {".ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {".odp", "application/vnd.oasis.opendocument.presentation"},
    {".epub", "application/epub+zip"},
    {".ps", "application/postscript"},
    // Archives
    {".zip", "application/x-zip-compressed"},
    {".gz", "application/x-gzip"},
    {".tgz", "application/x-gzip"},
    {".bz2", "application/x-bzip2"},
    {".xz", "application/x-xz"},
    {".tar", "application/x-tar"},
    {".7z", "application/x-7z-compressed"},
    {".rar", "application/vnd.rar"},
    {".cab", "application/vnd.ms-cab-compressed"},
    {".jar", "application/java-archive"},
};

// Built once per process: the operating system's registrations are read on
// first use, so types registered later are not seen.
const TMIMETypeTable& MIMETypeTable()
{
    static const TMIMETypeTable Table = TStrUtils::BuildMIMETypeTable(TStrUtils::GetSystemMIMETypes());
    return Table;
}

// ---------------------------------------------------------------------------
// URL query

// Turns '+' into a blank and %XX into the byte XX; the bytes are read as
// UTF-8.
std::string DecodeUrlEntry(std::string_view Entry)
{
    std::string Plus(Entry);
    std::replace(Plus.begin(), Plus.end(), '+', ' ');
    return Utf8::Sanitize(TStrUtils::PercentDecode(Plus));
}

// ---------------------------------------------------------------------------
// Random strings

struct TRandomSource {
    std::mutex Lock;
    std::mt19937 Engine{std::random_device{}()};
};

TRandomSource& ProcessRandomSource()
{
    static TRandomSource Source;
    return Source;
}

constexpr std::string_view ControlSuffixCharacters = "abcdefghijklmnopqrstuvwxyz1234567890";
constexpr int ControlSuffixLength = 10;

// ---------------------------------------------------------------------------
// Numbers and dates

bool ParseInt32(std::string_view Digits, std::int32_t& Value)
{
    const char* const End = Digits.data() + Digits.size();
    const auto [Ptr, Error] = std::from_chars(Digits.data(), End, Value);
    return Error == std::errc() && Ptr == End;
}

// The shortest text that reads back as Value, fixed or scientific, whichever
// is shorter (fixed on a tie), as std::to_chars writes it; built on printf,
// as std::to_chars's floating-point tables would weigh a large part of the
// Windows runtime.
std::string FormatDouble(double Value)
{
    if (!std::isfinite(Value))
        return std::isnan(Value) ? "nan" : Value < 0 ? "-inf" : "inf";
    for (int Digits = 1;; ++Digits) {
        const std::string Scientific = Text::DecimalText(Value, Digits - 1, 'e');
        double Back = 0;
        std::from_chars(Scientific.data(), Scientific.data() + Scientific.size(), Back);
        if (Back != Value && Digits < 17)
            continue;
        const int Exponent = std::atoi(Scientific.c_str() + Scientific.find('e') + 1);
        const std::string Fixed = Text::DecimalText(Value, std::max(0, Digits - 1 - Exponent), 'f');
        return Fixed.size() <= Scientific.size() ? Fixed : Scientific;
    }
}

constexpr std::int64_t MillisecondsPerDay = 86'400'000;
// 1899-12-30, the zero of TDateTime, counted from 1970-01-01.
constexpr std::int64_t DateTimeEpochOffset = -25'569;
// Dates from 0001-01-01 up to 9999-12-31 are written; others give no text.
constexpr double FirstDateTimeDay = -693'593.0;
constexpr double EndDateTimeDay = 2'958'466.0;

// "YYYY-MM-DD HH:MM:SS", or "YYYY-MM-DD" at midnight. The whole part counts
// days, the distance from it the time of day (so -1.25 is 1899-12-29 06:00);
// the time is rounded to milliseconds and then cut to seconds.
std::string FormatDateTime(TDateTime DateTime)
{
    const double Value = DateTime.Value;
    if (!std::isfinite(Value) || Value < FirstDateTimeDay || Value >= EndDateTimeDay) {
        return {};
    }
    const double WholeDays = std::trunc(Value);
    auto Days = static_cast<std::int64_t>(WholeDays);
    std::int64_t Milliseconds = std::llround(std::fabs(Value - WholeDays) * static_cast<double>(MillisecondsPerDay));
    if (Milliseconds >= MillisecondsPerDay) {
        Milliseconds -= MillisecondsPerDay;
        ++Days;
    }
    const std::chrono::year_month_day Date{
        std::chrono::sys_days{std::chrono::days{static_cast<std::chrono::days::rep>(Days + DateTimeEpochOffset)}}};
    const auto Seconds = static_cast<int>(Milliseconds / 1000);

    std::array<char, 32> Buffer{};
    int Length = std::snprintf(Buffer.data(), Buffer.size(), "%04d-%02u-%02u", static_cast<int>(Date.year()),
                               static_cast<unsigned>(Date.month()), static_cast<unsigned>(Date.day()));
    if (Seconds != 0) {
        Length += std::snprintf(Buffer.data() + Length, Buffer.size() - static_cast<std::size_t>(Length),
                                " %02d:%02d:%02d", Seconds / 3600, Seconds / 60 % 60, Seconds % 60);
    }
    return std::string(Buffer.data(), static_cast<std::size_t>(Length));
}

template <class... TVisitors> struct TOverloaded : TVisitors... {
    using TVisitors::operator()...;
};
template <class... TVisitors> TOverloaded(TVisitors...) -> TOverloaded<TVisitors...>;

// ---------------------------------------------------------------------------
// Text search

bool IsWholeWordAt(std::string_view Text, std::size_t Pos, std::size_t Length)
{
    const bool LetterBefore = Pos > 0 && IsAsciiLetterOrDigit(Text[Pos - 1]);
    const std::size_t End = Pos + Length;
    const bool LetterAfter = End < Text.size() && IsAsciiLetterOrDigit(Text[End]);
    return !LetterBefore && !LetterAfter;
}

} // namespace

// ---------------------------------------------------------------------------

std::string TStrUtils::LowerCase(std::string_view Value)
{
    return Text::LowerAscii(Value);
}

// Works on UTF-16 code units: code points beyond U+FFFF become two escaped
// surrogates. Each byte that is not part of well-formed UTF-8 is written as
// \uFFFD, so the result is always valid JSON.
std::string TStrUtils::StringToJsonString(std::string_view Value)
{
    std::string Result;
    Result.reserve(Value.size() + 2);
    Result += '"';
    AppendJsonStringContent(Result, Value, TJsonEscaping::Full);
    Result += '"';
    return Result;
}

void TStrUtils::AppendJsonStringContent(std::string& Out, std::string_view Value, TJsonEscaping Escaping)
{
    const bool Full = Escaping == TJsonEscaping::Full;
    for (std::size_t Pos = 0; Pos < Value.size();) {
        const TDecodedChar Char = Utf8::DecodeAt(Value, Pos);
        if (!Char.Valid && Full) {
            AppendUnicodeEscape(Out, ReplacementCharacter);
        } else if (!Char.Valid) {
            Utf8::Append(Out, ReplacementCharacter);
        } else if (Char.CodePoint < 0x80) {
            AppendJsonAscii(Out, Value[Pos], Escaping);
        } else if (!Full || Char.CodePoint < FirstEscapedNonAscii) {
            Out.append(Value.substr(Pos, Char.Length));
        } else if (Char.CodePoint <= 0xFFFF) {
            AppendUnicodeEscape(Out, Char.CodePoint);
        } else {
            AppendSurrogatePairEscape(Out, Char.CodePoint);
        }
        Pos += Char.Length;
    }
}

std::string TStrUtils::GetFileMIMEType(std::string_view FileName)
{
    const TMIMETypeTable& Table = MIMETypeTable();
    const auto Found = Table.find(LowerCase(ExtractExtension(FileName)));
    return Found != Table.end() ? Found->second : std::string(DefaultMIMEType);
}

bool TStrUtils::IsTextMediaType(std::string_view MediaType)
{
    const std::string Type = LowerCase(MediaType);
    const std::string_view Subtype = std::string_view(Type).substr(Type.find('/') + 1);
    auto EndsWith = [Subtype](std::string_view Suffix) {
        return Subtype.size() >= Suffix.size() && Subtype.substr(Subtype.size() - Suffix.size()) == Suffix;
    };
    return Type.rfind("text/", 0) == 0 || Subtype == "javascript" || Subtype == "x-javascript" ||
           Subtype == "ecmascript" || Subtype == "json" || EndsWith("+json") || Subtype == "xml" ||
           EndsWith("+xml");
}

std::string TStrUtils::PercentDecode(std::string_view Value)
{
    std::string Bytes;
    Bytes.reserve(Value.size());
    for (std::size_t Pos = 0; Pos < Value.size(); ++Pos) {
        const char C = Value[Pos];
        const int High = (C == '%' && Pos + 2 < Value.size()) ? HexDigitValue(Value[Pos + 1]) : -1;
        const int Low = High >= 0 ? HexDigitValue(Value[Pos + 2]) : -1;
        if (Low >= 0) {
            Bytes += static_cast<char>(High * 16 + Low);
            Pos += 2;
        } else {
            Bytes += C;
        }
    }
    return Bytes;
}

TMIMETypeTable TStrUtils::BuildMIMETypeTable(const TMIMETypeTable& SystemTypes)
{
    TMIMETypeTable Table;
    for (const TMIMEEntry& Entry : BuiltInMIMETypes) {
        Table.emplace(Entry.Extension, Entry.MediaType);
    }
    // A registered type replaces or adds the entry of its extension.
    for (const auto& [Extension, MediaType] : SystemTypes) {
        Table.insert_or_assign(Extension, MediaType);
    }
    return Table;
}

TArrayStrings TStrUtils::ExplodeStrings(std::string_view Separator, std::string_view Value)
{
    TArrayStrings Result;
    if (!Separator.empty()) {
        for (std::size_t Found = Value.find(Separator); Found != std::string_view::npos;
             Found = Value.find(Separator)) {
            Result.emplace_back(Value.substr(0, Found));
            Value.remove_prefix(Found + Separator.size());
        }
    }
    Result.emplace_back(Value);
    return Result;
}

std::string TStrUtils::ImplodeStrings(std::string_view Separator, const TArrayStrings& ArrayString)
{
    std::string Result;
    for (std::size_t Index = 0; Index < ArrayString.size(); ++Index) {
        if (Index > 0) {
            Result.append(Separator);
        }
        Result.append(ArrayString[Index]);
    }
    return Result;
}

std::string TStrUtils::QuoteJavascript(std::string_view Value)
{
    return ApplyReplacements(Value, JavascriptQuotes);
}

std::string TStrUtils::UnquoteJavascript(std::string_view Value)
{
    return ApplyReplacements(Value, JavascriptUnquotes);
}

std::string TStrUtils::QuoteArguments(std::string_view Value)
{
    return ApplyReplacements(QuoteJavascript(Value), ArgumentQuotes);
}

std::string TStrUtils::UnquoteArguments(std::string_view Value)
{
    return ApplyReplacements(UnquoteJavascript(Value), ArgumentUnquotes);
}

// Each non-empty line, trimmed of blanks and control characters (a carriage
// return included), becomes a double-quoted script string; they are joined
// with ", " and no brackets.
std::string TStrUtils::GetJavascriptArrayFromMultilineString(std::string_view Value)
{
    TArrayStrings Items;
    for (const std::string& Line : ExplodeStrings("\n", Value)) {
        if (Line.empty()) {
            continue;
        }
        Items.push_back('"' + QuoteJavascript(TrimBlanksAndControls(Line)) + '"');
    }
    return ImplodeStrings(", ", Items);
}

// The query is split at every '&' before decoding, so an encoded "%26" stays
// inside its entry. Empty entries between two '&' are kept.
void TStrUtils::GetUrlArguments(std::string_view URL, std::vector<std::string>& Arguments)
{
    Arguments.clear();
    const std::size_t QueryStart = URL.find('?');
    if (QueryStart == std::string_view::npos || QueryStart + 1 == URL.size()) {
        return;
    }
    for (const std::string& Entry : ExplodeStrings("&", URL.substr(QueryStart + 1))) {
        Arguments.push_back(DecodeUrlEntry(Entry));
    }
}

// Characters are code points (an invalid byte counts as one character).
std::string TStrUtils::GetRandomString(int ALength, std::string_view ACharSequence)
{
    const std::vector<std::string_view> Characters = SplitCharacters(ACharSequence);
    if (ALength <= 0 || Characters.empty()) {
        return {};
    }
    std::uniform_int_distribution<std::size_t> Pick(0, Characters.size() - 1);
    std::string Result;
    TRandomSource& Source = ProcessRandomSource();
    const std::lock_guard Guard(Source.Lock);
    for (int Count = 0; Count < ALength; ++Count) {
        Result.append(Characters[Pick(Source.Engine)]);
    }
    return Result;
}

std::string TStrUtils::GetControlRandomSuffix(std::string_view Name)
{
    return std::string(Name) + '-' + GetRandomString(ControlSuffixLength, ControlSuffixCharacters);
}

bool TStrUtils::FilePathIsHttpUrl(std::string_view Path)
{
    return Text::StartsWithNoCase(Path, "http://") || Text::StartsWithNoCase(Path, "https://");
}

bool TStrUtils::FilePathIsAppRelative(std::string_view Path)
{
    return Text::StartsWithNoCase(Path, "app/files/");
}

bool TStrUtils::FilePathIsPluginRelative(std::string_view Path)
{
    return Text::StartsWithNoCase(Path, "app/plugins/");
}

// Numbers that do not fit a signed 32-bit integer leave both outputs at -1.
void TStrUtils::StrToResolution(std::string_view Value, int& Width, int& Height)
{
    Width = -1;
    Height = -1;
    std::string_view WidthText;
    std::string_view HeightText;
    std::int32_t ParsedWidth = 0;
    std::int32_t ParsedHeight = 0;
    if (FindResolution(Value, WidthText, HeightText) && ParseInt32(WidthText, ParsedWidth) &&
        ParseInt32(HeightText, ParsedHeight)) {
        Width = ParsedWidth;
        Height = ParsedHeight;
    }
}

// As the C format "%.*d": at least Length digits, zero-padded, sign in front;
// a negative Length counts as 1, and zero with Length 0 gives no digits.
std::string TStrUtils::AddLeadingZeroes(int Number, int Length)
{
    const int Size = std::snprintf(nullptr, 0, "%.*d", Length, Number);
    if (Size <= 0) {
        return {};
    }
    std::string Result(static_cast<std::size_t>(Size) + 1, '\0');
    std::snprintf(Result.data(), Result.size(), "%.*d", Length, Number);
    Result.pop_back();
    return Result;
}

std::string TStrUtils::RepeatString(std::string_view Value, int Count)
{
    std::string Result;
    if (Count <= 0) {
        return Result;
    }
    Result.reserve(Value.size() * static_cast<std::size_t>(Count));
    for (int Index = 0; Index < Count; ++Index) {
        Result.append(Value);
    }
    return Result;
}

std::string TStrUtils::Capitalize(std::string_view Value)
{
    std::string Result(Value);
    if (!Result.empty() && Result.front() >= 'a' && Result.front() <= 'z') {
        Result.front() = static_cast<char>(Result.front() - 'a' + 'A');
    }
    return Result;
}

// Without MatchCase, ASCII letters compare case-insensitively. With WholeWord,
// a match next to an ASCII letter or digit does not count and the search goes
// on. The direction does not change whether a match exists. An empty
// ASubString never matches.
bool TStrUtils::SubStringExists(std::string_view AString, std::string_view ASubString, TSearchOptions ASearchOptions)
{
    if (ASubString.empty()) {
        return false;
    }
    const bool MatchCase = ASearchOptions.Contains(TSearchOption::MatchCase);
    const bool WholeWord = ASearchOptions.Contains(TSearchOption::WholeWord);
    const auto Equal = [MatchCase](char Left, char Right) {
        return MatchCase ? Left == Right : Text::LowerAscii(Left) == Text::LowerAscii(Right);
    };
    for (auto From = AString.begin();;) {
        const auto Found = std::search(From, AString.end(), ASubString.begin(), ASubString.end(), Equal);
        if (Found == AString.end()) {
            return false;
        }
        const auto Pos = static_cast<std::size_t>(Found - AString.begin());
        if (!WholeWord || IsWholeWordAt(AString, Pos, ASubString.size())) {
            return true;
        }
        From = Found + 1;
    }
}

// Strings as they are, integers in decimal, doubles in their shortest exact
// form, dates as "YYYY-MM-DD HH:MM:SS"; Booleans and the empty variant give
// no text.
std::string TStrUtils::OleVarToStr(const TVariant& Value)
{
    return std::visit(TOverloaded{
                          [](std::monostate) { return std::string(); },
                          [](const std::string& Text) { return Text; },
                          [](std::int64_t Number) { return std::to_string(Number); },
                          [](double Number) { return FormatDouble(Number); },
                          [](bool) { return std::string(); },
                          [](TDateTime DateTime) { return FormatDateTime(DateTime); },
                      },
                      Value);
}

// The leaf is the application's file name without extension plus Suffix (or
// TempCache when there is no application path); it goes below the
// application's folder when that exists, else below DefaultDir.
std::string TStrUtils::GetCompilerCacheDir(std::string_view AppFilePath, std::string_view Suffix,
                                           std::string_view TempCache, std::string_view DefaultDir)
{
    std::string Leaf;
    std::string_view Base;
    if (AppFilePath.empty()) {
        Leaf = TempCache;
    } else {
        Leaf = std::string(ExtractFileNameWithoutExtension(AppFilePath)) + std::string(Suffix);
        Base = ExtractFileDir(AppFilePath);
    }
    const std::string Parent = FolderExists(Base) ? std::string(Base) : WithTrailingDelimiter(DefaultDir);
    return Parent + WithTrailingDelimiter(Leaf);
}

} // namespace Tarnwick::Shared
