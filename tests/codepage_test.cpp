// The code page 437 tables: the screen glyphs against an independent table (tests/cp437.tsv,
// a copy of the code page as published, byte, code point and character a line), and the
// stand-ins for terminals that take only ASCII.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/codepage.h"
#include "platform/text_encoding.h"

namespace {

TEST(Codepage, GlyphsMatchTheIndependentTable)
{
    std::ifstream table(ALBRY_SOURCE_DIR "/tests/cp437.tsv");
    ASSERT_TRUE(table.is_open()) << "tests/cp437.tsv";
    bool seen[256] = {};
    std::string line;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int byte = -1;
        std::string code;
        fields >> byte >> code;
        unsigned value = 0;
        ASSERT_TRUE(byte >= 0 && byte < 256 && std::sscanf(code.c_str(), "U+%x", &value) == 1) << line;
        ASSERT_FALSE(seen[byte]) << "byte " << byte << " twice";
        seen[byte] = true;
        uint8_t b = static_cast<uint8_t>(byte);
        EXPECT_EQ(static_cast<unsigned>(Cp437ToUnicode(b)), value) << "byte " << byte;
        std::string utf8;
        AppendUtf8(utf8, static_cast<char32_t>(value));
        EXPECT_EQ(Cp437ToUtf8(std::string(1, static_cast<char>(b))), utf8) << "byte " << byte;
        // The character column, where the line has one, is the code point's own.
        size_t tab = line.rfind('\t');
        std::string shown = line.substr(tab + 1);
        if (!shown.empty()) {
            EXPECT_EQ(shown, utf8) << line;
        }
        // Typed text comes back to the byte of the upper half.
        if (byte >= 128) {
            EXPECT_EQ(UnicodeToCp437(static_cast<char32_t>(value)), byte) << "byte " << byte;
        }
    }
    for (int b = 0; b < 256; ++b)
        EXPECT_TRUE(seen[b]) << "byte " << b << " missing from tests/cp437.tsv";
}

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
