/*
 * Tests that turn locale names into language codes and look up messages by language and index. The
 * lookup is checked twice against one case table: once by naming a language code directly, and
 * once through the user's locale variables, where on each call the first non-empty variable among
 * LC_ALL, LC_MESSAGES and LANG picks the table. Languages without a table, and codes that do not
 * match exactly, give the English text. Out-of-range indexes raise ELocalizedMessageError. The
 * environment-driven tests are not built on Windows, and they restore the three variables when
 * they finish.
 */
#include "runtime/LocalizedMessages.h"

#include <gtest/gtest.h>

#include "unit/TestSupport.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Tarnwick::Runtime::ELocalizedMessageError;
using Tarnwick::Runtime::GetLocalizedMessage;
using Tarnwick::Runtime::GetLocalizedMessageForLanguage;
using Tarnwick::Runtime::GetUserLanguageCode;
using Tarnwick::Runtime::LanguageCodeFromLocaleName;
using Tarnwick::Test::TEnvironmentGuard;

// The exact text of the error for a bad index; both lookup functions are expected to raise it.
constexpr std::string_view OutOfRangeText = "MessageIndex is out of range!";

// The part before any "_", "." or "@" is kept and lower-cased, so "EN_us" gives "en" and
// "pt_BR.UTF-8@euro" gives "pt". "C" and "POSIX" give "", as do an empty language part ("_DE"), a
// digit ("d1_DE") and the six-letter "german", while the three-letter "ast" is kept.
TEST(LanguageCodeFromLocaleName, KeepsTheLanguagePartOnly)
{
    const std::vector<std::pair<std::string, std::string>> Cases = {
        {"de_DE.UTF-8", "de"},
        {"zh_CN", "zh"},
        {"pt_BR.UTF-8@euro", "pt"},
        {"fr", "fr"},
        {"it.UTF-8", "it"},
        {"ca@valencia", "ca"},
        {"ast_ES.UTF-8", "ast"},
        {"EN_us", "en"},
        {"C", ""},
        {"C.UTF-8", ""},
        {"POSIX", ""},
        {"", ""},
        {"_DE", ""},
        {"d1_DE", ""},
        {"german", ""},
    };
    for (const auto& [Name, Expected] : Cases) {
        EXPECT_EQ(LanguageCodeFromLocaleName(Name), Expected) << Name;
    }
}

// One expected lookup: the message at MessageIndex in the table for LanguageCode, where an empty
// code stands for no language.
struct TMessageCase {
    std::string LanguageCode;
    int MessageIndex;
    std::string Expected;
};

// One table for the lookup by language code and for the whole chain from the
// user's locale: each row names a language as a locale name would.
const std::vector<TMessageCase>& MessageCases()
{
    // Index 0 yields the code of the table that was actually used. So "pt", which has no table,
    // yields "en" at index 0 and the English "Accept" at index 3. Index 9 is the highest index
    // these rows use.
    static const std::vector<TMessageCase> Cases = {
        {"de", 3, "Akzeptieren"},
        {"de", 1, "Error"},
        {"de", 0, "de"},
        {"es", 1, "Error"},
        {"es", 7, "El Microsoft WebView2 runtime es necesario para esta aplicación. ¿Quiere instalarlo ahora?"},
        {"it", 4, "Annulla"},
        {"it", 5, "Questa non è un'applicazione Windows valida."},
        {"fr", 2, "Confirmer"},
        {"fr", 3, "J'accepte"},
        {"fr", 4, "Annuler"},
        {"zh", 5, "这不是有效的Windows应用程序。"},
        {"zh", 6, "运行此应用程序需要Microsoft WebView2运行时。 该应用程序无法继续，将立即关闭。"},
        {"zh", 0, "zh"},
        {"pt", 3, "Accept"},
        {"pt", 0, "en"},
        {"en", 9,
         "You cancel the installation of Microsoft WebView2 runtime, This application cannot continue and will be "
         "closed now."},
        {"en", 0, "en"},
        {"", 1, "Error"},
        {"", 0, "en"},
    };
    return Cases;
}

TEST(GetLocalizedMessageForLanguage, UsesTheMatchingTableOrEnglish)
{
    for (const TMessageCase& Case : MessageCases()) {
        EXPECT_EQ(GetLocalizedMessageForLanguage(Case.LanguageCode, Case.MessageIndex), Case.Expected)
            << Case.LanguageCode << " #" << Case.MessageIndex;
    }
}

TEST(GetLocalizedMessageForLanguage, ComparesTheCodeExactly)
{
    // "de" at index 3 gives "Akzeptieren", so each of these near-misses yielding "Accept" shows
    // the match is case- and length-exact with no prefix match. "en" is included as the plain
    // English case.
    for (const std::string Code : {"DE", "de ", "d", "deu", "en"}) {
        EXPECT_EQ(GetLocalizedMessageForLanguage(Code, 3), "Accept") << Code;
    }
}

TEST(GetLocalizedMessage, RejectsIndexesOutsideTheTable)
{
    // The rows above use indexes 0 to 9, so -1 and 10 sit just outside that range on either side.
    // Both the locale-driven lookup and the lookup for a named language must reject them.
    for (const int MessageIndex : {-1, 10, 100}) {
        try {
            GetLocalizedMessage(MessageIndex);
            ADD_FAILURE() << "no error for " << MessageIndex;
        } catch (const ELocalizedMessageError& Error) {
            EXPECT_EQ(Error.what(), OutOfRangeText) << MessageIndex;
        }
        EXPECT_THROW(GetLocalizedMessageForLanguage("de", MessageIndex), ELocalizedMessageError) << MessageIndex;
    }
}

#ifndef _WIN32

// Sets the locale variables for one test and restores them afterwards.
class TLocaleEnvironment {
public:
    // std::nullopt unsets a variable, while "" sets it to empty; the cases below rely on the
    // difference.
    void Use(const std::optional<std::string>& LcAll, const std::optional<std::string>& LcMessages,
             const std::optional<std::string>& Lang)
    {
        TEnvironmentGuard::Set("LC_ALL", LcAll);
        TEnvironmentGuard::Set("LC_MESSAGES", LcMessages);
        TEnvironmentGuard::Set("LANG", Lang);
    }

private:
    // The guard records the three variables when this object is built and puts them back when it
    // is destroyed, so one environment can serve a whole loop of cases.
    TEnvironmentGuard FGuard{{"LC_ALL", "LC_MESSAGES", "LANG"}};
};

TEST(GetUserLanguageCode, TakesTheFirstNonEmptyLocaleVariable)
{
    struct TCase {
        std::optional<std::string> LcAll, LcMessages, Lang;
        std::string Expected;
    };
    // An empty variable is skipped just as an unset one is (third case). But the first non-empty
    // one decides even when it names no language: "C.UTF-8" in LC_ALL gives "", not "fr" from the
    // next variable.
    const std::vector<TCase> Cases = {
        {"it_IT.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8", "it"},
        {std::nullopt, "fr_FR.UTF-8", "de_DE.UTF-8", "fr"},
        {"", "", "de_DE.UTF-8", "de"},
        {"", "zh_CN.UTF-8", std::nullopt, "zh"},
        {"C.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8", ""},
        {std::nullopt, std::nullopt, std::nullopt, ""},
    };
    TLocaleEnvironment Environment;
    for (const TCase& Case : Cases) {
        Environment.Use(Case.LcAll, Case.LcMessages, Case.Lang);
        EXPECT_EQ(GetUserLanguageCode(), Case.Expected)
            << Case.LcAll.value_or("-") << " " << Case.LcMessages.value_or("-") << " " << Case.Lang.value_or("-");
    }
}

// The locale name that stands for a language in the message table.
std::string LocaleNameFor(const std::string& LanguageCode)
{
    // An empty code is mapped to a locale that has no language, so the chain reaches the English
    // fallback just as the direct lookup does.
    if (LanguageCode.empty()) {
        return "C.UTF-8";
    }
    return LanguageCode + "_XX.UTF-8";
}

TEST(GetLocalizedMessage, FollowsTheUsersLocaleAtEveryCall)
{
    TLocaleEnvironment Environment;
    for (const TMessageCase& Case : MessageCases()) {
        // LANG names English while LC_MESSAGES names the case's language, so a right answer shows
        // LC_MESSAGES was read first. Re-setting the variables between cases shows nothing is
        // cached across calls.
        Environment.Use(std::nullopt, LocaleNameFor(Case.LanguageCode), "en_US.UTF-8");
        EXPECT_EQ(GetLocalizedMessage(Case.MessageIndex), Case.Expected)
            << Case.LanguageCode << " #" << Case.MessageIndex;
    }
}

TEST(GetLocalizedMessage, IndexZeroIsTheCodeOfTheTableOfTheSetLocale)
{
    // The territory does not matter ("es_MX" gives "es"). A locale whose language has no table
    // ("pt", "ja") and the "C" locale both report "en".
    const std::pair<const char*, const char*> Cases[] = {
        {"it_IT.UTF-8", "it"}, {"es_MX", "es"}, {"pt_BR.UTF-8", "en"}, {"C", "en"}, {"ja_JP.UTF-8", "en"}};
    TLocaleEnvironment Environment;
    for (const auto& [Locale, Code] : Cases) {
        Environment.Use(std::nullopt, std::nullopt, Locale);
        EXPECT_EQ(GetLocalizedMessage(0), Code) << Locale;
    }
}

#endif

} // namespace
