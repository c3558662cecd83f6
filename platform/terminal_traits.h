// What the terminal can do, read once from its description, the locale and the environment.
#pragma once
#include <string>

struct TerminalTraits {
    bool Monochrome = false;     // no colours (terminfo colors < 8) or NO_COLOR set
    bool EightColours = false;   // colours, but fewer than 16: bright shades need bold
    bool TrueColour = false;     // COLORTERM=truecolor or 24bit: the exact VGA palette
    bool Repeat = false;         // REP (CSI n b) repeats the last character, if it is ASCII
    bool EraseInColour = false;  // erasing fills with the current background (bce)
    bool LinuxConsole = false;   // TERM=linux: its own cursor shapes, no mouse
    bool Mouse = false;          // mouse reporting is to be switched on
    bool Utf8 = true;            // the locale's encoding is UTF-8; else only ASCII is sent
    bool CanAddress = true;      // the cursor can be positioned (cup, or an xterm-like TERM)
    // Outside UTF-8: the alternate character set for line drawing. Acs[letter] is the
    // terminal's character for a VT100 line-drawing letter (acsc), 0 when it has none;
    // EnterAcs is empty when the terminal has no alternate set at all.
    char Acs[128] = {};
    std::string EnterAcs;
    std::string ExitAcs;
    std::string EnableAcs;
};

// Reads the description of $TERM through terminfo (no terminal modes are touched). Inside
// tmux or screen the multiplexer's own abilities count, not those TERM names.
TerminalTraits ReadTerminalTraits();

// Mouse reporting: where the terminal's description has a mouse (kmous) or TERM names an
// xterm-compatible terminal; never on the Linux console, on "dumb" or without TERM.
bool MouseWanted(const char* term);
