// Checks on the bytes a program sent to its terminal: every control byte belongs to a
// sequence the presenter means, and REP only ever repeats a plain ASCII character.
#pragma once
#include <cstdint>
#include <string>

namespace output_bytes {

// The first fault in the output, or "" when there is none. ascii: nothing at or above 0x80
// may be sent; else the text must be UTF-8 without C1 characters (U+0080..U+009F).
inline std::string FirstFault(const std::string& log, bool ascii)
{
    bool lineSet = false;  // the alternate (line-drawing) set is selected
    bool g1Lines = false;  // G1 holds the line-drawing set
    bool shifted = false;  // SO: G1 is in use
    int lastPlain = -1;    // the last character written, when plain ASCII; else -1
    auto at = [&](size_t i) { return "at byte " + std::to_string(i) + ": "; };
    for (size_t i = 0; i < log.size(); ++i) {
        auto c = static_cast<unsigned char>(log[i]);
        if (c == 0x1B) {
            if (i + 1 >= log.size()) return at(i) + "ESC at the end";
            auto next = static_cast<unsigned char>(log[i + 1]);
            if (next == '(' || next == ')') {
                if (i + 2 >= log.size()) return at(i) + "cut designation";
                bool lines = log[i + 2] == '0';
                if (next == '(')
                    lineSet = lines;
                else
                    g1Lines = lines;
                i += 2;
                lastPlain = -1;
                continue;
            }
            if (next != '[') return at(i) + "ESC followed by " + std::to_string(next);
            size_t j = i + 2;
            while (j < log.size() && log[j] >= 0x20 && log[j] <= 0x3F)
                ++j;
            if (j >= log.size()) return at(i) + "cut control sequence";
            auto final = static_cast<unsigned char>(log[j]);
            if (final < 0x40 || final > 0x7E) return at(i) + "bad final byte " + std::to_string(final);
            if (final == 'b' && lastPlain < 0) return at(i) + "REP after a character that is not plain ASCII";
            if (final != 'b') lastPlain = -1;
            i = j;
            continue;
        }
        if (c == 0x0E || c == 0x0F) {
            shifted = c == 0x0E;
            lastPlain = -1;
            continue;
        }
        if (c == '\r' || c == '\n' || c == '\b' || c == '\a' || c == 0x18) {
            lastPlain = -1;
            continue;
        }
        if (c < 0x20 || c == 0x7F) return at(i) + "control byte " + std::to_string(c);
        if (c < 0x80) {
            bool drawn = shifted ? g1Lines : lineSet;
            lastPlain = drawn ? -1 : c;
            continue;
        }
        if (ascii) return at(i) + "byte " + std::to_string(c) + " on an ASCII terminal";
        // UTF-8: a lead byte and its continuation bytes, never a C1 character.
        size_t need = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : 0;
        if (need == 0 || c > 0xF4) return at(i) + "bad UTF-8 lead byte " + std::to_string(c);
        if (i + need >= log.size()) return at(i) + "cut UTF-8 character";
        uint32_t cp = c & (0x3F >> need);
        for (size_t k = 1; k <= need; ++k) {
            auto cont = static_cast<unsigned char>(log[i + k]);
            if ((cont & 0xC0) != 0x80) return at(i) + "bad UTF-8 continuation";
            cp = (cp << 6) | (cont & 0x3F);
        }
        if (cp >= 0x80 && cp < 0xA0) return at(i) + "C1 character " + std::to_string(cp);
        i += need;
        lastPlain = -1;
    }
    return "";
}

// How many REP sequences (CSI n b) the output holds.
inline int RepeatCount(const std::string& log)
{
    int n = 0;
    for (size_t i = 0; i + 2 < log.size(); ++i) {
        if (log[i] != '\x1b' || log[i + 1] != '[') continue;
        size_t j = i + 2;
        while (j < log.size() && log[j] >= '0' && log[j] <= '9')
            ++j;
        if (j < log.size() && j > i + 2 && log[j] == 'b') ++n;
    }
    return n;
}

// What a VT100-like terminal (xterm, libvterm) shows for a line-drawing letter of its
// alternate character set; 0 for the letters the screens never use.
inline uint32_t LineDrawingGlyph(char letter)
{
    switch (letter) {
    case 'j':
        return 0x2518;
    case 'k':
        return 0x2510;
    case 'l':
        return 0x250C;
    case 'm':
        return 0x2514;
    case 'n':
        return 0x253C;
    case 'q':
        return 0x2500;
    case 't':
        return 0x251C;
    case 'u':
        return 0x2524;
    case 'v':
        return 0x2534;
    case 'w':
        return 0x252C;
    case 'x':
        return 0x2502;
    case 'a':
        return 0x2592;
    default:
        return 0;
    }
}

}  // namespace output_bytes
