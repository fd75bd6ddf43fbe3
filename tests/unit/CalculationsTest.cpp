/*
 * Checks that CalculateWidth and EncodeWidth are inverse letter shifts keyed by a word of
 * upper-case letters, that any other key character raises ECalculationError, and that
 * GetArchiveKey rebuilds its value from the build settings.
 */
#include <gtest/gtest.h>

#include "BuildConfig.h"
#include "shared/payload/ArchiveKey.h"
#include "shared/text/Calculations.h"

namespace {
using namespace Tarnwick::Shared;

struct TWidthCase {
    const char* Text;
    const char* KeyWord;
    const char* Decoded;
};

TEST(CalculateWidth, ShiftsLettersBackByTheKeyWord)
{
    // Each key letter shifts by its distance from 'A'. With key "ABC", "ABCDEFGHIJ" shifts by 0,
    // 1, 2, 0, 1, 2 and so on, giving "AAADDDGGGJ".
    const TWidthCase cases[] = {
        {"", "ABC", ""},
        {"BCD", "B", "ABC"},
        {"bcd", "B", "abc"},
        {"A", "B", "Z"},         // wraps below "A"
        {"a", "D", "x"},         // -3 mod 26 = 23
        {"Hello", "A", "Hello"}, // shift 0
        // Digits and punctuation stay but still use up a key position:
        // the "1" takes "B", so "C" falls on "C" (shift 2).
        {"B1C", "BBC", "A1A"},
        {"Z-z!9", "ZZ", "A-a!9"},
        {"ABCDEFGHIJ", "ABC", "AAADDDGGGJ"}, // the key word cycles
    };
    for (const auto& c : cases) {
        // Each case is checked both ways, so EncodeWidth must exactly undo CalculateWidth.
        EXPECT_EQ(CalculateWidth(c.Text, c.KeyWord), c.Decoded) << c.Text << " / " << c.KeyWord;
        EXPECT_EQ(EncodeWidth(c.Decoded, c.KeyWord), c.Text) << c.Decoded << " / " << c.KeyWord;
    }
}

TEST(CalculateWidth, RejectsKeyWordsWithOtherThanUpperCaseLetters)
{
    // The rejected keys are lower case, a digit, a space and a non-ASCII byte sequence, and each
    // must give exactly the message below.
    for (const char* keyWord : {"ABc", "AB1", "A B", "\xC3\x84"}) {
        try {
            CalculateWidth("text", keyWord);
            FAIL() << "accepted key word " << keyWord;
        } catch (const ECalculationError& error) {
            EXPECT_STREQ(error.what(), "Invalid character in CalculateWidth key.");
        }
    }
}

TEST(ArchiveKey, IsRebuiltFromTheBuildSettings)
{
    // The key has 26 characters, encoding it with the build's key word gives the build's encoded
    // value, and it differs from that value. So GetArchiveKey decodes the stored value rather than
    // returning it unchanged.
    const std::string key = GetArchiveKey();
    EXPECT_EQ(key.size(), 26u);
    EXPECT_EQ(EncodeWidth(key, TWK_ARCHIVE_KEY_WORD), TWK_ENCODED_ARCHIVE_KEY);
    EXPECT_NE(key, TWK_ENCODED_ARCHIVE_KEY);
}

} // namespace
