// Text between the programs and the outside: UTF-8 read and written, the character set of the
// locale, and outside bytes made safe to print.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The character at the start of bytes[0..n) (n > 0) in UTF-8: its length in bytes, with its
// code point in code; 0 when the bytes begin a character but end before it does; -k when they
// are not UTF-8 and the first k bytes are to be dropped (a byte that cannot begin a character,
// or a lead byte and the continuation bytes before the one that does not fit). Overlong forms,
// surrogates and code points past U+10FFFF are not UTF-8.
int DecodeUtf8(const uint8_t* bytes, size_t n, char32_t& code);
inline int DecodeUtf8(std::string_view text, size_t at, char32_t& code)
{
    return DecodeUtf8(reinterpret_cast<const uint8_t*>(text.data()) + at, text.size() - at, code);
}

// Appends the UTF-8 form of a code point; one that is no character (a surrogate, or past
// U+10FFFF) as U+FFFD.
void AppendUtf8(std::string& out, char32_t code);

// How bytes beyond ASCII are read as text: UTF-8, or one byte a character by a table
// (a single-byte locale such as ISO-8859-1; typed text that is valid UTF-8 is taken as UTF-8
// even there, see DecodeInput).
struct TextEncoding {
    bool Utf8 = true;
    char32_t High[128] = {};  // !Utf8: the character of each byte 0x80..0xFF, 0 for none
};
inline const TextEncoding Utf8Text{};

// The encoding of the locale (LC_ALL, LC_CTYPE, LANG): a single-byte character set by its
// table; UTF-8 for UTF-8, for the C locale (whose terminals send UTF-8 if they send anything
// beyond ASCII) and for anything else.
TextEncoding LocaleTextEncoding();

// Text from outside (a path, a file name, an argument) made safe for a terminal that shows
// text in that encoding: ESC as \e, every other control byte (C0, DEL, C1) and every byte that
// is not part of a printable character as \xNN, everything else as it is. Every message of
// the programs passes outside text through this.
std::string VisibleText(std::string_view text, const TextEncoding& encoding);
// The same for the locale's character set (read once); in the C locale that is ASCII, and every
// byte beyond it is escaped.
std::string VisibleText(std::string_view text);
