// Terminal bytes to keys and mouse reports: a pure function of the bytes seen so far, and the
// stream state that carries a sequence from one read to the next.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/text_encoding.h"

enum class DecodeKind {
    NeedMore,  // the bytes begin a sequence that is not complete yet
    Key,       // a key: Char, or Char 0 and the PC scan code in Scan
    Mouse,     // an SGR mouse report
    Discard,   // bytes that mean nothing to the program (Used of them)
};

struct MouseReport {
    int Button;    // 0 left, 1 middle, 2 right, 3 none (motion without a button)
    bool Release;  // the button went up
    bool Motion;   // the pointer moved (with or without a button held)
    bool Wheel;    // a wheel step (or a further button): ignored by the pointer
    int Col, Row;  // 1-based terminal cell
};

struct DecodeResult {
    DecodeKind Kind;
    size_t Used;        // bytes taken from the start of the input
    uint8_t Char;       // Key: the code page 437 character, or 0 for an extended key
    uint8_t Scan;       // Key with Char 0: the PC scan code
    MouseReport Mouse;  // Mouse
    // Key: a character typed as text beyond ASCII. Char is its code page 437 byte, or 0
    // when the code page has no such character or the bytes were not valid text.
    bool Typed;
    // Discard of a control sequence that ran on too long: the rest of its parameters and
    // its final byte still follow and are to be skipped (SkipSequenceTail).
    bool Overlong;
    // Discard of the start of a control string (OSC, DCS, SOS, PM, APC): everything up to
    // its terminator still follows and is to be skipped.
    bool String;
    size_t At;  // FeedDecoder: where the event starts in the whole stream fed so far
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
DecodeResult DecodeInput(const uint8_t* bytes, size_t n, bool final, const TerminfoKeys& keys,
                         const TextEncoding& text = Utf8Text);
inline DecodeResult DecodeInput(const std::string& bytes, bool final, const TerminfoKeys& keys,
                                const TextEncoding& text = Utf8Text)
{
    return DecodeInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), final, keys, text);
}

// After an Overlong discard: how many leading bytes still belong to that sequence (parameter
// and intermediate bytes and one final byte). done is set once the final byte was seen.
size_t SkipSequenceTail(const uint8_t* bytes, size_t n, bool& done);

// The key code of a PC scan code by the extended-key table, or false when the key is
// swallowed.
bool ScanToKeyCode(uint8_t scan, uint8_t& code);

// Sequences longer than this without an end are given up.
inline constexpr size_t MaxSequenceLength = 64;
// A control string without its terminator is skipped for at most this many bytes.
inline constexpr size_t MaxStringLength = 16384;

// One input stream: the start of a sequence not complete yet, and the skip of the rest of an
// over-long sequence or of a control string.
struct DecoderState {
    std::string Pending;
    enum class Skip : uint8_t { None, SequenceTail, String } Skipping = Skip::None;
    bool StringEsc = false;    // skipping a string: the byte before was Esc
    size_t StringSkipped = 0;  // skipping a string: bytes skipped so far
    size_t Fed = 0;            // bytes fed so far
};

// Feeds the bytes that arrived and appends the keys and mouse reports they complete to
// events. final: nothing more is coming for now (the Esc delay has passed), so what is
// pending is settled and a skip ends. bytes may be empty (n 0), to settle.
void FeedDecoder(DecoderState& state, const uint8_t* bytes, size_t n, bool final, const TerminfoKeys& keys,
                 const TextEncoding& text, std::vector<DecodeResult>& events);
// Whether the state waits for more bytes: a sequence pending or a skip under way.
inline bool DecoderWaiting(const DecoderState& state)
{
    return !state.Pending.empty() || state.Skipping != DecoderState::Skip::None;
}
