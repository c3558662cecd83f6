// Files that albry import cannot take: a clear message naming the line, nothing written,
// the collection as it was. Data files it cannot read or replace: the runtime error report.
#include <csignal>

#include "tests/albry_steps.h"
#include "tests/crash_collections.h"
#include "tests/exchange_run.h"

using namespace albry_test;

namespace {

const std::string Header = "number,artist,title,media,media_name,note1,note2,note3,note4\n";

// One input and the refusal it must get.
struct BadFile {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* Name;
    // A std::string, because some inputs hold NUL bytes; those entries pass an explicit length,
    // since a plain literal would end at the first NUL.
    std::string Bytes;
    // Arguments placed between "import" and the file name.
    std::vector<std::string> Options;
    // A piece of the expected message, not always the whole: several entries leave out the file
    // name or the end.
    const char* Message;
};

const BadFile BadFiles[] = {
    {"Empty", "", {}, "in.csv: the file is empty; nothing was imported"},
    {"OnlyAMark", "\xEF\xBB\xBF\r\n\r\n", {}, "in.csv: the file is empty"},
    {"NotCsv", Header + "1,a\"b,c,A,,,,,\n", {}, "in.csv: line 2: this is not CSV"},
    {"TextAfterAQuote", Header + "1,x,y,A,,,,,\n\"ab\"c,d\n", {}, "in.csv: line 3: this is not CSV"},
    {"QuoteNeverClosed",
     Header + "1,x,y,A,,,,,\n2,\"open\n\nmore,lines\n",
     {},
     "in.csv: line 3: a quoted field is never closed"},
    {"HeaderOfNoKindAndNoArtist",
     "name,year\nx,1999\n",
     {},
     "in.csv: line 1: the header (name,year) has no column for the artist and the title (names looked for"},
    {"HeaderOfNoKindAsAlbry", "name,year\nx,1999\n", {"--from", "csv"}, "line 1: the header is not an albry export's"},
    {"TableWithoutArtist",
     "Titel;Format;Jahr\nx;LP;1999\n",
     {},
     "line 1: the header (Titel,Format,Jahr) has no column for the artist (names looked for, ignoring case, "
     "accents, blanks and punctuation, artist: artist, artists,"},
    {"TableWithoutTitle", "Artist;Jahr\nx;1999\n", {}, "line 1: the header (Artist,Jahr) has no column for the title"},
    {"MapToAMissingColumn",
     "Band,Album\nx,y\n",
     {"--map", "artist=Singer"},
     "in.csv: line 1: --map: no column named 'Singer' in the header (Band,Album)"},
    {"NoHeaderPastTheRow", "x,y\n", {"--no-header", "--map", "artist=1,title=3"}, "--map: no column 3 in rows of 2"},
    {"UnknownEncoding", Header, {"--encoding", "NO-SUCH-CODE"}, "in.csv: iconv knows no encoding 'NO-SUCH-CODE'"},
    {"NotOfTheEncoding", Header + "1,\xFF,y,A,,,,,\n", {"--encoding", "UTF-8"}, "the file is not UTF-8: byte 64"},
    {"JsonNotAnArray", "{\"artist\": \"x\"}", {"--from", "json"}, "in.csv: the text is not a JSON array"},
    {"JsonCut", "[{\"artist\": \"x\"", {}, "in.csv: this is not JSON: line 1, column 16: syntax error"},
    {"JsonOfScalars", "[1, 2]", {}, "in.csv: entry 1 of the array is not an object"},
    {"HeaderOfTheOtherKind", Header, {"--from", "discogs"}, "line 1: the header is not a Discogs collection export's"},
    {"DiscogsAsAlbry",
     "Catalog#,Artist,Title,Label,Format,Rating,Released,release_id\n",
     {"--from", "csv"},
     "line 1: the header is not an albry export's"},
    {"NulByte",
     Header + "1,x,y,A,,,,,\n" + std::string("2,a\0b,c,A,,,,,\n", 15),
     {},
     "in.csv: line 3: a NUL byte: this is not a text file"},
    {"Utf16", std::string("\xFF\xFEn\0u\0m\0\n\0", 10), {}, "in.csv: line 1: the header (num) has no column"},
    {"Utf16WithANul", std::string("\xFF\xFEn\0\0\0\n\0", 8), {}, "in.csv: line 1: a NUL byte"},
    {"LongLine",
     Header + "1,x,y,A,,,,,\n2," + std::string((1 << 20) + 10, 'x') + ",y,A,,,,,\n",
     {},
     "in.csv: line 3: a row longer than 1048576 bytes"},
    {"ManyShortFields", Header + std::string((1 << 20), ',') + "\n", {}, "in.csv: line 2: a row longer than"},
};

class ExchangeBadInput : public ::testing::TestWithParam<BadFile> {};

// Runs one import beside a collection of three records, then compares the exit code, the message,
// the bytes of the collection and the directory's list of names.
TEST_P(ExchangeBadInput, IsRefusedWholeWithTheLine)
{
    const BadFile& c = GetParam();
    TempDir dir("exchange-bad");
    WriteCollection(dir.Path, NumberedRecords(3));
    std::string before = ReadFileBytes(dir.File("ALBRY.DAT"));
    WriteFileBytes(dir.File("in.csv"), c.Bytes);
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    args.push_back("in.csv");
    Outcome o = RunAlbry(dir.Path, args);
    EXPECT_EQ(o.Code, 2) << o.Err;
    EXPECT_TRUE(Holds(o.Err, c.Message)) << o.Err;
    EXPECT_EQ(std::count(o.Err.begin(), o.Err.end(), '\n'), 1) << "one line: " << o.Err;
    // Compared inside EXPECT_TRUE so that a failure does not print the binary records.
    EXPECT_TRUE(ReadFileBytes(dir.File("ALBRY.DAT")) == before) << "the collection changed";
    // Catches a temporary or backup file left behind by the refused import.
    EXPECT_EQ(DirEntries(dir.Path), (std::vector<std::string>{"ALBRY.DAT", "in.csv"}));
}

INSTANTIATE_TEST_SUITE_P(Files, ExchangeBadInput, ::testing::ValuesIn(BadFiles),
                         [](const auto& p) { return std::string(p.param.Name); });

// A line of a gigabyte is never held: the reading stops soon after the bound.
TEST(ExchangeBadStream, EndlessLineStopsAtTheBound)
{
    TempDir dir("exchange-stream");
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    int out[2], err[2];
    // Started before SIGPIPE is ignored below, because an ignored signal stays ignored across exec
    // and albry would inherit it.
    pid_t pid = SpawnAlbry(dir.Path, {"import", "/dev/stdin"}, out, err, {}, in[0]);
    // With the test's own read end still open, a write to the full pipe would block forever once
    // albry had ended, instead of failing.
    close(in[0]);
    // Lets write return -1 when the reader is gone; by default the signal would end the test
    // program.
    signal(SIGPIPE, SIG_IGN);
    std::string chunk(1 << 16, 'x');
    long long sent = 0;
    // The chunks hold no newline, so everything sent is one row. The loop normally ends by a
    // failed write; the limit of 1 GiB stops it if albry goes on reading.
    while (sent < (1LL << 30)) {
        ssize_t n = write(in[1], chunk.data(), chunk.size());
        if (n <= 0) break;
        sent += n;
    }
    close(in[1]);
    Outcome o = Collect(pid, out[0], err[0]);
    EXPECT_EQ(o.Code, 2) << o.Err;
    EXPECT_TRUE(Holds(o.Err, "line 1: a row longer than 1048576 bytes")) << o.Err;
    // The bound is reached after 16 chunks of 65536 bytes. The wide margin leaves room for what
    // the pipe and albry's reads take in beyond it.
    EXPECT_LT(sent, 64LL << 20) << "albry read on past the bound";
    EXPECT_TRUE(DirEntries(dir.Path).empty());
}

TEST(ExchangeBadStream, UsageErrorsExitWithTwo)
{
    TempDir dir("exchange-usage");
    // Unknown options and values, missing or surplus arguments, and options that do not go
    // together.
    const std::vector<std::vector<std::string>> calls = {{"import"},
                                                         {"import", "a.csv", "b.csv"},
                                                         {"import", "--from", "xml", "a.csv"},
                                                         {"import", "--bogus", "a.csv"},
                                                         {"import", "--map", "year=Jahr", "a.csv"},
                                                         {"import", "--map", "artist", "a.csv"},
                                                         {"import", "--from", "discogs", "--map", "artist=A", "a.csv"},
                                                         {"import", "--no-header", "--map", "artist=1", "a.csv"},
                                                         {"import", "--delimiter", "ab", "a.csv"},
                                                         {"import", "--encoding=", "a.csv"},
                                                         {"export", "--format", "xml"},
                                                         {"export", "-o"},
                                                         {"export", "extra"},
                                                         {"export", "--deleted=yes"}};
    for (const auto& call : calls) {
        Outcome o = RunAlbry(dir.Path, call);
        EXPECT_EQ(o.Code, 2) << call.back() << ": " << o.Err;
        // The exit code alone proves little: a.csv does not exist, and a missing file also gives
        // 2. The usage text shows that the arguments were refused.
        EXPECT_TRUE(Holds(o.Err, "Usage: albry " + call[0])) << o.Err;
    }
    EXPECT_TRUE(DirEntries(dir.Path).empty());
}

// Files that cannot be opened, read or replaced end with the runtime error report.
TEST(ExchangeBadStream, FileErrorsGiveTheRuntimeErrorReport)
{
    TempDir dir("exchange-files");
    WriteFileBytes(dir.File("in.csv"), Header + "1,x,y,A,,,,,\n");
    Outcome missing = RunAlbry(dir.Path, {"import", "nothere.csv"});
    // Here 2 is the runtime error number used as exit code, as 5 is below.
    EXPECT_EQ(missing.Code, 2);
    EXPECT_TRUE(Holds(missing.Err, "albry: runtime error 2 (file not found): nothere.csv: cannot open")) << missing.Err;
    mkdir(dir.File("adir").c_str(), 0755);
    Outcome directory = RunAlbry(dir.Path, {"import", "adir"});
    EXPECT_EQ(directory.Code, 5) << directory.Err;

    // The collection a directory; then unchangeable (export and a dry run still read it).
    mkdir(dir.File("ALBRY.DAT").c_str(), 0755);
    Outcome notFile = RunAlbry(dir.Path, {"import", "in.csv"});
    EXPECT_EQ(notFile.Code, 5) << notFile.Err;
    EXPECT_TRUE(Holds(notFile.Err, "albry: runtime error 5 (access denied): ALBRY.DAT: cannot open")) << notFile.Err;
    // rmdir removes only an empty directory, so this also relies on the import having put nothing
    // inside. The name must be free for the real collection written next.
    rmdir(dir.File("ALBRY.DAT").c_str());
    WriteCollection(dir.Path, NumberedRecords(2));
    std::string before = ReadFileBytes(dir.File("ALBRY.DAT"));
    ASSERT_TRUE(MakeUnchangeable(dir.File("ALBRY.DAT")));
    Outcome locked = RunAlbry(dir.Path, {"import", "in.csv"});
    Outcome dry = RunAlbry(dir.Path, {"import", "--dry-run", "in.csv"});
    // Undone before the checks, so that the import into the read-only directory below can fail
    // only because of the directory.
    MakeChangeable(dir.File("ALBRY.DAT"));
    EXPECT_EQ(locked.Code, 5) << locked.Err;
    EXPECT_TRUE(Holds(locked.Err, "albry: runtime error 5 (access denied): ALBRY.DAT")) << locked.Err;
    EXPECT_EQ(dry.Code, 0) << dry.Err;
    EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), before);

    // A directory where no new file can be made beside the collection.
    if (geteuid() != 0) {
        // Mode 0555 allows listing and entering but no new names. Root is not held by these bits,
        // hence the test of the user above.
        chmod(dir.Path.c_str(), 0555);
        Outcome readOnlyDir = RunAlbry(dir.Path, {"import", "in.csv"});
        // Restored at once, since the directory's contents could not be removed at the end
        // otherwise.
        chmod(dir.Path.c_str(), 0755);
        EXPECT_EQ(readOnlyDir.Code, 5) << readOnlyDir.Err;
    }
    EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), before);
    // The failed imports left no new file, and the dry run wrote none.
    EXPECT_EQ(DirEntries(dir.Path), (std::vector<std::string>{"ALBRY.DAT", "adir", "in.csv"}));
}

}  // namespace
