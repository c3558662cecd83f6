// Find on a pseudo-terminal: matches in file order without regard to case (a..z and the code
// page's letter pairs), the Found line and the card, a deleted match, Continue No, texts with
// blanks, an empty text, the kept answers, matches that would span two texts or two records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/albry_fixture.h"

using namespace albry_test;

namespace {

const std::string SearchPrompt = "Search CD database for what? : ";  // field in columns 34..69
constexpr int CollectionSize = 16;

// A text of exactly n characters: head, then dashes, then tail.
std::string FullText(const std::string& head, const std::string& tail, size_t n)
{
    return head + std::string(n - head.size() - tail.size(), '-') + tail;
}

// Records (texts in code page 437 bytes):
// 1 no blank and no 'lane'; 2 'lane' in the artist; 3 deleted, artist starting with 'Lane';
// 4 'lane' inside a word; 5 'lane' in the title and a note, both at the start of the field;
// 6..9 letters of the code page's case pairs, small and capital; 10 a grave (no capital in
// the code page), 11 its plain a; 12 a capital sigma (the small one is no pair of it);
// 13 every text at full length, the ends of neighbouring texts spelling 'joke' and 'pqrs';
// 14 a title whose bytes past its length hold 'hidden', and which follows 13's 'zenith';
// 15 and 16 the marks just after and just before the small and capital letters.
std::vector<DiscRecord> FindCollection()
{
    std::vector<DiscRecord> records = {
        MakeRecord(1, "Enya", "Shepherd", 'C'),
        MakeRecord(2, "Anna Lane", "First Light", 'A', {"Bought in 1999"}),
        MakeRecord(0, "Lane Street Band", "Noise", 'D'),
        MakeRecord(4, "The Planets", "Orbit", 'C'),
        MakeRecord(5, "Solo", "Lane Time", 'C', {"lane again"}),
        MakeRecord(6,
                   "M\x94tley Cr\x81"
                   "e",
                   "Dr. Feelgood", 'A'),
        MakeRecord(7,
                   "\x90"
                   "DITH PIAF",
                   "La Vie", 'A'),
        MakeRecord(8, "Small", "\x87\x81\x82\x84\x86\x91\x94\xa4", 'C'),
        MakeRecord(9, "Capital", "Tour", 'C', {"\x80\x9a\x90\x8e\x8f\x92\x99\xa5"}),
        MakeRecord(10, "Air", "Voil\x85", 'C'),
        MakeRecord(11, "Plain", "Voila", 'C'),
        MakeRecord(12, "\xe4 Sigma", "Sum", 'C'),
        MakeRecord(13, FullText("Ke", "Lm", 64), FullText("Ab", "Jo", 64), 'C',
                   {FullText("No", "Pq", 70), FullText("Rs", "Tu", 70), FullText("Vw", "Xy", 70),
                    FullText("Za", "Zenith", 70)}),
        MakeRecord(14, "Star", "Star", 'C'),
        MakeRecord(15, "Marks", "After `{|}~ the small", 'C'),
        MakeRecord(16, "Marks", "After @[\\]^ the capitals", 'C'),
    };
    std::memcpy(records[13].Title.Chars + 4, "hidden", 6);  // past the title's length
    return records;
}

bool WaitForSearchPrompt(Terminal* term)
{
    return WaitUntil(term, [&] { return TextAt(term, 3, 21, SearchPrompt + std::string(36, '.')); });
}

// The centred line of row 21 or 23, the column as the program centres it.
int CentredColumn(const std::string& line) { return 40 - TextColumns(line) / 2; }

bool WaitForFound(Terminal* term, const std::string& upper, int position)
{
    std::string line = "Found " + upper + " in Record #" + std::to_string(position);
    return WaitUntil(term, [&] {
        return TextAt(term, CentredColumn(line), 21, line) && TextAt(term, 3, 22, "Continue searching? Yes No");
    });
}

bool WaitForComplete(Terminal* term, const std::string& upper)
{
    std::string line = "Search for " + upper + " complete, press any key.";
    return WaitForTextAt(term, CentredColumn(line), 23, line);
}

bool WaitForSearchAgain(Terminal* term) { return WaitForTextAt(term, 3, 21, "Search for something else? Yes No"); }

// The highlighted answer of a Yes/No bar whose words start at the column.
int YesNoHighlight(Terminal* term, int yesCol, int row)
{
    if (CellFg(term, yesCol, row) == LightBlue) return 1;
    if (CellFg(term, yesCol + 4, row) == LightBlue) return 2;
    return 0;
}

size_t Bells(Terminal* term)
{
    return static_cast<size_t>(std::count(OutputLog(term).begin(), OutputLog(term).end(), '\a'));
}

// A text the card shows (UTF-8) at a column and row.
struct CardText {
    int Col;
    int Row;
    std::string Text;
};

// One record found: its position, the answer "Continue searching? " opens on (0: not
// looked at) and the one given, and what the card shows then. A deleted record shows the
// deleted-record message and a key is pressed; the card keeps what it showed.
struct Stop {
    int Position;
    int Opens;
    bool Continue;
    CardText Card;
    bool Deleted = false;
};

// One search of a run: the keys typed (UTF-8), the text as the messages show it, every
// record found in order, and what the card shows at the completion message.
struct FindCase {
    std::string Typed;
    std::string Shown;
    std::vector<Stop> Stops;
    CardText After;
};

const CardText AnnaLane{13, 9, "Anna Lane "};

// In this order in one run, so that the answers kept from one search to the next count.
const std::vector<FindCase> FindCases = {
    // 2 (artist), 3 (deleted), 4 (inside a word), 5 (title and note: once).
    {"lane",
     "LANE",
     {{2, 1, true, AnnaLane},
      {3, 0, true, AnnaLane, true},
      {4, 0, true, {13, 9, "The Planets "}},
      {5, 0, true, {13, 10, "Lane Time "}}},
     {13, 10, "Lane Time "}},  // the last live record found
    // No at the first match still ends with the completion message.
    {"LaNe", "LANE", {{2, 1, false, AnnaLane}}, AnnaLane},
    // Leading blanks are kept: ' lane' matches 'Anna Lane' only, not a field starting with it.
    {" lane", " LANE", {{2, 2, true, AnnaLane}}, AnnaLane},
    // One blank matches the first record with a blank anywhere: record 2, not record 1.
    {" ", " ", {{2, 1, false, AnnaLane}}, AnnaLane},
    // The letter pairs: capitals typed find small letters stored, and the other way round.
    {"MÖTLEY CRÜE", "MÖTLEY CRÜE", {{6, 2, true, {13, 9, "Mötley Crüe "}}}, {13, 9, "Mötley Crüe "}},
    {"édith", "ÉDITH", {{7, 1, true, {13, 9, "ÉDITH PIAF "}}}, {13, 9, "ÉDITH PIAF "}},
    {"çüéäåæöñ", "ÇÜÉÄÅÆÖÑ", {{8, 1, true, {13, 10, "çüéäåæöñ "}}, {9, 1, true, {13, 10, "Tour "}}}, {13, 10, "Tour "}},
    {"ÇÜÉÄÅÆÖÑ", "ÇÜÉÄÅÆÖÑ", {{8, 1, true, {13, 10, "çüéäåæöñ "}}, {9, 1, true, {13, 10, "Tour "}}}, {13, 10, "Tour "}},
    // A letter without a capital in the code page matches only itself.
    {"voilà", "VOILà", {{10, 1, true, {13, 10, "Voilà "}}}, {13, 10, "Voilà "}},
    {"voila", "VOILA", {{11, 1, true, {13, 10, "Voila "}}}, {13, 10, "Voila "}},
    // Small and capital sigma are no pair of the rule.
    {"σ", "σ", {}, {13, 10, "Voila "}},
    {"Σ", "Σ", {{12, 1, true, {13, 9, "Σ Sigma "}}}, {13, 9, "Σ Sigma "}},
    // Texts at full length: found at the very end, never across the end of one text into the
    // next or of one record into the next, never in the bytes past a text's length.
    {"joke", "JOKE", {}, {13, 9, "Σ Sigma "}},
    {"pqrs", "PQRS", {}, {13, 9, "Σ Sigma "}},
    {"zenith", "ZENITH", {{13, 1, true, {6, 18, FullText("Za", "Zenith", 70)}}}, {6, 18, FullText("Za", "Zenith", 70)}},
    {"zenithstar", "ZENITHSTAR", {}, {6, 18, FullText("Za", "Zenith", 70)}},
    {"hidden", "HIDDEN", {}, {6, 18, FullText("Za", "Zenith", 70)}},
    // The marks next to the letters are no letters.
    {"`{|}~", "`{|}~", {{15, 1, true, {13, 10, "After `{|}~ the small "}}}, {13, 10, "After `{|}~ the small "}},
    {"@[\\]^",
     "@[\\]^",
     {{16, 1, true, {13, 10, "After @[\\]^ the capitals "}}},
     {13, 10, "After @[\\]^ the capitals "}},
};

// Runs one search from its prompt to the question whether to search again.
void RunSearch(Terminal* term, const FindCase& c)
{
    SCOPED_TRACE("search for '" + c.Typed + "'");
    ASSERT_TRUE(WaitForSearchPrompt(term)) << ScreenText(term);
    SendKeys(term, c.Typed + KeyEnter);
    for (const Stop& stop : c.Stops) {
        SCOPED_TRACE("record " + std::to_string(stop.Position));
        if (stop.Deleted) {
            std::string line = "Record number " + std::to_string(stop.Position) + " is deleted.";
            ASSERT_TRUE(WaitForTextAt(term, CentredColumn(line), 21, line)) << ScreenText(term);
            EXPECT_TRUE(TextAt(term, stop.Card.Col, stop.Card.Row, stop.Card.Text)) << ScreenText(term);
            SendKeys(term, "k");
            ASSERT_TRUE(WaitUntil(term, [&] {
                return TextAt(term, 3, 22, "Continue searching? Yes No") && RowBlank(term, 21, 3, 77);
            })) << ScreenText(term);
        } else {
            ASSERT_TRUE(WaitForFound(term, c.Shown, stop.Position)) << ScreenText(term);
            std::string line = "Found " + c.Shown + " in Record #" + std::to_string(stop.Position);
            EXPECT_TRUE(ColoursAt(term, CentredColumn(line), CentredColumn(line) + TextColumns(line) - 1, 21, LightCyan,
                                  Black));
            std::string header =
                " Record #" + std::to_string(stop.Position) + " of " + std::to_string(CollectionSize) + " ";
            EXPECT_TRUE(TextAt(term, CentredColumn(header), 7, header)) << RowText(term, 7);
            EXPECT_TRUE(TextAt(term, stop.Card.Col, stop.Card.Row, stop.Card.Text)) << ScreenText(term);
        }
        if (stop.Opens != 0) {
            EXPECT_EQ(YesNoHighlight(term, 23, 22), stop.Opens);
        }
        int current = YesNoHighlight(term, 23, 22);
        bool moveLeft = stop.Continue && current == 2;
        bool moveRight = !stop.Continue && current == 1;
        SendKeys(term, (moveLeft ? KeyLeft : moveRight ? KeyRight : "") + KeyEnter);
        if (!stop.Continue) break;
    }
    ASSERT_TRUE(WaitForComplete(term, c.Shown)) << ScreenText(term);
    EXPECT_TRUE(RowBlank(term, 21, 3, 77) && RowBlank(term, 22, 3, 77));
    EXPECT_TRUE(TextAt(term, c.After.Col, c.After.Row, c.After.Text)) << ScreenText(term);
    SendKeys(term, "x");
    ASSERT_TRUE(WaitForSearchAgain(term));
}

}  // namespace

TEST(AlbryFind, SearchesEveryRecordAndKeepsTheAnswers)
{
    TempDir dir("find");
    std::vector<DiscRecord> records = FindCollection();
    ASSERT_EQ(records.size(), static_cast<size_t>(CollectionSize));
    WriteCollection(dir.Path, records);
    Terminal* term = StartAlbry(dir.Path);

    PickCommand(term, 9);
    ASSERT_TRUE(WaitForSearchPrompt(term)) << ScreenText(term);
    EXPECT_TRUE(ColoursAt(term, 3, 33, 21, Yellow, Black));
    size_t bells = Bells(term);
    SendEsc(term);  // Esc does not leave the field: it beeps
    ASSERT_TRUE(WaitUntil(term, [&] { return Bells(term) > bells; }));
    EXPECT_TRUE(TextAt(term, 3, 21, SearchPrompt));

    for (size_t k = 0; k < FindCases.size(); ++k) {
        RunSearch(term, FindCases[k]);
        if (HasFatalFailure()) return;
        if (k == 0) {
            EXPECT_EQ(YesNoHighlight(term, 30, 21), 1);  // opens on Yes the first time
        }
        SendKeys(term, KeyEnter);  // Yes: search again
    }

    // An empty text goes straight to the question; No ends Find, the bar opens on Find.
    ASSERT_TRUE(WaitForSearchPrompt(term));
    ClearOutputLog(term);
    SendKeys(term, KeyEnter);
    ASSERT_TRUE(WaitForSearchAgain(term)) << ScreenText(term);
    EXPECT_EQ(OutputLog(term).find("complete, press any key"), std::string::npos);
    SendKeys(term, KeyRight + KeyEnter);
    ASSERT_TRUE(WaitForCommandBar(term));
    EXPECT_EQ(HighlightedCommand(term), 9);

    EXPECT_EQ(QuitAlbry(term), 0);
    EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), RecordBytes(records));
    StopProgram(term);
}

namespace {

// From the completion message of a search: a key, No to searching again, then Quit.
void FinishSearchAndQuit(Terminal* term, const std::string& upper)
{
    ASSERT_TRUE(WaitForComplete(term, upper)) << ScreenText(term);
    SendKeys(term, "x");
    ASSERT_TRUE(WaitForSearchAgain(term));
    SendKeys(term, KeyRight + KeyEnter);
    ASSERT_TRUE(WaitForCommandBar(term));
    EXPECT_EQ(QuitAlbry(term), 0);
}

}  // namespace

// The records are read in blocks of about 100 KB: a match in the last record of a file of
// several blocks is found, shown from the record read, and the fragment behind it is not searched.
TEST(AlbryFind, MatchInTheLastRecordOfALongFile)
{
    TempDir dir("find-long");
    std::vector<DiscRecord> records = NumberedRecords(600);
    records.back() = MakeRecord(600, "Last Artist", "Last Title", 'C', {"", "", "", "the needle is here"});
    std::string bytes = RecordBytes(records) + std::string(100, 'Q');
    bytes.replace(bytes.size() - 60, 6, "NEEDLE");  // inside the fragment: never a match
    WriteFileBytes(dir.File("ALBRY.DAT"), bytes);
    Terminal* term = StartAlbry(dir.Path);

    PickCommand(term, 9);
    ASSERT_TRUE(WaitForSearchPrompt(term)) << ScreenText(term);
    SendKeys(term, "Needle" + KeyEnter);
    ASSERT_TRUE(WaitForFound(term, "NEEDLE", 600)) << ScreenText(term);
    EXPECT_NE(RowText(term, 7).find(" Record #600 of 600 "), std::string::npos) << RowText(term, 7);
    EXPECT_TRUE(TextAt(term, 13, 9, "Last Artist "));
    EXPECT_TRUE(TextAt(term, 5, 18, " the needle is here ")) << RowText(term, 18);
    SendKeys(term, KeyEnter);
    FinishSearchAndQuit(term, "NEEDLE");
    EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), bytes);
    StopProgram(term);
}

// Another program changing the file during a search: a record already read is shown as it
// was read; a file grown is searched to its old end; a file cut short ends albry with read
// error 100 when the records gone are reached (no signal), and is left as it was cut.
TEST(AlbryFind, FileChangedDuringTheSearch)
{
    for (bool shrink : {false, true}) {
        TempDir dir(shrink ? "find-shrunk" : "find-grown");
        std::vector<DiscRecord> records = NumberedRecords(3000);
        records[0] = MakeRecord(1, "Needle One", "First", 'C');
        records[199] = MakeRecord(200, "Needle Two", "Second", 'C');
        std::string bytes = RecordBytes(records);
        WriteFileBytes(dir.File("ALBRY.DAT"), bytes);
        Terminal* term = StartAlbry(dir.Path);

        PickCommand(term, 9);
        ASSERT_TRUE(WaitForSearchPrompt(term)) << ScreenText(term);
        SendKeys(term, "needle" + KeyEnter);
        ASSERT_TRUE(WaitForFound(term, "NEEDLE", 1)) << ScreenText(term);
        std::string changed = shrink ? bytes.substr(0, 10 * RecordSize)
                                     : bytes + RecordBytes({MakeRecord(3001, "Needle New", "Late", 'C')});
        WriteFileBytes(dir.File("ALBRY.DAT"), changed);
        SendKeys(term, KeyEnter);
        ASSERT_TRUE(WaitForFound(term, "NEEDLE", 200)) << ScreenText(term);
        EXPECT_TRUE(TextAt(term, 13, 9, "Needle Two "));
        SendKeys(term, KeyEnter);
        if (shrink) {
            ASSERT_TRUE(WaitExit(term));
            EXPECT_EQ(ExitCode(term), 100);
            EXPECT_EQ(TermSignal(term), 0);
        } else {
            FinishSearchAndQuit(term, "NEEDLE");
        }
        EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), changed);
        StopProgram(term);
    }
}
