// Taking over the terminal: raw input, the alternate screen, mouse reporting, the handlers
// that put everything back on every way out.
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/files.h"
#include "platform/screen_buffer.h"
#include "platform/terminal_io.h"
#include "platform/text_encoding.h"

TerminalTraits ActiveTraits;

namespace {

volatile sig_atomic_t Active = 0;
volatile sig_atomic_t HandedOver = 0;
volatile sig_atomic_t Suspended = 0;     // between SIGTSTP and taking the terminal back
volatile sig_atomic_t Resized = 0;       // resized, or taken back: every cell is drawn again
volatile sig_atomic_t StartPending = 0;  // the taking over goes out with the next write
bool MouseOn = false;
bool GuardsInstalled = false;
// Standard output's terminal is not the controlling terminal (su -c, setsid): no SIGWINCH
// comes, and the size last looked at tells a resize instead.
bool SizeUnsignalled = false;
int LookedCols = 0, LookedRows = 0;
termios SavedModes;
termios RawModes;
int WakePipe[2] = {-1, -1};
ScreenDrawProc DrawPending = nullptr;
ScreenForgetProc ForgetScreen = nullptr;

void Forget(bool cells)
{
    if (ForgetScreen) ForgetScreen(cells);
}

// Built by TerminalStart so that the restore needs nothing but write(): a cancel for any
// sequence cut short by a signal, the normal character set, mouse off, colours reset,
// cursor shape and visibility back, the normal screen, the former window size.
char RestoreBytes[200];
size_t RestoreLength = 0;
// The taking over, also after a stop: the alternate screen, mouse reporting, the line
// drawing set, a blank screen.
char StartBytes[160];
size_t StartLength = 0;

// Signals whose default ends the program: the terminal is put back first.
constexpr int EndingSignals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,  SIGVTALRM,
                                 SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE, SIGPOLL, SIGPWR,  SIGSTKFLT};
constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

// How long a restore may wait for a terminal that takes no output: in a signal handler
// (the program is to end now, or to stop), and on the program's own way out.
constexpr long SignalBudgetMs = 300;
constexpr long ExitBudgetMs = 2000;

long NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Writes what the terminal takes within the budget, without ever blocking: for the restore,
// which also runs in signal handlers and must not hang on a terminal that is not read.
// Async-signal-safe. The descriptor's flags are put back (the shell shares them).
void WriteBounded(const char* data, size_t size, long budgetMs = SignalBudgetMs)
{
    int flags = fcntl(STDOUT_FILENO, F_GETFL);
    if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
    long deadline = NowMs() + budgetMs;
    while (size > 0) {
        ssize_t n = write(STDOUT_FILENO, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        long left = deadline - NowMs();
        if (n == 0 || errno != EAGAIN || left <= 0) break;  // gone, or not read: given up
        pollfd p{STDOUT_FILENO, POLLOUT, 0};
        poll(&p, 1, static_cast<int>(left));
    }
    if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(STDOUT_FILENO, F_SETFL, flags);
}

void WriteRaw(const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(STDOUT_FILENO, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{STDOUT_FILENO, POLLOUT, 0};
            if (poll(&p, 1, 1000) <= 0) return;
        } else {
            return;  // the terminal has gone
        }
    }
}

void WriteText(const char* text) { WriteRaw(text, std::strlen(text)); }

template <size_t N>
void Append(char (&bytes)[N], size_t& length, const std::string& text)
{
    if (length + text.size() < N) {
        std::memcpy(bytes + length, text.data(), text.size());
        length += text.size();
    }
}

void Append(const std::string& text) { Append(RestoreBytes, RestoreLength, text); }

const char* MouseOnBytes = "\033[?1003h\033[?1006h";
const char* MouseOffBytes = "\033[?1006l\033[?1003l";
// xterm's "send Esc for Meta" and "send Esc for Alt" (1036, 1039), so that Alt+D arrives as
// Esc d and not as an eight-bit character: saved first (XTSAVE), put back at the end
// (XTRESTORE), leaving the user's own settings as they were.
const char* AltAsEscOnBytes = "\033[?1036;1039s\033[?1036h\033[?1039h";
const char* AltAsEscBackBytes = "\033[?1036;1039r";

const char* CursorDefaultBytes() { return ActiveTraits.LinuxConsole ? "\033[?0c\033[?25h" : "\033[0 q\033[?25h"; }

// Throws away what the terminal sends for a moment: mouse reports already on their way
// when reporting was switched off. Async-signal-safe (poll and read only).
void DiscardPendingInput()
{
    char buf[256];
    for (int round = 0; round < 20; ++round) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, 25) <= 0 || !(p.revents & POLLIN)) break;
        if (read(STDIN_FILENO, buf, sizeof buf) <= 0) break;
    }
    tcflush(STDIN_FILENO, TCIFLUSH);
}

// Puts the terminal back; writes wait at most budgetMs. Async-signal-safe.
void RestoreNow(long budgetMs)
{
    if (!Active) return;
    Active = 0;
    bool takenOver = !StartPending;  // the taking over has gone out to the terminal
    StartPending = 0;
    if (Suspended) {
        // Put back already, when the program was stopped.
        Suspended = 0;
        HandedOver = 0;
        return;
    }
    if (takenOver) {
        WriteBounded(RestoreBytes, RestoreLength, budgetMs);
        if (MouseOn && !HandedOver) DiscardPendingInput();
    }
    tcflush(STDIN_FILENO, TCIFLUSH);
    while (tcsetattr(STDIN_FILENO, TCSANOW, &SavedModes) != 0 && errno == EINTR) {}
    HandedOver = 0;
}

void OnEndingSignal(int signal)
{
    int saved = errno;
    RestoreNow(SignalBudgetMs);
    errno = saved;
    // The handler was installed with SA_RESETHAND: this ends the program the default way.
    raise(signal);
}

void Wake()
{
    if (WakePipe[1] >= 0) {
        char c = 'w';
        ssize_t ignored = write(WakePipe[1], &c, 1);
        (void)ignored;
    }
}

bool InForeground()
{
    pid_t group = tcgetpgrp(STDIN_FILENO);
    return group < 0 || group == getpgrp();
}

// Puts the terminal back for the shell while the program is stopped. While the sorter has
// the terminal its modes are the sorter's: only the alternate screen is left. A program in
// the background leaves the terminal alone: it is the shell's already, and a write or a
// change of modes from there would itself stop the program (SIGTTOU).
void Suspend()
{
    if (!Active || Suspended) return;
    Suspended = 1;
    if (!InForeground()) return;
    if (HandedOver) {
        WriteBounded("\033[?1049l", 8);
        return;
    }
    if (!StartPending) {
        WriteBounded(RestoreBytes, RestoreLength);
        if (MouseOn) DiscardPendingInput();
    }
    tcflush(STDIN_FILENO, TCIFLUSH);
    tcsetattr(STDIN_FILENO, TCSANOW, &SavedModes);
}

// Takes the terminal back after a stop, once the program is in the foreground again; until
// then it waits without reading or drawing. The next frame goes out with the taking over
// in front of it and draws every cell (the main loop is woken for it).
void Resume()
{
    if (!Active || !Suspended || !InForeground()) return;
    Suspended = 0;
    if (HandedOver) {
        WriteBounded("\033[?1049h", 8);
        return;
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &RawModes);
    StartPending = 1;
    Resized = 1;
    Wake();
}

void OnStop(int);

// SA_RESETHAND and SA_NODEFER: the handler's own raise stops the program the default way.
struct sigaction StopAction()
{
    struct sigaction stop {};
    sigemptyset(&stop.sa_mask);
    stop.sa_handler = OnStop;
    stop.sa_flags = SA_RESETHAND | SA_NODEFER | SA_RESTART;
    return stop;
}

// SIGTSTP, and SIGTTIN and SIGTTOU (a read or a change of modes from the background) alike:
// the terminal put back, then the stop the signal asks for.
void OnStop(int stop)
{
    int saved = errno;
    Suspend();
    // A process group without a parent shell is not stopped; then the program goes on.
    raise(stop);
    struct sigaction again = StopAction();
    sigaction(stop, &again, nullptr);
    Resume();
    errno = saved;
}

// After a stop of any kind: the shell may have set its own modes, and written on the screen.
// Continued in the background (bg after a stop the program could not see, SIGSTOP), the
// terminal is not the program's until fg continues it again.
void OnContinue(int)
{
    int saved = errno;
    if (Suspended) {
        Resume();
    } else if (Active && !HandedOver && InForeground()) {
        tcsetattr(STDIN_FILENO, TCSANOW, &RawModes);
        Resized = 1;
        Wake();
    } else if (Active && !HandedOver) {
        Suspended = 1;
    }
    errno = saved;
}

void OnResize(int)
{
    int saved = errno;
    Resized = 1;
    Wake();
    errno = saved;
}

void OpenWakePipe()
{
    if (WakePipe[0] >= 0) return;
    if (pipe2(WakePipe, O_NONBLOCK | O_CLOEXEC) != 0) WakePipe[0] = WakePipe[1] = -1;
}

// One call a signal. A signal the parent ignored stays ignored: put back at once, while
// every signal is blocked (so none reaches the handler meanwhile, and a pending one is
// dropped as an ignored signal is).
void Install(int s, const struct sigaction& with, bool unlessIgnored)
{
    struct sigaction old {};
    sigaction(s, &with, unlessIgnored ? &old : nullptr);
    if (unlessIgnored && old.sa_handler == SIG_IGN) sigaction(s, &old, nullptr);
}

void InstallHandlers()
{
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &before);
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = OnEndingSignal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int s : EndingSignals)
        Install(s, action, true);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        Install(s, action, true);
    for (int s : FatalSignals)
        Install(s, action, false);
    for (int s : {SIGTSTP, SIGTTIN, SIGTTOU})
        Install(s, StopAction(), true);
    struct sigaction cont {};
    sigemptyset(&cont.sa_mask);
    cont.sa_handler = OnContinue;
    cont.sa_flags = SA_RESTART;
    Install(SIGCONT, cont, false);
    struct sigaction winch {};
    sigemptyset(&winch.sa_mask);
    winch.sa_handler = OnResize;
    winch.sa_flags = SA_RESTART;
    Install(SIGWINCH, winch, false);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// "TERM=name" with its name shown as every outside name is in a message, or that TERM is
// not set.
std::string TermForMessage()
{
    const char* term = std::getenv("TERM");
    if (!term || !*term) return "TERM is not set";
    return "TERM=" + VisibleText(term);
}

void MakeRaw(termios& modes)
{
    modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    modes.c_cflag |= CS8;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
}

void SetModes(const termios& modes)
{
    while (tcsetattr(STDIN_FILENO, TCSANOW, &modes) != 0 && errno == EINTR) {}
}

}  // namespace

bool TerminalStart()
{
    if (Active) return true;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
    if (tcgetattr(STDIN_FILENO, &SavedModes) != 0) return false;
    ActiveTraits = ReadTerminalTraits();
    if (!ActiveTraits.CanAddress) {
        std::fprintf(stderr, "%s: this terminal cannot position the cursor (%s).\n", ProgramName,
                     TermForMessage().c_str());
        std::exit(1);
    }
    MonochromeTerminal = ActiveTraits.Monochrome;
    MouseOn = ActiveTraits.Mouse && !ActiveTraits.LinuxConsole;
    OpenWakePipe();
    bool lineSet = !ActiveTraits.Utf8 && !ActiveTraits.EnterAcs.empty();

    StartLength = 0;
    Append(StartBytes, StartLength, "\033[?1049h");
    if (MouseOn) Append(StartBytes, StartLength, MouseOnBytes);
    if (!ActiveTraits.LinuxConsole) Append(StartBytes, StartLength, AltAsEscOnBytes);
    if (lineSet) Append(StartBytes, StartLength, ActiveTraits.EnableAcs);
    Append(StartBytes, StartLength, "\033[0m\033[H\033[2J");

    RestoreLength = 0;
    Append("\030\033[0m");
    if (lineSet) Append(ActiveTraits.ExitAcs);
    if (MouseOn) Append(MouseOffBytes);
    Append(CursorDefaultBytes());
    if (!ActiveTraits.LinuxConsole) Append(AltAsEscBackBytes);
    Append("\033[?1049l");
    // A window smaller than the screen is asked to grow, and at the end to shrink back.
    int cols = 0, rows = 0;
    bool grow = TerminalSize(cols, rows) && cols > 0 && rows > 0 && (cols < ScreenColumns || rows < BufferRows);
    if (grow) {
        char size[32];
        std::snprintf(size, sizeof size, "\033[8;%d;%dt", rows, cols);
        Append(size);
        std::snprintf(size, sizeof size, "\033[8;%d;%dt", rows > BufferRows ? rows : BufferRows,
                      cols > ScreenColumns ? cols : ScreenColumns);
        Append(StartBytes, StartLength, size);
    }

    RawModes = SavedModes;
    MakeRaw(RawModes);
    if (!GuardsInstalled) {
        GuardsInstalled = true;
        std::atexit(TerminalRestore);
    }
    InstallHandlers();
    SetErrorCleanup(TerminalRestore);
    Resized = 0;
    HandedOver = 0;
    Suspended = 0;
    SizeUnsignalled = tcgetpgrp(STDOUT_FILENO) < 0;
    LookedCols = cols;  // the size read above, 0 where it could not be
    LookedRows = rows;
    SetModes(RawModes);
    Active = 1;

    // The taking over goes out in one write with the first frame; a window asked to grow is
    // asked at once, so that the first frame finds it grown.
    if (grow)
        WriteRaw(StartBytes, StartLength);
    else
        StartPending = 1;
    Forget(true);
    return true;
}

void TerminalRestore() { RestoreNow(ExitBudgetMs); }

void TerminalHandOver()
{
    if (!Active || HandedOver) return;
    if (DrawPending) DrawPending();
    std::string bytes = "\033[0m";
    if (MouseOn) bytes += MouseOffBytes;
    bytes += CursorDefaultBytes();
    TerminalWriteAll(bytes.data(), bytes.size());
    tcdrain(STDOUT_FILENO);
    if (MouseOn) DiscardPendingInput();
    HandedOver = 1;  // from here on a stop or continue leaves the modes to the sorter
    while (tcsetattr(STDIN_FILENO, TCSAFLUSH, &SavedModes) != 0 && errno == EINTR) {}
    Forget(false);
}

void TerminalTakeBack()
{
    if (!Active || !HandedOver) return;
    SetModes(RawModes);
    if (MouseOn) WriteText(MouseOnBytes);
    HandedOver = 0;
    Forget(false);
}

bool TerminalActive() { return Active != 0; }

void SetScreenHooks(ScreenDrawProc draw, ScreenForgetProc forget)
{
    DrawPending = draw;
    ForgetScreen = forget;
}

int TerminalWakeFd()
{
    OpenWakePipe();
    return WakePipe[0];
}

bool TerminalHandedOverNow() { return HandedOver != 0 || Suspended != 0; }

bool TerminalRegainForeground()
{
    if (!Active || !Suspended || HandedOver || !InForeground()) return false;
    Resume();
    return !Suspended;
}

bool TerminalMouseOn() { return Active && MouseOn && !HandedOver && !Suspended; }

void TerminalWriteAll(const char* data, size_t size)
{
    if (!StartPending) {
        WriteRaw(data, size);
        return;
    }
    StartPending = 0;
    std::string both(StartBytes, StartLength);
    both.append(data, size);
    WriteRaw(both.data(), both.size());
}

bool TerminalTakeResize()
{
    // The flag is set before the pipe is written: cleared first, a signal in between leaves
    // it set for the next frame, and a byte in the pipe always has the flag set with it.
    if (!Resized) return false;
    Resized = 0;
    if (WakePipe[0] >= 0) {
        char buf[64];
        while (read(WakePipe[0], buf, sizeof buf) > 0) {}
    }
    return true;
}

bool TerminalResizeUnsignalled() { return Active && SizeUnsignalled; }

bool TerminalLookForResize()
{
    int cols = 0, rows = 0;
    if (!TerminalSize(cols, rows) || (cols == LookedCols && rows == LookedRows)) return false;
    LookedCols = cols;
    LookedRows = rows;
    Resized = 1;
    return true;
}

bool TerminalSize(int& cols, int& rows)
{
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return false;
    cols = ws.ws_col;
    rows = ws.ws_row;
    return true;
}
