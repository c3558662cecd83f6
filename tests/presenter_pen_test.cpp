// Attribute bytes to SGR on each kind of terminal.
#include <gtest/gtest.h>

#include "platform/presenter_pen.h"

namespace {

TerminalTraits Kind(const std::string& name)
{
    TerminalTraits t;
    t.TrueColour = name == "truecolour";
    t.EightColours = name == "eight";
    t.Monochrome = name == "mono";
    return t;
}

struct Case {
    const char* Kind;
    int From;  // -1: the terminal's rendition is unknown
    uint8_t To;
    const char* Sgr;
};

const Case Cases[] = {
    {"ansi", -1, 0x1E, "\033[0;93;44m"},
    {"ansi", 0x1E, 0x1F, "\033[97m"},
    {"ansi", 0x1E, 0x4E, "\033[41m"},
    {"ansi", 0x4E, 0x4E, ""},
    {"ansi", 0x07, 0xCF, "\033[97;101m"},  // background 12 is bright, never blinking
    {"ansi", -1, 0x06, "\033[0;33;40m"},   // brown is ANSI yellow (3)
    {"truecolour", -1, 0x06, "\033[0;38;2;170;85;0;48;2;0;0;0m"},
    {"truecolour", 0x06, 0x96, "\033[48;2;85;85;255m"},
    {"eight", -1, 0x1E, "\033[0;1;33;44m"},  // bright foreground by bold
    {"eight", 0x1E, 0x17, "\033[22;37m"},
    {"eight", 0x07, 0x87, ""},  // background 8 shows as 0 with 8 colours
    {"mono", -1, 0x70, "\033[0;7m"},
    {"mono", -1, 0x09, "\033[0;1;4m"},
    {"mono", 0x70, 0x07, "\033[27m"},
    {"mono", 0x07, 0x1E, "\033[1m"},  // any other colour is normal or bright
    {"mono", 0x07, 0x87, ""},         // the blink bit changes nothing
};

TEST(PresenterPen, SgrForEachKindOfTerminal)
{
    for (const Case& c : Cases) {
        std::string expected = c.Sgr;
        TerminalTraits traits = Kind(c.Kind);
        Pen from = PenFor(static_cast<uint8_t>(c.From < 0 ? 0 : c.From), traits);
        std::string out;
        AppendPenChange(out, c.From < 0 ? nullptr : &from, PenFor(c.To, traits), traits);
        EXPECT_EQ(out, expected) << c.Kind << " " << c.From << " -> " << int(c.To);
    }
}

TEST(PresenterPen, MonochromeNonDisplay)
{
    TerminalTraits mono = Kind("mono");
    for (uint8_t a : {0x00, 0x08, 0x80, 0x88})
        EXPECT_TRUE(PenFor(a, mono).Hidden) << int(a);
    for (uint8_t a : {0x07, 0x70, 0x01, 0x0F})
        EXPECT_FALSE(PenFor(a, mono).Hidden) << int(a);
}

}  // namespace
