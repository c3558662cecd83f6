// albry export of 32767 records as CSV against iconv from code page 437 to UTF-8 over the
// same text bytes, and as JSON against the CSV export, in interleaved rounds; and albry
// import of a 32767-row Discogs-style CSV against iconv from UTF-8 to code page 437 with
// transliteration over the same file. All are processes writing to files in the same
// directory; the import's flush to disk is counted.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/collection_gen.h"

namespace {

constexpr int Records = 32767;
constexpr int Runs = 7;
// The exports and their peer, interleaved round by round.
constexpr int ExportRounds = 21;

// Runs argv with standard output to outPath (or /dev/null); wall time in milliseconds.
double TimeProcess(const std::vector<std::string>& args, const char* outPath)
{
    double start = WallMs();
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(outPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(out, 1);
        dup2(null, 2);
        setenv("LC_ALL", "C.UTF-8", 1);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    double took = WallMs() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", args[0].c_str(), status);
        std::exit(1);
    }
    return took;
}

std::string Spread(const std::vector<double>& values)
{
    char text[96];
    std::snprintf(text, sizeof text, "ms (%.1f..%.1f, %zu rounds)", *std::min_element(values.begin(), values.end()),
                  *std::max_element(values.begin(), values.end()), values.size());
    return text;
}

bool WriteText(const char* path, const std::string& text)
{
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

// Some characters beyond ASCII: code page 437 letters in the collection.
void AddAccents(std::vector<DiscRecord>& records)
{
    for (size_t i = 0; i < records.size(); i += 3) {
        DiscRecord& r = records[i];
        if (r.Artist.Length > 2) r.Artist.Chars[1] = '\x94';  // ö
        if (r.Title.Length > 3) r.Title.Chars[2] = '\x82';    // é
    }
}

// The significant text bytes of the live records, one field a line.
std::string TextBytes(const std::vector<DiscRecord>& records)
{
    std::string text;
    for (const DiscRecord& r : records) {
        if (r.RecNo == 0) continue;
        text += TextOf(r.Artist) + "\n" + TextOf(r.Title) + "\n";
        for (const auto& note : r.Notes)
            text += TextOf(note) + "\n";
    }
    return text;
}

// A Discogs collection export of the same size: quoted formats and notes, numbered
// names, letters inside and outside code page 437.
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

}  // namespace

int main()
{
    char dirTemplate[] = "/tmp/albry-bench-exchange-XXXXXX";
    if (mkdtemp(dirTemplate) == nullptr || chdir(dirTemplate) != 0) return 1;
    std::string albry = std::string(ALBRY_BIN_DIR) + "/albry";

    std::vector<DiscRecord> records = collection_gen::GenerateCollection(Records, 23);
    AddAccents(records);
    if (!collection_gen::WriteCollection("ALBRY.DAT", records) || !WriteText("text.437", TextBytes(records))) return 1;
    std::vector<double> exportMs, exportPeer, jsonMs;
    for (int round = 0; round < ExportRounds; ++round) {
        exportPeer.push_back(TimeProcess({"iconv", "-f", "IBM437", "-t", "UTF-8", "text.437"}, "text.utf8"));
        exportMs.push_back(TimeProcess({albry, "export"}, "out.csv"));
        jsonMs.push_back(TimeProcess({albry, "export", "--format", "json"}, "out.json"));
    }

    std::vector<DiscRecord> plain = collection_gen::GenerateCollection(Records, 29);
    if (!WriteText("discogs.csv", DiscogsCsv(plain))) return 1;
    std::vector<double> importMs, importPeer;
    for (int run = 0; run < Runs; ++run) {
        importPeer.push_back(
            TimeProcess({"iconv", "-f", "UTF-8", "-t", "IBM437//TRANSLIT", "discogs.csv"}, "discogs.437"));
        std::remove("ALBRY.DAT");
        importMs.push_back(TimeProcess({albry, "import", "discogs.csv"}, "/dev/null"));
    }

    double e = Median(exportMs), ep = Median(exportPeer), j = Median(jsonMs), i = Median(importMs),
           ip = Median(importPeer);
    std::printf("%d records; export %d interleaved rounds, import %d runs (medians)\n", Records, ExportRounds, Runs);
    std::printf("RESULT\texport: 32767 records as CSV\t%.1f\t%s\t<= 1.2 x iconv IBM437 to UTF-8\t%.2f\n", e,
                Spread(exportMs).c_str(), e / ep);
    std::printf("RESULT\texport: 32767 records as JSON\t%.1f\t%s\t<= 1.3 x albry's CSV export\t%.2f\n", j,
                Spread(jsonMs).c_str(), j / e);
    std::printf("RESULT\ticonv -f IBM437 -t UTF-8 of the same text bytes (peer)\t%.1f\t%s\t-\t-\n", ep,
                Spread(exportPeer).c_str());
    if (e > 1.2 * ep) std::fprintf(stderr, "goal missed: CSV export %.2f x iconv\n", e / ep);
    if (j > 1.3 * e) std::fprintf(stderr, "goal missed: JSON export %.2f x the CSV export\n", j / e);
    std::printf("RESULT\timport: 32767-row Discogs CSV, with the flush\t%.1f\tms\twithin 3 x of iconv to "
                "IBM437//TRANSLIT\t%.2f\n",
                i, i / ip);
    std::printf("RESULT\ticonv -f UTF-8 -t IBM437//TRANSLIT of the same file (peer)\t%.1f\tms\t-\t-\n", ip);

    for (const char* f : {"ALBRY.DAT", "text.437", "text.utf8", "out.csv", "out.json", "discogs.csv", "discogs.437"})
        std::remove(f);
    if (chdir("/") == 0) rmdir(dirTemplate);
    return 0;
}
