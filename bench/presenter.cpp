// The presenter against ncurses: the same screens, each on its own pseudo-terminal, with
// the bytes each sends for every step and the processor time per step.
#include <curses.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/presenter_scenes.h"
#include "platform/codepage.h"
#include "platform/presenter.h"
#include "platform/screen_buffer.h"
#include "platform/terminal.h"

namespace {

// Marks the end of a step in the output; no terminal acts on a DCS it does not know.
const std::string Marker = "\033PM\033\\";

// Reads the master side of a pseudo-terminal all the time and keeps what arrives.
struct Tap {
    int Master = -1;
    int Slave = -1;
    std::mutex Lock;
    std::condition_variable Arrived;
    // Output since the last EndStep; the reader thread and EndStep both touch it, so each access
    // holds Lock.
    std::string Log;
    // Guarded by Lock, and looked at by the reader before each read.
    bool Stop = false;
    std::thread Reader;

    // Opens an 80 x 25 pseudo-terminal and starts the reader. The thread keeps a pointer to this
    // object, so the Tap must stay in place until Close has joined it.
    void Open()
    {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        if (openpty(&Master, &Slave, nullptr, nullptr, &ws) != 0) {
            std::perror("openpty");
            std::exit(1);
        }
        Reader = std::thread([this] {
            char buf[65536];
            for (;;) {
                pollfd p{Master, POLLIN, 0};
                // The timeout lets the reader notice Stop within about 20 ms even when nothing is
                // being written.
                int ready = poll(&p, 1, 20);
                {
                    std::lock_guard<std::mutex> guard(Lock);
                    if (Stop) break;
                }
                if (ready <= 0) continue;
                ssize_t n = read(Master, buf, sizeof buf);
                std::lock_guard<std::mutex> guard(Lock);
                if (n <= 0) break;
                Log.append(buf, static_cast<size_t>(n));
                Arrived.notify_all();
            }
        });
    }

    // Writes a marker after the step and returns the bytes the step sent.
    size_t EndStep(int fd)
    {
        size_t start;
        {
            std::lock_guard<std::mutex> guard(Lock);
            // The length before the marker is written; the wait below asks for at least a marker's
            // worth of bytes beyond it.
            start = Log.size();
        }
        ssize_t ignored = write(fd, Marker.data(), Marker.size());
        (void)ignored;
        std::unique_lock<std::mutex> guard(Lock);
        // A marker can arrive split over several reads, so the wait ends only when the log is long
        // enough and its tail is the whole marker. Because the terminal keeps the order of writes,
        // everything the step sent before it has then arrived too.
        Arrived.wait(guard, [&] {
            return Log.size() >= start + Marker.size() &&
                   Log.compare(Log.size() - Marker.size(), Marker.size(), Marker) == 0;
        });
        // All bytes since the last clear, less the 5 of the marker: a log of 105 bytes means the
        // step sent 100.
        size_t bytes = Log.size() - Marker.size();
        Log.clear();
        return bytes;
    }

    // Joins the reader before closing the descriptors, since it may still be polling Master.
    void Close()
    {
        {
            std::lock_guard<std::mutex> guard(Lock);
            Stop = true;
        }
        Reader.join();
        close(Slave);
        close(Master);
    }
};

// One named change to the screen; the drawing only alters memory, and the caller then presents it.
struct Step {
    const char* Name;
    std::function<void()> Draw;  // changes the text buffer and the cursor
};

// The order matters: each step draws over what the one before left, so its bytes measure the
// difference between the two screens. The clock step turns the 6 in column 9 of "12:34:56", which
// starts in column 2, into a 7, and main picks that step out by its index, 3.
std::vector<Step> Steps()
{
    return {
        {"main screen from scratch",
         [] {
             Scenes::MainScreen();
             ScreenCursor = {1, 1, 14, 0};
         }},
        {"record card replaced",
         [] {
             Scenes::Card(1);
             ScreenCursor = {16, 9, 6, 7};
         }},
        {"one character typed into a field",
         [] {
             Scenes::TypeChar('M');
             ScreenCursor.Col = 17;
         }},
        {"one changed cell (clock)", [] { Scenes::Put(9, 25, 0x4E, "7"); }},
        {"a page of the listing",
         [] {
             Scenes::ListingPage(0);
             ScreenCursor = {1, 1, 14, 0};
         }},
        {"the next page of the listing", [] { Scenes::ListingPage(1); }},
    };
}

// Counts only the calling thread, so neither the Tap's reader thread nor time spent blocked goes
// into a step's figure.
double ThreadCpuUs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

// Both vectors run parallel to Steps(): Bytes comes from the first round alone, CpuUs is the mean
// over all rounds.
struct Figures {
    std::vector<size_t> Bytes;
    std::vector<double> CpuUs;
};

constexpr int Rounds = 200;

// The presenter on a pseudo-terminal that stands in as standard input and output.
Figures RunPresenter(bool trueColour)
{
    if (trueColour)
        setenv("COLORTERM", "truecolor", 1);
    else
        unsetenv("COLORTERM");
    Tap tap;
    tap.Open();
    // Replaces the process's own standard input and output; main holds duplicates of both and puts
    // them back after the runs.
    dup2(tap.Slave, STDIN_FILENO);
    dup2(tap.Slave, STDOUT_FILENO);
    if (!TerminalStart()) {
        std::fprintf(stderr, "bench_presenter: no terminal\n");
        std::exit(1);
    }
    PresentScreen();
    // Takes the start-up output out of the log, so that it is not charged to the first step.
    tap.EndStep(STDOUT_FILENO);
    std::vector<Step> steps = Steps();
    Figures f;
    f.Bytes.assign(steps.size(), 0);
    f.CpuUs.assign(steps.size(), 0);
    for (int round = 0; round < Rounds; ++round) {
        ConsoleClear();  // each round starts from a cleared screen
        // The bytes of the clearing are dropped here as well.
        tap.EndStep(STDOUT_FILENO);
        for (size_t i = 0; i < steps.size(); ++i) {
            double t0 = ThreadCpuUs();
            steps[i].Draw();
            PresentScreen();
            // The clock is read before EndStep, which keeps the marker and the wait for it out of
            // the figure.
            f.CpuUs[i] += ThreadCpuUs() - t0;
            size_t bytes = tap.EndStep(STDOUT_FILENO);
            if (round == 0) f.Bytes[i] = bytes;
        }
    }
    TerminalRestore();
    // Waits until the restoring output has been read, so that the reader is not stopped in the
    // middle of it.
    tap.EndStep(STDOUT_FILENO);
    for (double& us : f.CpuUs)
        us /= Rounds;
    tap.Close();
    return f;
}

// ncurses given the same cells: every cell of the buffer put into stdscr, then refresh.
Figures RunNcurses()
{
    Tap tap;
    tap.Open();
    // Each stream gets its own duplicate, so fclose leaves tap.Slave open for EndStep and for
    // Close.
    FILE* out = fdopen(dup(tap.Slave), "w");
    FILE* in = fdopen(dup(tap.Slave), "r");
    unsetenv("COLORTERM");
    SCREEN* screen = newterm("xterm-256color", out, in);
    set_term(screen);
    raw();
    noecho();
    start_color();
    // VGA numbers have blue in bit 0 and red in bit 2, ANSI the other way round, so the table
    // swaps these bits: 1 becomes 4, 14 becomes 11, and 2 stays 2.
    constexpr int VgaToAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    // One pair for each attribute byte, moved up by one because pair 0 is reserved for the default
    // colours. Attribute 0x1E uses pair 31: foreground 14 maps to 11, background 1 to 4.
    for (int a = 0; a < 256; ++a)
        init_pair(static_cast<short>(a + 1), static_cast<short>(VgaToAnsi[a & 15]),
                  static_cast<short>(VgaToAnsi[a >> 4]));
    auto copyScreen = [] {
        for (int row = 0; row < BufferRows; ++row)
            for (int col = 0; col < ScreenColumns; ++col) {
                int at = (row * ScreenColumns + col) * 2;
                // setcchar takes a zero-terminated wide string, hence the second element.
                wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(TextBuffer[at])), 0};
                cchar_t cell;
                setcchar(&cell, text, A_NORMAL, static_cast<short>(TextBuffer[at + 1] + 1), nullptr);
                mvadd_wch(row, col, &cell);
            }
        // A start line past the end line means a hidden cursor: 14 and 0 hide it, 6 and 7 show it.
        bool shown = ScreenCursor.StartLine <= ScreenCursor.EndLine;
        curs_set(shown ? 1 : 0);
        // Comes after the cells, since mvadd_wch moves the cursor too; ncurses counts from 0,
        // ScreenCursor from 1.
        move(ScreenCursor.Row - 1, ScreenCursor.Col - 1);
        refresh();
        fflush(stdout);
    };
    refresh();
    fflush(out);
    tap.EndStep(tap.Slave);
    std::vector<Step> steps = Steps();
    Figures f;
    f.Bytes.assign(steps.size(), 0);
    f.CpuUs.assign(steps.size(), 0);
    for (int round = 0; round < Rounds; ++round) {
        BlankTextBuffer();
        ScreenCursor = {1, 1, 14, 0};
        copyScreen();
        fflush(out);
        // Makes the next refresh clear the terminal and repaint all of it; EndStep then discards
        // those bytes.
        clearok(curscr, TRUE);  // each round starts from a cleared screen
        refresh();
        fflush(out);
        tap.EndStep(tap.Slave);
        for (size_t i = 0; i < steps.size(); ++i) {
            double t0 = ThreadCpuUs();
            steps[i].Draw();
            copyScreen();
            // The marker goes straight to the descriptor, so output still held in this stream
            // would land behind it and count towards the next step.
            fflush(out);
            f.CpuUs[i] += ThreadCpuUs() - t0;
            size_t bytes = tap.EndStep(tap.Slave);
            if (round == 0) f.Bytes[i] = bytes;
        }
    }
    endwin();
    fflush(out);
    tap.EndStep(tap.Slave);
    // The screen goes before the two streams it was created on.
    delscreen(screen);
    fclose(out);
    fclose(in);
    for (double& us : f.CpuUs)
        us /= Rounds;
    tap.Close();
    return f;
}

}  // namespace

int main()
{
    std::setlocale(LC_ALL, "C.UTF-8");
    setenv("TERM", "xterm-256color", 1);
    unsetenv("NO_COLOR");
    // Taken before any run redirects descriptor 1, so the results reach the real output whatever
    // standard output points to.
    int report = dup(STDOUT_FILENO);
    FILE* results = fdopen(report, "w");
    int savedIn = dup(STDIN_FILENO);

    Figures curses = RunNcurses();
    Figures ours = RunPresenter(false);
    Figures exact = RunPresenter(true);
    dup2(savedIn, STDIN_FILENO);
    dup2(report, STDOUT_FILENO);

    std::vector<Step> steps = Steps();
    std::fprintf(results, "%-36s %10s %10s %10s %12s %12s\n", "step", "presenter", "ncurses", "truecolor",
                 "cpu us ours", "cpu us curses");
    for (size_t i = 0; i < steps.size(); ++i)
        std::fprintf(results, "%-36s %10zu %10zu %10zu %12.1f %12.1f\n", steps[i].Name, ours.Bytes[i], curses.Bytes[i],
                     exact.Bytes[i], ours.CpuUs[i], curses.CpuUs[i]);
    bool ok = true;
    for (size_t i = 0; i < steps.size(); ++i) {
        // A step for which ncurses sent nothing gets ratio 0 instead of a division by zero.
        double ratio = curses.Bytes[i] ? static_cast<double>(ours.Bytes[i]) / curses.Bytes[i] : 0;
        std::fprintf(results, "RESULT\tPresenter bytes: %s\t%zu\tbytes\t<= ncurses (%zu)\t%.2f\n", steps[i].Name,
                     ours.Bytes[i], curses.Bytes[i], ratio);
        // Only the run without 24-bit colour is held to the ncurses byte counts.
        ok = ok && ours.Bytes[i] <= curses.Bytes[i];
    }
    for (size_t i = 0; i < steps.size(); ++i)
        std::fprintf(results, "RESULT\tPresenter bytes, 24-bit colour: %s\t%zu\tbytes\t-\t-\n", steps[i].Name,
                     exact.Bytes[i]);
    std::fprintf(results, "RESULT\tPresenter bytes: a single changed cell\t%zu\tbytes\t<= 24\t-\n", ours.Bytes[3]);
    ok = ok && ours.Bytes[3] <= 24;
    for (size_t i = 0; i < steps.size(); ++i) {
        double ratio = curses.CpuUs[i] > 0 ? ours.CpuUs[i] / curses.CpuUs[i] : 0;
        std::fprintf(results, "RESULT\tPresenter processor time: %s\t%.1f\tus\t-\t%.2f\n", steps[i].Name, ours.CpuUs[i],
                     ratio);
    }
    if (!ok) std::fprintf(results, "bench_presenter: a byte goal is missed\n");
    std::fclose(results);
    return 0;
}
