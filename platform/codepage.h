// Code page 437 as shown on a PC text screen, to and from Unicode and UTF-8.
#pragma once
#include <cstdint>
#include <string>

// The code point shown for a byte (0 shows as a blank, 1..31 and 127 as the PC glyphs).
char32_t Cp437ToUnicode(uint8_t byte);
// The UTF-8 form of that code point, appended to out.
void AppendCp437AsUtf8(std::string& out, uint8_t byte);
// The byte for a code point, or -1 when code page 437 has no such character.
// Control characters below 32 and 127 map to themselves; the glyphs of 1..31 and 127 do not.
int UnicodeToCp437(char32_t codePoint);
// Code page 437 text to UTF-8 (every byte as its screen glyph).
std::string Cp437ToUtf8(const std::string& text);
// The ASCII character shown for a byte where the terminal takes only ASCII: the byte itself
// for 32..126, else a look-alike (+ - | for the frame lines, # for blocks and shades).
char Cp437AsciiStandIn(uint8_t byte);
// The VT100 line-drawing letter (as terminfo's acsc names them) that draws the byte, or 0:
// the frame lines (double lines drawn single), the shades and the full block.
char Cp437LineLetter(uint8_t byte);
