// The Pack command: the data file rewritten without its deleted records, renumbered.
#include <string>
#include "albry/commands.h"
#include "albry/main_screen.h"
#include "collection/collection.h"
#include "platform/presenter.h"
#include "toolkit/keyboard.h"
#include "toolkit/text.h"
#include "toolkit/video.h"

namespace {

// A pack that cannot be done says why, in the manner of the closing message; the
// collection and the card stay as they were.
void ShowNotPacked(const std::string& reason)
{
    BlankArea(3, 21, 77, 23, 7, 0);
    PaintCentered(21, 11, 0, reason);
    PaintCentered(23, 11, 0, "Albry data file not packed.  Press any key.");
    NextKey();
    DrawStatusLine();
    BlankArea(3, 21, 77, 23, 7, 0);
}

}  // namespace

void PackCollection()
{
    BlankArea(3, 21, 77, 23, 7, 0);
    PaintText(3, 21, 11, 0, "Removing deleted records from data file....");
    std::string refusal = PackBegin();
    if (!refusal.empty()) {
        ShowNotPacked(refusal);
        return;
    }
    OpenPass();
    int32_t written = 1;
    int32_t removed = 0;
    PaintText(3, 22, 11, 0, "Records rewritten: ");
    PaintText(3, 23, 11, 0, "Records removed  : ");
    PaintText(22, 23, 14, 0, "0");
    PresentIfDue();
    while (!PassAtEnd()) {
        PassRead();
        if (CurrentRecord.RecNo != 0) {
            int32_t number = PackWrite(CurrentRecord);
            PaintText(22, 22, 14, 0, NumText(number));
            written = number + 1;
        } else {
            removed = removed + 1;
            PaintText(22, 23, 14, 0, NumText(removed));
        }
        PresentIfDue();
    }
    ClosePass();
    refusal = PackFinish();
    if (!refusal.empty()) {
        ShowNotPacked(refusal);
        return;
    }
    BlankArea(3, 21, 77, 23, 7, 0);
    PaintCentered(21, 11, 0, NumText(removed) + " records removed, " + NumText(written - 1) + " records rewritten");
    PaintCentered(23, 11, 0, "Albry data file now packed.  Press any key.");
    NextKey();
    DrawStatusLine();
    BlankArea(3, 21, 77, 23, 7, 0);
    ShowRecord(RecordCount);
}
