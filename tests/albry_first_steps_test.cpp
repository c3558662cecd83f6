// The README's First steps followed on a pseudo-terminal: the first screen in a new directory
// is the one the README and albry(1) show, and the keys they name do what they say.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/albry_fixture.h"

using namespace albry_test;

namespace {

std::vector<std::string> FileLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lines between `open` and the next `close` that follow the first line starting with
// `section`.
std::vector<std::string> BlockAfter(const std::vector<std::string>& lines, const std::string& section,
                                    const std::string& open, const std::string& close)
{
    std::vector<std::string> block;
    size_t k = 0;
    while (k < lines.size() && lines[k].rfind(section, 0) != 0)
        ++k;
    while (k < lines.size() && lines[k] != open)
        ++k;
    for (++k; k < lines.size() && lines[k] != close; ++k)
        block.push_back(lines[k]);
    return block;
}

// The README's first screen (UTF-8).
std::vector<std::string> ReadmeScreen()
{
    return BlockAfter(FileLines(std::string(ALBRY_SOURCE_DIR) + "/README.md"), "## First steps", "```text", "```");
}

// albry(1)'s first screen, its roff escapes undone.
std::vector<std::string> ManualScreen()
{
    std::vector<std::string> block =
        BlockAfter(FileLines(std::string(ALBRY_SOURCE_DIR) + "/docs/albry.1"), ".SH FIRST STEPS", ".ft CR", ".ft");
    for (std::string& line : block) {
        if (line.rfind("\\&", 0) == 0) line.erase(0, 2);
        for (size_t at = 0; (at = line.find("\\e", at)) != std::string::npos; ++at)
            line.replace(at, 2, 1, '\\');  // not a string literal: GCC 12 -Wrestrict
    }
    return block;
}

// The screen as a terminal without line-drawing characters shows it.
std::string AsciiScreenLine(std::string line)
{
    const std::vector<std::pair<std::string, std::string>> standIns = {{"■", "#"}, {"─", "-"}, {"│", "|"}, {"┌", "+"},
                                                                       {"┐", "+"}, {"└", "+"}, {"┘", "+"}};
    for (const auto& [from, to] : standIns)
        for (size_t at = 0; (at = line.find(from, at)) != std::string::npos; at += to.size())
            line.replace(at, from.size(), to);
    return line;
}

// The time and the date change: their digits are left out, the half of the day after the
// time, and the blanks at the end.
std::string WithoutDigits(std::string line)
{
    for (char& c : line)
        if (c >= '0' && c <= '9') c = '9';
    for (const char* half : {"9 am", "9 pm"})
        if (size_t at = line.find(half); at != std::string::npos) line.replace(at, 4, "9 xm");
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

const std::string MouseRight = "\x1b[<35;41;13M\x1b[<35;47;13M";
const std::string MouseLeft = "\x1b[<35;41;13M\x1b[<35;35;13M";
// Where the last move left the pointer: a report elsewhere would be a move as well.
const std::string LeftClick = "\x1b[<0;35;13M\x1b[<0;35;13m";
const std::string KeyShiftTab = "\x1b[Z";

// Sends the keys and waits until the bar highlights command k.
bool MovesTo(Terminal* term, const std::string& keys, int k)
{
    SendKeys(term, keys);
    return WaitUntil(term, [&] { return HighlightedCommand(term) == k; });
}

}  // namespace

TEST(AlbryFirstSteps, FirstScreenIsTheOneTheDocumentsShow)
{
    std::vector<std::string> readme = ReadmeScreen();
    ASSERT_EQ(readme.size(), 25u) << "the README's First steps has no screen of 25 rows";
    std::vector<std::string> manual = ManualScreen();
    ASSERT_EQ(manual.size(), 25u) << "albry(1) has no screen of 25 rows under FIRST STEPS";
    for (size_t row = 0; row < 25; ++row)
        EXPECT_EQ(manual[row], AsciiScreenLine(readme[row])) << "row " << row + 1;

    TempDir dir("first-steps");  // no collection yet: albry makes one with the sample record
    Terminal* term = StartAlbry(dir.Path);
    ASSERT_TRUE(WaitForCommandBar(term)) << ScreenText(term);
    for (int row = 1; row <= 24; ++row)
        EXPECT_EQ(RowText(term, row), readme[static_cast<size_t>(row - 1)]) << "row " << row;
    EXPECT_EQ(WithoutDigits(RowText(term, 25)), WithoutDigits(readme[24]));
    EXPECT_EQ(HighlightedCommand(term), 1);  // Show at first
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);
}

TEST(AlbryFirstSteps, TheBarAndAFieldWorkAsTheReadmeSays)
{
    TempDir dir("first-keys");
    Terminal* term = StartAlbry(dir.Path);
    ASSERT_EQ(HighlightedCommand(term), 1) << ScreenText(term);

    // Right, Down, Tab and the space bar to the next command; Left, Up and Shift+Tab back;
    // round from Quit to Show and back.
    EXPECT_TRUE(MovesTo(term, KeyRight, 2));
    EXPECT_TRUE(MovesTo(term, KeyDown, 3));
    EXPECT_TRUE(MovesTo(term, KeyTab, 4));
    EXPECT_TRUE(MovesTo(term, " ", 5));
    EXPECT_TRUE(MovesTo(term, KeyLeft, 4));
    EXPECT_TRUE(MovesTo(term, KeyUp, 3));
    EXPECT_TRUE(MovesTo(term, KeyShiftTab, 2));
    EXPECT_TRUE(MovesTo(term, KeyLeft + KeyLeft, 11));
    EXPECT_TRUE(MovesTo(term, KeyRight, 1));
    // The mouse moves it right and left, and stops at the first.
    EXPECT_TRUE(MovesTo(term, MouseRight, 2));
    EXPECT_TRUE(MovesTo(term, MouseLeft, 1));
    SendKeys(term, MouseLeft);
    Settle(term);
    EXPECT_EQ(HighlightedCommand(term), 1);

    // Letters, Ctrl+C and Esc do nothing on the bar.
    SendKeys(term, "qQ\x03");
    SendEsc(term);
    Settle(term);
    EXPECT_EQ(HighlightedCommand(term), 1);
    EXPECT_FALSE(WaitExit(term, 0));
    EXPECT_TRUE(AtCommandBar(term)) << ScreenText(term);

    // Enter runs Show; its number field opens on 1, Alt+D empties it, a typed 1 and Enter
    // show record 1; No to showing another brings the bar back on Show.
    SendKeys(term, KeyEnter);
    ASSERT_TRUE(WaitForTextAt(term, 4, 21, "Show which record? (1-1) : 1.....")) << ScreenText(term);
    SendKeys(term, KeyAltD);
    ASSERT_TRUE(WaitForTextAt(term, 4, 21, "Show which record? (1-1) : ......")) << ScreenText(term);
    SendKeys(term, "1" + KeyEnter);
    ASSERT_TRUE(WaitForTextAt(term, 4, 23, "Show another? Yes No")) << ScreenText(term);
    SendKeys(term, KeyRight + KeyEnter);
    ASSERT_TRUE(WaitForCommandBar(term)) << ScreenText(term);
    EXPECT_EQ(HighlightedCommand(term), 1);

    // A click of the left button runs the highlighted command: Help, until a key.
    ASSERT_TRUE(MovesTo(term, std::string(KeyLeft).append(KeyLeft).append(KeyLeft).append(KeyLeft), 8));
    SendKeys(term, LeftClick);
    ASSERT_TRUE(WaitForTextAt(term, 34, 7, "\"Albry\" Help")) << ScreenText(term);
    SendKeys(term, "x");
    ASSERT_TRUE(WaitForCommandBar(term)) << ScreenText(term);
    EXPECT_EQ(HighlightedCommand(term), 8);

    // Quit and Enter: status 0, the terminal given back.
    EXPECT_EQ(QuitAlbry(term), 0);
    EXPECT_FALSE(AltScreenOn(term));
    StopProgram(term);
}
