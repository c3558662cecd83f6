// The Pack command: the data file rewritten without its deleted records, renumbered.
#include <string>
#include "albry/commands.h"
#include "albry/main_screen.h"
#include "collection/collection.h"
#include "platform/presenter.h"
#include "toolkit/keyboard.h"
#include "toolkit/text.h"
#include "toolkit/video.h"

void PackCollection()
{
    ClearCommandArea();
    PaintText(3, 21, 11, 0, "Removing deleted records from data file....");
    PackBegin();
    OpenPass();
    int32_t written = 1;
    int32_t removed = 0;
    PaintText(3, 22, 11, 0, "Records rewritten: ");
    PaintText(3, 23, 11, 0, "Records removed  : ");
    PaintText(22, 23, 14, 0, "0");
    PresentIfDue();
    DiscRecord kept;
    while (!PassAtEnd()) {
        PassRead();
        if (CurrentRecord.RecNo != 0) {
            kept = CurrentRecord;
            kept.RecNo = static_cast<int16_t>(written);
            PackWrite(kept);
            PaintText(22, 22, 14, 0, NumText(written));
            written = written + 1;
        } else {
            removed = removed + 1;
            PaintText(22, 23, 14, 0, NumText(removed));
        }
        PresentIfDue();
    }
    ClosePass();
    RecordCount = PackFinish();
    ClearCommandArea();
    PaintCentered(21, 11, 0, NumText(removed) + " records removed, " + NumText(written - 1) + " records rewritten");
    PaintCentered(23, 11, 0, "Albry data file now packed.  Press any key.");
    NextKey();
    DrawStatusLine();
    ClearCommandArea();
    ShowRecord(RecordCount);
}
