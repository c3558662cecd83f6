// The sixteen text colours by name: the foreground and background indexes of an attribute
// byte (foreground in the low four bits, background in the high four).
#pragma once
#include <cstdint>

enum VgaColour : uint8_t {
    Black = 0,
    Blue = 1,
    Green = 2,
    Cyan = 3,
    Red = 4,
    Magenta = 5,
    Brown = 6,
    LightGrey = 7,
    DarkGrey = 8,
    LightBlue = 9,
    LightGreen = 10,
    LightCyan = 11,
    LightRed = 12,
    LightMagenta = 13,
    Yellow = 14,
    White = 15,
};

// The console's own colours, light grey on black: a cleared screen and plain console text.
inline constexpr uint8_t ConsoleAttribute = Black << 4 | LightGrey;
