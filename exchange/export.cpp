// albry export: the collection as CSV (RFC 4180) or as a JSON array, texts in UTF-8 (the
// bytes by export_format.h), to standard output or where -o points (output_target.h).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "collection/collection.h"
#include "collection/file_io.h"
#include "collection/record_reader.h"
#include "exchange/commands.h"
#include "exchange/exchange_text.h"
#include "exchange/export_format.h"
#include "exchange/output_target.h"
#include "platform/files.h"
#include "platform/text_encoding.h"

namespace {

// Streams the collection record by record: each one is formatted into one stack buffer and handed
// to a block writer, so the whole export is never held in memory here. The output is opened only
// after the data file passes its length check, so a refused file leaves the output untouched.
constexpr size_t OutBlockSize = 1 << 16;

}  // namespace

int RunExport(const ExportOptions& options)
{
    std::string dataName = MatchFileName(DataFileName);
    RecordReader data;
    OpenReader(data, dataName, false);
    // A file albry itself would not open is not exported either.
    off_t length = FileLength(data.Fd, dataName);
    // An empty file passes: with no records the result is the CSV header alone or an empty JSON
    // array.
    if (length > 0 && length < RecordSize) {
        std::fprintf(stderr, "albry export: %s holds no whole record (%lld bytes); it is left as it is\n",
                     VisibleText(dataName).c_str(), static_cast<long long>(length));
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

    char text[RecordTextRoom];
    if (options.Json)
        PutBytes(out, "[", 1);
    else
        PutBytes(out, text, FormatCsvHeader(text, options.Deleted));
    bool first = true;
    DiscRecord r;
    // Skipped records still advance position, so with record 2 deleted the numbers run 1, 3.
    for (int64_t position = 1; NextRecord(data, r); ++position) {
        if (r.RecNo == 0 && !options.Deleted) continue;
        if (options.Json) {
            PutBytes(out, first ? "\n" : ",\n", first ? 1 : 2);
            // The formatter fills text while the arguments are evaluated, before PutBytes runs.
            PutBytes(out, text, FormatJsonRecord(text, r, position, options.Deleted));
        } else {
            PutBytes(out, text, FormatCsvRecord(text, r, position, options.Deleted));
        }
        first = false;
    }
    CloseReader(data);
    if (options.Json) {
        // If first is still true nothing followed the opening bracket, and the output is [] on one
        // line.
        const char* end = first ? "]\n" : "\n]\n";
        PutBytes(out, end, std::strlen(end));
    }
    // Flush before finishing the target, since the last bytes may still be waiting in out.
    FlushBlocks(out);
    FinishOutput(target);
    return ExitDone;
}
