// The Pack command: the data file rewritten without its deleted records, renumbered.
#include "albry/commands.h"
#include "albry/main_screen.h"
#include "collection/collection.h"
#include "platform/presenter.h"
#include "toolkit/colours.h"
#include "toolkit/keyboard.h"
#include "toolkit/text.h"
#include "toolkit/video.h"
#include <string>

namespace {

// A pack that cannot be done says why, in the manner of the closing message; the
// collection and the card stay as they were.
void ShowNotPacked(const std::string& reason)
{
    ClearCommandArea();
    PaintCentered(21, LightCyan, Black, reason);
    PaintCentered(23, LightCyan, Black, "Albry data file not packed.  Press any key.");
    NextKey();
    DrawStatusLine();
    ClearCommandArea();
}

}  // namespace

// Works in one pass between PackBegin and PackFinish, either of which can refuse by returning a
// non-empty reason. Both refusals end in ShowNotPacked and return before the closing totals and
// ShowRecord.
void PackCollection()
{
    ClearCommandArea();
    PaintText(3, 21, LightCyan, Black, "Removing deleted records from data file....");
    std::string refusal = PackBegin();
    if (!refusal.empty()) {
        ShowNotPacked(refusal);
        return;
    }
    OpenPass();
    // Holds the number after the last one PackWrite returned, hence the start at 1. If that was 2,
    // written is 3 and the closing message shows 2; if no record is kept it shows 0.
    int32_t written = 1;
    int32_t removed = 0;
    PaintText(3, 22, LightCyan, Black, "Records rewritten: ");
    PaintText(3, 23, LightCyan, Black, "Records removed  : ");
    // Painted here because the loop paints this count only when it meets a deleted record.
    PaintText(22, 23, Yellow, Black, "0");
    PresentIfDue();
    while (!PassAtEnd()) {
        PassRead();
        // RecNo 0 marks a deleted record, which is dropped simply by not being passed to
        // PackWrite.
        if (CurrentRecord.RecNo != 0) {
            int32_t number = PackWrite(CurrentRecord);
            PaintText(22, 22, Yellow, Black, NumText(number));
            written = number + 1;
        } else {
            removed = removed + 1;
            PaintText(22, 23, Yellow, Black, NumText(removed));
        }
        PresentIfDue();
    }
    ClosePass();
    refusal = PackFinish();
    if (!refusal.empty()) {
        ShowNotPacked(refusal);
        return;
    }
    ClearCommandArea();
    PaintCentered(21, LightCyan, Black,
                  NumText(removed) + " records removed, " + NumText(written - 1) + " records rewritten");
    PaintCentered(23, LightCyan, Black, "Albry data file now packed.  Press any key.");
    NextKey();
    DrawStatusLine();
    ClearCommandArea();
    // By now RecordCount is the number of records kept, so the card shows the last one.
    ShowRecord(RecordCount);
}
