// albry in the terminals people use: the same screens (the first screen, a card with code
// page 437 letters, a List page) cell by cell, characters and colours, in real tmux panes
// under three TERMs and on the libvterm harness, and under LANG=C on the harness; hostile
// record bytes in every output mode; terminals that cannot position the cursor.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/albry_fixture.h"
#include "tests/output_bytes.h"

using namespace albry_test;

namespace {

// One screen cell as a user sees it: the character and its colours (VGA, -1 default).
struct Cell {
    uint32_t Char = ' ';
    int Fg = -1;
    int Bg = -1;
};
using Screen = std::array<std::array<Cell, 80>, 25>;  // [row - 1][col - 1]

Screen HarnessScreen(Terminal* t)
{
    Screen s;
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col)
            s[row - 1][col - 1] = {CellChar(t, col, row), CellFg(t, col, row), CellBg(t, col, row)};
    return s;
}

std::string RowOf(const Screen& s, int row)
{
    std::string out;
    for (const Cell& c : s[row - 1])
        AppendUtf8(out, c.Char);
    return out;
}

std::string TextOf(const Screen& s)
{
    std::string out;
    for (int row = 1; row <= 25; ++row)
        out += RowOf(s, row) + "\n";
    return out;
}

bool Digit(uint32_t c) { return c >= '0' && c <= '9'; }

// The first cell where the screens differ, or "". The clock on row 25 may have moved on
// between two runs: digits there match any digit.
std::string FirstDifference(const Screen& want, const Screen& got)
{
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
            const Cell& a = want[row - 1][col - 1];
            const Cell& b = got[row - 1][col - 1];
            bool sameChar = a.Char == b.Char || (row == 25 && Digit(a.Char) && Digit(b.Char));
            if (sameChar && a.Fg == b.Fg && a.Bg == b.Bg) continue;
            char text[160];
            std::snprintf(text, sizeof text, "(%d,%d): want U+%04X fg %d bg %d, got U+%04X fg %d bg %d", col, row,
                          a.Char, a.Fg, a.Bg, b.Char, b.Fg, b.Bg);
            return text;
        }
    return "";
}

// ---- tmux panes ----

constexpr int AnsiToVga[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

bool TmuxThere() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

std::string Quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string Run(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// albry in a pane of an 80 x 25 window on a tmux server of its own.
struct TmuxPane {
    std::string Server;
    // via: a program that runs albry in turn (GNU screen), or "".
    explicit TmuxPane(const std::string& dir, const std::string& term, const std::string& via = "")
    {
        static int count = 0;
        Server = "albry-matrix-" + std::to_string(getpid()) + "-" + std::to_string(++count);
        std::string command = "cd " + Quoted(dir) + " && exec env -u NO_COLOR -u LC_ALL -u LC_CTYPE TERM=" + term +
                              " LANG=C.UTF-8 COLORTERM= ESCDELAY=25 ALBRY_PRINTER=/dev/null " + via +
                              Quoted(BinPath("albry"));
        Tmux("-f /dev/null new-session -d -x 80 -y 25 -s matrix " + Quoted(command + "; sleep 30"));
    }
    ~TmuxPane()
    {
        std::string socket = Tmux("display-message -p '#{socket_path}'");
        Tmux("kill-server");
        while (!socket.empty() && socket.back() == '\n')
            socket.pop_back();
        if (!socket.empty()) unlink(socket.c_str());
    }
    std::string Tmux(const std::string& args) const { return Run("tmux -L " + Server + " " + args + " 2>/dev/null"); }
    // Bytes as a terminal sends them.
    void Keys(const std::string& bytes) const
    {
        std::string hex;
        for (unsigned char c : bytes) {
            char h[4];
            std::snprintf(h, sizeof h, " %02x", c);
            hex += h;
        }
        Tmux("send-keys -t matrix -H" + hex);
    }
    Screen Capture() const { return ParseCapture(Tmux("capture-pane -t matrix -e -p -N")); }

    // capture-pane -e: the rows as text with SGR sequences for the colours.
    static Screen ParseCapture(const std::string& text)
    {
        Screen s;
        int row = 0, col = 0, fg = -1, bg = -1;
        for (size_t i = 0; i < text.size() && row < 25;) {
            auto c = static_cast<unsigned char>(text[i]);
            if (c == '\n') {
                ++row;
                col = 0;
                ++i;
                continue;
            }
            if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
                size_t j = i + 2;
                std::vector<int> params(1, 0);
                while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';')) {
                    if (text[j] == ';')
                        params.push_back(0);
                    else
                        params.back() = params.back() * 10 + (text[j] - '0');
                    ++j;
                }
                if (j < text.size() && text[j] == 'm') {
                    for (size_t k = 0; k < params.size(); ++k) {
                        int p = params[k];
                        if (p == 0)
                            fg = bg = -1;
                        else if (p >= 30 && p <= 37)
                            fg = AnsiToVga[p - 30];
                        else if (p >= 90 && p <= 97)
                            fg = AnsiToVga[p - 90 + 8];
                        else if (p >= 40 && p <= 47)
                            bg = AnsiToVga[p - 40];
                        else if (p >= 100 && p <= 107)
                            bg = AnsiToVga[p - 100 + 8];
                        else if (p == 39)
                            fg = -1;
                        else if (p == 49)
                            bg = -1;
                        else if ((p == 38 || p == 48) && k + 2 < params.size() && params[k + 1] == 5) {
                            int n = params[k + 2];
                            int v = n < 16 ? AnsiToVga[n] : 100 + n;
                            (p == 38 ? fg : bg) = v;
                            k += 2;
                        }
                    }
                }
                i = j + 1;
                continue;
            }
            if (c == 0x1B) {  // other escapes (character set): skip ESC and one byte
                i += 2;
                continue;
            }
            uint32_t cp = c;
            size_t len = 1;
            if (c >= 0xF0) {
                cp = c & 0x07;
                len = 4;
            } else if (c >= 0xE0) {
                cp = c & 0x0F;
                len = 3;
            } else if (c >= 0xC0) {
                cp = c & 0x1F;
                len = 2;
            }
            for (size_t k = 1; k < len && i + k < text.size(); ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            i += len;
            if (col < 80) s[row][col++] = {cp, fg, bg};
        }
        return s;
    }
};

// Waits until the screen shows what done looks for, the same in two captures in a row: a
// frame reaches a terminal in pieces, and one seen half drawn is not taken.
bool WaitForScreen(const std::function<Screen()>& capture, const std::function<bool(const Screen&)>& done, Screen& last,
                   int timeoutMs = 15000)
{
    Screen before{};
    bool doneBefore = false;
    for (int waited = 0;; waited += 50) {
        last = capture();
        bool now = done(last);
        if (now && doneBefore && FirstDifference(before, last).empty()) return true;
        before = last;
        doneBefore = now;
        if (waited >= timeoutMs) return false;
        usleep(50 * 1000);
    }
}

// ---- the screens ----

std::string Cp437(const std::string& utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        auto c = static_cast<unsigned char>(utf8[i]);
        uint32_t cp = c;
        size_t len = c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (len == 2) cp = ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
        if (len == 3) cp = ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
        out += static_cast<char>(UnicodeToCp437(cp));
        i += len;
    }
    return out;
}

void WriteMatrixCollection(const std::string& dir)
{
    WriteCollection(dir, {MakeRecord(1, Cp437("Björk"), "Homogenic", 'C', {Cp437("Sigur Rós on tour")}),
                          MakeRecord(2, Cp437("Motörhead"), "Ace of Spades", 'A')});
}

bool AtBar(const Screen& s)
{
    return RowOf(s, 23).find("Do which? Show Add Edit Delete Sort List Pack Help Find Print Quit") != std::string::npos;
}
bool CardOf(const Screen& s, int n)
{
    return RowOf(s, 7).find(" Record #" + std::to_string(n) + " of 2 ") != std::string::npos;
}

const char* const Steps[] = {"first screen", "card of record 2", "List page"};

// Walks albry through the three screens, taking a picture of each.
bool TakeScreens(const std::function<void(const std::string&)>& keys, const std::function<Screen()>& capture,
                 std::vector<Screen>& shots)
{
    Screen s;
    if (!WaitForScreen(
            capture, [](const Screen& x) { return AtBar(x) && CardOf(x, 1); }, s)) {
        ADD_FAILURE() << "no first screen:\n" << TextOf(s);
        return false;
    }
    shots.push_back(s);
    keys(KeyEnter);  // Show, offered 1
    if (!WaitForScreen(
            capture, [](const Screen& x) { return RowOf(x, 21).find("Show which") != std::string::npos; }, s))
        return false;
    keys(KeyAltD + "2" + KeyEnter);
    if (!WaitForScreen(
            capture,
            [](const Screen& x) {
                return CardOf(x, 2) && RowOf(x, 23).find("Show another? Yes No") != std::string::npos;
            },
            s)) {
        ADD_FAILURE() << "no card of record 2:\n" << TextOf(s);
        return false;
    }
    shots.push_back(s);
    keys(KeyRight + KeyEnter);  // No
    if (!WaitForScreen(capture, AtBar, s)) return false;
    keys(KeyRight + KeyRight + KeyRight + KeyRight + KeyRight + KeyEnter);  // List
    if (!WaitForScreen(
            capture,
            [](const Screen& x) { return RowOf(x, 22).find("Listing complete, press any key") != std::string::npos; },
            s)) {
        ADD_FAILURE() << "no List page:\n" << TextOf(s);
        return false;
    }
    shots.push_back(s);
    keys("x");
    return WaitForScreen(capture, AtBar, s);
}

std::vector<Screen> HarnessScreens(const std::string& dir, std::vector<std::string> env, std::string* log = nullptr)
{
    std::vector<Screen> shots;
    Terminal* t = StartAlbry(dir, std::move(env), false);
    TakeScreens([&](const std::string& k) { SendKeys(t, k); },
                [&] {
                    WaitUntilDrawn(
                        t, [] { return true; }, 2000);
                    return HarnessScreen(t);
                },
                shots);
    EXPECT_EQ(QuitAlbry(t), 0);
    if (log) *log = OutputLog(t);
    StopProgram(t);
    return shots;
}

// The three screens in the pane, cell by cell against the reference; then Quit.
void ExpectPaneScreens(const TmuxPane& pane, const std::vector<Screen>& reference)
{
    std::vector<Screen> shots;
    TakeScreens([&](const std::string& k) { pane.Keys(k); }, [&] { return pane.Capture(); }, shots);
    ASSERT_EQ(shots.size(), 3u);
    for (size_t i = 0; i < shots.size(); ++i)
        EXPECT_EQ(FirstDifference(reference[i], shots[i]), "") << Steps[i] << "\n" << TextOf(shots[i]);
    pane.Keys(KeyRight + KeyRight + KeyRight + KeyRight + KeyRight + KeyEnter);  // Quit
}

// The harness in UTF-8 is the reference: the screens there are checked in detail by the
// other albry tests.
TEST(TerminalMatrix, SameScreensInTmuxUnderEveryTerm)
{
    if (!TmuxThere()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps installs it)";
    TempDir dir("matrix");
    WriteMatrixCollection(dir.Path);
    std::string log;
    std::vector<Screen> reference = HarnessScreens(dir.Path, {}, &log);
    ASSERT_EQ(reference.size(), 3u);
    EXPECT_NE(RowOf(reference[0], 9).find("Björk"), std::string::npos) << TextOf(reference[0]);
    EXPECT_NE(RowOf(reference[0], 15).find("Sigur Rós"), std::string::npos) << TextOf(reference[0]);
    EXPECT_NE(RowOf(reference[1], 9).find("Motörhead"), std::string::npos) << TextOf(reference[1]);
    EXPECT_NE(TextOf(reference[2]).find("Motörhead"), std::string::npos) << TextOf(reference[2]);
    EXPECT_EQ(output_bytes::FirstFault(log, false), "");

    for (const char* term : {"tmux-256color", "screen-256color", "xterm-256color"}) {
        SCOPED_TRACE(term);
        TmuxPane pane(dir.Path, term);
        ExpectPaneScreens(pane, reference);
    }
}

// GNU screen started inside a tmux pane: it inherits $TMUX, and has neither REP nor erasing in
// the current colour. Runs where screen is installed.
TEST(TerminalMatrix, SameScreensInGnuScreenInsideTmux)
{
    if (!TmuxThere()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps installs it)";
    if (std::system("screen -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "GNU screen is not installed";
    TempDir dir("matrix-screen");
    WriteMatrixCollection(dir.Path);
    std::vector<Screen> reference = HarnessScreens(dir.Path, {});
    ASSERT_EQ(reference.size(), 3u);
    WriteFileBytes(dir.File("screenrc"), "startup_message off\nautodetach off\n");
    std::string screen = "screen -c " + Quoted(dir.File("screenrc")) + " -S albry-matrix-" + std::to_string(getpid()) +
                         " -T screen-256color ";
    TmuxPane pane(dir.Path, "tmux-256color", screen);
    ExpectPaneScreens(pane, reference);
}

// What LANG=C shows of a UTF-8 screen: line drawing through xterm's alternate set, the
// rest as ASCII stand-ins, colours unchanged.
Screen AsAsciiTerminal(const Screen& utf8)
{
    std::map<uint32_t, uint8_t> byteOf;
    for (int b = 255; b >= 0; --b)
        byteOf[Cp437ToUnicode(static_cast<uint8_t>(b))] = static_cast<uint8_t>(b);
    Screen s = utf8;
    for (auto& row : s)
        for (Cell& c : row) {
            uint8_t b = byteOf.count(c.Char) ? byteOf[c.Char] : '?';
            char letter = Cp437LineLetter(b);
            uint32_t drawn = letter ? output_bytes::LineDrawingGlyph(letter) : 0;
            c.Char = drawn ? drawn : static_cast<uint32_t>(Cp437AsciiStandIn(b));
        }
    return s;
}

TEST(TerminalMatrix, SameScreensUnderLangCInAsciiWithLineDrawing)
{
    TempDir dir("matrix-c");
    WriteMatrixCollection(dir.Path);
    std::vector<Screen> reference = HarnessScreens(dir.Path, {});
    std::string log;
    std::vector<Screen> shots = HarnessScreens(dir.Path, {"LANG=C"}, &log);
    ASSERT_EQ(reference.size(), 3u);
    ASSERT_EQ(shots.size(), 3u);
    for (size_t i = 0; i < shots.size(); ++i)
        EXPECT_EQ(FirstDifference(AsAsciiTerminal(reference[i]), shots[i]), "") << Steps[i] << "\n" << TextOf(shots[i]);
    EXPECT_NE(RowOf(shots[0], 9).find("Bjork"), std::string::npos);
    EXPECT_EQ(output_bytes::FirstFault(log, true), "");
}

// A record holding every byte 0..255 (Title 0..63, Artist 64..127, two note lines 128..255):
// none of them acts on the terminal, in UTF-8 and in ASCII.
TEST(TerminalMatrix, RecordOfEveryByteNeverReachesTheTerminalAsAControl)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    TempDir dir("every-byte");
    WriteCollection(dir.Path, {MakeRecord(1, all.substr(64, 64), all.substr(0, 64), 'C',
                                          {all.substr(128, 64), all.substr(192, 64)})});
    for (bool ascii : {false, true}) {
        SCOPED_TRACE(ascii ? "LANG=C" : "UTF-8");
        std::vector<std::string> env;
        if (ascii) env.push_back("LANG=C");
        Terminal* t = StartAlbry(dir.Path, env);
        // The title row: bytes 0..63 from column 13.
        for (int b = 0; b < 64; ++b) {
            auto byte = static_cast<uint8_t>(b);
            uint32_t want = ascii ? static_cast<uint32_t>(Cp437AsciiStandIn(byte)) : Cp437ToUnicode(byte);
            EXPECT_EQ(CellChar(t, 13 + b, 10), want) << "byte " << b << "\n" << ScreenText(t);
        }
        EXPECT_EQ(output_bytes::FirstFault(OutputLog(t), ascii), "");
        EXPECT_EQ(QuitAlbry(t), 0);
        StopProgram(t);
    }
}

// No cursor addressing: one line and exit code 1, and not one escape sequence.
TEST(TerminalMatrix, TerminalThatCannotPositionTheCursorIsRefused)
{
    struct Case {
        const char* Term;
        std::string Line;
    };
    const Case cases[] = {
        {"dumb", "albry: this terminal cannot position the cursor (TERM=dumb)."},
        {"", "albry: this terminal cannot position the cursor (TERM is not set)."},
        {"no-such-terminal", "albry: this terminal cannot position the cursor (TERM=no-such-terminal)."},
        {"odd\x1b]0;x\x07", "albry: this terminal cannot position the cursor (TERM=odd\\e]0;x\\x07)."},
        {"odd\xe9\xc2\x9b", "albry: this terminal cannot position the cursor (TERM=odd\\xe9\\xc2\\x9b)."},
    };
    TempDir dir("no-cup");
    WriteMatrixCollection(dir.Path);
    std::string before = ReadFileBytes(dir.File("ALBRY.DAT"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        LaunchOptions o;
        o.Program = BinPath("albry");
        o.Directory = dir.Path;
        o.Term = c.Term;
        Terminal* t = StartProgram(o);
        ASSERT_TRUE(WaitExit(t));
        EXPECT_EQ(ExitCode(t), 1);
        EXPECT_EQ(OutputLog(t), c.Line + "\r\n");
        StopProgram(t);
    }
    EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), before);

    // An xterm-like name without a description is taken as xterm.
    Terminal* t = StartAlbry(dir.Path, {"TERM=xterm-from-elsewhere"});
    EXPECT_TRUE(AtCommandBar(t));
    EXPECT_EQ(QuitAlbry(t), 0);
    StopProgram(t);
}

}  // namespace
