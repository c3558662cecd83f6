// The video writers and frames, cell by cell on the in-memory text buffer.
#include <gtest/gtest.h>

#include <string>

#include "platform/screen_buffer.h"
#include "tests/memory_screen.h"
#include "toolkit/video.h"

namespace {

// Every cell starts out distinct, so that a cell written by mistake shows.
class VideoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MonochromeTerminal = false;
        DetectVideo();
        FillPattern();
    }
    static bool Untouched(int col, int row)
    {
        return Ch(col, row) == PatternChar(col, row) && Attr(col, row) == PatternAttr(col, row);
    }
    // Counts the cells that differ from the starting pattern.
    static int ChangedCells()
    {
        int n = 0;
        for (int row = 1; row <= 25; ++row)
            for (int col = 1; col <= 80; ++col)
                n += Untouched(col, row) ? 0 : 1;
        return n;
    }
    static std::string Numbered(int n)
    {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += static_cast<char>('!' + i % 90);
        return s;
    }
};

TEST(ColorByteTest, PacksBackgroundAboveForeground)
{
    struct Case {
        uint8_t fg, bg, expected;
    } cases[] = {
        {14, 1, 0x1E}, {15, 12, 0xCF}, {0, 0, 0x00},
        {7, 0, 0x07},  {9, 0, 0x09},   {16, 0, 0x10},  // a foreground above 15 spills into the background bits
        {1, 17, 0x11},                                 // and the background is kept to 8 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorByte(c.fg, c.bg), c.expected) << int(c.fg) << " on " << int(c.bg);
}

TEST(RepeatCharTest, CountsAboveEightyGiveOneCharacter)
{
    struct Case {
        uint8_t n;
        size_t length;
    } cases[] = {
        {0, 0}, {1, 1}, {79, 79}, {80, 80}, {81, 1}, {200, 1}, {255, 1},
    };
    for (const Case& c : cases) {
        std::string s = RepeatChar(c.n, '\xC4');
        EXPECT_EQ(s, std::string(c.length, '\xC4')) << int(c.n);
    }
}

TEST_F(VideoTest, PaintTextCutsAtEightyAndRunsOnIntoTheNextRow)
{
    std::string text = Numbered(100);
    PaintText(5, 3, 14, 1, text);
    for (int i = 0; i < 76; ++i) {
        EXPECT_EQ(Ch(5 + i, 3), static_cast<uint8_t>(text[i])) << i;
        EXPECT_EQ(Attr(5 + i, 3), 0x1E);
    }
    for (int i = 76; i < 80; ++i) {
        EXPECT_EQ(Ch(i - 75, 4), static_cast<uint8_t>(text[i])) << i;
        EXPECT_EQ(Attr(i - 75, 4), 0x1E);
    }
    EXPECT_TRUE(Untouched(5, 4));
    EXPECT_TRUE(Untouched(4, 3));
    EXPECT_EQ(ChangedCells(), 80);
}

TEST_F(VideoTest, PutTextWritesTheWholeText)
{
    // Only PaintText and PaintCentered cut at 80 characters.
    std::string text = Numbered(100);
    PutText(1, 1, 0x4F, text);
    EXPECT_EQ(Ch(80, 1), static_cast<uint8_t>(text[79]));
    EXPECT_EQ(Ch(20, 2), static_cast<uint8_t>(text[99]));
    EXPECT_EQ(Attr(20, 2), 0x4F);
    EXPECT_TRUE(Untouched(21, 2));
    EXPECT_EQ(ChangedCells(), 100);
}

TEST_F(VideoTest, PaintCenteredStartColumns)
{
    // 40 - length div 2; a text of 80 characters would start at column 0 and goes at column 1.
    struct Case {
        int length;
        int start;
        int written;
    } cases[] = {
        {1, 40, 1}, {2, 39, 2}, {13, 34, 13}, {14, 33, 14}, {79, 1, 79}, {80, 1, 80}, {100, 1, 80},
    };
    for (const Case& c : cases) {
        SetUp();
        std::string text = Numbered(c.length);
        PaintCentered(24, 15, 4, text);
        for (int i = 0; i < c.written; ++i) {
            EXPECT_EQ(Ch(c.start + i, 24), static_cast<uint8_t>(text[i])) << c.length << " at " << i;
            EXPECT_EQ(Attr(c.start + i, 24), 0x4F);
        }
        if (c.start > 1) {
            EXPECT_TRUE(Untouched(c.start - 1, 24)) << c.length;
        }
        EXPECT_EQ(ChangedCells(), c.written) << c.length;
    }
    SetUp();
    PaintCentered(24, 7, 0, "Press any key");
    EXPECT_EQ(Ch(34, 24), 'P');
    EXPECT_EQ(Ch(46, 24), 'y');
}

TEST_F(VideoTest, WriteCharsKeepsAttributesAndPaintAttrKeepsCharacters)
{
    WriteChars(79, 2, "abcd");
    EXPECT_EQ(Ch(79, 2), 'a');
    EXPECT_EQ(Ch(2, 3), 'd');
    EXPECT_EQ(Attr(79, 2), PatternAttr(79, 2));
    EXPECT_EQ(Attr(2, 3), PatternAttr(2, 3));

    PaintAttr(1, 10, 0x70, 200);  // 200 cells: rows 10 and 11 and 40 cells of row 12
    EXPECT_EQ(Attr(1, 10), 0x70);
    EXPECT_EQ(Attr(40, 12), 0x70);
    EXPECT_EQ(Ch(40, 12), PatternChar(40, 12));
    EXPECT_TRUE(Untouched(41, 12));
    EXPECT_EQ(ChangedCells(), 4 + 200);
}

TEST_F(VideoTest, EmptyWritesWriteNothing)
{
    PutText(5, 5, 0x1E, "");
    WriteChars(5, 5, "");
    PaintText(5, 5, 1, 2, "");
    PaintCentered(5, 1, 2, "");
    PaintAttr(5, 5, 0x1E, 0);
    EXPECT_EQ(ChangedCells(), 0);
}

TEST_F(VideoTest, BlankAreaCutsTheRightEdgeAtEighty)
{
    BlankArea(1, 21, 100, 23, 7, 1);
    for (int row = 21; row <= 23; ++row)
        for (int col = 1; col <= 80; ++col) {
            ASSERT_EQ(Ch(col, row), ' ') << col << "," << row;
            ASSERT_EQ(Attr(col, row), 0x17);
        }
    EXPECT_TRUE(Untouched(80, 20));
    EXPECT_TRUE(Untouched(1, 24));
    EXPECT_EQ(ChangedCells(), 240);

    SetUp();
    BlankArea(75, 2, 90, 2, 0, 0);  // x2 cut to 80: six cells, nothing on row 3
    EXPECT_EQ(Ch(80, 2), ' ');
    EXPECT_TRUE(Untouched(1, 3));
    EXPECT_EQ(ChangedCells(), 6);
}

TEST_F(VideoTest, BlankAreaWritesNothingForAnEmptyRectangle)
{
    BlankArea(3, 23, 77, 21, 7, 0);  // y2 < y1
    BlankArea(10, 5, 9, 8, 7, 0);    // x2 = x1 - 1: a width of 0
    EXPECT_EQ(ChangedCells(), 0);
}

TEST_F(VideoTest, MainFrameOfSingleLines)
{
    DrawFrame(1, 4, 80, 24, 9, 0, 1);
    EXPECT_EQ(Ch(1, 4), 0xDA);
    EXPECT_EQ(Ch(80, 4), 0xBF);
    EXPECT_EQ(Ch(1, 24), 0xC0);
    EXPECT_EQ(Ch(80, 24), 0xD9);
    for (int col = 2; col <= 79; ++col) {
        EXPECT_EQ(Ch(col, 4), 0xC4) << col;
        EXPECT_EQ(Ch(col, 24), 0xC4) << col;
    }
    for (int row = 5; row <= 23; ++row) {
        EXPECT_EQ(Ch(1, row), 0xB3) << row;
        EXPECT_EQ(Ch(80, row), 0xB3) << row;
        for (int col = 2; col <= 79; ++col)
            ASSERT_TRUE(Untouched(col, row)) << col << "," << row;  // the inside stays
    }
    for (int row = 4; row <= 24; ++row)
        for (int col = 1; col <= 80; ++col)
            if (row == 4 || row == 24 || col == 1 || col == 80) {
                ASSERT_EQ(Attr(col, row), 0x09) << col << "," << row;
            }
    EXPECT_EQ(ChangedCells(), 80 * 2 + 19 * 2);
}

TEST_F(VideoTest, FrameStyles)
{
    // Top left, top right, bottom left, bottom right, top and bottom edge, sides.
    struct Case {
        int16_t style;
        uint8_t tl, tr, bl, br, h, v;
    } cases[] = {
        {0, 32, 32, 32, 32, 32, 32},         {1, 218, 191, 192, 217, 196, 179}, {2, 201, 187, 200, 188, 205, 186},
        {3, 214, 183, 211, 189, 196, 186},   {4, 213, 184, 212, 190, 205, 179}, {65, 'A', 'A', 'A', 'A', 'A', 'A'},
        {321, 'A', 'A', 'A', 'A', 'A', 'A'},                           // only the low byte counts
        {219, 219, 219, 219, 219, 219, 219}, {257, 1, 1, 1, 1, 1, 1},  // low byte 1, but not style 1
        {-2, 254, 254, 254, 254, 254, 254},
    };
    for (const Case& c : cases) {
        SetUp();
        DrawFrame(10, 5, 20, 9, 14, 1, c.style);
        SCOPED_TRACE(c.style);
        EXPECT_EQ(Ch(10, 5), c.tl);
        EXPECT_EQ(Ch(20, 5), c.tr);
        EXPECT_EQ(Ch(10, 9), c.bl);
        EXPECT_EQ(Ch(20, 9), c.br);
        for (int col = 11; col <= 19; ++col) {
            EXPECT_EQ(Ch(col, 5), c.h);
            EXPECT_EQ(Ch(col, 9), c.h);
        }
        for (int row = 6; row <= 8; ++row) {
            EXPECT_EQ(Ch(10, row), c.v);
            EXPECT_EQ(Ch(20, row), c.v);
            EXPECT_EQ(Attr(20, row), 0x1E);
        }
        EXPECT_EQ(ChangedCells(), 11 * 2 + 3 * 2);
    }
}

TEST_F(VideoTest, DegenerateFrames)
{
    // Two rows: top and bottom only, no side rows.
    DrawFrame(10, 5, 20, 6, 7, 0, 2);
    EXPECT_EQ(Ch(10, 5), 201);
    EXPECT_EQ(Ch(20, 6), 188);
    EXPECT_EQ(ChangedCells(), 22);

    // Two columns: corners only, the edges are empty.
    SetUp();
    DrawFrame(10, 5, 11, 9, 7, 0, 1);
    EXPECT_EQ(Ch(10, 5), 218);
    EXPECT_EQ(Ch(11, 5), 191);
    EXPECT_EQ(Ch(10, 9), 192);
    EXPECT_EQ(Ch(11, 9), 217);
    EXPECT_TRUE(Untouched(12, 5));
    EXPECT_EQ(ChangedCells(), 10);

    // One column: the edge count wraps to 255 and gives a single edge character; the
    // right corner lands on the left one.
    SetUp();
    DrawFrame(10, 5, 10, 5, 7, 0, 1);
    EXPECT_EQ(Ch(10, 5), 217);  // the bottom right corner, drawn last
    EXPECT_EQ(Ch(11, 5), 196);
    EXPECT_EQ(ChangedCells(), 2);
}

TEST_F(VideoTest, FilledFrameBlanksTheInside)
{
    DrawFilledFrame(3, 7, 78, 19, 15, 1, 1);
    EXPECT_EQ(Ch(3, 7), 218);
    for (int row = 8; row <= 18; ++row)
        for (int col = 4; col <= 77; ++col) {
            ASSERT_EQ(Ch(col, row), ' ');
            ASSERT_EQ(Attr(col, row), 0x1F);
        }
    EXPECT_EQ(ChangedCells(), 76 * 13);
}

TEST_F(VideoTest, WritesOutsideTheBufferAreSkipped)
{
    // Past the end: what lies on the screen is written, the rest is dropped.
    PutText(79, 25, 0x07, std::string(255, 'x'));
    BlankArea(1, 20, 80, 300, 7, 0);
    DrawFrame(1, 1, 80, 200, 7, 0, 1);
    DrawFilledFrame(-5, -5, 300, 300, 7, 0, 2);
    PutText(255, 255, 0x07, "far away");
    std::string text = Numbered(100);
    PaintText(1, 25, 7, 0, text);
    PaintAttr(1, 25, 0x70, 65535);
    EXPECT_EQ(Ch(80, 25), static_cast<uint8_t>(text[79]));
    EXPECT_EQ(Attr(80, 25), 0x70);
    EXPECT_EQ(Attr(1, 25), 0x70);

    // Before the start: row 0 ends just before (1,1), so a run from (79,0) comes onto row 1.
    SetUp();
    PutText(1, 0, 0x07, "abc");
    EXPECT_EQ(ChangedCells(), 0);
    PutText(79, 0, 0x07, "abcde");
    EXPECT_EQ(Ch(1, 1), 'c');
    EXPECT_EQ(Ch(3, 1), 'e');
    EXPECT_EQ(ChangedCells(), 3);
}

TEST(DetectVideoTest, SegmentFollowsTheTerminal)
{
    MonochromeTerminal = false;
    DetectVideo();
    EXPECT_EQ(VideoSegment, 0xB800);
    EXPECT_EQ(SnowSafe, 0);
    EXPECT_EQ(WriteTarget, TextBuffer);
    MonochromeTerminal = true;
    DetectVideo();
    EXPECT_EQ(VideoSegment, 0xB000);
    EXPECT_EQ(SnowSafe, 0);
    EXPECT_EQ(WriteTarget, TextBuffer);
    EXPECT_TRUE(HasEgaOrVga());
    MonochromeTerminal = false;
    DetectVideo();
}

}  // namespace
