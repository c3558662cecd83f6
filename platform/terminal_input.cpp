// The terminal as a byte source: standard input read without waiting, waits on it and on
// the resize wake-up, the bell, the terminal's own key sequences and text encoding.
#include <poll.h>
#include <signal.h>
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

bool Read(std::string& bytes)
{
    pollfd p{STDIN_FILENO, POLLIN, 0};
    // The zero timeout keeps read from blocking. A hang-up passes too, so bytes still queued are
    // delivered before read returns 0.
    if (poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) return false;
    if (p.revents & POLLNVAL) TerminalGone();
    char buffer[4096];
    ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got > 0) {
        bytes.append(buffer, static_cast<size_t>(got));
        return true;
    }
    // End of input or a real error ends the program; an interrupted or empty read just means
    // nothing yet.
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) TerminalGone();
    return false;
}

WaitEnd Wait(int64_t deadline)
{
    int64_t now = Now();
    // A negative deadline waits without limit. With now at 4800, deadline 5000 gives 200 ms, and
    // 4700 gives 0, a mere check.
    int timeout = deadline < 0 ? -1 : static_cast<int>(deadline > now ? deadline - now : 0);
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {TerminalWakeFd(), POLLIN, 0}};
    int count = fds[1].fd >= 0 ? 2 : 1;
    int ready = poll(fds, count, timeout);
    // Checked first, so a resize wins over waiting keys, which stay unread for the next call.
    if (ready > 0 && count == 2 && (fds[1].revents & POLLIN)) return WaitEnd::WakeUp;
    if (ready > 0) return WaitEnd::Input;
    return WaitEnd::Deadline;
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
