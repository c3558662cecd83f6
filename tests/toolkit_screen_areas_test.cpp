// Saved strips, the cursor and one-line messages on the in-memory text buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/screen_buffer.h"
#include "platform/scripted_input.h"
#include "tests/memory_screen.h"
#include "toolkit/keyboard.h"
#include "toolkit/screen_areas.h"
#include "toolkit/video.h"

namespace {

// Checks saving and restoring of screen rectangles, cursor shapes and flashed messages by
// comparing the bytes of TextBuffer before and after. Each test begins in colour mode with a known
// pattern on the screen and a copy of it in Start, which ScreenAsAtStart compares with the whole
// screen. The adapter flag is global, so DetectVideo has to follow each change of it, and TearDown
// puts it back. A flashed message is gone when FlashMessage returns, so those tests use
// AfterKeyHook to copy the rows while it still shows.
class ScreenAreasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MonochromeTerminal = false;
        DetectVideo();
        FillPattern();
        // Copied after FillPattern, since this is the picture that later comparisons expect.
        std::memcpy(Start, TextBuffer, ScreenBytes);
    }
    void TearDown() override
    {
        MonochromeTerminal = false;
        DetectVideo();
    }
    bool ScreenAsAtStart() const { return std::memcmp(Start, TextBuffer, ScreenBytes) == 0; }
    uint8_t Start[ScreenBytes];
};

TEST_F(ScreenAreasTest, BufferHoldsTheRowsOneAfterTheOther)
{
    std::vector<uint8_t> buffer(64, 0xEE);  // 60 bytes and a guard
    SaveRows(11, 5, 20, 7, buffer.data());
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 10; ++c) {
            // Cells lie row by row, the character before its attribute. With r = 1 and c = 2 the
            // character is at byte (10 + 2) * 2 = 24 and comes from column 13, row 6.
            EXPECT_EQ(buffer[(r * 10 + c) * 2], PatternChar(11 + c, 5 + r));
            EXPECT_EQ(buffer[(r * 10 + c) * 2 + 1], PatternAttr(11 + c, 5 + r));
        }
    for (int i = 60; i < 64; ++i)
        EXPECT_EQ(buffer[i], 0xEE);
    EXPECT_TRUE(ScreenAsAtStart());
}

TEST_F(ScreenAreasTest, RestoreBringsBackTheSameRectangle)
{
    std::vector<uint8_t> buffer(3 * 76 * 2);
    SaveRows(3, 21, 78, 23, buffer.data());
    // Blanks more than was saved, one row above and below and the columns at both sides, so that a
    // restore that reaches too far would show.
    BlankArea(1, 20, 80, 24, 14, 0);
    PaintText(4, 21, 12, 0, "Your printer is not ready to print");
    RestoreRows(3, 21, 78, 23, buffer.data());
    // ASSERT stops at the first wrong cell instead of reporting up to 228 of them.
    for (int row = 21; row <= 23; ++row)
        for (int col = 3; col <= 78; ++col)
            ASSERT_EQ(std::memcmp(&TextBuffer[Off(col, row)], &Start[Off(col, row)], 2), 0) << col << "," << row;
    EXPECT_EQ(TextBuffer[Off(2, 21)], ' ');  // outside the rectangle: still blanked
}

TEST_F(ScreenAreasTest, RestoreElsewhereMovesThePicture)
{
    std::vector<uint8_t> buffer(3 * 10 * 2);
    SaveRows(11, 5, 20, 7, buffer.data());
    // The same 10 by 3 size, moved 20 columns right and 5 rows down, so source and target do not
    // overlap.
    RestoreRows(31, 10, 40, 12, buffer.data());
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 10; ++c) {
            ASSERT_EQ(TextBuffer[Off(31 + c, 10 + r)], PatternChar(11 + c, 5 + r));
            ASSERT_EQ(TextBuffer[Off(31 + c, 10 + r) + 1], PatternAttr(11 + c, 5 + r));
            // Put the cells back: everything else must be as it was.
            TextBuffer[Off(31 + c, 10 + r)] = Start[Off(31 + c, 10 + r)];
            TextBuffer[Off(31 + c, 10 + r) + 1] = Start[Off(31 + c, 10 + r) + 1];
        }
    // With the target cells put back, any difference left would be a write outside the target.
    EXPECT_TRUE(ScreenAsAtStart());
}

TEST_F(ScreenAreasTest, EmptyRectanglesCopyNothing)
{
    std::vector<uint8_t> buffer(16, 0xEE);
    // The width is 9 - 10 + 1 = 0, although the rows are in order.
    SaveRows(10, 5, 9, 7, buffer.data());   // width 0
    SaveRows(10, 7, 20, 5, buffer.data());  // y1 > y2
    RestoreRows(10, 5, 9, 7, buffer.data());
    RestoreRows(10, 7, 20, 5, buffer.data());
    EXPECT_EQ(buffer, std::vector<uint8_t>(16, 0xEE));
    EXPECT_TRUE(ScreenAsAtStart());
}

TEST_F(ScreenAreasTest, CellsOutsideTheBufferAreSkipped)
{
    // Rows 24 and 25 are on the screen, row 26 is not: its part of the buffer stays.
    std::vector<uint8_t> buffer(3 * 80 * 2, 0xEE);
    // A full row takes 160 bytes, so rows 24 and 25 fill bytes 0 to 319 and row 26 would begin at
    // byte 320.
    SaveRows(1, 24, 80, 26, buffer.data());
    EXPECT_EQ(buffer[2 * 160 - 2], PatternChar(80, 25));
    EXPECT_EQ(buffer[2 * 160], 0xEE);
    EXPECT_EQ(buffer.back(), 0xEE);

    std::vector<uint8_t> blanks(6 * 80 * 2, ' ');
    RestoreRows(1, 250, 80, 255, blanks.data());  // wholly past the end
    RestoreRows(1, 26, 80, 31, blanks.data());
    EXPECT_TRUE(ScreenAsAtStart());
    // Only the first of the six rows is on the screen. The last byte of the screen is an
    // attribute, and it too comes from the blanks.
    RestoreRows(1, 25, 80, 30, blanks.data());
    EXPECT_EQ(TextBuffer[ScreenBytes - 1], ' ');
}

TEST_F(ScreenAreasTest, CursorShapesFollowTheAdapter)
{
    struct Case {
        bool mono;
        void (*shape)();
        uint8_t start, end;
    } cases[] = {
        {false, CursorBlock, 4, 7}, {false, CursorLine, 6, 7},  {false, CursorOff, 14, 0},
        {true, CursorBlock, 8, 13}, {true, CursorLine, 12, 13}, {true, CursorOff, 14, 0},
    };
    for (const Case& c : cases) {
        MonochromeTerminal = c.mono;
        // Has to come before the shape call, so that the shape is chosen for the adapter of this
        // case.
        DetectVideo();
        c.shape();
        uint8_t col, row, start, end;
        ReadCursor(col, row, start, end);
        EXPECT_EQ(start, c.start) << "mono " << c.mono;
        EXPECT_EQ(end, c.end) << "mono " << c.mono;
    }
    // Only the low four bits of each scan line are read back.
    SetCursorShape(0x26, 0xF7);
    uint8_t col, row, start, end;
    ReadCursor(col, row, start, end);
    // 0x26 keeps 6 and 0xF7 keeps 7 once the high four bits are dropped.
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 7);
}

TEST_F(ScreenAreasTest, CursorToIgnoresPositionsOffTheScreen)
{
    ScreenSetup();
    uint8_t col, row, start, end;
    CursorTo(1, 1);
    ReadCursor(col, row, start, end);
    EXPECT_EQ(col, 1);
    EXPECT_EQ(row, 1);
    // A valid corner position comes first; after the five calls outside columns 1 to 80 or rows 1
    // to 25 the cursor must still be there.
    CursorTo(80, 25);
    for (auto [c, r] : {std::pair{0, 5}, {81, 5}, {5, 0}, {5, 26}, {255, 255}})
        CursorTo(static_cast<uint8_t>(c), static_cast<uint8_t>(r));
    ReadCursor(col, row, start, end);
    EXPECT_EQ(col, 80);
    EXPECT_EQ(row, 25);
}

TEST_F(ScreenAreasTest, ScreenRestorePutsBackTheShapeOfTheStart)
{
    for (bool mono : {false, true}) {
        MonochromeTerminal = mono;
        DetectVideo();
        ScreenSetup();
        EXPECT_EQ(ScreenRows, 25);
        EXPECT_EQ(StartTextMode, mono ? 7 : 3);
        EXPECT_EQ(StartCursorStart, mono ? 12 : 6);
        EXPECT_EQ(StartCursorEnd, mono ? 13 : 7);
        // Repeated shape changes, with start lines up to 19, must not disturb the values that
        // ScreenSetup recorded.
        for (int i = 0; i < 20; ++i) {
            CursorBlock();
            SetCursorShape(static_cast<uint8_t>(i), 3);
            CursorOff();
        }
        ScreenRestore();
        uint8_t col, row, start, end;
        ReadCursor(col, row, start, end);
        EXPECT_EQ(start, StartCursorStart);
        EXPECT_EQ(end, StartCursorEnd);
        // The mode switch leaves a clear screen.
        EXPECT_EQ(TextBuffer[0], ' ');
        EXPECT_EQ(TextBuffer[ScreenBytes - 1], 0x07);
    }
}

// Rows 24 and 25 as they look when the key arrives.
std::vector<uint8_t> RowAtKey, NextRowAtKey;
// Copies the bytes, because the screen is restored before the test can look. Row 24 starts at byte
// 23 * 160 = 3680, and the end pointer is one past its last byte.
void SnapshotRow24(KeyCode&)
{
    RowAtKey.assign(&TextBuffer[23 * 160], &TextBuffer[24 * 160]);
    NextRowAtKey.assign(&TextBuffer[24 * 160], &TextBuffer[25 * 160]);
}

TEST_F(ScreenAreasTest, FlashMessageLeavesItsRowExactlyAsItWas)
{
    ResetScriptedInput();
    ResetKeyHooks();
    // Set after ResetKeyHooks, and reset again after the call so that the hook does not reach
    // other tests.
    AfterKeyHook = SnapshotRow24;
    // Queued before the call, so that FlashMessage finds a key to read.
    FeedInputBytes("x");
    std::string text(76, '\0');
    for (int i = 0; i < 76; ++i)
        text[i] = static_cast<char>('A' + i % 26);
    KeyCode key = 0;
    FlashMessage(1, 24, 15, 4, text, key);
    ResetKeyHooks();

    EXPECT_EQ(key, 'x');
    EXPECT_TRUE(ScreenAsAtStart());
    ASSERT_EQ(RowAtKey.size(), 160u);
    for (int i = 0; i < 76; ++i) {
        EXPECT_EQ(RowAtKey[i * 2], static_cast<uint8_t>(text[i]));
        // Background 4 above foreground 15: 4 * 16 + 15 = 0x4F.
        EXPECT_EQ(RowAtKey[i * 2 + 1], 0x4F);
    }
    // The text ends at column 76, so the last four cells must keep the pattern even while the
    // message is up.
    for (int col = 77; col <= 80; ++col)
        EXPECT_EQ(std::memcmp(&RowAtKey[(col - 1) * 2], &Start[Off(col, 24)], 2), 0) << col;
}

TEST_F(ScreenAreasTest, FlashMessageShowsAtMostEightyCharacters)
{
    ResetScriptedInput();
    ResetKeyHooks();
    AfterKeyHook = SnapshotRow24;
    FeedInputBytes("\r");
    KeyCode key = 0;
    // Uncut, the 90 characters would run on into columns 1 to 10 of row 25.
    FlashMessage(1, 24, 7, 0, std::string(90, '#'), key);
    ResetKeyHooks();
    EXPECT_EQ(key, 13);
    EXPECT_TRUE(ScreenAsAtStart());
    ASSERT_EQ(RowAtKey.size(), 160u);
    for (int col = 1; col <= 80; ++col)
        EXPECT_EQ(RowAtKey[(col - 1) * 2], '#');
    // The ten characters past 80 are not shown: row 25 stays as it was.
    EXPECT_EQ(std::memcmp(NextRowAtKey.data(), &Start[Off(1, 25)], 160), 0);
}

}  // namespace
