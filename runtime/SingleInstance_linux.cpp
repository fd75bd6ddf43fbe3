#include "runtime/SingleInstance.h"

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <unistd.h>

namespace Tarnwick::Runtime {

std::string SingleInstanceLockPath(const std::string& appId)
{
    // A hash keeps any app ID a valid file name.
    gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, appId.c_str(), static_cast<gssize>(appId.size()));
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    std::string folder = runtimeDir && *runtimeDir == '/' ? runtimeDir : g_get_tmp_dir();
    std::string path = folder + "/twk-" + std::string(digest, 32) + ".lock";
    g_free(digest);
    return path;
}

bool AcquireSingleInstanceLock(const std::string& appId)
{
    const std::string path = SingleInstanceLockPath(appId);
    // The descriptor stays open, and the lock held, until the process ends.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return true; // no lock to be had: behave as the only instance
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    close(fd);
    return false;
}

} // namespace Tarnwick::Runtime
