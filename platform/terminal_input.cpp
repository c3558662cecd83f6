// The terminal as a byte source: its input read without waiting, once a wait has found it,
// waits on it and on the resize wake-up, the bell, the terminal's own key sequences and
// text encoding.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/byte_source.h"
#include "platform/files.h"
#include "platform/screen_buffer.h"
#include "platform/terminal.h"
#include "platform/terminal_io.h"

namespace {

// Milliseconds on a clock that setting the system time does not move. Deadlines given to Wait must
// be on this same scale.
int64_t Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

[[noreturn]] void TerminalGone()
{
    // The terminal hung up: end the way a hang-up signal ends the program.
    raise(SIGHUP);
    // Reached only if SIGHUP is ignored or its handler returns; the program still must not go on
    // without a terminal.
    TerminalRestore();
    std::fputs("albry: the terminal has gone\n", stderr);
    _exit(1);
}

// The terminal as the input queue reads it: opened afresh without blocking where that can
// be done, so that a read never waits (a descriptor of its own: standard input's flags are
// shared with the shell), and whether the last wait found bytes to read.
struct TerminalInput {
    int Fd = -1;
    bool NonBlocking = false;
    bool Ready = false;  // the last wait found input (or a read filled its buffer)
};
TerminalInput Input;

int InputFd()
{
    if (Input.Fd >= 0) return Input.Fd;
    Input.Fd = STDIN_FILENO;
    char name[256];
    struct stat in {};
    struct stat own {};
    if (ttyname_r(STDIN_FILENO, name, sizeof name) != 0 || fstat(STDIN_FILENO, &in) != 0) return Input.Fd;
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Input.Fd;
    if (fstat(fd, &own) == 0 && S_ISCHR(own.st_mode) && own.st_rdev == in.st_rdev) {
        Input.Fd = fd;
        Input.NonBlocking = true;
    } else {
        close(fd);
    }
    return Input.Fd;
}

// Reads only what the last wait found: one read a key, and none at all while the terminal
// is not the program's (stopped, or in the background after bg).
bool Read(std::string& bytes)
{
    if (!Input.Ready || TerminalHandedOverNow()) return false;
    Input.Ready = false;
    int fd = InputFd();
    if (!Input.NonBlocking) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) return false;
        if (p.revents & POLLNVAL) TerminalGone();
    }
    char buffer[4096];
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
        bytes.append(buffer, static_cast<size_t>(got));
        Input.Ready = got == static_cast<ssize_t>(sizeof buffer);  // more may be waiting
        return true;
    }
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) TerminalGone();
    return false;
}

void DrainWake(int wake)
{
    char drained[64];
    while (read(wake, drained, sizeof drained) > 0) {}
}

// One poll for the terminal and the wake-up pipe, the deadline its time-out. While the
// terminal is not the program's, only the wake-up is waited for (SIGCONT in the foreground
// writes to it), and every BackgroundLookMs the program looks whether fg has made it the
// foreground again without a signal; taking the terminal back is a wake-up too. Where no
// resize signal can come, the size is looked at every SizeLookMs, and a change wakes up.
WaitEnd Wait(int64_t deadline)
{
    int64_t now = deadline < 0 ? 0 : Now();
    int timeout = deadline < 0 ? -1 : static_cast<int>(deadline > now ? deadline - now : 0);
    bool away = TerminalHandedOverNow();
    if (away && (timeout < 0 || timeout > BackgroundLookMs)) timeout = BackgroundLookMs;
    bool look = !away && TerminalResizeUnsignalled();
    if (look && (timeout < 0 || timeout > SizeLookMs)) timeout = SizeLookMs;
    int wake = TerminalWakeFd();
    pollfd fds[2] = {{away ? -1 : InputFd(), POLLIN, 0}, {wake, POLLIN, 0}};
    int ready = poll(fds, 2, timeout);
    if (away && TerminalRegainForeground()) {
        DrainWake(wake);
        return WaitEnd::WakeUp;
    }
    if (ready > 0 && fds[0].revents) Input.Ready = true;
    if (look && TerminalLookForResize()) return WaitEnd::WakeUp;
    if (ready <= 0) return WaitEnd::Deadline;
    if (fds[1].revents & POLLIN) {
        DrainWake(wake);
        return WaitEnd::WakeUp;
    }
    return Input.Ready ? WaitEnd::Input : WaitEnd::Deadline;
}

bool MouseOn() { return TerminalMouseOn(); }

void RingBell() { TerminalWriteAll("\a", 1); }

const TerminfoKeys& Keys()
{
    static const TerminfoKeys keys = LoadTerminfoKeys(nullptr);
    return keys;
}

const TextEncoding& Text()
{
    static const TextEncoding text = LocaleTextEncoding();
    return text;
}

}  // namespace

const ByteSource TerminalBytes = {Now, Read, Wait, MouseOn, TerminalLockFlags, RingBell, Keys, Text};

void LeaveAtSizeNotice()
{
    int cols = 0, rows = 0;
    if (!TerminalSize(cols, rows)) cols = rows = 0;
    // Must precede the message, which would otherwise go to the alternate screen and vanish with
    // it.
    TerminalRestore();
    std::fprintf(stderr, "%s: the terminal is %d x %d; %s needs at least %d x %d.\n", ProgramName, cols, rows,
                 ProgramName, ScreenColumns, BufferRows);
    std::exit(1);
}
