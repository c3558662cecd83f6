// Show: records by number, offering the one after the record shown last.
#include "albry/command_loop.h"
#include "albry/commands.h"
#include "albry/main_screen.h"
#include "collection/collection.h"
#include "toolkit/choice_bar.h"
#include "toolkit/colours.h"
#include "toolkit/fields.h"
#include "toolkit/text.h"
#include "toolkit/video.h"

// Asks for a number, shows that record and repeats until the second choice, No, is picked.
void ShowCommand()
{
    PickedRecord = 0;
    do {
        // From the reset 0 the first offer is 1; after record 5 of 9 it is 6, and after 9 it stays
        // 9.
        if (PickedRecord < RecordCount) PickedRecord += 1;
        BlankArea(3, 20, 77, 23, LightGrey, Black);
        AskNumber(4, 21, 6, "Show which record? (1-" + NumText(RecordCount) + ") : ", 0, PickedRecord, 1, RecordCount);
        DrawStatusLine();
        ShowRecord(PickedRecord);
        SetCommandStyle();
        AskChoice(4, 23, "Show another? ", "Yes No", AnotherPick);
        DrawStatusLine();
    } while (AnotherPick != 2);
}
