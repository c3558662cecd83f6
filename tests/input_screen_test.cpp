// The fields, the choice bar and the key codes end to end: fielddemo on a pseudo-terminal,
// typed as xterm, tmux and the Linux console send the keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/screen_harness.h"

namespace {

Terminal* Start(const std::string& scene, const std::string& term = "xterm-256color",
                const std::vector<std::string>& env = {})
{
    LaunchOptions options;
    options.Program = BinPath("fielddemo");
    options.Args = {scene};
    options.Term = term;
    options.Env = {"TERM=" + term};
    options.Env.insert(options.Env.end(), env.begin(), env.end());
    return StartProgram(options);
}

// Waits until the key scene shows the code of key number count.
bool KeyShown(Terminal* t, int count, int code)
{
    return WaitForText(t, "KEY " + std::to_string(count) + " = " + std::to_string(code) + " ", 3);
}

TEST(InputScreen, FormTypedLikeOnXterm)
{
    Terminal* t = Start("form");
    ASSERT_TRUE(WaitForText(t, "Name: Hello", 5));
    // Backspace twice, "p", a typed e acute (stored as its code page byte 130, not taken
    // for mouse left), "X".
    SendKeys(t, "\x7f\x7fp\xc3\xa9X\r");
    ASSERT_TRUE(WaitForText(t, "TEXT=[Help\xc3\xa9X] KEY=13", 12));
    ASSERT_TRUE(WaitForText(t, "Number: 7", 7));
    // A letter in a number field is refused with the terminal bell.
    ClearOutputLog(t);
    SendKeys(t, "x");
    ASSERT_TRUE(WaitUntil(t, [&] {
        Pump(t);
        return OutputLog(t).find('\a') != std::string::npos;
    }));
    // Alt+D empties the field; 25 is out of range.
    SendKeys(t, "\x1b"
                "d");
    SendKeys(t, "25\r");
    ASSERT_TRUE(WaitForText(t, "Entry must be in the range of 1 to 20 - press any key", 8));
    // A lone Esc closes the message and puts the old number back.
    SendKeys(t, "\x1b");
    ASSERT_TRUE(WaitUntil(t, [&] { return RowText(t, 8).find("Entry") == std::string::npos; }));
    ASSERT_TRUE(WaitForText(t, "Number: 7\xc2\xb7", 7));
    SendKeys(t, "\r");
    ASSERT_TRUE(WaitForText(t, "NUMBER=7 KEY=13", 13));
    ASSERT_TRUE(WaitForText(t, "Save? Yes No", 9));
    SendKeys(t, "\x1b[C");
    SendKeys(t, "\r");
    ASSERT_TRUE(WaitForText(t, "PICK=2 KEY=13", 14));
    SendKeys(t, "x");
    ASSERT_TRUE(WaitExit(t));
    EXPECT_EQ(ExitCode(t), 0);
    StopProgram(t);
}

TEST(InputScreen, AltSendsEscWhileTheProgramRuns)
{
    // xterm's modes 1036 and 1039 are saved and set at the start, so that Alt+D arrives as
    // Esc d and empties the field, and put back as they were at the end.
    Terminal* t = Start("form");
    ASSERT_TRUE(WaitForText(t, "Name: Hello", 5));
    const std::string& start = OutputLog(t);
    size_t saved = start.find("\x1b[?1036;1039s");
    ASSERT_NE(saved, std::string::npos);
    EXPECT_GT(start.find("\x1b[?1036h"), saved);
    EXPECT_GT(start.find("\x1b[?1039h"), saved);
    EXPECT_EQ(start.find("\x1b[?1036;1039r"), std::string::npos);
    SendKeys(t, "\x1b"
                "dZ\r");
    ASSERT_TRUE(WaitForText(t, "TEXT=[Z] KEY=13", 12)) << ScreenText(t);
    SendKeys(t, "\r");
    ASSERT_TRUE(WaitForText(t, "Save? Yes No", 9));
    SendKeys(t, "\r");
    ASSERT_TRUE(WaitForText(t, "DONE", 25));
    SendKeys(t, "x");
    ASSERT_TRUE(WaitExit(t));
    EXPECT_NE(OutputLog(t).find("\x1b[?1036;1039r", saved), std::string::npos);
    StopProgram(t);
}

TEST(InputScreen, KeyCodesOnXterm)
{
    // A delay long enough that the sequence split across reads below is still joined on a
    // loaded machine; the lone Esc at the end waits for it.
    Terminal* t = Start("keys", "xterm-256color", {"ESCDELAY=1000"});
    ASSERT_TRUE(WaitForText(t, "MOUSE=1", 1));
    EXPECT_TRUE(MouseReportingOn(t));
    struct Step {
        const char* Bytes;
        int Code;
    };
    const Step steps[] = {
        {"\x1b[A", 200},
        {"\x1bOH", 199},
        {"\x1b[F", 207},
        {"\x1b[3~", 211},
        {"\x1b[24;5~", 144},
        {"\x1b"
         "9",
         134},
        {"\x1b"
         "d",
         160},
        {"\x1b[Z", 143},
        {"\x1b[15;2~", 216},
        {"\x7f", 8},
        {"\xc3\xa9", 0},     // typed text: no key
        {"\x1b[99~z", 122},  // an unknown sequence gives nothing, the next key comes
        {"\x1b[<35;40;13M\x1b[<35;43;13M", 131},
        {"\x1b[<0;43;13M\x1b[<0;43;13m", 133},
    };
    int count = 0;
    for (const Step& s : steps) {
        SendKeys(t, s.Bytes);
        ASSERT_TRUE(KeyShown(t, ++count, s.Code)) << "after " << s.Code << ":\n" << ScreenText(t);
    }
    EXPECT_NE(RowText(t, 4).find(" 8 0 TYPED 130 122 "), std::string::npos) << RowText(t, 4);
    // A sequence split across reads is still one key.
    SendKeys(t, "\x1b[1;5");
    Settle(t, 5, 5);
    SendKeys(t, "D");
    ASSERT_TRUE(KeyShown(t, ++count, 243));
    SendKeys(t, "\x1b");
    ASSERT_TRUE(KeyShown(t, ++count, 27));
    // A lone Esc sent as the tests send it, the next key at once: two keys, not Alt+X.
    ASSERT_TRUE(SendLoneEsc(t, 1000));
    SendKeys(t, "x");
    // The Esc and the x may come out in one frame (x typed ahead): the list of every key
    // taken tells that they were two.
    count += 2;
    ASSERT_TRUE(KeyShown(t, count, 'x')) << ScreenText(t);
    EXPECT_NE(RowText(t, 4).find(" 243 27 27 120 "), std::string::npos) << RowText(t, 4);
    SendKeys(t, "q");
    ASSERT_TRUE(WaitExit(t));
    StopProgram(t);
}

TEST(InputScreen, KeyCodesInTmuxAndOnTheLinuxConsole)
{
    Terminal* t = Start("keys", "tmux-256color");
    ASSERT_TRUE(WaitForText(t, "MOUSE=1", 1));
    SendKeys(t, "\x1b[1~");
    ASSERT_TRUE(KeyShown(t, 1, 199));
    SendKeys(t, "\x1b[4~");
    ASSERT_TRUE(KeyShown(t, 2, 207));
    SendKeys(t, "q");
    ASSERT_TRUE(WaitExit(t));
    StopProgram(t);

    t = Start("keys", "linux");
    ASSERT_TRUE(WaitForText(t, "MOUSE=0", 1));
    EXPECT_FALSE(MouseReportingOn(t));
    const char* bytes[] = {"\x1b[[A", "\x1b[[E", "\x1b\t", "\x1b[1~", "\x1b[4~", "\x1b[3~"};
    const int codes[] = {187, 191, 143, 199, 207, 211};
    for (int i = 0; i < 6; ++i) {
        SendKeys(t, bytes[i]);
        ASSERT_TRUE(KeyShown(t, i + 1, codes[i])) << ScreenText(t);
    }
    SendKeys(t, "q");
    ASSERT_TRUE(WaitExit(t));
    StopProgram(t);
}

TEST(InputScreen, EscDelayFromTheEnvironment)
{
    // With a long delay an Esc and a letter sent one after the other are Alt+letter.
    Terminal* t = Start("keys", "xterm-256color", {"ESCDELAY=5000"});
    ASSERT_TRUE(WaitForText(t, "MOUSE=1", 1));
    SendKeys(t, "\x1b");
    Settle(t, 20, 20);
    SendKeys(t, "a");
    ASSERT_TRUE(KeyShown(t, 1, 158)) << ScreenText(t);
    SendKeys(t, "q");
    ASSERT_TRUE(WaitExit(t));
    StopProgram(t);
}

TEST(InputScreen, PasteIntoAFieldKeepsToItsWidth)
{
    Terminal* t = Start("type");
    ASSERT_TRUE(WaitForText(t, "FIELDDEMO TYPE", 1));
    std::string paste;
    for (int i = 0; i < 30; ++i)
        paste += "word" + std::to_string(i % 10) + " ";
    paste += "END";
    SendKeys(t, paste);
    // 69 characters, then the last position takes every further one: the final "D".
    std::string expected = paste.substr(0, 69) + "D";
    ASSERT_TRUE(WaitForText(t, expected, 5)) << RowText(t, 5);
    EXPECT_EQ(RowText(t, 5).substr(0, 2), "  ");
    EXPECT_EQ(CellChar(t, 73, 5), 32u);
    SendKeys(t, "\x1b");
    ASSERT_TRUE(WaitExit(t));
    StopProgram(t);
}

}  // namespace
