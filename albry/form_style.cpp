// The look of the add and edit forms: the card's colours on a blue background.
#include "albry/commands.h"
#include "toolkit/colours.h"
#include "toolkit/fields.h"

void SetFormStyle()
{
    InputStyle.InsertMode = true;
    InputStyle.EscapeEnds = false;
    InputStyle.AllowEmpty = false;
    InputStyle.BlankChar = '.';
    InputStyle.FieldFg = White;
    InputStyle.FieldBg = Blue;
    InputStyle.PickFg = Yellow;
    InputStyle.PickBg = Cyan;
    InputStyle.ChoiceFg = Cyan;
    InputStyle.ChoiceBg = Blue;
    InputStyle.PromptFg = Yellow;
    InputStyle.PromptBg = Blue;
    InputStyle.FrameFg = LightBlue;
    InputStyle.FrameBg = Blue;
}
