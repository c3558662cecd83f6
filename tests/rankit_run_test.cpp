// rankit end to end on the emulated screen: its rows, its exit codes and the data file
// it leaves, byte for byte.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "collection/disc_record.h"
#include "platform/lock.h"
#include "rankit/rankit.h"
#include "tests/harness/screen_harness.h"
#include "tests/open_gate.h"
#include "tests/rankit_literal.h"
#include "tests/unprivileged.h"

namespace {

namespace fs = std::filesystem;

// Zeroes the whole record first, so the bytes behind each text are known and files can be compared
// byte for byte. The note is made from the artist, which lets a test see that the rest of a record
// moved along with its key. With the default title the artist alone decides the order.
DiscRecord Record(int16_t recNo, const std::string& artist, const std::string& title = "T")
{
    DiscRecord r;
    std::memset(&r, 0, sizeof r);
    r.RecNo = recNo;
    SetText(r.Artist, artist);
    SetText(r.Title, title);
    r.MediaType = 'C';
    SetText(r.Notes[0], "note of " + artist);
    return r;
}

// The file image is the records' memory as it stands, so this holds only while a DiscRecord takes
// exactly RecordSize bytes.
std::string Bytes(const std::vector<DiscRecord>& records)
{
    return std::string(reinterpret_cast<const char*>(records.data()), records.size() * RecordSize);
}

// A file that cannot be opened reads as "", the same as an empty one; tests that must tell the two
// apart ask fs::exists as well.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before rankit starts. What the file held before is replaced.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The division drops a fragment at the end: 1000 bytes give 2 records of 417 and leave out 166
// bytes. A test that cares about the fragment has to compare the size of the bytes themselves.
std::vector<DiscRecord> Records(const std::string& bytes)
{
    std::vector<DiscRecord> records(bytes.size() / RecordSize);
    std::memcpy(records.data(), bytes.data(), records.size() * RecordSize);
    return records;
}

bool Sanitized()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    // Clang tells of the sanitizer through __has_feature. The #if is nested because a preprocessor
    // without __has_feature could not parse the call in the same condition as the defined() test.
    return true;
#endif
#endif
    return false;
}

// Gives each test its own directory and keeps the terminal of the latest run in Term, so that rows
// can be read after rankit has ended. Run overwrites Term without stopping the program before it:
// a test that runs rankit again calls StopProgram first, and sets Term to nullptr where TearDown
// could otherwise meet the stopped one.
class RankitRun : public testing::Test {
protected:
    void SetUp() override { Dir = MakeTempDir("rankit"); }
    void TearDown() override
    {
        // Term is still null in a test that was skipped before its first run. The program is
        // stopped before its directory goes.
        if (Term != nullptr) StopProgram(Term);
        // The error_code overload does not throw, so a directory that cannot be removed does not
        // fail the test.
        std::error_code ignored;
        fs::remove_all(Dir, ignored);
    }
    std::string DataPath() const { return Dir + "/ALBRY.DAT"; }

    // Runs rankit to its end; returns its exit code.
    int Run(std::function<void()> inChild = nullptr, std::vector<std::string> args = {})
    {
        LaunchOptions options;
        options.Program = BinPath("rankit");
        options.Directory = Dir;
        options.Args = std::move(args);
        // Limits and dropped privileges go in through this hook, so that they bear on rankit and
        // not on the test process, which still has to read and remove the files.
        options.InChild = std::move(inChild);
        Term = StartProgram(options);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot
        // stand in a function that returns int.
        EXPECT_TRUE(WaitExit(Term, 30000));
        Settle(Term, 100, 2000);
        return ExitCode(Term);
    }
    std::string Row(int row) { return RowText(Term, row); }
    // Searching backwards from position 0 can match only at the start of the row, which makes this
    // a prefix test. The rest of the row is left open, as rows 1 and 2 also carry the program's
    // title on the right.
    bool RowStarts(int row, const std::string& text) { return Row(row).rfind(text, 0) == 0; }
    // Files other than the data file left in the directory.
    std::vector<std::string> StrayFiles() const
    {
        std::vector<std::string> names;
        // The iterator gives names with a leading dot too, so rankit's .rankit- temporaries are
        // found. The comparison below is exact: a data file named albry.dat counts as stray.
        for (const auto& entry : fs::directory_iterator(Dir)) {
            std::string name = entry.path().filename().string();
            if (name != "ALBRY.DAT" && name != LockFileName) names.push_back(name);
        }
        return names;
    }

    std::string Dir;
    Terminal* Term = nullptr;
};

TEST_F(RankitRun, TwoRecordsAreTooFewAndStayAsTheyWere)
{
    // Out of order on purpose: if rankit sorted two records, the bytes compared at the end would
    // differ.
    std::string before = Bytes({Record(1, "Zed"), Record(2, "Abe")});
    WriteFile(DataPath(), before);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Row(1).substr(40, 23), "\"Albry\" datafile sorter");
    EXPECT_EQ(Row(2).substr(40, 28), "Albry for Linux contributors");
    EXPECT_TRUE(RowStarts(1, "Loading data records..............."));
    EXPECT_TRUE(RowStarts(3, "Records loaded: 2"));
    EXPECT_TRUE(RowStarts(7, "Datafile is too small to sort, you need at least 3 records."));
    EXPECT_TRUE(RowStarts(8, "Great!  You have ")) << Row(8);
    EXPECT_TRUE(Row(8).find(" bytes available, let's do it.") != std::string::npos);
    // The last message is on row 8, so the cursor must be left at the start of the row below it.
    int col = 0, row = 0;
    CursorPosition(Term, col, row);
    EXPECT_EQ(col, 1);
    EXPECT_EQ(row, 9);
    EXPECT_EQ(ReadFile(DataPath()), before);
}

TEST_F(RankitRun, HundredRecordsShowTheirMemoryAndCount)
{
    // Artists run from 999 down to 900, the exact reverse of the order wanted. All numbers have
    // three digits, so byte order and number order agree.
    std::vector<DiscRecord> records;
    for (int i = 0; i < 100; ++i)
        records.push_back(Record(static_cast<int16_t>(i + 1), "Artist " + std::to_string(999 - i)));
    WriteFile(DataPath(), Bytes(records));
    EXPECT_EQ(Run(), 0);
    // 425 bytes a record and 2048 more: 100 * 425 + 2048 = 44548. The figure for 20000 records in
    // ShortMemoryLeavesTheFile follows the same sum.
    EXPECT_TRUE(RowStarts(7, "Your datafile will require 44548 bytes of memory to sort.")) << Row(7);
    EXPECT_TRUE(RowStarts(3, "Records loaded: 100"));
    EXPECT_TRUE(RowStarts(5, "Rewritten: 100"));
    std::vector<DiscRecord> after = Records(ReadFile(DataPath()));
    ASSERT_EQ(after.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        // Numbers go by the new place and do not travel with the record: "Artist 900" was loaded
        // as number 100 and ends as number 1.
        EXPECT_EQ(static_cast<int>(after[i].RecNo), i + 1);
        EXPECT_EQ(TextOf(after[i].Artist), "Artist " + std::to_string(900 + i));
    }
}

TEST_F(RankitRun, OrderedFileIsLeftByteForByte)
{
    // The record numbers 1, 0, 7, 4 would become 1 to 4 in a rewrite, so equal bytes at the end
    // show that none took place. The two "Beta" records are in order by their titles.
    std::vector<DiscRecord> records = {Record(1, "Abba"), Record(0, "Beta"), Record(7, "Beta", "U"), Record(4, "Cure")};
    records[1].Title.Chars[30] = 'x';  // a byte after the text, kept too
    std::string before = Bytes(records);
    WriteFile(DataPath(), before);
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(RowStarts(4, "Sorted : 0"));
    EXPECT_TRUE(RowStarts(5, "File doesn't need to be sorted, exiting"));
    EXPECT_EQ(ReadFile(DataPath()), before);
    EXPECT_TRUE(StrayFiles().empty());
}

struct OrderCase {
    std::vector<std::string> Artists;
    // Exchanges over all passes, or -1 where the count is not checked.
    int Exchanges;
    std::vector<std::string> Sorted;
};

TEST_F(RankitRun, ExchangeCountsAndByteOrder)
{
    // C B A has a gap of 1 only: the first pass exchanges twice and gives B A C, the second once,
    // 3 in all. D C B A begins with a gap of 2, where two exchanges give B A D C, and the gap of 1
    // takes two more, 4 in all. The last case is about bytes: capitals come before small letters,
    // and "Mira" before the longer "Miras".
    const OrderCase cases[] = {
        {{"C", "B", "A"}, 3, {"A", "B", "C"}},
        {{"D", "C", "B", "A"}, 4, {"A", "B", "C", "D"}},
        {{"koru", "Miras", "Koru", "Mira", "KORU"}, -1, {"KORU", "Koru", "Mira", "Miras", "koru"}},
    };
    for (const OrderCase& c : cases) {
        std::vector<DiscRecord> records;
        for (size_t i = 0; i < c.Artists.size(); ++i)
            records.push_back(Record(static_cast<int16_t>(i + 1), c.Artists[i]));
        WriteFile(DataPath(), Bytes(records));
        EXPECT_EQ(Run(), 0);
        if (c.Exchanges >= 0) {
            // "Sorted : " is 9 characters, so 12 leave room for one digit and two blanks. The
            // blanks keep a 3 from matching the start of 30; a case with a count of two digits
            // would need a longer cut.
            EXPECT_EQ(Row(4).substr(0, 12), "Sorted : " + std::to_string(c.Exchanges) + "  ");
        }
        EXPECT_TRUE(RowStarts(1, "Rewriting sorted datafile..........")) << Row(1);
        EXPECT_TRUE(RowStarts(5, "Rewritten: " + std::to_string(c.Artists.size())));
        std::vector<DiscRecord> after = Records(ReadFile(DataPath()));
        ASSERT_EQ(after.size(), c.Sorted.size());
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(TextOf(after[i].Artist), c.Sorted[i]);
            EXPECT_EQ(static_cast<int>(after[i].RecNo), static_cast<int>(i + 1));
            EXPECT_EQ(TextOf(after[i].Notes[0]), "note of " + c.Sorted[i]);
        }
        StopProgram(Term);
        Term = nullptr;
    }
}

TEST_F(RankitRun, SameArtistByTitleDeletedRenumberedAndTheWorkingBuffer)
{
    // The sorted order is c, b, a: the artist puts c first, the titles put b before a. So "Zulu"
    // is written right after the title of 19 bytes, and what stays in the buffer behind a shorter
    // text can be seen.
    DiscRecord a = Record(1, "Same", "Zulu"), b = Record(0, "Same", "Alpha Centauri Long"),
               c = Record(3, "First", "Bb");
    // Bytes after the lengths: b's title tail must reach c's title field, which follows b.
    c.Title.Chars[10] = '!';  // junk after the text: the buffer starts zeroed
    // A small letter, to show that the media type is written as it was read.
    c.MediaType = 'c';
    WriteFile(DataPath(), Bytes({a, b, c}));
    EXPECT_EQ(Run(), 0);
    std::vector<DiscRecord> after = Records(ReadFile(DataPath()));
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(TextOf(after[0].Artist), "First");
    EXPECT_EQ(after[0].Title.Chars[10], 0);
    EXPECT_EQ(after[0].MediaType, 'c');
    EXPECT_EQ(TextOf(after[1].Title), "Alpha Centauri Long");
    EXPECT_EQ(static_cast<int>(after[1].RecNo), 2);  // was marked deleted
    EXPECT_EQ(TextOf(after[2].Title), "Zulu");
    // The title before was 19 long: its bytes 5 to 19 stay behind "Zulu".
    EXPECT_EQ(std::string(after[2].Title.Chars, 19), "Zulua Centauri Long");
}

TEST_F(RankitRun, MissingFileIsTooSmall)
{
    // No file at all ends with code 0 and the message for too few records, while an empty file is
    // a read error with code 100.
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(RowStarts(7, "Datafile is too small to sort, you need at least 3 records."));
    EXPECT_FALSE(RowStarts(1, "Loading"));
    EXPECT_TRUE(StrayFiles().empty());
    EXPECT_FALSE(fs::exists(DataPath()));
}

TEST_F(RankitRun, EmptyFileIsReadErrorAndUntouched)
{
    // Written in small letters: code 100 instead of the "too small" ending of a missing file shows
    // that rankit finds the data file under this spelling too.
    WriteFile(Dir + "/albry.dat", "");
    EXPECT_EQ(Run(), 100);
    EXPECT_NE(ScreenText(Term).find("runtime error 100"), std::string::npos) << ScreenText(Term);
    EXPECT_TRUE(fs::exists(Dir + "/albry.dat"));
    EXPECT_EQ(fs::file_size(Dir + "/albry.dat"), 0u);
    EXPECT_EQ(StrayFiles(), std::vector<std::string>{"albry.dat"});
}

TEST_F(RankitRun, ShortMemoryLeavesTheFile)
{
    if (Sanitized()) GTEST_SKIP() << "the sanitizer's own mappings exceed a data limit";
    std::vector<DiscRecord> records;
    for (int i = 0; i < 20000; ++i)
        records.push_back(Record(static_cast<int16_t>(i + 1), std::to_string(20000 - i)));
    std::string before = Bytes(records);
    WriteFile(DataPath(), before);
    EXPECT_EQ(Run([] {
                  // 6000000 lies below the 8502048 bytes that 20000 records need, so rankit has to
                  // refuse. It does so with a message and exit code 0, not with a runtime error.
                  rlimit limit{6000000, 6000000};
                  setrlimit(RLIMIT_DATA, &limit);
              }),
              0);
    EXPECT_TRUE(RowStarts(8, "Oops, you only have ")) << Row(8);
    EXPECT_TRUE(RowStarts(9, "You need 8502048 bytes of memory to sort it, exiting."));
    EXPECT_EQ(ReadFile(DataPath()), before);
}

TEST_F(RankitRun, FailingRewriteLeavesTheOldFileWhole)
{
    std::vector<DiscRecord> records;
    for (int i = 0; i < 12; ++i)
        records.push_back(Record(static_cast<int16_t>(i + 1), std::string(1, static_cast<char>('Z' - i))));
    std::string before = Bytes(records);
    WriteFile(DataPath(), before);
    EXPECT_EQ(Run([] {
                  // Going past RLIMIT_FSIZE raises SIGXFSZ, which would kill rankit. An ignored
                  // signal stays ignored across exec, so the write fails with an error instead and
                  // rankit can report it. The 12 records take 5004 bytes, and the limit of 3000
                  // stops the file partway.
                  std::signal(SIGXFSZ, SIG_IGN);
                  rlimit limit{3000, 3000};
                  setrlimit(RLIMIT_FSIZE, &limit);
              }),
              101);
    EXPECT_NE(ScreenText(Term).find("runtime error 101"), std::string::npos) << ScreenText(Term);
    EXPECT_EQ(ReadFile(DataPath()), before);
    EXPECT_TRUE(StrayFiles().empty());
}

TEST_F(RankitRun, ArgumentsAsLinuxProgramsTakeThem)
{
    EXPECT_EQ(Run(nullptr, {"--version"}), 0);
    EXPECT_NE(ScreenText(Term).find("rankit"), std::string::npos);
    // Term needs no reset here, as the next Run replaces it at once; the last program is left to
    // TearDown.
    StopProgram(Term);
    EXPECT_EQ(Run(nullptr, {"--help"}), 0);
    EXPECT_NE(ScreenText(Term).find("Usage: rankit"), std::string::npos);
    StopProgram(Term);
    EXPECT_EQ(Run(nullptr, {"-x"}), 2);
    EXPECT_NE(ScreenText(Term).find("Usage: rankit"), std::string::npos);
}

// Damaged or foreign files: sorted as they are or refused, never a crash, never half written.
TEST_F(RankitRun, DamagedFiles)
{
    std::mt19937 random(5);
    // 40 whole records and a fragment of 123 bytes. With the fixed seed each run of the test sees
    // the same noise, damaged length bytes included.
    std::string noise(417 * 40 + 123, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    WriteFile(DataPath(), noise);
    EXPECT_EQ(Run(), 0);
    std::string after = ReadFile(DataPath());
    ASSERT_EQ(after.size(), 417u * 40);  // the fragment was never a record
    std::vector<DiscRecord> sorted = Records(after);
    for (size_t i = 0; i < sorted.size(); ++i) {
        EXPECT_EQ(static_cast<int>(sorted[i].RecNo), static_cast<int>(i + 1));
        // Random length bytes go up to 255, so these limits hold only if rankit writes lengths cut
        // down to the capacity of their fields.
        EXPECT_LE(sorted[i].Artist.Length, 64);
        EXPECT_LE(sorted[i].Title.Length, 64);
        for (const auto& note : sorted[i].Notes)
            EXPECT_LE(note.Length, 70);
        if (i > 0) {
            EXPECT_LE(LiteralCompare(sorted[i - 1], sorted[i]), 0);
        }
    }
    StopProgram(Term);
    Term = nullptr;

    // 2 * 417 + 166 bytes: two records and a fragment. As nothing is sorted, the fragment has to
    // stay, unlike in the file of 40 records above.
    std::string odd(1000, 'x');
    WriteFile(DataPath(), odd);
    EXPECT_EQ(Run(), 0);  // two records: too small
    EXPECT_EQ(ReadFile(DataPath()), odd);
    StopProgram(Term);
    Term = nullptr;

    fs::remove(DataPath());
    fs::create_directory(DataPath());
    EXPECT_EQ(Run(), 5);
    EXPECT_NE(ScreenText(Term).find("runtime error 5"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(DataPath()));
}

TEST_F(RankitRun, UnreadableFileIsRefused)
{
    Unprivileged who;
    if (!FindUnprivileged(who)) GTEST_SKIP() << NoUnprivileged;
    ASSERT_TRUE(MakeReachable(Dir));
    std::string before = Bytes({Record(1, "C"), Record(2, "B"), Record(3, "A")});
    WriteFile(DataPath(), before);
    // Takes away the right to read. Root would read the file all the same, hence the run as an
    // unprivileged user.
    chmod(DataPath().c_str(), 0200);
    EXPECT_EQ(Run([who] { DropPrivileges(who); }), 5) << ScreenText(Term);
    chmod(DataPath().c_str(), 0600);
    EXPECT_EQ(ReadFile(DataPath()), before);
}

// A user who may write another user's collection through its group cannot give the sorted
// file its owner: rankit stops before it writes, and the collection stays the owner's.
TEST_F(RankitRun, CollectionOfAnotherOwnerIsNotGivenAway)
{
    Unprivileged who;
    if (!FindUnprivileged(who) || !who.Needed) GTEST_SKIP() << "needs root to make another user's file";
    std::string before = Bytes({Record(1, "C"), Record(2, "B"), Record(3, "A")});
    WriteFile(DataPath(), before);
    // Owned by root with the other user's group. The modes below let that group write the file and
    // make new ones in the directory, so the step left to fail is giving the new file its owner,
    // which takes root.
    for (const std::string& path : {Dir, DataPath()})
        ASSERT_EQ(chown(path.c_str(), 0, who.Gid), 0);
    chmod(Dir.c_str(), 0775);
    chmod(DataPath().c_str(), 0664);
    EXPECT_EQ(Run([who] { DropPrivileges(who); }), 5) << ScreenText(Term);
    EXPECT_NE(OutputLog(Term).find("rankit: runtime error 5 (access denied): ALBRY.DAT: cannot give the new file "
                                   "its owner and group"),
              std::string::npos)
        << OutputLog(Term);
    // Compared inside EXPECT_TRUE so that a failure does not print the binary records.
    EXPECT_TRUE(ReadFile(DataPath()) == before) << "the collection changed";
    struct stat st;
    ASSERT_EQ(stat(DataPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, who.Gid);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_TRUE(StrayFiles().empty());
}

// Leftovers of killed runs are removed before rankit writes; a file of another name or
// kind, another user's, or one a live rankit holds, is kept.
TEST_F(RankitRun, StaleTemporariesGoOtherFilesStay)
{
    WriteFile(DataPath(), Bytes({Record(1, "C"), Record(2, "B"), Record(3, "A")}));
    struct Entry {
        const char* Name;
        // True where rankit is expected to remove the file.
        bool Stale;
    };
    // The stale names are ".rankit-" and six letters or digits. The next three miss that form by a
    // longer or shorter ending or by the missing dot. The last four fit it and must be kept for
    // what they are: locked, a link, a directory, another user's.
    const std::vector<Entry> entries = {
        {".rankit-AbC123", true},  {".rankit-000000", true},  {".rankit-notes.txt", false},
        {".rankit-ab12", false},   {"rankit-XyZ789", false},  {".rankit-Locked", false},
        {".rankit-Link01", false}, {".rankit-Dir001", false}, {".rankit-Other1", false}};
    for (const Entry& e : entries)
        WriteFile(Dir + "/" + e.Name, std::string(4170, 'x'));
    // A live rankit's file is locked.
    int held = open((Dir + "/.rankit-Locked").c_str(), O_RDONLY | O_CLOEXEC);
    // The lock lasts as long as this open file, so held is closed only after Run. O_CLOEXEC keeps
    // the descriptor from being passed on to rankit.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    fs::remove(Dir + "/.rankit-Link01");
    fs::create_symlink(Dir + "/.rankit-000000", Dir + "/.rankit-Link01");
    fs::remove(Dir + "/.rankit-Dir001");
    fs::create_directory(Dir + "/.rankit-Dir001");
    if (geteuid() == 0) {
        ASSERT_EQ(chown((Dir + "/.rankit-Other1").c_str(), 65534, 65534), 0);
    }

    EXPECT_EQ(Run(), 0);
    close(held);
    for (const Entry& e : entries) {
        // symlink_status looks at the link itself. The link's target, .rankit-000000, is one of
        // the files removed, so fs::exists would follow the link and call it gone although it is
        // still there.
        bool there = fs::symlink_status(Dir + "/" + e.Name).type() != fs::file_type::not_found;
        if (geteuid() != 0 && std::string(e.Name) == ".rankit-Other1") continue;  // could not be given away
        EXPECT_EQ(there, !e.Stale) << e.Name;
    }
    EXPECT_EQ(TextOf(Records(ReadFile(DataPath()))[0].Artist), "A");
}

// Ctrl+\ while rankit rewrites: it ends like Ctrl+C, its temporary file removed and the old
// file whole. The signal comes while rankit is held in an open of the data file with its new
// file written (fanotify, for root): it is taken as the open returns.
TEST_F(RankitRun, QuitSignalDuringTheRewriteRemovesTheTemporary)
{
    if (geteuid() != 0) GTEST_SKIP() << "holding rankit in its opens takes root (fanotify)";
    std::vector<DiscRecord> records;
    for (int i = 0; i < 32000; ++i)
        records.push_back(Record(static_cast<int16_t>(i + 1), std::to_string(32000 - i)));
    std::string before = Bytes(records);
    WriteFile(DataPath(), before);
    OpenGate gate;
    if (!WatchOpens(gate, DataPath())) GTEST_SKIP() << "fanotify cannot hold the opens here";
    LaunchOptions options;
    options.Program = BinPath("rankit");
    options.Directory = Dir;
    Term = StartProgram(options);
    bool sent = false;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!WaitUntil(
               Term, [&] { return ExitCode(Term) >= 0 || TermSignal(Term) != 0; }, 1) &&
           std::chrono::steady_clock::now() < end) {
        // Each open that is reported holds its caller until it is answered, so every event taken
        // here is let through below. The short waits keep the terminal served in between.
        fanotify_event_metadata event;
        if (!NextOpen(gate, 10, event)) continue;
        // A stray file means that rankit's new file exists by now. Listing the directory does not
        // open the data file, so the test cannot be held by its own gate.
        if (!sent && OpenedFrom(event, Dir) && !StrayFiles().empty()) {
            // rankit stands still in the open, so the full count on row 5 shows that all records
            // were written before the signal is sent.
            ASSERT_TRUE(WaitForText(Term, "Rewritten: 32000", 5, 5000)) << ScreenText(Term);
            SendSignal(Term, SIGQUIT);
            sent = true;
        }
        EXPECT_TRUE(LetThrough(gate, event));
    }
    // Closed before the wait, as nobody answers events from here on: a later open by rankit, or
    // the one in ReadFile below, would be held.
    gate.Close();
    ASSERT_TRUE(WaitExit(Term, 30000));
    // Without this check a run in which the signal was never sent could not be told from one that
    // handled it.
    ASSERT_TRUE(sent) << "rankit opened the data file not once with its new file there";
    // rankit must end by the signal itself, not with an exit code, so that its caller can see what
    // stopped it.
    EXPECT_EQ(TermSignal(Term), SIGQUIT);
    EXPECT_TRUE(StrayFiles().empty());
    EXPECT_EQ(ReadFile(DataPath()), before);
}

// A path with escape sequences in it is printed with them escaped, not sent to the terminal.
TEST_F(RankitRun, PathInTheErrorLineIsEscaped)
{
    Unprivileged who;
    if (geteuid() != 0 || !FindUnprivileged(who))
        GTEST_SKIP() << "needs root to run as another user; " << NoUnprivileged;
    // Holds a title sequence, a clear screen and the byte 0x9b, which some terminals take for ESC
    // and [ in one.
    const std::string evil = "evil\x1b]0;owned\x07\x1b[2J\x9b";
    std::string real = Dir + "/" + evil;
    fs::create_directory(real);
    WriteFile(real + "/music.dat", Bytes({Record(1, "C"), Record(2, "B"), Record(3, "A")}));
    chmod((real + "/music.dat").c_str(), 0666);
    chmod(real.c_str(), 0555);  // nobody cannot make the new file beside it
    chmod(Dir.c_str(), 0777);
    // The data file is a link, and the new file belongs beside the link's target. That directory
    // refuses it while Dir is open to everyone, so the error line has to name the path with the
    // control bytes.
    fs::create_symlink(real + "/music.dat", DataPath());
    EXPECT_EQ(Run([who] { DropPrivileges(who); }), 5);
    const std::string& log = OutputLog(Term);
    size_t line = log.find("rankit: runtime error 5");
    ASSERT_NE(line, std::string::npos) << log;
    // The log before the error line holds the escape sequences rankit draws its screen with, so
    // only the part from that line on is searched.
    std::string report = log.substr(line);
    EXPECT_NE(report.find("evil\\e]0;owned\\x07\\e[2J\\x9b/music.dat: cannot create its new file beside it"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("\x1b]0;"), std::string::npos);
    EXPECT_EQ(report.find('\x9b'), std::string::npos);
    EXPECT_TRUE(fs::is_directory(real));
}

}  // namespace
