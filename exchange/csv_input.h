// Rows of a CSV file (RFC 4180, read by libcsv), each with the line it starts on.
#pragma once
#include <csv.h>

#include <string>
#include <vector>

// No row may be longer: a longer one (a file that is not CSV, a quote never closed) stops
// the reading before it fills the memory.
inline constexpr size_t MaxRowBytes = 1 << 20;
// Fields kept of a row; a row with more is counted but not kept.
inline constexpr size_t MaxRowFields = 64;

struct CsvRow {
    long Line = 0;                    // the line the row starts on (1-based)
    size_t Count = 0;                 // fields in the row
    std::vector<std::string> Fields;  // the first min(Count, MaxRowFields) of them
};

struct CsvInput {
    int Fd = -1;
    std::string Name;     // as shown in messages
    long long Size = -1;  // bytes in the file, -1 where unknown (a pipe)
    long long BytesRead = 0;
    csv_parser Parser{};
    std::vector<CsvRow> Ready;  // rows completed by the last block read
    size_t ReadyCount = 0, ReadyNext = 0;
    CsvRow Building;       // the row being read
    long Line = 1;         // the line the parser has reached
    bool AfterCR = false;  // the last line break seen was a lone carriage return
    size_t RowBytes = 0;   // bytes of the row so far, its fields ended
    bool Finished = false;
    std::string Error;  // why the reading stopped, naming the line
};

// Opens the file (a failure is the runtime error report).
void OpenCsv(CsvInput& input, const std::string& path);
// The next row that is not blank; false at the end of the file or when the file cannot be
// read as CSV (input.Error then says why).
bool NextCsvRow(CsvInput& input, const CsvRow*& row);
void CloseCsv(CsvInput& input);
