// Error texts that say what failed, where, and the system's reason.
#include "shared/system/SystemError.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>

#include "shared/text/Utf8.h"
#endif

namespace Tarnwick::Shared {

// Reads errno when called, so call it before anything else can change errno. With what "open" and
// where "/tmp/x" it gives "open /tmp/x: " followed by the system's reason.
std::string SystemErrorText(const std::string& what, const std::string& where)
{
    return what + " " + where + ": " + std::strerror(errno);
}

#ifdef _WIN32
std::string SystemMessage(unsigned long code)
{
    wchar_t* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its pointer in
    // buffer, which is why buffer's address is passed. On failure length is 0.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer != nullptr ? buffer : L"", length);
    LocalFree(buffer);
    // Strips trailing blanks, line breaks and full stops, so the reason reads well after ": ".
    while (!text.empty() && (text.back() == L' ' || text.back() == L'\r' || text.back() == L'\n' ||
                             text.back() == L'.' || text.back() == L'\t'))
        text.pop_back();
    // An unknown code, such as 5 with no text, gives "error 5".
    if (text.empty())
        return "error " + std::to_string(code);
    return Utf8::FromWide(text);
}

std::string LastSystemErrorText(const std::string& what, const std::string& where)
{
    // GetLastError is read when called, before later calls can overwrite it.
    return what + " " + where + ": " + SystemMessage(GetLastError());
}
#endif

} // namespace Tarnwick::Shared
