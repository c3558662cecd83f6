// The Add and Edit commands end to end: the forms on the screen and the bytes in ALBRY.DAT.
#include "tests/albry_fixture.h"
#include "tests/albry_steps.h"
#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace albry_test;

namespace {

constexpr int AddPick = 2;
constexpr int EditPick = 3;

// A record as the add form builds it when every field is confirmed at once.
DiscRecord EmptyFormRecord(int16_t recNo)
{
    // The record starts as zeros, so Artist and Title are empty, and the bytes that the form does
    // not fill compare as zeros when a test checks the file byte by byte.
    DiscRecord r;
    std::memset(&r, 0, sizeof r);
    r.RecNo = recNo;
    r.MediaType = 'A';
    // A note confirmed without typing is stored as 70 blanks, not as an empty text, unlike the
    // artist and the title, which keep length zero.
    for (auto& note : r.Notes)
        SetText(note, std::string(70, ' '));
    return r;
}

// Runs the add form with Enter on every field, up to the save question (answered).
void FillEmptyForm(Terminal* term, bool save)
{
    // A prompt is awaited before its key goes out, which ties a missing field to the step where it
    // failed. A failed ASSERT returns from this helper alone, so the test that called it runs on.
    ASSERT_TRUE(WaitForText(term, "The Singer or Group", 21)) << ScreenText(term);
    SendKeys(term, KeyEnter);  // artist
    ASSERT_TRUE(WaitForText(term, "The Title of the CD", 22)) << ScreenText(term);
    SendKeys(term, KeyEnter);  // title
    // One blank before the colon belongs to the add form's prompt; the edit form puts two there,
    // which moves its letters one column to the right.
    ASSERT_TRUE(WaitForTextAt(term, 5, 12, "Type : A B C D E F G H I J")) << ScreenText(term);
    SendKeys(term, KeyEnter);  // type A
    ASSERT_TRUE(WaitForText(term, "You have 4 lines", 21)) << ScreenText(term);
    SendKeys(term, KeyEnter + KeyEnter + KeyEnter + KeyEnter);
    AnswerBar(term, 3, 22, "Save this record? ", save);
}

// Edit: picks record n at the "Edit which record?" prompt.
void PickRecordToEdit(Terminal* term, int n, int count)
{
    // The count is part of the awaited text, so a wrong record count in the program fails here:
    // with five records it reads "(1-5)".
    std::string prompt = "Edit which record? (1-" + std::to_string(count) + ") : ";
    ASSERT_TRUE(WaitForTextAt(term, 3, 21, prompt)) << ScreenText(term);
    // KeyAltD clears what the field offers before the digits are typed, so the entry is n alone
    // and not n joined to the old number.
    SendKeys(term, KeyAltD + std::to_string(n) + KeyEnter);
}

bool AtEditMenu(Terminal* term)
{
    return TextAt(term, 3, 22, "Edit which ? Group Title Note1 Note2 Note3 Note4 Type Save Quit");
}

// The edit menu's word k (1-based) is highlighted.
bool MenuOn(Terminal* term, int k)
{
    // The columns follow from the row's text: "Edit which ? " takes 13 characters from column 3,
    // so Group starts at 16, and its five letters and a blank put Title at 22. Entry 0 is a filler
    // that lets k count from 1.
    static const int cols[] = {0, 16, 22, 28, 34, 40, 46, 52, 57, 62};
    return AtEditMenu(term) && CellFg(term, cols[k], 22) == LightBlue;
}

// From menu word `from` to word `to` and Enter.
void MenuPick(Terminal* term, int from, int to)
{
    // The arrow keys below are counted from the starting word, so the highlight must be there
    // before they go out. This also waits until a form or a pause has given the menu back.
    ASSERT_TRUE(WaitUntil(term, [&] { return MenuOn(term, from); })) << ScreenText(term);
    std::string keys;
    // Steps right with a wrap from 9 to 1: from 8 (Save) to 2 (Title) i runs 8, 9, 1, which makes
    // three KeyRight. Equal words give no arrow, just Enter. The target must lie in 1 to 9, or the
    // loop does not end.
    for (int i = from; i != to; i = i % 9 + 1)
        keys += KeyRight;
    SendKeys(term, keys + KeyEnter);
}

// Title in the edit form: replaces the text.
void EditTitle(Terminal* term, const std::string& title)
{
    ASSERT_TRUE(WaitForText(term, "The Title of the CD", 22)) << ScreenText(term);
    SendKeys(term, KeyAltD + title + KeyEnter);
    // The two blanks after the title prove that a longer old text is gone: "First" plus two blanks
    // covers the seven columns where "Title 2" stood.
    ASSERT_TRUE(WaitForTextAt(term, 13, 10, title + "  ")) << ScreenText(term);
}

}  // namespace

TEST(AddCommand, EnterOnEveryFieldAppendsOneRecord)
{
    TempDir dir("add-enter");
    std::vector<DiscRecord> records = NumberedRecords(5);
    WriteCollection(dir.Path, records);
    Terminal* term = StartAlbry(dir.Path);
    PickCommand(term, AddPick);
    ASSERT_TRUE(WaitForTextAt(term, 32, 7, " Record #6 of 6 ")) << ScreenText(term);
    FillEmptyForm(term, true);
    // The two messages frame the write: "Adding" comes before the record is appended and "added"
    // after it. Artist and title are empty here, so the fixed words are what can be matched.
    CutPause(term, "Adding ", 22);
    CutPause(term, " added.", 22);
    AnswerBar(term, 4, 23, "Add another? ", false);
    ASSERT_TRUE(WaitForCommandBar(term));
    // The card keeps the completed form.
    EXPECT_TRUE(TextAt(term, 32, 7, " Record #6 of 6 ")) << ScreenText(term);
    EXPECT_TRUE(TextAt(term, 5, 12, "Type  : LP/Album/Record   ")) << ScreenText(term);
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);

    records.push_back(EmptyFormRecord(6));
    EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), RecordBytes(records));
}

TEST(AddCommand, AnsweredNoBringsBackCountAndCard)
{
    TempDir dir("add-no");
    std::vector<DiscRecord> records = NumberedRecords(5);
    WriteCollection(dir.Path, records);
    Terminal* term = StartAlbry(dir.Path);
    PickCommand(term, AddPick);
    ASSERT_TRUE(WaitForTextAt(term, 32, 7, " Record #6 of 6 ")) << ScreenText(term);
    FillEmptyForm(term, false);
    ASSERT_TRUE(WaitForDrawnTextAt(term, 32, 7, " Record #5 of 5 ")) << ScreenText(term);
    EXPECT_TRUE(TextAt(term, 13, 9, "Artist 5 ")) << ScreenText(term);
    // The count went back: the next form numbers the new record 6 again.
    AnswerBar(term, 4, 23, "Add another? ", true);
    ASSERT_TRUE(WaitForTextAt(term, 32, 7, " Record #6 of 6 ")) << ScreenText(term);
    FillEmptyForm(term, false);
    AnswerBar(term, 4, 23, "Add another? ", false);
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);
    EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), RecordBytes(records));
}

TEST(AddCommand, RefusedAtTheMostRecordsThatCanBeNumbered)
{
    TempDir dir("add-full");
    // 32767 is the largest value of the int16_t RecNo. The copies all carry number 1 and the card
    // still says "of 32767", so the count does not come from the numbers in the records.
    std::vector<DiscRecord> records(32767, MakeRecord(1, "Same", "Record", 'A'));
    WriteCollection(dir.Path, records);
    std::string before = ReadFileBytes(dir.File("ALBRY.DAT"));
    Terminal* term = StartAlbry(dir.Path);
    PickCommand(term, AddPick);
    const std::string message = "The collection holds 32767 records, the most it can number.  Press any key.";
    ASSERT_TRUE(WaitForTextAt(term, 3, 22, message)) << ScreenText(term);
    EXPECT_TRUE(ColoursAt(term, 3, 77, 22, White, Black));
    EXPECT_TRUE(TextAt(term, 30, 7, " Record #1 of 32767 ")) << ScreenText(term);
    SendKeys(term, " ");
    AnswerBar(term, 4, 23, "Add another? ", false);
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);
    EXPECT_TRUE(ReadFileBytes(dir.File("ALBRY.DAT")) == before);
}

TEST(EditCommand, QuitWithoutSaveLeavesTheFile)
{
    TempDir dir("edit-quit");
    std::vector<DiscRecord> records = NumberedRecords(5);
    WriteCollection(dir.Path, records);
    Terminal* term = StartAlbry(dir.Path);
    PickCommand(term, EditPick);
    PickRecordToEdit(term, 2, 5);
    MenuPick(term, 1, 2);
    EditTitle(term, "Changed");
    MenuPick(term, 2, 9);
    // The card is read back from the file.
    ASSERT_TRUE(WaitForTextAt(term, 13, 10, "Title 2  ")) << ScreenText(term);
    AnswerBar(term, 4, 23, "Edit another? ", false);
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);
    EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), RecordBytes(records));
}

TEST(EditCommand, FileHoldsTheFirstSaveAfterLaterChanges)
{
    TempDir dir("edit-save");
    std::vector<DiscRecord> records = NumberedRecords(5);
    WriteCollection(dir.Path, records);
    Terminal* term = StartAlbry(dir.Path);
    PickCommand(term, EditPick);
    PickRecordToEdit(term, 2, 5);
    MenuPick(term, 1, 2);
    EditTitle(term, "First");
    MenuPick(term, 2, 8);
    AnswerBar(term, 3, 22, "Save this record? ", true);
    // The message stays until the pause ends.
    ASSERT_TRUE(WaitForTextAt(term, 3, 22, "First now updated.")) << ScreenText(term);
    SendKeys(term, "x");
    MenuPick(term, 8, 2);
    EditTitle(term, "Second");
    MenuPick(term, 2, 9);
    ASSERT_TRUE(WaitForTextAt(term, 13, 10, "First  ")) << ScreenText(term);
    AnswerBar(term, 4, 23, "Edit another? ", false);
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);

    // Only the title's length and first characters changed; the old tail stays behind them.
    SetText(records[1].Title, "First");
    EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), RecordBytes(records));
}

TEST(EditCommand, TypePromptAndDeletedRecordStaysDeleted)
{
    TempDir dir("edit-deleted");
    std::vector<DiscRecord> records = NumberedRecords(5);
    // RecNo 0 is the delete mark. Edit reports it but still opens the record, and saving must not
    // write a number back into it.
    records[2].RecNo = 0;
    WriteCollection(dir.Path, records);
    Terminal* term = StartAlbry(dir.Path);
    PickCommand(term, EditPick);
    PickRecordToEdit(term, 3, 5);
    CutPause(term, "Record number 3 is deleted.", 21);
    MenuPick(term, 1, 7);
    // The edit form's type prompt has two blanks, the letters start at column 13.
    ASSERT_TRUE(WaitForDrawnTextAt(term, 5, 12, "Type  : A B C D E F G H I J")) << ScreenText(term);
    EXPECT_TRUE(TextAt(term, 3, 21, "      A - Album        B - 45")) << ScreenText(term);
    EXPECT_EQ(CellFg(term, 13, 12), Yellow);  // "A" highlighted in the form style
    EXPECT_EQ(CellBg(term, 13, 12), Cyan);
    SendKeys(term, KeyRight + KeyRight + KeyEnter);  // C
    MenuPick(term, 7, 8);
    AnswerBar(term, 3, 22, "Save this record? ", true);
    CutPause(term, " now updated.", 22);
    MenuPick(term, 8, 9);
    AnswerBar(term, 4, 23, "Edit another? ", false);
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);

    // MediaType is the one field that differs; RecNo stays 0 in the expected bytes, which is what
    // shows that the save kept the mark.
    records[2].MediaType = 'C';
    EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), RecordBytes(records));
}

TEST(AddCommand, TypePromptOfTheAddForm)
{
    TempDir dir("add-type");
    WriteCollection(dir.Path, NumberedRecords(2));
    Terminal* term = StartAlbry(dir.Path);
    PickCommand(term, AddPick);
    ASSERT_TRUE(WaitForText(term, "The Singer or Group", 21)) << ScreenText(term);
    SendKeys(term, "Lane, Ann" + KeyEnter + "Night Song" + KeyEnter);
    ASSERT_TRUE(WaitForDrawnTextAt(term, 5, 12, "Type : A B C D E F G H I J")) << ScreenText(term);
    EXPECT_EQ(CellFg(term, 12, 12), Yellow);
    EXPECT_TRUE(TextAt(term, 3, 23, "      I - Laser Disc   J - Other")) << ScreenText(term);
    // KeyLeft on the first letter, A, wraps round to the last, J.
    SendKeys(term, KeyLeft + KeyEnter);  // J
    ASSERT_TRUE(WaitForText(term, "You have 4 lines", 21)) << ScreenText(term);
    EXPECT_TRUE(TextAt(term, 5, 12, "Type  : Other             ")) << ScreenText(term);
    SendKeys(term, "one" + KeyEnter + KeyEnter + KeyEnter + KeyEnter);
    AnswerBar(term, 3, 22, "Save this record? ", true);
    CutPause(term, "Adding Lane, Ann Night Song", 22);
    CutPause(term, "Lane, Ann Night Song added.", 22);
    AnswerBar(term, 4, 23, "Add another? ", false);
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);

    std::vector<DiscRecord> stored = ReadCollection(dir.Path);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(static_cast<int>(stored[2].RecNo), 3);
    EXPECT_EQ(TextOf(stored[2].Artist), "Lane, Ann");
    EXPECT_EQ(TextOf(stored[2].Title), "Night Song");
    EXPECT_EQ(static_cast<int>(stored[2].MediaType), static_cast<int>('J'));
    EXPECT_EQ(TextOf(stored[2].Notes[0]), "one" + std::string(67, ' '));
}

// An append that the disk cannot take stops the program with the write error; every record
// that was there before is still there.
TEST(AddCommand, FailedAppendStopsAndKeepsTheCollection)
{
    TempDir dir("add-fsize");
    std::vector<DiscRecord> records = NumberedRecords(5);
    WriteCollection(dir.Path, records);
    LaunchOptions options;
    options.Program = BinPath("albry");
    options.Directory = dir.Path;
    options.Env = {"ESCDELAY=25", "COLORTERM="};
    options.InChild = [] {
        // Without this the signal for passing the size limit would kill the program; with it
        // ignored, the write fails with an error that the program can report.
        signal(SIGXFSZ, SIG_IGN);
        // The file has 5 * 417 = 2085 bytes and may grow to 2185, so the sixth record, which needs
        // 2502, cannot be written in full.
        rlimit limit{5 * 417 + 100, 5 * 417 + 100};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    Terminal* term = StartProgram(options);
    ASSERT_TRUE(WaitForCommandBar(term)) << ScreenText(term);
    PickCommand(term, AddPick);
    FillEmptyForm(term, true);
    CutPause(term, "Adding ", 22);
    ASSERT_TRUE(WaitExit(term)) << ScreenText(term);
    EXPECT_EQ(ExitCode(term), 101);
    EXPECT_FALSE(AltScreenOn(term));
    EXPECT_NE(OutputLog(term).find("101"), std::string::npos);
    StopProgram(term);
    std::vector<DiscRecord> stored = ReadCollection(dir.Path);
    // Up to 100 bytes of the sixth record can fit under the limit, so the check asks for at least
    // five records and compares just the first five.
    ASSERT_GE(stored.size(), 5u);
    EXPECT_EQ(RecordBytes(std::vector<DiscRecord>(stored.begin(), stored.begin() + 5)), RecordBytes(records));
}

// A data file that became unchangeable while albry runs: the append stops the program with
// the runtime error report and the file keeps what it held.
TEST(AddCommand, UnchangeableDataFileStopsTheAppend)
{
    TempDir dir("add-readonly");
    std::vector<DiscRecord> records = NumberedRecords(3);
    WriteCollection(dir.Path, records);
    Terminal* term = StartAlbry(dir.Path);
    // Set after albry was started, so it is the append that meets the refusal and not the opening
    // of the collection.
    if (!MakeUnchangeable(dir.File("ALBRY.DAT"))) {
        StopProgram(term);
        GTEST_SKIP() << "the file system cannot make ALBRY.DAT unchangeable (no chattr +i)";
    }
    PickCommand(term, AddPick);
    FillEmptyForm(term, true);
    CutPause(term, "Adding ", 22);
    bool ended = WaitExit(term);
    // Undone before the ASSERT: a failed ASSERT leaves the test at once, and a file still
    // unchangeable could not be removed with its directory.
    MakeChangeable(dir.File("ALBRY.DAT"));
    ASSERT_TRUE(ended) << ScreenText(term);
    EXPECT_EQ(ExitCode(term), 5);
    EXPECT_FALSE(AltScreenOn(term));
    StopProgram(term);
    EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), RecordBytes(records));
}
