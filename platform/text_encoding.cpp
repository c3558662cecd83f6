// The character set of typed text, from the locale: UTF-8, or a single-byte set read through
// iconv into a table.
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/key_decoder.h"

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
