// The screen harness itself, driven by small shell scripts.
#include "tests/harness/screen_harness.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

Terminal* Shell(const std::string& script, std::vector<std::string> env = {}, const std::string& dir = "")
{
    LaunchOptions o;
    o.Program = "/bin/sh";
    o.Args = {"-c", script};
    o.Env = std::move(env);
    o.Directory = dir;
    return StartProgram(o);
}

TEST(Harness, TextColoursAndExitCode)
{
    // Red on blue at row 3, column 5; a light cyan on yellow cell; a box character.
    Terminal* t = Shell("printf '\\033[3;5H\\033[31;44mAB\\033[96;103mC\\033[0m\\342\\224\\214'; exit 7");
    ASSERT_TRUE(WaitExit(t));
    EXPECT_EQ(ExitCode(t), 7);
    EXPECT_EQ(TermSignal(t), 0);
    std::string row = RowText(t, 3);
    EXPECT_EQ(row.substr(0, 7), "    ABC");
    EXPECT_NE(row.find("\u250C"), std::string::npos);
    EXPECT_EQ(CellChar(t, 5, 3), U'A');
    EXPECT_EQ(CellFg(t, 5, 3), 4);   // ANSI red is VGA 4
    EXPECT_EQ(CellBg(t, 5, 3), 1);   // ANSI blue is VGA 1
    EXPECT_EQ(CellFg(t, 7, 3), 11);  // bright cyan
    EXPECT_EQ(CellBg(t, 7, 3), 14);  // bright yellow
    EXPECT_EQ(CellFg(t, 8, 3), -1);
    EXPECT_EQ(CellChar(t, 8, 3), 0x250Cu);
    EXPECT_EQ(CellChar(t, 80, 25), 32u);
    StopProgram(t);
}

TEST(Harness, CharacterSplitAcrossReadsTakesOneCell)
{
    // The lead byte of ─ ends one write; the rest comes with the next.
    Terminal* t = Shell("printf 'A\\342'; sleep 0.3; printf '\\224\\200X'; exit 0");
    ASSERT_TRUE(WaitExit(t));
    EXPECT_EQ(CellChar(t, 1, 1), U'A');
    EXPECT_EQ(CellChar(t, 2, 1), 0x2500u);
    EXPECT_EQ(CellChar(t, 3, 1), U'X');
    StopProgram(t);
}

TEST(Harness, TruecolourMapsToVga)
{
    Terminal* t = Shell("printf '\\033[38;2;170;85;0;48;2;85;85;255mX\\033[38;2;1;2;3mY'; exit 0");
    ASSERT_TRUE(WaitExit(t));
    EXPECT_EQ(CellFg(t, 1, 1), 6);
    EXPECT_EQ(CellBg(t, 1, 1), 9);
    EXPECT_EQ(CellFg(t, 2, 1), -2);
    StopProgram(t);
}

TEST(Harness, ModesCursorAndSignals)
{
    Terminal* t = Shell("printf '\\033[?1049h\\033[?25l\\033[4 q\\033[?1003h\\033[10;20Hready'; sleep 30");
    ASSERT_TRUE(WaitForText(t, "ready", 10));
    EXPECT_TRUE(AltScreenOn(t));
    EXPECT_FALSE(CursorVisible(t));
    EXPECT_EQ(CursorShape(t), 2);
    EXPECT_TRUE(MouseReportingOn(t));
    int col = 0, row = 0;
    CursorPosition(t, col, row);
    EXPECT_EQ(col, 25);
    EXPECT_EQ(row, 10);
    EXPECT_NE(OutputLog(t).find("ready"), std::string::npos);
    ClearOutputLog(t);
    EXPECT_TRUE(OutputLog(t).empty());
    SendSignal(t, SIGTERM);
    ASSERT_TRUE(WaitExit(t));
    EXPECT_EQ(ExitCode(t), -1);
    EXPECT_EQ(TermSignal(t), SIGTERM);
    StopProgram(t);
}

TEST(Harness, WaitUntilDrawnSeesTheWholeOfALargeWrite)
{
    // One write far larger than the pseudo-terminal's buffer: FIRST at its start, LAST at its
    // end, with no line wrap so that the filler stays on row 5.
    Terminal* t = Shell("f=$(mktemp); { printf '\\033[?7l\\033[HFIRST\\033[5H'; head -c 300000 /dev/zero | tr '\\0' x; "
                        "printf '\\033[25HLAST'; } > \"$f\"; cat \"$f\"; rm -f \"$f\"; read x");
    ASSERT_TRUE(WaitUntilDrawn(t, [&] { return RowText(t, 1).find("FIRST") != std::string::npos; })) << ScreenText(t);
    EXPECT_NE(RowText(t, 25).find("LAST"), std::string::npos) << ScreenText(t);
    StopProgram(t);
}

TEST(Harness, KeysRepliesAndEnvironment)
{
    setenv("TMUX", "/tmp/tmux-0/default,1,0", 1);
    setenv("LC_ALL", "C", 1);
    // The shell reads a line typed by the test, then asks for the cursor position; the
    // harness answers from libvterm.
    Terminal* t = Shell(
        "stty raw -echo; printf 'ready\\r\\n'; IFS= read -r line; printf '[%s][%s][%s][%s][%s][%s][%s]' \"$line\" "
        "\"$TERM\" \"${COLORTERM-unset}\" \"$EXTRA\" \"$LANG\" \"${LC_ALL-unset}\" \"${TMUX-unset}\"; printf "
        "'\\033[6n'; "
        "reply=$(dd bs=1 count=6 2>/dev/null); printf '%s' \"$reply\" | od -c | head -1 "
        ">/dev/null; printf ' got'; exit 0",
        {"EXTRA=x y"});
    unsetenv("TMUX");
    unsetenv("LC_ALL");
    ASSERT_TRUE(WaitForText(t, "ready", 1));
    SendKeys(t, "hello\n");
    ASSERT_TRUE(WaitForText(t, "got")) << ScreenText(t);
    // A UTF-8 locale like the emulated terminal's, and no multiplexer around it.
    EXPECT_NE(RowText(t, 2).find("[hello][xterm-256color][unset][x y][C.UTF-8][unset][unset]"), std::string::npos)
        << RowText(t, 2);
    ASSERT_TRUE(WaitExit(t));
    EXPECT_EQ(ExitCode(t), 0);
    StopProgram(t);
}

TEST(Harness, DirectoryResizeAndTempDir)
{
    std::string dir = MakeTempDir("harness");
    ASSERT_FALSE(dir.empty());
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_NE(MakeTempDir("harness"), dir);
    Terminal* t = Shell("trap 'stty size; exit 3' WINCH; pwd; while :; do sleep 0.05; done", {}, dir);
    ASSERT_TRUE(WaitForText(t, dir));
    ResizeTerminal(t, 100, 30);
    int cols = 0, rows = 0;
    ASSERT_TRUE(PtySize(t, cols, rows));
    EXPECT_EQ(cols, 100);
    EXPECT_EQ(rows, 30);
    ASSERT_TRUE(WaitExit(t));
    EXPECT_EQ(ExitCode(t), 3);
    EXPECT_NE(ScreenText(t).find("30 100"), std::string::npos);
    EXPECT_EQ(RowText(t, 1).size(), 100u);
    StopProgram(t);
    rmdir(dir.c_str());
}

TEST(Harness, StopKillsARunningProgram)
{
    Terminal* t = Shell("echo up; sleep 60");
    ASSERT_TRUE(WaitForText(t, "up"));
    StopProgram(t);  // must not hang
    EXPECT_EQ(BinPath("albry"), std::string(ALBRY_BIN_DIR) + "/albry");
}

}  // namespace
