// albry import of a Discogs collection export and of albry's own CSV: the mapping of each
// column, the duplicate rule, the record limit, the report and its exit codes.
#include "tests/crash_collections.h"
#include "tests/exchange_run.h"

using namespace albry_test;

namespace {

// Thirteen columns, so each row below has twelve commas outside quotes. It has to stay above
// DiscogsFixture, which is built from it at start-up: objects in one file are initialised in the
// order they are defined.
const std::string DiscogsHeader =
    "Catalog#,Artist,Title,Label,Format,Rating,Released,release_id,CollectionFolder,Date Added,"
    "Collection Media Condition,Collection Sleeve Condition,Collection Notes\r\n";

// A Discogs export as the site writes it: a byte-order mark, CR LF, quoted commas and
// doubled quotes, numbered names, one row for each kind of format, texts beyond code page 437.
const std::string DiscogsFixture =
    "\xEF\xBB\xBF" + DiscogsHeader +
    "PCS 7088,The Beatles,Abbey Road,\"Apple Records (2), Parlophone\",\"LP, Album, RE\",,1969,24047,"
    "Uncategorized,2021-03-04 10:11:12,Near Mint (NM or M-),Very Good Plus (VG+),"
    "\"Gift from \"\"Tom\"\", 2001\"\r\n"
    "25110-1,Prince (2) & The Revolution,Purple Rain,Warner Bros. Records,\"12\"\", Maxi\",5,1984,1,U,2021,,,\r\n"
    "X-1,Motörhead,Ace Of Spades,Bronze (3),\"Vinyl, 7\"\", 45 RPM\",,1980,2,U,2021,,,\r\n"
    "none,Björk,Début,One Little Indian,\"7\"\", Single\",,1993,3,U,2021,,,\r\n"
    "CD 1,Dvořák,Symphony No. 9 – “From The New World”,Łódź Records,\"CD, Album\",,,4,U,2021,,,\r\n"
    "C 2,Sigur Rós,Ágætis Byrjun,Fat Cat,\"Cass, Album\",,1999,5,U,2021,,,\"multi\r\nline\tnote\"\r\n"
    "E 3,Artist E,Eight,L,8-Track Cartridge,,,6,U,2021,,,\r\n"
    "F 4,Artist F,Reel,L,\"Reel-To-Reel, 7 ½ ips\",,,7,U,2021,,,\r\n"
    "G 5,Artist G,Video,L,\"VHS, PAL\",,,8,U,2021,,,\r\n"
    "H 6,Artist H,Beta,L,Betamax,,,9,U,2021,,,\r\n"
    "I 7,Artist I,Disc,L,\"Laserdisc, 12\"\"\",,,10,U,2021,,,\r\n"
    "J 8,Artist J 🎵,Files ™ €,L,\"File, MP3\",,,11,U,2021,,," +
    std::string(80, 'n') +
    "\r\n"
    "K 9,Artist K,Box,L,\"2xLP, Comp\",,,12,U,2021,,,\r\n";

// What one row has to become. The texts are in code page 437, one byte a character, as in the data
// file. The notes are, in order, label and catalogue number, year, the two conditions, and the
// owner's own note.
struct Expected {
    const char* Artist;
    const char* Title;
    char Media;
    const char* Notes[4];
};

const Expected DiscogsRecords[] = {
    {"The Beatles",
     "Abbey Road",
     'A',
     {"Apple Records, Parlophone - PCS 7088", "Released 1969",
      "Media: Near Mint (NM or M-), Sleeve: Very Good Plus (VG+)", "Gift from \"Tom\", 2001"}},
    {"Prince & The Revolution", "Purple Rain", 'A', {"Warner Bros. Records - 25110-1", "Released 1984", "", ""}},
    {"Mot\x94rhead", "Ace Of Spades", 'B', {"Bronze - X-1", "Released 1980", "", ""}},
    {"Bj\x94rk",
     "D\x82"
     "but",
     'B',
     {"One Little Indian - none", "Released 1993", "", ""}},
    {"Dvor\xA0k",
     "Symphony No. 9 - \"From The New World\"",
     'C',
     {"L\xA2"
      "dz Records - CD 1",
      "", "", ""}},
    {"Sigur R\xA2s", "Ag\x91tis Byrjun", 'D', {"Fat Cat - C 2", "Released 1999", "", "multi  line note"}},
    {"Artist E", "Eight", 'E', {"L - E 3", "", "", ""}},
    {"Artist F", "Reel", 'F', {"L - F 4", "", "", ""}},
    {"Artist G", "Video", 'G', {"L - G 5", "", "", ""}},
    {"Artist H", "Beta", 'H', {"L - H 6", "", "", ""}},
    {"Artist I", "Disc", 'I', {"L - I 7", "", "", ""}},
    {"Artist J ?",
     "Files (TM) EUR",
     'J',
     {"L - J 8", "", "", "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"}},
    {"Artist K", "Box", 'A', {"L - K 9", "", "", ""}},
};

// Imports the fixture into an empty directory without --from, so the kind has to be found from the
// header, behind the byte-order mark. Records are checked field by field first, then the counts of
// the report, which goes to the error output even on success.
TEST(ExchangeImport, DiscogsExportBecomesOneRecordPerRow)
{
    TempDir dir("exchange-discogs");
    WriteFileBytes(dir.File("collection.csv"), DiscogsFixture);
    Outcome o = RunAlbry(dir.Path, {"import", "collection.csv"});
    ASSERT_EQ(o.Code, 0) << o.Err;
    std::vector<DiscRecord> got = ReadCollection(dir.Path);
    // An ASSERT, because the loop uses the same index for DiscogsRecords and would run past its
    // end if there were more records.
    ASSERT_EQ(got.size(), std::size(DiscogsRecords)) << "no sample record in a new collection";
    for (size_t i = 0; i < got.size(); ++i) {
        const Expected& e = DiscogsRecords[i];
        SCOPED_TRACE("record " + std::to_string(i + 1));
        // Records are numbered from 1 by their place in the collection: got[0] has number 1.
        EXPECT_EQ(int{got[i].RecNo}, static_cast<int>(i + 1));
        EXPECT_EQ(TextOf(got[i].Artist), e.Artist);
        EXPECT_EQ(TextOf(got[i].Title), e.Title);
        EXPECT_EQ(got[i].MediaType, static_cast<uint8_t>(e.Media));
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(TextOf(got[i].Notes[k]), e.Notes[k]) << "note " << k + 1;
    }
    EXPECT_TRUE(Holds(o.Err, "collection.csv (a Discogs collection export)")) << o.Err;
    // The quoted line break in the note of "C 2" does not start a new row, so the count stays 13.
    // The run of blanks is part of the check: it fixes the column of the numbers.
    EXPECT_TRUE(Holds(o.Err, "rows read                       13")) << o.Err;
    EXPECT_TRUE(Holds(o.Err, "records added                   13")) << o.Err;
    // The one cut field is the note of 80 n's in the row "J 8".
    EXPECT_TRUE(Holds(o.Err, "fields cut to fit                1")) << o.Err;
    // ř, –, “, ”, Ł, ź, Á, ™ and € have near forms (á and ó are in the code page); the note has none.
    EXPECT_TRUE(Holds(o.Err, "characters transliterated        9")) << o.Err;
    // The note symbol after "Artist J" takes four bytes in UTF-8 but counts as one character and
    // leaves one '?'.
    EXPECT_TRUE(Holds(o.Err, "characters replaced by '?'       1")) << o.Err;
    // CR, LF and tab in the note of "C 2". Each becomes one blank, which gives the two blanks in
    // "multi  line note".
    EXPECT_TRUE(Holds(o.Err, "control characters blanked       3")) << o.Err;
}

// The limit applies to the converted text. 70 é are 140 bytes in UTF-8 but 70 bytes of 0x82 in the
// code page, so the artist is cut to 64 characters and the note keeps all 70. A cut at 64 bytes of
// UTF-8 would leave only 32.
TEST(ExchangeImport, LongTextsAreCutAtACharacterBoundary)
{
    TempDir dir("exchange-cut");
    std::string accents;
    for (int i = 0; i < 70; ++i)
        accents += "é";
    WriteFileBytes(dir.File("in.csv"), "number,artist,title,media,media_name,note1,note2,note3,note4\n"
                                       "1," +
                                           accents + ",t,A,,\"" + accents + "\",,,\n");
    Outcome o = RunAlbry(dir.Path, {"import", "--from", "csv", "in.csv"});
    ASSERT_EQ(o.Code, 0) << o.Err;
    std::vector<DiscRecord> got = ReadCollection(dir.Path);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(TextOf(got[0].Artist), std::string(64, '\x82'));
    EXPECT_EQ(TextOf(got[0].Notes[0]), std::string(70, '\x82'));
    // Only the artist counts as cut; the note fills its field exactly.
    EXPECT_TRUE(Holds(o.Err, "fields cut to fit                1")) << o.Err;
}

// The same artist and title, byte for byte, as a live record of the collection is skipped.
TEST(ExchangeImport, DuplicatesOfLiveRecordsAreSkippedUnlessAllowed)
{
    TempDir dir("exchange-duplicates");
    // The second record has number 0, which marks it deleted, and the third differs from the first
    // only in case. Neither may count as a duplicate of an imported row.
    std::vector<DiscRecord> records = {MakeRecord(1, "The Beatles", "Abbey Road", 'A'),
                                       MakeRecord(0, "Prince & The Revolution", "Purple Rain", 'A'),
                                       MakeRecord(3, "the beatles", "Abbey Road", 'A')};
    WriteCollection(dir.Path, records);
    // Names are compared after the mapping: "The Beatles (2)" becomes "The Beatles" and so matches
    // record 1. The last two rows are equal, but match no record that was there before the import.
    WriteFileBytes(dir.File("in.csv"), DiscogsHeader + "1,The Beatles (2),Abbey Road,L,LP,,,1,U,,,,\r\n"
                                                       "2,Prince (2) & The Revolution,Purple Rain,L,LP,,,2,U,,,,\r\n"
                                                       "3,Copy,Twice,L,LP,,,3,U,,,,\r\n"
                                                       "3,Copy,Twice,L,LP,,,3,U,,,,\r\n");
    Outcome first = RunAlbry(dir.Path, {"import", "in.csv"});
    EXPECT_EQ(first.Code, 0) << first.Err;
    EXPECT_TRUE(Holds(first.Err, "duplicates skipped               1")) << first.Err;
    std::vector<DiscRecord> got = ReadCollection(dir.Path);
    // 3 old records and 3 of the 4 rows: Prince and both copies. The ASSERT also guards the
    // indexes up to 5 below.
    ASSERT_EQ(got.size(), 6u) << "a record marked deleted is no longer there; two copies in the file are two records";
    EXPECT_EQ(RecordBytes({got.begin(), got.begin() + 3}), RecordBytes(records)) << "old records kept byte for byte";
    EXPECT_EQ(TextOf(got[3].Artist), "Prince & The Revolution");
    // The new record takes the number of its place, 4, and does not reuse the place of the deleted
    // one.
    EXPECT_EQ(int{got[3].RecNo}, 4);
    EXPECT_EQ(TextOf(got[5].Title), "Twice");

    // Now every row has a live match, Prince in record 4 and both copies in 5 and 6, so all four
    // are skipped. Adding nothing is still success.
    Outcome again = RunAlbry(dir.Path, {"import", "in.csv"});
    EXPECT_EQ(again.Code, 0);
    EXPECT_TRUE(Holds(again.Err, "records added                    0")) << again.Err;
    EXPECT_TRUE(Holds(again.Err, "duplicates skipped               4")) << again.Err;
    EXPECT_EQ(ReadCollection(dir.Path).size(), 6u);

    Outcome allowed = RunAlbry(dir.Path, {"import", "--allow-duplicates", "in.csv"});
    EXPECT_EQ(allowed.Code, 0);
    // With the option the matches are not looked at: 6 + 4 = 10.
    EXPECT_EQ(ReadCollection(dir.Path).size(), 10u);
}

// Rows in albry's own format, numbered on from the given start. The number is also part of the
// artist, so no two rows of a file are duplicates of each other.
std::string AlbryCsv(int rows, int from = 1)
{
    std::string csv = "number,artist,title,media,media_name,note1,note2,note3,note4\r\n";
    for (int i = from; i < from + rows; ++i)
        csv += std::to_string(i) + ",New " + std::to_string(i) + ",T,A,,,,,\r\n";
    return csv;
}

// The limit is tested from both sides: 32760 records and 10 rows would make 32770 and are refused
// whole, while 7 rows make exactly 32767 and are taken.
TEST(ExchangeImport, ImportPastTheRecordLimitStopsBeforeWriting)
{
    TempDir dir("exchange-limit");
    WriteCollection(dir.Path, NumberedRecords(32767 - 7));
    std::string before = ReadFileBytes(dir.File("ALBRY.DAT"));
    WriteFileBytes(dir.File("ten.csv"), AlbryCsv(10));
    Outcome over = RunAlbry(dir.Path, {"import", "ten.csv"});
    EXPECT_EQ(over.Code, 2) << over.Err;
    // The message names how many would fit, 32767 - 32760 = 7, yet not even those are added.
    EXPECT_TRUE(Holds(over.Err, "10 records to add, but the collection holds 32760 and takes at most 32767: "
                                "only the first 7 would fit; nothing was imported"))
        << over.Err;
    EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), before);

    WriteFileBytes(dir.File("seven.csv"), AlbryCsv(7));
    Outcome fits = RunAlbry(dir.Path, {"import", "seven.csv"});
    EXPECT_EQ(fits.Code, 0) << fits.Err;
    std::vector<DiscRecord> got = ReadCollection(dir.Path);
    ASSERT_EQ(got.size(), static_cast<size_t>(32767));
    // The row says 7 in its number column, but the record gets the number of its place.
    EXPECT_EQ(int{got.back().RecNo}, 32767);
    // The collection already holds these seven rows. Without the option they would be skipped as
    // duplicates and would not reach the limit.
    Outcome full = RunAlbry(dir.Path, {"import", "--allow-duplicates", "seven.csv"});
    EXPECT_EQ(full.Code, 2);
    EXPECT_TRUE(Holds(full.Err, "only the first 0 would fit")) << full.Err;
    // Rows that are all duplicates need no room.
    EXPECT_EQ(RunAlbry(dir.Path, {"import", "seven.csv"}).Code, 0);
}

TEST(ExchangeImport, RefusedRowsAreNamedAndTheRestAdded)
{
    TempDir dir("exchange-refused");
    WriteFileBytes(dir.File("in.csv"), "number,artist,title,media,media_name,note1,note2,note3,note4,deleted\n"
                                       "1,First,Kept,A,,,,,,1\n"
                                       "2,Short,Row\n"
                                       "3,Caf\xE9,Latin-1,A,,,,,,0\n"
                                       "4,Two,Letters,AB,,,,,,0\n"
                                       "5,Bad,Mark,A,,,,,,yes\n"
                                       "6,Gone,Marked,A,,,,,,1\n"
                                       "7,Typed,\"\x01\x7f\",A,,,,,,0\n");
    // The dry run comes first, while there is no collection, so that both runs start from the same
    // state and their reports can be compared. Its exit code is already 1 for the refused rows.
    Outcome dry = RunAlbry(dir.Path, {"import", "--dry-run", "in.csv"});
    EXPECT_EQ(dry.Code, 1);
    EXPECT_TRUE(Holds(dry.Err, "dry run: nothing written")) << dry.Err;
    EXPECT_TRUE(DirEntries(dir.Path) == std::vector<std::string>{"in.csv"});

    Outcome o = RunAlbry(dir.Path, {"import", "in.csv"});
    EXPECT_EQ(o.Code, 1) << o.Err;
    // The real report has to equal the dry one but for the closing line and two wordings. Both
    // offsets are found in the unchanged dry.Err; they still hold in the copy because the first
    // replacement puts 16 characters in place of 16. Only the second changes the length, so it
    // comes last.
    EXPECT_EQ(o.Err, dry.Err.substr(0, dry.Err.find("  dry run"))
                         .replace(dry.Err.find("records to add  "), 16, "records added   ")
                         .replace(dry.Err.find("would hold"), 10, "holds"));
    // The indent and the newline belong to the check, so nothing may follow on the line. The last
    // text concerns a row that was added, not refused: it is the first record, and its mark is
    // dropped.
    for (const char* line :
         {"    line 3: 3 fields where the header has 10\n", "    line 4: the artist is not valid UTF-8\n",
          "    line 5: the media is not one character of code page 437\n", "    line 6: deleted is neither 0 nor 1\n",
          "    line 2: added unmarked, since record 1 is never marked deleted\n"})
        EXPECT_TRUE(Holds(o.Err, line)) << line << o.Err;
    std::vector<DiscRecord> got = ReadCollection(dir.Path);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(int{got[0].RecNo}, 1);
    // Record 2 came with deleted set to 1 and is stored with number 0, the mark for deleted.
    // Record 1 asked for the same and kept its number.
    EXPECT_EQ(int{got[1].RecNo}, 0);
    EXPECT_EQ(TextOf(got[1].Artist), "Gone");
    EXPECT_EQ(TextOf(got[2].Title), "  ") << "control characters become blanks";
}

// What is already there: a collection of any case of the name, an empty file (replaced),
// a file shorter than a record (left alone, as albry leaves it).
TEST(ExchangeImport, ExistingDataFiles)
{
    TempDir dir("exchange-existing");
    WriteFileBytes(dir.File("in.csv"), AlbryCsv(2));
    WriteCollection(dir.Path, NumberedRecords(2), "albry.dat");
    EXPECT_EQ(RunAlbry(dir.Path, {"import", "in.csv"}).Code, 0);
    // The collection is written back under the name it had; no second one called ALBRY.DAT appears
    // beside it.
    EXPECT_EQ(DirEntries(dir.Path), (std::vector<std::string>{"albry.dat", "in.csv"}));
    EXPECT_EQ(ReadCollection(dir.Path, "albry.dat").size(), 4u);

    TempDir empty("exchange-zero");
    WriteFileBytes(empty.File("ALBRY.DAT"), "");
    WriteFileBytes(empty.File("in.csv"), AlbryCsv(2));
    EXPECT_EQ(RunAlbry(empty.Path, {"import", "in.csv"}).Code, 0);
    // Just the two imported rows: the empty file adds no record of its own.
    EXPECT_EQ(ReadCollection(empty.Path).size(), 2u);

    // A collection reached through a link: the file behind it is replaced, the link stays.
    TempDir linked("exchange-link");
    mkdir(linked.File("data").c_str(), 0755);
    WriteCollection(linked.Path, NumberedRecords(2), "data/real.dat");
    // An unusual mode, set with chmod so that the umask cannot change it. If the new file got a
    // default mode, the check below would notice.
    chmod(linked.File("data/real.dat").c_str(), 0604);
    // The target is relative to the directory of the link, not to the one the test runs in.
    ASSERT_EQ(symlink("data/real.dat", linked.File("ALBRY.DAT").c_str()), 0);
    WriteFileBytes(linked.File("in.csv"), AlbryCsv(2));
    EXPECT_EQ(RunAlbry(linked.Path, {"import", "in.csv"}).Code, 0);
    struct stat st;
    // lstat looks at the link itself, while the stat further down follows the path to the file.
    ASSERT_EQ(lstat(linked.File("ALBRY.DAT").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadCollection(linked.Path, "data/real.dat").size(), 4u);
    ASSERT_EQ(stat(linked.File("data/real.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    // No scratch file may stay beside the real file either.
    EXPECT_EQ(DirEntries(linked.File("data")), std::vector<std::string>{"real.dat"});

    TempDir shortFile("exchange-short");
    WriteFileBytes(shortFile.File("ALBRY.DAT"), std::string(100, 'x'));
    WriteFileBytes(shortFile.File("in.csv"), AlbryCsv(2));
    Outcome o = RunAlbry(shortFile.Path, {"import", "in.csv"});
    // Not 0, since the rows were not added, though the CSV has no fault. The bytes are compared at
    // the end to show that the short file was neither extended nor replaced.
    EXPECT_EQ(o.Code, 1);
    EXPECT_TRUE(Holds(o.Err, "ALBRY.DAT holds no whole record (100 bytes); it is left as it is")) << o.Err;
    EXPECT_EQ(ReadFileBytes(shortFile.File("ALBRY.DAT")), std::string(100, 'x'));
}

}  // namespace
