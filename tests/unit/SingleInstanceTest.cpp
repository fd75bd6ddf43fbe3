/*
 * Tests the single-instance lock, the new-window proof handed over through the environment, the
 * engine loader's all-or-nothing write and the app ID check. Each lock or key is taken in a forked
 * process, so it ends when that process ends. InChild runs a body in a child and reads its verdict
 * from the exit status. TInstance keeps a lock-holding child paused until End kills it. The
 * fixture points XDG_RUNTIME_DIR at a temporary folder and XDG_CACHE_HOME at its cache subfolder,
 * and gives TEnvironmentGuard those two names plus the new-window variable.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/EngineLoader.h"
#include "platform/SingleInstance.h"
#include "runtime/StartupLoader.h"
#include "shared/system/InstanceLaunch.h"
#include "unit/TestSupport.h"

namespace {
using namespace Tarnwick::Runtime;
using Tarnwick::Platform::AcquireSingleInstanceLock;
using Tarnwick::Platform::WriteEngineLoader;
namespace fs = std::filesystem;
using Tarnwick::Shared::AppRuntimeStem;
using Tarnwick::Shared::NewWindowKeyVariable;

// Runs `body` in a child process: its answer, and its state gone with it.
bool InChild(const std::function<bool()>& body)
{
    // The child leaves through _exit, so no atexit handlers or static destructors (gtest's
    // included) run twice.
    const pid_t child = fork();
    if (child == 0)
        _exit(body() ? 0 : 1);
    // A child killed by a signal is not WIFEXITED, so it counts as false, the same as an exit code
    // of 1.
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether a start of `appId` may run now, as another process.
bool StartMayRun(const std::string& appId, bool newWindow)
{
    // Capturing by reference is enough here: the child runs, and InChild waits for it, before this
    // call returns.
    return InChild([&] { return AcquireSingleInstanceLock(appId, newWindow); });
}

// A running instance in a process of its own, until it is ended.
class TInstance {
public:
    TInstance(const std::string& appId, bool newWindow)
    {
        // The pipe makes the parent wait until the child has tried the lock, so checks that follow
        // the constructor see that child's result.
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        FPid = fork();
        if (FPid == 0) {
            close(ready[0]);
            const char answer = AcquireSingleInstanceLock(appId, newWindow) ? 'y' : 'n';
            // If the write fails, the child exits without answering; the parent's read then gets
            // end of file and Running stays false.
            if (write(ready[1], &answer, 1) != 1)
                _exit(2);
            // The child idles so that it, and its lock, last until End kills it.
            for (;;)
                pause();
        }
        // The parent closes its copy of the write end, so a child that dies without writing gives
        // end of file instead of a read that blocks.
        close(ready[1]);
        char answer = 0;
        EXPECT_EQ(read(ready[0], &answer, 1), 1);
        close(ready[0]);
        Running = answer == 'y';
    }
    ~TInstance() { End(); }
    TInstance(const TInstance&) = delete;
    TInstance& operator=(const TInstance&) = delete;

    void End()
    {
        // FPid is -1 after End or after a failed fork, so a second End, or the destructor after
        // End, does nothing.
        if (FPid <= 0)
            return;
        // SIGKILL cannot be caught. Reaping the child with waitpid means its descriptors, and so
        // its lock, are gone before the next StartMayRun.
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
        FPid = -1;
    }
    bool Running = false;

private:
    pid_t FPid = -1;
};

using Tarnwick::Test::TEnvironmentGuard;

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets an empty runtime folder of its own, so locks and key files from other
        // tests or runs are never seen.
        TEnvironmentGuard::Set("XDG_RUNTIME_DIR", FHome.Path().string());
        TEnvironmentGuard::Set("XDG_CACHE_HOME", (FHome.Path() / "cache").string());
    }

    Tarnwick::Test::TTempDir FHome;
    TEnvironmentGuard FEnvironment{{"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", NewWindowKeyVariable}};
};

TEST_F(SingleInstance, EveryWindowHoldsTheAppUntilItEnds)
{
    // An ID with a slash, dot-dot and a space; the last check shows that AppRuntimeStem still
    // keeps the lock file directly inside the runtime folder.
    const std::string id = "org.example.single/../odd id";
    EXPECT_TRUE(StartMayRun(id, false)) << "the lock ends with its process";
    TInstance first(id, false);
    ASSERT_TRUE(first.Running);
    EXPECT_FALSE(StartMayRun(id, false)) << "a plain start while the app runs";
    EXPECT_TRUE(StartMayRun("org.example.other", false)) << "another app";
    // With newWindow set, a start succeeds even though first holds the app.
    TInstance second(id, true);
    ASSERT_TRUE(second.Running) << "a new window joins the running app";
    first.End();
    EXPECT_FALSE(StartMayRun(id, false)) << "the second window still runs";
    second.End();
    EXPECT_TRUE(StartMayRun(id, false)) << "the last window ended";
    // The lock file stays inside the runtime folder whatever the ID holds.
    EXPECT_TRUE(fs::is_regular_file(FHome / (AppRuntimeStem(id) + ".lock")));
}

// Where the lock goes when $XDG_RUNTIME_DIR is missing or unsafe: a folder
// of the user's own, closed to others; a link planted anywhere is not followed.
TEST_F(SingleInstance, LockFolderIsTheUsersOwnAndLinksAreNeverFollowed)
{
    const std::string id = "org.example.folder";
    const std::string lockName = AppRuntimeStem(id) + ".lock";
    // The folder used when XDG_RUNTIME_DIR is refused: twk-runtime under XDG_CACHE_HOME.
    const fs::path fallback = FHome / "cache" / "twk-runtime";
    const fs::path open = FHome / "open";
    fs::create_directory(open);
    chmod(open.c_str(), 0777);
    // Three runtime dirs that must be refused: unset, relative, and a folder open to everyone
    // (0777).
    for (const char* runtimeDir : {static_cast<const char*>(nullptr), "relative/dir", open.c_str()}) {
        SCOPED_TRACE(runtimeDir ? runtimeDir : "(unset)");
        // The fallback folder is removed each round so its creation and mode are checked afresh.
        fs::remove_all(fallback);
        TEnvironmentGuard::Set("XDG_RUNTIME_DIR",
                               runtimeDir ? std::optional<std::string>(runtimeDir) : std::nullopt);
        ASSERT_TRUE(StartMayRun(id, false));
        EXPECT_TRUE(fs::is_regular_file(fallback / lockName));
        EXPECT_EQ(fs::status(fallback).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_FALSE(fs::exists(open / lockName));
    }

    TEnvironmentGuard::Set("XDG_RUNTIME_DIR", std::nullopt);
    const fs::path target = FHome / "planted-target";
    fs::remove(fallback / lockName);
    fs::create_symlink(target, fallback / lockName);
    // The result does not matter here; only whether the link's target got created.
    StartMayRun(id, false);
    EXPECT_FALSE(fs::exists(target)) << "the planted link was followed";

    fs::remove_all(fallback);
    fs::create_directory(FHome / "elsewhere");
    // This time the fallback folder itself is a link to another folder.
    fs::create_symlink(FHome / "elsewhere", fallback);
    StartMayRun(id, false);
    EXPECT_TRUE(fs::is_empty(FHome / "elsewhere")) << "a linked runtime folder was used";
}

// What a process started by a running instance finds in its environment.
class NewWindowProof : public SingleInstance {
protected:
    const std::string FId = "org.example.proof";

    std::string KeyFile(const std::string& proof) const
    {
        // Proof has the form pid:key, and the key file is named after the pid only. For example, a
        // proof of 1234:k gives <stem>-1234.key in the runtime folder.
        return (FHome / (AppRuntimeStem(FId) + "-" + proof.substr(0, proof.find(':')) + ".key")).string();
    }

    // Whether a process with `proof` in its environment counts as started
    // by a running instance of the app.
    static bool Proven(const std::string& appId, const std::string& proof)
    {
        // A proof counts only if TakeNewWindowProof accepts it and also removes the variable, so a
        // child started from this process cannot inherit it.
        return InChild([&] {
            setenv(NewWindowKeyVariable, proof.c_str(), 1);
            const bool proven = Tarnwick::Shared::TakeNewWindowProof(appId);
            return proven && std::getenv(NewWindowKeyVariable) == nullptr;
        });
    }
};

TEST_F(NewWindowProof, OnlyARunningInstancesOwnKeyProvesANewWindow)
{
    const std::string proof = Tarnwick::Shared::NewWindowProof(FId);
    ASSERT_FALSE(proof.empty());
    EXPECT_EQ(fs::status(KeyFile(proof)).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(Proven(FId, proof));
    // Asking twice in one process gives the same proof, so only one key file exists per process.
    EXPECT_EQ(Tarnwick::Shared::NewWindowProof(FId), proof) << "one key per process";

    const std::string pid = proof.substr(0, proof.find(':'));
    std::string wrongKey = proof;
    // Flipping the last character between '0' and '1' gives a key of the same length that differs
    // from the real one.
    wrongKey.back() = wrongKey.back() == '0' ? '1' : '0';
    const struct {
        const char* Name;
        std::string AppId;
        std::string Proof;
    } forged[] = {
        {"empty", FId, ""},
        {"no key", FId, pid + ":"},
        {"wrong key", FId, wrongKey},
        {"another app's proof", "org.example.other", proof},
        {"not a process number", FId, "x" + proof},
        {"another process", FId, "1" + proof},
    };
    for (const auto& c : forged)
        EXPECT_FALSE(Proven(c.AppId, c.Proof)) << c.Name;
    {
        // Run in this process: even a refused proof is taken out of the environment.
        TEnvironmentGuard::Set(NewWindowKeyVariable, proof);
        EXPECT_FALSE(Tarnwick::Shared::TakeNewWindowProof("org.example.other"));
        EXPECT_EQ(std::getenv(NewWindowKeyVariable), nullptr) << "the proof is passed on to nothing";
    }

    // The key file must be the user's own private file, not a link to one.
    const std::string file = KeyFile(proof);
    chmod(file.c_str(), 0644);
    EXPECT_FALSE(Proven(FId, proof)) << "a key file others may read";
    chmod(file.c_str(), 0600);
    // The key file is swapped for a link to itself, and then put back, so only the link differs
    // from the accepted case.
    fs::rename(file, file + ".real");
    fs::create_symlink(file + ".real", file);
    EXPECT_FALSE(Proven(FId, proof)) << "a link to a key file";
    fs::remove(file);
    fs::rename(file + ".real", file);
    EXPECT_TRUE(Proven(FId, proof));

    // Once the key file is removed, the same proof is refused.
    Tarnwick::Shared::RemoveNewWindowKey();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(Proven(FId, proof)) << "the instance's key ended with it";
}

TEST_F(NewWindowProof, AKeyLeftByAnEndedInstanceProvesNothing)
{
    // The proof comes back to the parent through a pipe, because the key exists only in the child.
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    if (child == 0) {
        const std::string proof = Tarnwick::Shared::NewWindowProof(FId);
        const bool sent = write(channel[1], proof.data(), proof.size()) == static_cast<ssize_t>(proof.size());
        _exit(sent ? 0 : 1); // ends without removing its key file
    }
    close(channel[1]);
    char buffer[128];
    const ssize_t n = read(channel[0], buffer, sizeof buffer);
    close(channel[0]);
    // Waiting for the child means its process is gone before the proof is checked, while its key
    // file is left behind.
    waitpid(child, nullptr, 0);
    ASSERT_GT(n, 0);
    const std::string proof(buffer, static_cast<std::size_t>(n));
    ASSERT_TRUE(fs::exists(KeyFile(proof)));
    EXPECT_FALSE(Proven(FId, proof));
}

// The web-process extension is written whole or not at all: a write that
// fails at its end (here: the file-size limit) leaves no file under the name.
TEST(EngineLoader, AFailedWriteLeavesNoFileUnderTheName)
{
    Tarnwick::Test::TTempDir dir;
    const std::string reference = (dir / "reference.so").string();
    std::string error;
    // A write with no limit gives the full size; the size must be over 2 so that a limit of size -
    // 1 still leaves room to write a part.
    ASSERT_TRUE(WriteEngineLoader(reference, {}, error)) << error;
    const auto size = fs::file_size(reference);
    ASSERT_GT(size, 2u);

    const std::string path = (dir / "libtwk-webext.so").string();
    const bool failed = InChild([&] {
        // With SIGXFSZ ignored, going past the limit makes write fail with an error instead of
        // killing the child.
        signal(SIGXFSZ, SIG_IGN);
        // One byte short of the full size, so the write fails only at its end.
        const rlimit limit{size - 1, size - 1};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string message;
        return !WriteEngineLoader(path, {}, message) && message.find("cannot write") != std::string::npos;
    });
    EXPECT_TRUE(failed) << "the failed write was not reported";
    EXPECT_FALSE(fs::exists(path)) << "a truncated file was left under the name";
    // Only reference.so may remain in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1)
        << "a temporary file was left";

    ASSERT_TRUE(WriteEngineLoader(path, {}, error)) << error;
    EXPECT_EQ(Tarnwick::Test::ReadFileBytes(path), Tarnwick::Test::ReadFileBytes(reference));
    // A file already there stays as it is.
    fs::resize_file(path, 1);
    ASSERT_TRUE(WriteEngineLoader(path, {}, error)) << error;
    EXPECT_EQ(fs::file_size(path), 1u);
}

TEST(AppId, MustBeOnePlainPathComponent)
{
    // Dots are allowed inside a name; a name that is only dots, or that has a separator in it, is
    // refused.
    for (const char* good : {"org.example.app", "My App", "a..b", "x"})
        EXPECT_TRUE(IsUsableAppID(good)) << good;
    for (const char* bad : {".", "..", "../x", "a/b", "a\\b", "/abs"})
        EXPECT_FALSE(IsUsableAppID(bad)) << bad;
}

} // namespace
