// The code page 437 tables for terminals that take only ASCII.
#include <gtest/gtest.h>

#include "platform/codepage.h"

namespace {

TEST(Codepage, EveryByteHasAPrintableAsciiStandIn)
{
    for (int b = 0; b < 256; ++b) {
        char c = Cp437AsciiStandIn(static_cast<uint8_t>(b));
        EXPECT_TRUE(c >= 32 && c < 127) << "byte " << b;
        if (b >= 32 && b < 127) {
            EXPECT_EQ(c, static_cast<char>(b));
        }
    }
    struct Case {
        uint8_t Byte;
        char StandIn;
    };
    const Case cases[] = {
        {130, 'e'}, {148, 'o'}, {153, 'O'}, {164, 'n'}, {128, 'C'}, {0, ' '},   {255, ' '},
        {196, '-'}, {205, '-'}, {179, '|'}, {186, '|'}, {218, '+'}, {188, '+'}, {219, '#'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cp437AsciiStandIn(c.Byte), c.StandIn) << int(c.Byte);
}

// Every character of the frame styles is drawn by a line-drawing letter; double lines as
// single ones, since the VT100 set has no double lines.
TEST(Codepage, FrameCharactersHaveLineDrawingLetters)
{
    struct Case {
        uint8_t Byte;
        char Letter;
    };
    const Case cases[] = {
        {218, 'l'}, {191, 'k'}, {192, 'm'}, {217, 'j'}, {196, 'q'}, {179, 'x'},  // style 1
        {201, 'l'}, {187, 'k'}, {200, 'm'}, {188, 'j'}, {205, 'q'}, {186, 'x'},  // style 2
        {214, 'l'}, {183, 'k'}, {211, 'm'}, {189, 'j'},                          // style 3
        {213, 'l'}, {184, 'k'}, {212, 'm'}, {190, 'j'},                          // style 4
        {197, 'n'}, {195, 't'}, {180, 'u'}, {193, 'v'}, {194, 'w'}, {177, 'a'}, {219, '0'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cp437LineLetter(c.Byte), c.Letter) << int(c.Byte);
    for (int b : {int('q'), int('A'), 0, 130, 175, 220, 254})
        EXPECT_EQ(Cp437LineLetter(static_cast<uint8_t>(b)), 0) << b;
}

}  // namespace
