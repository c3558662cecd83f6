// Text between the programs and the outside: the UTF-8 decoder and encoder every part uses, the
// character set of the locale (UTF-8, or a single-byte set read through iconv into a table),
// and the one escaping of outside text for messages.
#include "platform/text_encoding.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The character set the locale names: from the locale itself, or, where it is not installed,
// from its name ("de_DE.ISO-8859-1@euro"): the terminal was set up for it all the same.
std::string LocaleCodeset()
{
    if (locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
        std::string codeset = nl_langinfo_l(CODESET, locale);
        freelocale(locale);
        return codeset;
    }
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* name = std::getenv(variable);
        if (!name || !*name) continue;
        const char* dot = std::strchr(name, '.');
        if (!dot) return "";
        std::string codeset = dot + 1;
        return codeset.substr(0, codeset.find('@'));
    }
    return "";
}

}  // namespace

TextEncoding LocaleTextEncoding()
{
    std::string codeset = LocaleCodeset();
    if (codeset.empty() || strcasecmp(codeset.c_str(), "UTF-8") == 0 || strcasecmp(codeset.c_str(), "utf8") == 0 ||
        codeset == "ANSI_X3.4-1968")
        return Utf8Text;
    iconv_t convert = iconv_open("UTF-32LE", codeset.c_str());
    if (convert == reinterpret_cast<iconv_t>(-1)) return Utf8Text;
    TextEncoding text;
    text.Utf8 = false;
    bool singleByte = true;
    for (int byte = 0x80; byte < 0x100 && singleByte; ++byte) {
        char in = static_cast<char>(byte);
        unsigned char out[4] = {};
        char* inAt = &in;
        char* outAt = reinterpret_cast<char*>(out);
        size_t inLeft = 1, outLeft = sizeof out;
        iconv(convert, nullptr, nullptr, nullptr, nullptr);
        if (iconv(convert, &inAt, &inLeft, &outAt, &outLeft) == static_cast<size_t>(-1)) {
            singleByte = errno != EINVAL;  // a byte that begins a longer character
            continue;
        }
        if (outLeft == 0)
            text.High[byte - 0x80] =
                static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24);
    }
    iconv_close(convert);
    return singleByte ? text : Utf8Text;
}

int DecodeUtf8(const uint8_t* b, size_t n, char32_t& code)
{
    uint8_t lead = b[0];
    int length;
    uint8_t lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;  // overlong below U+0800
        if (lead == 0xED) hi = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;  // overlong below U+10000
        if (lead == 0xF4) hi = 0x8F;  // past U+10FFFF
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        if (static_cast<size_t>(i) >= n) return 0;
        uint8_t c = b[i];
        if (c < (i == 1 ? lo : 0x80) || c > (i == 1 ? hi : 0xBF)) return -i;
        code = code << 6 | (c & 0x3F);
    }
    return length;
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string VisibleText(std::string_view text, const TextEncoding& encoding)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint8_t c = static_cast<uint8_t>(text[i]);
        size_t length = 0;  // of a printable character at i
        if (c >= 0x20 && c < 0x7F) {
            length = 1;
        } else if (c >= 0x80 && encoding.Utf8) {
            char32_t code = 0;
            int n = DecodeUtf8(text, i, code);
            if (n > 0 && code >= 0xA0) length = static_cast<size_t>(n);
        } else if (c >= 0x80) {
            length = encoding.High[c - 0x80] >= 0xA0 ? 1 : 0;
        }
        if (length > 0) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        if (c == 0x1B)
            out += "\\e";
        else
            out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
        ++i;
    }
    return out;
}

namespace {

// The character set messages are shown in. Typed text is read as UTF-8 in the C locale (see
// LocaleTextEncoding), but there, as in a locale named without its character set, the screen
// goes out in ASCII: no byte beyond it is text, and a UTF-8 byte there could be a C1 control
// to a terminal that is not in UTF-8.
TextEncoding MessageTextEncoding()
{
    std::string codeset = LocaleCodeset();
    if (!codeset.empty() && codeset != "ANSI_X3.4-1968") return LocaleTextEncoding();
    TextEncoding ascii;
    ascii.Utf8 = false;
    return ascii;
}

}  // namespace

std::string VisibleText(std::string_view text)
{
    static const TextEncoding locale = MessageTextEncoding();
    return VisibleText(text, locale);
}
