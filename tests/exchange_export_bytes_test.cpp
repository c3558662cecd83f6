// albry export gives the very bytes it always gave: a small collection of awkward records
// against the output kept in tests/golden (written by the export that built each line with
// libcsv and each object as an nlohmann::json tree; named .golden so that no formatter takes
// them for source), and a large random collection against those trees made here, byte for
// byte.
#include <nlohmann/json.hpp>

#include "tests/crash_collections.h"
#include "tests/exchange_run.h"

using namespace albry_test;

namespace {

std::string Golden(const std::string& name)
{
    return ReadFileBytes(std::string(ALBRY_SOURCE_DIR) + "/tests/golden/" + name);
}

struct Format {
    const char* Name;
    std::vector<std::string> Args;
    const char* GoldenFile;
};

const Format Formats[] = {
    {"CSV", {"export"}, "export-csv.golden"},
    {"CSV with deleted", {"export", "--deleted"}, "export-deleted-csv.golden"},
    {"JSON", {"export", "--format", "json"}, "export-json.golden"},
    {"JSON with deleted", {"export", "--format", "json", "--deleted"}, "export-deleted-json.golden"},
};

// The golden collection holds every byte 0..255 in the texts, length bytes beyond the
// capacity, empty fields, quotes, backslashes, commas, CR and LF bytes, deleted records and
// media bytes 0, '"', '\\', lower case, unknown and 255.
TEST(ExchangeExportBytes, GoldenCollectionGivesTheKeptBytes)
{
    TempDir dir("export-golden");
    WriteFileBytes(dir.File("ALBRY.DAT"), Golden("export.dat"));
    for (const Format& f : Formats) {
        SCOPED_TRACE(f.Name);
        Outcome o = RunAlbry(dir.Path, f.Args);
        ASSERT_EQ(o.Code, 0) << o.Err;
        std::string want = Golden(f.GoldenFile);
        ASSERT_FALSE(want.empty());
        EXPECT_TRUE(o.Out == want) << "first difference at byte "
                                   << std::mismatch(o.Out.begin(), o.Out.end(), want.begin(), want.end()).first -
                                          o.Out.begin();
    }
}

template <int Capacity>
std::string Utf8Text(const CountedText<Capacity>& field)
{
    std::string out;
    for (char c : TextOf(field))
        AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(c)));
    return out;
}

std::string MediaLetter(uint8_t letter)
{
    std::string out;
    if (letter != 0) AppendUtf8(out, Cp437ToUnicode(letter));
    return out;
}

const char* MediaNameOf(uint8_t letter)
{
    static const char* const Names[] = {
        "LP/Album/Record",   "45 rpm Record", "Compact Disc",   "Cassette Tape", "8-Track Tape",
        "Reel-to-Reel Tape", "VHS Videotape", "Beta Videotape", "Laser Disc",    "Other"};
    return letter >= 'A' && letter <= 'J' ? Names[letter - 'A'] : "Unknown";
}

// Every field quoted, quotes doubled: what libcsv's csv_write made of each field.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string ExpectedCsv(const std::vector<DiscRecord>& records, bool deleted)
{
    std::string out = "number,artist,title,media,media_name,note1,note2,note3,note4";
    out += deleted ? ",deleted\r\n" : "\r\n";
    for (size_t i = 0; i < records.size(); ++i) {
        const DiscRecord& r = records[i];
        if (r.RecNo == 0 && !deleted) continue;
        // Appended piece by piece, not "," + ...: GCC 12 -Wrestrict in a release build.
        out.append(std::to_string(i + 1));
        for (const std::string& field : {Quoted(Utf8Text(r.Artist)), Quoted(Utf8Text(r.Title)),
                                         Quoted(MediaLetter(r.MediaType)), Quoted(MediaNameOf(r.MediaType))})
            out.append(",").append(field);
        for (const auto& note : r.Notes)
            out.append(",").append(Quoted(Utf8Text(note)));
        if (deleted) out += r.RecNo == 0 ? ",1" : ",0";
        out += "\r\n";
    }
    return out;
}

std::string ExpectedJson(const std::vector<DiscRecord>& records, bool deleted)
{
    std::string out = "[";
    bool first = true;
    for (size_t i = 0; i < records.size(); ++i) {
        const DiscRecord& r = records[i];
        if (r.RecNo == 0 && !deleted) continue;
        nlohmann::ordered_json object;
        object["number"] = static_cast<int64_t>(i + 1);
        object["artist"] = Utf8Text(r.Artist);
        object["title"] = Utf8Text(r.Title);
        object["media"] = MediaLetter(r.MediaType);
        object["media_name"] = MediaNameOf(r.MediaType);
        for (int k = 0; k < 4; ++k)
            object["note" + std::to_string(k + 1)] = Utf8Text(r.Notes[k]);
        if (deleted) object["deleted"] = r.RecNo == 0;
        out += first ? "\n" : ",\n";
        out += object.dump();
        first = false;
    }
    return out + (first ? "]\n" : "\n]\n");
}

// Random bytes everywhere (random length bytes too, most beyond the capacity), in more
// records than one block of the export's reading and one block of its writing.
TEST(ExchangeExportBytes, RandomCollectionGivesWhatTheJsonTreesAndCsvLinesGave)
{
    std::vector<DiscRecord> records = RandomCollection(2027, 3000);
    std::mt19937 rng(27);
    for (size_t i = 0; i < records.size(); i += 3) {
        DiscRecord& r = records[i];
        r.Artist.Length = static_cast<uint8_t>(rng());
        r.Notes[rng() % 4].Length = static_cast<uint8_t>(rng());
        r.MediaType = static_cast<uint8_t>(rng());
    }
    TempDir dir("export-random");
    WriteCollection(dir.Path, records);
    for (const Format& f : Formats) {
        SCOPED_TRACE(f.Name);
        Outcome o = RunAlbry(dir.Path, f.Args);
        ASSERT_EQ(o.Code, 0) << o.Err;
        bool json = f.Args.size() > 1 && f.Args[1] == "--format";
        bool deleted = f.Args.back() == "--deleted";
        std::string want = json ? ExpectedJson(records, deleted) : ExpectedCsv(records, deleted);
        EXPECT_TRUE(o.Out == want) << "first difference at byte "
                                   << std::mismatch(o.Out.begin(), o.Out.end(), want.begin(), want.end()).first -
                                          o.Out.begin();
    }
}

}  // namespace
