// The few texts that start-up can show before the app's own pages exist,
// compiled into the runtime in six languages: English (the default) and
// Spanish, Italian, German, French and Chinese. Index 0 of every table is
// the table's ISO 639 language code; indexes 1 to 9 are the messages.
//
// All texts are UTF-8.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace Tarnwick::Runtime {

// Raised for a message index outside 0 to 9.
class ELocalizedMessageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The message indexes, as start-up and the installer flow use them.
enum TLocalizedMessageIndex : int {
    lmLanguageCode = 0,
    lmErrorCaption = 1,
    lmConfirmCaption = 2,
    lmAcceptButton = 3,
    lmCancelButton = 4,
    lmNoPayload = 5,
    lmWebRuntimeMissing = 6,
    lmInstallWebRuntimeQuestion = 7,
    lmInstallationDeclined = 8,
    lmWebRuntimeStillMissing = 9,
};

inline constexpr int LocalizedMessageCount = 10;

// The language part of a POSIX locale name ("language[_territory][.codeset][@modifier]"),
// lower-cased: "de_DE.UTF-8" gives "de". A language part that is not two or
// three ASCII letters ("C", "C.UTF-8", "POSIX", "") gives "" (no language).
std::string LanguageCodeFromLocaleName(std::string_view Name);

// The ISO 639 language name of the user's locale for messages, "" when it
// cannot be told. Asked afresh at every call.
//   Linux: the first non-empty of LC_ALL, LC_MESSAGES and LANG.
//   Windows: the ISO 639 name of the user's default locale.
std::string GetUserLanguageCode();

// The text at MessageIndex of the table whose language code equals
// LanguageCode exactly (case-sensitive); the English text when no table has
// that code. Raises ELocalizedMessageError outside 0 to 9.
std::string GetLocalizedMessageForLanguage(std::string_view LanguageCode, int MessageIndex);

// The text at MessageIndex in the user's language (see GetUserLanguageCode).
// Raises ELocalizedMessageError outside 0 to 9.
std::string GetLocalizedMessage(int MessageIndex);

// The question the main window asks when the user closes it while its page's
// script has stopped answering, and its two buttons' captions.
struct TUnresponsivePageTexts {
    std::string_view Question;
    std::string_view EndButton;  // ends the app
    std::string_view WaitButton; // keeps it running
};

// The texts in the language LanguageCode names (English when none matches).
TUnresponsivePageTexts GetUnresponsivePageTextsForLanguage(std::string_view LanguageCode);
// The texts in the user's language (see GetUserLanguageCode).
TUnresponsivePageTexts GetUnresponsivePageTexts();

} // namespace Tarnwick::Runtime
