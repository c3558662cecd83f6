// Terminal bytes to keys and mouse reports: a pure function of the bytes seen so far.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class DecodeKind {
    NeedMore,   // the bytes begin a sequence that is not complete yet
    Key,        // a key: Char, or Char 0 and the PC scan code in Scan
    Mouse,      // an SGR mouse report
    Discard,    // bytes that mean nothing to the program (Used of them)
};

struct MouseReport {
    int Button;        // 0 left, 1 middle, 2 right, 3 none (motion without a button)
    bool Release;      // the button went up
    bool Motion;       // the pointer moved (with or without a button held)
    bool Wheel;        // a wheel step (or a further button): ignored by the pointer
    int Col, Row;      // 1-based terminal cell
};

struct DecodeResult {
    DecodeKind Kind;
    size_t Used;       // bytes taken from the start of the input
    uint8_t Char;      // Key: the code page 437 character, or 0 for an extended key
    uint8_t Scan;      // Key with Char 0: the PC scan code
    MouseReport Mouse; // Mouse
    // Discard of a control sequence that ran on too long: the rest of its parameters and
    // its final byte still follow and are to be skipped (SkipSequenceTail).
    bool Overlong;
};

// Sequences from the terminal's own description, each with its PC scan code.
struct TerminfoKeys {
    std::vector<std::pair<std::string, uint8_t>> Entries;
};

// The special keys of the terminal type term (or of TERM when null) from terminfo; empty
// when there is no description. Leaves ncurses' current terminal as it was.
TerminfoKeys LoadTerminfoKeys(const char* term);
// Whether the description of term has a mouse (kmous).
bool TerminfoHasMouse(const char* term);

// Decodes the first event of bytes[0..n). final: nothing more is coming (the Esc delay has
// passed), so an incomplete sequence is settled now: a lone Esc is the Esc key, "Esc x" is
// Alt+x, anything else incomplete is discarded. Never returns NeedMore when final, and
// never Used 0 when n > 0.
DecodeResult DecodeInput(const uint8_t* bytes, size_t n, bool final, const TerminfoKeys& keys);
inline DecodeResult DecodeInput(const std::string& bytes, bool final, const TerminfoKeys& keys)
{
    return DecodeInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), final, keys);
}

// After an Overlong discard: how many leading bytes still belong to that sequence (parameter
// and intermediate bytes and one final byte). done is set once the final byte was seen.
size_t SkipSequenceTail(const uint8_t* bytes, size_t n, bool& done);

// The key code of a PC scan code by the extended-key table, or false when the key is
// swallowed.
bool ScanToKeyCode(uint8_t scan, uint8_t& code);

// Sequences longer than this without an end are given up.
inline constexpr size_t MaxSequenceLength = 64;
