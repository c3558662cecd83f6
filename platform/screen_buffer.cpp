// The text screen in memory and the cursor the program last set.
#include "platform/screen_buffer.h"

#include "platform/vga_colours.h"

uint8_t TextBuffer[ScreenBytes];
CursorState ScreenCursor = {1, 1, 6, 7};
bool MonochromeTerminal = false;

void BlankTextBuffer()
{
    for (int i = 0; i < ScreenBytes; i += 2) {
        TextBuffer[i] = ' ';
        TextBuffer[i + 1] = ConsoleAttribute;
    }
}

namespace {

// The screen starts as the console leaves it after a clear.
struct BlankAtStart {
    BlankAtStart() { BlankTextBuffer(); }
} blankAtStart;

}  // namespace
