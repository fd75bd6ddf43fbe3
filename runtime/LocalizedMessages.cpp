// The start-up messages in the user's language.
#include "runtime/LocalizedMessages.h"
#include "shared/text/TextHelpers.h"

#include "shared/text/Utf8.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

namespace Tarnwick::Runtime {

namespace {

using TMessageTable = std::array<std::string_view, LocalizedMessageCount>;

// The default table; its language code is never compared.
constexpr TMessageTable EnglishMessages = {
    "en",
    "Error",
    "Confirm",
    "Accept",
    "Cancel",
    "This is not a valid Windows application.",
    "The Microsoft WebView2 runtime is required to run this application. This application cannot continue and will be "
    "closed now.",
    "The Microsoft WebView2 runtime is required to run this application. Do you want to install it now?",
    "This application cannot continue and will be closed now.",
    "You cancel the installation of Microsoft WebView2 runtime, This application cannot continue and will be closed "
    "now.",
};

// Every table follows the order of TLocalizedMessageIndex, and index 0 holds the code that
// FindMessageTable compares; a table given fewer than ten texts would hold empty views at the end.
constexpr TMessageTable SpanishMessages = {
    "es",
    "Error",
    "Confirmar",
    "Aceptar",
    "Cancelar",
    "Esta no es una aplicación de Windows válida.",
    "El Microsoft WebView2 runtime es necesario para esta aplicación. Esta aplicación no puede continuar y se cerrará "
    "ahora.",
    "El Microsoft WebView2 runtime es necesario para esta aplicación. ¿Quiere instalarlo ahora?",
    "Esta aplicación no puede continuar y se cerrará ahora.",
    "Ha cancelado la instalación de Microsoft WebView2 runtime. Esta aplicación no puede continuar y se cerrará ahora.",
};

// "it" is what LanguageCodeFromLocaleName gives for names such as "it_IT.UTF-8" or "it_CH".
constexpr TMessageTable ItalianMessages = {
    "it",
    "Errore",
    "Confermare",
    "Accettare",
    "Annulla",
    "Questa non è un'applicazione Windows valida.",
    "Il runtime di Microsoft WebView2 è necessario per eseguire questa applicazione. Questa applicazione non può "
    "continuare e verrà chiusa ora.",
    "Il runtime di Microsoft WebView2 è necessario per eseguire questa applicazione. Vuoi installarlo ora?",
    "Questa applicazione non può continuare e verrà chiusa ora.",
    "Annulla l'installazione del runtime di Microsoft WebView2, questa applicazione non può continuare e verrà chiusa "
    "ora.",
};

// Index 1 is the same word as in the English table.
constexpr TMessageTable GermanMessages = {
    "de",
    "Error",
    "Bestätigen",
    "Akzeptieren",
    "Stornieren",
    "Dies ist keine gültige Windows-Anwendung.",
    "Die Microsoft WebView2-Laufzeit ist erforderlich, um diese Anwendung auszuführen. Diese Anwendung kann nicht "
    "fortgesetzt werden und wird jetzt geschlossen.",
    "Die Microsoft WebView2-Laufzeit ist erforderlich, um diese Anwendung auszuführen. Möchten Sie es jetzt "
    "installieren?",
    "Diese Anwendung kann nicht fortgesetzt werden und wird jetzt geschlossen.",
    "Sie brechen die Installation der Microsoft WebView2-Laufzeit ab. Diese Anwendung kann nicht fortgesetzt werden "
    "und wird jetzt geschlossen.",
};

// The "fr" code matches "fr_FR", "fr_CA" and "fr_BE" alike, since the territory is dropped before
// the comparison.
constexpr TMessageTable FrenchMessages = {
    "fr",
    "Erreur",
    "Confirmer",
    "J'accepte",
    "Annuler",
    "Ce n'est pas une application Windows valide.",
    "Le runtime Microsoft WebView2 est requis pour exécuter cette application. Cette application ne peut pas continuer "
    "et sera fermée maintenant.",
    "Le runtime Microsoft WebView2 est requis pour exécuter cette application. Voulez-vous l'installer maintenant?",
    "Cette application ne peut pas continuer et sera fermée maintenant.",
    "Vous annulez l'installation du runtime Microsoft WebView2. Cette application ne peut pas continuer et sera fermée "
    "maintenant.",
};

// "zh_CN.UTF-8" and "zh_TW.UTF-8" both reduce to "zh", so both get this table.
constexpr TMessageTable ChineseMessages = {
    "zh",
    "错误",
    "确认",
    "接受",
    "取消",
    "这不是有效的Windows应用程序。",
    "运行此应用程序需要Microsoft WebView2运行时。 该应用程序无法继续，将立即关闭。",
    "运行此应用程序需要Microsoft WebView2运行时。 您要立即安装吗？",
    "此应用程序无法继续，将立即关闭。",
    "您取消了Microsoft WebView2运行时的安装，此应用程序无法继续，将立即关闭。",
};

// Searched in this order; the first table whose language code matches wins.
constexpr std::array<const TMessageTable*, 5> LanguageTables = {
    &SpanishMessages, &ItalianMessages, &GermanMessages, &FrenchMessages, &ChineseMessages,
};

// The unresponsive-page question by language code, English first (the default).
constexpr std::array<std::pair<std::string_view, TUnresponsivePageTexts>, 6> UnresponsivePageTables = {{
    {"en",
     {"The application's page is not responding. Do you want to end the application? Anything not yet saved will be "
      "lost.",
      "End application", "Wait"}},
    {"es",
     {"La página de la aplicación no responde. ¿Quiere cerrar la aplicación? Se perderá lo que no se haya guardado.",
      "Cerrar la aplicación", "Esperar"}},
    {"it",
     {"La pagina dell'applicazione non risponde. Vuoi terminare l'applicazione? Quanto non ancora salvato andrà "
      "perso.",
      "Termina l'applicazione", "Attendi"}},
    {"de",
     {"Die Seite der Anwendung reagiert nicht. Möchten Sie die Anwendung beenden? Nicht Gespeichertes geht verloren.",
      "Anwendung beenden", "Warten"}},
    {"fr",
     {"La page de l'application ne répond pas. Voulez-vous quitter l'application ? Ce qui n'est pas enregistré sera "
      "perdu.",
      "Quitter l'application", "Attendre"}},
    {"zh", {"应用程序的页面没有响应。要结束应用程序吗？尚未保存的内容将会丢失。", "结束应用程序", "等待"}},
}};

// One text for every bad index, whatever its value.
constexpr std::string_view OutOfRangeMessage = "MessageIndex is out of range!";

// ASCII only: a byte of a multibyte UTF-8 character falls outside both ranges, so a locale name
// with such bytes gives no language code.
bool IsAsciiLetter(char C)
{
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
}

void CheckMessageIndex(int MessageIndex)
{
    // With ten messages the valid indexes are 0 to 9; -1 or 10 raise.
    if (MessageIndex < 0 || MessageIndex >= LocalizedMessageCount) {
        throw ELocalizedMessageError(std::string(OutOfRangeMessage));
    }
}

// The table for LanguageCode; the English table when none has that code.
const TMessageTable& FindMessageTable(std::string_view LanguageCode)
{
    // A linear search over five pointers. The English table is not among them, so "en" falls
    // through to the default exactly as an unknown code does.
    const auto Found = std::find_if(LanguageTables.begin(), LanguageTables.end(), [&](const TMessageTable* Table) {
        // The comparison is exact and case-sensitive: "DE" would not match "de", which is why
        // LanguageCodeFromLocaleName lower-cases.
        return (*Table)[lmLanguageCode] == LanguageCode;
    });
    // Every table's code is non-empty, so an empty code always ends here, with English.
    return Found != LanguageTables.end() ? **Found : EnglishMessages;
}

#ifdef _WIN32

#else

// The value of the environment variable Name, "" when it is not set.
std::string_view EnvironmentValue(const char* Name)
{
    // getenv gives null for an unset variable; the view points at the environment's own text.
    const char* Value = std::getenv(Name);
    return Value != nullptr ? std::string_view(Value) : std::string_view();
}

// The locale for messages as the C library chooses it: the first non-empty
// of these variables.
std::string_view MessagesLocaleName()
{
    // The priority order: with LC_ALL unset, LC_MESSAGES="fr_FR.UTF-8" and LANG="de_DE.UTF-8",
    // French wins.
    static constexpr std::array<const char*, 3> Variables = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* Variable : Variables) {
        const std::string_view Value = EnvironmentValue(Variable);
        // A variable that is set but empty is skipped, just as an unset one is.
        if (!Value.empty()) {
            return Value;
        }
    }
    // None set: the empty name gives no language code, and so English.
    return {};
}

#endif

} // namespace

std::string LanguageCodeFromLocaleName(std::string_view Name)
{
    // find_first_of gives npos when there is no separator, and substr then keeps the whole name.
    // "de_DE.UTF-8" gives "de", "sr@latin" gives "sr", and "C.UTF-8" gives "C".
    const std::string_view Language = Name.substr(0, Name.find_first_of("_.@"));
    // Two or three letters only: "C" (one letter) and "POSIX" (five) are rejected.
    const bool IsLanguageCode =
        Language.size() >= 2 && Language.size() <= 3 && std::all_of(Language.begin(), Language.end(), IsAsciiLetter);
    if (!IsLanguageCode) {
        return {};
    }
    // "DE_de" becomes "de", so it can match the table codes.
    return Shared::Text::LowerAscii(Language);
}

std::string GetUserLanguageCode()
{
#ifdef _WIN32
    // An ISO 639 name and its terminating null fit in nine characters.
    constexpr int BufferLength = 9;
    wchar_t Buffer[BufferLength] = {};
    // The count returned includes the terminating null, and it is 0 on failure.
    const int Length = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, Buffer, BufferLength);
    // 0 (failure) and 1 (only the null) both mean no name.
    if (Length <= 1) {
        return {};
    }
    // Length - 1 drops the terminating null before the conversion to UTF-8.
    return Shared::Utf8::FromWide(std::wstring_view(Buffer, static_cast<std::size_t>(Length - 1)));
#else
    return LanguageCodeFromLocaleName(MessagesLocaleName());
#endif
}

std::string GetLocalizedMessageForLanguage(std::string_view LanguageCode, int MessageIndex)
{
    // The index is checked here as well, so direct callers with a known language get the same
    // exception.
    CheckMessageIndex(MessageIndex);
    // The cast is sound only after the check above has kept the index within 0 to 9.
    return std::string(FindMessageTable(LanguageCode)[static_cast<std::size_t>(MessageIndex)]);
}

std::string GetLocalizedMessage(int MessageIndex)
{
    // Checked before the language is read, so a bad index raises without consulting the locale;
    // the call below checks it again.
    CheckMessageIndex(MessageIndex);
    return GetLocalizedMessageForLanguage(GetUserLanguageCode(), MessageIndex);
}

TUnresponsivePageTexts GetUnresponsivePageTextsForLanguage(std::string_view LanguageCode)
{
    // Unlike LanguageTables, this list holds "en" too, so "en" matches directly.
    const auto Found = std::find_if(UnresponsivePageTables.begin(), UnresponsivePageTables.end(),
                                    [&](const auto& Table) { return Table.first == LanguageCode; });
    // With no match, front() is the English entry, so the result always has all three texts.
    return (Found != UnresponsivePageTables.end() ? *Found : UnresponsivePageTables.front()).second;
}

TUnresponsivePageTexts GetUnresponsivePageTexts()
{
    // The language is asked afresh at each call, so a locale change in the environment shows in
    // the next question.
    return GetUnresponsivePageTextsForLanguage(GetUserLanguageCode());
}

} // namespace Tarnwick::Runtime
