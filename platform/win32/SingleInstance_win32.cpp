// The single-instance rule on Windows: a named mutex whose name is the app ID.
#include "platform/SingleInstance.h"

#include <windows.h>

#include <cstdio>

#include "shared/text/Utf8.h"

namespace Tarnwick::Platform {

// The mutex's name is the app ID (one plain path component, so a valid
// object name, in the session's namespace). Every instance keeps a handle of
// the mutex open until it ends, so the mutex exists while any window of the
// app runs. A plain start that finds it
// already there ends; a new window of a running instance joins.
bool AcquireSingleInstanceLock(const std::string& appId, bool newWindow)
{
    HANDLE mutex = CreateMutexW(nullptr, FALSE, Shared::Utf8::ToWide(appId).c_str());
    if (!mutex) {
        std::fprintf(stderr, "twk: no single-instance mutex: error %lu\n", GetLastError());
        return true;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS && !newWindow) {
        CloseHandle(mutex);
        return false;
    }
    return true; // the handle stays open until the process ends
}

} // namespace Tarnwick::Platform
