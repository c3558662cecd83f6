// Attribute bytes to SGR: the VGA colours as ANSI colours or as the exact VGA palette.
#include "platform/presenter_pen.h"

namespace {

// VGA colour order (blue is bit 0) against ANSI order (red is bit 0).
constexpr int VgaToAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Indexed by VGA colour, each entry red, green, blue. Entry 6 is brown, with its green halved to
// 0x55.
constexpr uint8_t Palette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// Appends only the parameters of one colour; the caller supplies the separators and the closing m.
// The index must be -1 or 0 to 15, as it goes into the tables unchecked.
void AppendColour(std::string& out, int vga, bool background, const TerminalTraits& traits)
{
    if (vga < 0) {
        out += background ? "49" : "39";
    } else if (traits.TrueColour) {
        // Foreground 6 gives 38;2;170;85;0.
        out += background ? "48;2;" : "38;2;";
        AppendNumber(out, Palette[vga][0]);
        out += ';';
        AppendNumber(out, Palette[vga][1]);
        out += ';';
        AppendNumber(out, Palette[vga][2]);
    } else {
        int ansi = VgaToAnsi[vga];
        // The bright half has its own code range: VGA 4 becomes ANSI 1, so 31 or 41, and VGA 12
        // becomes ANSI 9, so 91 or 101.
        AppendNumber(out, (ansi < 8 ? (background ? 40 : 30) + ansi : (background ? 100 : 90) + ansi - 8));
    }
}

}  // namespace

Pen PenFor(uint8_t attribute, const TerminalTraits& traits)
{
    Pen pen;
    int fg = attribute & 0x0F;
    int bg = attribute >> 4;
    if (traits.Monochrome) {
        // The monochrome adapter knows four looks; the blink bit only blinks, and is ignored.
        int fore = fg & 7;
        int back = bg & 7;
        // The intensity bits are masked off, so 0x00, 0x08 and 0x80 are all hidden.
        if (fore == 0 && back == 0) {
            pen.Hidden = true;
        } else if (fore == 0 && back == 7) {
            pen.Reverse = true;
        } else {
            // 0x01 is underlined, and 0x09 is underlined and bold.
            pen.Underline = fore == 1 && back == 0;
        }
        pen.Bold = (fg & 8) != 0 && !pen.Hidden;
        return pen;
    }
    if (traits.EightColours) {
        pen.Fg = static_cast<int8_t>(fg & 7);
        // A bright background falls back to its dark colour, as bold affects only the foreground:
        // 0x9E gives bold 6 on 1.
        pen.Bg = static_cast<int8_t>(bg & 7);
        pen.Bold = (fg & 8) != 0;
        return pen;
    }
    pen.Fg = static_cast<int8_t>(fg);
    pen.Bg = static_cast<int8_t>(bg);
    return pen;
}

void AppendPenChange(std::string& out, const Pen* from, const Pen& to, const TerminalTraits& traits)
{
    if (from && *from == to) return;
    Pen base;  // what SGR 0 leaves
    // After a reset only the differences from the default pen are needed: from null to 7 on 1 with
    // 16 colours gives 0;37;44.
    const Pen& old = from ? *from : base;
    size_t start = out.size();
    out += "\033[";
    bool first = true;
    auto part = [&](const char* code) {
        if (!first) out += ';';
        out += code;
        first = false;
    };
    if (!from) part("0");
    if (to.Bold != old.Bold) part(to.Bold ? "1" : "22");
    if (to.Underline != old.Underline) part(to.Underline ? "4" : "24");
    if (to.Reverse != old.Reverse) part(to.Reverse ? "7" : "27");
    if (to.Fg != old.Fg) {
        if (!first) out += ';';
        first = false;
        AppendColour(out, to.Fg, false, traits);
    }
    if (to.Bg != old.Bg) {
        if (!first) out += ';';
        first = false;
        AppendColour(out, to.Bg, true, traits);
    }
    if (first)
        out.resize(start);  // nothing to change after all
    else
        out += 'm';
}

void AppendNumber(std::string& out, int n)
{
    char buf[12];
    int len = 0;
    // The body runs at least once, so 0 yields a digit. Digits come out lowest first, and the loop
    // below reverses them.
    do {
        buf[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (len > 0)
        out += buf[--len];
}
