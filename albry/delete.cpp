// The Delete command: records marked deleted in place, record 1 refused.
#include "albry/command_loop.h"
#include "albry/commands.h"
#include "albry/main_screen.h"
#include "collection/collection.h"
#include "toolkit/choice_bar.h"
#include "toolkit/colours.h"
#include "toolkit/fields.h"
#include "toolkit/keyboard.h"
#include "toolkit/text.h"
#include "toolkit/video.h"
#include <string>

// Keeps its value after the command ends, so the next confirmation is handed the last answer.
uint8_t DeleteConfirmPick = 0;

// A number outside 2..RecordCount marks nothing and gives no message; only the status line is
// redrawn. RecordCount is not lowered here, as the record is marked in place.
void DeleteRecord(int32_t n)
{
    if (n > 1 && n <= RecordCount) {
        MarkDeletedAt(n);
        ClearCommandArea();
        PaintCentered(21, LightCyan, Black, "Record number " + NumText(n) + " is now deleted.");
        PauseOrKey(2000);
        ClearCommandArea();
    }
    DrawStatusLine();
}

void DeleteCommand()
{
    ClearCommandArea();
    PickedRecord = 0;
    do {
        // With a single record there is nothing that may be deleted, so only the closing question
        // is asked.
        if (RecordCount > 1) {
            SetCommandStyle();
            // The limits passed start at 1 although the prompt says 2, so that record 1 can be
            // entered and gets the explanation below.
            AskNumber(4, 21, 6, "Delete which record? (2-" + NumText(RecordCount) + ") : ", 0, PickedRecord, 1,
                      RecordCount);
            DrawStatusLine();
            if (PickedRecord == 1) {
                ClearCommandArea();
                PaintCentered(22, White, Black, "You can edit Record #1 but you cannot delete it, press any key.");
                NextKey();
                DrawStatusLine();
                ClearCommandArea();
            } else {
                SetCommandStyle();
                AskChoice(4, 23, "Are you sure you want to delete Record #" + NumText(PickedRecord) + " ? ", "Yes No",
                          DeleteConfirmPick);
                DrawStatusLine();
                if (DeleteConfirmPick == 1) {
                    DeleteRecord(PickedRecord);
                    // Moves on to the card after the deleted one: deleting 5 of 9 shows 6.
                    // Deleting 9 of 9 has no successor, so 9 itself is shown.
                    ShowRecord(PickedRecord == RecordCount ? RecordCount : PickedRecord + 1);
                }
            }
        }
        AskChoice(4, 23, "Delete another? ", "Yes No", AnotherPick);
        DrawStatusLine();
    } while (AnotherPick != 2);
}
