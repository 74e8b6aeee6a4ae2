#include "Foundation/Script.AngelScript/AngelScriptTrialBuild.h"

#include <angelscript.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace foundation::script::angelscript
{

namespace
{

// Any other end (a signal, a sanitizer's exit code) stopped inside the library.
constexpr int kFinishedExit = 86;

[[noreturn]] void BuildAsChild(asIScriptModule* module)
{
    // The process's handlers (a sanitizer's, a fuzzer's, a crash reporter's)
    // would report the child's end as the process's own.
    for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS})
    {
        struct sigaction plain = {};
        plain.sa_handler = SIG_DFL;
        sigaction(signal, &plain, nullptr);
    }
    rlimit const noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // The assertion's text is no news to the user: the parent reports the
    // source as refused.
    int const quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0)
    {
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
    }
    module->GetEngine()->SetEngineProperty(AngelScript::asEP_INIT_GLOBAL_VARS_AFTER_BUILD, 0);
    module->Build();
    // No destructors or exit handlers: they belong to the parent's state.
    _exit(kFinishedExit);
}

i64 MillisecondsNow()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<i64>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

TrialBuild TrialBuildInChild(asIScriptModule* module, u32 timeoutMilliseconds)
{
    if (module == nullptr)
        return TrialBuild::Unknown;
    // The child holds the write end until it ends, so the parent waits on
    // the pipe with a time limit rather than on the child without one.
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0)
        return TrialBuild::Unknown;
    pid_t const child = fork();
    if (child == 0)
    {
        close(ends[0]);
        BuildAsChild(module);
    }
    close(ends[1]);
    if (child < 0)
    {
        close(ends[0]);
        return TrialBuild::Unknown;
    }
    i64 const deadline = MillisecondsNow() + timeoutMilliseconds;
    bool answered = false;
    for (;;)
    {
        i64 const left = deadline - MillisecondsNow();
        if (left <= 0)
            break;
        pollfd wait = {ends[0], POLLIN, 0};
        int const ready = poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        // The child writes nothing: readiness is its end.
        answered = ready > 0;
        break;
    }
    close(ends[0]);
    if (!answered)
        kill(child, SIGKILL);
    int status = 0;
    pid_t waited = -1;
    do
        waited = waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    // A process that ignores SIGCHLD leaves no status to read.
    if (!answered || waited != child)
        return TrialBuild::Unknown;
    return WIFEXITED(status) && WEXITSTATUS(status) == kFinishedExit ? TrialBuild::Finished : TrialBuild::Stopped;
}

} // namespace foundation::script::angelscript
