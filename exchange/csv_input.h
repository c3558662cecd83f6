// Rows of a CSV file (RFC 4180, strict about quotes), each with the line it starts on. The
// file is read in blocks as it comes: its encoding told by a byte-order mark or named, its
// delimiter found from its first rows or named.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/file_encoding.h"

// No row may be longer: a longer one (a file that is not CSV, a quote never closed) stops
// the reading before it fills the memory.
inline constexpr size_t MaxRowBytes = 1 << 20;
// Fields kept of a row; a row with more is counted but not kept.
inline constexpr size_t MaxRowFields = 64;
// No file read may be longer: a longer one is refused by its size before it is read.
inline constexpr long long MaxFileBytes = 256LL << 20;

struct CsvRow {
    long Line = 0;                    // the line the row starts on (1-based)
    size_t Count = 0;                 // fields in the row
    std::vector<std::string> Fields;  // the first min(Count, MaxRowFields) of them
};

// Rows split from a text, and where the splitting stopped.
struct CsvSplit {
    std::vector<CsvRow>* Rows = nullptr;
    size_t Count = 0;        // rows completed
    size_t Most = SIZE_MAX;  // rows wanted at most
    long Line = 1;           // the line the text starts on, then the line of what is left
    std::string Error;       // why the splitting stopped before the end, naming the line
};

// Splits the rows of text that are complete (all of them when atEnd) into out.Rows, blank
// lines left out; returns the offset of what is left: a row cut by the end of the text
// (to be split again with the text that follows), or where an error stopped it. A row
// never depends on where the text was cut: the same rows come out of it whole or in parts.
size_t SplitCsvRows(std::string_view text, bool atEnd, char delim, CsvSplit& out);

struct CsvOptions {
    char Delimiter = 0;    // 0: found from the first rows
    std::string Encoding;  // empty: told by a byte-order mark or found from the bytes
};

struct CsvInput {
    int Fd = -1;
    std::string Name;     // as shown in messages
    long long Size = -1;  // bytes in the file, -1 where unknown (a pipe)
    long long BytesRead = 0;
    FileEncoding Encoding;  // Windows1252 only as found: the bytes are not valid UTF-8
    Decoder Decoding;       // for EncodingKind::Other
    char Delimiter = ',';
    bool DelimiterFound = false;  // rather than named
    std::string First;            // the first block, as UTF-8 (or the bytes as they are), not yet parsed
    bool AtEnd = false;           // the whole file has been read
    std::string Text;             // the text being parsed: a row cut by the end of the last block, then the next block
    std::vector<CsvRow> Ready;    // rows completed by the last block read
    size_t ReadyCount = 0, ReadyNext = 0;
    long Line = 1;  // the line the text starts on
    bool Finished = false;
    std::string Error;  // why the reading stopped, naming the line
};

// Opens the file (a failure is the runtime error report) and reads its first block; returns
// "" or why the file cannot be read at all (too long, an encoding iconv does not know, ...).
std::string OpenCsv(CsvInput& input, const std::string& path, const CsvOptions& options);
// Whether the file's first character that is not a blank opens a JSON array.
bool StartsLikeJson(const CsvInput& input);
// The whole text of the file, as UTF-8, instead of its rows; returns "" or why not.
std::string ReadWholeText(CsvInput& input, std::string& text);
// The next row that is not blank; false at the end of the file or when the file cannot be
// read as CSV (input.Error then says why).
bool NextCsvRow(CsvInput& input, const CsvRow*& row);
void CloseCsv(CsvInput& input);

// The delimiter's name in the report: "," or "tab".
std::string DelimiterName(char delimiter);
