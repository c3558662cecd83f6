// Code page 437 to and from UTF-8 for the exchange files, by the project's code page table;
// glibc iconv gives a near form for the characters the table lacks.
#include "exchange/exchange_text.h"

#include <clocale>
#include <iconv.h>

#include <array>
#include <unordered_map>

#include "platform/codepage.h"
#include "platform/text_encoding.h"

namespace {

// The UTF-8 form of each byte, made once from the code page table.
struct Utf8Forms {
    std::array<std::string, 256> Of;
    Utf8Forms()
    {
        for (int b = 0; b < 256; ++b)
            AppendCp437AsUtf8(Of[static_cast<size_t>(b)], static_cast<uint8_t>(b));
    }
};

const Utf8Forms& Forms()
{
    static const Utf8Forms forms;
    return forms;
}

// Every character of the code page lies below this code point.
constexpr char32_t TableEnd = 0x2700;

// Character to byte, made once from the code page table; 0 where the code page has none
// (byte 0 shows as a blank, and the blank is byte 32).
struct ByteOf {
    std::array<uint8_t, TableEnd> Of{};
    ByteOf()
    {
        for (int b = 255; b >= 1; --b) {
            char32_t c = Cp437ToUnicode(static_cast<uint8_t>(b));
            if (c < TableEnd) Of[c] = static_cast<uint8_t>(b);
        }
    }
};

const ByteOf& Bytes()
{
    static const ByteOf bytes;
    return bytes;
}

iconv_t Translit = reinterpret_cast<iconv_t>(-1);
std::unordered_map<char32_t, std::string> NearForms;  // characters already looked up

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// The near form of a character the code page lacks; empty for one with none.
const std::string& NearForm(char32_t c)
{
    auto found = NearForms.find(c);
    if (found != NearForms.end()) return found->second;
    std::string form;
    if (Translit != reinterpret_cast<iconv_t>(-1)) {
        std::string in;
        AppendUtf8(in, c);
        char out[32];
        char* from = in.data();
        size_t fromLeft = in.size();
        char* to = out;
        size_t toLeft = sizeof out;
        iconv(Translit, nullptr, nullptr, nullptr, nullptr);
        if (iconv(Translit, &from, &fromLeft, &to, &toLeft) != static_cast<size_t>(-1) && fromLeft == 0)
            form.assign(out, static_cast<size_t>(to - out));
        // A control byte never comes back as text; a bare '?' means no near form.
        for (char& ch : form)
            if (static_cast<uint8_t>(ch) < 0x20 || ch == 0x7F) ch = '?';
        if (form == "?") form.clear();
    }
    return NearForms.emplace(c, form).first->second;
}

}  // namespace

void AppendAsUtf8(std::string& out, std::string_view cp437)
{
    const Utf8Forms& forms = Forms();
    for (char ch : cp437) {
        uint8_t b = static_cast<uint8_t>(ch);
        if (b >= 0x20 && b < 0x7F)
            out += ch;
        else
            out += forms.Of[b];
    }
}

bool StartTransliteration()
{
    // glibc's near forms follow the locale's character type; the C locale has few of them.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "");
    if (Translit == reinterpret_cast<iconv_t>(-1)) Translit = iconv_open("IBM437//TRANSLIT", "UTF-8");
    return Translit != reinterpret_cast<iconv_t>(-1);
}

int Cp437ByteOf(char32_t c)
{
    if (c == 0x20) return 0x20;
    if (c >= TableEnd) return -1;
    uint8_t b = Bytes().Of[c];
    return b == 0 ? -1 : b;
}

bool AppendAsCp437(std::string& out, std::string_view utf8, TextChanges& changes)
{
    const ByteOf& bytes = Bytes();
    size_t i = 0;
    while (i < utf8.size()) {
        uint8_t b = static_cast<uint8_t>(utf8[i]);
        if (b >= 0x20 && b < 0x7F) {  // a run of printable ASCII, as it is
            size_t end = i + 1;
            while (end < utf8.size() && static_cast<uint8_t>(utf8[end]) >= 0x20 &&
                   static_cast<uint8_t>(utf8[end]) < 0x7F)
                ++end;
            out.append(utf8.data() + i, end - i);
            i = end;
            continue;
        }
        char32_t cp = 0;
        int length = DecodeUtf8(utf8, i, cp);
        if (length <= 0) return false;
        i += static_cast<size_t>(length);
        if (IsControl(cp)) {
            out += ' ';
            ++changes.Blanked;
        } else if (cp < TableEnd && bytes.Of[cp] != 0) {
            out += static_cast<char>(bytes.Of[cp]);
        } else {
            const std::string& form = NearForm(cp);
            if (form.empty()) {
                out += '?';
                ++changes.Replaced;
            } else {
                out += form;
                ++changes.Transliterated;
            }
        }
    }
    return true;
}
