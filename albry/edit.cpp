// The Edit command: any field of a stored record changed from a menu, saved in place.
#include "albry/command_loop.h"
#include "albry/commands.h"
#include "albry/form_parts.h"
#include "albry/main_screen.h"
#include "collection/collection.h"
#include "toolkit/choice_bar.h"
#include "toolkit/colours.h"
#include "toolkit/fields.h"
#include "toolkit/keyboard.h"
#include "toolkit/text.h"
#include "toolkit/video.h"
#include <string>

namespace {

// The values are the places of the words in EditRecord's menu string. Note2 and Note3 are 4 and 5
// without names of their own; the range test from Note1 to Note4 takes them in.
enum EditPick : uint8_t { Group = 1, Title = 2, Note1 = 3, Note4 = 6, Type = 7, Save = 8, Quit = 9 };

// Writes CurrentRecord to position n after a Yes. A No leaves the changes in CurrentRecord, so the
// menu goes on with them and a later Save can still store them.
void SaveEdits(int32_t n, uint8_t& savePick)
{
    ClearCommandArea();
    SetCommandStyle();
    AskChoice(3, 22, "Save this record? ", "Yes No", savePick);
    DrawStatusLine();
    if (savePick != 1) return;
    std::string title = TextOf(CurrentRecord.Title);
    ClearCommandArea();
    PaintText(3, 22, White, Black, "Updating " + title);
    WriteRecordAt(n);
    ClearCommandArea();
    PaintText(3, 22, White, Black, title + " now updated.");
    // Held like the add form's messages, so that it can be read before the menu returns.
    PauseOrKey(2000);
}

}  // namespace

// ShowRecord loads record n into CurrentRecord, and the field functions change only that copy.
// Save is the one choice that writes it to the file; Quit leaves without asking.
void EditRecord(int32_t n)
{
    if (n < 1 || n > RecordCount) return;
    ShowRecord(n);
    // The three picks are declared outside the loop, so each question is handed its previous
    // answer while the same record is being edited.
    uint8_t menuPick = Group;
    uint8_t typePick = 1;
    uint8_t savePick = 1;
    do {
        BlankArea(3, 21, 78, 23, Black, Black);
        SetCommandStyle();
        ClearCommandArea();
        AskChoice(3, 22, "Edit which ? ", "Group Title Note1 Note2 Note3 Note4 Type Save Quit", menuPick);
        DrawStatusLine();
        // Set only after the menu question, which needs the command colours; the fields are drawn
        // on the blue card. SaveEdits switches back for its own question.
        SetFormStyle();
        if (menuPick == Group) {
            ClearCommandArea();
            ShowArtistHints();
            AskArtistField();
        } else if (menuPick == Title) {
            ClearCommandArea();
            ShowTitleHint();
            AskTitleField();
        } else if (menuPick >= Note1 && menuPick <= Note4) {
            ClearCommandArea();
            ShowNotesHints(false);
            // Turns the menu value into a line number: Note1 (3) gives 1 and Note4 (6) gives 4.
            AskNoteField(menuPick - Note1 + 1);
        } else if (menuPick == Type) {
            ShowTypeLegend();
            AskTypeField(false, typePick);
        } else if (menuPick == Save) {
            SaveEdits(n, savePick);
        }
    } while (menuPick != Quit);
    ClearCommandArea();
}

void EditCommand()
{
    PickedRecord = 0;
    do {
        // Offers the next record: 1 on the first turn, 5 after editing 4 of 9, and still 9 after
        // editing 9 of 9.
        if (PickedRecord < RecordCount) PickedRecord = PickedRecord + 1;
        BlankArea(4, 21, 77, 23, LightGrey, Black);
        SetCommandStyle();
        AskNumber(3, 21, 6, "Edit which record? (1-" + NumText(RecordCount) + ") : ", 0, PickedRecord, 1, RecordCount);
        DrawStatusLine();
        EditRecord(PickedRecord);
        // Reads the record from the file again, so the card shows what is stored and edits that
        // were not saved disappear.
        ShowRecord(PickedRecord);
        SetCommandStyle();
        AskChoice(4, 23, "Edit another? ", "Yes No", AnotherPick);
        DrawStatusLine();
    } while (AnotherPick != 2);
}
