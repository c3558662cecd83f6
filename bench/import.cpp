// albry import of a 32767-row table (a spreadsheet's CSV with columns of its own names) and
// of a 32767-row Discogs collection export, each against iconv from UTF-8 to code page 437
// with transliteration over the same file followed by a flush of its output to disk: the
// same reading, converting and durable writing, without the checks and the data file.
// Medians of interleaved runs, each a process writing into the same directory.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/bench_process.h"
#include "bench/collection_gen.h"

namespace {

constexpr int Records = 32767;
constexpr int Runs = 11;

bool WriteText(const char* path, const std::string& text)
{
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

// Quoted as a spreadsheet quotes: only where the text needs it.
std::string Cell(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// A catalogue's own export: its own column names, a year, a label, a comment, a rating,
// letters inside and outside code page 437.
std::string TableCsv(const std::vector<DiscRecord>& records)
{
    static const char* const Formats[] = {"LP", "CD", "7\"", "Cassette", "2xLP", "VHS", "Vinyl", ""};
    std::string csv = "Band,Album,Format,Year,Label,Comment,Rating\r\n";
    for (size_t i = 0; i < records.size(); ++i) {
        const DiscRecord& r = records[i];
        std::string artist = TextOf(r.Artist), title = TextOf(r.Title);
        if (i % 5 == 0) title += " Motörhead";
        if (i % 17 == 0) title += " Dvořák";
        csv += Cell(artist) + "," + Cell(title) + "," + Cell(Formats[i % std::size(Formats)]) + "," +
               std::to_string(1960 + i % 60) + ",Label " + std::to_string(i % 50) + "," + Cell(TextOf(r.Notes[0])) +
               "," + std::to_string(i % 6) + "\r\n";
    }
    return csv;
}

// A Discogs collection export: quoted formats and notes, numbered names.
std::string DiscogsCsv(const std::vector<DiscRecord>& records)
{
    static const char* const Formats[] = {"\"LP, Album\"", "\"CD, Album\"",      "\"7\"\", Single\"",
                                          "Cass",          "\"2xLP, Comp, RE\"", "\"VHS, PAL\""};
    std::string csv = "Catalog#,Artist,Title,Label,Format,Rating,Released,release_id,CollectionFolder,Date Added,"
                      "Collection Media Condition,Collection Sleeve Condition,Collection Notes\n";
    for (size_t i = 0; i < records.size(); ++i) {
        const DiscRecord& r = records[i];
        std::string artist = TextOf(r.Artist), title = TextOf(r.Title);
        if (i % 3 == 0) artist += " (2)";
        if (i % 5 == 0) title += " Motörhead";
        if (i % 17 == 0) title += " Dvořák";
        csv += "CAT-" + std::to_string(i) + ",\"" + artist + "\",\"" + title + "\",Label " + std::to_string(i % 50) +
               "," + Formats[i % std::size(Formats)] + ",," + std::to_string(1960 + i % 60) + "," +
               std::to_string(100000 + i) +
               ",Uncategorized,2021-03-04 10:11:12,Near Mint (NM or M-),"
               "Very Good Plus (VG+),\"" +
               TextOf(r.Notes[0]) + "\"\n";
    }
    return csv;
}

std::string Spread(const std::vector<double>& values)
{
    char text[96];
    std::snprintf(text, sizeof text, "ms (%.1f..%.1f, %zu rounds)", *std::min_element(values.begin(), values.end()),
                  *std::max_element(values.begin(), values.end()), values.size());
    return text;
}

struct Figure {
    const char* Name;
    const char* File;
    std::vector<double> Import, Peer;
};

}  // namespace

int main()
{
    char dirTemplate[] = "/tmp/albry-bench-import-XXXXXX";
    if (mkdtemp(dirTemplate) == nullptr || chdir(dirTemplate) != 0) return 1;
    std::string albry = std::string(ALBRY_BIN_DIR) + "/albry";
    if (!WriteText("table.csv", TableCsv(collection_gen::GenerateCollection(Records, 31))) ||
        !WriteText("discogs.csv", DiscogsCsv(collection_gen::GenerateCollection(Records, 29))))
        return 1;

    Figure figures[] = {{"a 32767-row table", "table.csv", {}, {}},
                        {"a 32767-row Discogs export", "discogs.csv", {}, {}}};
    for (int run = 0; run < Runs; ++run) {
        for (Figure& f : figures) {
            f.Peer.push_back(TimeProcess({"iconv", "-f", "UTF-8", "-t", "IBM437//TRANSLIT", f.File}, "out.437", true));
            std::remove("ALBRY.DAT");
            f.Import.push_back(TimeProcess({albry, "import", f.File}, "/dev/null", false));
        }
    }
    std::printf("%d rows, %d interleaved rounds (medians)\n", Records, Runs);
    for (const Figure& f : figures) {
        double i = Median(f.Import), p = Median(f.Peer);
        std::printf("RESULT\timport: %s, with the flush\t%.1f\t%s\t<= 2 x iconv to IBM437//TRANSLIT + fsync\t%.2f\n",
                    f.Name, i, Spread(f.Import).c_str(), i / p);
        std::printf("RESULT\ticonv -f UTF-8 -t IBM437//TRANSLIT of %s, then fsync (peer)\t%.1f\t%s\t-\t-\n", f.File, p,
                    Spread(f.Peer).c_str());
        if (i > 2 * p) std::fprintf(stderr, "goal missed: import of %s %.2f x iconv + fsync\n", f.Name, i / p);
    }
    for (const char* f : {"ALBRY.DAT", "table.csv", "discogs.csv", "out.437"})
        std::remove(f);
    if (chdir("/") == 0) rmdir(dirTemplate);
    return 0;
}
