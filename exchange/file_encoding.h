// The character encoding of an import file: told by its byte-order mark, named by the user,
// or found from its bytes; a decoder turns its blocks into UTF-8.
#pragma once
#include <iconv.h>

#include <cstddef>
#include <string>
#include <string_view>

enum class EncodingKind { Utf8, Windows1252, Other };  // Other: through iconv

struct FileEncoding {
    EncodingKind Kind = EncodingKind::Utf8;
    std::string Name;       // as the report names it
    std::string IconvName;  // for Other
    size_t MarkBytes = 0;   // the byte-order mark the file starts with
};

// The encoding told by a byte-order mark at the start of text (UTF-8, UTF-16LE or
// UTF-16BE); false where there is none.
bool EncodingOfMark(std::string_view start, FileEncoding& encoding);

// Whether text is valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
// A sequence cut off by the end of text is valid only when atEnd is false.
bool IsUtf8(std::string_view text, bool atEnd, size_t* validUpTo = nullptr);

// Appends Windows-1252 text as UTF-8; the five bytes it leaves undefined become the C1
// controls of the same number, as Windows reads them.
void AppendWindows1252AsUtf8(std::string& out, std::string_view text);

// A decoder from an encoding iconv knows into UTF-8, block by block.
struct Decoder {
    iconv_t Converter = reinterpret_cast<iconv_t>(-1);
    std::string Carry;     // the bytes of a character cut by the end of the last block
    long long Offset = 0;  // bytes of the input decoded so far
};

// Starts a decoder from the encoding named; false when iconv knows no such encoding.
bool StartDecoder(Decoder& decoder, const std::string& name);
// Appends the UTF-8 of the next block; at the end of the input, atEnd. Returns "" or why
// it cannot, naming the byte of the input.
std::string Decode(Decoder& decoder, std::string_view block, bool atEnd, std::string& out);
void EndDecoder(Decoder& decoder);
