// The look of the add and edit forms: the card's colours on a blue background.
#include "albry/commands.h"
#include "toolkit/fields.h"

void SetFormStyle()
{
    InputStyle.InsertMode = true;
    InputStyle.EscapeEnds = false;
    InputStyle.AllowEmpty = false;
    InputStyle.BlankChar = '.';
    InputStyle.FieldFg = 15;
    InputStyle.FieldBg = 1;
    InputStyle.PickFg = 14;
    InputStyle.PickBg = 3;
    InputStyle.ChoiceFg = 3;
    InputStyle.ChoiceBg = 1;
    InputStyle.PromptFg = 14;
    InputStyle.PromptBg = 1;
    InputStyle.FrameFg = 9;
    InputStyle.FrameBg = 1;
}
