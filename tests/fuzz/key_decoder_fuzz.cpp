// Random bytes through the key decoder's stream function, cut into reads at random places, as
// the input queue feeds it. Built as a libFuzzer target, and included by key_decoder_test.cpp as a
// bounded random test.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/key_decoder.h"

inline std::string Hex(const uint8_t* b, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[b[i] >> 4];
        out += digits[b[i] & 15];
        out += ' ';
    }
    return out;
}

// What is wrong with one event of the stream, "" when nothing is.
inline std::string CheckEvent(const DecodeResult& r, const uint8_t* stream, size_t size, size_t& end)
{
    if (r.Used == 0 || r.At + r.Used > size || r.At < end)
        return "event at " + std::to_string(r.At) + " of " + std::to_string(r.Used) + " bytes";
    end = r.At + r.Used;
    const uint8_t* b = stream + r.At;
    if (r.Kind == DecodeKind::Mouse) return b[0] == 27 ? "" : "mouse report without Esc";
    if (r.Char == 0 && r.Scan == 0 && !r.Typed && b[0] != 0) return "extended key without a scan code";
    // Text from an escape sequence: only Esc itself and the keypad's application forms
    // ("Esc O p" is the digit 0) may give a character.
    if (r.Char != 0 && b[0] == 27 && r.Char != 27 && !(r.Used == 3 && b[1] == 'O'))
        return "text from an escape sequence: " + Hex(b, r.Used);
    if (r.Char == 27 && r.Used != 1) return "Esc from a longer sequence";
    if (r.Typed != (b[0] >= 128)) return "typed text from ASCII, or bytes beyond ASCII as a key: " + Hex(b, r.Used);
    if (r.Char >= 128 && !r.Typed) return "a key code from text: " + Hex(b, r.Used);
    return "";
}

// Runs the bytes through the input queue's decoder, FeedDecoder; "" when every rule held,
// else what went wrong. The first byte chooses where the reads are cut and, in half the
// runs, reads the bytes beyond ASCII one a character as a single-byte locale does.
inline std::string CheckDecoderOn(const uint8_t* data, size_t size)
{
    static const TerminfoKeys keys{{{"\033[[A", 59}, {"\033OH", 71}, {"\033[1~", 71}}};
    static const TextEncoding latin1 = [] {
        TextEncoding text;
        text.Utf8 = false;
        for (int b = 0x80; b < 0x100; ++b)
            text.High[b - 0x80] = b == 0xA4 ? 0 : static_cast<char32_t>(b);
        return text;
    }();
    if (size == 0) return "";
    unsigned cut = data[0] % 7 + 1;
    const TextEncoding& text = (data[0] & 0x80) ? latin1 : Utf8Text;
    ++data;
    --size;
    DecoderState state;
    size_t fed = 0, end = 0;
    auto feed = [&](size_t take, bool final) -> std::string {
        std::vector<DecodeResult> events;
        FeedDecoder(state, data + fed, take, final, keys, text, events);
        fed += take;
        for (const DecodeResult& r : events) {
            std::string error = CheckEvent(r, data, size, end);
            if (!error.empty()) return error;
        }
        if (state.Pending.size() >= MaxSequenceLength) return "pending sequence keeps growing";
        return "";
    };
    while (fed < size) {
        size_t take = (data[fed] % cut) + 1;
        if (take > size - fed) take = size - fed;
        std::string error = feed(take, false);
        // Now and then the Esc delay passes between reads.
        if (error.empty() && data[fed - 1] % 11 == 0) error = feed(0, true);
        if (!error.empty()) return error;
    }
    std::string error = feed(0, true);
    if (error.empty() && DecoderWaiting(state)) return "bytes left after the final decode";
    return error;
}

#ifndef KEY_DECODER_FUZZ_NO_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!CheckDecoderOn(data, size).empty()) std::abort();
    return 0;
}
#endif
