// The presenter end to end: screendemo on a pseudo-terminal, the screen read through libvterm.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <termios.h>

#include <csignal>
#include <cstring>

#include "platform/codepage.h"
#include "tests/harness/screen_harness.h"
#include "tests/output_bytes.h"

namespace {

struct Demo {
    Terminal* Term = nullptr;
    Demo(const std::string& scene, std::vector<std::string> env = {}, const std::string& termName = "xterm-256color",
         int cols = 80, int rows = 25)
    {
        LaunchOptions o;
        o.Program = BinPath("screendemo");
        o.Args = {scene};
        o.Env = std::move(env);
        o.Term = termName;
        o.Cols = cols;
        o.Rows = rows;
        Term = StartProgram(o);
    }
    ~Demo() { StopProgram(Term); }
};

struct ColourMode {
    const char* Name;
    std::vector<std::string> Env;
};

const ColourMode ColourModes[] = {
    {"ansi", {}},
    {"truecolor", {"COLORTERM=truecolor"}},
    {"24bit", {"COLORTERM=24bit"}},
};

TEST(PresenterScreen, EveryCharacterAppearsAsItsGlyph)
{
    for (const ColourMode& mode : ColourModes) {
        SCOPED_TRACE(mode.Name);
        Demo demo("chars", mode.Env);
        Terminal* t = demo.Term;
        ASSERT_TRUE(WaitForText(t, "CHARS", 25)) << ScreenText(t);
        for (int b = 0; b < 256; ++b) {
            int col = b % 32 + 1;
            int row = b / 32 + 2;
            EXPECT_EQ(CellChar(t, col, row), static_cast<uint32_t>(Cp437ToUnicode(static_cast<uint8_t>(b))))
                << "byte " << b;
            EXPECT_EQ(CellFg(t, col, row), 7) << "byte " << b;
            EXPECT_EQ(CellBg(t, col, row), 0) << "byte " << b;
        }
        // No byte of the text reaches the terminal as a control character other than ESC
        // sequences, CR, LF and BS of the presenter's own cursor moves.
        for (unsigned char c : OutputLog(t))
            EXPECT_TRUE(c >= 32 || c == 27 || c == '\r' || c == '\n' || c == '\b') << int(c);
        SendKeys(t, "x");
        ASSERT_TRUE(WaitExit(t));
        EXPECT_EQ(ExitCode(t), 0);
    }
}

TEST(PresenterScreen, AllColourPairsAppearAsDrawn)
{
    for (const ColourMode& mode : ColourModes) {
        SCOPED_TRACE(mode.Name);
        Demo demo("colours", mode.Env);
        Terminal* t = demo.Term;
        ASSERT_TRUE(WaitForText(t, "COLOURS", 25));
        for (int bg = 0; bg < 16; ++bg)
            for (int fg = 0; fg < 16; ++fg) {
                ASSERT_EQ(CellChar(t, fg + 1, bg + 2), static_cast<uint32_t>('A' + fg));
                EXPECT_EQ(CellFg(t, fg + 1, bg + 2), fg) << fg << " on " << bg;
                EXPECT_EQ(CellBg(t, fg + 1, bg + 2), bg) << fg << " on " << bg;
                EXPECT_FALSE(CellBold(t, fg + 1, bg + 2));
            }
        bool exact = OutputLog(t).find("38;2;170;85;0") != std::string::npos;
        EXPECT_EQ(exact, !mode.Env.empty());
        EXPECT_EQ(OutputLog(t).find("\033[5m"), std::string::npos);  // never blinking
    }
}

TEST(PresenterScreen, MonochromeWithoutColours)
{
    const ColourMode cases[] = {
        {"NO_COLOR", {"NO_COLOR=1"}},
        {"vt220 has no colours", {"TERM=vt220"}},
    };
    for (const ColourMode& mode : cases) {
        SCOPED_TRACE(mode.Name);
        Demo demo("colours", mode.Env);
        Terminal* t = demo.Term;
        ASSERT_TRUE(WaitForText(t, "COLOURS", 25));
        struct Look {
            int Fg, Bg;
            bool Bold, Underline, Reverse;
        };
        const Look looks[] = {
            {7, 0, false, false, false}, {15, 0, true, false, false}, {1, 0, false, true, false},
            {9, 0, true, true, false},   {0, 7, false, false, true},  {14, 1, true, false, false},
            {7, 8, false, false, false},
        };
        for (const Look& l : looks) {
            SCOPED_TRACE(testing::Message() << l.Fg << " on " << l.Bg);
            int col = l.Fg + 1, row = l.Bg + 2;
            EXPECT_EQ(CellBold(t, col, row), l.Bold);
            EXPECT_EQ(CellUnderline(t, col, row), l.Underline);
            EXPECT_EQ(CellReverse(t, col, row), l.Reverse);
            EXPECT_EQ(CellFg(t, col, row), -1);
            EXPECT_EQ(CellBg(t, col, row), -1);
        }
        // Black on black cannot be seen on a monochrome screen.
        EXPECT_EQ(CellChar(t, 1, 2), 32u);
        EXPECT_EQ(CellChar(t, 2, 2), U'B');
    }
}

TEST(PresenterScreen, CursorShapesAndVisibility)
{
    Demo demo("cursor");
    Terminal* t = demo.Term;
    int col = 0, row = 0;
    ASSERT_TRUE(WaitForText(t, "CURSOR 1", 25));
    ASSERT_TRUE(WaitUntil(t, [&] { return CursorVisible(t); }));
    CursorPosition(t, col, row);
    EXPECT_EQ(col, 10);
    EXPECT_EQ(row, 5);
    EXPECT_EQ(CursorShape(t), 1);
    SendKeys(t, "x");
    ASSERT_TRUE(WaitForText(t, "CURSOR 2", 25));
    ASSERT_TRUE(WaitUntil(t, [&] { return CursorShape(t) == 2; }));
    CursorPosition(t, col, row);
    EXPECT_EQ(col, 20);
    EXPECT_EQ(row, 6);
    EXPECT_TRUE(CursorVisible(t));
    SendKeys(t, "x");
    ASSERT_TRUE(WaitForText(t, "CURSOR 3", 25));
    EXPECT_TRUE(WaitUntil(t, [&] { return !CursorVisible(t); }));
    SendKeys(t, "x");
    ASSERT_TRUE(WaitExit(t));
}

void ExpectMainScreen(Terminal* t)
{
    // The whole frame, up to the cursor sequences after its last cell.
    WaitUntilDrawn(t, [&] { return CellChar(t, 80, 24) == 0x2518u && CellBg(t, 80, 25) == 4; });
    SCOPED_TRACE(ScreenText(t));
    EXPECT_EQ(CellChar(t, 1, 4), 0x250Cu);
    EXPECT_EQ(CellChar(t, 80, 24), 0x2518u);
    EXPECT_EQ(CellChar(t, 80, 1), 0x25A0u);
    EXPECT_EQ(CellBg(t, 80, 25), 4);
    EXPECT_NE(RowText(t, 9).find("Miles Davis"), std::string::npos);
}

// Terminals as the presenter meets them: TERM, and whether tmux or screen is in between.
struct Setting {
    const char* Name;
    const char* Term;
    std::vector<std::string> Env;
    bool Repeats;  // REP may be used at all
};

const Setting Settings[] = {
    {"xterm", "xterm-256color", {}, true},
    {"tmux claiming xterm", "xterm-256color", {"TMUX=/tmp/tmux-0/default,1,0"}, true},
    {"tmux", "tmux-256color", {}, true},
    {"screen", "screen-256color", {}, false},
    {"screen claiming xterm", "xterm-256color", {"STY=1.pts-0.host"}, false},
    {"screen started inside tmux", "screen-256color", {"TMUX=/tmp/tmux-0/default,1,0", "STY=1.pts-0.host"}, false},
};

TEST(PresenterScreen, OneChangedCellSendsAHandfulOfBytes)
{
    for (const Setting& setting : Settings) {
        SCOPED_TRACE(setting.Name);
        Demo demo("onecell", setting.Env, setting.Term);
        Terminal* t = demo.Term;
        ASSERT_TRUE(WaitForText(t, "ONECELL 1", 25));
        EXPECT_NE(RowText(t, 2).find("ALBRY"), std::string::npos);
        SendKeys(t, "x");
        ASSERT_TRUE(WaitForText(t, "ONECELL 2", 25));
        Settle(t);
        ClearOutputLog(t);
        SendKeys(t, "x");
        ASSERT_TRUE(WaitUntil(t, [&] { return CellChar(t, 40, 12) == U'X'; }));
        Settle(t);
        EXPECT_LE(OutputLog(t).size(), 24u) << OutputLog(t).substr(1);
        EXPECT_EQ(CellFg(t, 40, 12), 15);
        EXPECT_EQ(CellBg(t, 40, 12), 1);
        EXPECT_EQ(CellChar(t, 39, 12), 32u);
        EXPECT_EQ(CellBg(t, 39, 12), 1);
    }
}

// tmux repeats only an ASCII character; screen does not repeat at all. Frames and the
// banner are runs of line-drawing characters and squares: they are written out.
TEST(PresenterScreen, RepeatOnlyEverRepeatsAPlainAsciiCharacter)
{
    for (const Setting& setting : Settings) {
        SCOPED_TRACE(setting.Name);
        Demo demo("wait", setting.Env, setting.Term);
        Terminal* t = demo.Term;
        ASSERT_TRUE(WaitForText(t, "READY", 25));
        ExpectMainScreen(t);
        EXPECT_EQ(output_bytes::FirstFault(OutputLog(t), false), "");
        if (setting.Repeats)
            EXPECT_GT(output_bytes::RepeatCount(OutputLog(t)), 0);  // the blank runs
        else
            EXPECT_EQ(output_bytes::RepeatCount(OutputLog(t)), 0);
        SendKeys(t, "q");
        ASSERT_TRUE(WaitExit(t));
    }
}

// Outside UTF-8 only ASCII goes out: line drawing through the alternate character set where
// the description has a usable one (vt220's switches carry padding, ansi's set lies in the
// upper half), an ASCII stand-in for every other byte.
TEST(PresenterScreen, NonUtf8LocaleGetsLineDrawingAndAsciiStandIns)
{
    struct Case {
        const char* Name;
        const char* Term;
        std::vector<std::string> Env;
        bool LineSet;
    };
    const Case cases[] = {
        {"LANG=C, xterm", "xterm-256color", {"LANG=C"}, true},
        {"LC_ALL=POSIX over a UTF-8 LANG", "xterm-256color", {"LC_ALL=POSIX"}, true},
        {"Latin-1 locale", "xterm-256color", {"LANG=en_US.ISO-8859-1"}, true},
        {"vt220", "vt220", {"LANG=C"}, true},
        {"tmux: shift out to G1, which holds the full block too", "tmux-256color", {"LANG=C"}, true},
        {"ansi", "ansi", {"LANG=C"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Demo demo("chars", c.Env, c.Term);
        Terminal* t = demo.Term;
        ASSERT_TRUE(WaitForText(t, "CHARS", 25)) << ScreenText(t);
        for (int b = 0; b < 256; ++b) {
            auto byte = static_cast<uint8_t>(b);
            char letter = Cp437LineLetter(byte);
            uint32_t drawn = c.LineSet && letter ? output_bytes::LineDrawingGlyph(letter) : 0;
            if (letter == '0' && std::strcmp(c.Term, "tmux-256color") == 0)
                drawn = U'0';  // libvterm has no picture for it; tmux shows a block
            uint32_t expected = drawn ? drawn : static_cast<uint32_t>(Cp437AsciiStandIn(byte));
            EXPECT_EQ(CellChar(t, b % 32 + 1, b / 32 + 2), expected) << "byte " << b;
        }
        EXPECT_EQ(output_bytes::FirstFault(OutputLog(t), true), "");
        EXPECT_EQ(OutputLog(t).find("$<"), std::string::npos);  // no padding sent
        SendKeys(t, "x");
        ASSERT_TRUE(WaitExit(t));
        EXPECT_EQ(ExitCode(t), 0);
        // The normal character set is back for the shell's text.
        EXPECT_TRUE(WaitForText(t, "screendemo ended")) << ScreenText(t);
    }
}

TEST(PresenterScreen, LocaleNamedButNotInstalledStillTellsItsEncoding)
{
    Demo demo("chars", {"LANG=xx_YY.UTF-8"});
    Terminal* t = demo.Term;
    ASSERT_TRUE(WaitForText(t, "CHARS", 25));
    EXPECT_EQ(CellChar(t, 32, 7), 0x2510u);  // byte 191
    SendKeys(t, "x");
    ASSERT_TRUE(WaitExit(t));
}

TEST(PresenterScreen, SmallWindowNoticeAndRedrawAfterResize)
{
    Demo demo("wait", {}, "xterm-256color", 70, 20);
    Terminal* t = demo.Term;
    auto notice80x25 = [&] { return ScreenText(t).find("at least 80 x 25") != std::string::npos; };
    ASSERT_TRUE(WaitUntilDrawn(t, notice80x25)) << ScreenText(t);
    EXPECT_NE(OutputLog(t).find("\033[8;25;80t"), std::string::npos);
    const std::string notice = "The window is 70 x 20; screendemo needs at least 80 x 25.";
    EXPECT_EQ(RowText(t, 10).find(notice), (70 - notice.size()) / 2) << ScreenText(t);
    EXPECT_NE(RowText(t, 11).find("or press Q to quit."), std::string::npos);
    ResizeTerminal(t, 80, 25);
    ASSERT_TRUE(WaitForText(t, "READY", 25)) << ScreenText(t);
    ExpectMainScreen(t);
    EXPECT_TRUE(CursorVisible(t));

    ResizeTerminal(t, 60, 20);
    ASSERT_TRUE(WaitUntilDrawn(t, notice80x25));
    EXPECT_EQ(ScreenText(t).find("READY"), std::string::npos);
    EXPECT_FALSE(CursorVisible(t));

    ResizeTerminal(t, 100, 30);
    ASSERT_TRUE(WaitForText(t, "READY", 25));
    ExpectMainScreen(t);
    EXPECT_EQ(CellChar(t, 81, 4), 32u);
    EXPECT_EQ(CellBg(t, 100, 10), -1);
    EXPECT_EQ(RowText(t, 26), std::string(100, ' '));
    ClearOutputLog(t);
    SendKeys(t, "q");
    ASSERT_TRUE(WaitExit(t));
    // Asked back to the size it had at the start.
    EXPECT_NE(OutputLog(t).find("\033[8;20;70t"), std::string::npos);
}

void ExpectRawModes(Terminal* t)
{
    termios modes{};
    ASSERT_TRUE(PtyModes(t, modes));
    EXPECT_FALSE(modes.c_lflag & (ECHO | ICANON | ISIG | IEXTEN));
    EXPECT_FALSE(modes.c_iflag & (IXON | ICRNL));
}

void ExpectRestored(Terminal* t)
{
    EXPECT_FALSE(AltScreenOn(t));
    EXPECT_TRUE(CursorVisible(t));
    EXPECT_FALSE(MouseReportingOn(t));
    EXPECT_EQ(CursorShape(t), 1);
    termios modes{};
    ASSERT_TRUE(PtyModes(t, modes));
    EXPECT_TRUE(modes.c_lflag & ECHO);
    EXPECT_TRUE(modes.c_lflag & ICANON);
    EXPECT_TRUE(modes.c_lflag & ISIG);
    EXPECT_TRUE(modes.c_iflag & ICRNL);
    EXPECT_TRUE(modes.c_iflag & IXON);
    EXPECT_TRUE(modes.c_oflag & OPOST);
    // What the alternate screen showed is gone with it.
    EXPECT_EQ(ScreenText(t).find("Miles Davis"), std::string::npos);
}

TEST(PresenterScreen, TerminalRestoredAfterNormalEnd)
{
    Demo demo("wait");
    Terminal* t = demo.Term;
    ASSERT_TRUE(WaitForText(t, "READY", 25));
    EXPECT_TRUE(AltScreenOn(t));
    EXPECT_TRUE(MouseReportingOn(t));
    ExpectRawModes(t);
    SendKeys(t, "7");
    ASSERT_TRUE(WaitForText(t, "KEY 55", 2));
    SendKeys(t, "q");
    ASSERT_TRUE(WaitExit(t));
    EXPECT_EQ(ExitCode(t), 0);
    ASSERT_TRUE(WaitForText(t, "screendemo ended"));
    ExpectRestored(t);
}

TEST(PresenterScreen, TerminalRestoredAfterSignals)
{
    const int signals[] = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGSEGV, SIGABRT, SIGUSR1,
                           SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPIPE, SIGRTMIN + 2};
    for (int s : signals) {
        SCOPED_TRACE(strsignal(s));
        Demo demo("wait");
        Terminal* t = demo.Term;
        ASSERT_TRUE(WaitForText(t, "READY", 25));
        ASSERT_TRUE(MouseReportingOn(t));
        SendSignal(t, s);
        ASSERT_TRUE(WaitExit(t));
        EXPECT_EQ(TermSignal(t), s);
        ExpectRestored(t);
    }
}

// The processor-time limit of `ulimit -t` ends a busy program with SIGXCPU.
TEST(PresenterScreen, TerminalRestoredWhenTheCpuLimitRunsOut)
{
    LaunchOptions o;
    o.Program = BinPath("screendemo");
    o.Args = {"flood"};
    o.InChild = [] {
        rlimit limit{1, 10};
        setrlimit(RLIMIT_CPU, &limit);
    };
    Terminal* t = StartProgram(o);
    ASSERT_TRUE(WaitForText(t, "FLOOD", 25));
    SendKeys(t, "x");
    ASSERT_TRUE(WaitExit(t, 30000));
    EXPECT_EQ(TermSignal(t), SIGXCPU);
    ExpectRestored(t);
    StopProgram(t);
}

// A terminal that takes no more output: the program is blocked writing a frame, and
// SIGTERM still ends it (the restore gives up instead of waiting for the terminal).
TEST(PresenterScreen, EndingSignalOnAStalledTerminalDoesNotHang)
{
    Demo demo("flood");
    Terminal* t = demo.Term;
    ASSERT_TRUE(WaitForText(t, "FLOOD", 25));
    SendKeys(t, "x");
    // Nothing is read from here on: the pseudo-terminal fills up and the writes block.
    ASSERT_FALSE(WaitExitUnread(t, 500));
    SendSignal(t, SIGTERM);
    EXPECT_TRUE(WaitExitUnread(t, 5000));
    EXPECT_EQ(TermSignal(t), SIGTERM);
}

// Stopped as a job of a shell with job control, by SIGTSTP or by SIGTTIN or SIGTTOU (what
// a read or a change of modes from the background gets): the terminal is the shell's while
// the program is stopped, and after fg it is taken back with every cell drawn again.
TEST(PresenterScreen, StopPutsTheTerminalBackAndContinueRepaints)
{
    for (int stop : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        SCOPED_TRACE(strsignal(stop));
        LaunchOptions o;
        o.Program = "/bin/bash";
        o.Args = {"-c", "set -m; \"$0\" wait; echo \"STOPPED $?\"; read x; fg; echo \"BACK $?\"",
                  BinPath("screendemo")};
        Terminal* t = StartProgram(o);
        ASSERT_TRUE(WaitForText(t, "READY", 25));
        ExpectMainScreen(t);
        SendKeys(t, "7");
        ASSERT_TRUE(WaitForText(t, "KEY 55", 2));
        SignalForeground(t, stop);
        ASSERT_TRUE(WaitForText(t, "STOPPED " + std::to_string(128 + stop))) << ScreenText(t);
        ExpectRestored(t);

        ClearOutputLog(t);
        SendKeys(t, "\r");  // the shell's read: then fg
        ASSERT_TRUE(WaitUntil(t, [&] { return AltScreenOn(t) && MouseReportingOn(t); })) << ScreenText(t);
        ExpectMainScreen(t);
        EXPECT_TRUE(WaitForText(t, "KEY 55", 2));
        EXPECT_NE(OutputLog(t).find("\033[2J"), std::string::npos);  // drawn from scratch
        ExpectRawModes(t);
        SendKeys(t, "q");
        ASSERT_TRUE(WaitForText(t, "BACK 0")) << ScreenText(t);
        ASSERT_TRUE(WaitExit(t));
        StopProgram(t);
    }
}

// Stopped, then bg: the program runs on in the background without reading (the shell's read
// gets the whole line) or drawing, and fg brings it back drawn whole before any key.
TEST(PresenterScreen, BackgroundThenForegroundRepaintsWithoutAKey)
{
    LaunchOptions o;
    o.Program = "/bin/bash";
    o.Args = {"-c",
              "set -m; \"$0\" keys; echo \"STOPPED $?\"; read x; bg; read y; echo \"SHELL GOT [$y]\"; fg; "
              "echo \"BACK $?\"",
              BinPath("fielddemo")};
    Terminal* t = StartProgram(o);
    ASSERT_TRUE(WaitForText(t, "FIELDDEMO KEYS", 1));
    SignalForeground(t, SIGTSTP);
    ASSERT_TRUE(WaitForText(t, "STOPPED 148")) << ScreenText(t);
    SendKeys(t, "\r");  // bg
    ASSERT_TRUE(WaitForText(t, "keys &")) << ScreenText(t);
    ClearOutputLog(t);
    SendKeys(t, "abc\r");
    ASSERT_TRUE(WaitForText(t, "SHELL GOT [abc]")) << ScreenText(t);
    EXPECT_FALSE(AltScreenOn(t));
    // fg, and no key: the screen comes back as it was.
    ASSERT_TRUE(WaitUntilDrawn(t, [&] { return AltScreenOn(t) && RowText(t, 1).find("FIELDDEMO KEYS") == 0; }))
        << ScreenText(t);
    EXPECT_TRUE(MouseReportingOn(t));
    ExpectRawModes(t);
    // Nothing typed for the shell reached the program: the next key is its first.
    SendKeys(t, "7");
    EXPECT_TRUE(WaitForText(t, "KEY 1 = 55", 3)) << ScreenText(t);
    SendKeys(t, "q");
    ASSERT_TRUE(WaitForText(t, "BACK 0")) << ScreenText(t);
    ASSERT_TRUE(WaitExit(t));
    StopProgram(t);
}

// Ctrl+Z while the sorter has the terminal (in line mode) stops the job: albry leaves the
// sorter's modes alone and only gives up the alternate screen, and takes it again after fg.
TEST(PresenterScreen, StopWhileTheSorterHasTheTerminal)
{
    LaunchOptions o;
    o.Program = "/bin/bash";
    o.Args = {"-c", "set -m; \"$0\" console; echo \"STOPPED $?\"; read x; fg; echo \"BACK $?\"", BinPath("screendemo")};
    Terminal* t = StartProgram(o);
    ASSERT_TRUE(WaitForText(t, "CONSOLE", 25));
    SendKeys(t, "x");
    ASSERT_TRUE(WaitForText(t, "Type a line:", 2));
    SendKeys(t, "\x1a");  // Ctrl+Z: the line discipline stops the whole job
    ASSERT_TRUE(WaitForText(t, "STOPPED 148")) << ScreenText(t);
    EXPECT_FALSE(AltScreenOn(t));
    termios modes{};
    ASSERT_TRUE(PtyModes(t, modes));
    EXPECT_TRUE(modes.c_lflag & ICANON);
    SendKeys(t, "\r");  // fg
    ASSERT_TRUE(WaitUntil(t, [&] { return AltScreenOn(t); }));
    EXPECT_FALSE(MouseReportingOn(t));  // still the sorter's terminal
    SendKeys(t, "abc\r");
    ASSERT_TRUE(WaitForText(t, "Got [abc]")) << ScreenText(t);
    ASSERT_TRUE(WaitForText(t, "Press any key", 24));
    EXPECT_TRUE(MouseReportingOn(t));
    ExpectRawModes(t);
    SendKeys(t, "x");
    ASSERT_TRUE(WaitForText(t, "BACK 0")) << ScreenText(t);
    StopProgram(t);
}

TEST(PresenterScreen, TerminalRestoredBeforeARuntimeErrorOrAFault)
{
    {
        Demo demo("wait");
        Terminal* t = demo.Term;
        ASSERT_TRUE(WaitForText(t, "READY", 25));
        SendKeys(t, "e");
        ASSERT_TRUE(WaitExit(t));
        EXPECT_EQ(ExitCode(t), 5);
        ASSERT_TRUE(WaitForText(t, "runtime error 5"));
        ExpectRestored(t);
    }
    {
        Demo demo("wait");
        Terminal* t = demo.Term;
        ASSERT_TRUE(WaitForText(t, "READY", 25));
        SendKeys(t, "s");
        ASSERT_TRUE(WaitExit(t));
        EXPECT_EQ(TermSignal(t), SIGSEGV);
        ExpectRestored(t);
    }
}

TEST(PresenterScreen, NoMouseReportingOnTheLinuxConsole)
{
    Demo demo("wait", {}, "linux");
    Terminal* t = demo.Term;
    ASSERT_TRUE(WaitForText(t, "READY", 25));
    EXPECT_FALSE(MouseReportingOn(t));
    EXPECT_EQ(OutputLog(t).find("\033[?1003h"), std::string::npos);
    ExpectMainScreen(t);
    SendKeys(t, "q");
    ASSERT_TRUE(WaitExit(t));
    ExpectRestored(t);
}

TEST(PresenterScreen, HandOverToTheSorterAndTakeBackWithoutRepainting)
{
    Demo demo("console");
    Terminal* t = demo.Term;
    ASSERT_TRUE(WaitForText(t, "CONSOLE", 25));
    SendKeys(t, "x");
    ASSERT_TRUE(WaitForText(t, "Type a line:", 2));
    // The sorter's terminal: line mode with echo, no mouse, still the alternate screen.
    termios modes{};
    ASSERT_TRUE(PtyModes(t, modes));
    EXPECT_TRUE(modes.c_lflag & ECHO);
    EXPECT_TRUE(modes.c_lflag & ICANON);
    EXPECT_FALSE(MouseReportingOn(t));
    EXPECT_TRUE(AltScreenOn(t));
    EXPECT_TRUE(CursorVisible(t));
    EXPECT_EQ(RowText(t, 1).substr(0, 17), "Sorter says hello");
    EXPECT_EQ(ScreenText(t).find("Miles Davis"), std::string::npos);  // cleared before
    SendKeys(t, "abc\r");
    ASSERT_TRUE(WaitForText(t, "Press any key", 24));
    EXPECT_EQ(RowText(t, 3).substr(0, 9), "Got [abc]");
    EXPECT_EQ(RowText(t, 5).substr(0, 15), "All done \u263A\u2190");
    EXPECT_EQ(RowText(t, 24).find("Press any key"), 33u);
    EXPECT_EQ(RowText(t, 1).substr(0, 17), "Sorter says hello");  // not repainted
    EXPECT_TRUE(MouseReportingOn(t));
    ExpectRawModes(t);
    SendKeys(t, "x");
    ASSERT_TRUE(WaitExit(t));
    EXPECT_EQ(ExitCode(t), 0);
    ExpectRestored(t);
}

}  // namespace
