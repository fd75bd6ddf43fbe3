/*
 * Unit tests pin down the behaviour of the TStrUtils string helpers with GoogleTest, mostly by
 * walking tables of input and expected output and naming the failing input in each message. The
 * areas covered are JSON escaping, splitting and joining, media-type lookup, quoting, URL
 * decoding, random strings, path checks, resolution parsing, formatting, search, variant
 * formatting and cache-folder choice. TTempFolder gives a test a scratch folder that is removed
 * when the test ends. On non-Windows builds, TEnvironmentGuard saves and restores environment
 * variables so the XDG media-type tests can point the lookup at globs files they write themselves.
 */
#include "shared/text/StrUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using Tarnwick::Shared::TArrayStrings;
using Tarnwick::Shared::TDateTime;
using Tarnwick::Shared::TMIMETypeTable;
using Tarnwick::Shared::TSearchOption;
using Tarnwick::Shared::TSearchOptions;
using Tarnwick::Shared::TStrUtils;
using Tarnwick::Shared::TVariant;

// The platform's path separator narrowed to char: '/' on POSIX and '\' on Windows. Expected cache
// paths are built with it so the same cases hold on either platform.
constexpr char NativeDelimiter = static_cast<char>(std::filesystem::path::preferred_separator);

// Since C++20, u8string returns std::u8string, which does not convert to std::string directly, so
// its UTF-8 bytes are copied across through iterators.
std::string Utf8(const std::filesystem::path& Path)
{
    const std::u8string Text = Path.u8string();
    return std::string(Text.begin(), Text.end());
}

// A fresh folder below the system's temporary folder, removed afterwards.
class TTempFolder {
public:
    TTempFolder()
    {
        std::random_device Seed;
        // The name carries one random_device draw so that concurrent test runs are unlikely to
        // share a folder; create_directories does not fail if the folder already exists.
        FPath = std::filesystem::temp_directory_path() / ("twk-strutils-" + std::to_string(Seed()));
        std::filesystem::create_directories(FPath);
    }
    ~TTempFolder()
    {
        // The error_code overload keeps the destructor from throwing when removal fails; in that
        // case the folder is simply left behind.
        std::error_code Ignored;
        std::filesystem::remove_all(FPath, Ignored);
    }
    // Copying is deleted so that only one object ever removes the folder.
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    // The folder as UTF-8 text with a trailing delimiter.
    std::string Text() const { return Utf8(FPath) + NativeDelimiter; }

private:
    std::filesystem::path FPath;
};

// ---------------------------------------------------------------------------
// StringToJsonString

struct TJsonCase {
    // Input holds raw bytes; Expected is the whole JSON literal, including the surrounding quotes.
    std::string Input;
    std::string Expected;
};

TEST(StrUtilsJson, EscapesByCodeUnit)
{
    const TJsonCase Cases[] = {
        {"", R"("")"},
        {"plain text", R"("plain text")"},
        {R"(C:\Users\me\a.txt)", R"("C:\\Users\\me\\a.txt")"},
        {"a/b", R"("a\/b")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("a\0b", 3), R"("a\u0000b")"},
        {"\x01\x1F\x0B", R"("\u0001\u001F\u000B")"},
        {"\x7F ~", "\"\x7F ~\""},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},        // U+00E9 copied
        {"\xE2\x82\xAB", "\"\xE2\x82\xAB\""},      // U+20AB, last one copied
        {"\xE2\x82\xAC", R"("\u20AC")"},           // U+20AC, first one escaped
        {"\xEF\xBF\xBF", R"("\uFFFF")"},           // U+FFFF
        {"\xEF\xAC\x81", R"("\uFB01")"},           // upper-case hex digits
        {"\xF0\x9F\x98\x80", R"("\uD83D\uDE00")"}, // U+1F600 as a surrogate pair
        {"\xF4\x8F\xBF\xBF", R"("\uDBFF\uDFFF")"}, // U+10FFFF
    };
    for (const TJsonCase& Case : Cases) {
        // Streaming the input into the failure message names which table row failed.
        EXPECT_EQ(TStrUtils::StringToJsonString(Case.Input), Case.Expected) << "input: " << Case.Input;
    }
}

TEST(StrUtilsJson, WritesReplacementCharacterForEachInvalidByte)
{
    const TJsonCase Cases[] = {
        {"a\xFF"
         "b",
         R"("a\uFFFDb")"},
        {"\x80", R"("\uFFFD")"},                               // stray continuation byte
        {"\xE2\x82", R"("\uFFFD\uFFFD")"},                     // truncated sequence
        {"\xE2\x82x", R"("\uFFFD\uFFFDx")"},                   // interrupted sequence
        {"\xC0\xAF", R"("\uFFFD\uFFFD")"},                     // overlong '/'
        {"\xED\xA0\x80", R"("\uFFFD\uFFFD\uFFFD")"},           // encoded surrogate
        {"\xF4\x90\x80\x80", R"("\uFFFD\uFFFD\uFFFD\uFFFD")"}, // above U+10FFFF
    };
    for (const TJsonCase& Case : Cases) {
        EXPECT_EQ(TStrUtils::StringToJsonString(Case.Input), Case.Expected) << "input: " << Case.Input;
    }
}

// The same text under both escapings: the minimal one escapes only what JSON
// requires, and both append to what is there.
TEST(StrUtilsJson, AppendsContentUnderEitherEscaping)
{
    struct TCase {
        std::string Input;
        std::string Full;
        std::string Minimal;
    };
    const TCase Cases[] = {
        {"", "", ""},
        {R"(a"b)", R"(a\"b)", R"(a\"b)"},
        {"a/b", R"(a\/b)", "a/b"},
        {"\t\n\x1F", R"(\t\n\u001F)", R"(\u0009\u000a\u001f)"},
        {"\xE2\x82\xAC\xF0\x9F\x98\x80", R"(\u20AC\uD83D\uDE00)", "\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a\xFF", R"(a\uFFFD)", "a\xEF\xBF\xBD"},
    };
    for (const TCase& Case : Cases) {
        // Both buffers start with a bracket so the test shows that content is appended after
        // existing text instead of replacing it.
        std::string Full = "[";
        std::string Minimal = "[";
        TStrUtils::AppendJsonStringContent(Full, Case.Input, Tarnwick::Shared::TJsonEscaping::Full);
        TStrUtils::AppendJsonStringContent(Minimal, Case.Input, Tarnwick::Shared::TJsonEscaping::Minimal);
        EXPECT_EQ(Full, "[" + Case.Full) << "input: " << Case.Input;
        EXPECT_EQ(Minimal, "[" + Case.Minimal) << "input: " << Case.Input;
    }
}

// ---------------------------------------------------------------------------
// ExplodeStrings, ImplodeStrings

struct TExplodeCase {
    std::string Separator;
    std::string Value;
    TArrayStrings Expected;
};

TEST(StrUtilsExplode, SplitsAtEveryOccurrence)
{
    // An empty separator leaves the value whole, and empty pieces are kept, so a lone or trailing
    // separator yields empty strings. Matching is case-sensitive and proceeds from the left
    // without overlap, which is why "a::b:::c" splits into a, b and ":c".
    const TExplodeCase Cases[] = {
        {",", "a,b,", {"a", "b", ""}},
        {",", "", {""}},
        {",", "abc", {"abc"}},
        {",", ",", {"", ""}},
        {"", "a,b", {"a,b"}},
        {"::", "a::b:::c", {"a", "b", ":c"}},
        {"X", "axbXc", {"axb", "c"}},
        {"|", "Images|*.png;*.jpg|All files|*.*", {"Images", "*.png;*.jpg", "All files", "*.*"}},
    };
    for (const TExplodeCase& Case : Cases) {
        EXPECT_EQ(TStrUtils::ExplodeStrings(Case.Separator, Case.Value), Case.Expected)
            << "separator '" << Case.Separator << "', value '" << Case.Value << "'";
    }
}

TEST(StrUtilsExplode, ImplodeJoinsWithSeparatorBetween)
{
    // An empty list gives an empty string; empty items still receive separators on both sides, so
    // their positions survive.
    EXPECT_EQ(TStrUtils::ImplodeStrings(", ", {}), "");
    EXPECT_EQ(TStrUtils::ImplodeStrings(", ", {"only"}), "only");
    EXPECT_EQ(TStrUtils::ImplodeStrings(", ", {"a", "", "b"}), "a, , b");
    EXPECT_EQ(TStrUtils::ImplodeStrings("", {"a", "b"}), "ab");
}

TEST(StrUtilsExplode, ImplodeUndoesExplode)
{
    // Leading, trailing and doubled separators survive the round trip only because ExplodeStrings
    // keeps empty pieces. Each const char* from the list is converted into a std::string copy.
    for (const std::string Value : {"", "a", "a;b", ";a;;b;"}) {
        EXPECT_EQ(TStrUtils::ImplodeStrings(";", TStrUtils::ExplodeStrings(";", Value)), Value);
    }
}

// ---------------------------------------------------------------------------
// Media types

struct TMIMECase {
    std::string Extension;
    std::string MediaType;
};

// What a browser needs to use a file of the app as what it is: a page, a
// style sheet, a script (module scripts are refused under any other type), an
// image, plain text. Other types follow the system's registrations.
const TMIMECase BrowserNeededTypes[] = {
    {".html", "text/html"}, {".htm", "text/html"},     {".css", "text/css"},
    {".svg", "image/svg+xml"}, {".txt", "text/plain"}, {".js", "text/javascript"},
};

// Compares a looked-up type with the expected one, accepting either JavaScript type for .js and
// requiring exact equality otherwise.
bool SameMediaType(const std::string& Extension, const std::string& Actual, const std::string& Expected)
{
    // Both names of the JavaScript type are understood by every browser.
    if (Extension == ".js") {
        return Actual == "text/javascript" || Actual == "application/javascript";
    }
    return Actual == Expected;
}

TEST(StrUtilsMIME, GivesTheTypesABrowserNeedsWithOrWithoutSystemRegistrations)
{
    // An empty registration map yields the built-in table alone.
    const TMIMETypeTable BuiltIn = TStrUtils::BuildMIMETypeTable({});
    for (const TMIMECase& Case : BrowserNeededTypes) {
        const auto Found = BuiltIn.find(Case.Extension);
        ASSERT_NE(Found, BuiltIn.end()) << Case.Extension;
        EXPECT_TRUE(SameMediaType(Case.Extension, Found->second, Case.MediaType))
            << Case.Extension << ": " << Found->second;
#ifndef _WIN32 // the registry of the machine running the Windows tests is not ours to judge
        // GetFileMIMEType is checked under the real environment of the test machine, so the
        // expected types must come out whatever is registered there.
        const std::string Looked = TStrUtils::GetFileMIMEType("file" + Case.Extension);
        EXPECT_TRUE(SameMediaType(Case.Extension, Looked, Case.MediaType)) << Case.Extension << ": " << Looked;
#endif
    }
}

TEST(StrUtilsMIME, BuiltInTableGivesWebContentItsStandardTypes)
{
    // The .mjs entry must be the JavaScript type, because browsers refuse module scripts served
    // under other types.
    const TMIMETypeTable Table = TStrUtils::BuildMIMETypeTable({});
    const TMIMECase Cases[] = {
        {".wasm", "application/wasm"}, {".json", "application/json"}, {".mjs", "text/javascript"},
        {".woff", "font/woff"},        {".woff2", "font/woff2"},      {".webp", "image/webp"},
    };
    for (const TMIMECase& Case : Cases) {
        const auto Found = Table.find(Case.Extension);
        ASSERT_NE(Found, Table.end()) << Case.Extension;
        EXPECT_EQ(Found->second, Case.MediaType) << Case.Extension;
    }
}

TEST(StrUtilsMIME, BuiltInTableIsLowerCaseWithLeadingDots)
{
    // Keys are checked to be a dot plus at least one character, already lower case, which fits
    // GetFileMIMEType lower-casing the extension before lookup. Values must be lower case and
    // contain a slash.
    for (const auto& [Extension, MediaType] : TStrUtils::BuildMIMETypeTable({})) {
        EXPECT_TRUE(Extension.size() > 1 && Extension.front() == '.') << Extension;
        EXPECT_EQ(Extension, TStrUtils::LowerCase(Extension));
        EXPECT_EQ(MediaType, TStrUtils::LowerCase(MediaType)) << Extension;
        EXPECT_NE(MediaType.find('/'), std::string::npos) << Extension;
    }
}

TEST(StrUtilsMIME, SystemRegistrationsReplaceOrAddEntries)
{
    // Registered entries replace built-in ones with the same key and add keys the built-in table
    // lacks.
    const TMIMETypeTable Table = TStrUtils::BuildMIMETypeTable(
        {{".x-new", "application/x-new"}, {".png", "image/png"}, {".mp4", "video/mp4"}, {".mp3", "audio/mpeg"}});
    EXPECT_EQ(Table.at(".x-new"), "application/x-new");
    EXPECT_EQ(Table.at(".png"), "image/png");
    EXPECT_EQ(Table.at(".mp4"), "video/mp4");
    EXPECT_EQ(Table.at(".mp3"), "audio/mpeg");
    EXPECT_EQ(Table.at(".gif"), "image/gif"); // not registered: the built-in entry stays
}

TEST(StrUtilsMIME, OnlyTextTypesAreText)
{
    // Case does not matter ("Text/JavaScript" counts). Besides text types, the JavaScript, JSON,
    // manifest, XML, XHTML and SVG types count as text. Binary types, image/x-png and the empty
    // string do not.
    for (const std::string Type : {"text/html", "text/css", "text/plain", "Text/JavaScript", "application/javascript",
                                   "application/x-javascript", "application/json", "application/manifest+json",
                                   "application/xml", "application/xhtml+xml", "image/svg+xml"}) {
        EXPECT_TRUE(TStrUtils::IsTextMediaType(Type)) << Type;
    }
    for (const std::string Type : {"image/png", "video/mp4", "application/wasm", "font/woff2", "audio/mpeg",
                                   "application/octet-stream", "application/pdf", "image/x-png", ""}) {
        EXPECT_FALSE(TStrUtils::IsTextMediaType(Type)) << Type;
    }
}

TEST(StrUtilsPercentDecode, DecodesEveryEscapeAndKeepsStrayPercents)
{
    // Only a percent sign followed by two hex digits is decoded. A percent at the end, before a
    // single digit, or before non-hex characters stays as written, and '+' stays a plus, unlike in
    // GetUrlArguments.
    const std::pair<std::string, std::string> Cases[] = {
        {"w%C3%A4.js", "w\xC3\xA4.js"}, {"a%20b", "a b"}, {"a%2Fb", "a/b"}, {"100%", "100%"},
        {"%zz%4", "%zz%4"},             {"%41%62", "Ab"}, {"plus+", "plus+"}, {"", ""},
    };
    for (const auto& [Encoded, Decoded] : Cases) {
        EXPECT_EQ(TStrUtils::PercentDecode(Encoded), Decoded) << Encoded;
    }
}

TEST(StrUtilsMIME, UnknownOrMissingExtensionGivesOctetStream)
{
    // The extension comes only from the last path component, after either '/' or '\', so a dot in
    // a folder name gives no type. A trailing dot, or a name that is only a dot, has no extension.
    for (const std::string Name :
         {"", "README", "archive.", ".", "file.zzq-unknown", "dir.html/readme", "dir.html\\readme"}) {
        EXPECT_EQ(TStrUtils::GetFileMIMEType(Name), "application/octet-stream") << Name;
    }
}

TEST(StrUtilsMIME, LooksUpTheLowerCasedExtensionOfTheFileName)
{
    struct TCase {
        std::string FileName;
        std::string SameTypeAs;
    };
    // Only the text after the last dot of the last component counts, so .tar.zip maps like .zip
    // and app.min.js like .js; letter case is ignored.
    const TCase Cases[] = {
        {"INDEX.HTML", "index.html"},
        {"Page.HtMl", "index.html"},
        {"app/styles/main.css", "main.css"},
        {"C:\\app\\images\\logo.PNG", "logo.png"},
        {"/srv/site.v2/scripts/app.min.js", "app.js"},
        {"archive.tar.zip", "a.zip"},
    };
    for (const TCase& Case : Cases) {
        EXPECT_EQ(TStrUtils::GetFileMIMEType(Case.FileName), TStrUtils::GetFileMIMEType(Case.SameTypeAs))
            << Case.FileName;
    }
    // Without this check, every comparison above could pass with both sides being the fallback
    // type.
    EXPECT_NE(TStrUtils::GetFileMIMEType("index.html"), "application/octet-stream");
}

#ifndef _WIN32
// Sets environment variables for one test and restores them afterwards.
class TEnvironmentGuard {
public:
    // Each value is copied at once, because the pointer from getenv may be invalidated by a later
    // setenv. A variable that was unset is remembered as nullopt, so the destructor unsets it
    // instead of setting it to an empty value.
    explicit TEnvironmentGuard(std::vector<std::string> Names)
    {
        for (std::string& Name : Names) {
            const char* Value = std::getenv(Name.c_str());
            FSaved.push_back({std::move(Name), Value ? std::optional<std::string>(Value) : std::nullopt});
        }
    }
    ~TEnvironmentGuard()
    {
        for (const auto& [Name, Value] : FSaved) {
            Set(Name, Value);
        }
    }
    TEnvironmentGuard(const TEnvironmentGuard&) = delete;
    TEnvironmentGuard& operator=(const TEnvironmentGuard&) = delete;

    // The last argument 1 makes setenv overwrite an existing value; nullopt removes the variable
    // entirely.
    static void Set(const std::string& Name, const std::optional<std::string>& Value)
    {
        if (Value) {
            setenv(Name.c_str(), Value->c_str(), 1);
        } else {
            unsetenv(Name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

// Writes Content as the mime/globs2 file under the data folder, in the weight:type:glob[:flags]
// line format of the shared MIME database. The temporary ofstream is flushed and closed at the end
// of the statement, before any lookup reads the file.
void WriteGlobs(const std::filesystem::path& DataDir, const std::string& Content)
{
    std::filesystem::create_directories(DataDir / "mime");
    std::ofstream(DataDir / "mime" / "globs2") << Content;
}

TEST(StrUtilsSystemMIME, ReadsSimpleGlobsKeepingTheHeaviestPerExtension)
{
    const TTempFolder Temp;
    // HOME is saved too, because later tests in this group change it to steer the data-home
    // fallback.
    const TEnvironmentGuard Guard({"XDG_DATA_HOME", "XDG_DATA_DIRS", "HOME"});
    const auto Home = Temp.Path() / "home";
    const auto First = Temp.Path() / "first";
    const auto Second = Temp.Path() / "second";
    // The lines cover entries the reader must skip: a comment, a literal name, a multi-dot glob, a
    // character class, a '?' wildcard, a prefix pattern, an empty extension, a non-numeric weight
    // and a line without a glob field. Only plain *.ext globs reach the expected table.
    WriteGlobs(Home, "# generated file\n"
                     "50:application/x-home:*.dup\n"
                     "40:Text/X-Mixed:*.MIX\n"
                     "30:text/x-upper-cs:*.C:cs\n"
                     "30:text/x-lower-cs:*.c:cs\n"
                     "20:text/x-multi:*.tar.gz\n"
                     "20:text/x-pattern:*.so.[0-9]*\n"
                     "20:text/x-question:*.?z\n"
                     "20:text/x-literal:Makefile\n"
                     "20:text/x-prefix:README*\n"
                     "20:text/x-bare:*.\n"
                     "abc:text/x-bad-weight:*.bad\n"
                     "60:text/x-too-few-fields\n"
                     "10:text/x-light:*.weight\n");
    WriteGlobs(First, "50:application/x-first:*.dup\n"
                      "90:application/x-heavy:*.weight\n"
                      "10:application/x-first-only:*.first\n");
    WriteGlobs(Second, "10:application/x-second:*.first\n"
                       "5:application/x-second-only:*.second:cs\n");
    TEnvironmentGuard::Set("XDG_DATA_HOME", Utf8(Home));
    // Lookup order is the data home, then the XDG_DATA_DIRS entries in order. The doubled colon
    // makes an empty entry and the last entry does not exist; both must be passed over without
    // error.
    TEnvironmentGuard::Set("XDG_DATA_DIRS", Utf8(First) + "::" + Utf8(Second) + ":" + Utf8(Temp.Path() / "none"));

    const TMIMETypeTable Expected{
        {".dup", "application/x-home"},         // equal weights: the earlier folder wins
        {".mix", "text/x-mixed"},               // both sides lower-cased
        {".c", "text/x-lower-cs"},              // "*.C" cannot be told apart after lower-casing
        {".weight", "application/x-heavy"},     // heavier registration wins across folders
        {".first", "application/x-first-only"}, // equal weights again
        {".second", "application/x-second-only"},
    };
    EXPECT_EQ(TStrUtils::GetSystemMIMETypes(), Expected);
}

TEST(StrUtilsSystemMIME, RegisteredTypesReplaceTheBuiltInOnes)
{
    const TTempFolder Temp;
    const TEnvironmentGuard Guard({"XDG_DATA_HOME", "XDG_DATA_DIRS", "HOME"});
    WriteGlobs(Temp.Path(), "50:image/png:*.png\n50:video/mp4:*.mp4\n50:application/javascript:*.mjs\n");
    TEnvironmentGuard::Set("XDG_DATA_HOME", Utf8(Temp.Path()));
    TEnvironmentGuard::Set("XDG_DATA_DIRS", Utf8(Temp.Path() / "none"));
    // Chaining the two calls shows that every entry from the globs file overrides the built-in
    // type, .mjs included.
    const TMIMETypeTable Table = TStrUtils::BuildMIMETypeTable(TStrUtils::GetSystemMIMETypes());
    EXPECT_EQ(Table.at(".png"), "image/png");
    EXPECT_EQ(Table.at(".mp4"), "video/mp4");
    EXPECT_EQ(Table.at(".mjs"), "application/javascript");
    EXPECT_EQ(Table.at(".wasm"), "application/wasm"); // none registered: the built-in type
}

TEST(StrUtilsSystemMIME, DataHomeDefaultsToLocalShareBelowHome)
{
    const TTempFolder Temp;
    const TEnvironmentGuard Guard({"XDG_DATA_HOME", "XDG_DATA_DIRS", "HOME"});
    WriteGlobs(Temp.Path() / ".local" / "share", "50:application/x-from-home:*.homeext\n");
    TEnvironmentGuard::Set("HOME", Utf8(Temp.Path()));
    TEnvironmentGuard::Set("XDG_DATA_HOME", std::nullopt);
    // XDG_DATA_DIRS names a folder with no globs file, so the machine's own database cannot add
    // entries and only the file below HOME counts.
    TEnvironmentGuard::Set("XDG_DATA_DIRS", Utf8(Temp.Path() / "empty"));

    const TMIMETypeTable Expected{{".homeext", "application/x-from-home"}};
    EXPECT_EQ(TStrUtils::GetSystemMIMETypes(), Expected);
}

// An empty or relative $XDG_DATA_HOME is no setting: the data home is then
// ~/.local/share, as for every other base folder.
TEST(StrUtilsSystemMIME, EmptyOrRelativeDataHomeFallsBackToLocalShare)
{
    const TTempFolder Temp;
    const TEnvironmentGuard Guard({"XDG_DATA_HOME", "XDG_DATA_DIRS", "HOME"});
    WriteGlobs(Temp.Path() / ".local" / "share", "50:application/x-from-home:*.homeext\n");
    WriteGlobs(Temp.Path() / "relative", "50:application/x-relative:*.relext\n");
    TEnvironmentGuard::Set("HOME", Utf8(Temp.Path()));
    TEnvironmentGuard::Set("XDG_DATA_DIRS", Utf8(Temp.Path() / "empty"));
    const std::filesystem::path WorkingFolder = std::filesystem::current_path();
    // A relative XDG_DATA_HOME would resolve against the working folder. Moving there makes the
    // "relative" globs reachable, so wrongly accepting the value would change the result. The old
    // working folder is restored afterwards.
    std::filesystem::current_path(Temp.Path()); // where a relative value would point

    const TMIMETypeTable Expected{{".homeext", "application/x-from-home"}};
    for (const char* Value : {"", "relative"}) {
        TEnvironmentGuard::Set("XDG_DATA_HOME", std::string(Value));
        EXPECT_EQ(TStrUtils::GetSystemMIMETypes(), Expected) << "XDG_DATA_HOME=\"" << Value << '"';
    }
    std::filesystem::current_path(WorkingFolder);
}
#endif

// ---------------------------------------------------------------------------
// Quoting

struct TQuoteCase {
    std::string Plain;
    std::string Javascript;
    std::string Arguments;
};

TEST(StrUtilsQuote, ReplacesQuotesColonsAndBars)
{
    // Javascript quoting replaces only ' and " with \x27 and \x22; argument quoting also replaces
    // ':' and '|' with \x3a and \x7c. Backslashes are not escaped, so the backslash in C:\path
    // passes through unchanged.
    const TQuoteCase Cases[] = {
        {"", "", ""},
        {"plain", "plain", "plain"},
        {"it's", R"(it\x27s)", R"(it\x27s)"},
        {R"(say "x")", R"(say \x22x\x22)", R"(say \x22x\x22)"},
        {"a:b|c", "a:b|c", R"(a\x3ab\x7cc)"},
        {R"('":|'":|)", R"(\x27\x22:|\x27\x22:|)", R"(\x27\x22\x3a\x7c\x27\x22\x3a\x7c)"},
        {R"(C:\path)", R"(C:\path)", R"(C\x3a\path)"},
    };
    for (const TQuoteCase& Case : Cases) {
        EXPECT_EQ(TStrUtils::QuoteJavascript(Case.Plain), Case.Javascript) << Case.Plain;
        EXPECT_EQ(TStrUtils::QuoteArguments(Case.Plain), Case.Arguments) << Case.Plain;
        // Unquoting must return the plain text, so each row checks that quoting and unquoting undo
        // each other for that input.
        EXPECT_EQ(TStrUtils::UnquoteJavascript(Case.Javascript), Case.Plain) << Case.Plain;
        EXPECT_EQ(TStrUtils::UnquoteArguments(Case.Arguments), Case.Plain) << Case.Plain;
    }
}

TEST(StrUtilsQuote, UnquotingMatchesOnlyTheExactSequences)
{
    // Unquoting replaces only the exact lower-case sequences its own quoting produces. An
    // upper-case X or hex digit, or a short \x2, is left alone, and UnquoteJavascript also leaves
    // \x3a and \x7c untouched.
    EXPECT_EQ(TStrUtils::UnquoteJavascript(R"(\X27\x3a\x7c\x2)"), R"(\X27\x3a\x7c\x2)");
    EXPECT_EQ(TStrUtils::UnquoteArguments(R"(\X3A\x27\x22\x3a\x7c)"), R"(\X3A'":|)");
}

// ---------------------------------------------------------------------------
// GetJavascriptArrayFromMultilineString

TEST(StrUtilsScriptList, QuotesEachNonEmptyLine)
{
    // Lines are split at \n and trimmed of spaces, tabs and \r, then quoted and escaped as by
    // QuoteJavascript and joined with ", ". A line that is empty before trimming is dropped, while
    // one that is empty only after trimming gives "", as the space-only line and the lone \r show.
    const std::pair<std::string, std::string> Cases[] = {
        {"", ""},
        {"\n\n", ""},
        {"one", R"("one")"},
        {"a\nb", R"("a", "b")"},
        {"  a \r\n\n\tb\t\r\n", R"("a", "b")"},
        {"x\n   \ny", R"("x", "", "y")"},
        {"\r", R"("")"},
        {"it's \"q\"", R"("it\x27s \x22q\x22")"},
        {"caf\xC3\xA9 \n", "\"caf\xC3\xA9\""},
    };
    for (const auto& [Input, Expected] : Cases) {
        EXPECT_EQ(TStrUtils::GetJavascriptArrayFromMultilineString(Input), Expected) << Input;
    }
}

// ---------------------------------------------------------------------------
// GetUrlArguments

TEST(StrUtilsUrl, DecodesQueryEntries)
{
    struct TCase {
        std::string URL;
        std::vector<std::string> Expected;
    };
    // Text after the first '?' is split at '&'. In each entry, '+' becomes a space and valid %XX
    // escapes are decoded in either hex case, while malformed escapes stay as written. Empty
    // entries from "&&" are kept, a later '?' is ordinary text, and a decoded byte that is invalid
    // UTF-8 becomes U+FFFD. No '?', or nothing after it, gives no entries.
    const TCase Cases[] = {
        {"file:///app/index.html", {}},
        {"file:///app/index.html?", {}},
        {"http://h/p?a=1&b=two+words", {"a=1", "b=two words"}},
        {"?q=%26x%3D1", {"q=&x=1"}},
        {"?plus=%2B&sp=a+b", {"plus=+", "sp=a b"}},
        {"?name=%C3%A9t%C3%a9", {"name=\xC3\xA9t\xC3\xA9"}},
        {"?bad=%zz&tail=%&short=%4&half=%g1", {"bad=%zz", "tail=%", "short=%4", "half=%g1"}},
        {"?a=1&&b=2", {"a=1", "", "b=2"}},
        {"?a= b c ", {"a= b c "}},
        {"?a=1?b=2", {"a=1?b=2"}},
        {"?flag", {"flag"}},
        {"?x=%FF", {"x=\xEF\xBF\xBD"}},
    };
    for (const TCase& Case : Cases) {
        // The vector starts non-empty, so each case also checks that GetUrlArguments replaces the
        // contents rather than appending to them.
        std::vector<std::string> Arguments{"left over"};
        TStrUtils::GetUrlArguments(Case.URL, Arguments);
        EXPECT_EQ(Arguments, Case.Expected) << Case.URL;
    }
}

// ---------------------------------------------------------------------------
// Random strings

TEST(StrUtilsRandom, EmptyForNoLengthOrNoCharacters)
{
    // Zero or negative length, or an empty character set, gives an empty string.
    EXPECT_EQ(TStrUtils::GetRandomString(0, "abc"), "");
    EXPECT_EQ(TStrUtils::GetRandomString(-3, "abc"), "");
    EXPECT_EQ(TStrUtils::GetRandomString(5, ""), "");
}

TEST(StrUtilsRandom, DrawsEveryCharacterOfTheSequence)
{
    const std::string Sequence = "abcdefghijklmnopqrstuvwxyz1234567890";
    // With 36 characters and 2000 draws, the chance that some character never appears is about 36
    // × (35/36)^2000 ≈ 1e-23, so the test is not flaky.
    const std::string Result = TStrUtils::GetRandomString(2000, Sequence);
    ASSERT_EQ(Result.size(), 2000u);
    EXPECT_EQ(std::set<char>(Result.begin(), Result.end()), std::set<char>(Sequence.begin(), Sequence.end()));
}

TEST(StrUtilsRandom, DrawsWholeCodePoints)
{
    const std::string Eacute = "\xC3\xA9";
    const std::string Euro = "\xE2\x82\xAC";
    // The set holds a two-byte and a three-byte sequence, and the length counts characters, not
    // bytes, so the result must split into exactly 50 whole sequences. The loop tells them apart
    // by their first two bytes, which differ, and the ASSERT stops it at any partial sequence.
    const std::string Result = TStrUtils::GetRandomString(50, Eacute + Euro);
    std::string_view Rest = Result;
    int Characters = 0;
    while (!Rest.empty()) {
        const std::string_view Next = Rest.substr(0, 2) == Eacute ? Eacute : Euro;
        ASSERT_EQ(Rest.substr(0, Next.size()), Next);
        Rest.remove_prefix(Next.size());
        ++Characters;
    }
    EXPECT_EQ(Characters, 50);
}

TEST(StrUtilsRandom, ControlSuffixIsNameHyphenAndTenCharacters)
{
    const std::string Allowed = "abcdefghijklmnopqrstuvwxyz1234567890";
    const std::string First = TStrUtils::GetControlRandomSuffix("button");
    // "button", a hyphen and ten characters from the allowed set give 6 + 1 + 10 = 17 bytes.
    ASSERT_EQ(First.size(), 17u);
    EXPECT_EQ(First.substr(0, 7), "button-");
    EXPECT_EQ(First.find_first_not_of(Allowed, 7), std::string::npos) << First;
    // With 36^10 ≈ 3.7e15 possible suffixes, two calls returning the same value is negligible.
    EXPECT_NE(TStrUtils::GetControlRandomSuffix("button"), First);
}

// ---------------------------------------------------------------------------
// Path classification

TEST(StrUtilsPaths, ClassifiesByCaseInsensitivePrefix)
{
    struct TCase {
        std::string Path;
        bool Http;
        bool App;
        bool Plugin;
    };
    const TCase Cases[] = {
        {"http://example.com", true, false, false},   {"HTTPS://example.com", true, false, false},
        {"https:/example.com", false, false, false},  {"ftp://example.com", false, false, false},
        {" http://example.com", false, false, false}, {"", false, false, false},
        {"App/Files/a.txt", false, true, false},      {"app/files/", false, true, false},
        {"app/files", false, false, false},           {"/app/files/a.txt", false, false, false},
        {"app\\files\\a.txt", false, false, false},   {"APP/PLUGINS/x.dll", false, false, true},
    };
    for (const TCase& Case : Cases) {
        EXPECT_EQ(TStrUtils::FilePathIsHttpUrl(Case.Path), Case.Http) << Case.Path;
        EXPECT_EQ(TStrUtils::FilePathIsAppRelative(Case.Path), Case.App) << Case.Path;
        EXPECT_EQ(TStrUtils::FilePathIsPluginRelative(Case.Path), Case.Plugin) << Case.Path;
    }
}

// ---------------------------------------------------------------------------
// StrToResolution

TEST(StrUtilsResolution, TakesTheFirstMatchAndRejectsOutOfRangeNumbers)
{
    struct TCase {
        std::string Value;
        int Width;
        int Height;
    };
    // The first run of digits, a lower-case 'x' and digits anywhere in the text is taken, with
    // leading zeros allowed, so "1x 640x480" skips "1x " and yields 640 and 480. A number too
    // large for int, such as 2147483648, rejects the whole value. On any failure both outputs
    // become -1.
    const TCase Cases[] = {
        {"1920x1080", 1920, 1080}, {"Screen: 800x600 px", 800, 600},
        {"1920X1080", -1, -1},     {"", -1, -1},
        {"x600", -1, -1},          {"800x", -1, -1},
        {"800 x 600", -1, -1},     {"1x 640x480", 640, 480},
        {"12x34x56", 12, 34},      {"a12x3b", 12, 3},
        {"007x08", 7, 8},          {"2147483647x0", 2147483647, 0},
        {"2147483648x1", -1, -1},  {"1x99999999999", -1, -1},
    };
    for (const TCase& Case : Cases) {
        // The outputs start at values no case expects, so a call that left them untouched would
        // fail.
        int Width = 123;
        int Height = 456;
        TStrUtils::StrToResolution(Case.Value, Width, Height);
        EXPECT_EQ(Width, Case.Width) << Case.Value;
        EXPECT_EQ(Height, Case.Height) << Case.Value;
    }
}

// ---------------------------------------------------------------------------
// Small formatting helpers

TEST(StrUtilsFormat, AddLeadingZeroesFollowsPrecisionFormat)
{
    struct TCase {
        int Number;
        int Length;
        std::string Expected;
    };
    // Length is the minimum digit count, as in printf's %.*d. The sign is not counted, a longer
    // number is not cut, zero with length 0 gives "" as printf does, and a negative length acts as
    // none. INT_MIN, whose magnitude does not fit in int, must still print in full.
    const TCase Cases[] = {
        {7, 3, "007"}, {12345, 3, "12345"}, {-7, 3, "-007"},
        {0, 3, "000"}, {0, 1, "0"},         {0, 0, ""},
        {42, 0, "42"}, {5, -1, "5"},        {INT_MIN, 1, "-2147483648"},
    };
    for (const TCase& Case : Cases) {
        EXPECT_EQ(TStrUtils::AddLeadingZeroes(Case.Number, Case.Length), Case.Expected)
            << Case.Number << ", " << Case.Length;
    }
}

TEST(StrUtilsFormat, RepeatString)
{
    // Zero or negative counts give an empty string, as does an empty pattern with any count.
    EXPECT_EQ(TStrUtils::RepeatString("ab", 3), "ababab");
    EXPECT_EQ(TStrUtils::RepeatString("ab", 1), "ab");
    EXPECT_EQ(TStrUtils::RepeatString("ab", 0), "");
    EXPECT_EQ(TStrUtils::RepeatString("ab", -2), "");
    EXPECT_EQ(TStrUtils::RepeatString("", 4), "");
}

TEST(StrUtilsFormat, CapitalizeRaisesOnlyAnInitialAsciiLetter)
{
    // Only a first byte from 'a' to 'z' is raised. The bytes just outside that range, '`' and '{',
    // and the lead byte of a multibyte character are left unchanged.
    const std::pair<std::string, std::string> Cases[] = {
        {"hello world", "Hello world"},
        {"a", "A"},
        {"zeta", "Zeta"},
        {"Hello", "Hello"},
        {"", ""},
        {"1abc", "1abc"},
        {"{x", "{x"},
        {"`x", "`x"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
    };
    for (const auto& [Input, Expected] : Cases) {
        EXPECT_EQ(TStrUtils::Capitalize(Input), Expected) << Input;
    }
}

// ---------------------------------------------------------------------------
// SubStringExists

TEST(StrUtilsSearch, HonoursCaseAndWholeWordOptions)
{
    struct TCase {
        std::string Text;
        std::string Sub;
        TSearchOptions Options;
        bool Expected;
    };
    const TSearchOptions None;
    // Without MatchCase case is ignored, Forward alone changes nothing here, and an empty search
    // string is not found. A whole-word hit must not touch letters or digits on either side, while
    // '_' counts as a boundary, as "cat_1" shows. The search goes on past a rejected occurrence,
    // so "cats and cat" still matches at its end.
    const TCase Cases[] = {
        {"Hello World", "world", None, true},
        {"Hello World", "world", TSearchOption::Forward, true},
        {"Hello World", "world", TSearchOption::MatchCase, false},
        {"Hello World", "World", TSearchOption::MatchCase, true},
        {"aaab", "aab", None, true},
        {"ab", "abc", None, false},
        {"", "a", None, false},
        {"abc", "", TSearchOption::Forward, false},
        {"concatenate", "cat", TSearchOption::WholeWord, false},
        {"the cat sat", "cat", TSearchOption::WholeWord, true},
        {"cats and cat", "cat", TSearchOption::WholeWord, true},
        {"cat1", "cat", TSearchOption::WholeWord, false},
        {"2cat", "cat", TSearchOption::WholeWord, false},
        {"cat_1", "cat", TSearchOption::WholeWord, true},
        {"CAT", "cat", TSearchOption::WholeWord | TSearchOption::Forward, true},
        {"x-cat-y", "CAT", TSearchOption::WholeWord | TSearchOption::MatchCase, false},
        {"x-cat-CAT", "CAT", TSearchOption::WholeWord | TSearchOption::MatchCase, true},
    };
    for (const TCase& Case : Cases) {
        EXPECT_EQ(TStrUtils::SubStringExists(Case.Text, Case.Sub, Case.Options), Case.Expected)
            << "'" << Case.Sub << "' in '" << Case.Text << "'";
    }
}

// ---------------------------------------------------------------------------
// OleVarToStr

TEST(StrUtilsVariant, WritesStringsNumbersAndDates)
{
    // Empty variants and booleans give ""; integers print in full, 3.0 prints without a fraction
    // and 1e21 with an exponent. A TDateTime counts days from 1899-12-30, with the fraction as
    // time of day; the time is added only when it is not midnight. Rounding to milliseconds first
    // moves 36525.9999999999 to the next day. Negative days count back while the fraction still
    // adds time, so -1.25 is 1899-12-29 06:00. Dates outside years 1–9999, and NaN, give "".
    const std::pair<TVariant, std::string> Cases[] = {
        {TVariant{}, ""},
        {std::string("text"), "text"},
        {std::int64_t{-42}, "-42"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
        {0.1, "0.1"},
        {3.0, "3"},
        {-2.5, "-2.5"},
        {1e21, "1e+21"},
        {true, ""},
        {false, ""},
        {TDateTime{0.0}, "1899-12-30"},
        {TDateTime{36526.0}, "2000-01-01"},
        {TDateTime{45000.5}, "2023-03-15 12:00:00"},
        {TDateTime{45000.0 + (13 * 3600 + 14 * 60 + 15) / 86400.0}, "2023-03-15 13:14:15"},
        {TDateTime{-1.25}, "1899-12-29 06:00:00"},
        {TDateTime{59.9996 / 86400.0}, "1899-12-30 00:01:00"}, // rounded to milliseconds first
        {TDateTime{36525.9999999999}, "2000-01-01"},           // rounds into the next day
        {TDateTime{-693593.0}, "0001-01-01"},
        {TDateTime{2958465.0}, "9999-12-31"},
        {TDateTime{3e6}, ""},
        {TDateTime{std::nan("")}, ""},
    };
    for (const auto& [Value, Expected] : Cases) {
        EXPECT_EQ(TStrUtils::OleVarToStr(Value), Expected) << "variant index " << Value.index();
    }
}

// ---------------------------------------------------------------------------
// GetCompilerCacheDir

TEST(StrUtilsCacheDir, UsesTheApplicationFolderWhenItExists)
{
    const TTempFolder Temp;
    // Base ends with the delimiter, so appending a name to it gives a path inside the temporary
    // folder.
    const std::string Base = Temp.Text();
    const std::string D(1, NativeDelimiter);
    const std::string Default = Base + "default";
    struct TCase {
        std::string AppFilePath;
        std::string Suffix;
        std::string Expected;
    };
    // When the application file's folder exists, the cache folder sits beside the file, named
    // after the file minus its last extension plus the suffix ("my.app.exe" gives "my.app-c").
    // When that folder does not exist, or the path is a bare name, the same name goes below the
    // default folder. Each expected result ends with a delimiter.
    const TCase Cases[] = {
        {Base + "MyApp.exe", "_cache", Base + "MyApp_cache" + D},
        {Base + "my.app.exe", "-c", Base + "my.app-c" + D},
        {Base + "tool", "", Base + "tool" + D},
        {Base + "missing" + D + "MyApp.exe", "_cache", Default + D + "MyApp_cache" + D},
        {"MyApp.exe", "_cache", Default + D + "MyApp_cache" + D},
    };
    for (const TCase& Case : Cases) {
        EXPECT_EQ(TStrUtils::GetCompilerCacheDir(Case.AppFilePath, Case.Suffix, "temp", Default), Case.Expected)
            << Case.AppFilePath;
    }
}

TEST(StrUtilsCacheDir, UsesTempCacheBelowDefaultWithoutApplication)
{
    const std::string D(1, NativeDelimiter);
    // An empty application path puts the temp cache name below the default folder. A default that
    // already ends in a delimiter does not get a second one.
    EXPECT_EQ(TStrUtils::GetCompilerCacheDir("", "_cache", "TempCache", "cache"), "cache" + D + "TempCache" + D);
    EXPECT_EQ(TStrUtils::GetCompilerCacheDir("", "_cache", "TempCache", "cache" + D), "cache" + D + "TempCache" + D);
}

} // namespace
