#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "runtime/ExeZipLoader.h"
#include "runtime/SingleInstance.h"
#include "unit/TestSupport.h"

namespace {
using namespace Tarnwick::Runtime;

// Whether another process may take the lock of `appId` now.
bool OtherProcessGetsLock(const std::string& appId)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(AcquireSingleInstanceLock(appId) ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SingleInstance, OneProcessPerAppIdHoldsTheLock)
{
    Tarnwick::Test::TTempDir runtimeDir;
    const Tarnwick::Test::TEnvironmentGuard environment({"XDG_RUNTIME_DIR"});
    Tarnwick::Test::TEnvironmentGuard::Set("XDG_RUNTIME_DIR", runtimeDir.Path().string());
    const std::string id = "org.example.single/../odd id";
    EXPECT_TRUE(OtherProcessGetsLock(id)) << "the lock ends with its process";
    ASSERT_TRUE(AcquireSingleInstanceLock(id));
    EXPECT_FALSE(OtherProcessGetsLock(id));
    EXPECT_TRUE(OtherProcessGetsLock("org.example.other"));
    // The lock file stays inside the runtime folder whatever the ID holds.
    EXPECT_EQ(SingleInstanceLockPath(id).rfind(runtimeDir.Path().string() + "/twk-", 0), 0u);
}

TEST(AppId, MustBeOnePlainPathComponent)
{
    for (const char* good : {"org.example.app", "My App", "a..b", "x"})
        EXPECT_TRUE(IsUsableAppID(good)) << good;
    for (const char* bad : {".", "..", "../x", "a/b", "a\\b", "/abs"})
        EXPECT_FALSE(IsUsableAppID(bad)) << bad;
}

} // namespace
