// The collection data file at byte level, in process: each test works in a fresh
// directory of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "collection/collection.h"
#include "platform/files.h"
#include "tests/unprivileged.h"

namespace {

namespace fs = std::filesystem;

// Reads in binary so that every byte comes back as stored. A file that cannot be opened gives an
// empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces any earlier content. The temporary stream is closed at the end of the statement, so the
// bytes are in the file before the next call reads it.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Zeroing the whole record first also fixes the bytes behind each text, so that whole files can be
// compared byte for byte. The notes stay at length 0.
DiscRecord Record(int16_t recNo, const std::string& artist)
{
    DiscRecord r;
    std::memset(&r, 0, sizeof r);
    r.RecNo = recNo;
    SetText(r.Artist, artist);
    SetText(r.Title, "Title of " + artist);
    r.MediaType = 'A';
    return r;
}

// Copies the records as they lie in memory, which gives the file's form only as long as DiscRecord
// takes up exactly RecordSize bytes.
std::string Bytes(const std::vector<DiscRecord>& records)
{
    return std::string(reinterpret_cast<const char*>(records.data()), records.size() * RecordSize);
}

// The collection calls take no directory, so each test changes the working directory to its own.
// The process id in the name keeps test processes that run side by side apart.
class CollectionFile : public testing::Test {
protected:
    void SetUp() override
    {
        Old = fs::current_path();
        Dir = fs::temp_directory_path() / ("collection_" + std::to_string(getpid()) + "_" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        // A directory left by an earlier run with the same process id would bring old files into
        // the test.
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        fs::current_path(Dir);
    }
    void TearDown() override
    {
        // The process has to leave the directory before it is removed, or the next test could not
        // read its current path.
        fs::current_path(Old);
        fs::remove_all(Dir);
    }
    fs::path Old, Dir;
};

// The offsets follow the record layout: two bytes of number, then a length byte and 64 characters
// each for title (2) and artist (67), the media type at 132, and four notes of 1 + 70 bytes from
// 133, so 133 + 4 * 71 = 417.
TEST_F(CollectionFile, NewFileHoldsTheSampleRecord)
{
    CreateCollection();
    EXPECT_EQ(RecordCount, 1);
    std::string bytes = ReadFile("ALBRY.DAT");
    ASSERT_EQ(bytes.size(), 417u);
    std::string expected(417, '\0');
    expected[0] = 1;
    expected[2] = 25;
    std::memcpy(&expected[3], "Lanterns Over Still Water", 25);
    expected[67] = 10;
    std::memcpy(&expected[68], "Blue Marlo", 10);
    expected[132] = 'C';
    expected[133] = 26;
    std::memcpy(&expected[134], "Doesn't everyone have it?!", 26);
    EXPECT_EQ(bytes, expected);
}

TEST_F(CollectionFile, EmptyFileOfAnyCaseIsWrittenInto)
{
    WriteFile("Albry.Dat", "");
    CreateCollection();
    EXPECT_EQ(fs::file_size("Albry.Dat"), 417u);
    // A single directory entry proves that no second file was made beside the one with the other
    // spelling.
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

TEST_F(CollectionFile, NamesMatchWithoutCase)
{
    // With no match the name comes back as it was asked for.
    EXPECT_EQ(MatchFileName("ALBRY.DAT"), "ALBRY.DAT");
    EXPECT_FALSE(EntryExists("ALBRY.DAT"));
    WriteFile("albry.dat", Bytes({Record(1, "A"), Record(2, "B")}));
    EXPECT_EQ(MatchFileName("ALBRY.DAT"), "albry.dat");
    EXPECT_TRUE(EntryExists("Albry.Dat"));
    EXPECT_EQ(CountRecords(), 2);
    ReadRecordAt(2);
    EXPECT_EQ(TextOf(CurrentRecord.Artist), "B");
    // Renamed to another case while the program runs: the next operation finds it again and
    // writes to it rather than beside it.
    fs::rename("albry.dat", "ALBRY.Dat");
    ReadRecordAt(1);
    EXPECT_EQ(TextOf(CurrentRecord.Artist), "A");
    // Writes the record just read from position 1 into position 2, so the second artist turns from
    // B into A.
    WriteRecordAt(2);
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
    // Offset 67 is the artist's length byte. The literal is split because "\x01A" would be read as
    // the single character 0x1A.
    EXPECT_EQ(ReadFile("ALBRY.Dat").substr(RecordSize + 67, 2), std::string("\x01"
                                                                            "A"));
}

TEST_F(CollectionFile, FragmentIsNotCountedNorRead)
{
    // Two records of 417 bytes and 166 more make 1000, and only whole records count: 1000 / 417
    // gives 2.
    std::string bytes = Bytes({Record(1, "A"), Record(2, "B")}) + std::string(166, 'z');
    WriteFile("ALBRY.DAT", bytes);
    EXPECT_EQ(CountRecords(), 2);
    OpenPass();
    int seen = 0;
    while (!PassAtEnd()) {
        PassRead();
        ++seen;
    }
    ClosePass();
    EXPECT_EQ(seen, 2);
    // The next append overwrites the fragment.
    CurrentRecord = Record(3, "C");
    // The new record goes to offset 2 * 417 = 834, where the fragment starts, and is longer than
    // it, so no z is left.
    AppendRecord();
    EXPECT_EQ(ReadFile("ALBRY.DAT"), Bytes({Record(1, "A"), Record(2, "B"), Record(3, "C")}));
}

TEST_F(CollectionFile, MarkTouchesOnlyTheNumber)
{
    std::vector<DiscRecord> records = {Record(1, "A"), Record(2, "B"), Record(3, "C")};
    std::string before = Bytes(records);
    WriteFile("ALBRY.DAT", before);
    // MarkDeletedAt checks its argument against RecordCount, and nothing before this has counted
    // the file.
    RecordCount = 3;
    MarkDeletedAt(3);
    std::string after = ReadFile("ALBRY.DAT");
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        // Record 3 starts at 2 * 417 = 834, and its number takes up two bytes.
        char expected = i == 834 || i == 835 ? 0 : before[i];
        EXPECT_EQ(after[i], expected) << i;
    }
    MarkDeletedAt(1);  // never record 1
    MarkDeletedAt(4);  // nor past the count
    EXPECT_EQ(ReadFile("ALBRY.DAT"), after);
}

// SetText replaces the length and the characters it is given, and the whole record is written, so
// "456789" stays behind the new text. TextOf would return just "abcd".
TEST_F(CollectionFile, EditKeepsTheOldTail)
{
    DiscRecord r = Record(1, "A");
    SetText(r.Title, "0123456789");
    WriteFile("ALBRY.DAT", Bytes({r}));
    ReadRecordAt(1);
    SetText(CurrentRecord.Title, "abcd");
    WriteRecordAt(1);
    ReadRecordAt(1);
    EXPECT_EQ(CurrentRecord.Title.Length, 4);
    EXPECT_EQ(std::string(CurrentRecord.Title.Chars, 10), "abcd456789");
}

// The pass reads the old file while the live records go to the pack file, and it is closed before
// PackFinish puts the result in place. Numbers 1, 3 and 5 are handed over unchanged and end up as
// 1, 2 and 3.
TEST_F(CollectionFile, PackingRenumbersInOrderAndKeepsPermissions)
{
    std::vector<DiscRecord> records = {Record(1, "A"), Record(0, "B"), Record(3, "C"), Record(0, "D"), Record(5, "E")};
    WriteFile("albry.dat", Bytes(records));
    chmod("albry.dat", 0640);
    OpenPass();
    ASSERT_EQ(PackBegin(), "");
    while (!PassAtEnd()) {
        PassRead();
        if (CurrentRecord.RecNo != 0) PackWrite(CurrentRecord);
    }
    ClosePass();
    EXPECT_EQ(PackFinish(), "");
    EXPECT_EQ(RecordCount, 3);
    std::vector<DiscRecord> packed = {Record(1, "A"), Record(2, "C"), Record(3, "E")};
    EXPECT_EQ(ReadFile("albry.dat"), Bytes(packed));
    EXPECT_FALSE(EntryExists(PackFileName));
    EXPECT_EQ(fs::status("albry.dat").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A length byte can claim up to 255, so TextOf has to stop at the field's capacity, or it would
// read into the fields that follow.
TEST_F(CollectionFile, LengthBeyondCapacityReadsAsCapacity)
{
    DiscRecord r = Record(1, "A");
    r.Artist.Length = 200;
    r.Notes[3].Length = 255;
    EXPECT_EQ(TextOf(r.Artist).size(), 64u);
    EXPECT_EQ(TextOf(r.Notes[3]).size(), 70u);
}

// The index stored as the artist exposes a lost, repeated or swapped record, and the end may be
// reported only after the thousandth.
TEST_F(CollectionFile, LargeFilePassReadsEveryRecordInOrder)
{
    std::vector<DiscRecord> records;
    for (int i = 0; i < 1000; ++i)
        records.push_back(Record(static_cast<int16_t>(i + 1), std::to_string(i)));
    WriteFile("ALBRY.DAT", Bytes(records));
    OpenPass();
    for (int i = 0; i < 1000; ++i) {
        ASSERT_FALSE(PassAtEnd());
        PassRead();
        ASSERT_EQ(TextOf(CurrentRecord.Artist), std::to_string(i));
    }
    EXPECT_TRUE(PassAtEnd());
    ClosePass();
}

// Failures end the program with the runtime error number as exit code.
using CollectionFileDeath = CollectionFile;

TEST_F(CollectionFileDeath, ErrorNumbers)
{
    // In this style the child process runs the test again from its start, so it goes through SetUp
    // under its own process id and works in a directory of its own.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(CountRecords(), testing::ExitedWithCode(2), "runtime error 2 \\(file not found\\): ALBRY.DAT");
    // Position 2 holds 5 of the 417 bytes, so the read comes up short, which is error 100 and not
    // a missing file.
    WriteFile("ALBRY.DAT", Bytes({Record(1, "A")}) + "short");
    EXPECT_EXIT(ReadRecordAt(2), testing::ExitedWithCode(100), "runtime error 100");
    fs::remove("ALBRY.DAT");
    fs::create_directory("ALBRY.DAT");
    EXPECT_EXIT(ReadRecordAt(1), testing::ExitedWithCode(5), "runtime error 5 \\(access denied\\)");
}

TEST_F(CollectionFileDeath, CleanupRunsBeforeTheReport)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    SetErrorCleanup([] { std::fputs("cleaned up\n", stderr); });
    EXPECT_EXIT(ReadRecordAt(1), testing::ExitedWithCode(2), "cleaned up\n.*runtime error 2");
    // The cleanup is set for the whole process and would otherwise stay in force for later tests.
    SetErrorCleanup(nullptr);
}

TEST_F(CollectionFileDeath, ReadOnlyFileIsAccessDenied)
{
    // Root may write to a read-only file, so the write has to run as another user, who must also
    // be able to reach the directory. Privileges are dropped inside the death test, so only the
    // child loses them and the parent can still tidy up.
    Unprivileged who;
    if (!FindUnprivileged(who)) GTEST_SKIP() << NoUnprivileged;
    ASSERT_TRUE(MakeReachable(Dir));
    WriteFile("ALBRY.DAT", Bytes({Record(1, "A")}));
    chmod("ALBRY.DAT", 0444);
    EXPECT_EXIT(
        {
            DropPrivileges(who);
            WriteRecordAt(1);
        },
        testing::ExitedWithCode(5), "runtime error 5");
}

// Several system errors share one number: a read-only file system, a directory and an existing
// entry all count as access denied, as the directory case in ErrorNumbers shows with exit code 5.
TEST(RuntimeErrorNumbers, FromTheSystemErrors)
{
    EXPECT_EQ(RuntimeErrorFor(ENOENT), 2);
    EXPECT_EQ(RuntimeErrorFor(ENOTDIR), 3);
    EXPECT_EQ(RuntimeErrorFor(ENAMETOOLONG), 3);
    EXPECT_EQ(RuntimeErrorFor(EMFILE), 4);
    EXPECT_EQ(RuntimeErrorFor(EACCES), 5);
    EXPECT_EQ(RuntimeErrorFor(EROFS), 5);
    EXPECT_EQ(RuntimeErrorFor(EISDIR), 5);
    EXPECT_EQ(RuntimeErrorFor(EEXIST), 5);
    EXPECT_EQ(RuntimeErrorFor(EBADF), 6);
    EXPECT_EQ(RuntimeErrorFor(EXDEV), 17);
    EXPECT_EQ(RuntimeErrorFor(ENOSPC), 101);
    EXPECT_EQ(RuntimeErrorFor(EFBIG), 101);
}

}  // namespace
