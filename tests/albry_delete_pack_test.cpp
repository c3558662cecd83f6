// The Delete and Pack commands end to end: marks, messages, cards and the packed file.
#include "tests/albry_fixture.h"
#include "tests/albry_steps.h"
#include "tests/unprivileged.h"
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace albry_test;

namespace {

constexpr int DeletePick = 4;
constexpr int PackPick = 7;

// At "Delete which record? (2-n) : ": checks the number offered and enters n.
void EnterRecordToDelete(Terminal* term, int count, const std::string& offered, int n)
{
    std::string prompt = "Delete which record? (2-" + std::to_string(count) + ") : ";
    ASSERT_TRUE(WaitForDrawnTextAt(term, 4, 21, prompt)) << ScreenText(term);
    // With five records the prompt is 29 characters long, so the field starts at column 33; the
    // check there sees the number offered before it is replaced.
    int field = 4 + static_cast<int>(prompt.size());
    EXPECT_TRUE(TextAt(term, field, 21, offered)) << ScreenText(term);
    SendKeys(term, KeyAltD + std::to_string(n) + KeyEnter);
}

// Takes a copy, so the caller's records keep their marks and numbers. The order stays and the
// numbers count up from 1: records 1, 3 and 5, kept by a pack, are expected as 1, 2 and 3.
std::vector<DiscRecord> Renumbered(std::vector<DiscRecord> records)
{
    for (size_t i = 0; i < records.size(); ++i)
        records[i].RecNo = static_cast<int16_t>(i + 1);
    return records;
}

}  // namespace

TEST(DeleteCommand, MarksRecordThreeOfFiveAndRefusesRecordOne)
{
    TempDir dir("delete-3");
    std::vector<DiscRecord> records = NumberedRecords(5);
    WriteCollection(dir.Path, records);
    std::string before = ReadFileBytes(dir.File("ALBRY.DAT"));
    Terminal* term = StartAlbry(dir.Path);
    PickCommand(term, DeletePick);
    EnterRecordToDelete(term, 5, "1", 3);
    AnswerBar(term, 4, 23, "Are you sure you want to delete Record #3 ? ", true);
    ASSERT_TRUE(WaitForTextAt(term, 25, 21, "Record number 3 is now deleted.")) << ScreenText(term);
    EXPECT_TRUE(ColoursAt(term, 25, 55, 21, LightCyan, Black));
    SendKeys(term, "x");
    // The card moves on to the record after the marked one. LastRecordIsReportedAndTheCardStays
    // covers the case where there is none.
    ASSERT_TRUE(WaitForDrawnTextAt(term, 32, 7, " Record #4 of 5 ")) << ScreenText(term);
    EXPECT_TRUE(TextAt(term, 13, 9, "Artist 4 "));

    // The next prompt offers the number entered last; 1 is refused with its message.
    AnswerBar(term, 4, 23, "Delete another? ", true);
    EnterRecordToDelete(term, 5, "3", 1);
    const std::string refusal = "You can edit Record #1 but you cannot delete it, press any key.";
    ASSERT_TRUE(WaitForTextAt(term, 9, 22, refusal)) << ScreenText(term);
    EXPECT_TRUE(ColoursAt(term, 9, 71, 22, White, Black));
    SendKeys(term, " ");
    AnswerBar(term, 4, 23, "Delete another? ", false);
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);

    std::string after = ReadFileBytes(dir.File("ALBRY.DAT"));
    // The sizes must match first, because the loop indexes both strings by the length of one.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        // Record 3 starts at byte (3 - 1) * 417 = 834, and the two bytes there are its RecNo.
        // Marking sets them to 0; any other changed byte is reported by its position.
        if (i == 834 || i == 835)
            EXPECT_EQ(after[i], 0) << "byte " << i;
        else if (after[i] != before[i])
            ADD_FAILURE() << "byte " << i << " changed";
    }
}

TEST(DeleteCommand, LastRecordIsReportedAndTheCardStays)
{
    TempDir dir("delete-last");
    std::vector<DiscRecord> records = NumberedRecords(5);
    WriteCollection(dir.Path, records);
    Terminal* term = StartAlbry(dir.Path);
    PickCommand(term, DeletePick);
    EnterRecordToDelete(term, 5, "1", 5);
    AnswerBar(term, 4, 23, "Are you sure you want to delete Record #5 ? ", true);
    CutPause(term, "Record number 5 is now deleted.", 21);
    // No record follows number 5, so a second message reports that the record is marked instead of
    // a next card being shown. The two differ by the word "now" and come in this order.
    CutPause(term, "Record number 5 is deleted.", 21);
    AnswerBar(term, 4, 23, "Delete another? ", false);
    ASSERT_TRUE(WaitForCommandBar(term));
    EXPECT_TRUE(TextAt(term, 32, 7, " Record #1 of 5 ")) << ScreenText(term);
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);
    records[4].RecNo = 0;
    EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), RecordBytes(records));
}

TEST(DeleteCommand, SingleRecordOnlyAsksDeleteAnother)
{
    TempDir dir("delete-one");
    WriteCollection(dir.Path, NumberedRecords(1));
    Terminal* term = StartAlbry(dir.Path);
    PickCommand(term, DeletePick);
    // Record 1 cannot be deleted, so with one record the range "2-n" is empty and the command goes
    // to its closing question without asking for a number.
    AnswerBar(term, 4, 23, "Delete another? ", false);
    ASSERT_TRUE(WaitForCommandBar(term));
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);
}

TEST(PackCommand, RemovesMarkedRecordsAndRenumbers)
{
    TempDir dir("pack-2-4");
    std::vector<DiscRecord> records = NumberedRecords(5);
    records[1].RecNo = 0;
    records[3].RecNo = 0;
    WriteCollection(dir.Path, records);
    Terminal* term = StartAlbry(dir.Path);
    PickCommand(term, PackPick);
    ASSERT_TRUE(WaitForDrawnTextAt(term, 21, 21, "2 records removed, 3 records rewritten")) << ScreenText(term);
    EXPECT_TRUE(TextAt(term, 19, 23, "Albry data file now packed.  Press any key.")) << ScreenText(term);
    SendKeys(term, " ");
    // Three records are left and the card shows the last. It was record 5 before, which its artist
    // text still says.
    ASSERT_TRUE(WaitForDrawnTextAt(term, 32, 7, " Record #3 of 3 ")) << ScreenText(term);
    EXPECT_TRUE(TextAt(term, 13, 9, "Artist 5 "));
    // The delete prompt knows the new count.
    PickCommand(term, DeletePick);
    // The field offers 1 while the card shows record 3, so the offer does not follow the card; the
    // range in the prompt, 2-3, is what shows the new count.
    EnterRecordToDelete(term, 3, "1", 2);
    AnswerBar(term, 4, 23, "Are you sure you want to delete Record #2 ? ", false);
    AnswerBar(term, 4, 23, "Delete another? ", false);
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);

    EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), RecordBytes(Renumbered({records[0], records[2], records[4]})));
    EXPECT_FALSE(EntryExistsInDir(dir.Path, "ALBRYDAT.BAK"));
}

TEST(PackCommand, NothingMarkedRenumbersOnly)
{
    TempDir dir("pack-none");
    std::vector<DiscRecord> records = NumberedRecords(3);
    // Wrong numbers other than 0 are no marks: 7 and 9 count as kept, and the pack rewrites the
    // file with 1 and 3 in their place even though nothing is removed.
    records[0].RecNo = 7;
    records[2].RecNo = 9;
    WriteCollection(dir.Path, records);
    Terminal* term = StartAlbry(dir.Path);
    PickCommand(term, PackPick);
    ASSERT_TRUE(WaitForTextAt(term, 21, 21, "0 records removed, 3 records rewritten")) << ScreenText(term);
    SendKeys(term, " ");
    ASSERT_TRUE(WaitForTextAt(term, 32, 7, " Record #3 of 3 ")) << ScreenText(term);
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);
    EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), RecordBytes(Renumbered(records)));
}

// A pack that cannot finish stops with the runtime error report and the terminal restored;
// ALBRY.DAT is still the whole old collection.
struct PackFault {
    // Goes into the directory name and the name of the test, where gtest allows letters, digits
    // and underscores.
    const char* Name;
    bool SizeLimit;  // else the data file is made unchangeable while albry runs
    int ExitCode;
};

// gtest finds this by the type of its argument, so it must stand in the namespace of PackFault;
// without it a failing case would be printed as raw bytes.
void PrintTo(const PackFault& f, std::ostream* os) { *os << f.Name; }

class PackFailure : public ::testing::TestWithParam<PackFault> {};

TEST_P(PackFailure, LeavesTheCollectionWhole)
{
    const PackFault& fault = GetParam();
    TempDir dir(std::string("pack-fail-") + fault.Name);
    std::vector<DiscRecord> records = NumberedRecords(40);
    // One of 40 records is marked, so there are 39 * 417 = 16,263 bytes to write, about twice what
    // the size limit lets through.
    records[4].RecNo = 0;
    WriteCollection(dir.Path, records);
    std::string before = ReadFileBytes(dir.File("ALBRY.DAT"));
    LaunchOptions options;
    options.Program = BinPath("albry");
    options.Directory = dir.Path;
    options.Env = {"ESCDELAY=25", "COLORTERM="};
    if (fault.SizeLimit) {
        options.InChild = [] {
            // An ignored signal and a size limit both carry over into the program that the child
            // starts. The limit, 20 * 417 + 100 = 8440 bytes, holds for writing, so albry can
            // still read its larger data file.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{20 * 417 + 100, 20 * 417 + 100};
            setrlimit(RLIMIT_FSIZE, &limit);
        };
    }
    Terminal* term = StartProgram(options);
    ASSERT_TRUE(WaitForCommandBar(term)) << ScreenText(term);
    if (!fault.SizeLimit && !MakeUnchangeable(dir.File("ALBRY.DAT"))) {
        StopProgram(term);
        GTEST_SKIP() << "the file system cannot make ALBRY.DAT unchangeable (no chattr +i)";
    }
    PickCommand(term, PackPick);
    bool ended = WaitExit(term);
    MakeChangeable(dir.File("ALBRY.DAT"));
    ASSERT_TRUE(ended) << ScreenText(term);
    EXPECT_EQ(ExitCode(term), fault.ExitCode);
    EXPECT_FALSE(AltScreenOn(term));
    EXPECT_NE(OutputLog(term).find(std::to_string(fault.ExitCode)), std::string::npos);
    StopProgram(term);
    EXPECT_TRUE(ReadFileBytes(dir.File("ALBRY.DAT")) == before);
}

// A failed write ends with 101 and a refused one with 5, the same codes as in the tests of a
// failed append.
INSTANTIATE_TEST_SUITE_P(Faults, PackFailure,
                         ::testing::Values(PackFault{"DiskFull", true, 101}, PackFault{"Unchangeable", false, 5}),
                         [](const auto& p) { return std::string(p.param.Name); });

// ---- What stands at the scratch name, and where the collection lives ----

namespace {

// Runs Pack and waits for its closing message; true when it packed, false when it said
// why it would not. The key after the message is sent and the command bar awaited.
bool RunPack(Terminal* term, std::string& reason)
{
    PickCommand(term, PackPick);
    // Either closing message ends the wait. If neither comes in time, the check below finds no
    // "now packed" text and the function returns false with a failure recorded.
    bool ended = WaitUntilDrawn(
        term,
        [&] {
            return TextAt(term, 19, 23, "Albry data file now packed.") ||
                   TextAt(term, 19, 23, "Albry data file not packed.");
        },
        60000);
    // ASSERT macros return without a value and cannot be used in a function that returns bool, so
    // the checks here go on after a failure.
    EXPECT_TRUE(ended) << ScreenText(term);
    bool packed = TextAt(term, 19, 23, "Albry data file now packed.");
    // Row 21 must be read before the key goes out, because the key closes the message. After a
    // pack it holds the counts, after a refusal the reason.
    reason = RowText(term, 21);
    SendKeys(term, " ");
    EXPECT_TRUE(WaitForCommandBar(term)) << ScreenText(term);
    return packed;
}

void ExpectOwnedBy(const std::string& path, const Unprivileged& who, mode_t mode)
{
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, who.Uid);
    EXPECT_EQ(st.st_gid, who.Gid);
    EXPECT_EQ(st.st_mode & 07777, mode);
}

struct Planted {
    const char* Name;
    // Plants what stands at ALBRYDAT.BAK (dir is the collection's directory, other a second
    // directory outside it).
    std::function<void(const std::string& dir, const std::string& other)> Plant;
    const char* Refusal;  // nullptr: the pack goes ahead
};

void PrintTo(const Planted& p, std::ostream* os) { *os << p.Name; }

class PackScratch : public ::testing::TestWithParam<Planted> {};

const std::string OutsideBytes = "a file of someone else's, not to be touched\n";

}  // namespace

// Whatever stands at the scratch name, the pack either goes ahead and leaves exactly the
// packed collection (nothing outside written, created or chmodded), or says why not and
// leaves the collection as it was. None of them may hang.
TEST_P(PackScratch, PacksOrRefusesAndTouchesNothingElse)
{
    const Planted& planted = GetParam();
    TempDir dir(std::string("pack-scratch-") + planted.Name);
    TempDir other(std::string("pack-outside-") + planted.Name);
    std::vector<DiscRecord> records = NumberedRecords(6);
    records[2].RecNo = 0;
    WriteCollection(dir.Path, records);
    WriteFileBytes(other.File("victim"), OutsideBytes);
    chmod(other.File("victim").c_str(), 0600);
    planted.Plant(dir.Path, other.Path);
    // Read after planting, because one of the cases renames the real file and leaves a link at
    // ALBRY.DAT.
    std::string before = ReadFileBytes(dir.File("ALBRY.DAT"));

    Terminal* term = StartAlbry(dir.Path);
    std::string reason;
    // The wait inside has a limit, so a pack that blocks, as opening a FIFO with nobody at the
    // other end does, is a failure and not a hung test.
    bool packed = RunPack(term, reason);
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);

    if (planted.Refusal == nullptr) {
        EXPECT_TRUE(packed) << reason;
        EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")),
                  RecordBytes(Renumbered({records[0], records[1], records[3], records[4], records[5]})));
        struct stat st;
        // lstat looks at the name itself. With stat, a link left at ALBRY.DAT would pass as the
        // regular file it points to.
        ASSERT_EQ(lstat(dir.File("ALBRY.DAT").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_FALSE(EntryExistsInDir(dir.Path, "ALBRYDAT.BAK"));
    } else {
        EXPECT_FALSE(packed);
        EXPECT_NE(reason.find(planted.Refusal), std::string::npos) << reason;
        EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), before);
    }
    // The file outside is as it was, and nothing new appeared beside it.
    struct stat victim;
    ASSERT_EQ(stat(other.File("victim").c_str(), &victim), 0);
    EXPECT_EQ(victim.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadFileBytes(other.File("victim")), OutsideBytes);
    // The dangling link points to this name; opening the link for writing with creation would make
    // the file here.
    EXPECT_FALSE(EntryExistsInDir(other.Path, "gone"));
}

INSTANTIATE_TEST_SUITE_P(
    Planted, PackScratch,
    ::testing::Values(
        Planted{"HardLinkToCollection",
                [](const std::string& d, const std::string&) {
                    // Both names lead to one file here, so emptying the scratch name in place
                    // would empty the collection before it was read.
                    EXPECT_EQ(link((d + "/ALBRY.DAT").c_str(), (d + "/ALBRYDAT.BAK").c_str()), 0);
                },
                nullptr},
        Planted{"SymlinkToCollection",
                [](const std::string& d, const std::string&) {
                    EXPECT_EQ(symlink("ALBRY.DAT", (d + "/ALBRYDAT.BAK").c_str()), 0);
                },
                nullptr},
        Planted{"SymlinkOutside",
                [](const std::string& d, const std::string& o) {
                    // Writing through this link would land in the victim file, so the entry itself
                    // has to go.
                    EXPECT_EQ(symlink((o + "/victim").c_str(), (d + "/ALBRYDAT.BAK").c_str()), 0);
                },
                nullptr},
        Planted{"HardLinkOutside",
                [](const std::string& d, const std::string& o) {
                    EXPECT_EQ(link((o + "/victim").c_str(), (d + "/albrydat.bak").c_str()), 0);
                },
                nullptr},
        Planted{"DanglingSymlink",
                [](const std::string& d, const std::string& o) {
                    EXPECT_EQ(symlink((o + "/gone").c_str(), (d + "/ALBRYDAT.BAK").c_str()), 0);
                },
                nullptr},
        Planted{"StalePartialFile",
                [](const std::string& d, const std::string&) {
                    // 600 bytes are one record of 417 and 183 bytes of another; none of them may
                    // show up in the packed file.
                    WriteFileBytes(d + "/ALBRYDAT.BAK", std::string(600, 'x'));
                },
                nullptr},
        Planted{"Fifo", [](const std::string& d, const std::string&) { mkfifo((d + "/ALBRYDAT.BAK").c_str(), 0644); },
                "ALBRYDAT.BAK is not a plain file; move it away to pack."},
        Planted{"Directory",
                [](const std::string& d, const std::string&) { mkdir((d + "/ALBRYDAT.BAK").c_str(), 0755); },
                "ALBRYDAT.BAK is not a plain file; move it away to pack."},
        // The real file is named ALBRYDAT.BAK and ALBRY.DAT links to it.
        Planted{"CollectionNamedScratch",
                [](const std::string& d, const std::string&) {
                    // After these two steps the scratch name is the collection itself, so there is
                    // no place for a packed copy and the pack has to refuse.
                    rename((d + "/ALBRY.DAT").c_str(), (d + "/ALBRYDAT.BAK").c_str());
                    EXPECT_EQ(symlink("ALBRYDAT.BAK", (d + "/ALBRY.DAT").c_str()), 0);
                },
                "The data file itself is named ALBRYDAT.BAK, cannot pack."}),
    [](const auto& p) { return std::string(p.param.Name); });

// Pack as an unprivileged user in a directory another user can write, where that user has
// planted a scratch file of their own, open to all: the packed collection stays the
// packer's, with its own mode, and the planted file is not written.
TEST(PackOwnership, PlantedScratchOfAnotherUserIsNotTaken)
{
    Unprivileged who;
    if (geteuid() != 0 || !FindUnprivileged(who)) GTEST_SKIP() << "needs root to act as two users; " << NoUnprivileged;
    TempDir dir("pack-foreign");
    // Others can then create files here, and as the sticky bit is not set, they can also remove or
    // replace an entry that belongs to someone else, as the pack must do with the planted one.
    chmod(dir.Path.c_str(), 0777);
    std::vector<DiscRecord> records = NumberedRecords(4);
    records[1].RecNo = 0;
    WriteCollection(dir.Path, records);
    EXPECT_EQ(chown(dir.File("ALBRY.DAT").c_str(), who.Uid, who.Gid), 0);
    chmod(dir.File("ALBRY.DAT").c_str(), 0640);
    // Root owns this file and its mode lets the packer write it. Filling it in place would work,
    // but would leave the collection with root as its owner.
    WriteFileBytes(dir.File("ALBRYDAT.BAK"), "root's own");
    chmod(dir.File("ALBRYDAT.BAK").c_str(), 0666);

    // The privileges are dropped for the program alone, so the test itself keeps root for the
    // checks and the clean-up.
    Terminal* term = StartAlbry(dir.Path, {}, false, {}, [who] { DropPrivileges(who); });
    ASSERT_TRUE(WaitForCommandBar(term)) << ScreenText(term);
    std::string reason;
    EXPECT_TRUE(RunPack(term, reason)) << reason;
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);

    ExpectOwnedBy(dir.File("ALBRY.DAT"), who, 0640);
    EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), RecordBytes(Renumbered({records[0], records[2], records[3]})));
}

// A user who may write another's collection but not give files away cannot pack it: the
// packed file would be the packer's. Refused, with the collection left as it was.
TEST(PackOwnership, OwnerThatCannotBeCarriedOverIsRefused)
{
    Unprivileged who;
    if (geteuid() != 0 || !FindUnprivileged(who)) GTEST_SKIP() << "needs root to act as two users; " << NoUnprivileged;
    TempDir dir("pack-not-mine");
    chmod(dir.Path.c_str(), 0777);
    std::vector<DiscRecord> records = NumberedRecords(4);
    records[1].RecNo = 0;
    WriteCollection(dir.Path, records);
    // Mode 0666 lets the user write the data file, but root stays its owner, and on Linux an
    // unprivileged process cannot hand a file to another owner.
    chmod(dir.File("ALBRY.DAT").c_str(), 0666);
    std::string before = ReadFileBytes(dir.File("ALBRY.DAT"));
    Terminal* term = StartAlbry(dir.Path, {}, false, {}, [who] { DropPrivileges(who); });
    ASSERT_TRUE(WaitForCommandBar(term)) << ScreenText(term);
    std::string reason;
    EXPECT_FALSE(RunPack(term, reason));
    EXPECT_NE(reason.find("Pack cannot give the packed file the data file's owner."), std::string::npos) << reason;
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);
    struct stat st;
    ASSERT_EQ(stat(dir.File("ALBRY.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), before);
    EXPECT_FALSE(EntryExistsInDir(dir.Path, "ALBRYDAT.BAK"));
}

// Root packing a user's private collection leaves it the user's.
TEST(PackOwnership, RootKeepsTheOwnerGroupAndMode)
{
    Unprivileged who;
    if (geteuid() != 0 || !FindUnprivileged(who)) GTEST_SKIP() << "needs root and another user; " << NoUnprivileged;
    TempDir dir("pack-root");
    std::vector<DiscRecord> records = NumberedRecords(3);
    records[2].RecNo = 0;
    WriteCollection(dir.Path, records);
    EXPECT_EQ(chown(dir.File("ALBRY.DAT").c_str(), who.Uid, who.Gid), 0);
    // A file that root creates belongs to root, so the check at the end needs the pack to hand its
    // new file to the user and to set 0600 on it.
    chmod(dir.File("ALBRY.DAT").c_str(), 0600);
    Terminal* term = StartAlbry(dir.Path);
    std::string reason;
    EXPECT_TRUE(RunPack(term, reason)) << reason;
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);
    ExpectOwnedBy(dir.File("ALBRY.DAT"), who, 0600);
    EXPECT_EQ(ReadCollection(dir.Path).size(), 2u);
}

// A collection of more than 32767 records cannot be numbered: refused before anything is
// written. Records that are all marked (record 1 included, from outside) would leave nothing:
// refused too.
TEST(PackLimits, TooManyRecordsOrNoneLeftAreRefused)
{
    struct Case {
        const char* Name;
        int Records;
        bool AllMarked;
        const char* Reason;
    };
    for (const Case& c : {Case{"32768", 32768, false, "The collection holds 32768 records, more than Pack can number."},
                          Case{"all-marked", 5, true, "Every record is marked deleted; nothing would be left."}}) {
        SCOPED_TRACE(c.Name);
        TempDir dir(std::string("pack-limit-") + c.Name);
        std::vector<DiscRecord> records(static_cast<size_t>(c.Records), MakeRecord(1, "Same", "Record"));
        for (size_t i = 0; i < records.size(); ++i)
            records[i].RecNo = c.AllMarked ? 0 : static_cast<int16_t>(i % 32767 + 1);
        // One record is marked in the large case too, so 32767 would be left after packing. It is
        // refused all the same: the limit counts the records in the file, not those that stay.
        records[1].RecNo = 0;
        WriteCollection(dir.Path, records);
        std::string before = ReadFileBytes(dir.File("ALBRY.DAT"));
        Terminal* term = StartAlbry(dir.Path);
        std::string reason;
        EXPECT_FALSE(RunPack(term, reason));
        EXPECT_NE(reason.find(c.Reason), std::string::npos) << reason;
        EXPECT_EQ(QuitAlbry(term), 0);
        StopProgram(term);
        // The large file has 32768 * 417 = 13,664,256 bytes; EXPECT_TRUE on == keeps a mismatch
        // from printing them.
        EXPECT_TRUE(ReadFileBytes(dir.File("ALBRY.DAT")) == before);
        EXPECT_FALSE(EntryExistsInDir(dir.Path, "ALBRYDAT.BAK"));
    }
}

// ALBRY.DAT a link to a file on another file system: the scratch file is made beside the
// real file, which is replaced; the link stays.
TEST(PackAcrossFileSystems, LinkIntoATmpfsMount)
{
    TempDir dir("pack-xdev");
    TempDir mount("pack-xdev-mount");
    // A rename does not work across file systems, so a scratch file made beside the link could not
    // take the place of the real file on this mount.
    std::string cmd = "mount -t tmpfs -o size=8m albry-test '" + mount.Path + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "cannot mount a tmpfs here (no privilege)";
    std::vector<DiscRecord> records = NumberedRecords(5);
    records[3].RecNo = 0;
    WriteCollection(mount.Path, records, "music.dat");
    EXPECT_EQ(symlink((mount.Path + "/music.dat").c_str(), dir.File("ALBRY.DAT").c_str()), 0);
    Terminal* term = StartAlbry(dir.Path);
    std::string reason;
    // No ASSERT stands between the mount and the unmount: an early return would leave the tmpfs
    // mounted. The results are kept in variables and checked afterwards.
    bool packed = RunPack(term, reason);
    EXPECT_EQ(QuitAlbry(term), 0);
    // The program must be gone before the unmount, which fails while a process has a file open
    // there.
    StopProgram(term);
    struct stat st;
    bool stillLink = lstat(dir.File("ALBRY.DAT").c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    std::string after = ReadFileBytes(mount.File("music.dat"));
    bool bakLeft = EntryExistsInDir(mount.Path, "ALBRYDAT.BAK") || EntryExistsInDir(dir.Path, "ALBRYDAT.BAK");
    std::string unmount = "umount '" + mount.Path + "'";
    EXPECT_EQ(std::system(unmount.c_str()), 0);
    EXPECT_TRUE(packed) << reason;
    EXPECT_TRUE(stillLink);
    EXPECT_EQ(after, RecordBytes(Renumbered({records[0], records[1], records[2], records[4]})));
    EXPECT_FALSE(bakLeft);
}
