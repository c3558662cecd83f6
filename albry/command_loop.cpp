// The command loop: the menu, the bar of eleven commands and the dispatch to the commands.
#include "albry/command_loop.h"

#include "albry/commands.h"
#include "albry/main_screen.h"
#include "toolkit/choice_bar.h"
#include "toolkit/colours.h"
#include "toolkit/fields.h"
#include "toolkit/video.h"

// Lives outside the loop, so the bar is handed the previous choice on the next turn.
uint8_t CommandPick = 0;
// Shared by Edit and Delete, which both set it to 0 on entry.
int32_t PickedRecord = 0;
// The answer to the "another?" question of Add, Edit and Delete; 2, the place of No, ends their
// loops.
uint8_t AnotherPick = 0;

namespace {

// The values are the places of the words in CommandLoop's choice string, from Show as 1 to Quit as
// 11. A change to the order in one needs the same change in the other, or a word starts the wrong
// command.
enum Command : uint8_t { Show = 1, Add, Edit, Delete, Sort, List, Pack, Help, Find, Print, Quit };

void RunCommand(uint8_t pick)
{
    switch (pick) {
    case Show:
        ShowCommand();
        break;
    case Add:
        AddCommand();
        break;
    case Edit:
        EditCommand();
        break;
    case Delete:
        DeleteCommand();
        break;
    case Sort:
        StartSorter();
        break;
    case List:
        // The list panel reaches down to row 22, over two rows of the command area, hence the
        // clearing on both sides.
        ClearCommandArea();
        ListRecords();
        ClearCommandArea();
        break;
    case Pack:
        PackCollection();
        break;
    case Help:
        HelpCommand();
        break;
    case Find:
        FindRecords();
        break;
    case Print:
        PrintList();
        break;
    default:
        break;  // Quit: the loop ends
    }
}

}  // namespace

// InputStyle is one shared object, and SetFormStyle changes most of it. CursorAtStart and
// ZeroAsBlank are set here but not there, so the forms keep these two values.
void SetCommandStyle()
{
    InputStyle.InsertMode = true;
    InputStyle.CursorAtStart = true;
    InputStyle.ZeroAsBlank = true;
    InputStyle.EscapeEnds = false;
    InputStyle.AllowEmpty = false;
    InputStyle.BlankChar = '.';
    InputStyle.FieldFg = White;
    InputStyle.FieldBg = Black;
    InputStyle.PickFg = LightBlue;
    InputStyle.PickBg = Black;
    InputStyle.ChoiceFg = Cyan;
    InputStyle.ChoiceBg = Black;
    InputStyle.PromptFg = Yellow;
    InputStyle.PromptBg = Black;
    InputStyle.FrameFg = LightBlue;
    InputStyle.FrameBg = Black;
}

// Style, status line and command area are set up afresh on each turn because a command may leave
// its own behind. Quit passes through RunCommand without effect, and then the condition ends the
// loop.
void CommandLoop()
{
    do {
        SetCommandStyle();
        DrawStatusLine();
        ClearCommandArea();
        PaintText(3, 21, White, Black, "       Data commands : Browse, Add, Edit, Delete, Sort, List CD's,");
        PaintText(3, 22, White, Black, "                       Pack the Data, Get Help, Search, Quit to DOS.");
        AskChoice(8, 23, "Do which? ", "Show Add Edit Delete Sort List Pack Help Find Print Quit", CommandPick);
        DrawStatusLine();
        RunCommand(CommandPick);
    } while (CommandPick != Quit);
}
