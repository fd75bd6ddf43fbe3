// Error texts that say what failed, where, and the system's reason.
#pragma once

#include <string>

namespace Tarnwick::Shared {

// "what where: reason", the reason being the C library's text for the
// current errno. Call it right after the failed call, before errno changes.
std::string SystemErrorText(const std::string& what, const std::string& where);

#ifdef _WIN32
// The system's text for a Windows error code, without the blanks, line
// breaks and full stop that end it; "error N" when the system has none.
std::string SystemMessage(unsigned long code);

// "what where: reason", the reason being SystemMessage(GetLastError()).
std::string LastSystemErrorText(const std::string& what, const std::string& where);
#endif

} // namespace Tarnwick::Shared
