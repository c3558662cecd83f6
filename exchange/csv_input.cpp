// Reading CSV with libcsv in strict mode: blocks of the file, turned into UTF-8 where the
// file is in another encoding, go to the parser, whose field and row calls build the rows;
// the line count follows the line breaks it reports.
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
constexpr int GuessRows = 10;  // rows of the first block the delimiter is found from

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

std::string TooLong(long long bytes, bool exact)
{
    return "the file is " + std::string(exact ? "" : "more than ") + std::to_string(bytes) +
           " bytes long, more than an import reads (" + std::to_string(MaxFileBytes) + ")";
}

// Reads up to a block of the file's bytes into raw (whole, or to the end, when full is
// set); false at the end of the file.
bool ReadRaw(CsvInput& in, std::string& raw, bool full)
{
    static char block[BlockSize];
    size_t have = 0;
    do {
        ssize_t n = read(in.Fd, block + have, BlockSize - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            RuntimeError(100, in.Name, "cannot read", err);
        }
        if (n == 0) {
            in.AtEnd = true;
            break;
        }
        have += static_cast<size_t>(n);
    } while (full && have < BlockSize);
    in.BytesRead += static_cast<long long>(have);
    raw.assign(block, have);
    return have > 0;
}

// The next block of the file as UTF-8 (or as its bytes where it is not decoded); false at
// the end of the file or on an error (in.Error).
bool NextText(CsvInput& in, std::string& text)
{
    static std::string raw;
    text.clear();
    while (text.empty()) {
        if (in.AtEnd || !in.Error.empty()) return false;
        bool got = ReadRaw(in, raw, false);
        if (in.BytesRead > MaxFileBytes) {
            in.Error = TooLong(MaxFileBytes, false);
            return false;
        }
        if (in.Encoding.Kind != Encoding::Other) {
            text.swap(raw);
            if (!got) return false;
            continue;
        }
        std::string why = Decode(in.Decoding, raw, in.AtEnd, text);
        if (!why.empty()) {
            in.Error = "the file is not " + in.Encoding.IconvName + ": " + why;
            return false;
        }
    }
    return true;
}

// Field counts of the first rows of text with delim, up to GuessRows; empty when text is
// not CSV with it.
std::vector<size_t> FieldCounts(const std::string& text, char delim, bool atEnd)
{
    struct Counting {
        std::vector<size_t> Counts;
        size_t Fields = 0;
    } counting;
    csv_parser p;
    csv_init(&p, CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL);
    csv_set_space_func(&p, NoSpace);
    csv_set_delim(&p, static_cast<unsigned char>(delim));
    auto field = [](void*, size_t, void* c) { ++static_cast<Counting*>(c)->Fields; };
    auto rowEnd = [](int, void* c) {
        Counting& k = *static_cast<Counting*>(c);
        if (k.Fields > 0 && k.Counts.size() < GuessRows) k.Counts.push_back(k.Fields);
        k.Fields = 0;
    };
    bool ok = csv_parse(&p, text.data(), text.size(), field, rowEnd, &counting) == text.size();
    if (ok && atEnd) ok = csv_fini(&p, field, rowEnd, &counting) == 0;
    csv_free(&p);
    if (!ok && counting.Counts.empty()) return {};
    return counting.Counts;
}

// The delimiter among , ; tab | that gives the first rows one and the same number of
// fields, the most where several do; else the one that splits the first row most.
char GuessDelimiter(const std::string& text, bool atEnd)
{
    static const char Candidates[] = {',', ';', '\t', '|'};
    char best = ',', widest = ',';
    size_t bestFields = 1, widestFields = 1;
    for (char d : Candidates) {
        std::vector<size_t> counts = FieldCounts(text, d, atEnd);
        if (counts.empty()) continue;
        bool same = true;
        for (size_t n : counts)
            same = same && n == counts[0];
        if (same && counts[0] > bestFields) {
            best = d;
            bestFields = counts[0];
        }
        if (counts[0] > widestFields) {
            widest = d;
            widestFields = counts[0];
        }
    }
    return bestFields > 1 ? best : widest;
}

void StartParser(CsvInput& in)
{
    csv_init(&in.Parser, CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL);
    csv_set_space_func(&in.Parser, NoSpace);
    csv_set_delim(&in.Parser, static_cast<unsigned char>(in.Delimiter));
    in.ParserStarted = true;
}

// Parses the next block; false at the end of the file.
bool FeedBlock(CsvInput& in)
{
    static std::string text;
    if (!in.First.empty()) {
        text.swap(in.First);
        in.First.clear();
    } else if (!NextText(in, text)) {
        return false;
    }
    if (csv_parse(&in.Parser, text.data(), text.size(), OnField, OnRowEnd, &in) != text.size() && in.Error.empty())
        Fail(in, StopLine(in),
             "this is not CSV: a quote inside a field that does not start with one, or text after a closing quote");
    if (in.Error.empty() && in.RowBytes + in.Parser.entry_pos > MaxRowBytes)
        Fail(in, in.Building.Count > 0 ? in.Building.Line : in.Line,
             "a row longer than " + std::to_string(MaxRowBytes) + " bytes");
    return true;
}

// Whether the bytes of the regular file open in in, from offset from, are valid UTF-8.
bool FileIsUtf8(CsvInput& in, off_t from)
{
    static char block[BlockSize + 4];
    size_t carry = 0;  // the start of a character cut by the end of the last block
    for (off_t at = from;;) {
        ssize_t n = pread(in.Fd, block + carry, BlockSize, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            RuntimeError(100, in.Name, "cannot read", err);
        }
        size_t have = carry + static_cast<size_t>(n), upTo = 0;
        if (!IsUtf8(std::string_view(block, have), n == 0, &upTo)) return false;
        if (n == 0) return true;
        carry = have - upTo;
        std::memmove(block, block + upTo, carry);
        at += n;
    }
}

}  // namespace

std::string OpenCsv(CsvInput& in, const std::string& path, const CsvOptions& options)
{
    in.Name = path;
    in.Fd = OpenChecked(path, O_RDONLY, "open");
    struct stat st;
    if (fstat(in.Fd, &st) == 0 && S_ISREG(st.st_mode)) in.Size = st.st_size;
    if (in.Size > MaxFileBytes) return TooLong(in.Size, true);

    // The first block, read whole, shows the byte-order mark and the first rows.
    std::string raw;
    ReadRaw(in, raw, true);
    bool marked = EncodingOfMark(raw, in.Encoding);
    if (!options.Encoding.empty()) {
        in.Encoding = {Encoding::Other, options.Encoding, options.Encoding, in.Encoding.MarkBytes};
    } else if (!marked) {
        // A file that is not valid UTF-8 throughout is taken for Windows-1252; of a pipe,
        // the first block tells.
        bool utf8 = in.Size >= 0 ? FileIsUtf8(in, 0) : IsUtf8(raw, in.AtEnd);
        in.Encoding = utf8 ? TextEncoding{Encoding::Utf8, "UTF-8", "", 0}
                           : TextEncoding{Encoding::Windows1252, "Windows-1252", "", 0};
    }
    raw.erase(0, in.Encoding.MarkBytes);
    if (in.Encoding.Kind == Encoding::Other) {
        if (!StartDecoder(in.Decoding, in.Encoding.IconvName))
            return "iconv knows no encoding '" + in.Encoding.IconvName + "'";
        std::string why = Decode(in.Decoding, raw, in.AtEnd, in.First);
        if (!why.empty()) return "the file is not " + in.Encoding.IconvName + ": " + why;
        // A mark in the encoding named (a UTF-16 or UTF-8 one) is not text.
        if (in.First.compare(0, 3, "\xEF\xBB\xBF") == 0) in.First.erase(0, 3);
    } else {
        in.First.swap(raw);
    }
    in.Delimiter = options.Delimiter;
    in.DelimiterFound = options.Delimiter == 0;
    if (in.DelimiterFound) in.Delimiter = GuessDelimiter(in.First, in.AtEnd);
    StartParser(in);
    return "";
}

bool StartsLikeJson(const CsvInput& in)
{
    size_t at = in.First.find_first_not_of(" \t\r\n");
    return at != std::string::npos && in.First[at] == '[';
}

std::string ReadWholeText(CsvInput& in, std::string& text)
{
    text.swap(in.First);
    in.First.clear();
    std::string more;
    while (NextText(in, more))
        text += more;
    return in.Error;
}

bool NextCsvRow(CsvInput& in, const CsvRow*& row)
{
    while (in.ReadyNext == in.ReadyCount) {
        in.ReadyCount = in.ReadyNext = 0;
        if (!in.Error.empty() || in.Finished) return false;
        if (!FeedBlock(in)) {
            in.Finished = true;
            if (in.Error.empty() && csv_fini(&in.Parser, OnField, OnRowEnd, &in) != 0)
                Fail(in, in.Building.Count > 0 ? in.Building.Line : in.Line, "a quoted field is never closed");
        }
    }
    row = &in.Ready[in.ReadyNext++];
    return true;
}

void CloseCsv(CsvInput& in)
{
    if (in.ParserStarted) csv_free(&in.Parser);
    in.ParserStarted = false;
    EndDecoder(in.Decoding);
    if (in.Fd >= 0) CloseChecked(in.Fd, in.Name, false);
    in.Fd = -1;
}

std::string DelimiterName(char delimiter)
{
    if (delimiter == '\t') return "tab";
    return std::string("'") + delimiter + "'";
}
