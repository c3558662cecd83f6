// Runs the toolkit's prompted fields, choice bar and key reading on the terminal, for the
// input screen tests and the input benchmarks. The first argument picks the scene:
//   form  a text field, a number field (1..20) and a Yes/No bar, each result shown below
//   keys  shows the code of every NextKey ("q" ends)
//   wait  waits in NextKey until "q", doing nothing else
//   type  an endless text field of width 70 (Enter starts it again, Esc ends)
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/terminal.h"
#include "toolkit/choice_bar.h"
#include "toolkit/fields.h"
#include "toolkit/keyboard.h"
#include "toolkit/screen_areas.h"
#include "toolkit/text.h"
#include "toolkit/video.h"

namespace {

void Show(uint8_t row, const std::string& text) { PaintText(1, row, 15, 0, FitLeft(text, 80, ' ')); }

void Form()
{
    Show(1, "FIELDDEMO FORM");
    std::string name = "Hello";
    AskText(3, 5, 20, "Name: ", 0, name);
    Show(12, "TEXT=[" + name + "] KEY=" + NumText(InputStyle.LastKey));
    int32_t number = 7;
    AskNumber(3, 7, 6, "Number: ", 0, number, 1, 20);
    Show(13, "NUMBER=" + NumText(number) + " KEY=" + NumText(InputStyle.LastKey));
    uint8_t pick = 1;
    AskChoice(3, 9, "Save? ", "Yes No", pick);
    Show(14, "PICK=" + NumText(pick) + " KEY=" + NumText(InputStyle.LastKey));
    Show(25, "DONE - press a key");
    NextKey();
}

void Keys()
{
    Show(1, std::string("FIELDDEMO KEYS MOUSE=") + (MousePresent ? "1" : "0"));
    std::string seen;
    for (int count = 1;; ++count) {
        KeyCode key = NextKey();
        if (key == 'q') return;
        std::string shown = NumText(key);
        if (KeyTyped) shown.append(" TYPED ").append(NumText(TypedChar));
        seen.append(" ").append(shown);
        if (seen.size() > 70) seen.erase(0, seen.size() - 70);
        Show(3, "KEY " + NumText(count) + " = " + shown);
        Show(4, "ALL" + seen);
    }
}

void Wait()
{
    Show(1, "FIELDDEMO WAITING");
    while (NextKey() != 'q') {}
}

void Type()
{
    Show(1, "FIELDDEMO TYPE");
    std::string text;
    do {
        text.clear();
        EditField(3, 5, 70, 0, 7, FieldKind::Text, text);
    } while (InputStyle.LastKey != 27);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string scene = argc > 1 ? argv[1] : "form";
    if (!TerminalStart()) {
        std::fprintf(stderr, "fielddemo: standard input and output must be a terminal\n");
        return 1;
    }
    DetectVideo();
    KeyboardSetup();
    ScreenSetup();
    SetInputDefaults();
    CursorOff();
    if (scene == "keys")
        Keys();
    else if (scene == "wait")
        Wait();
    else if (scene == "type")
        Type();
    else
        Form();
    ScreenRestore();
    TerminalRestore();
    return 0;
}
