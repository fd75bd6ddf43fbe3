// The process environment of TSysUtils on Windows: the C runtime's copy (what
// getenv reads) and the process block (what started programs inherit) are
// both changed, so that neither lags behind the other. Also the user's
// decimal separator.
#include "shared/system/SysUtils.h"

#include "shared/text/Utf8.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include <windows.h>

namespace Tarnwick::Shared {
namespace {

[[noreturn]] void ThrowEnvironmentError(const char* operation, const std::string& name, unsigned long code)
{
    throw std::runtime_error(std::string(operation) + " of environment variable \"" + name +
                             "\" failed: error " + std::to_string(code));
}

// An empty value (or none) removes the variable from both copies.
void ChangeVariable(const char* operation, const std::string& name, const std::wstring* value)
{
    const std::wstring wideName = Utf8::ToWide(name);
    const wchar_t* wideValue = value && !value->empty() ? value->c_str() : nullptr;
    if (const errno_t failed = _wputenv_s(wideName.c_str(), wideValue ? wideValue : L""))
        ThrowEnvironmentError(operation, name, static_cast<unsigned long>(failed));
    if (!::SetEnvironmentVariableW(wideName.c_str(), wideValue) && wideValue)
        ThrowEnvironmentError(operation, name, ::GetLastError());
}

} // namespace

void TSysUtils::SetEnvVariable(const std::string& Name, const std::string& Value)
{
    const std::wstring wideValue = Utf8::ToWide(Value);
    ChangeVariable("setting", Name, &wideValue);
}

void TSysUtils::UnsetEnvVariable(const std::string& Name)
{
    ChangeVariable("removing", Name, nullptr);
}

// Read afresh on every call: the user may change the setting while the app
// runs. (The C runtime's locale is not the user's: nothing sets it.)
std::string UserDecimalSeparator()
{
    wchar_t separator[8] = {};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8) <= 1)
        return ".";
    return Utf8::FromWide(separator);
}

} // namespace Tarnwick::Shared
