// `twk-pack run`: the runtime started on a project folder as it is.
#include "tools/pack/ProjectRunner.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#ifndef _WIN32
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "shared/payload/ProjectRun.h"
#include "shared/system/SystemError.h"
#include "tools/pack/Packer.h"

namespace Tarnwick::Pack {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
// Starts the runtime with the project folder in its environment; the child
// ends with this tool, so that an interrupted run leaves no app behind.
pid_t StartRuntime(const fs::path& runtime, const fs::path& project, const std::vector<std::string>& arguments)
{
    // execv takes non-const char pointers, so argv points into `program` and into local copies of
    // the arguments; these strings must outlive the execv call, which they do because the forked
    // child runs on the same stack frame.
    std::vector<char*> argv;
    std::string program = runtime.string();
    argv.push_back(program.data());
    std::vector<std::string> copies(arguments);
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Taken before fork so the child can tell whether its parent already died before the death
    // signal was armed.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0)
        throw EPackError(Shared::SystemErrorText("cannot start", program));
    if (pid == 0) {
        // PR_SET_PDEATHSIG only covers a parent that dies after this call; if the parent ended
        // between fork and prctl, the child has been reparented, getppid no longer matches, and it
        // exits instead of running orphaned.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        // Set only in the child, so the tool's own environment is left as it was.
        setenv(Shared::ProjectDirVariable, project.c_str(), 1);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; _exit skips exit handlers and the flushing of stdio
        // buffers the child shares with the parent.
        std::fprintf(stderr, "twk-pack: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
        _exit(127);
    }
    return pid;
}

int WaitForRuntime(pid_t pid)
{
    int status = 0;
    // Retries when a signal interrupts the wait; any other failure is reported.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw EPackError(std::string("cannot wait for the app: ") + std::strerror(errno));
    }
    // A runtime killed by a signal yields 128 plus its number, as shells report it; SIGTERM (15)
    // gives 143.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
#endif

} // namespace

int RunProject(const TRunOptions& options)
{
#ifdef _WIN32
    (void)options;
    throw EPackError("run is not available on Windows yet");
#else
    const fs::path runtime = PlainRuntime(options.Runtime);
    // Absolute and normalized so the runtime receives a full path to the project, not one relative
    // to the tool's working directory.
    const fs::path project = fs::absolute(options.ProjectDir).lexically_normal();
    // Each pass checks the project again, so a configuration change that breaks it throws out of
    // the loop instead of starting the app.
    while (true) {
        CheckProject(project);
        const int code = WaitForRuntime(StartRuntime(runtime, project, options.Arguments));
        // Any other code, including one made from a signal, ends the run and becomes the tool's
        // own exit code.
        if (code != Shared::ProjectRestartExitCode)
            return code;
        std::cerr << "twk-pack: the project's configuration changed; starting the app again\n";
    }
#endif
}

} // namespace Tarnwick::Pack
