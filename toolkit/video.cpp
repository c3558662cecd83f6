// Video output: every write goes into the text buffer at WriteTarget, 80 cells a row,
// two bytes a cell (character, attribute). Writers do not clip: a run past column 80
// goes on at column 1 of the next row. A cell that lies outside the buffer is skipped.
#include "toolkit/video.h"

#include "platform/presenter.h"
#include "platform/screen_buffer.h"

uint16_t VideoSegment = 0xB800;
uint8_t SnowSafe = 0;
uint8_t* WriteTarget = TextBuffer;

namespace {

// The six characters of a frame style.
struct FrameChars {
    char TopLeft, TopRight, BottomLeft, BottomRight, Horizontal, Vertical;
};

FrameChars FrameCharsFor(int16_t style)
{
    switch (style) {
    case 0:
        return {' ', ' ', ' ', ' ', ' ', ' '};
    case 1:
        return {'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3'};
    case 2:
        return {'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'};
    case 3:
        return {'\xD6', '\xB7', '\xD3', '\xBD', '\xC4', '\xBA'};
    case 4:
        return {'\xD5', '\xB8', '\xD4', '\xBE', '\xCD', '\xB3'};
    default: {
        char c = static_cast<char>(style & 0xFF);
        return {c, c, c, c, c, c};
    }
    }
}

// The text as a counted string holds it: at most 255 characters.
size_t CountedLength(const std::string& text) { return text.size() < 255 ? text.size() : 255; }

// Writes n cells from (col,row). Either part may be null: chars null keeps the characters,
// attribute < 0 keeps the attributes.
void StoreCells(long col, long row, const char* chars, int attribute, size_t n)
{
    if (n == 0) return;
    long first = CellOffset(col, row);
    // Cells before the buffer's start or past its end are skipped.
    long skip = first < 0 ? (-first + 1) / 2 : 0;
    if (static_cast<size_t>(skip) >= n) return;
    long end = first + static_cast<long>(n) * 2;
    long limit = CellLimit();
    if (end > limit) end = limit;
    uint8_t* cell = WriteTarget;
    if (chars && attribute >= 0) {
        uint8_t attr = static_cast<uint8_t>(attribute);
        for (long off = first + skip * 2, i = skip; off < end; off += 2, ++i) {
            cell[off] = static_cast<uint8_t>(chars[i]);
            cell[off + 1] = attr;
        }
    } else if (chars) {
        for (long off = first + skip * 2, i = skip; off < end; off += 2, ++i)
            cell[off] = static_cast<uint8_t>(chars[i]);
    } else {
        uint8_t attr = static_cast<uint8_t>(attribute);
        for (long off = first + skip * 2; off < end; off += 2)
            cell[off + 1] = attr;
    }
}

void PutTextAt(long col, long row, uint8_t attribute, const std::string& text)
{
    StoreCells(col, row, text.data(), attribute, CountedLength(text));
}

}  // namespace

long CellOffset(long col, long row) { return (row - 1) * ScreenColumns * 2 + (col - 1) * 2; }

long CellLimit()
{
    // WriteTarget always points into TextBuffer; the writable cells run to its end.
    long before = static_cast<long>(WriteTarget - TextBuffer);
    return ScreenBytes - before;
}

uint8_t ColorByte(uint8_t fg, uint8_t bg) { return static_cast<uint8_t>((bg << 4) | fg); }

std::string RepeatChar(uint8_t n, char ch)
{
    if (n > 80) return std::string(1, ch);
    return std::string(n, ch);
}

void PutText(uint8_t col, uint8_t row, uint8_t attribute, const std::string& text)
{
    PutTextAt(col, row, attribute, text);
}

void WriteChars(uint8_t col, uint8_t row, const std::string& text)
{
    StoreCells(col, row, text.data(), -1, CountedLength(text));
}

void PaintAttr(uint8_t col, uint8_t row, uint8_t attribute, uint16_t n) { StoreCells(col, row, nullptr, attribute, n); }

void PaintText(uint8_t col, uint8_t row, uint8_t fg, uint8_t bg, const std::string& text)
{
    StoreCells(col, row, text.data(), ColorByte(fg, bg), text.size() < 80 ? text.size() : 80);
}

void PaintCentered(uint8_t row, uint8_t fg, uint8_t bg, const std::string& text)
{
    size_t n = text.size() < 80 ? text.size() : 80;
    long col = 40 - static_cast<long>(n / 2);
    // A text of exactly 80 characters would start at column 0: it goes at column 1.
    if (col < 1) col = 1;
    StoreCells(col, row, text.data(), ColorByte(fg, bg), n);
}

void BlankArea(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t fg, uint8_t bg)
{
    if (x2 > 80) x2 = 80;
    uint8_t attribute = ColorByte(fg, bg);
    // The width is an 8-bit count, so x2 = x1 - 1 gives no blanks at all.
    std::string blanks = RepeatChar(static_cast<uint8_t>(x2 - x1 + 1), ' ');
    for (long row = y1; row <= y2; ++row)
        PutTextAt(x1, row, attribute, blanks);
}

void DrawFrame(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t fg, uint8_t bg, int16_t style)
{
    FrameChars f = FrameCharsFor(style);
    uint8_t attribute = ColorByte(fg, bg);
    std::string edge = RepeatChar(static_cast<uint8_t>(x2 - x1 - 1), f.Horizontal);
    long left = x1, right = x2;

    PutTextAt(left, y1, attribute, std::string(1, f.TopLeft));
    PutTextAt(left + 1, y1, attribute, edge);
    PutTextAt(right, y1, attribute, std::string(1, f.TopRight));
    std::string side(1, f.Vertical);
    for (long row = static_cast<long>(y1) + 1; row <= static_cast<long>(y2) - 1; ++row) {
        PutTextAt(left, row, attribute, side);
        PutTextAt(right, row, attribute, side);
    }
    PutTextAt(left, y2, attribute, std::string(1, f.BottomLeft));
    PutTextAt(left + 1, y2, attribute, edge);
    PutTextAt(right, y2, attribute, std::string(1, f.BottomRight));
}

void DrawFilledFrame(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t fg, uint8_t bg, int16_t style)
{
    DrawFrame(x1, y1, x2, y2, fg, bg, style);
    BlankArea(static_cast<int16_t>(x1 + 1), static_cast<int16_t>(y1 + 1), static_cast<int16_t>(x2 - 1),
              static_cast<int16_t>(y2 - 1), fg, bg);
}

void DetectVideo()
{
    PresenterSetup();
    VideoSegment = MonochromeTerminal ? 0xB000 : 0xB800;
    SnowSafe = 0;
    WriteTarget = TextBuffer;
}

bool HasEgaOrVga() { return true; }
