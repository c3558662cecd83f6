// The Add command: a new record built on the card and appended to the data file.
#include "albry/command_loop.h"
#include "albry/commands.h"
#include "albry/form_parts.h"
#include "albry/main_screen.h"
#include "collection/collection.h"
#include "toolkit/choice_bar.h"
#include "toolkit/colours.h"
#include "toolkit/keyboard.h"
#include "toolkit/text.h"
#include "toolkit/video.h"
#include <cstring>
#include <string>

namespace {

// RecNo is 16 bits: a full collection takes no more records.
bool RefuseWhenFull()
{
    // The test comes before AddRecord touches CurrentRecord or RecordCount, so a refusal leaves
    // both as they were. The same limit keeps the cast to int16_t in AddRecord within range.
    if (RecordCount < MaxRecords) return false;
    ClearCommandArea();
    PaintCentered(22, White, Black, "The collection holds 32767 records, the most it can number.  Press any key.");
    NextKey();
    DrawStatusLine();
    ClearCommandArea();
    return true;
}

std::string ArtistAndTitle()
{
    // The cuts keep the message inside the command area: 35 + 1 + 30 characters and the 7 of
    // "Adding " or " added." make 73, which from column 3 ends at column 75.
    return TextOf(CurrentRecord.Artist).substr(0, 35) + " " + TextOf(CurrentRecord.Title).substr(0, 30);
}

}  // namespace

// Fills CurrentRecord field by field in a fixed order. Nothing goes to the file until
// AppendRecord, after the user has answered Yes.
void AddRecord()
{
    if (RefuseWhenFull()) return;
    // The field functions start from what CurrentRecord holds, so without this the last record
    // shown would appear as the new one's text.
    std::memset(&CurrentRecord, 0, sizeof CurrentRecord);
    SetFormStyle();
    DrawStatusLine();
    BlankArea(3, 7, 78, 19, Black, Blue);
    DrawFrame(3, 7, 78, 19, LightBlue, Blue, 1);
    std::string number = NumText(RecordCount + 1);
    PaintCentered(7, LightCyan, Blue, " Record #" + number + " of " + number + " ");
    // The count goes up before the save question, since the new record takes its number from it:
    // with 12 records stored the new one is 13. Each path that does not append must take the count
    // back.
    RecordCount = RecordCount + 1;
    CurrentRecord.RecNo = static_cast<int16_t>(RecordCount);

    ClearCommandArea();
    ShowArtistHints();
    AskArtistField();

    ClearCommandArea();
    ShowTitleHint();
    AskTitleField();

    ShowMediaType(CurrentRecord.MediaType);
    ShowTypeLegend();
    uint8_t typePick = 1;
    AskTypeField(true, typePick);

    ClearCommandArea();
    ShowNotesHints(true);
    for (int line = 1; line <= 4; ++line)
        AskNoteField(line);

    ClearCommandArea();
    SetCommandStyle();
    uint8_t savePick = 1;
    AskChoice(3, 22, "Save this record? ", "Yes No", savePick);
    DrawStatusLine();
    if (savePick == 1) {
        ClearCommandArea();
        PaintText(3, 22, White, Black, "Adding " + ArtistAndTitle());
        PauseOrKey(2000);
        AppendRecord();
        ClearCommandArea();
        PaintText(3, 22, White, Black, ArtistAndTitle() + " added.");
        PauseOrKey(2000);
    } else {
        // Undoes the early increment; ShowRecord then reads the last stored record over the
        // abandoned one in CurrentRecord.
        RecordCount = RecordCount - 1;
        ShowRecord(RecordCount);
    }
    ClearCommandArea();
}

// AddRecord gives no result, so "Add another?" also follows a No to saving and a refusal because
// the collection is full.
void AddCommand()
{
    BlankArea(4, 21, 77, 23, LightGrey, Black);
    do {
        AddRecord();
        SetCommandStyle();
        AskChoice(4, 23, "Add another? ", "Yes No", AnotherPick);
        DrawStatusLine();
    } while (AnotherPick != 2);
}
