// albry export of 32767 records as CSV against iconv from code page 437 to UTF-8 over the
// same text bytes, and as JSON against the CSV export, in interleaved rounds. All are
// processes writing to files in the same directory. (Import: bench/import.cpp.)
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
// The exports and their peer, interleaved round by round.
constexpr int ExportRounds = 21;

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

    double e = Median(exportMs), ep = Median(exportPeer), j = Median(jsonMs);
    std::printf("%d records; %d interleaved rounds (medians)\n", Records, ExportRounds);
    std::printf("RESULT\texport: 32767 records as CSV\t%.1f\t%s\t<= 1.2 x iconv IBM437 to UTF-8\t%.2f\n", e,
                Spread(exportMs).c_str(), e / ep);
    std::printf("RESULT\texport: 32767 records as JSON\t%.1f\t%s\t<= 1.3 x albry's CSV export\t%.2f\n", j,
                Spread(jsonMs).c_str(), j / e);
    std::printf("RESULT\ticonv -f IBM437 -t UTF-8 of the same text bytes (peer)\t%.1f\t%s\t-\t-\n", ep,
                Spread(exportPeer).c_str());
    if (e > 1.2 * ep) std::fprintf(stderr, "goal missed: CSV export %.2f x iconv\n", e / ep);
    if (j > 1.3 * e) std::fprintf(stderr, "goal missed: JSON export %.2f x the CSV export\n", j / e);

    for (const char* f : {"ALBRY.DAT", "text.437", "text.utf8", "out.csv", "out.json"})
        std::remove(f);
    if (chdir("/") == 0) rmdir(dirTemplate);
    return 0;
}
