// albry import of tables from elsewhere (spreadsheets saved as CSV, other catalogues'
// exports) and of albry's JSON export: the columns found by name or given with --map, the
// delimiter and encoding found from the file, the other columns as note lines, the report's
// first lines saying how the file was read. One small file of each kind.
#include "exchange/media_words.h"
#include "tests/exchange_run.h"

using namespace albry_test;

namespace {

struct Want {
    const char* Artist;  // code page 437
    const char* Title;
    char Media;
    std::vector<std::string> Notes;
};

void ExpectRecords(const std::string& dir, const std::vector<Want>& want)
{
    std::vector<DiscRecord> got = ReadCollection(dir);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i + 1));
        EXPECT_EQ(int{got[i].RecNo}, static_cast<int>(i + 1));
        EXPECT_EQ(TextOf(got[i].Artist), want[i].Artist);
        EXPECT_EQ(TextOf(got[i].Title), want[i].Title);
        EXPECT_EQ(static_cast<char>(got[i].MediaType), want[i].Media);
        for (size_t k = 0; k < 4; ++k)
            EXPECT_EQ(TextOf(got[i].Notes[k]), k < want[i].Notes.size() ? want[i].Notes[k] : "");
    }
}

// The lines of the report from its first to the line of "rows read".
std::string HowRead(const std::string& report) { return report.substr(0, report.find("  rows read")); }

// A German spreadsheet saved by Excel as CSV: semicolons, Windows-1252, CR LF, its own names.
TEST(ExchangeTable, GermanSheetInWindows1252WithSemicolons)
{
    TempDir dir("table-german");
    WriteFileBytes(dir.File("sammlung.csv"), "K\xFCnstler;Titel;Format;Jahr\r\n"
                                             "M\xF6tley Cr\xFC"
                                             "e;Dr. Feelgood;LP;1989\r\n"
                                             "Kraftwerk;Die Mensch-Maschine;Kassette;1978\r\n"
                                             "\"Caf\xE9; Bar\";\"\x80 und \x93mehr\x94\";2x CD;\r\n");
    Outcome dry = RunAlbry(dir.Path, {"import", "--dry-run", "sammlung.csv"});
    ASSERT_EQ(dry.Code, 0) << dry.Err;
    EXPECT_EQ(HowRead(dry.Err), "albry import: sammlung.csv (a table)\n"
                                "  delimiter                   ';'\n"
                                "  encoding                    Windows-1252\n"
                                "  artist                      column 1 \"K\xC3\xBCnstler\"\n"
                                "  title                       column 2 \"Titel\"\n"
                                "  media                       column 3 \"Format\"\n"
                                "  notes                       column 4 \"Jahr\"\n");
    EXPECT_TRUE(Holds(dry.Err, "dry run: nothing written")) << dry.Err;
    EXPECT_EQ(DirEntries(dir.Path), std::vector<std::string>{"sammlung.csv"});

    Outcome o = RunAlbry(dir.Path, {"import", "sammlung.csv"});
    ASSERT_EQ(o.Code, 0) << o.Err;
    EXPECT_EQ(HowRead(o.Err), HowRead(dry.Err));
    EXPECT_TRUE(Holds(o.Err, "characters transliterated        3")) << o.Err;  // the euro and the two quotes
    ExpectRecords(dir.Path, {{"M\x94tley Cr\x81"
                              "e",
                              "Dr. Feelgood",
                              'A',
                              {"Jahr: 1989"}},
                             {"Kraftwerk", "Die Mensch-Maschine", 'D', {"Jahr: 1978"}},
                             {"Caf\x82; Bar", "EUR und \"mehr\"", 'C', {}}});
}

// Excel's "Unicode text": UTF-16LE with its mark, tabs, English names, a notes column.
TEST(ExchangeTable, Utf16TabSeparatedWithAMark)
{
    std::u16string text = u"\uFEFFArtist\tAlbum\tMedia\tNotes\tYear\r\n"
                          u"Bj\u00F6rk\tDebut\tCD\tsigned\t1993\r\n"
                          u"Sigur R\u00F3s\t\u00C1g\u00E6tis byrjun\t\"Vinyl, 12\"\"\"\t\t1999\r\n";
    TempDir dir("table-utf16");
    WriteFileBytes(dir.File("unicode.txt"), std::string(reinterpret_cast<const char*>(text.data()), 2 * text.size()));
    Outcome o = RunAlbry(dir.Path, {"import", "unicode.txt"});
    ASSERT_EQ(o.Code, 0) << o.Err;
    EXPECT_TRUE(Holds(o.Err, "  delimiter                   tab\n"
                             "  encoding                    UTF-16LE (byte-order mark)\n"))
        << o.Err;
    EXPECT_TRUE(Holds(o.Err, "  notes                       column 4 \"Notes\", column 5 \"Year\"\n")) << o.Err;
    // A notes column gives its value alone, any other column "Name: value".
    ExpectRecords(dir.Path, {{"Bj\x94rk", "Debut", 'C', {"signed", "Year: 1993"}},
                             {"Sigur R\xA2s", "Ag\x91tis byrjun", 'A', {"Year: 1999"}}});
}

// A catalogue's export with columns albry has no field for, some of them empty, and no media;
// Comment is a notes column, whose value stands alone.
TEST(ExchangeTable, OtherColumnsBecomeNoteLinesCutAndCounted)
{
    TempDir dir("table-extra");
    std::string longComment(80, '\xC3');
    for (size_t i = 1; i < longComment.size(); i += 2)
        longComment[i] = '\xA9';  // 40 times é, two bytes each
    WriteFileBytes(dir.File("export.csv"), "Band,Album,Year,Label,Comment,Rating,Shelf,Medium\n"
                                           "Can,Tago Mago,1971,United Artists\x7F Ltd,,5,B3,\n"
                                           "Neu!,Neu! 2,1973,Brain," +
                                               longComment + longComment + ",4,B4,\n");
    Outcome o = RunAlbry(dir.Path, {"import", "export.csv"});
    ASSERT_EQ(o.Code, 0) << o.Err;
    EXPECT_TRUE(Holds(o.Err, "  media                       column 8 \"Medium\"\n")) << o.Err;
    EXPECT_TRUE(Holds(o.Err, "fields cut to fit                1\n")) << o.Err;
    EXPECT_TRUE(Holds(o.Err, "note values left out             1   (past four lines)\n")) << o.Err;
    EXPECT_TRUE(Holds(o.Err, "control characters blanked       1\n")) << o.Err;  // the DEL deep in a long text
    ExpectRecords(dir.Path,
                  {{"Can", "Tago Mago", 'J', {"Year: 1971", "Label: United Artists  Ltd", "Rating: 5", "Shelf: B3"}},
                   {"Neu!", "Neu! 2", 'J', {"Year: 1973", "Label: Brain", std::string(70, '\x82'), "Rating: 4"}}});

    // --map takes the columns by their names (case and blanks aside) and the notes in its order.
    TempDir mapped("table-mapped");
    WriteFileBytes(mapped.File("export.csv"), ReadFileBytes(dir.File("export.csv")));
    Outcome m = RunAlbry(mapped.Path, {"import", "--map", "artist=Album,title=band,notes=Shelf+Year", "export.csv"});
    ASSERT_EQ(m.Code, 0) << m.Err;
    EXPECT_TRUE(Holds(m.Err, "  artist                      column 2 \"Album\"\n")) << m.Err;
    ExpectRecords(mapped.Path, {{"Tago Mago", "Can", 'J', {"Shelf: B3", "Year: 1971"}},
                                {"Neu! 2", "Neu!", 'J', {"Shelf: B4", "Year: 1973"}}});
}

// A file of rows only: --no-header and the columns by their numbers.
TEST(ExchangeTable, HeaderlessRowsByColumnNumbers)
{
    TempDir dir("table-numbers");
    WriteFileBytes(dir.File("rows.csv"), "Blue Train|John Coltrane|LP|1957\n"
                                         "Kind of Blue|Miles Davis|B|1959\n");
    Outcome o = RunAlbry(dir.Path, {"import", "--no-header", "--map", "artist=2,title=1,media=3,notes=4", "rows.csv"});
    ASSERT_EQ(o.Code, 0) << o.Err;
    EXPECT_TRUE(Holds(o.Err, "  delimiter                   '|'\n")) << o.Err;
    EXPECT_TRUE(Holds(o.Err, "  artist                      column 2\n")) << o.Err;
    EXPECT_TRUE(Holds(o.Err, "rows read                        2")) << o.Err;
    ExpectRecords(dir.Path,
                  {{"John Coltrane", "Blue Train", 'A', {"1957"}}, {"Miles Davis", "Kind of Blue", 'B', {"1959"}}});

    // The delimiter given wins over the one found: here both split every row in two.
    TempDir given("table-given");
    WriteFileBytes(given.File("rows.csv"), "Artist;Album, Title\nA;B, C\n");
    EXPECT_EQ(RunAlbry(given.Path, {"import", "rows.csv"}).Code, 2);
    Outcome d = RunAlbry(given.Path, {"import", "--delimiter", ";", "rows.csv"});
    ASSERT_EQ(d.Code, 0) << d.Err;
    EXPECT_TRUE(Holds(d.Err, "  delimiter                   ';' (as given)\n")) << d.Err;
    ExpectRecords(given.Path, {{"A", "B, C", 'J', {}}});
}

// The JSON export's objects are checked as the CSV's rows are: each refused one is named.
TEST(ExchangeTable, JsonObjectsRefusedOneByOne)
{
    TempDir dir("table-json");
    const std::string keys = "\"note1\":\"\",\"note2\":\"\",\"note3\":\"\",\"note4\":\"\"";
    WriteFileBytes(dir.File("mine.json"),
                   "[\n"
                   "{\"number\":1,\"artist\":\"A\",\"title\":\"T\",\"media\":\"C\",\"media_name\":\"x\"," +
                       keys +
                       "},\n"
                       "{\"artist\":\"B\",\"title\":\"T\",\"media\":\"CD\"," +
                       keys +
                       "},\n"
                       "{\"artist\":\"C\",\"title\":7,\"media\":\"\"," +
                       keys +
                       "},\n"
                       "{\"artist\":\"D\",\"media\":\"\"," +
                       keys +
                       "},\n"
                       "{\"artist\":\"E\",\"title\":\"T\",\"media\":\"\",\"year\":1," +
                       keys +
                       "},\n"
                       "{\"artist\":\"F\",\"title\":\"T\",\"media\":\"\",\"deleted\":\"no\"," +
                       keys +
                       "},\n"
                       "{\"artist\":\"G\",\"title\":\"T\",\"media\":\"\",\"deleted\":true," +
                       keys +
                       "}\n"
                       "]\n");
    Outcome o = RunAlbry(dir.Path, {"import", "mine.json"});
    EXPECT_EQ(o.Code, 1) << o.Err;
    EXPECT_TRUE(Holds(o.Err, "albry import: mine.json (an albry JSON export)\n  encoding                    UTF-8\n"))
        << o.Err;
    for (const char* line :
         {"    object 2: the media is not one character of code page 437\n", "    object 3: title is not a string\n",
          "    object 4: no title\n", "    object 5: an unknown key \"year\"\n",
          "    object 6: deleted is neither true nor false\n"})
        EXPECT_TRUE(Holds(o.Err, line)) << line << o.Err;
    std::vector<DiscRecord> got = ReadCollection(dir.Path);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(TextOf(got[1].Artist), "G");
    EXPECT_EQ(int{got[1].RecNo}, 0);
}

TEST(ExchangeTable, FileTooLargeIsRefusedByItsSizeUnread)
{
    TempDir dir("table-large");
    int fd = open(dir.File("huge.csv").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 1LL << 30), 0);  // a gigabyte that takes no room on the disk
    close(fd);
    Outcome o = RunAlbry(dir.Path, {"import", "huge.csv"});
    EXPECT_EQ(o.Code, 2);
    EXPECT_EQ(o.Err, "albry import: huge.csv: the file is 1073741824 bytes long, more than an import reads "
                     "(268435456); nothing was imported\n");
    EXPECT_EQ(DirEntries(dir.Path), std::vector<std::string>{"huge.csv"});
}

// One table for the media words of every kind of file: catalogues, spreadsheets, albry's own names.
TEST(ExchangeTable, MediaWords)
{
    const std::pair<const char*, char> cases[] = {
        {"LP", 'A'},
        {"vinyl", 'A'},
        {"12\"", 'A'},
        {"Album", 'A'},
        {"LP, Album, RE", 'A'},
        {"2xLP, Comp", 'A'},
        {"2 x LP", 'A'},
        {"LP/Album/Record", 'A'},
        {"7\"", 'B'},
        {"45", 'B'},
        {"45 RPM", 'B'},
        {"Single", 'B'},
        {"Vinyl, 7\", 45 RPM", 'B'},
        {"Vinyl, 12\", Single", 'A'},
        {"45 rpm Record", 'B'},
        {"cd", 'C'},
        {"2xCD", 'C'},
        {"CD, Single", 'C'},
        {"Compact Disc", 'C'},
        {"Cassette", 'D'},
        {"Cass, Album", 'D'},
        {"tape", 'D'},
        {"MC", 'D'},
        {"K7", 'D'},
        {"Kassette", 'D'},
        {"8-Track Cartridge", 'E'},
        {"8 track", 'E'},
        {"Reel-To-Reel, 7 \xC2\xBD ips", 'F'},
        {"reel", 'F'},
        {"Reel-to-Reel Tape", 'F'},
        {"VHS, PAL", 'G'},
        {"VHS Videotape", 'G'},
        {"Betamax", 'H'},
        {"Beta Videotape", 'H'},
        {"Laserdisc", 'I'},
        {"Laser Disc", 'I'},
        {"C", 'C'},
        {" h ", 'H'},
        {"K", 'J'},
        {"File, MP3", 'J'},
        {"File, FLAC, Album", 'J'},
        {"DVD, Album", 'J'},
        {"Blu-ray", 'J'},
        {"", 'J'},
        {"Other", 'J'},
        {"Tonband", 'F'},
    };
    for (const auto& [format, letter] : cases)
        EXPECT_EQ(static_cast<char>(MediaOfWords(format)), letter) << format;
}

}  // namespace
