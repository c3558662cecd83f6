// The Pack command: the data file rewritten without its deleted records, renumbered.
#include <string>
#include "albry/commands.h"
#include "albry/main_screen.h"
#include "collection/collection.h"
#include "platform/presenter.h"
#include "toolkit/colours.h"
#include "toolkit/keyboard.h"
#include "toolkit/text.h"
#include "toolkit/video.h"

void PackCollection()
{
    ClearCommandArea();
    PaintText(3, 21, LightCyan, Black, "Removing deleted records from data file....");
    PackBegin();
    OpenPass();
    int32_t written = 1;
    int32_t removed = 0;
    PaintText(3, 22, LightCyan, Black, "Records rewritten: ");
    PaintText(3, 23, LightCyan, Black, "Records removed  : ");
    PaintText(22, 23, Yellow, Black, "0");
    PresentIfDue();
    DiscRecord kept;
    while (!PassAtEnd()) {
        PassRead();
        if (CurrentRecord.RecNo != 0) {
            kept = CurrentRecord;
            kept.RecNo = static_cast<int16_t>(written);
            PackWrite(kept);
            PaintText(22, 22, Yellow, Black, NumText(written));
            written = written + 1;
        } else {
            removed = removed + 1;
            PaintText(22, 23, Yellow, Black, NumText(removed));
        }
        PresentIfDue();
    }
    ClosePass();
    RecordCount = PackFinish();
    ClearCommandArea();
    PaintCentered(21, LightCyan, Black,
                  NumText(removed) + " records removed, " + NumText(written - 1) + " records rewritten");
    PaintCentered(23, LightCyan, Black, "Albry data file now packed.  Press any key.");
    NextKey();
    DrawStatusLine();
    ClearCommandArea();
    ShowRecord(RecordCount);
}
