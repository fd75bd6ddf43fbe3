/*
 * Checks how TMemIniFile turns bytes into sections and keys: decoding by byte-order mark into
 * UTF-8, line endings, the rules for section names, keys, comments and values, and integer and
 * boolean reads with their fallbacks, plus its life cycle. Each test builds the bytes in memory,
 * loads them through Load or LoadText, and reads back with a default that shows whether the key
 * was found. UnsupportedTextEncoding and TryStrToInt32 are checked on their own, without loading.
 * The parameterised suites take their cases from tables and name each test after a field of its
 * case.
 */
#include "shared/settings/IniFile.h"

#include <gtest/gtest.h>

#include "unit/TestSupport.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using Tarnwick::Shared::TMemIniFile;
using Tarnwick::Shared::TryStrToInt32;

namespace {

// Copies the bytes unchanged, escapes included, so tests can write raw marks and invalid UTF-8.
std::vector<std::uint8_t> Bytes(std::string_view text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Writes the mark (FE FF for big-endian, FF FE for little-endian), then each code unit as two
// bytes in that order. For example, 0x0041 becomes 41 00 little-endian and 00 41 big-endian. Units
// are copied unchecked, so unpaired surrogates can be written.
std::vector<std::uint8_t> Utf16Bytes(std::u16string_view text, bool bigEndian)
{
    std::vector<std::uint8_t> bytes = bigEndian ? Bytes("\xFE\xFF") : Bytes("\xFF\xFE");
    for (char16_t unit : text) {
        const auto high = static_cast<std::uint8_t>(unit >> 8);
        const auto low = static_cast<std::uint8_t>(unit & 0xFF);
        bytes.push_back(bigEndian ? high : low);
        bytes.push_back(bigEndian ? low : high);
    }
    return bytes;
}

// The outcome of LoadFromBytes is not checked here; the reads that follow show what was loaded.
TMemIniFile Load(const std::vector<std::uint8_t>& bytes)
{
    TMemIniFile ini;
    ini.LoadFromBytes(bytes.data(), bytes.size());
    return ini;
}

TMemIniFile LoadText(std::string_view text)
{
    return Load(Bytes(text));
}

// Test names come from each case's name field, so every name must be unique and usable as a gtest
// name.
template <typename Case> std::string CaseName(const testing::TestParamInfo<Case>& caseInfo)
{
    return caseInfo.param.name;
}

// ---- Decoding by byte-order mark -------------------------------------------

struct DecodeCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string expectedName; // value of App/Name, UTF-8
};

// The cases are built in a function because some are appended at run time and two exist only
// outside _WIN32.
std::vector<DecodeCase> DecodeCases()
{
    std::vector<DecodeCase> cases = {
        {"Utf8Bom", Bytes("\xEF\xBB\xBF[App]\r\nName=Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC\r\n"),
         "Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC"},
        {"Utf8BomInvalidByteBecomesReplacement",
         Bytes("\xEF\xBB\xBF[App]\nName=a\xFF"
               "b\n"),
         "a\xEF\xBF\xBD"
         "b"},
        {"Utf16Le", Utf16Bytes(u"[App]\r\nName=Zo\u00EB \u65E5\u672C\r\n", false),
         "Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC"},
        {"Utf16Be", Utf16Bytes(u"[App]\r\nName=Zo\u00EB \u65E5\u672C\r\n", true),
         "Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC"},
        {"Utf16SurrogatePair", Utf16Bytes(u"[App]\nName=\U0001F600!", false), "\xF0\x9F\x98\x80!"},
        {"Utf16UnpairedHighSurrogate",
         Utf16Bytes(u"[App]\nName=a\xD83D"
                    u"b",
                    true),
         "a\xEF\xBF\xBD"
         "b"},
        {"Utf16UnpairedLowSurrogate",
         Utf16Bytes(u"[App]\nName=a\xDE00"
                    u"b",
                    false),
         "a\xEF\xBF\xBD"
         "b"},
        {"NoBomAscii", Bytes("[App]\nName=Plain\n"), "Plain"},
    };
    // A dangling odd byte at the end of UTF-16 text is kept as U+FFFD.
    std::vector<std::uint8_t> odd = Utf16Bytes(u"[App]\nName=x", false);
    // One extra byte makes the length odd, so the last code unit is incomplete.
    odd.push_back('y');
    cases.push_back({"Utf16OddTrailingByte", odd, "x\xEF\xBF\xBD"});
#ifndef _WIN32
    // Without a mark: valid UTF-8 is taken as it is, anything else as Windows-1252.
    cases.push_back({"NoBomValidUtf8", Bytes("[App]\nName=Caf\xC3\xA9\n"), "Caf\xC3\xA9"});
    // The value is not valid UTF-8, so the whole text is expected to go through the Windows-1252
    // fallback.
    cases.push_back({"NoBomWindows1252", Bytes("[App]\nName=Caf\xE9 \x80\x99\x81\n"),
                     "Caf\xC3\xA9 \xE2\x82\xAC\xE2\x84\xA2\xC2\x81"});
#endif
    return cases;
}

class IniDecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(IniDecodeTest, ValueIsDecodedToUtf8)
{
    const TMemIniFile ini = Load(GetParam().bytes);
    // If decoding failed to find the section, the "<default>" fallback would show up in the
    // comparison.
    EXPECT_EQ(ini.ReadString("App", "Name", "<default>"), GetParam().expectedName);
}

INSTANTIATE_TEST_SUITE_P(Marks, IniDecodeTest, testing::ValuesIn(DecodeCases()), CaseName<DecodeCase>);

// Each code point is written as four bytes, with shifts of 0, 8, 16 and 24 for little-endian and
// the reverse for big-endian. No mark is added. U+FEFF gives FF FE 00 00 little-endian and 00 00
// FE FF big-endian.
std::vector<std::uint8_t> Utf32Bytes(std::u32string_view text, bool bigEndian)
{
    std::vector<std::uint8_t> bytes;
    for (const char32_t c : text) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(c >> (bigEndian ? 24 - 8 * i : 8 * i)));
    }
    return bytes;
}

// UTF-32 text would be taken as UTF-16 or unmarked text and read as an empty
// configuration; its mark is told apart so that start-up can say so.
TEST(IniFileTest, OnlyUtf32MarksAreNamedAsUnsupported)
{
    // The text itself starts with U+FEFF, so the encoded bytes begin with the UTF-32 mark.
    const std::u32string text = U"\uFEFF[App]\r\nName=x\r\n";
    // Only the two UTF-32 marks are named. A UTF-16 little-endian mark followed by U+0100 gives FF
    // FE 00 01, which shares three bytes with the UTF-32 little-endian mark and must not be taken
    // for it; the same holds for a three-byte prefix. The explicit length of 3 keeps the "\0" in
    // the string.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string_view expected;
    } cases[] = {
        {"Utf32Le", Utf32Bytes(text, false), "UTF-32 little-endian"},
        {"Utf32Be", Utf32Bytes(text, true), "UTF-32 big-endian"},
        {"Utf16Le", Utf16Bytes(u"[App]\r\nName=x\r\n", false), ""},
        {"Utf16Be", Utf16Bytes(u"[App]\r\nName=x\r\n", true), ""},
        {"Utf16LeMarkThenText", Utf16Bytes(u"\u0100[App]", false), ""},
        {"Utf8Bom", Bytes("\xEF\xBB\xBF[App]\nName=x\n"), ""},
        {"NoBom", Bytes("[App]\nName=x\n"), ""},
        {"Utf32LeMarkCutShort", Bytes(std::string_view("\xFF\xFE\0", 3)), ""},
        {"Empty", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For the empty case, data() of an empty vector may be null, passed with a size of zero.
        EXPECT_EQ(Tarnwick::Shared::UnsupportedTextEncoding(c.bytes.data(), c.bytes.size()), c.expected);
    }
}

// ---- Line endings ----------------------------------------------------------

TEST(IniFileTest, EveryLineEndingSeparatesLines)
{
    // The texts use CRLF, LF, CR, a mix of them, and blank lines made of runs of CR, CRLF and LF.
    // Each must give the same two values.
    for (std::string_view text : {"[App]\r\nID=a\r\nName=b\r\n", "[App]\nID=a\nName=b\n", "[App]\rID=a\rName=b\r",
                                  "[App]\r\nID=a\nName=b", "[App]\rID=a\r\n\r\n\n\rName=b"}) {
        // PrintToString escapes the control characters, so a failure shows which line endings the
        // text had.
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        const TMemIniFile ini = LoadText(text);
        EXPECT_EQ(ini.ReadString("App", "ID", "-"), "a");
        EXPECT_EQ(ini.ReadString("App", "Name", "-"), "b");
    }
}

// ---- Structure: sections, keys, comments, values ---------------------------

struct ReadCase {
    const char* name;
    const char* text;
    const char* section;
    const char* key;
    const char* expected; // "<default>" when the read should fall back
};

// Section and key names match without regard to case, and white space around names and values is
// trimmed. Anything else is kept literally: quotes, backslashes, further "=" signs and inner ";".
// The first occurrence of a key wins, even across a reopened section. A line counts as a header
// only when it is exactly "[...]" after trimming, and lines before the first header are ignored.
const ReadCase ReadCases[] = {
    {"PlainKey", "[App]\nID=com.example.demo", "App", "ID", "com.example.demo"},
    {"LowerCaseFileNames", "[app]\nid=x", "App", "ID", "x"},
    {"MixedCaseReadNames", "[App]\nDirName=www", "aPP", "dIRNAME", "www"},
    {"SpacesAroundEquals", "[App]\n  Width  =  1024  ", "App", "Width", "1024"},
    {"TabsTrimmed", "\t[App]\t\nName\t=\tDemo\t", "App", "Name", "Demo"},
    {"SectionNameTrimmed", "[  App  ]\nID=x", "App", "ID", "x"},
    {"KeyNameKeepsInnerSpace", "[App]\nMax Width=3", "App", "Max Width", "3"},
    {"ValueKeepsFurtherEquals", "[App]\nArgs=--a=1 --b=2", "App", "Args", "--a=1 --b=2"},
    {"QuotesKeptLiterally", "[App]\nName=\"My App\"", "App", "Name", "\"My App\""},
    {"NoEscapeSequences", "[App]\nName=a\\nb", "App", "Name", "a\\nb"},
    {"EmptyValueIsNotDefault", "[App]\nIndexHtml=", "App", "IndexHtml", ""},
    {"BlankValueIsEmpty", "[App]\nWebviewArguments=    ", "App", "WebviewArguments", ""},
    {"LeadingSpacesOfArgumentsTrimmed", "[App]\nWebviewArguments=   --disable-gpu --mute", "App", "WebviewArguments",
     "--disable-gpu --mute"},
    {"CommentLineSetsNothing", "[App]\n;ID=x", "App", "ID", "<default>"},
    {"IndentedCommentSetsNothing", "[App]\n   ;ID=x", "App", "ID", "<default>"},
    {"SemicolonInsideValueKept", "[App]\nName=a;b", "App", "Name", "a;b"},
    {"LineBeforeFirstSectionIgnored", "ID=x\n[App]\nName=n", "App", "ID", "<default>"},
    {"KeyOfOtherSectionNotVisible", "[Other]\nID=x\n[App]\nName=n", "App", "ID", "<default>"},
    {"LaterSectionEndsEarlierOne", "[App]\nName=n\n[Other]\nID=x", "App", "ID", "<default>"},
    {"RepeatedSectionContinues", "[App]\nID=x\n[Other]\nA=1\n[app]\nName=n", "App", "Name", "n"},
    {"RepeatedSectionKeepsEarlierKeys", "[App]\nID=x\n[Other]\n[App]\nName=n", "App", "ID", "x"},
    {"FirstOccurrenceWins", "[App]\nID=first\nID=second", "App", "ID", "first"},
    {"FirstOccurrenceWinsAcrossReopen", "[App]\nID=first\n[B]\n[App]\nid=second", "App", "ID", "first"},
    {"LineWithoutEqualsDefinesNothing", "[App]\nID\n", "App", "ID", "<default>"},
    {"UnclosedHeaderIsNoSection", "[App]\n[Other\nID=x", "App", "ID", "x"},
    {"TextAfterHeaderIsNoSection", "[App]\n[Other] x\nID=x", "App", "ID", "x"},
    {"MissingSection", "[App]\nID=x", "Main", "ID", "<default>"},
    {"MissingKey", "[App]\nID=x", "App", "Name", "<default>"},
};

class IniReadStringTest : public testing::TestWithParam<ReadCase> {};

TEST_P(IniReadStringTest, ReadsValueOrDefault)
{
    const ReadCase& c = GetParam();
    const TMemIniFile ini = LoadText(c.text);
    EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rules, IniReadStringTest, testing::ValuesIn(ReadCases), CaseName<ReadCase>);

// ---- Integer reads ---------------------------------------------------------

struct IntegerCase {
    const char* value; // text after "Width=" (trimmed by the parser)
    std::int32_t expected;
};

constexpr std::int32_t WidthDefault = 800;

// Hex is accepted after "0x", "0X" or "$" and is read as a 32-bit pattern, so FF00001A gives
// 4278190106 − 4294967296 = −16777190. Decimal must fit int32: 2147483648 falls back while
// −2147483648 is accepted. A sign may precede "$" but not "0x", and "0x" or "$" with no digits
// falls back.
const IntegerCase IntegerCases[] = {
    {"1024", 1024},
    {"   1024   ", 1024},
    {"0x400", 1024},
    {"0X400", 1024},
    {"$400", 1024},
    {"$ff", 255},
    {"0x", WidthDefault},
    {"0x0", 0},
    {"$", WidthDefault},
    {"wide", WidthDefault},
    {"-16777190", -16777190},
    {"0xFF00001A", -16777190},
    {"$FF00001A", -16777190},
    {"$FFFFFFFF", -1},
    {"-$10", -16},
    {"+42", 42},
    {"-0", 0},
    {"007", 7},
    {"2147483647", 2147483647},
    {"2147483648", WidthDefault},
    {"-2147483648", INT32_MIN},
    {"-2147483649", WidthDefault},
    {"99999999999999999999", WidthDefault},
    {"$100000000", WidthDefault},
    {"12abc", WidthDefault},
    {"1 024", WidthDefault},
    {"1.5", WidthDefault},
    {"-0x10", WidthDefault},
    {"0x-10", WidthDefault},
    {"--1", WidthDefault},
    {"-", WidthDefault},
    {"", WidthDefault},
};

class IniReadIntegerTest : public testing::TestWithParam<IntegerCase> {};

TEST_P(IniReadIntegerTest, ConvertsOrFallsBack)
{
    // No newline follows the value, so the key sits on a final line with no ending.
    const TMemIniFile ini = LoadText(std::string("[App]\nWidth=") + GetParam().value);
    EXPECT_EQ(ini.ReadInteger("App", "Width", WidthDefault), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, IniReadIntegerTest, testing::ValuesIn(IntegerCases),
                         [](const testing::TestParamInfo<IntegerCase>& caseInfo) {
                             return Tarnwick::Test::TestNameOf(caseInfo.param.value);
                         });

TEST(IniFileTest, AbsentIntegerKeyYieldsDefault)
{
    const TMemIniFile ini = LoadText("[App]\nHeight=600");
    EXPECT_EQ(ini.ReadInteger("App", "Width", WidthDefault), WidthDefault);
    EXPECT_EQ(ini.ReadInteger("App", "Height", WidthDefault), 600);
}

// TryStrToInt32 itself knows no "0x" and no white space: those belong to the
// configuration read. A failed conversion leaves the output untouched.
TEST(TryStrToInt32Test, AcceptsOnlyTheNumberForms)
{
    // "$0000000400" passes, so ten hex digits with leading zeros are accepted. "-$FF00001A"
    // negates −16777190 into 16777190, and "-$80000000" stays at INT32_MIN.
    const struct {
        const char* text;
        bool ok;
        std::int32_t value;
    } cases[] = {
        {"1024", true, 1024},
        {"-1024", true, -1024},
        {"+1024", true, 1024},
        {"$400", true, 1024},
        {"$0000000400", true, 1024},
        {"-$FF00001A", true, 16777190},
        {"-$80000000", true, INT32_MIN},
        {"0x400", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"", false, 0},
        {"+", false, 0},
        {"-$", false, 0},
        {"$G", false, 0},
        {"1e3", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A sentinel that no case yields, so a failed conversion can be seen to leave the output
        // untouched.
        std::int32_t value = 12345;
        ASSERT_EQ(TryStrToInt32(c.text, value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : 12345);
    }
}

// ---- Boolean reads ---------------------------------------------------------

struct BoolCase {
    const char* line; // whole line under [App]; empty for no key at all
    bool def;
    bool expected;
};

// Any integer form that ReadInteger accepts counts: nonzero is true and zero is false. Words such
// as "true" and "false", and an empty value, are not numbers and fall back to the default; for
// example "true" with a default of false gives false.
const BoolCase BoolCases[] = {
    {"AllowZoom=true", false, false},
    {"AllowZoom=true", true, true},
    {"AllowZoom=false", true, true},
    {"AllowZoom=2", false, true},
    {"AllowZoom=1", false, true},
    {"AllowZoom=-1", false, true},
    {"AllowZoom=0", true, false},
    {"AllowZoom=0x0", true, false},
    {"AllowZoom=$10", false, true},
    {"AllowZoom=", true, true},
    {"AllowZoom=", false, false},
    {"", true, true},
    {"", false, false},
};

class IniReadBoolTest : public testing::TestWithParam<BoolCase> {};

TEST_P(IniReadBoolTest, NonZeroIsTrueAndWordsYieldDefault)
{
    // An empty line leaves "[App]\n" with no key at all.
    const TMemIniFile ini = LoadText(std::string("[App]\n") + GetParam().line);
    EXPECT_EQ(ini.ReadBool("App", "AllowZoom", GetParam().def), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, IniReadBoolTest, testing::ValuesIn(BoolCases),
                         [](const testing::TestParamInfo<BoolCase>& caseInfo) {
                             // Two cases share each line, so the default is added to keep the
                             // names apart.
                             return Tarnwick::Test::TestNameOf(caseInfo.param.line) +
                                    (caseInfo.param.def ? "_DefaultTrue" : "_DefaultFalse");
                         });

// ---- Life cycle ------------------------------------------------------------

TEST(IniFileTest, NewObjectIsEmptyAndReadsDefaults)
{
    const TMemIniFile ini;
    EXPECT_TRUE(ini.IsEmpty());
    EXPECT_EQ(ini.ReadString("App", "IndexHtml", "index.html"), "index.html");
    EXPECT_EQ(ini.ReadInteger("App", "InstallFormColor", -16777190), -16777190);
    EXPECT_TRUE(ini.ReadBool("App", "EdgeInstaller", true));
}

TEST(IniFileTest, LoadReplacesEarlierContent)
{
    TMemIniFile ini = LoadText("[App]\nID=old\nName=old");
    const auto bytes = Bytes("[App]\nID=new");
    // A second load on the same object must drop the earlier keys: Name, absent from the new text,
    // falls back.
    ini.LoadFromBytes(bytes.data(), bytes.size());
    EXPECT_EQ(ini.ReadString("App", "ID", "-"), "new");
    EXPECT_EQ(ini.ReadString("App", "Name", "-"), "-");
}

TEST(IniFileTest, EmptyInputAndClearLeaveNoContent)
{
    TMemIniFile ini = LoadText("[App]\nID=x");
    EXPECT_FALSE(ini.IsEmpty());
    // A null pointer with zero length is accepted and empties the object.
    ini.LoadFromBytes(nullptr, 0);
    EXPECT_TRUE(ini.IsEmpty());

    // SetText fills the object from a string; Clear then empties it, and reads fall back to their
    // defaults.
    ini.SetText("[App]\nID=x");
    EXPECT_EQ(ini.ReadString("App", "ID", "-"), "x");
    ini.Clear();
    EXPECT_TRUE(ini.IsEmpty());
    EXPECT_EQ(ini.ReadString("App", "ID", "-"), "-");
}

TEST(IniFileTest, TextWithoutSectionsStaysEmpty)
{
    // Text with key lines but no header still counts as empty, since lines before the first
    // section are ignored.
    for (std::string_view text : {"", "\r\n\n", "; only a comment", "ID=x\nName=y"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        EXPECT_TRUE(LoadText(text).IsEmpty());
    }
}

} // namespace
