// albry export: the collection as CSV (RFC 4180) or as a JSON array, texts in UTF-8 (the
// bytes by export_format.h), to standard output or to a file replaced in one step.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "collection/collection.h"
#include "collection/file_io.h"
#include "collection/leftovers.h"
#include "collection/new_file.h"
#include "exchange/commands.h"
#include "exchange/exchange_text.h"
#include "exchange/export_format.h"
#include "exchange/records.h"
#include "platform/files.h"

namespace {

constexpr size_t BlockRecords = 256;
constexpr size_t OutBlockSize = 1 << 16;

// Whether two names are one file.
bool SameFile(const std::string& a, int fd)
{
    struct stat x, y;
    return stat(a.c_str(), &x) == 0 && fstat(fd, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

}  // namespace

int RunExport(const ExportOptions& options)
{
    RecordFile data = OpenRecords(MatchFileName(DataFileName), false);
    if (!options.Output.empty() && SameFile(options.Output, data.Fd)) {
        std::fprintf(stderr, "albry export: %s is the collection itself; it is left as it is\n",
                     Shown(options.Output).c_str());
        return ExitUsage;
    }
    std::string shown = options.Output.empty() ? "standard output" : Shown(options.Output);
    if (!options.Output.empty()) RemoveStaleNewFiles(options.Output, AlbryNewFilePrefix);
    int fd = options.Output.empty() ? STDOUT_FILENO : CreateNewFile(options.Output, shown, AlbryNewFilePrefix);
    BlockWriter out;
    StartBlocks(out, fd, shown, OutBlockSize);

    static char text[RecordTextRoom];
    if (options.Json)
        PutBytes(out, "[", 1);
    else
        PutBytes(out, text, FormatCsvHeader(text, options.Deleted));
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
                PutBytes(out, first ? "\n" : ",\n", first ? 1 : 2);
                PutBytes(out, text, FormatJsonRecord(text, r, position, options.Deleted));
            } else {
                PutBytes(out, text, FormatCsvRecord(text, r, position, options.Deleted));
            }
            first = false;
        }
    }
    CloseRecords(data);
    if (options.Json) {
        const char* end = first ? "]\n" : "\n]\n";
        PutBytes(out, end, std::strlen(end));
    }
    FlushBlocks(out);
    if (!options.Output.empty()) CommitNewFile(fd, shown);
    return ExitDone;
}
