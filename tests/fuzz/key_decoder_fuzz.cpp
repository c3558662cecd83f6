// Random bytes through the key decoder, cut into reads at random places, the way the input
// queue drives it. Built as a libFuzzer target, and included by key_decoder_test.cpp as a
// bounded random test.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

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

// Runs the bytes through the decoder; "" when every rule held, else what went wrong.
// The first byte chooses where the reads are cut.
inline std::string CheckDecoderOn(const uint8_t* data, size_t size)
{
    static const TerminfoKeys keys{{{"\033[[A", 59}, {"\033OH", 71}, {"\033[1~", 71}}};
    if (size == 0)
        return "";
    unsigned cut = data[0] % 7 + 1;
    ++data;
    --size;
    std::string pending;
    bool skipping = false;
    size_t fed = 0;
    auto drain = [&](bool final) -> std::string {
        size_t at = 0;
        const auto* b = reinterpret_cast<const uint8_t*>(pending.data());
        size_t n = pending.size();
        int rounds = 0;
        while (at < n) {
            if (++rounds > 100000)
                return "no progress";
            if (skipping) {
                bool done = false;
                at += SkipSequenceTail(b + at, n - at, done);
                skipping = !done;
                continue;
            }
            DecodeResult r = DecodeInput(b + at, n - at, final, keys);
            if (r.Kind == DecodeKind::NeedMore) {
                if (final)
                    return "NeedMore although nothing more is coming";
                break;
            }
            if (r.Used == 0 || r.Used > n - at)
                return "used " + std::to_string(r.Used) + " of " + std::to_string(n - at);
            if (r.Kind == DecodeKind::Key && r.Char == 0 && r.Scan == 0 && b[at] != 0)
                return "extended key without a scan code";
            // Text from an escape sequence: only Esc itself and the keypad's application
            // forms ("Esc O p" is the digit 0) may give a character.
            if (r.Kind == DecodeKind::Key && r.Char != 0 && b[at] == 27 && r.Char != 27 &&
                !(r.Used == 3 && b[at + 1] == 'O'))
                return "text from an escape sequence: " + Hex(b + at, r.Used);
            if (r.Kind == DecodeKind::Key && r.Char == 27 && r.Used != 1)
                return "Esc from a longer sequence";
            skipping = r.Kind == DecodeKind::Discard && r.Overlong;
            at += r.Used;
        }
        pending.erase(0, at);
        if (pending.size() >= MaxSequenceLength)
            return "pending sequence keeps growing";
        return "";
    };
    while (fed < size) {
        size_t take = (data[fed] % cut) + 1;
        if (take > size - fed)
            take = size - fed;
        pending.append(reinterpret_cast<const char*>(data + fed), take);
        fed += take;
        std::string error = drain(false);
        if (!error.empty())
            return error;
        // Now and then the Esc delay passes between reads.
        if (data[fed - 1] % 11 == 0) {
            error = drain(true);
            if (!error.empty())
                return error;
        }
    }
    std::string error = drain(true);
    if (error.empty() && !pending.empty())
        return "bytes left after the final decode";
    return error;
}

#ifndef KEY_DECODER_FUZZ_NO_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!CheckDecoderOn(data, size).empty())
        std::abort();
    return 0;
}
#endif
