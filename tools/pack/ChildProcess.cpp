// Helper programs the packer hands work to, run without a shell.
#include "tools/pack/ChildProcess.h"

#include <sstream>

#ifndef _WIN32
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "tools/pack/Packer.h"

#ifndef _WIN32
// Declared so posix_spawnp can pass the packer's own environment on to each child unchanged.
extern char** environ;
#endif

namespace Tarnwick::Pack {

#ifdef _WIN32

TProgramResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path&)
{
    // Every call on Windows throws an error naming the program, so callers such as the Debian
    // packaging stop with a message instead of running anything.
    throw EPackError("running " + argv.at(0) + " is available only in the Linux build of twk-pack");
}

#else

namespace {

// Owns the spawn file actions so they are destroyed on every way out of RunProgram, including the
// throw after a failed spawn. Copying is deleted because two owners would destroy the same actions
// twice.
class TSpawnActions {
public:
    TSpawnActions() { posix_spawn_file_actions_init(&FActions); }
    ~TSpawnActions() { posix_spawn_file_actions_destroy(&FActions); }
    TSpawnActions(const TSpawnActions&) = delete;
    TSpawnActions& operator=(const TSpawnActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &FActions; }

private:
    posix_spawn_file_actions_t FActions;
};

// Reads until end of file, which comes only once every write end of the pipe is closed. A read
// interrupted by a signal (EINTR) is retried; any other error ends the read with what was gathered
// so far.
std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0)
            text.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            return text;
    }
}

} // namespace

TProgramResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& workDir)
{
    int pipeFds[2];
    // Close-on-exec keeps both raw pipe ends out of the child; it sees the write end only through
    // the descriptors duplicated onto 1 and 2.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        throw EPackError("cannot start " + argv.at(0) + ": " + std::strerror(errno));
    TSpawnActions actions;
    // A helper that asks a question reads end of file instead of waiting on the packer's terminal.
    posix_spawn_file_actions_addopen(actions.Get(), 0, "/dev/null", O_RDONLY, 0);
    // Output and error share one pipe, so Output holds them in the order the child wrote them.
    posix_spawn_file_actions_adddup2(actions.Get(), pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(actions.Get(), pipeFds[1], 2);
    if (!workDir.empty())
        posix_spawn_file_actions_addchdir_np(actions.Get(), workDir.c_str());
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp looks up args[0] on PATH and returns an error number rather than setting errno.
    const int error = posix_spawnp(&pid, args[0], actions.Get(), nullptr, args.data(), environ);
    // The parent's copy of the write end must close before reading, or ReadAll would never see end
    // of file and would block for good.
    close(pipeFds[1]);
    if (error != 0) {
        close(pipeFds[0]);
        throw EPackError("cannot start " + argv[0] + ": " + std::strerror(error));
    }
    TProgramResult result;
    // All output is drained before waiting, so a child writing more than the pipe holds never
    // blocks while the parent waits on it.
    result.Output = ReadAll(pipeFds[0]);
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal reports -1, which callers treat like any other non-zero code.
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

#endif

std::string OutputExcerpt(const std::string& output, std::size_t maxLines)
{
    std::istringstream lines(output);
    std::string line;
    std::string excerpt;
    // Empty lines are skipped and not counted; later lines are indented under the first. Example:
    // "a\n\nb\nc" with maxLines 2 gives "a\n  b".
    for (std::size_t n = 0; n < maxLines && std::getline(lines, line);)
        if (!line.empty()) {
            excerpt += (excerpt.empty() ? "" : "\n  ") + line;
            ++n;
        }
    return excerpt;
}

} // namespace Tarnwick::Pack
