// The Sort command: rankit, the sorter installed beside albry, run as a child process on
// the same terminal; its outcome is reported as console text.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "albry/commands.h"
#include "albry/main_screen.h"
#include "platform/lock.h"
#include "platform/presenter.h"
#include "platform/terminal.h"
#include "toolkit/keyboard.h"
#include "toolkit/screen_areas.h"
#include "toolkit/text.h"
#include "toolkit/video.h"

extern char** environ;

namespace {

// The sorter's path: "rankit" in the directory of this program's own executable, never
// the current directory or the search path. Empty when that directory cannot be known.
std::string SorterPath()
{
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buffer - 1))
        return "";
    std::string self(buffer, static_cast<size_t>(n));
    size_t slash = self.rfind('/');
    if (slash == std::string::npos)
        return "";
    return self.substr(0, slash + 1) + "rankit";
}

bool SorterThere(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The error number of a start that failed: 2 not found, 5 not executable, 8 out of memory.
int StartErrorFor(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR: return 2;
    case ENOMEM:
    case EAGAIN:
    case E2BIG: return 8;
    default: return 5;
    }
}

// The child's return value: its exit code, or 256 + the signal that ended it.
// startError is 0 when the child ran.
void RunSorter(const std::string& path, int& startError, uint32_t& outcome)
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
    // The sorter gets the terminal and nothing else of albry's (no printer, no wake-up pipe).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // It does get the collection lock, which it takes as its own.
    int lock = CollectionLockFd();
    if (lock >= 0)
        posix_spawn_file_actions_adddup2(&actions, lock, HandedLockFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, lock >= 0 ? HandedLockFd + 1 : 3);
    char name[] = "rankit";
    char* argv[] = {name, nullptr};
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

std::string OutcomeText(uint32_t outcome)
{
    switch (outcome) {
    case 0: return "0 - Success, no errors.";
    case 1: return "1 - Unsuccessful, broken with Ctrl-C";
    case 2: return "2 - Unsuccessful, Device error";
    case 3: return "3 - Unsuccessful, TSR error";
    case 8: return "8 - Unsuccessful, Memory error";
    default: return std::to_string(outcome) + " - Unsuccessful, Unknown error.";
    }
}

}  // namespace

void StartSorter()
{
    std::string path = SorterPath();
    if (!SorterThere(path)) {
        BlankArea(3, 21, 77, 23, 7, 0);
        PaintCentered(22, 14, 0, "RANKIT.EXE is missing, cannot sort without it.  Press any key.");
        NextKey();
        DrawStatusLine();
        ShowRecord(1);
        return;
    }
    ConsoleClear();
    TerminalHandOver();
    int startError = 0;
    uint32_t outcome = 0;
    RunSorter(path, startError, outcome);
    TerminalTakeBack();
    // A start that failed ran no child, so there is no outcome to report: the error line
    // stands alone rather than being followed by "0 - Success, no errors.".
    std::string lines = "\r\n";
    if (startError != 0)
        lines += "Dos error #" + NumText(startError) + "\r\n";
    else
        lines += "Swap program run complete:  DOS Error Code = " + OutcomeText(outcome) + "\r\n";
    ConsoleWrite(lines);
    PaintCentered(24, 11, 0, "Press any key");
    NextKey();
    DrawStatusLine();
    ConsoleClear();
    CursorOff();
    DrawMainScreen();
    ShowRecord(1);
}
