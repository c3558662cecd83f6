// albry export: the collection as CSV (RFC 4180, by libcsv) or as a JSON array (by
// nlohmann::json), texts in UTF-8, to standard output or where -o points (exchange/output_target.h).
#include <sys/stat.h>
#include <unistd.h>

#include <csv.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "collection/collection.h"
#include "collection/file_io.h"
#include "exchange/commands.h"
#include "exchange/exchange_text.h"
#include "exchange/output_target.h"
#include "exchange/records.h"
#include "platform/files.h"

namespace {

constexpr size_t BlockRecords = 256;
constexpr size_t OutBlockSize = 1 << 16;

const char* const CsvHeader = "number,artist,title,media,media_name,note1,note2,note3,note4";

std::string Utf8;  // the field being written, in UTF-8

// The media type as one character; none for byte 0, which marks a record without a type.
std::string MediaText(uint8_t letter)
{
    std::string text;
    if (letter != 0) AppendAsUtf8(text, std::string_view(reinterpret_cast<const char*>(&letter), 1));
    return text;
}

void AppendQuoted(std::string& line, std::string_view utf8)
{
    size_t at = line.size();
    line.resize(at + 2 * utf8.size() + 2);
    size_t used = csv_write(line.data() + at, line.size() - at, utf8.data(), utf8.size());
    line.resize(at + used);
}

template <int Capacity>
void AppendCsvText(std::string& line, const CountedText<Capacity>& field)
{
    Utf8.clear();
    AppendAsUtf8(Utf8, TextOf(field));
    line += ',';
    AppendQuoted(line, Utf8);
}

void AppendCsvRecord(std::string& line, const DiscRecord& r, int64_t position, bool withDeleted)
{
    line += std::to_string(position);
    AppendCsvText(line, r.Artist);
    AppendCsvText(line, r.Title);
    line += ',';
    AppendQuoted(line, MediaText(r.MediaType));
    line += ',';
    AppendQuoted(line, MediaName(r.MediaType));
    for (const auto& note : r.Notes)
        AppendCsvText(line, note);
    if (withDeleted) line += r.RecNo == 0 ? ",1" : ",0";
    line += "\r\n";
}

template <int Capacity>
std::string Utf8Of(const CountedText<Capacity>& field)
{
    std::string text;
    AppendAsUtf8(text, TextOf(field));
    return text;
}

void AppendJsonRecord(std::string& line, const DiscRecord& r, int64_t position, bool withDeleted)
{
    nlohmann::ordered_json object;
    object["number"] = position;
    object["artist"] = Utf8Of(r.Artist);
    object["title"] = Utf8Of(r.Title);
    object["media"] = MediaText(r.MediaType);
    object["media_name"] = MediaName(r.MediaType);
    for (int k = 0; k < 4; ++k)
        object["note" + std::to_string(k + 1)] = Utf8Of(r.Notes[k]);
    if (withDeleted) object["deleted"] = r.RecNo == 0;
    line += object.dump();
}

}  // namespace

int RunExport(const ExportOptions& options)
{
    std::string dataName = MatchFileName(DataFileName);
    RecordFile data = OpenRecords(dataName, false);
    // A file albry itself would not open is not exported either.
    off_t length = FileLength(data.Fd, dataName);
    if (length > 0 && length < RecordSize) {
        std::fprintf(stderr, "albry export: %s holds no whole record (%lld bytes); it is left as it is\n",
                     Shown(dataName).c_str(), static_cast<long long>(length));
        return ExitRowsRefused;
    }
    OutputTarget target;
    std::string refusal = OpenOutput(options.Output, data.Fd, target);
    if (!refusal.empty()) {
        if (target.Owned) close(target.Fd);
        std::fprintf(stderr, "albry export: %s\n", refusal.c_str());
        return ExitUsage;
    }
    const std::string& shown = target.Shown;
    int fd = target.Fd;
    BlockWriter out;
    StartBlocks(out, fd, shown, OutBlockSize);

    std::string line = options.Json ? "[" : std::string(CsvHeader) + (options.Deleted ? ",deleted\r\n" : "\r\n");
    std::vector<DiscRecord> block(BlockRecords);
    bool first = true;
    for (int64_t at = 0; at < data.Whole; at += static_cast<int64_t>(block.size())) {
        size_t count = static_cast<size_t>(std::min<int64_t>(data.Whole - at, static_cast<int64_t>(block.size())));
        ReadRecords(data, at, count, block.data());
        for (size_t i = 0; i < count; ++i) {
            const DiscRecord& r = block[i];
            if (r.RecNo == 0 && !options.Deleted) continue;
            int64_t position = at + static_cast<int64_t>(i) + 1;
            if (options.Json) {
                line += first ? "\n" : ",\n";
                AppendJsonRecord(line, r, position, options.Deleted);
            } else {
                AppendCsvRecord(line, r, position, options.Deleted);
            }
            first = false;
            PutBytes(out, line.data(), line.size());
            line.clear();
        }
    }
    CloseRecords(data);
    if (options.Json) line += first ? "]\n" : "\n]\n";
    PutBytes(out, line.data(), line.size());
    FlushBlocks(out);
    FinishOutput(target);
    return ExitDone;
}
