// Help: a panel that names every command, then the card of the last record.
#include "albry/commands.h"
#include "albry/main_screen.h"
#include "collection/collection.h"
#include "toolkit/colours.h"
#include "toolkit/keyboard.h"
#include "toolkit/video.h"

namespace {

// The order is that of the command bar, which calls Browse "Show" and Search "Find". The lines
// fill rows 8 to 18; a twelfth would fall on the "Press any key" row, and the loop in HelpCommand
// repeats the count.
const char* const HelpLines[11] = {
    "Browse Records -  Allows you to show a specified record.",
    "Add Record     -  Allows you to add more CD to the database.",
    "Edit Record    -  Allows you to edit a specified record.",
    "Delete Record  -  Marks a record for deletion and makes it inaccessable.",
    "Sort Records   -  Sorts the database alphabetically by artist.",
    "List Records   -  Lists out specified records.",
    "Pack Data file -  Rewrites datafile totally removal marked records.",
    "Help           -  You are reading it.",
    "Search         -  Find Records with word(s) in them.",
    "Print          -  Prints a list of your database.",
    "Quit           -  Exit program.",
};

}  // namespace

void HelpCommand()
{
    BlankArea(2, 6, 79, 20, White, Blue);
    DrawFrame(2, 6, 79, 20, LightBlue, Blue, 1);
    PaintCentered(7, White, Blue, "\"Albry\" Help");
    for (int i = 0; i < 11; ++i)
        PaintText(4, static_cast<uint8_t>(8 + i), LightCyan, Blue, HelpLines[i]);
    PaintCentered(19, Yellow, Blue, "Press any key");
    NextKey();
    DrawStatusLine();
    // The panel is one row and one column larger than the record card on each side, so drawing the
    // card alone would leave a blue rim around it.
    BlankArea(2, 6, 79, 20, White, Black);
    // This also reads the last record into CurrentRecord.
    ShowRecord(RecordCount);
}
