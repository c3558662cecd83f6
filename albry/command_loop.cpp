// The command loop: the menu, the bar of eleven commands and the dispatch to the commands.
#include "albry/command_loop.h"

#include "albry/commands.h"
#include "albry/main_screen.h"
#include "toolkit/choice_bar.h"
#include "toolkit/fields.h"
#include "toolkit/video.h"

uint8_t CommandPick = 0;
int32_t PickedRecord = 0;
uint8_t AnotherPick = 0;

namespace {

enum Command : uint8_t {
    Show = 1, Add, Edit, Delete, Sort, List, Pack, Help, Find, Print, Quit
};

void RunCommand(uint8_t pick)
{
    switch (pick) {
    case Show: ShowCommand(); break;
    case Add: AddCommand(); break;
    case Edit: EditCommand(); break;
    case Delete: DeleteCommand(); break;
    case Sort: StartSorter(); break;
    case List:
        ClearCommandArea();
        ListRecords();
        ClearCommandArea();
        break;
    case Pack: PackCollection(); break;
    case Help: HelpCommand(); break;
    case Find: FindRecords(); break;
    case Print: PrintList(); break;
    default: break;  // Quit: the loop ends
    }
}

}  // namespace

void SetCommandStyle()
{
    InputStyle.InsertMode = true;
    InputStyle.CursorAtStart = true;
    InputStyle.ZeroAsBlank = true;
    InputStyle.EscapeEnds = false;
    InputStyle.AllowEmpty = false;
    InputStyle.BlankChar = '.';
    InputStyle.FieldFg = 15;
    InputStyle.FieldBg = 0;
    InputStyle.PickFg = 9;
    InputStyle.PickBg = 0;
    InputStyle.ChoiceFg = 3;
    InputStyle.ChoiceBg = 0;
    InputStyle.PromptFg = 14;
    InputStyle.PromptBg = 0;
    InputStyle.FrameFg = 9;
    InputStyle.FrameBg = 0;
}

void CommandLoop()
{
    do {
        SetCommandStyle();
        DrawStatusLine();
        ClearCommandArea();
        PaintText(3, 21, 15, 0, "       Data commands : Browse, Add, Edit, Delete, Sort, List CD's,");
        PaintText(3, 22, 15, 0, "                       Pack the Data, Get Help, Search, Quit to DOS.");
        AskChoice(8, 23, "Do which? ", "Show Add Edit Delete Sort List Pack Help Find Print Quit",
                  CommandPick);
        DrawStatusLine();
        RunCommand(CommandPick);
    } while (CommandPick != Quit);
}
