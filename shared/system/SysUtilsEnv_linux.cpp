// The process environment of TSysUtils on Linux, and the locale's decimal
// separator.
#include "shared/system/SysUtils.h"

#include <cerrno>
#include <cstdlib>
#include <clocale>
#include <cstring>
#include <stdexcept>

namespace Tarnwick::Shared {
namespace {

// Builds the message from errno straight after the failing call, so strerror describes that call's
// failure.
[[noreturn]] void ThrowEnvironmentError(const char* operation, const std::string& name)
{
    throw std::runtime_error(std::string(operation) + " of environment variable \"" + name + "\" failed: " +
                             std::strerror(errno));
}

} // namespace

void TSysUtils::SetEnvVariable(const std::string& Name, const std::string& Value)
{
    // The third argument 1 replaces an existing value; setenv fails for an empty name or one
    // holding '=', and that failure becomes a runtime_error.
    if (setenv(Name.c_str(), Value.c_str(), 1) != 0)
        ThrowEnvironmentError("setting", Name);
}

void TSysUtils::UnsetEnvVariable(const std::string& Name)
{
    if (unsetenv(Name.c_str()) != 0)
        ThrowEnvironmentError("removing", Name);
}

std::string UserDecimalSeparator()
{
    // localeconv follows the C library's current locale, so the result is "," only after setlocale
    // has chosen such a locale; an empty or missing decimal_point falls back to ".".
    const std::lconv* conventions = std::localeconv();
    const bool given = conventions && conventions->decimal_point && *conventions->decimal_point;
    return given ? conventions->decimal_point : ".";
}

} // namespace Tarnwick::Shared
