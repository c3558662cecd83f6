// Encodings of import files.
#include "exchange/file_encoding.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/text_encoding.h"

// Tells an import file's encoding from its first bytes, checks text for UTF-8 and turns other
// encodings into UTF-8. Windows-1252 goes through a table here and needs no state. Other encodings
// go through iconv with a Decoder: StartDecoder, then Decode for each block in file order, then
// EndDecoder. The Decoder's Carry and Offset link one block to the next, so that a character split
// between blocks survives and errors name a position in the whole input.
bool EncodingOfMark(std::string_view start, FileEncoding& encoding)
{
    if (start.substr(0, 3) == "\xEF\xBB\xBF") {
        encoding = {EncodingKind::Utf8, "UTF-8 (byte-order mark)", "", 3};
        return true;
    }
    if (start.substr(0, 2) == "\xFF\xFE") {
        encoding = {EncodingKind::Other, "UTF-16LE (byte-order mark)", "UTF-16LE", 2};
        return true;
    }
    if (start.substr(0, 2) == "\xFE\xFF") {
        encoding = {EncodingKind::Other, "UTF-16BE (byte-order mark)", "UTF-16BE", 2};
        return true;
    }
    return false;
}

// validUpTo receives where the scan stopped: the full length, or the start of the bad or cut
// character. "A" followed by E2 82 gives 1 either way, but returns true only when atEnd is false.
bool IsUtf8(std::string_view text, bool atEnd, size_t* validUpTo)
{
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    size_t n = text.size(), i = 0;
    bool ok = true;
    while (i < n) {
        // Eight ASCII bytes at a time.
        if (i + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, s + i, 8);
            // A byte from 0x80 on has its top bit set, so a zero result proves all eight are
            // ASCII. memcpy allows any alignment.
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        char32_t code;
        int length = DecodeUtf8(s + i, n - i, code);
        if (length <= 0) {
            // 0: a character cut off by the end of the text, valid as far as it goes.
            ok = length == 0 && !atEnd;
            break;
        }
        i += static_cast<size_t>(length);
    }
    if (validUpTo != nullptr) *validUpTo = i;
    return ok;
}

void AppendWindows1252AsUtf8(std::string& out, std::string_view text)
{
    // 0x80..0x9F; the others are Latin-1.
    static const char16_t High[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                      0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    for (char ch : text) {
        uint8_t b = static_cast<uint8_t>(ch);
        if (b < 0x80) {
            out += ch;
            continue;
        }
        // 0x93 takes High[19], U+201C; 0xE9 is past the table and stays U+00E9.
        AppendUtf8(out, b < 0xA0 ? High[b - 0x80] : b);
    }
}

// Overwrites Converter without closing it, so a decoder still open needs EndDecoder first.
bool StartDecoder(Decoder& decoder, const std::string& name)
{
    decoder.Converter = iconv_open("UTF-8", name.c_str());
    decoder.Carry.clear();
    decoder.Offset = 0;
    return decoder.Converter != reinterpret_cast<iconv_t>(-1);
}

std::string Decode(Decoder& decoder, std::string_view block, bool atEnd, std::string& out)
{
    std::string input = decoder.Carry;
    input.append(block);
    decoder.Carry.clear();
    char* from = input.data();
    size_t fromLeft = input.size();
    while (fromLeft > 0) {
        size_t at = out.size();
        out.resize(at + 4 * fromLeft + 16);
        char* to = out.data() + at;
        size_t toLeft = out.size() - at;
        size_t done = iconv(decoder.Converter, &from, &fromLeft, &to, &toLeft);
        // Saved at once, since the resize below may change errno.
        int err = errno;
        out.resize(out.size() - toLeft);
        if (done != static_cast<size_t>(-1)) break;
        // from and fromLeft have moved past what was converted, so the next turn grows out and
        // goes on from there.
        if (err == E2BIG) continue;
        long long byte = decoder.Offset + static_cast<long long>(from - input.data()) + 1;
        if (err == EINVAL && !atEnd) {  // a character cut by the end of the block
            decoder.Carry.assign(from, fromLeft);
            break;
        }
        return err == EINVAL ? "the file ends inside a character"
                             : "byte " + std::to_string(byte) + " is not a character";
    }
    // Carried bytes are not counted yet, so Offset matches the start of the next input. Five bytes
    // of UTF-16LE, two characters and a half, leave Offset 4 and one byte in Carry.
    decoder.Offset += static_cast<long long>(input.size() - decoder.Carry.size());
    return "";
}

void EndDecoder(Decoder& decoder)
{
    if (decoder.Converter != reinterpret_cast<iconv_t>(-1)) iconv_close(decoder.Converter);
    decoder.Converter = reinterpret_cast<iconv_t>(-1);
}
