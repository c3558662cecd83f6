// Child programs on the same terminal: posix_spawn and waitpid.
#include "platform/process.h"
#include "platform/lock.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>

extern char** environ;

namespace {

// The error number of a start that failed: 2 not found, 5 not executable, 8 out of memory.
int StartErrorFor(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return 2;
    case ENOMEM:
    case EAGAIN:
    case E2BIG:
        return 8;
    default:
        return 5;
    }
}

}  // namespace

void RunChildProgram(const std::string& path, const std::string& name, int& startError, uint32_t& outcome)
{
    startError = 0;
    outcome = 0;
    // As system() does: the terminal is in cooked mode while the child runs, so Ctrl+C and
    // Ctrl+\ reach the whole foreground group; only the child is to act on them.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction oldInt, oldQuit;
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // The child gets the terminal and nothing else of ours (no printer, no wake-up pipe).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // It does get the collection locks, which it takes as its own (the lock's descriptors
    // lie above the two they are handed on).
    const int locks[] = {CollectionLockFd(), CollectionFileLockFd()};
    for (int k = 0; k < 2; ++k) {
        if (locks[k] >= 0)
            posix_spawn_file_actions_adddup2(&actions, locks[k], HandedLockFd + k);
        else
            posix_spawn_file_actions_addclose(&actions, HandedLockFd + k);
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, HandedLockFd + 2);
    std::string argv0 = name;
    char* argv[] = {argv0.data(), nullptr};
    pid_t child = 0;
    int error = posix_spawn(&child, path.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (error != 0) {
        startError = StartErrorFor(error);
    } else {
        int status = 0;
        pid_t done;
        do {
            done = waitpid(child, &status, 0);
        } while (done < 0 && errno == EINTR);
        if (done == child && WIFEXITED(status))
            outcome = static_cast<uint32_t>(WEXITSTATUS(status));
        else if (done == child && WIFSIGNALED(status))
            outcome = 256u + static_cast<uint32_t>(WTERMSIG(status));
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
}
