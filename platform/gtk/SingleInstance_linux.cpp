// The single-instance lock on Linux: a flock on a per-user lock file.
#include "platform/SingleInstance.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "shared/system/InstanceLaunch.h"

namespace Tarnwick::Platform {
namespace {

// Every instance holds the lock file shared while it runs. A plain start
// proves that no instance runs by taking it exclusively for a moment, then
// holds it shared like the others. The gate file makes that test and the
// step down to shared one step for plain starts, so that two of them never
// both pass it.
constexpr const char* LockSuffix = ".lock";
constexpr const char* GateSuffix = ".gate";

int LockBlocking(int fd, int operation)
{
    int result;
    do
        result = flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

bool JoinAsPlainStart(int dir, const std::string& stem, int lock)
{
    const int gate = Shared::OpenPrivateFile(dir, stem + GateSuffix, O_RDWR | O_CREAT);
    if (gate >= 0)
        LockBlocking(gate, LOCK_EX);
    const bool alone = flock(lock, LOCK_EX | LOCK_NB) == 0;
    if (alone)
        LockBlocking(lock, LOCK_SH);
    if (gate >= 0)
        close(gate);
    return alone;
}

} // namespace

bool AcquireSingleInstanceLock(const std::string& appId, bool newWindow)
{
    std::string error;
    const int dir = Shared::OpenUserRuntimeDir(&error);
    if (dir < 0) {
        std::fprintf(stderr, "twk: no single-instance lock: %s\n", error.c_str());
        return true;
    }
    const std::string stem = Shared::AppRuntimeStem(appId);
    // The descriptor stays open, and the lock held, until the process ends.
    const int lock = Shared::OpenPrivateFile(dir, stem + LockSuffix, O_RDWR | O_CREAT);
    bool mayRun = true;
    if (lock < 0)
        std::fprintf(stderr, "twk: no single-instance lock: cannot open %s%s in the runtime folder\n", stem.c_str(),
                     LockSuffix);
    else if (newWindow)
        LockBlocking(lock, LOCK_SH);
    else if (!JoinAsPlainStart(dir, stem, lock)) {
        close(lock);
        mayRun = false;
    }
    close(dir);
    return mayRun;
}

} // namespace Tarnwick::Platform
