// Helpers for tests that draw on the in-memory text buffer and type through the scripted
// input source.
#pragma once
#include <cstdint>
#include <string>

#include "platform/screen_buffer.h"

inline int Off(int col, int row) { return (row - 1) * 160 + (col - 1) * 2; }
inline uint8_t Ch(int col, int row) { return TextBuffer[Off(col, row)]; }
inline uint8_t Attr(int col, int row) { return TextBuffer[Off(col, row) + 1]; }

// The characters of n cells from (col, row).
inline std::string Cells(int col, int row, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += static_cast<char>(TextBuffer[Off(col + i, row)]);
    return out;
}

// A pattern in which every cell differs from its neighbours, so a cell written by mistake shows.
inline uint8_t PatternChar(int col, int row) { return static_cast<uint8_t>((row * 80 + col) % 251); }
inline uint8_t PatternAttr(int col, int row) { return static_cast<uint8_t>((row * 80 + col) * 7 % 256); }
inline void FillPattern()
{
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
            TextBuffer[Off(col, row)] = PatternChar(col, row);
            TextBuffer[Off(col, row) + 1] = PatternAttr(col, row);
        }
}

// Keys as an xterm sends them.
namespace TermKeys {
inline const std::string Left = "\x1b[D", Right = "\x1b[C", Up = "\x1b[A", Down = "\x1b[B";
inline const std::string Home = "\x1b[H", End = "\x1b[F", Ins = "\x1b[2~", Del = "\x1b[3~";
inline const std::string Back = "\x7f",
                         AltD = "\x1b"
                                "d",
                         Tab = "\t", BackTab = "\x1b[Z";
inline const std::string Enter = "\r", Esc = "\x1b";
}  // namespace TermKeys
