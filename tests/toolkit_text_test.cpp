// The text helpers: fitting, case, words and numbers.
#include <gtest/gtest.h>

#include <string>

#include "toolkit/text.h"

namespace {

// Checks the text helpers through tables of inputs and expected results, each table run by one
// loop that names the failing case. The tables pin down the edges: which side gets the odd
// character, what an empty text or a width of zero gives, and how runs of spaces are treated.
// Words and positions are counted from 1, and lengths stop at 255.
TEST(TextTest, Fitting)
{
    enum Fit { Left, Center, Right };
    struct Case {
        Fit fit;
        // A std::string and not a char pointer, so that a text can hold a zero byte, as "a\0b"
        // does with its length given.
        std::string text;
        uint8_t width;
        char fill;
        // Centring "abc" in 6 leaves 3 to fill, 1 on the left and 2 on the right. Centring
        // "abcdefg" in 4 has 3 too many, so 1 goes from the left and 2 from the right, which
        // leaves "bcde".
        std::string expected;
    } cases[] = {
        {Center, "abc", 6, '.', ".abc.."},    // an odd fill character goes to the right
        {Center, "abcdefg", 4, '.', "bcde"},  // an odd surplus character is cut on the right
        {Center, "abcdef", 3, '.', "bcd"},   {Center, "ab", 2, '.', "ab"},
        {Center, "", 3, '-', "---"},         {Center, "abc", 0, '.', ""},
        {Right, "abcdef", 4, ' ', "abcd"},  // cut like FitLeft, not the last characters
        {Right, "42", 5, ' ', "   42"},      {Right, "", 2, '0', "00"},
        {Left, "abc", 0, ' ', ""},           {Left, "abc", 5, '*', "abc**"},
        {Left, "abcdef", 3, '*', "abc"},     {Left, std::string("a\0b", 3), 4, '.', std::string("a\0b.", 4)},
    };
    for (const Case& c : cases) {
        std::string got = c.fit == Left     ? FitLeft(c.text, c.width, c.fill)
                          : c.fit == Center ? FitCenter(c.text, c.width, c.fill)
                                            : FitRight(c.text, c.width, c.fill);
        EXPECT_EQ(got, c.expected) << "fit " << c.fit << " of '" << c.text << "' in " << int(c.width);
    }
    // Exactly the width, also for the widest counted string.
    EXPECT_EQ(FitCenter(std::string(300, 'x'), 255, ' '), std::string(255, 'x'));
    EXPECT_EQ(FitLeft("x", 255, '.').size(), 255u);
}

TEST(TextTest, UpperTextTouchesOnlyAToZ)
{
    EXPECT_EQ(UpperText("Abc-\x82"), "ABC-\x82");  // é of code page 437 stays
    // The characters { ` @ [ are the direct neighbours of the two letter ranges, so a bound that
    // is off by one would change them.
    EXPECT_EQ(UpperText("az{`@[AZ09"), "AZ{`@[AZ09");
    EXPECT_EQ(UpperText(""), "");
    EXPECT_EQ(UpperText(std::string(300, 'q')), std::string(255, 'Q'));
}

TEST(TextTest, Words)
{
    struct Count {
        std::string text;
        // Only spaces part words: "a\tb c" counts as 2, because the tab belongs to the first word.
        uint8_t words;
    } counts[] = {
        {"  a  b ", 2}, {"", 0}, {"    ", 0}, {"one", 1}, {"a\tb c", 2}, {" x", 1}, {std::string(255, 'a'), 1},
    };
    for (const Count& c : counts)
        EXPECT_EQ(CountWords(c.text), c.words) << "'" << c.text << "'";

    struct Start {
        uint8_t n;
        std::string text;
        // Counted from 1, so that 0 can mean there is no such word. In " ab  cd" the second word
        // starts at 6, after one space, two letters and two spaces.
        uint8_t position;
    } starts[] = {
        {2, " ab  cd", 6}, {3, " ab  cd", 0}, {0, " ab  cd", 0},       {1, " ab  cd", 2},        {1, "", 0},
        {1, "   ", 0},     {1, "x", 1},       {2, "Show Add Edit", 6}, {3, "Show Add Edit", 10},
    };
    for (const Start& s : starts)
        EXPECT_EQ(WordStart(s.n, s.text), s.position) << int(s.n) << " in '" << s.text << "'";
}

TEST(TextTest, CopyWords)
{
    struct Case {
        // A count beyond the words that are left takes the rest of the text. Two words from the
        // second of "a bc  d " reach the end, as no fourth word follows, and so keep the last
        // space.
        uint8_t first, count;
        std::string text;
        std::string expected;
    } cases[] = {
        {2, 1, "a bc d", "bc"},
        {2, 2, "a bc  d ", "bc  d "},  // to the end: the trailing space stays
        {4, 1, "a bc  d ", ""},
        {1, 0, "a bc d", ""},
        {0, 1, "a bc d", ""},
        {1, 1, "", ""},
        {1, 1, "  Yes   No", "Yes"},
        {2, 1, "  Yes   No", "No"},
        {1, 2, "Yes   No  Maybe", "Yes   No"},  // inner spaces as they stand, none at the end
        {1, 255, "a b", "a b"},
        {3, 1, "Show Add Edit Delete", "Edit"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CopyWords(c.first, c.count, c.text), c.expected)
            << int(c.first) << "," << int(c.count) << " in '" << c.text << "'";
}

TEST(TextTest, NumText)
{
    struct Case {
        // INT32_MIN has no positive counterpart in 32 bits, so a conversion that first negates the
        // number in that type would overflow.
        int32_t n;
        const char* text;
    } cases[] = {
        {-5, "-5"},
        {0, "0"},
        {7, "7"},
        {32767, "32767"},
        {-32768, "-32768"},
        {2147483647, "2147483647"},
        {INT32_MIN, "-2147483648"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumText(c.n), c.text);
}

}  // namespace
