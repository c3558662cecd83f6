// Outside text in a message (a path, an argument) reaches the terminal with its control
// bytes shown escaped, never as a sequence the terminal would act on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/albry_fixture.h"

using namespace albry_test;

TEST(VisibleText, ControlBytesEscapedPrintableTextKept)
{
    struct Case {
        std::string In, Out;
    };
    for (const Case& c : std::vector<Case>{
             {"ALBRY.DAT", "ALBRY.DAT"},
             {"/tmp/a b/Ünïcødé ♪.dat", "/tmp/a b/Ünïcødé ♪.dat"},  // printable UTF-8 stays
             {"x\x1b]0;title\x07y", "x\\e]0;title\\x07y"},
             {"\x1b[2J", "\\e[2J"},
             {std::string("a\0b", 3), "a\\x00b"},
             {"tab\there\r\n", "tab\\x09here\\x0d\\x0a"},
             {"del\x7f", "del\\x7f"},
             {"\x9b"
              "2J",
              "\\x9b2J"},  // a lone C1 byte
             {"\xc2\x9b"
              "2J",
              "\\xc2\\x9b2J"},                     // C1 encoded as UTF-8
             {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},     // U+00A0 is printable
             {"\xe2\x82", "\\xe2\\x82"},           // a cut-off sequence
             {"\xc0\xaf", "\\xc0\\xaf"},           // an overlong form
             {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
         }) {
        EXPECT_EQ(VisibleText(c.In), c.Out) << c.Out;
    }
}

TEST(VisibleText, AnUnexpectedArgumentIsPrintedEscaped)
{
    TempDir dir("visible-argument");
    Terminal* term = StartAlbry(dir.Path, {}, false, {"\x1b]0;owned\x07\x1b[2J"});
    ASSERT_TRUE(WaitExit(term));
    EXPECT_EQ(ExitCode(term), 2);
    const std::string& log = OutputLog(term);
    EXPECT_NE(log.find("albry: unexpected argument '\\e]0;owned\\x07\\e[2J'"), std::string::npos) << log;
    EXPECT_EQ(log.find("\x1b]0;"), std::string::npos);
    StopProgram(term);
}
