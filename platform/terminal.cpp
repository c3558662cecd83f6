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
#include <string>

#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/presenter.h"
#include "platform/screen_buffer.h"
#include "platform/terminal_io.h"

TerminalTraits ActiveTraits;

namespace {

volatile sig_atomic_t Active = 0;
volatile sig_atomic_t HandedOver = 0;
volatile sig_atomic_t Resized = 0;
bool MouseOn = false;
bool GuardsInstalled = false;
termios SavedModes;
termios RawModes;
int WakePipe[2] = {-1, -1};

// Built by TerminalStart so that the restore needs nothing but write(): a cancel for any
// sequence cut short by a signal, mouse off, colours reset, cursor shape and visibility
// back, the normal screen, the former window size.
char RestoreBytes[160];
size_t RestoreLength = 0;

constexpr int EndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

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
            if (poll(&p, 1, 1000) <= 0)
                return;
        } else {
            return;   // the terminal has gone
        }
    }
}

void WriteText(const char* text) { WriteRaw(text, std::strlen(text)); }

void Append(const char* text)
{
    size_t n = std::strlen(text);
    if (RestoreLength + n < sizeof RestoreBytes) {
        std::memcpy(RestoreBytes + RestoreLength, text, n);
        RestoreLength += n;
    }
}

const char* MouseOnBytes = "\033[?1003h\033[?1006h";
const char* MouseOffBytes = "\033[?1006l\033[?1003l";
// xterm's "send Esc for Meta" and "send Esc for Alt" (1036, 1039), so that Alt+D arrives as
// Esc d and not as an eight-bit character: saved first (XTSAVE), put back at the end
// (XTRESTORE), leaving the user's own settings as they were.
const char* AltAsEscOnBytes = "\033[?1036;1039s\033[?1036h\033[?1039h";
const char* AltAsEscBackBytes = "\033[?1036;1039r";

const char* CursorDefaultBytes()
{
    return ActiveTraits.LinuxConsole ? "\033[?0c\033[?25h" : "\033[0 q\033[?25h";
}

// Throws away what the terminal sends for a moment: mouse reports already on their way
// when reporting was switched off. Async-signal-safe (poll and read only).
void DiscardPendingInput()
{
    char buf[256];
    for (int round = 0; round < 20; ++round) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, 25) <= 0 || !(p.revents & POLLIN))
            break;
        if (read(STDIN_FILENO, buf, sizeof buf) <= 0)
            break;
    }
    tcflush(STDIN_FILENO, TCIFLUSH);
}

void OnEndingSignal(int signal)
{
    int saved = errno;
    TerminalRestore();
    errno = saved;
    // The handler was installed with SA_RESETHAND: this ends the program the default way.
    raise(signal);
}

void OnResize(int)
{
    int saved = errno;
    Resized = 1;
    if (WakePipe[1] >= 0) {
        char c = 'w';
        ssize_t ignored = write(WakePipe[1], &c, 1);
        (void)ignored;
    }
    errno = saved;
}

void OpenWakePipe()
{
    if (WakePipe[0] >= 0)
        return;
    if (pipe2(WakePipe, O_NONBLOCK | O_CLOEXEC) != 0)
        WakePipe[0] = WakePipe[1] = -1;
}

void InstallHandlers()
{
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = OnEndingSignal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int s : EndingSignals) {
        struct sigaction old {};
        sigaction(s, nullptr, &old);
        if (old.sa_handler != SIG_IGN)   // a signal ignored by the parent stays ignored
            sigaction(s, &action, nullptr);
    }
    for (int s : FatalSignals)
        sigaction(s, &action, nullptr);
    struct sigaction winch {};
    sigemptyset(&winch.sa_mask);
    winch.sa_handler = OnResize;
    winch.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &winch, nullptr);
}

void MakeRaw(termios& modes)
{
    modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                            ICRNL | IXON | IXOFF);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    modes.c_cflag |= CS8;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
}

void SetModes(const termios& modes)
{
    while (tcsetattr(STDIN_FILENO, TCSANOW, &modes) != 0 && errno == EINTR) {
    }
}

}  // namespace

bool TerminalStart()
{
    if (Active)
        return true;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        return false;
    if (tcgetattr(STDIN_FILENO, &SavedModes) != 0)
        return false;
    ActiveTraits = ReadTerminalTraits();
    MonochromeTerminal = ActiveTraits.Monochrome;
    MouseOn = MouseWanted() && !ActiveTraits.LinuxConsole;
    OpenWakePipe();

    RestoreLength = 0;
    Append("\030\033[0m");
    if (MouseOn)
        Append(MouseOffBytes);
    Append(CursorDefaultBytes());
    if (!ActiveTraits.LinuxConsole)
        Append(AltAsEscBackBytes);
    Append("\033[?1049l");
    // A window smaller than the screen is asked to grow, and at the end to shrink back.
    int cols = 0, rows = 0;
    bool grow = TerminalSize(cols, rows) && cols > 0 && rows > 0 &&
                (cols < ScreenColumns || rows < BufferRows);
    if (grow) {
        char back[32];
        std::snprintf(back, sizeof back, "\033[8;%d;%dt", rows, cols);
        Append(back);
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
    SetModes(RawModes);
    Active = 1;

    char start[96];
    std::snprintf(start, sizeof start, "\033[?1049h%s%s\033[0m\033[H\033[2J", MouseOn ? MouseOnBytes : "",
                  ActiveTraits.LinuxConsole ? "" : AltAsEscOnBytes);
    WriteText(start);
    if (grow) {
        std::snprintf(start, sizeof start, "\033[8;%d;%dt", rows > BufferRows ? rows : BufferRows,
                      cols > ScreenColumns ? cols : ScreenColumns);
        WriteText(start);
    }
    PresentInvalidate();
    return true;
}

void TerminalRestore()
{
    if (!Active)
        return;
    Active = 0;
    WriteRaw(RestoreBytes, RestoreLength);
    tcdrain(STDOUT_FILENO);
    if (MouseOn && !HandedOver)
        DiscardPendingInput();
    tcflush(STDIN_FILENO, TCIFLUSH);
    while (tcsetattr(STDIN_FILENO, TCSAFLUSH, &SavedModes) != 0 && errno == EINTR) {
    }
    HandedOver = 0;
}

void TerminalHandOver()
{
    if (!Active || HandedOver)
        return;
    PresentScreen();
    std::string bytes = "\033[0m";
    if (MouseOn)
        bytes += MouseOffBytes;
    bytes += CursorDefaultBytes();
    WriteRaw(bytes.data(), bytes.size());
    tcdrain(STDOUT_FILENO);
    if (MouseOn)
        DiscardPendingInput();
    while (tcsetattr(STDIN_FILENO, TCSAFLUSH, &SavedModes) != 0 && errno == EINTR) {
    }
    HandedOver = 1;
    PresenterForgetModes();
}

void TerminalTakeBack()
{
    if (!Active || !HandedOver)
        return;
    SetModes(RawModes);
    if (MouseOn)
        WriteText(MouseOnBytes);
    HandedOver = 0;
    PresenterForgetModes();
}

bool TerminalActive() { return Active != 0; }

int TerminalWakeFd()
{
    OpenWakePipe();
    return WakePipe[0];
}

bool TerminalHandedOverNow() { return HandedOver != 0; }

bool TerminalMouseOn() { return Active && MouseOn && !HandedOver; }

void TerminalWriteAll(const char* data, size_t size) { WriteRaw(data, size); }

bool TerminalTakeResize()
{
    if (WakePipe[0] >= 0) {
        char buf[64];
        while (read(WakePipe[0], buf, sizeof buf) > 0) {
        }
    }
    if (!Resized)
        return false;
    Resized = 0;
    return true;
}

bool TerminalSize(int& cols, int& rows)
{
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0)
        return false;
    cols = ws.ws_col;
    rows = ws.ws_row;
    return true;
}
