// List: the whole data file in file order, fourteen records to a page, in a blue panel.
#include "albry/commands.h"
#include "albry/main_screen.h"
#include "collection/collection.h"
#include "toolkit/colours.h"
#include "toolkit/keyboard.h"
#include "toolkit/keys.h"
#include "toolkit/text.h"
#include "toolkit/video.h"

namespace {

// Painted from column 3, which puts Artist at column 9 and Title at column 36, the columns
// DrawListLine uses.
const char* const Heading = " Rec# Artist                     Title";
const int FirstRow = 8;
const int EndRow = 22;  // the row after the last list row, also the prompt row

// Texts are cut and then padded, so the title ends at column 77 at the latest, inside the frame.
// Deleted records are not skipped: their RecNo is 0 and that is the number listed.
void DrawListLine(uint8_t row, const DiscRecord& r)
{
    BlankArea(3, row, 78, row, Black, Blue);
    PaintText(3, row, LightBlue, Blue, FitRight(NumText(r.RecNo), 5, ' '));
    PaintText(9, row, LightCyan, Blue, FitLeft(TextOf(r.Artist).substr(0, 26), 26, ' '));
    PaintText(36, row, Yellow, Blue, FitLeft(TextOf(r.Title).substr(0, 42), 42, ' '));
}

// Waits at the page prompt; true when the user goes on to the next page.
bool NextPageWanted()
{
    // Keys other than those tested are ignored, though each one redraws the status line and so
    // brings the clock up to date.
    for (;;) {
        KeyCode key = NextKey();
        DrawStatusLine();
        if (key == 'q') key = 'Q';
        if (key == 'Q' || key == Key::Esc || key == Key::RightButton) return false;
        if (key == Key::Enter || key == Key::LeftButton) return true;
    }
}

}  // namespace

// Reads the file in one sequential pass through CurrentRecord. Leaving the loop by break, not
// return, lets both endings reach ClosePass and the redrawing of the last card.
void ListRecords()
{
    const std::string frameLine(38, static_cast<char>(196));
    DrawStatusLine();
    OpenPass();
    BlankArea(2, 6, 79, 22, Black, Blue);
    DrawFrame(2, 6, 79, 22, LightBlue, Blue, 1);
    PaintText(3, 7, White, Blue, Heading);
    int row = FirstRow;
    bool stopped = false;
    while (!PassAtEnd()) {
        PassRead();
        DrawListLine(static_cast<uint8_t>(row), CurrentRecord);
        // The prompt comes once a page is full, before it is known whether more follows. Of 20
        // records, 14 wait for ENTER and 6 end the list; exactly 14 also wait, and then an empty
        // page says the listing is complete.
        if (++row != EndRow) continue;
        PaintCentered(22, Yellow, Blue, " Press ENTER to continue, Q to Quit ");
        DrawStatusLine();
        if (!NextPageWanted()) {
            stopped = true;
            break;
        }
        DrawStatusLine();
        BlankArea(3, 8, 78, 21, Yellow, Blue);
        // The prompt stands on the bottom edge of the frame, row 22; 38 line characters cover its
        // 36 and restore the edge.
        PaintCentered(22, LightBlue, Blue, frameLine);
        row = FirstRow;
    }
    ClosePass();
    if (stopped) {
        PaintCentered(22, LightBlue, Blue, frameLine);
        PaintCentered(22, Yellow, Blue, " Listing completed, press ENTER ");
        // After Q only ENTER or the left button closes the list, as the message asks; a list that
        // ran to its end closes on any key.
        for (;;) {
            KeyCode key = NextKey();
            if (key == Key::Enter || key == Key::LeftButton) break;
        }
    } else {
        PaintCentered(22, Yellow, Blue, " Listing complete, press any key ");
        NextKey();
    }
    DrawStatusLine();
    // The panel is larger than the card that ShowRecord draws next, so it has to be wiped first.
    BlankArea(2, 6, 79, 22, Blue, Black);
    ShowRecord(RecordCount);
}
