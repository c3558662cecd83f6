// Reading CSV with libcsv in strict mode: blocks of the file go to the parser, whose field
// and row calls build the rows; the line count follows the line breaks it reports.
#include "exchange/csv_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "collection/file_io.h"
#include "platform/files.h"

namespace {

constexpr size_t BlockSize = 1 << 16;

int NoSpace(unsigned char)
{
    return 0;  // blanks around a field are part of it
}

// Line breaks in text: CR LF, LF and a lone CR count one each.
long LineBreaks(const char* text, size_t n, bool& afterCR)
{
    long breaks = 0;
    for (const char* p = text; p < text + n; ++p) {
        if (*p == '\n') {
            if (!afterCR) ++breaks;
            afterCR = false;
        } else if (*p == '\r') {
            ++breaks;
            afterCR = true;
        } else {
            afterCR = false;
        }
    }
    return breaks;
}

void Fail(CsvInput& in, long line, const std::string& why)
{
    if (!in.Error.empty()) return;
    in.Error = "line " + std::to_string(line) + ": " + why;
}

void OnField(void* data, size_t n, void* context)
{
    CsvInput& in = *static_cast<CsvInput*>(context);
    if (!in.Error.empty()) return;
    const char* text = static_cast<const char*>(data);
    CsvRow& row = in.Building;
    if (row.Count == 0) row.Line = in.Line;
    if (n > 0 && std::memchr(text, 0, n) != nullptr) return Fail(in, row.Line, "a NUL byte: this is not a text file");
    in.RowBytes += n + 1;
    if (in.RowBytes > MaxRowBytes)
        return Fail(in, row.Line, "a row longer than " + std::to_string(MaxRowBytes) + " bytes");
    if (row.Count < MaxRowFields) {
        if (row.Fields.size() <= row.Count) row.Fields.emplace_back();
        row.Fields[row.Count].assign(text, n);
    }
    ++row.Count;
    if (n > 0 && (std::memchr(text, '\n', n) != nullptr || std::memchr(text, '\r', n) != nullptr))
        in.Line += LineBreaks(text, n, in.AfterCR);
    in.AfterCR = false;
}

void OnRowEnd(int terminator, void* context)
{
    CsvInput& in = *static_cast<CsvInput*>(context);
    char c = static_cast<char>(terminator);
    if (terminator == '\n' || terminator == '\r') in.Line += LineBreaks(&c, 1, in.AfterCR);
    if (!in.Error.empty() || in.Building.Count == 0) return;  // a blank line
    if (in.Ready.size() <= in.ReadyCount) in.Ready.emplace_back();
    std::swap(in.Ready[in.ReadyCount], in.Building);
    ++in.ReadyCount;
    in.Building.Count = 0;
    in.RowBytes = 0;
}

// The line where the parser stopped: the lines of the rows before it and of the field it
// was reading.
long StopLine(CsvInput& in)
{
    bool afterCR = in.AfterCR;
    return in.Line + LineBreaks(reinterpret_cast<const char*>(in.Parser.entry_buf), in.Parser.entry_pos, afterCR);
}

// Reads the next block into the parser; false at the end of the file.
bool FeedBlock(CsvInput& in)
{
    static char block[BlockSize];
    size_t have = 0;
    // The first block is at least long enough to show a byte-order mark.
    do {
        ssize_t n = read(in.Fd, block + have, BlockSize - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            RuntimeError(100, in.Name, "cannot read", err);
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    } while (in.BytesRead == 0 && have < 3);
    if (have == 0) return false;
    const char* from = block;
    if (in.BytesRead == 0 && have >= 3 && std::memcmp(block, "\xEF\xBB\xBF", 3) == 0) from += 3;
    in.BytesRead += static_cast<long long>(have);
    size_t n = have - static_cast<size_t>(from - block);
    if (csv_parse(&in.Parser, from, n, OnField, OnRowEnd, &in) != n && in.Error.empty())
        Fail(in, StopLine(in),
             "this is not CSV: a quote inside a field that does not start with one, or text after a closing quote");
    if (in.Error.empty() && in.RowBytes + in.Parser.entry_pos > MaxRowBytes)
        Fail(in, in.Building.Count > 0 ? in.Building.Line : in.Line,
             "a row longer than " + std::to_string(MaxRowBytes) + " bytes");
    return true;
}

}  // namespace

void OpenCsv(CsvInput& in, const std::string& path)
{
    in.Name = path;
    in.Fd = OpenChecked(path, O_RDONLY, "open");
    struct stat st;
    if (fstat(in.Fd, &st) == 0 && S_ISREG(st.st_mode)) in.Size = st.st_size;
    csv_init(&in.Parser, CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL);
    csv_set_space_func(&in.Parser, NoSpace);
}

bool NextCsvRow(CsvInput& in, const CsvRow*& row)
{
    while (in.ReadyNext == in.ReadyCount) {
        in.ReadyCount = in.ReadyNext = 0;
        if (!in.Error.empty() || in.Finished) return false;
        if (!FeedBlock(in)) {
            in.Finished = true;
            if (csv_fini(&in.Parser, OnField, OnRowEnd, &in) != 0)
                Fail(in, in.Building.Count > 0 ? in.Building.Line : in.Line, "a quoted field is never closed");
        }
    }
    row = &in.Ready[in.ReadyNext++];
    return true;
}

void CloseCsv(CsvInput& in)
{
    csv_free(&in.Parser);
    if (in.Fd >= 0) CloseChecked(in.Fd, in.Name, false);
    in.Fd = -1;
}
