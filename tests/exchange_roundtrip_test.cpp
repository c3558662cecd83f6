// albry export, and export followed by import: every byte of code page 437 comes out as its
// character and goes back as the same byte; deleted records, full-length fields and the
// record order survive; -o replaces its file in one step or not at all.
#include <nlohmann/json.hpp>
#include <sys/resource.h>

#include "tests/albry_steps.h"
#include "tests/crash_collections.h"
#include "tests/exchange_run.h"

using namespace albry_test;

namespace {

// Both ends are included: Bytes(1, 64) gives 64 characters, as long as the 'W' text that fills an
// artist. b is an int so that the loop can end after 255; an 8-bit counter would wrap to 0 there
// and run on.
std::string Bytes(int from, int to)
{
    std::string s;
    for (int b = from; b <= to; ++b)
        s += static_cast<char>(b);
    return s;
}

// Every byte 1..255 in some text, fields at their full length, records marked deleted,
// media bytes of every kind, and junk after each text that is not significant.
std::vector<DiscRecord> AwkwardCollection()
{
    std::vector<DiscRecord> records = RandomCollection(77, 12);
    // Notes that a call does not list are set to empty texts, so nothing that RandomCollection put
    // there is left to upset an expected line.
    auto set = [&](size_t i, const std::string& artist, const std::string& title, uint8_t media,
                   std::vector<std::string> notes) {
        DiscRecord& r = records[i];
        SetText(r.Artist, artist);
        SetText(r.Title, title);
        r.MediaType = media;
        for (size_t k = 0; k < 4; ++k)
            SetText(r.Notes[k], k < notes.size() ? notes[k] : "");
    };
    set(0, Bytes(1, 64), Bytes(65, 128), 'A', {Bytes(129, 198), Bytes(199, 255)});
    set(1, std::string(64, 'W'), std::string(64, '\xDB'), 'J', {std::string(70, 'n'), std::string(70, ' '), "", "x"});
    set(2, "  leading and trailing  ", "Say \"Hi\", Bye\r\nnext", 0, {"a,b", "\"\"", "\x01\x02\x7F", ""});
    set(3, "Artist 3", "Title 3", 'c', {});
    set(4, "", "", 200, {});
    set(5, "Same", "Same", ' ', {});
    set(6, "Same", "Same", '\x01', {});  // the same pair again: a copy, kept
    // RecNo 0 is what marks a record deleted here, so the fourth and seventh of the twelve are the
    // deleted ones. The live ones get their position below: index 5, for example, gets RecNo 6.
    records[3].RecNo = 0;
    records[6].RecNo = 0;
    for (size_t i = 0; i < records.size(); ++i)
        if (i != 3 && i != 6) records[i].RecNo = static_cast<int16_t>(i + 1);
    return records;
}

// Builds the expected text byte by byte. The cast to uint8_t matters where char is signed: the
// byte DB would otherwise be a negative number.
std::string Utf8Of(const std::string& cp437)
{
    std::string out;
    for (char c : cp437)
        AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(c)));
    return out;
}

// Both formats, the import telling each by its content.
TEST(ExchangeRoundTrip, ExportThenImportGivesTheSameSignificantBytesInTheSameOrder)
{
    const std::vector<DiscRecord> records = AwkwardCollection();
    for (const char* format : {"csv", "json"}) {
        SCOPED_TRACE(format);
        TempDir from("exchange-from"), to("exchange-to");
        WriteCollection(from.Path, records);
        std::string file = std::string("all.") + format;
        Outcome exported = RunAlbry(from.Path, {"export", "--format", format, "--deleted", "-o", to.File(file)});
        ASSERT_EQ(exported.Code, 0) << exported.Err;
        EXPECT_EQ(exported.Out, "");
        Outcome imported = RunAlbry(to.Path, {"import", file});
        ASSERT_EQ(imported.Code, 0) << imported.Err;
        EXPECT_TRUE(Holds(imported.Err, "records added                   12")) << imported.Err;
        EXPECT_EQ(StateIn(to.Path), StateOf(records)) << Difference(StateIn(to.Path), StateOf(records));
        // Control characters typed into the file are not the PC glyphs of 1..31: none was blanked.
        EXPECT_TRUE(Holds(imported.Err, "control characters blanked       0")) << imported.Err;
        EXPECT_EQ(DirEntries(to.Path), (std::vector<std::string>{"ALBRY.DAT", file}));
    }
}

TEST(ExchangeRoundTrip, CsvIsUtf8WithQuotedFieldsAndCrLf)
{
    const std::vector<DiscRecord> records = AwkwardCollection();
    TempDir dir("exchange-csv");
    WriteCollection(dir.Path, records);
    Outcome o = RunAlbry(dir.Path, {"export"});
    ASSERT_EQ(o.Code, 0) << o.Err;
    EXPECT_EQ(o.Out.rfind("number,artist,title,media,media_name,note1,note2,note3,note4\r\n", 0), 0u);
    // Record 1's artist runs on from byte 33 to byte 34, the quote itself, so the two quotes here
    // are inside the field and not its end.
    EXPECT_TRUE(Holds(o.Out, "\r\n1,\"" + Utf8Of(Bytes(1, 33)) + "\"\"")) << "the quote of byte 34 doubled";
    // Bytes 13 and 10 of a text are the PC glyphs, not a line break.
    EXPECT_TRUE(Holds(o.Out, "\r\n3,\"  leading and trailing  \",\"Say \"\"Hi\"\", "
                             "Bye\xE2\x99\xAA\xE2\x97\x99next\",\"\",\"Unknown\",\"a,b\""));
    // Spelt out as UTF-8 bytes instead of through Utf8Of, so that a wrong entry in the conversion
    // table would not be hidden on both sides.
    EXPECT_TRUE(Holds(o.Out, "\"\xE2\x98\xBA\xE2\x98\xBB\xE2\x8C\x82\""));  // bytes 1, 2, 127
    EXPECT_TRUE(Holds(o.Out, "\xC2\xA0\",\"\",\"\"\r\n")) << "byte 255 is a no-break space";
    // Deleted records are left out unless asked for; numbers are positions.
    EXPECT_FALSE(Holds(o.Out, "Artist 3"));
    // The deleted record 4 is skipped, yet the record at position 6 keeps its number; position 7,
    // its deleted copy, has no line.
    EXPECT_TRUE(Holds(o.Out, "\r\n6,\"Same\""));
    EXPECT_FALSE(Holds(o.Out, "\r\n7,"));
    EXPECT_FALSE(Holds(o.Out, ",deleted"));
}

TEST(ExchangeRoundTrip, JsonHoldsTheSameKeysAndTexts)
{
    const std::vector<DiscRecord> records = AwkwardCollection();
    TempDir dir("exchange-json");
    WriteCollection(dir.Path, records);
    Outcome o = RunAlbry(dir.Path, {"export", "--format", "json", "--deleted"});
    ASSERT_EQ(o.Code, 0) << o.Err;
    nlohmann::json all = nlohmann::json::parse(o.Out);
    ASSERT_EQ(all.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const DiscRecord& r = records[i];
        const nlohmann::json& j = all[i];
        EXPECT_EQ(j["number"], i + 1);
        EXPECT_EQ(j["deleted"], r.RecNo == 0);
        EXPECT_EQ(j["artist"], Utf8Of(TextOf(r.Artist)));
        EXPECT_EQ(j["title"], Utf8Of(TextOf(r.Title)));
        // Media byte 0 is expected as an empty string, not as a character; another value, such as
        // 200 in record 5, comes out as its code page character.
        EXPECT_EQ(j["media"], r.MediaType == 0 ? "" : Utf8Of(std::string(1, static_cast<char>(r.MediaType))));
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(j["note" + std::to_string(k + 1)], Utf8Of(TextOf(r.Notes[k])));
    }
    EXPECT_EQ(all[0]["media_name"], "LP/Album/Record");
    EXPECT_EQ(all[1]["media_name"], "Other");
    EXPECT_EQ(all[3]["media_name"], "Unknown");
    Outcome live = RunAlbry(dir.Path, {"export", "--format=json"});
    ASSERT_EQ(live.Code, 0);
    nlohmann::json some = nlohmann::json::parse(live.Out);
    // 12 records less the two with RecNo 0 leaves 10. Without --deleted the key is absent
    // altogether, not present with the value false.
    EXPECT_EQ(some.size(), records.size() - 2);
    EXPECT_FALSE(some[0].contains("deleted"));
}

TEST(ExchangeRoundTrip, EmptyCollectionExportsTheHeaderOrAnEmptyArray)
{
    TempDir dir("exchange-empty");
    // A file of no bytes counts as a collection with no records, and it is found here under its
    // name in lower case.
    WriteFileBytes(dir.File("albry.dat"), "");
    EXPECT_EQ(RunAlbry(dir.Path, {"export"}).Out, "number,artist,title,media,media_name,note1,note2,note3,note4\r\n");
    EXPECT_EQ(RunAlbry(dir.Path, {"export", "--format", "json"}).Out, "[]\n");
}

// -o: the file appears whole or not at all, never as a part; the collection is never it.
TEST(ExchangeRoundTrip, OutputFileIsReplacedInOneStepOrLeftAsItWas)
{
    TempDir dir("exchange-output");
    WriteCollection(dir.Path, RandomCollection(5, 300));
    WriteFileBytes(dir.File("out.csv"), "old contents\n");
    chmod(dir.File("out.csv").c_str(), 0640);
    // A file-size limit far below the export stops its writing part-way.
    Outcome full = RunAlbry(dir.Path, {"export", "-o", "out.csv"}, [] {
        // The default action of SIGXFSZ would kill the program. Ignored, a setting that survives
        // execv, it lets the write past the limit fail with an error that the program can report,
        // so Code is 101 and not 256 plus the signal.
        signal(SIGXFSZ, SIG_IGN);
        // The limit is in bytes and applies to files, not to pipes, so the error message still
        // comes through.
        rlimit rl{20000, 20000};
        setrlimit(RLIMIT_FSIZE, &rl);
    });
    EXPECT_EQ(full.Code, 101) << full.Err;
    EXPECT_TRUE(Holds(full.Err, "albry: runtime error 101 (disk write error): out.csv")) << full.Err;
    EXPECT_EQ(ReadFileBytes(dir.File("out.csv")), "old contents\n");
    EXPECT_EQ(DirEntries(dir.Path), (std::vector<std::string>{"ALBRY.DAT", "out.csv"}));

    Outcome done = RunAlbry(dir.Path, {"export", "-o", "out.csv"});
    ASSERT_EQ(done.Code, 0) << done.Err;
    EXPECT_EQ(ReadFileBytes(dir.File("out.csv")), RunAlbry(dir.Path, {"export"}).Out);
    struct stat st;
    ASSERT_EQ(stat(dir.File("out.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file keeps its mode";

    // A directory that is not there, and the collection itself.
    Outcome missing = RunAlbry(dir.Path, {"export", "-o", "no/such/out.csv"});
    EXPECT_EQ(missing.Code, 2) << missing.Err;
    std::string before = ReadFileBytes(dir.File("ALBRY.DAT"));
    Outcome itself = RunAlbry(dir.Path, {"export", "-o", "./ALBRY.DAT"});
    // The link's target is relative and so is resolved from the directory that holds the link.
    // This case fails if the program compares names instead of the files they lead to.
    EXPECT_EQ(symlink("ALBRY.DAT", dir.File("link.dat").c_str()), 0);
    Outcome viaLink = RunAlbry(dir.Path, {"export", "-o", "link.dat"});
    EXPECT_EQ(itself.Code, 2);
    EXPECT_EQ(viaLink.Code, 2);
    EXPECT_TRUE(Holds(viaLink.Err, "is the collection itself")) << viaLink.Err;
    EXPECT_EQ(ReadFileBytes(dir.File("ALBRY.DAT")), before);
}

TEST(ExchangeRoundTrip, ExportNeedsOnlyToReadTheCollection)
{
    TempDir dir("exchange-readonly");
    WriteCollection(dir.Path, NumberedRecords(3));
    ASSERT_TRUE(MakeUnchangeable(dir.File("ALBRY.DAT")));
    Outcome o = RunAlbry(dir.Path, {"export"});
    MakeChangeable(dir.File("ALBRY.DAT"));
    EXPECT_EQ(o.Code, 0) << o.Err;
    EXPECT_TRUE(Holds(o.Out, "3,\"Artist 3\",\"Title 3\",\"A\",\"LP/Album/Record\""));

    // inChild runs after SpawnAlbry has put the pipe on descriptor 1, so this dup2 takes the
    // pipe's place. Writes to /dev/full fail with a full-disk error, and the message still arrives
    // over the error pipe.
    Outcome full = RunAlbry(dir.Path, {"export"}, [] {
        int devFull = open("/dev/full", O_WRONLY);
        dup2(devFull, 1);
    });
    EXPECT_EQ(full.Code, 101);
    EXPECT_TRUE(Holds(full.Err, "albry: runtime error 101 (disk write error): standard output: cannot write"))
        << full.Err;

    TempDir none("exchange-none");
    Outcome missing = RunAlbry(none.Path, {"export"});
    EXPECT_EQ(missing.Code, 2);
    EXPECT_TRUE(Holds(missing.Err, "albry: runtime error 2 (file not found): ALBRY.DAT")) << missing.Err;
    EXPECT_TRUE(DirEntries(none.Path).empty());
}

}  // namespace
