// CSV and JSON of the records, made straight into a buffer: each byte of a field has its
// output form (UTF-8, escaped for the format) in a table made once, so a field is one pass
// over its bytes with no call per character.
#include "exchange/export_format.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "collection/media.h"
#include "exchange/exchange_text.h"

namespace {

// A byte's form in the output; every form is at most 6 bytes (JSON's \u00XX).
struct Form {
    uint8_t Length = 0;
    char Bytes[7] = {};
};

struct FieldForms {
    Form Of[256];
};

// Inside a quoted CSV field a quote is doubled, as RFC 4180 has it.
std::string CsvEscaped(const std::string& utf8)
{
    std::string out;
    for (char ch : utf8) {
        if (ch == '"') out += '"';
        out += ch;
    }
    return out;
}

// Inside a JSON string: the quote, the backslash and control characters escaped, with the
// short forms where JSON has them and lower-case hexadecimal otherwise.
std::string JsonEscaped(const std::string& utf8)
{
    static const char* const Hex = "0123456789abcdef";
    std::string out;
    for (char ch : utf8) {
        auto b = static_cast<uint8_t>(ch);
        switch (ch) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (b < 0x20) {
                out += "\\u00";
                out += Hex[b >> 4];
                out += Hex[b & 15];
            } else {
                out += ch;
            }
        }
    }
    return out;
}

FieldForms MakeForms(std::string (*escaped)(const std::string&))
{
    FieldForms forms;
    for (int b = 0; b < 256; ++b) {
        char ch = static_cast<char>(b);
        std::string utf8;
        AppendAsUtf8(utf8, std::string_view(&ch, 1));
        std::string form = escaped(utf8);
        Form& f = forms.Of[b];
        f.Length = static_cast<uint8_t>(form.size() < sizeof f.Bytes ? form.size() : sizeof f.Bytes);
        std::memcpy(f.Bytes, form.data(), f.Length);
    }
    return forms;
}

const FieldForms& CsvForms()
{
    static const FieldForms forms = MakeForms(CsvEscaped);
    return forms;
}

const FieldForms& JsonForms()
{
    static const FieldForms forms = MakeForms(JsonEscaped);
    return forms;
}

char* Put(char* at, std::string_view text)
{
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

char* PutNumber(char* at, int64_t n) { return std::to_chars(at, at + 24, n).ptr; }

// The bytes as a quoted field. Each form is copied whole (its seven bytes) and the write
// position moves by its length: one fixed-size move a byte, which the room allows.
char* PutQuoted(char* at, const FieldForms& forms, const char* text, size_t n)
{
    *at++ = '"';
    for (size_t i = 0; i < n; ++i) {
        const Form& f = forms.Of[static_cast<uint8_t>(text[i])];
        std::memcpy(at, f.Bytes, sizeof f.Bytes);
        at += f.Length;
    }
    *at++ = '"';
    return at;
}

template <int Capacity>
char* PutText(char* at, const FieldForms& forms, const CountedText<Capacity>& field)
{
    size_t n = field.Length > Capacity ? Capacity : field.Length;
    return PutQuoted(at, forms, field.Chars, n);
}

// The media type as one character; none for byte 0, which marks a record without a type.
char* PutMedia(char* at, const FieldForms& forms, uint8_t letter)
{
    char ch = static_cast<char>(letter);
    return PutQuoted(at, forms, &ch, letter != 0 ? 1 : 0);
}

char* PutMediaName(char* at, const FieldForms& forms, uint8_t letter)
{
    const char* name = MediaName(letter);
    return PutQuoted(at, forms, name, std::strlen(name));
}

}  // namespace

size_t FormatCsvHeader(char* into, bool withDeleted)
{
    char* at = Put(into, "number,artist,title,media,media_name,note1,note2,note3,note4");
    at = Put(at, withDeleted ? ",deleted\r\n" : "\r\n");
    return static_cast<size_t>(at - into);
}

size_t FormatCsvRecord(char* into, const DiscRecord& r, int64_t position, bool withDeleted)
{
    const FieldForms& forms = CsvForms();
    char* at = PutNumber(into, position);
    *at++ = ',';
    at = PutText(at, forms, r.Artist);
    *at++ = ',';
    at = PutText(at, forms, r.Title);
    *at++ = ',';
    at = PutMedia(at, forms, r.MediaType);
    *at++ = ',';
    at = PutMediaName(at, forms, r.MediaType);
    for (const auto& note : r.Notes) {
        *at++ = ',';
        at = PutText(at, forms, note);
    }
    if (withDeleted) at = Put(at, r.RecNo == 0 ? ",1" : ",0");
    at = Put(at, "\r\n");
    return static_cast<size_t>(at - into);
}

size_t FormatJsonRecord(char* into, const DiscRecord& r, int64_t position, bool withDeleted)
{
    const FieldForms& forms = JsonForms();
    char* at = Put(into, "{\"number\":");
    at = PutNumber(at, position);
    at = PutText(Put(at, ",\"artist\":"), forms, r.Artist);
    at = PutText(Put(at, ",\"title\":"), forms, r.Title);
    at = PutMedia(Put(at, ",\"media\":"), forms, r.MediaType);
    at = PutMediaName(Put(at, ",\"media_name\":"), forms, r.MediaType);
    static const char* const NoteKeys[] = {",\"note1\":", ",\"note2\":", ",\"note3\":", ",\"note4\":"};
    for (int k = 0; k < 4; ++k)
        at = PutText(Put(at, NoteKeys[k]), forms, r.Notes[k]);
    if (withDeleted) at = Put(at, r.RecNo == 0 ? ",\"deleted\":true" : ",\"deleted\":false");
    *at++ = '}';
    return static_cast<size_t>(at - into);
}
