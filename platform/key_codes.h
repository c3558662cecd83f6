// The one-byte key codes of the keyboard and the mouse, by the names of their keys. The
// toolkit offers them as toolkit/keys.h; the platform's input queue needs a few of its own.
#pragma once
#include <cstdint>

namespace Key {

// No key: what NextKey gives for a character typed as text beyond ASCII (see KeyTyped).
inline constexpr uint8_t None = 0;

// Ordinary keys: the character they deliver.
inline constexpr uint8_t CtrlC = 3;
inline constexpr uint8_t Backspace = 8;
inline constexpr uint8_t Tab = 9;
inline constexpr uint8_t Enter = 13;
inline constexpr uint8_t Esc = 27;
inline constexpr uint8_t Space = 32;

// The mouse.
inline constexpr uint8_t MouseUp = 128;
inline constexpr uint8_t MouseDown = 129;
inline constexpr uint8_t MouseLeft = 130;
inline constexpr uint8_t MouseRight = 131;
inline constexpr uint8_t RightButton = 132;
inline constexpr uint8_t LeftButton = 133;

// Extended keys, by their scan codes.
inline constexpr uint8_t ShiftTab = 143;
inline constexpr uint8_t AltD = 160;
inline constexpr uint8_t F1 = 187;
inline constexpr uint8_t F10 = 196;
inline constexpr uint8_t Home = 199;
inline constexpr uint8_t Up = 200;
inline constexpr uint8_t PgUp = 201;
inline constexpr uint8_t Left = 203;
inline constexpr uint8_t Right = 205;
inline constexpr uint8_t End = 207;
inline constexpr uint8_t Down = 208;
inline constexpr uint8_t PgDn = 209;
inline constexpr uint8_t Ins = 210;
inline constexpr uint8_t Del = 211;

}  // namespace Key
