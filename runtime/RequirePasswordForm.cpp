// The password prompt's check, without a toolkit.
#include "runtime/RequirePasswordForm.h"

namespace Tarnwick::Runtime {

bool PasswordMatches(const std::string& typed, const std::string& password)
{
    return typed == password;
}

} // namespace Tarnwick::Runtime
