// A program on a pseudo-terminal, its output fed into libvterm.
#include "tests/harness/screen_harness.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <vterm.h>
}

extern char** environ;

struct Terminal {
    pid_t Pid = -1;
    int Master = -1;
    VTerm* Vt = nullptr;
    VTermScreen* Screen = nullptr;
    VTermState* State = nullptr;
    bool Exited = false;  // reaped
    int Status = 0;       // wait status once reaped
    bool Eof = false;     // the slave side is closed (EIO)
    bool CursorShown = true;
    bool AltScreen = false;
    int Shape = VTERM_PROP_CURSORSHAPE_BLOCK;
    int Mouse = VTERM_PROP_MOUSE_NONE;
    std::string Log;
    std::string Partial;  // the start of a UTF-8 sequence whose rest has not arrived
    std::chrono::steady_clock::time_point LastOutput;
};

namespace {

using Clock = std::chrono::steady_clock;

int SetTermProp(VTermProp prop, VTermValue* val, void* user)
{
    auto* term = static_cast<Terminal*>(user);
    switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
        term->CursorShown = val->boolean;
        break;
    case VTERM_PROP_ALTSCREEN:
        term->AltScreen = val->boolean;
        break;
    case VTERM_PROP_CURSORSHAPE:
        term->Shape = val->number;
        break;
    case VTERM_PROP_MOUSE:
        term->Mouse = val->number;
        break;
    default:
        break;
    }
    return 1;
}

const VTermScreenCallbacks ScreenCallbacks = {
    nullptr, nullptr, nullptr, SetTermProp, nullptr, nullptr, nullptr, nullptr,
};

// Writes all bytes to the master, pumping the program's output while the pty is full.
void WriteMaster(Terminal* term, const char* data, size_t size)
{
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (size > 0 && !term->Eof) {
        ssize_t n = write(term->Master, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            if (Clock::now() > deadline) return;
            pollfd p{term->Master, POLLOUT, 0};
            poll(&p, 1, 20);
            Pump(term);
            continue;
        }
        return;  // EIO: the program has gone
    }
}

// Sends libvterm's answers (cursor reports, device attributes) back to the program.
void FlushReplies(Terminal* term)
{
    char buf[1024];
    size_t n;
    while ((n = vterm_output_read(term->Vt, buf, sizeof buf)) > 0) {
        if (term->Eof) continue;
        const char* p = buf;
        size_t left = n;
        while (left > 0) {
            ssize_t w = write(term->Master, p, left);
            if (w > 0) {
                p += w;
                left -= static_cast<size_t>(w);
            } else if (w < 0 && errno == EINTR) {
                continue;
            } else {
                break;
            }
        }
    }
}

// Feeds output to libvterm. libvterm 0.1.4 turns a UTF-8 sequence split right after its
// lead byte into two replacement characters (one cell too many), so an incomplete sequence at
// the end of a read is held back until its rest arrives.
void FeedScreen(Terminal* term, const char* bytes, size_t n)
{
    std::string data = term->Partial;
    data.append(bytes, n);
    size_t keep = 0;
    for (size_t back = 1; back <= 3 && back <= data.size(); ++back) {
        unsigned char c = static_cast<unsigned char>(data[data.size() - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (need > back) keep = back;
        break;
    }
    term->Partial = data.substr(data.size() - keep);
    vterm_input_write(term->Vt, data.data(), data.size() - keep);
}

// Reads everything that is available now. True when something arrived.
bool ReadAvailable(Terminal* term)
{
    bool any = false;
    char buf[16384];
    while (!term->Eof) {
        ssize_t n = read(term->Master, buf, sizeof buf);
        if (n > 0) {
            term->Log.append(buf, static_cast<size_t>(n));
            FeedScreen(term, buf, static_cast<size_t>(n));
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        term->Eof = true;  // EIO (or 0): no writer is left on the slave side
    }
    if (any) {
        term->LastOutput = Clock::now();
        FlushReplies(term);
    }
    return any;
}

void Reap(Terminal* term, int options)
{
    if (term->Exited || term->Pid <= 0) return;
    int status = 0;
    pid_t r;
    do {
        r = waitpid(term->Pid, &status, options);
    } while (r < 0 && errno == EINTR);
    if (r == term->Pid) {
        term->Exited = true;
        term->Status = status;
    }
}

// Whether one process sleeps in a call that waits for input, for time or for a child, or
// has ended: 1 asleep, 0 not (running, stopped, in a disk wait or another call), -1 when
// /proc does not tell. Its process group comes back in group.
int ProcessAsleep(pid_t pid, pid_t& group)
{
    std::string dir = "/proc/" + std::to_string(pid);
    std::ifstream statFile(dir + "/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    // After the name in parentheses: state, parent, process group.
    size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return -1;
    char state = stat[close + 2];
    long parent = 0, pgrp = 0;
    if (std::sscanf(stat.c_str() + close + 3, " %ld %ld", &parent, &pgrp) != 2) return -1;
    group = static_cast<pid_t>(pgrp);
    if (state == 'Z' || state == 'X') return 1;  // ended, not yet waited for: draws nothing
    std::ifstream in(dir + "/syscall");
    std::string first;
    if (!(in >> first)) return -1;
    if (first == "running" || state != 'S') return 0;  // S: a sleep that a signal can end
    long call = std::strtol(first.c_str(), nullptr, 10);
    static const long Waiting[] = {
        SYS_read,        SYS_ppoll, SYS_pselect6, SYS_nanosleep, SYS_clock_nanosleep,
        SYS_epoll_pwait, SYS_wait4, SYS_waitid,
#ifdef SYS_poll
        SYS_poll,
#endif
#ifdef SYS_select
        SYS_select,
#endif
#ifdef SYS_epoll_wait
        SYS_epoll_wait,
#endif
    };
    for (long w : Waiting)
        if (call == w) return 1;
    return 0;
}

// Whether the program sleeps: every process of the terminal's foreground job among it and
// its descendants (a sorter it started, the program under a tracer or a shell) asleep in a
// wait. 1 asleep, 0 not, -1 when /proc does not tell. A sleep for room to write is told
// apart by the caller: output is then left to read.
int ProgramAsleep(Terminal* term)
{
    if (term->Exited) return 1;  // nothing more will come
    pid_t foreground = term->Master >= 0 ? tcgetpgrp(term->Master) : -1;
    std::vector<pid_t> todo{term->Pid};
    int seen = 0;
    while (!todo.empty() && seen < 64) {
        pid_t pid = todo.back();
        todo.pop_back();
        ++seen;
        pid_t group = -1;
        int asleep = ProcessAsleep(pid, group);
        if (asleep < 0) return pid == term->Pid ? -1 : 0;  // a child just ended: look again
        if (asleep == 0 && (foreground <= 0 || group == foreground)) return 0;
        std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
        if (!children && pid == term->Pid) return -1;
        long child;
        while (children >> child)
            todo.push_back(static_cast<pid_t>(child));
    }
    return 1;
}

VTermScreenCell GetCell(Terminal* term, int col, int row)
{
    VTermScreenCell cell;
    std::memset(&cell, 0, sizeof cell);
    int rows = 0, cols = 0;
    vterm_get_size(term->Vt, &rows, &cols);
    if (col < 1 || row < 1 || col > cols || row > rows) return cell;
    VTermPos pos;
    pos.row = row - 1;
    pos.col = col - 1;
    vterm_screen_get_cell(term->Screen, pos, &cell);
    return cell;
}

// libvterm colour to VGA index: ANSI indexes swap red/blue bits, RGB matches the VGA palette.
int VgaIndex(const VTermColor& c, bool foreground)
{
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) {
        int idx = c.indexed.idx;
        if (idx >= 16) return 100 + idx;  // a colour of the 256-colour cube: no VGA colour
        static const int AnsiToVga[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
        return AnsiToVga[idx];
    }
    if (VTERM_COLOR_IS_RGB(&c)) {
        static const uint8_t Palette[16][3] = {
            {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
            {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
            {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
            {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
        };
        for (int i = 0; i < 16; ++i)
            if (c.rgb.red == Palette[i][0] && c.rgb.green == Palette[i][1] && c.rgb.blue == Palette[i][2]) return i;
        return -2;  // an RGB colour outside the VGA palette
    }
    return -2;
}

void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The child's environment: ours, without COLORTERM and NO_COLOR, outside any tmux or screen,
// with TERM, a UTF-8 locale (the emulated terminal's own encoding) and the extras.
std::vector<std::string> ChildEnvironment(const LaunchOptions& options)
{
    std::map<std::string, std::string> vars;
    std::vector<std::string> order;
    auto put = [&](const std::string& entry) {
        auto eq = entry.find('=');
        std::string name = entry.substr(0, eq);
        if (!vars.count(name)) order.push_back(name);
        vars[name] = entry;
    };
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        if (name == "COLORTERM" || name == "NO_COLOR" || name == "TERM" || name == "LINES" || name == "COLUMNS" ||
            name == "TMUX" || name == "TMUX_PANE" || name == "STY" || name == "LANG" || name.rfind("LC_", 0) == 0)
            continue;
        put(entry);
    }
    put("LANG=C.UTF-8");
    if (!options.Term.empty()) put("TERM=" + options.Term);
    for (const auto& entry : options.Env)
        put(entry);
    std::vector<std::string> result;
    for (const auto& name : order)
        result.push_back(vars[name]);
    return result;
}

}  // namespace

Terminal* StartProgram(const LaunchOptions& options)
{
    auto* term = new Terminal;
    term->Vt = vterm_new(options.Rows, options.Cols);
    vterm_set_utf8(term->Vt, 1);
    term->Screen = vterm_obtain_screen(term->Vt);
    term->State = vterm_obtain_state(term->Vt);
    vterm_screen_set_callbacks(term->Screen, &ScreenCallbacks, term);
    vterm_screen_enable_altscreen(term->Screen, 1);
    vterm_screen_reset(term->Screen, 1);
    term->LastOutput = Clock::now();

    // Everything the child needs is built before the fork.
    std::vector<std::string> env = ChildEnvironment(options);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args;
    args.push_back(options.Program);
    for (const auto& a : options.Args)
        args.push_back(a);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(options.Rows);
    ws.ws_col = static_cast<unsigned short>(options.Cols);
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) {
        term->Eof = true;
        term->Exited = true;
        term->Status = 127 << 8;
        return term;
    }
    if (pid == 0) {
        // Signal dispositions and mask as a fresh program expects them.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGWINCH})
            signal(s, SIG_DFL);
        if (!options.Directory.empty() && chdir(options.Directory.c_str()) != 0) _exit(126);
        if (options.InChild) options.InChild();
        execve(options.Program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    term->Pid = pid;
    term->Master = master;
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    return term;
}

void StopProgram(Terminal* term)
{
    if (!term) return;
    if (!term->Exited && term->Pid > 0) {
        kill(-term->Pid, SIGKILL);  // its session: the program and any child it started
        kill(term->Pid, SIGKILL);
        Reap(term, 0);
    }
    if (term->Master >= 0) close(term->Master);
    if (term->Vt) vterm_free(term->Vt);
    delete term;
}

void SendKeys(Terminal* term, const std::string& bytes) { WriteMaster(term, bytes.data(), bytes.size()); }

void Pump(Terminal* term)
{
    ReadAvailable(term);
    Reap(term, WNOHANG);
    if (term->Exited) ReadAvailable(term);  // what it wrote just before it ended
}

bool WaitUntil(Terminal* term, const std::function<bool()>& done, int timeoutMs)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Pump(term);
        if (done()) return true;
        auto now = Clock::now();
        if (now >= deadline) return false;
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
        int step = left < 20 ? left + 1 : 20;
        if (term->Eof) {
            poll(nullptr, 0, step);  // nothing left to read: wait for the exit to be seen
        } else {
            pollfd p{term->Master, POLLIN, 0};
            poll(&p, 1, step);
        }
    }
}

bool WaitUntilDrawn(Terminal* term, const std::function<bool()>& done, int timeoutMs)
{
    return WaitUntil(
        term,
        [&] {
            if (!done()) return false;
            if (term->Eof) return true;  // everything it wrote has been read
            int asleep = ProgramAsleep(term);
            if (asleep < 0) return Clock::now() - term->LastOutput >= std::chrono::milliseconds(100);
            // Asleep and nothing left: a read that finds nothing first takes in what the
            // pseudo-terminal still holds, so all that came before the sleep is on the screen.
            // Output still to read means it slept for room to write.
            return asleep == 1 && !ReadAvailable(term);
        },
        timeoutMs);
}

bool WaitForText(Terminal* term, const std::string& text, int row, int timeoutMs)
{
    return WaitUntil(
        term,
        [&] {
            if (row > 0) return RowText(term, row).find(text) != std::string::npos;
            return ScreenText(term).find(text) != std::string::npos;
        },
        timeoutMs);
}

namespace {

// What /proc tells of the program's main process between two looks: whether it sleeps in a
// call that waits for input, how often it has been switched out, what it has read.
struct InputWaitLook {
    bool Waiting = false;
    long long Switches = -1;
    long long Read = -1;
};

InputWaitLook LookAtInputWait(pid_t pid)
{
    InputWaitLook look;
    std::string dir = "/proc/" + std::to_string(pid);
    look.Read = BytesReadBy(pid);
    std::ifstream status(dir + "/status");
    std::string line;
    long long voluntary = -1, involuntary = -1;
    while (std::getline(status, line)) {
        std::sscanf(line.c_str(), "voluntary_ctxt_switches: %lld", &voluntary);
        std::sscanf(line.c_str(), "nonvoluntary_ctxt_switches: %lld", &involuntary);
        if (line.rfind("State:", 0) == 0 && line.find("(sleeping)") == std::string::npos) return look;
    }
    if (voluntary < 0 || involuntary < 0) return look;
    look.Switches = voluntary + involuntary;
    std::ifstream in(dir + "/syscall");
    std::string first;
    if (!in.is_open()) {  // closed to this process (ptrace rules): any sleep, then
        look.Waiting = true;
        return look;
    }
    if (!(in >> first) || first == "running") return look;
    long call = std::strtol(first.c_str(), nullptr, 10);
    static const long ForInput[] = {
        SYS_read,       SYS_ppoll, SYS_pselect6, SYS_epoll_pwait,
#ifdef SYS_poll
        SYS_poll,
#endif
#ifdef SYS_select
        SYS_select,
#endif
#ifdef SYS_epoll_wait
        SYS_epoll_wait,
#endif
    };
    for (long c : ForInput)
        look.Waiting = look.Waiting || call == c;
    return look;
}

}  // namespace

long long BytesReadBy(pid_t pid)
{
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string name;
    long long value = -1;
    while (io >> name >> value)
        if (name == "rchar:") return value;
    return -1;
}

long long BytesRead(Terminal* term) { return BytesReadBy(term->Pid); }

bool WaitInputTaken(Terminal* term, int quietMs, int timeoutMs)
{
    InputWaitLook first;
    auto since = Clock::now();
    return WaitUntil(
        term,
        [&] {
            if (term->Eof || term->Exited) return true;
            InputWaitLook now = LookAtInputWait(term->Pid);
            bool same = now.Waiting && first.Waiting && now.Switches == first.Switches && now.Read == first.Read;
            if (!same) {
                first = now;
                since = Clock::now();
                return false;
            }
            return Clock::now() - since >= std::chrono::milliseconds(quietMs);
        },
        timeoutMs);
}

bool SendLoneEsc(Terminal* term, int escDelayMs)
{
    int quiet = escDelayMs + 35;
    if (!WaitInputTaken(term, quiet)) return false;  // so that what it reads next is the Esc
    long long before = BytesRead(term);
    SendKeys(term, "\x1b");
    if (before >= 0 && !WaitUntil(term, [&] { return BytesRead(term) != before; })) return false;
    return WaitInputTaken(term, quiet, 15000 + escDelayMs);
}

void Settle(Terminal* term, int quietMs, int maxMs)
{
    Pump(term);
    auto start = Clock::now();
    auto quietSince = Clock::now();
    WaitUntil(
        term,
        [&] {
            auto now = Clock::now();
            if (term->LastOutput > quietSince) quietSince = term->LastOutput;
            // Still at work (or not yet woken by the keys just sent): not quiet yet.
            if (!term->Eof && ProgramAsleep(term) == 0) quietSince = now;
            if (now - quietSince >= std::chrono::milliseconds(quietMs)) return true;
            return now - start >= std::chrono::milliseconds(maxMs);
        },
        maxMs + 1000);
}

std::string RowText(Terminal* term, int row)
{
    int rows = 0, cols = 0;
    vterm_get_size(term->Vt, &rows, &cols);
    std::string out;
    for (int col = 1; col <= cols; ++col) {
        VTermScreenCell cell = GetCell(term, col, row);
        if (cell.chars[0] == static_cast<uint32_t>(-1)) continue;  // right half of a wide char
        if (cell.chars[0] == 0) {
            out += ' ';
            continue;
        }
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i)
            AppendUtf8(out, cell.chars[i]);
    }
    return out;
}

std::string ScreenText(Terminal* term)
{
    int rows = 0, cols = 0;
    vterm_get_size(term->Vt, &rows, &cols);
    std::string out;
    for (int row = 1; row <= rows; ++row) {
        if (row > 1) out += '\n';
        out += RowText(term, row);
    }
    return out;
}

uint32_t CellChar(Terminal* term, int col, int row)
{
    uint32_t c = GetCell(term, col, row).chars[0];
    return c == 0 ? 32 : c;
}

int CellFg(Terminal* term, int col, int row) { return VgaIndex(GetCell(term, col, row).fg, true); }

int CellBg(Terminal* term, int col, int row) { return VgaIndex(GetCell(term, col, row).bg, false); }

bool CellReverse(Terminal* term, int col, int row) { return GetCell(term, col, row).attrs.reverse; }

bool CellBold(Terminal* term, int col, int row) { return GetCell(term, col, row).attrs.bold; }

bool CellUnderline(Terminal* term, int col, int row)
{
    return GetCell(term, col, row).attrs.underline != VTERM_UNDERLINE_OFF;
}

void CursorPosition(Terminal* term, int& col, int& row)
{
    VTermPos pos;
    vterm_state_get_cursorpos(term->State, &pos);
    col = pos.col + 1;
    row = pos.row + 1;
}

bool CursorVisible(Terminal* term) { return term->CursorShown; }
bool AltScreenOn(Terminal* term) { return term->AltScreen; }
int CursorShape(Terminal* term) { return term->Shape; }
bool MouseReportingOn(Terminal* term) { return term->Mouse != VTERM_PROP_MOUSE_NONE; }

const std::string& OutputLog(Terminal* term) { return term->Log; }
void ClearOutputLog(Terminal* term) { term->Log.clear(); }

void ResizeTerminal(Terminal* term, int cols, int rows)
{
    Pump(term);
    vterm_set_size(term->Vt, rows, cols);
    if (term->Master >= 0) {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        ioctl(term->Master, TIOCSWINSZ, &ws);  // the kernel sends SIGWINCH to the program
    }
}

void SendSignal(Terminal* term, int signal)
{
    if (!term->Exited && term->Pid > 0) kill(term->Pid, signal);
}

void SignalForeground(Terminal* term, int signal)
{
    pid_t group = term->Master >= 0 ? tcgetpgrp(term->Master) : -1;
    if (group > 0) kill(-group, signal);
}

bool WaitExitUnread(Terminal* term, int timeoutMs)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!term->Exited && Clock::now() < deadline) {
        Reap(term, WNOHANG);
        if (!term->Exited) poll(nullptr, 0, 10);
    }
    return term->Exited;
}

bool WaitExit(Terminal* term, int timeoutMs)
{
    return WaitUntil(
        term, [&] { return term->Exited; }, timeoutMs);
}

int ExitCode(Terminal* term)
{
    if (!term->Exited || !WIFEXITED(term->Status)) return -1;
    return WEXITSTATUS(term->Status);
}

int TermSignal(Terminal* term)
{
    if (!term->Exited || !WIFSIGNALED(term->Status)) return 0;
    return WTERMSIG(term->Status);
}

bool PtyModes(Terminal* term, termios& modes) { return term->Master >= 0 && tcgetattr(term->Master, &modes) == 0; }

bool PtySize(Terminal* term, int& cols, int& rows)
{
    winsize ws{};
    if (term->Master < 0 || ioctl(term->Master, TIOCGWINSZ, &ws) != 0) return false;
    cols = ws.ws_col;
    rows = ws.ws_row;
    return true;
}

std::string MakeTempDir(const std::string& tag)
{
    const char* base = getenv("TMPDIR");
    std::string root = (base && *base) ? base : "/tmp";
    std::string clean;
    for (char c : tag)
        clean += (std::isalnum(static_cast<unsigned char>(c)) || c == '-') ? c : '_';
    std::string pattern = root + "/albry-" + clean + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return {};
    return std::string(buf.data());
}

namespace {
std::string ProgramDir = ALBRY_BIN_DIR;
}  // namespace

std::string BinPath(const std::string& program) { return ProgramDir + "/" + program; }

void UseProgramsFrom(const std::string& dir) { ProgramDir = dir; }
