// Screen areas and cursor: strips of cells copied to and from memory, the cursor kept in
// ScreenCursor for the presenter, one-line messages, and the screen state of the start.
#include "toolkit/screen_areas.h"

#include <cstring>

#include "platform/screen_buffer.h"
#include "toolkit/video.h"

uint8_t ScreenRows = 25;
uint16_t StartTextMode = 3;
uint8_t StartCursorStart = 6;
uint8_t StartCursorEnd = 7;

namespace {

bool Monochrome() { return VideoSegment == 0xB000; }

// Copies n cells between the screen at offset and memory; cells outside the buffer are
// left alone on both sides.
void CopyCells(long offset, uint8_t* memory, const uint8_t* from, size_t n, bool toScreen)
{
    long limit = CellLimit();
    for (size_t i = 0; i < n; ++i) {
        long off = offset + static_cast<long>(i) * 2;
        if (off < 0 || off + 1 >= limit) continue;
        if (toScreen) {
            WriteTarget[off] = from[i * 2];
            WriteTarget[off + 1] = from[i * 2 + 1];
        } else {
            memory[i * 2] = WriteTarget[off];
            memory[i * 2 + 1] = WriteTarget[off + 1];
        }
    }
}

void CopyRows(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t* save, const uint8_t* restore)
{
    // The width is an 8-bit value: x2 = x1 - 1 gives 0 and copies nothing.
    uint8_t width = static_cast<uint8_t>(x2 - x1 + 1);
    if (width == 0) return;
    for (int row = y1; row <= y2; ++row) {
        size_t at = static_cast<size_t>(row - y1) * width * 2;
        long offset = CellOffset(x1, row);
        if (save)
            CopyCells(offset, save + at, nullptr, width, false);
        else
            CopyCells(offset, nullptr, restore + at, width, true);
    }
}

}  // namespace

void SaveRows(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t* buffer)
{
    CopyRows(x1, y1, x2, y2, buffer, nullptr);
}

void RestoreRows(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, const uint8_t* buffer)
{
    CopyRows(x1, y1, x2, y2, nullptr, buffer);
}

void CursorTo(uint8_t col, uint8_t row)
{
    // A position outside the screen leaves the cursor where it was.
    if (col < 1 || col > ScreenColumns || row < 1 || row > ScreenRows) return;
    ScreenCursor.Col = col;
    ScreenCursor.Row = row;
}

void ReadCursor(uint8_t& col, uint8_t& row, uint8_t& startLine, uint8_t& endLine)
{
    col = ScreenCursor.Col;
    row = ScreenCursor.Row;
    startLine = ScreenCursor.StartLine & 0x0F;
    endLine = ScreenCursor.EndLine & 0x0F;
}

void SetCursorShape(uint8_t startLine, uint8_t endLine)
{
    ScreenCursor.StartLine = startLine;
    ScreenCursor.EndLine = endLine;
}

void CursorBlock()
{
    if (Monochrome())
        SetCursorShape(8, 13);
    else
        SetCursorShape(4, 7);
}

void CursorLine()
{
    if (Monochrome())
        SetCursorShape(12, 13);
    else
        SetCursorShape(6, 7);
}

void CursorOff() { SetCursorShape(14, 0); }

void FlashMessage(uint8_t col, uint8_t row, uint8_t fg, uint8_t bg, const std::string& text, KeyCode& key)
{
    std::string shown = text.substr(0, 80);
    uint8_t last = static_cast<uint8_t>(col + shown.size() - 1);
    uint8_t strip[ScreenColumns * 2];
    std::memset(strip, 0, sizeof strip);
    SaveRows(col, row, last, row, strip);
    PaintText(col, row, fg, bg, shown);
    key = NextKey();
    RestoreRows(col, row, last, row, strip);
}

void ScreenSetup()
{
    // The screen is the 80 x 25 text screen in memory; the terminal shows its normal
    // cursor when the program takes it over, which on a PC is the underline of two lines.
    StartTextMode = Monochrome() ? 7 : 3;
    ScreenRows = BufferRows;
    CursorLine();
    uint8_t col, row;
    ReadCursor(col, row, StartCursorStart, StartCursorEnd);
}

void ScreenRestore()
{
    // Switching back to the start-up text mode clears the screen and homes the cursor.
    BlankTextBuffer();
    ScreenCursor.Col = 1;
    ScreenCursor.Row = 1;
    SetCursorShape(StartCursorStart, StartCursorEnd);
}
