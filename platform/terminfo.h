// The terminal's terminfo description, read once through ncurses' low-level library: what
// the presenter, the terminal set-up and the key decoder take from it.
#pragma once
#include <string>

#include "platform/key_decoder.h"

struct TerminfoEntry {
    bool Found = false;          // the description exists
    int Colours = -1;            // colors, -1 when not given
    bool Repeat = false;         // rep
    bool EraseInColour = false;  // bce
    bool CursorAddress = false;  // cup
    bool Mouse = false;          // kmous
    std::string AcsPairs;        // acsc
    std::string EnterAcs;        // smacs, without padding
    std::string ExitAcs;         // rmacs, without padding
    std::string EnableAcs;       // enacs, without padding
    TerminfoKeys Keys;           // the special keys that send escape sequences
};

// The description of term (of TERM when null). Leaves ncurses' current terminal and every
// terminal mode as they were.
TerminfoEntry LoadTerminfo(const char* term);
