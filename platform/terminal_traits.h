// What the terminal can do, read once from its description and the environment.
#pragma once

struct TerminalTraits {
    bool Monochrome = false;    // no colours (terminfo colors < 8) or NO_COLOR set
    bool EightColours = false;  // colours, but fewer than 16: bright shades need bold
    bool TrueColour = false;    // COLORTERM=truecolor or 24bit: the exact VGA palette
    bool Repeat = false;        // REP (CSI n b) repeats the last character
    bool EraseInColour = false; // erasing fills with the current background (bce)
    bool LinuxConsole = false;  // TERM=linux: its own cursor shapes, no mouse
};

// Reads the description of $TERM through terminfo (no terminal modes are touched).
TerminalTraits ReadTerminalTraits();
