/*
 * Tests the settings checks of AppRules. RequiredKeysProblem is run against a table of ID, Name
 * and DirName values through a parameterised suite. ConfigTextProblem is checked on byte-order
 * marks at the start of the config text, and WebviewArgumentsProblem on the byte limit of the
 * engine arguments. Most cases match only a fragment of the message with find, so the cases that
 * need the whole message compare it in full or as a prefix.
 */
#include "shared/settings/AppRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>


namespace {
using namespace Tarnwick::Shared;

// One row of the table; `name` becomes the gtest case name, and `expected` is a fragment that must
// appear in the problem text.
struct KeysCase {
    const char* name;
    std::string id;
    std::string appName;
    std::string dirName;
    const char* expected; // nullptr: usable
};

// "IdBeforeName" has an empty Name and DirName but still expects the ID message, so ID is checked
// first. NUL bytes are expected back written as "\x00", not raw.
const std::vector<KeysCase> KeysCases = {
    {"Usable", "org.example.app", "App", "www", nullptr},
    {"UsableNestedFolder", "My App", "App", "site/www", nullptr},
    {"UsableDotsInsideNames", "a..b", "App", "v1.2/..x", nullptr},
    {"EmptyId", "", "App", "www", "key ID in section [App] is missing or empty"},
    {"IdWithSlash", "../escape", "App", "www", "key ID in section [App] ('../escape') holds a path separator"},
    {"IdWithBackslash", "a\\b", "App", "www", "('a\\b') holds a path separator"},
    {"IdDot", ".", "App", "www", "('.') is '.' or '..'"},
    {"IdDotDot", "..", "App", "www", "('..') is '.' or '..'"},
    {"IdWithNul", std::string("a\0b", 3), "App", "www", "('a\\x00b') holds a NUL character"},
    {"IdBeforeName", "a/b", "", "", "key ID in section [App]"},
    {"EmptyName", "x", "", "www", "key Name in section [App] is missing or empty"},
    {"EmptyDirName", "x", "App", "", "key DirName in section [App] is missing or empty"},
    {"DirNameTrailingSlash", "x", "App", "www/", "key DirName in section [App] ('www/') has an empty part"},
    {"DirNameDoubledSlash", "x", "App", "a//b", "('a//b') has an empty part"},
    {"DirNameLeadingDot", "x", "App", "./www", "('./www') has a '.' or '..' part"},
    {"DirNameInnerDot", "x", "App", "a/./b", "has a '.' or '..' part"},
    {"DirNameUp", "x", "App", "../www", "('../www') has a '.' or '..' part"},
    {"DirNameUpAtEnd", "x", "App", "www/..", "has a '.' or '..' part"},
    {"DirNameDot", "x", "App", ".", "has a '.' or '..' part"},
    {"DirNameAbsolute", "x", "App", "/srv/www", "('/srv/www') is an absolute path"},
    {"DirNameBackslash", "x", "App", "www\\sub", "holds '\\'"},
    {"DirNameWithNul", "x", "App", std::string("w\0w", 3), "('w\\x00w') holds a NUL character"},
};

class RequiredKeysTest : public testing::TestWithParam<KeysCase> {};

TEST_P(RequiredKeysTest, NamesTheKeyAndWhy)
{
    const KeysCase& c = GetParam();
    const std::optional<std::string> problem = RequiredKeysProblem(c.id, c.appName, c.dirName);
    if (c.expected == nullptr) {
        EXPECT_EQ(problem, std::nullopt);
        // A row the checks accept must also pass IsUsableAppID, so the two checks cannot disagree
        // on a usable ID.
        EXPECT_TRUE(IsUsableAppID(c.id));
    } else {
        ASSERT_TRUE(problem.has_value());
        EXPECT_NE(problem->find(c.expected), std::string::npos) << *problem;
        // No raw NUL may leak into the message, whatever fragment matched.
        EXPECT_EQ(problem->find('\0'), std::string::npos) << "shown as text";
    }
}

// gtest builds case names from `name`, so each must be unique and made only of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Keys, RequiredKeysTest, testing::ValuesIn(KeysCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(ConfigText, Utf32TextIsRefusedWithItsEncodingNamed)
{
    // A UTF-32 LE byte-order mark (FF FE 00 00) followed by '['. rfind(..., 0) == 0 is a prefix
    // test, and value_or("") makes a missing problem fail it.
    const std::uint8_t littleEndian[] = {0xFF, 0xFE, 0, 0, '[', 0, 0, 0};
    EXPECT_EQ(ConfigTextProblem(littleEndian, sizeof littleEndian).value_or("").rfind(
                  "twk.ini is UTF-32 little-endian text, which cannot be read; save it as UTF-8", 0),
              0u);
    // A UTF-8 byte-order mark is accepted.
    const std::uint8_t utf8[] = {0xEF, 0xBB, 0xBF, '[', 'A', 'p', 'p', ']'};
    EXPECT_EQ(ConfigTextProblem(utf8, sizeof utf8), std::nullopt);
}

TEST(EngineArguments, AValueBeyondTheLimitIsRefusedByLengthWithoutShowingIt)
{
    EXPECT_EQ(WebviewArgumentsProblem(""), std::nullopt);
    // Exactly the limit passes and one byte more fails. The full expected text names 16385 and
    // 16384, so it pins MaxWebviewArgumentsBytes at 16384.
    EXPECT_EQ(WebviewArgumentsProblem(std::string(MaxWebviewArgumentsBytes, 'a')), std::nullopt);
    const auto problem = WebviewArgumentsProblem(std::string(MaxWebviewArgumentsBytes + 1, 'a'));
    ASSERT_TRUE(problem);
    EXPECT_EQ(*problem, "key WebviewArguments in section [App] is 16385 bytes long; the web engine can be passed at "
                        "most 16384 bytes of arguments");
}

} // namespace
