// The text screen in memory, laid out like the PC colour text buffer:
// 80 cells a row, a cell being the character byte (code page 437) and the attribute byte.
#pragma once
#include <cstdint>

inline constexpr int ScreenColumns = 80;
inline constexpr int BufferRows = 25;
inline constexpr int ScreenBytes = ScreenColumns * BufferRows * 2;

extern uint8_t TextBuffer[ScreenBytes];

// Fills the buffer with blanks, light grey on black: the screen as a clear leaves it.
void BlankTextBuffer();

// The cursor as the program last set it (column and row 1-based, scan lines as on a PC).
// Start line above end line hides the cursor.
struct CursorState {
    uint8_t Col;
    uint8_t Row;
    uint8_t StartLine;
    uint8_t EndLine;
};
extern CursorState ScreenCursor;

// True when the terminal has no colours or NO_COLOR is set: the program runs as on a
// monochrome adapter.
extern bool MonochromeTerminal;
