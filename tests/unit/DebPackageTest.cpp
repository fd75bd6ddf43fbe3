/*
 * Checks that DebPackageName lower-cases an app ID and turns '_' into '-', and that it refuses IDs
 * no Debian package can carry with an EPackError naming the broken rule. Also checks that
 * CheckDebVersion accepts only well-formed Debian versions.
 */
#include <gtest/gtest.h>

#include "tools/pack/DebPackage.h"
#include "tools/pack/Packer.h"

namespace {
using namespace Tarnwick::Pack;

TEST(DebPackageName, IsTheIdInLowerCaseOrARefusalNamingTheRule)
{
    struct TCase {
        const char* ID;
        const char* Name;     // nullptr: refused
        const char* Message;  // part of the refusal
    };
    // "com.Example.My_App" shows both rewrites: upper case becomes lower, and '_' becomes '-'. '+'
    // and '-' are kept as they are.
    const TCase cases[] = {
        {"com.example.notes", "com.example.notes", nullptr},
        {"com.Example.My_App", "com.example.my-app", nullptr},
        {"Notes2", "notes2", nullptr},
        {"a+b-c", "a+b-c", nullptr},
        {"my app", nullptr, "' '"},
        {"caf\xC3\xA9", nullptr, "cannot name a Debian package"},
        {"x", nullptr, "at least two characters"},
        {"-notes", nullptr, "begins with a letter or digit"},
        {".notes", nullptr, "begins with a letter or digit"},
        {"_notes", nullptr, "begins with a letter or digit"},
    };
    for (const auto& c : cases) {
        if (c.Name) {
            EXPECT_EQ(DebPackageName(c.ID), c.Name) << c.ID;
            continue;
        }
        try {
            DebPackageName(c.ID);
            // ADD_FAILURE rather than FAIL, so the loop goes on to check the remaining IDs.
            ADD_FAILURE() << c.ID << ": accepted";
        } catch (const EPackError& error) {
            // Only a part of the message is matched, so the wording around the named rule can
            // change.
            EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << c.ID << ": " << error.what();
        }
    }
}

TEST(DebVersion, TakesDebianVersionsOnly)
{
    // Accepted forms include an epoch ("1:"), a revision ("-1"), '~' and '+'.
    for (const char* good : {"1.0", "2.1-1", "1:3.0~rc1", "0.9+git20240101", "10"})
        EXPECT_NO_THROW(CheckDebVersion(good)) << good;
    // Refused forms include empty, a leading letter, a space, '_', an empty or non-numeric epoch,
    // and an empty revision or version after a separator.
    for (const char* bad : {"", "v1", "1.0 beta", "1_0", ":1.0", "a:1.0", "1.0-", "1:"})
        EXPECT_THROW(CheckDebVersion(bad), EPackError) << bad;
}

} // namespace
