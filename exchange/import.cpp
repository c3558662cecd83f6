// albry import: the records of a CSV file appended to the collection in one step. The
// whole file is read and checked first; then the old records and the new ones go to a new
// file that replaces the collection, so a failure at any point leaves it as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "collection/collection.h"
#include "collection/file_io.h"
#include "collection/leftovers.h"
#include "collection/new_file.h"
#include "collection/record_reader.h"
#include "exchange/commands.h"
#include "exchange/csv_input.h"
#include "exchange/import_rows.h"
#include "exchange/json_input.h"
#include "exchange/record_list.h"
#include "platform/files.h"
#include "platform/lock.h"
#include "platform/text_encoding.h"

namespace {

constexpr size_t ReportedRefusals = 100;     // refused rows named one by one
constexpr long long ProgressFrom = 1 << 20;  // files this large show a progress line

// "line 12" or "object 3", as the report names a row. Built by appending: GCC 12 takes
// "word" + std::string for an overlapping copy in a release build (-Wrestrict).
std::string RowName(const char* word, long number)
{
    return std::string(word).append(" ").append(std::to_string(number));
}

struct ImportRun {
    long Rows = 0;
    long WouldAdd = 0;  // rows that are neither refused nor duplicates
    long Duplicates = 0;
    long Refused = 0;
    std::vector<std::string> Refusals;  // "line N: why", the first ReportedRefusals
    std::vector<std::string> Remarks;   // rows added otherwise than they asked
    RowChanges Changes;
    RecordList Added;  // the new records, as many as fit
};

// A record's artist and title, which together make a duplicate.
std::string KeyOf(const DiscRecord& r)
{
    std::string artist = TextOf(r.Artist);
    return std::string(1, static_cast<char>(artist.size())) + artist + TextOf(r.Title);
}

double Seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The progress line on a terminal, redrawn a few times a second.
struct Progress {
    bool On = false;
    double Last = 0;
    size_t Width = 0;
};

void ShowProgress(Progress& p, const CsvInput& in, long line)
{
    double now = Seconds();
    if (now - p.Last < 0.2) return;
    p.Last = now;
    char text[96];
    int n = std::snprintf(text, sizeof text, "albry import: line %ld, %lld%%", line,
                          in.Size > 0 ? in.BytesRead * 100 / in.Size : 0LL);
    p.Width = static_cast<size_t>(n);
    std::fprintf(stderr, "\r%s", text);
    std::fflush(stderr);
}

void EndProgress(Progress& p)
{
    if (p.Width == 0) return;
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(p.Width), "");
    p.Width = 0;
}

void PrintCount(const char* what, long n, const std::string& more = "")
{
    std::fprintf(stderr, "  %-27s %6ld%s\n", what, n, more.c_str());
}

const char* KindName(ImportSource kind)
{
    switch (kind) {
    case ImportSource::Discogs:
        return "a Discogs collection export";
    case ImportSource::Table:
        return "a table";
    case ImportSource::Json:
        return "an albry JSON export";
    default:
        return "an albry export";
    }
}

void PrintLine(const std::string& what, const std::string& text)
{
    std::fprintf(stderr, "  %-27s %s\n", what.c_str(), VisibleText(text).c_str());
}

// How the file was read: the first lines of the report, so that a dry run shows the guess.
void PrintHowRead(const std::string& shown, const ImportHeader& header, const CsvInput& in, const std::string& encoding)
{
    std::fprintf(stderr, "albry import: %s (%s)\n", shown.c_str(), KindName(header.Kind));
    if (header.Kind != ImportSource::Json)
        PrintLine("delimiter", DelimiterName(in.Delimiter) + (in.DelimiterFound ? "" : " (as given)"));
    PrintLine("encoding", encoding);
    if (header.Kind == ImportSource::Table)
        for (const auto& [field, columns] : DescribeColumns(header.Table))
            PrintLine(field, columns);
}

void PrintReport(const ImportRun& run, const ImportHeader& header, bool dryRun, int64_t holds)
{
    PrintCount("rows read", run.Rows);
    PrintCount(dryRun ? "records to add" : "records added", run.WouldAdd,
               "   (the collection " + std::string(dryRun ? "would hold " : "holds ") + std::to_string(holds) +
                   (holds == 1 ? " record)" : " records)"));
    PrintCount("duplicates skipped", run.Duplicates, run.Duplicates > 0 ? "   (same artist and title)" : "");
    PrintCount("rows refused", run.Refused);
    for (const std::string& refusal : run.Refusals)
        std::fprintf(stderr, "    %s\n", refusal.c_str());
    if (run.Refused > static_cast<long>(run.Refusals.size()))
        std::fprintf(stderr, "    and %ld more\n", run.Refused - static_cast<long>(run.Refusals.size()));
    for (const std::string& remark : run.Remarks)
        std::fprintf(stderr, "    %s\n", remark.c_str());
    PrintCount("fields cut to fit", run.Changes.FieldsCut);
    if (header.Kind == ImportSource::Table)
        PrintCount("note values left out", run.Changes.NotesLeftOut,
                   run.Changes.NotesLeftOut > 0 ? "   (past four lines)" : "");
    PrintCount("characters transliterated", run.Changes.Text.Transliterated);
    PrintCount("characters replaced by '?'", run.Changes.Text.Replaced);
    PrintCount("control characters blanked", run.Changes.Text.Blanked);
    if (dryRun) std::fprintf(stderr, "  dry run: nothing written\n");
}

// The fields of a row of a Windows-1252 file, as UTF-8.
const CsvRow& AsUtf8(const CsvRow& row, CsvRow& scratch)
{
    scratch.Line = row.Line;
    scratch.Count = row.Count;
    scratch.Fields.resize(row.Fields.size());
    for (size_t i = 0; i < row.Fields.size(); ++i) {
        scratch.Fields[i].clear();
        AppendWindows1252AsUtf8(scratch.Fields[i], row.Fields[i]);
    }
    return scratch;
}

}  // namespace

int RunImport(const ImportOptions& options)
{
    StartTransliteration();
    std::string shownFile = VisibleText(options.File);
    std::string dataName = MatchFileName(DataFileName);
    // An import rewrites the collection: not while another albry works on it.
    if (!options.DryRun) LockCollectionOrExit(dataName, DataFileName, false);

    // The collection as it is.
    std::vector<DiscRecord> old;
    int64_t existing = 0;
    ExpectedFile read;  // the collection as read, which the new file may replace
    struct stat st;
    bool present = stat(dataName.c_str(), &st) == 0 || errno != ENOENT;
    // A link that leads nowhere is no collection to start afresh: the link would be replaced.
    if (!present && lstat(dataName.c_str(), &st) == 0)
        RuntimeError(2, dataName, "cannot open: it is a link to a file that does not exist");
    if (present) {
        RecordReader data;
        OpenReader(data, dataName, !options.DryRun);
        read.Present = fstat(data.Fd, &read.Was) == 0;
        off_t length = FileLength(data.Fd, dataName);
        if (length > 0 && length < RecordSize) {
            CloseReader(data);
            std::fprintf(stderr, "albry import: %s holds no whole record (%lld bytes); it is left as it is\n",
                         VisibleText(dataName).c_str(), static_cast<long long>(length));
            return ExitRowsRefused;
        }
        existing = data.Whole;
        // A collection already past the limit takes nothing: its records need not be read.
        if (existing <= MaxRecords) {
            old.resize(static_cast<size_t>(existing));
            for (DiscRecord& r : old)
                NextRecord(data, r);
        }
        CloseReader(data);
    }
    std::unordered_set<std::string> presentKeys;
    if (!options.AllowDuplicates)
        for (const DiscRecord& r : old)
            if (r.RecNo != 0) presentKeys.insert(KeyOf(r));
    const size_t room = existing < MaxRecords ? static_cast<size_t>(MaxRecords - existing) : 0;

    // The file, read whole before anything is written.
    CsvInput in;
    std::string why = OpenCsv(in, options.File, {options.Delimiter, options.Encoding});
    Progress progress;
    progress.On = isatty(STDERR_FILENO) && in.Size >= ProgressFrom;
    progress.Last = Seconds();  // a file read within the first moment shows no progress
    ImportHeader header;
    ImportRun run;
    // Room for the packed records at once, so that they are not copied as they grow: about
    // the file's size (a table's note labels add to its rows), never more than can fit.
    if (in.Size > 0)
        run.Added.Packed.reserve(std::min<size_t>(static_cast<size_t>(in.Size) / 2 * 3, room * RecordSize));
    const char* rowWord = "line";
    DiscRecord record;
    auto take = [&](const CsvRow& row, const std::string& refusedBefore) {
        ++run.Rows;
        if (progress.On) ShowProgress(progress, in, row.Line);
        bool deleted = false;
        std::string refused =
            refusedBefore.empty() ? RecordOfRow(row, header, record, deleted, run.Changes) : refusedBefore;
        if (!refused.empty()) {
            ++run.Refused;
            if (run.Refusals.size() < ReportedRefusals)
                run.Refusals.push_back(RowName(rowWord, row.Line) + ": " + refused);
            return;
        }
        if (!presentKeys.empty() && presentKeys.count(KeyOf(record)) != 0) {
            ++run.Duplicates;
            return;
        }
        ++run.WouldAdd;
        if (run.Added.Count >= room) return;
        int64_t position = static_cast<int64_t>(old.size() + run.Added.Count) + 1;
        record.RecNo = deleted && position > 1 ? 0 : static_cast<int16_t>(position);
        if (deleted && position == 1)
            run.Remarks.push_back(RowName(rowWord, row.Line) +
                                  ": added unmarked, since record 1 is never marked deleted");
        AddRecord(run.Added, record);
    };

    bool json = options.From == ImportSource::Json || (options.From == ImportSource::Auto && StartsLikeJson(in));
    bool haveHeader = false;
    std::string encoding = in.Encoding.Name;
    if (why.empty() && json) {
        // albry's JSON export: its objects as rows of the CSV's columns.
        std::string text;
        std::vector<JsonRow> rows;
        why = ReadWholeText(in, text);
        if (why.empty() && in.Encoding.Kind == EncodingKind::Windows1252) why = "JSON text is UTF-8, and this is not";
        if (why.empty()) why = ReadJsonRows(text, rows);
        JsonHeader(true, header);
        haveHeader = true;
        rowWord = "object";
        if (why.empty())
            for (const JsonRow& row : rows)
                take(row.Row, row.Refused);
    } else if (why.empty()) {
        const CsvRow* row = nullptr;
        CsvRow scratch;
        bool windows1252 = in.Encoding.Kind == EncodingKind::Windows1252;
        while (why.empty() && NextCsvRow(in, row)) {
            const CsvRow* utf8 = windows1252 ? &AsUtf8(*row, scratch) : row;
            if (!haveHeader) {
                haveHeader = true;
                ImportSource wanted = options.MapGiven || options.NoHeader ? ImportSource::Table : options.From;
                why = options.NoHeader ? TableWithoutHeader(row->Count, options.Map, header)
                                       : ReadHeader(*utf8, wanted, options.Map, header);
                // An albry or Discogs export is UTF-8 whatever its bytes: a row that is not is refused.
                if (header.Kind != ImportSource::Table && windows1252) {
                    windows1252 = false;
                    encoding = "UTF-8";
                }
                if (!why.empty() && (wanted == ImportSource::Auto || wanted == ImportSource::Table))
                    why += " (read with the delimiter " + DelimiterName(in.Delimiter) + ", in " + encoding + ")";
                if (!options.NoHeader) continue;
                if (!why.empty()) break;
                utf8 = windows1252 ? &AsUtf8(*row, scratch) : row;
            }
            take(*utf8, "");
        }
        if (why.empty()) why = in.Error;
    }
    EndProgress(progress);
    CloseCsv(in);
    if (why.empty() && !haveHeader) why = "the file is empty";
    if (!why.empty()) {
        std::fprintf(stderr, "albry import: %s: %s; nothing was imported\n", shownFile.c_str(),
                     VisibleText(why).c_str());
        return ExitUsage;
    }
    if (run.WouldAdd > static_cast<long>(room)) {
        std::fprintf(stderr,
                     "albry import: %s: %ld records to add, but the collection holds %lld and takes at most %d: "
                     "only the first %zu would fit; nothing was imported\n",
                     shownFile.c_str(), run.WouldAdd, static_cast<long long>(existing), MaxRecords, room);
        return ExitUsage;
    }

    int64_t holds = existing + static_cast<int64_t>(run.Added.Count);
    if (!options.DryRun && run.Added.Count > 0) {
        // Bytes of the old records are copied as they are; the new ones follow.
        std::string shown = VisibleText(dataName);
        RemoveStaleNewFiles(dataName, AlbryNewFilePrefix);
        int fd = CreateNewFile(dataName, shown, AlbryNewFilePrefix);
        BlockWriter out;
        StartBlocks(out, fd, shown, 1 << 16);
        PutBytes(out, old.data(), old.size() * RecordSize);
        WriteAdded(run.Added, out);
        FlushBlocks(out);
        CommitNewFile(fd, shown, &read);
    }
    PrintHowRead(shownFile, header, in, encoding);
    PrintReport(run, header, options.DryRun, holds);
    return run.Refused > 0 ? ExitRowsRefused : ExitDone;
}
