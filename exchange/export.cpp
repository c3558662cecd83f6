// albry export: the collection as CSV (RFC 4180) or as a JSON array, texts in UTF-8 (the
// bytes by export_format.h), to standard output or to a file replaced in one step.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "collection/collection.h"
#include "collection/file_io.h"
#include "collection/leftovers.h"
#include "collection/new_file.h"
#include "collection/record_reader.h"
#include "exchange/commands.h"
#include "exchange/exchange_text.h"
#include "exchange/export_format.h"
#include "platform/files.h"
#include "platform/text_encoding.h"

namespace {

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
    RecordReader data;
    OpenReader(data, MatchFileName(DataFileName), false);
    if (!options.Output.empty() && SameFile(options.Output, data.Fd)) {
        std::fprintf(stderr, "albry export: %s is the collection itself; it is left as it is\n",
                     VisibleText(options.Output).c_str());
        return ExitUsage;
    }
    std::string shown = options.Output.empty() ? "standard output" : VisibleText(options.Output);
    if (!options.Output.empty()) RemoveStaleNewFiles(options.Output, AlbryNewFilePrefix);
    int fd = options.Output.empty() ? STDOUT_FILENO : CreateNewFile(options.Output, shown, AlbryNewFilePrefix);
    BlockWriter out;
    StartBlocks(out, fd, shown, OutBlockSize);

    static char text[RecordTextRoom];
    if (options.Json)
        PutBytes(out, "[", 1);
    else
        PutBytes(out, text, FormatCsvHeader(text, options.Deleted));
    bool first = true;
    DiscRecord r;
    for (int64_t position = 1; NextRecord(data, r); ++position) {
        if (r.RecNo == 0 && !options.Deleted) continue;
        if (options.Json) {
            PutBytes(out, first ? "\n" : ",\n", first ? 1 : 2);
            PutBytes(out, text, FormatJsonRecord(text, r, position, options.Deleted));
        } else {
            PutBytes(out, text, FormatCsvRecord(text, r, position, options.Deleted));
        }
        first = false;
    }
    CloseReader(data);
    if (options.Json) {
        const char* end = first ? "]\n" : "\n]\n";
        PutBytes(out, end, std::strlen(end));
    }
    FlushBlocks(out);
    if (!options.Output.empty()) CommitNewFile(fd, shown);
    return ExitDone;
}
