// Outside text in a message (a path, an argument) reaches the terminal with its control
// bytes and the bytes that are no text shown escaped, never as a sequence the terminal would
// act on; the UTF-8 decoder and encoder that every part of the programs uses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "tests/albry_fixture.h"

using namespace albry_test;

namespace {

// ISO-8859-1 as LocaleTextEncoding reads it: every byte is the code point of its value.
TextEncoding Latin1()
{
    TextEncoding text;
    text.Utf8 = false;
    for (int b = 0x80; b < 0x100; ++b)
        text.High[b - 0x80] = static_cast<char32_t>(b);
    return text;
}

// What a program that refuses its arguments prints to the terminal, run in locale in a
// directory of its own; it must end with a status other than 0.
std::string RefusalOutput(const std::string& program, const std::vector<std::string>& args, const std::string& locale)
{
    TempDir dir("visible-name");
    LaunchOptions options;
    options.Program = BinPath(program);
    options.Args = args;
    options.Directory = dir.Path;
    options.Env = {"LC_ALL=" + locale};
    Terminal* term = StartProgram(options);
    EXPECT_TRUE(WaitExit(term));
    EXPECT_NE(ExitCode(term), 0);
    std::string log = OutputLog(term);
    StopProgram(term);
    return log;
}

}  // namespace

TEST(VisibleText, ControlBytesEscapedPrintableTextKept)
{
    struct Case {
        std::string In, Out;
    };
    for (const Case& c : std::vector<Case>{
             {"ALBRY.DAT", "ALBRY.DAT"},
             {"/tmp/a b/Ünïcødé ♪.dat", "/tmp/a b/Ünïcødé ♪.dat"},  // printable UTF-8 stays
             {"\xf0\x9f\x8e\xb5 notes", "\xf0\x9f\x8e\xb5 notes"},  // beyond the BMP too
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
              "\\xc2\\x9b2J"},                              // C1 encoded as UTF-8
             {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},              // U+00A0 is printable
             {"caf\xe9.csv", "caf\\xe9.csv"},               // Latin-1 in a UTF-8 locale
             {"\xe2\x82", "\\xe2\\x82"},                    // a cut-off sequence
             {"\xe2\x82x", "\\xe2\\x82x"},                  // cut off before an ASCII byte
             {"\xc0\xaf", "\\xc0\\xaf"},                    // an overlong form
             {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
             {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
             {"\xff\xfe", "\\xff\\xfe"},
         }) {
        EXPECT_EQ(VisibleText(c.In, Utf8Text), c.Out) << c.Out;
    }
}

// In a single-byte locale the terminal shows the set's characters: those stay, the C1 bytes
// (which such a terminal may act on) and bytes the set lacks are escaped, UTF-8 or not.
TEST(VisibleText, SingleByteLocaleKeepsItsCharactersOnly)
{
    TextEncoding latin1 = Latin1();
    struct Case {
        std::string In, Out;
    };
    for (const Case& c : std::vector<Case>{
             {"caf\xe9.csv", "caf\xe9.csv"},
             {"\x1b[2J\x9b"
              "2J",
              "\\e[2J\\x9b2J"},
             {"\xc5\x9b", "\xc5\\x9b"},  // UTF-8 whose second byte is a C1 control here
             {"\xa0\xff", "\xa0\xff"},
         }) {
        EXPECT_EQ(VisibleText(c.In, latin1), c.Out) << c.Out;
    }
    latin1.High[0xE9 - 0x80] = 0;  // a byte the set has no character for
    EXPECT_EQ(VisibleText("caf\xe9", latin1), "caf\\xe9");
}

TEST(Utf8, DecodesWellFormedAndRefusesTheRest)
{
    struct Case {
        std::string In;
        int Length;  // DecodeUtf8's result
        char32_t Code;
    };
    for (const Case& c : std::vector<Case>{
             {"A", 1, U'A'},
             {"\xc3\xa9", 2, U'é'},
             {"\xe2\x99\xaa", 3, U'♪'},
             {"\xf0\x9f\x8e\xb5", 4, U'\U0001F3B5'},
             {"\xf4\x8f\xbf\xbf", 4, U'\U0010FFFF'},
             {"\xe2\x99", 0, 0},  // the rest has not come yet
             {"\xf0\x9f\x8e", 0, 0},
             {"\x80", -1, 0},              // a continuation byte first
             {"\xc1\xbf", -1, 0},          // overlong lead
             {"\xe0\x9f\xbf", -1, 0},      // overlong below U+0800
             {"\xf0\x8f\xbf\xbf", -1, 0},  // overlong below U+10000
             {"\xed\xbf\xbf", -1, 0},      // a surrogate
             {"\xf4\x90\x80\x80", -1, 0},  // past U+10FFFF
             {"\xf5\x80\x80\x80", -1, 0},
             {"\xe2\x99x", -2, 0},  // the lead and one continuation byte are dropped
             {"\xf0\x9f\x8ex", -3, 0},
         }) {
        char32_t code = 0;
        int length = DecodeUtf8(c.In, 0, code);
        EXPECT_EQ(length, c.Length) << testing::PrintToString(c.In);
        if (c.Length > 0) {
            EXPECT_EQ(static_cast<uint32_t>(code), static_cast<uint32_t>(c.Code)) << testing::PrintToString(c.In);
        }
    }
}

// Every character, through the encoder and back; what is no character comes out as U+FFFD.
TEST(Utf8, EveryCodePointRoundTrips)
{
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string bytes;
        AppendUtf8(bytes, c);
        char32_t back = 0;
        uint32_t shown = c;
        ASSERT_EQ(DecodeUtf8(bytes, 0, back), static_cast<int>(bytes.size())) << std::hex << shown;
        ASSERT_EQ(static_cast<uint32_t>(back), shown);
        ASSERT_EQ(bytes.size(), c < 0x80 ? 1u : c < 0x800 ? 2u : c < 0x10000 ? 3u : 4u) << std::hex << shown;
    }
    for (char32_t c : {char32_t(0xD800), char32_t(0xDFFF), char32_t(0x110000)}) {
        std::string bytes;
        AppendUtf8(bytes, c);
        EXPECT_EQ(bytes, "\xef\xbf\xbd");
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

// One name from outside, stored in Latin-1 and holding control bytes, in the messages of each
// program and command in a UTF-8 locale: escaped the same way in each, no raw byte of it on
// the terminal.
TEST(VisibleText, EveryProgramEscapesAnOutsideNameTheSameWay)
{
    const std::string name = "caf\xe9\x1b[2J\x9b.csv";
    struct Case {
        const char* What;
        std::string Program;
        std::vector<std::string> Args;
        std::string Locale = "C.UTF-8";
        std::string Shown = "caf\\xe9\\e[2J\\x9b.csv";
    };
    for (const Case& c : std::vector<Case>{
             {"albry's argument", "albry", {name}},
             {"albry import's file", "albry", {"import", name}},
             {"albry export's option", "albry", {"export", "--format=" + name}},
             {"rankit's argument", "rankit", {name}},
             // A Latin-1 terminal shows the e acute; the C1 byte it would act on stays escaped.
             {"albry import in a Latin-1 locale",
              "albry",
              {"import", name},
              "de_DE.ISO-8859-1",
              "caf\xe9\\e[2J\\x9b.csv"},
         }) {
        SCOPED_TRACE(c.What);
        std::string log = RefusalOutput(c.Program, c.Args, c.Locale);
        EXPECT_NE(log.find(c.Shown), std::string::npos) << log;
        EXPECT_EQ(log.find_first_of("\x1b\x9b"), std::string::npos) << log;
        if (c.Locale == "C.UTF-8") {
            EXPECT_EQ(log.find('\xe9'), std::string::npos) << log;
        }
    }
}

// The C locale's character set is ASCII (its screen goes out in ASCII too): a name in UTF-8 is
// escaped byte by byte there, and a byte such as the 9B in U+011B never reaches a terminal
// that may take it for a control. A UTF-8 locale shows the same name as it is.
TEST(VisibleText, TheCLocaleShowsNothingBeyondAscii)
{
    const std::string name = "\xc4\x9b\xc3\xa9.csv";  // U+011B U+00E9
    const std::string escaped = "\\xc4\\x9b\\xc3\\xa9.csv";
    struct Case {
        const char* What;
        std::string Program;
        std::vector<std::string> Args;
        std::string Locale;
        std::string Shown;
    };
    for (const Case& c : std::vector<Case>{
             {"albry import, C", "albry", {"import", name}, "C", escaped},
             {"albry export's option, POSIX", "albry", {"export", "--format=" + name}, "POSIX", escaped},
             {"rankit's argument, C", "rankit", {name}, "C", escaped},
             {"albry import, C.UTF-8", "albry", {"import", name}, "C.UTF-8", name},
         }) {
        SCOPED_TRACE(c.What);
        std::string log = RefusalOutput(c.Program, c.Args, c.Locale);
        EXPECT_NE(log.find(c.Shown), std::string::npos) << log;
        if (c.Shown == escaped) {
            EXPECT_EQ(log.find_first_of("\x9b\xa9\xc3\xc4"), std::string::npos) << log;
        }
    }
}
