// The text screen in memory and the cursor the program last set.
#include "platform/screen_buffer.h"

uint8_t TextBuffer[ScreenBytes];
CursorState ScreenCursor = {1, 1, 6, 7};
bool MonochromeTerminal = false;

void BlankTextBuffer()
{
    for (int i = 0; i < ScreenBytes; i += 2) {
        TextBuffer[i] = ' ';
        TextBuffer[i + 1] = 0x07;
    }
}

namespace {

// The screen starts as the console leaves it after a clear.
struct BlankAtStart {
    BlankAtStart() { BlankTextBuffer(); }
} blankAtStart;

}  // namespace
