#include "Foundation/Script.AngelScript/AngelScriptTrialBuild.h"

#include "Foundation/Script.AngelScript/AngelScriptMemory.h"

#include <angelscript.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <pthread.h>
#include <cstdint>
#include <time.h>
#include <unistd.h>

namespace foundation::script::angelscript
{

using core::i64;
using core::u32;

namespace
{

void DropMessage(AngelScript::asSMessageInfo const*, void*)
{
}

// Any other end (a signal, a sanitizer's exit code) stopped inside the library.
constexpr int kFinishedExit = 86;

[[noreturn]] void BuildAsChild(asIScriptModule* module, int answer)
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
    // Another thread of the parent may have held the allocator's lock at the
    // fork; nothing here may wait on it. The parent keeps no message of
    // this build, so none is stored.
    memory::AllocateFromOwnPages();
    module->GetEngine()->SetMessageCallback(asFUNCTION(DropMessage), nullptr, AngelScript::asCALL_CDECL);
    module->GetEngine()->SetEngineProperty(AngelScript::asEP_INIT_GLOBAL_VARS_AFTER_BUILD, 0);
    module->Build();
    // The byte says the build came to its end; the parent need not wait
    // for this copy of its address space to be torn down.
    char const finished = 1;
    ssize_t written = -1;
    do
        written = write(answer, &finished, 1);
    while (written < 0 && errno == EINTR);
    // No destructors or exit handlers: they belong to the parent's state.
    _exit(kFinishedExit);
}

// Where SIGCHLD is ignored a child leaves no status, and the wait below is
// what tells the caller nothing is known.
bool ChildrenLeaveStatus()
{
    struct sigaction current = {};
    if (sigaction(SIGCHLD, nullptr, &current) != 0)
        return false;
    return current.sa_handler != SIG_IGN && (current.sa_flags & SA_NOCLDWAIT) == 0;
}

void* ReapChild(void* child)
{
    int status = 0;
    while (waitpid(static_cast<pid_t>(reinterpret_cast<std::intptr_t>(child)), &status, 0) < 0 && errno == EINTR)
    {
    }
    return nullptr;
}

// False when no thread could be made: the caller then waits itself.
bool ReapOffThread(pid_t child)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t reaper;
    int const made = pthread_create(&reaper, &attributes, &ReapChild,
                                    reinterpret_cast<void*>(static_cast<std::intptr_t>(child)));
    pthread_attr_destroy(&attributes);
    return made == 0;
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
    // The child holds the write end until it ends and writes a byte when its
    // build returned, so the parent waits on the pipe with a time limit
    // rather than on the child without one.
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0)
        return TrialBuild::Unknown;
    pid_t const child = fork();
    if (child == 0)
    {
        close(ends[0]);
        BuildAsChild(module, ends[1]);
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
        // Readiness is the child's byte or its end.
        answered = ready > 0;
        break;
    }
    char finished = 0;
    ssize_t got = -1;
    if (answered)
    {
        do
            got = read(ends[0], &finished, 1);
        while (got < 0 && errno == EINTR);
    }
    close(ends[0]);
    // The child only exits from here on; its address space goes down on
    // its own time and it is reaped off this thread.
    if (got == 1 && ChildrenLeaveStatus() && ReapOffThread(child))
        return TrialBuild::Finished;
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
