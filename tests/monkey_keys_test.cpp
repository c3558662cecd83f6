// albry driven by random keys and mouse reports on the screen harness (fixed seeds): it never
// crashes or hangs, every run ends with the terminal restored, and the data file stays a
// collection the program could have written: whole records, every RecNo 0 or its position,
// every length byte within its capacity, only typed characters in the texts, a known type.
// A run that picks Quit on its own is checked and started again on the same directory.
// `make test` sends 1 500 events (two seeds of 750); ALBRY_SOAK=1 sends 10 000 per seed.
#include <string>
#include <vector>

#include "tests/albry_steps.h"
#include "tests/crash_collections.h"

using namespace albry_test;

namespace {

std::string MouseReport(int button, int col, int row, bool release)
{
    return "\x1b[<" + std::to_string(button) + ";" + std::to_string(col) + ";" + std::to_string(row) +
           (release ? "m" : "M");
}

// One random event: mostly the keys the screens react to, some typing, some mouse.
std::string RandomEvent(std::mt19937& rng)
{
    static const std::vector<std::string> keys = {KeyEnter,
                                                  KeyEnter,
                                                  KeyEnter,
                                                  KeyEnter,
                                                  KeyEnter,
                                                  KeyEnter,
                                                  KeyRight,
                                                  KeyRight,
                                                  KeyRight,
                                                  KeyRight,
                                                  KeyLeft,
                                                  KeyLeft,
                                                  KeyUp,
                                                  KeyDown,
                                                  KeyHome,
                                                  KeyEnd,
                                                  KeyDel,
                                                  KeyBackspace,
                                                  KeyTab,
                                                  KeyAltD,
                                                  "\x1b[5~",
                                                  "\x1b[6~",
                                                  "\x1b[2~",
                                                  "\x1bOP",
                                                  "\x1b[Z",
                                                  "y",
                                                  "n",
                                                  "q",
                                                  "Q",
                                                  "x",
                                                  " ",
                                                  "1",
                                                  "2",
                                                  "3",
                                                  "0",
                                                  "9",
                                                  "-",
                                                  "+",
                                                  "\xc3\xa9" /* é */,
                                                  "\x1b"
                                                  "a",
                                                  "\x1b"
                                                  "1"};
    int kind = static_cast<int>(rng() % 100);
    std::uniform_int_distribution<int> col(1, 80), row(1, 25);
    if (kind < 70) return keys[rng() % keys.size()];
    if (kind < 82) return std::string(1, static_cast<char>(32 + rng() % 95));  // typing
    // A click costs albry 200 ms (it waits for the button to be let go): few of them.
    if (kind < 84) {  // a click
        int button = rng() % 3 == 0 ? 2 : 0;
        int c = col(rng), r = row(rng);
        return MouseReport(button, c, r, false) + MouseReport(button, c, r, true);
    }
    if (kind < 98) return MouseReport(35, col(rng), row(rng), false);  // pointer moved
    return "\x1b";                                                     // a lone Esc
}

// The data file is one the program could have written from the start collection.
void ExpectValidCollection(const std::string& dir, const std::string& when)
{
    std::string bytes = ReadFileBytes(dir + "/ALBRY.DAT");
    ASSERT_EQ(bytes.size() % RecordSize, 0u) << when << ": " << bytes.size() << " bytes";
    ASSERT_GE(bytes.size(), static_cast<size_t>(RecordSize)) << when;
    std::vector<DiscRecord> records = ReadCollection(dir);
    for (size_t i = 0; i < records.size(); ++i) {
        const DiscRecord& r = records[i];
        std::string where = when + ", record " + std::to_string(i + 1);
        EXPECT_TRUE(r.RecNo == 0 || r.RecNo == static_cast<int>(i + 1)) << where << ": RecNo " << r.RecNo;
        EXPECT_TRUE(r.MediaType >= 'A' && r.MediaType <= 'J') << where << ": type " << int(r.MediaType);
        auto check = [&](int length, int capacity, const char* chars, const char* field) {
            EXPECT_LE(length, capacity) << where << ": " << field;
            for (int k = 0; k < std::min(length, capacity); ++k) {
                unsigned char c = static_cast<unsigned char>(chars[k]);
                if ((c < 32 || c > 126) && c != 130) {  // 130: the typed e acute
                    ADD_FAILURE() << where << ": " << field << " holds byte " << int(c);
                    break;
                }
            }
        };
        check(r.Title.Length, 64, r.Title.Chars, "title");
        check(r.Artist.Length, 64, r.Artist.Chars, "artist");
        for (const auto& note : r.Notes)
            check(note.Length, 70, note.Chars, "note");
        if (::testing::Test::HasFailure()) return;
    }
}

void ExpectRestored(Terminal* term, const std::string& when)
{
    EXPECT_FALSE(AltScreenOn(term)) << when;
    EXPECT_TRUE(CursorVisible(term)) << when;
}

// The highlighted word of a Yes/No bar whose "Yes" stands in column yes is No (the picked
// word is light blue in the command style, yellow in the form style).
bool NoHighlighted(Terminal* term, int row, int yes)
{
    int fg = CellFg(term, yes + 4, row);
    return fg != CellFg(term, yes, row) && (fg == LightBlue || fg == Yellow);
}

// Answers what is on the screen so that albry comes back to the command bar: No to Yes/No
// bars, Quit on the edit menu, Q on a listing page, Esc to the number messages (it puts the
// offered number back), Enter to everything else. Returns when albry has ended (after
// Quit on the bar) or when the steps run out.
void Drain(Terminal* term)
{
    for (int step = 0; step < 400 && ExitCode(term) == -1 && TermSignal(term) == 0; ++step) {
        Settle(term, 150, 3000);
        if (AtCommandBar(term)) {
            PickCommand(term, 11);
            WaitExit(term, 5000);
            continue;
        }
        bool acted = false;
        for (int row = 21; row <= 23 && !acted; ++row) {
            std::string text = Cols(term, row, 1, 80);
            size_t bar = text.find(" Yes No");
            if (bar != std::string::npos) {
                int yes = TextColumns(text.substr(0, bar + 1)) + 1;
                SendKeys(term, NoHighlighted(term, row, yes) ? KeyEnter : KeyRight);
                acted = true;
            } else if (text.find("Edit which ? ") != std::string::npos) {
                SendKeys(term, CellFg(term, 62, row) == LightBlue ? KeyEnter : KeyLeft);
                acted = true;
            } else if (text.find("Press ENTER to continue, Q to Quit") != std::string::npos) {
                SendKeys(term, "Q");
                acted = true;
            } else if (text.find(" - press any key") != std::string::npos) {
                SendEsc(term);
                acted = true;
            }
        }
        if (!acted) SendKeys(term, KeyEnter);
    }
}

class Monkey : public ::testing::TestWithParam<uint32_t> {};

TEST_P(Monkey, RandomKeysAndMouseNeverHurtTheCollection)
{
    const uint32_t seed = GetParam();
    // Split over the two seeds in `make test`; each seed its full length under soak.
    const int events = RunLength(750, 10000);
    TempDir dir("monkey");
    WriteCollection(dir.Path, RandomCollection(seed, 30));
    const std::vector<std::string> env = {"ALBRY_PRINTER=" + dir.File("printer.out")};
    std::mt19937 rng(seed);
    int starts = 0;
    Terminal* term = nullptr;
    for (int sent = 0; sent < events && !HasFatalFailure();) {
        if (term == nullptr) {
            term = StartAlbry(dir.Path, env);
            ++starts;
        }
        std::string event = RandomEvent(rng);
        SendKeys(term, event);
        ++sent;
        // A lone Esc is Esc only when nothing follows within the Esc delay: the next event
        // waits until albry has taken it and stayed quiet for four times that delay (a fixed
        // sleep is too short for a loaded machine).
        if (event == "\x1b") Settle(term, 100, 2000);
        if (sent % 8 == 0) Settle(term, 10, 1000);
        if (ExitCode(term) != -1 || TermSignal(term) != 0) {
            // Quit picked by chance: a clean end, then a new start on what it left.
            std::string when = "after " + std::to_string(sent) + " events";
            ASSERT_EQ(TermSignal(term), 0) << when << "\n" << ScreenText(term);
            EXPECT_EQ(OutputLog(term).find("AddressSanitizer"), std::string::npos) << when;
            ASSERT_EQ(ExitCode(term), 0) << when << "\n" << ScreenText(term);
            ExpectRestored(term, when);
            StopProgram(term);
            term = nullptr;
            ExpectValidCollection(dir.Path, when);
        }
    }
    if (term == nullptr) term = StartAlbry(dir.Path, env);
    // albry may still be working through the last keys (a click takes it 200 ms, a pause
    // up to 100 ms): quiet for longer than any pause means it waits for a key.
    Settle(term, 2500, 60000);
    Drain(term);
    if (ExitCode(term) == -1 && TermSignal(term) == 0) {
        // Still inside a command: the program must end on SIGTERM and restore the terminal.
        std::cerr << "monkey: no way back to the command bar from\n" << ScreenText(term) << "\n";
        SendSignal(term, SIGTERM);
        ASSERT_TRUE(WaitExit(term)) << "albry does not end on SIGTERM\n" << ScreenText(term);
        EXPECT_TRUE(TermSignal(term) == 0 || TermSignal(term) == SIGTERM) << TermSignal(term);
    } else {
        EXPECT_EQ(ExitCode(term), 0) << ScreenText(term);
        EXPECT_EQ(TermSignal(term), 0);
    }
    ExpectRestored(term, "at the end");
    std::string log = OutputLog(term);
    EXPECT_EQ(log.find("AddressSanitizer"), std::string::npos);
    EXPECT_EQ(log.find("runtime error:"), std::string::npos);
    StopProgram(term);
    ExpectValidCollection(dir.Path, "at the end");
    RecordProperty("Starts", starts);
}

INSTANTIATE_TEST_SUITE_P(Seeds, Monkey, ::testing::Values(4242u, 90210u));

}  // namespace
