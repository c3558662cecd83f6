// Reading CSV as RFC 4180 has it, strict about quotes: a field is quoted only when it starts
// with a quote, a quote inside a quoted field is doubled, and the closing quote ends the
// field. Rows end at CR LF, LF or a lone CR. Blocks of the file, turned into UTF-8 where
// the file is in another encoding, are split into rows as they come; a row cut by the end
// of a block is read again, whole, with the next one.
#include "exchange/csv_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "collection/file_io.h"
#include "platform/files.h"

namespace {

constexpr size_t BlockSize = 1 << 16;
constexpr size_t GuessRows = 10;  // rows of the first block the delimiter is found from

// Where, from pos, the first byte that may end an unquoted field (the delimiter, a quote, CR,
// LF or NUL) can be, eight bytes at a time: the lowest byte the test marks is the first such
// byte of the word; the bytes from the result on are then looked at one by one.
size_t SpecialFrom(const char* s, size_t pos, size_t n, char delim)
{
    constexpr uint64_t Ones = 0x0101010101010101ULL, Highs = 0x8080808080808080ULL;
    auto zeroBytes = [](uint64_t x) { return (x - Ones) & ~x & Highs; };
    const uint64_t d = Ones * static_cast<uint8_t>(delim), q = Ones * '"', cr = Ones * '\r', lf = Ones * '\n';
    while (pos + 8 <= n) {
        uint64_t w;
        std::memcpy(&w, s + pos, 8);
        uint64_t hit = zeroBytes(w ^ d) | zeroBytes(w ^ q) | zeroBytes(w ^ cr) | zeroBytes(w ^ lf) | zeroBytes(w);
        if (hit != 0) return pos + static_cast<size_t>(std::countr_zero(hit)) / 8;
        pos += 8;
    }
    return pos;
}

const char* const NotCsv =
    "this is not CSV: a quote inside a field that does not start with one, or text after a closing quote";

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

// The refusal of a file longer than MaxFileBytes: its size where it is known.
std::string TooLong(long long bytes)
{
    std::string most = std::to_string(MaxFileBytes);
    return bytes < 0 ? "the file is longer than an import reads (" + most + " bytes)"
                     : "the file is " + std::to_string(bytes) + " bytes long, more than an import reads (" + most + ")";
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
            in.Error = TooLong(-1);
            return false;
        }
        if (in.Encoding.Kind != EncodingKind::Other) {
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
    std::vector<CsvRow> rows;
    CsvSplit split;
    split.Rows = &rows;
    split.Most = GuessRows;
    SplitCsvRows(text, atEnd, delim, split);
    std::vector<size_t> counts;
    for (size_t i = 0; i < split.Count; ++i)
        counts.push_back(rows[i].Count);
    return counts;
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

// Whether the bytes of the input, a regular file, are valid UTF-8 from offset from on; read
// apart from the reading of its rows, which this leaves where it was.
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
    if (in.Size > MaxFileBytes) return TooLong(in.Size);

    // The first block, read whole, shows the byte-order mark and the first rows.
    std::string raw;
    ReadRaw(in, raw, true);
    bool marked = EncodingOfMark(raw, in.Encoding);
    if (!options.Encoding.empty()) {
        // The encoding named reads a mark of its own (UTF-16 does); one left in the text goes below.
        in.Encoding = {EncodingKind::Other, options.Encoding, options.Encoding, 0};
    } else if (!marked) {
        // A file that is not valid UTF-8 throughout is taken for Windows-1252; of a pipe,
        // the first block tells.
        bool utf8 = in.Size >= 0 ? FileIsUtf8(in, 0) : IsUtf8(raw, in.AtEnd);
        in.Encoding = utf8 ? FileEncoding{EncodingKind::Utf8, "UTF-8", "", 0}
                           : FileEncoding{EncodingKind::Windows1252, "Windows-1252", "", 0};
    }
    raw.erase(0, in.Encoding.MarkBytes);
    if (in.Encoding.Kind == EncodingKind::Other) {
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
    static std::string block;
    while (in.ReadyNext == in.ReadyCount) {
        in.ReadyCount = in.ReadyNext = 0;
        if (!in.Error.empty() || in.Finished) return false;
        block.clear();
        bool more = !in.First.empty() || NextText(in, block);
        if (!in.Error.empty()) return false;
        if (!in.First.empty()) block.swap(in.First);
        in.First.clear();
        in.Text += block;
        in.Finished = !more;
        CsvSplit split;
        split.Rows = &in.Ready;
        split.Line = in.Line;
        size_t used = SplitCsvRows(in.Text, in.Finished, in.Delimiter, split);
        in.ReadyCount = split.Count;
        in.Line = split.Line;
        in.Error = split.Error;
        in.Text.erase(0, used);
        if (in.Error.empty() && in.Text.size() > MaxRowBytes)
            in.Error =
                "line " + std::to_string(in.Line) + ": a row longer than " + std::to_string(MaxRowBytes) + " bytes";
    }
    row = &in.Ready[in.ReadyNext++];
    return true;
}

void CloseCsv(CsvInput& in)
{
    EndDecoder(in.Decoding);
    if (in.Fd >= 0) CloseChecked(in.Fd, in.Name, false);
    in.Fd = -1;
}

size_t SplitCsvRows(std::string_view text, bool atEnd, char delim, CsvSplit& out)
{
    bool special[256] = {};
    for (char c : {delim, '"', '\r', '\n', '\0'})
        special[static_cast<uint8_t>(c)] = true;
    const char* s = text.data();
    const size_t n = text.size();
    size_t pos = 0;
    auto fail = [&](long line, const std::string& why) {
        out.Error = "line " + std::to_string(line) + ": " + why;
        return pos;
    };
    while (pos < n && out.Count < out.Most) {
        const size_t rowStart = pos;
        const long line = out.Line;
        if (s[pos] == '\n' || s[pos] == '\r') {  // a blank line
            bool crlf = s[pos] == '\r' && pos + 1 < n && s[pos + 1] == '\n';
            if (s[pos] == '\r' && pos + 1 == n && !atEnd) return rowStart;  // an LF may follow
            pos += crlf ? 2 : 1;
            ++out.Line;
            continue;
        }
        if (out.Rows->size() <= out.Count) out.Rows->emplace_back();
        CsvRow& row = (*out.Rows)[out.Count];
        row.Line = line;
        row.Count = 0;
        size_t rowBytes = 0;
        long at = line;  // the line reached inside the row
        bool cut = false;
        for (;;) {
            std::string* field = nullptr;
            if (row.Count < MaxRowFields) {
                if (row.Fields.size() <= row.Count) row.Fields.emplace_back();
                field = &row.Fields[row.Count];
                field->clear();
            }
            if (pos < n && s[pos] == '"') {
                ++pos;
                for (;;) {
                    const char* quote = static_cast<const char*>(std::memchr(s + pos, '"', n - pos));
                    size_t end = quote != nullptr ? static_cast<size_t>(quote - s) : n;
                    std::string_view part(s + pos, end - pos);
                    if (part.find('\0') != std::string_view::npos)
                        return fail(line, "a NUL byte: this is not a text file");
                    bool afterCR = false;
                    at += LineBreaks(part.data(), part.size(), afterCR);
                    if (field != nullptr) field->append(part);
                    rowBytes += part.size();
                    if (quote == nullptr) {
                        if (atEnd) return fail(line, "a quoted field is never closed");
                        cut = true;
                        break;
                    }
                    pos = end + 1;
                    if (pos == n && !atEnd) {  // a doubled quote or the closing one: the next block tells
                        cut = true;
                        break;
                    }
                    if (pos < n && s[pos] == '"') {
                        if (field != nullptr) *field += '"';
                        ++rowBytes;
                        ++pos;
                        continue;
                    }
                    break;
                }
                if (cut) break;
                if (pos < n && s[pos] != delim && s[pos] != '\r' && s[pos] != '\n') return fail(at, NotCsv);
            } else {
                size_t start = pos;
                pos = SpecialFrom(s, pos, n, delim);
                while (pos < n && !special[static_cast<uint8_t>(s[pos])])
                    ++pos;
                if (pos < n && s[pos] == '"') return fail(at, NotCsv);
                if (pos < n && s[pos] == '\0') return fail(line, "a NUL byte: this is not a text file");
                if (field != nullptr) field->assign(s + start, pos - start);
                rowBytes += pos - start;
            }
            ++row.Count;
            rowBytes += 1;
            if (rowBytes > MaxRowBytes)
                return fail(line, "a row longer than " + std::to_string(MaxRowBytes) + " bytes");
            if (pos == n) {
                cut = !atEnd;
                break;
            }
            if (s[pos] == delim) {
                ++pos;
                continue;
            }
            if (s[pos] == '\r' && pos + 1 == n && !atEnd) {  // an LF may follow
                cut = true;
                break;
            }
            pos += s[pos] == '\r' && pos + 1 < n && s[pos + 1] == '\n' ? 2 : 1;
            ++at;
            break;
        }
        if (cut) {
            row.Count = 0;
            return rowStart;
        }
        out.Line = at;
        ++out.Count;
    }
    return pos;
}

std::string DelimiterName(char delimiter)
{
    if (delimiter == '\t') return "tab";
    return std::string("'") + delimiter + "'";
}
