// Screen attributes as terminal colours and renditions (SGR).
#pragma once
#include <cstdint>
#include <string>

#include "platform/terminal_traits.h"

// What the terminal is asked to draw with. Colours are VGA indexes, -1 the terminal's own.
struct Pen {
    int8_t Fg = -1;
    int8_t Bg = -1;
    bool Bold = false;
    bool Underline = false;
    bool Reverse = false;
    bool Hidden = false;  // monochrome non-display attribute: the character shows as a blank
};

inline bool operator==(const Pen& a, const Pen& b)
{
    return a.Fg == b.Fg && a.Bg == b.Bg && a.Bold == b.Bold && a.Underline == b.Underline && a.Reverse == b.Reverse;
}

// The pen of an attribute byte on this kind of terminal: the 16 colours (background 8..15
// bright, not blinking), 8 colours with bold for the bright foregrounds, or the monochrome
// adapter's renditions (normal, bright, reverse, underline, non-display).
Pen PenFor(uint8_t attribute, const TerminalTraits& traits);

// Appends the SGR sequence that changes the terminal from one pen to another (from null:
// the terminal's rendition is unknown, so it is reset first). Nothing when they are equal.
void AppendPenChange(std::string& out, const Pen* from, const Pen& to, const TerminalTraits& traits);

// Appends n (0 or more) in decimal, as escape sequences carry their numbers.
void AppendNumber(std::string& out, int n);
