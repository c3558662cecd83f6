// The two kinds of import file: albry's own export and a Discogs collection export.
#include "exchange/import_rows.h"

#include <cstring>
#include <vector>

#include "exchange/media_words.h"

namespace {

// Recognizes the header of an import file and turns each later row into a DiscRecord. ReadHeader,
// TableWithoutHeader or JsonHeader must fill an ImportHeader first; RecordOfRow then uses its Kind
// and column numbers to pick the reader for the row. The readers pass their text through Store,
// which converts it to code page 437, cuts it to the field's capacity and counts the changes in
// RowChanges. Functions that return a string give "" for success and otherwise the reason for
// refusal.
const char* const AlbryColumns[] = {"number", "artist", "title", "media", "media_name",
                                    "note1",  "note2",  "note3", "note4"};
// Also the index of the optional "deleted" column, which follows the fixed ones. AlbryRecord reads
// fields by number, so a change in the order of AlbryColumns must be made there too.
constexpr size_t AlbryCount = std::size(AlbryColumns);

// The first of several equal names wins. The -1 for a missing column is what Field later reads as
// an empty value. Fields and Count may differ, so the search stops at the smaller.
int ColumnOf(const CsvRow& row, const char* name)
{
    size_t kept = row.Fields.size() < row.Count ? row.Fields.size() : row.Count;
    for (size_t i = 0; i < kept; ++i)
        if (row.Fields[i] == name) return static_cast<int>(i);
    return -1;
}

// Names must match exactly and in order, with nothing beyond "deleted". header is written only
// after every check has passed, so ReadHeader can try the next kind after a false.
bool IsAlbryHeader(const CsvRow& row, ImportHeader& header)
{
    if (row.Count != AlbryCount && row.Count != AlbryCount + 1) return false;
    for (size_t i = 0; i < AlbryCount; ++i)
        if (row.Fields[i] != AlbryColumns[i]) return false;
    if (row.Count == AlbryCount + 1 && row.Fields[AlbryCount] != "deleted") return false;
    header.Kind = ImportSource::Albry;
    header.Columns = row.Count;
    header.WithDeleted = row.Count == AlbryCount + 1;
    return true;
}

// A Discogs export is known by its fixed columns; the collection's own fields (the
// conditions, the notes) are taken by name where they are there.
bool IsDiscogsHeader(const CsvRow& row, ImportHeader& header)
{
    if (row.Count > MaxRowFields) return false;
    // Filled apart from header, so that a failed match leaves the caller's header untouched.
    ImportHeader h;
    h.CatalogNo = ColumnOf(row, "Catalog#");
    h.Artist = ColumnOf(row, "Artist");
    h.Title = ColumnOf(row, "Title");
    h.Label = ColumnOf(row, "Label");
    h.Format = ColumnOf(row, "Format");
    h.Released = ColumnOf(row, "Released");
    // release_id only helps to recognize the export; its column is not kept.
    if (h.CatalogNo < 0 || h.Artist < 0 || h.Title < 0 || h.Label < 0 || h.Format < 0 || h.Released < 0 ||
        ColumnOf(row, "release_id") < 0)
        return false;
    // These may be -1: the export is still accepted, and their note lines come out without those
    // values.
    h.MediaCondition = ColumnOf(row, "Collection Media Condition");
    h.SleeveCondition = ColumnOf(row, "Collection Sleeve Condition");
    h.Notes = ColumnOf(row, "Collection Notes");
    h.Kind = ImportSource::Discogs;
    h.Columns = row.Count;
    header = h;
    return true;
}

const std::string& Field(const CsvRow& row, int column)
{
    // Static because a reference to it is returned.
    static const std::string None;
    return column < 0 ? None : row.Fields[static_cast<size_t>(column)];
}

// The printable ASCII (0x20..0x7E) of text from at up to end: where the first other byte is,
// or end. Eight bytes at a time: a byte below 0x20, at 0x7F or from 0x80 on marks the word.
size_t PrintableUpTo(const std::string& text, size_t at, size_t end)
{
    constexpr uint64_t Ones = 0x0101010101010101ULL, Highs = 0x8080808080808080ULL;
    for (; at + 8 <= end; at += 8) {
        uint64_t w;
        std::memcpy(&w, text.data() + at, 8);
        uint64_t del = w ^ (Ones * 0x7F);
        // Each test leaves a top bit set where a byte fails: 0x1F - 0x20 borrows and gives 0xFF,
        // while 0x20 gives 0. A 0x7F becomes 0 in del, and subtracting 1 sets its top bit. Only
        // whether the word fails matters here; the byte loop below finds the place.
        if (((w - Ones * 0x20) & ~w & Highs) != 0 || (w & Highs) != 0 || ((del - Ones) & ~del & Highs) != 0) break;
    }
    while (at < end && static_cast<uint8_t>(text[at]) >= 0x20 && static_cast<uint8_t>(text[at]) < 0x7F)
        ++at;
    return at;
}

// Converts a field into a counted string; false when it is not UTF-8.
template <int Capacity>
bool Store(CountedText<Capacity>& to, const std::string& utf8, RowChanges& changes)
{
    // Printable ASCII, most fields, is its own code page 437.
    size_t n = utf8.size() < Capacity ? utf8.size() : Capacity;
    // The fast path needs the whole field to be printable ASCII, including the part that will be
    // cut off. Otherwise bad UTF-8 or a replaced character past Capacity would go unreported. With
    // a Capacity of 30, 35 plain letters store 30 and count one cut.
    size_t i = PrintableUpTo(utf8, 0, n);
    if (i == utf8.size() ||
        (i == Capacity && utf8.size() > Capacity && PrintableUpTo(utf8, i, utf8.size()) == utf8.size())) {
        std::memcpy(to.Chars, utf8.data(), i);
        to.Length = static_cast<uint8_t>(i);
        if (utf8.size() > Capacity) ++changes.FieldsCut;
        return true;
    }
    // Kept between calls to reuse its memory, so Store must not run on two threads at once.
    static std::string text;
    text.clear();
    if (!AppendAsCp437(text, utf8, changes.Text)) return false;
    // Cut after conversion, not before: an "é" is two bytes in UTF-8 but one in code page 437, so
    // cutting earlier could split it or drop text that fits.
    if (text.size() > Capacity) {
        text.resize(Capacity);  // one byte is one character here
        ++changes.FieldsCut;
    }
    SetText(to, text);
    return true;
}

std::string NotUtf8(const char* column) { return std::string("the ") + column + " is not valid UTF-8"; }

// Serves JSON rows as well as albry's CSV. The number and media_name columns, f[0] and f[4], are
// not used: RunImport numbers the records itself. The fixed indexes rely on RecordOfRow having
// compared the field count with the header.
std::string AlbryRecord(const CsvRow& row, const ImportHeader& header, DiscRecord& r, bool& deleted,
                        RowChanges& changes)
{
    const std::vector<std::string>& f = row.Fields;
    if (!Store(r.Artist, f[1], changes)) return NotUtf8("artist");
    if (!Store(r.Title, f[2], changes)) return NotUtf8("title");
    for (int k = 0; k < 4; ++k)
        if (!Store(r.Notes[k], f[static_cast<size_t>(5 + k)], changes)) return NotUtf8(AlbryColumns[5 + k]);
    std::string media;
    // Separate counts, because a media code that needs any change is refused rather than altered,
    // and must not show in the report as changed text.
    TextChanges ignored;
    if (!AppendAsCp437(media, f[3], ignored)) return NotUtf8("media");
    if (ignored.Transliterated + ignored.Replaced + ignored.Blanked > 0 || media.size() > 1)
        return "the media is not one character of code page 437";
    // An empty media field is accepted and stored as 0.
    r.MediaType = media.empty() ? 0 : static_cast<uint8_t>(media[0]);
    deleted = false;
    if (header.WithDeleted) {
        const std::string& d = f[AlbryCount];
        if (d != "0" && d != "1") return "deleted is neither 0 nor 1";
        deleted = d == "1";
    }
    return "";
}

// A note line made of labelled parts, empty parts left out.
std::string Joined(std::initializer_list<std::pair<const char*, const std::string*>> parts, const char* gap)
{
    std::string line;
    for (const auto& [label, text] : parts) {
        if (text->empty()) continue;
        // The gap is added only once something stands before it, so an empty first part leaves no
        // stray separator: an empty media and a sleeve of "VG" give "Sleeve: VG".
        if (!line.empty()) line += gap;
        line += label;
        line += *text;
    }
    return line;
}

std::string DiscogsRecord(const CsvRow& row, const ImportHeader& h, DiscRecord& r, RowChanges& changes)
{
    if (!Store(r.Artist, WithoutNumber(Field(row, h.Artist)), changes)) return NotUtf8("Artist");
    if (!Store(r.Title, Field(row, h.Title), changes)) return NotUtf8("Title");
    r.MediaType = MediaOfWords(Field(row, h.Format));
    std::string label = WithoutNumber(Field(row, h.Label));
    const std::string& catalogNo = Field(row, h.CatalogNo);
    const std::string& released = Field(row, h.Released);
    const std::string& media = Field(row, h.MediaCondition);
    const std::string& sleeve = Field(row, h.SleeveCondition);
    // Each line keeps its own note position even when empty, unlike in TableRecord, where later
    // values move up.
    std::string lines[4] = {
        Joined({{"", &label}, {"", &catalogNo}}, " - "),
        Joined({{"Released ", &released}}, ""),
        Joined({{"Media: ", &media}, {"Sleeve: ", &sleeve}}, ", "),
        Field(row, h.Notes),
    };
    const char* const sources[4] = {"Label or Catalog#", "Released", "condition", "Collection Notes"};
    for (int k = 0; k < 4; ++k)
        if (!Store(r.Notes[k], lines[k], changes)) return NotUtf8(sources[k]);
    return "";
}

// True for empty text too, as nothing is found there.
bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

// A table's row: the columns found, the other values as note lines "Name: value".
std::string TableRecord(const CsvRow& row, const ImportHeader& h, DiscRecord& r, RowChanges& changes)
{
    const TableColumns& c = h.Table;
    if (!Store(r.Artist, Field(row, c.Artist), changes)) return NotUtf8("artist");
    if (!Store(r.Title, Field(row, c.Title), changes)) return NotUtf8("title");
    r.MediaType = MediaOfWords(Field(row, c.Media));
    // The next free note line. Blank values take none, so the notes stay packed from the first;
    // six values that are not blank fill four lines and add 2 to NotesLeftOut.
    int line = 0;
    for (size_t k = 0; k < c.Notes.size(); ++k) {
        const std::string& value = Field(row, c.Notes[k]);
        if (IsBlank(value)) continue;
        if (line == 4) {
            ++changes.NotesLeftOut;
            continue;
        }
        static std::string text;
        text.clear();
        // Labels runs parallel to Notes; an empty label leaves the value without a prefix.
        if (!c.Labels[k].empty()) text.append(c.Labels[k]).append(": ");
        text += value;
        if (!Store(r.Notes[line], text, changes)) return NotUtf8("notes");
        ++line;
    }
    return "";
}

}  // namespace

// With Auto the fixed forms are tried first and a table last, since the table branch always
// returns and would hide them. A kind asked for by name is the only one tried.
std::string ReadHeader(const CsvRow& row, ImportSource wanted, const ColumnMap& map, ImportHeader& header)
{
    bool auto_ = wanted == ImportSource::Auto;
    if ((auto_ || wanted == ImportSource::Albry) && IsAlbryHeader(row, header)) return "";
    if ((auto_ || wanted == ImportSource::Discogs) && IsDiscogsHeader(row, header)) return "";
    if (auto_ || wanted == ImportSource::Table) {
        if (row.Count > MaxRowFields)
            return "line " + std::to_string(row.Line) + ": a header of " + std::to_string(row.Count) +
                   " columns; a table may have " + std::to_string(MaxRowFields);
        // Starts from a fresh header, so no column numbers from elsewhere remain. It stays set to
        // Table even when FindTableColumns fails, and RunImport looks at Kind before it reports
        // the error.
        header = ImportHeader();
        header.Kind = ImportSource::Table;
        header.Columns = row.Count;
        std::string why = FindTableColumns(row.Fields, row.Count, false, map, header.Table);
        return why.empty() ? "" : "line " + std::to_string(row.Line) + ": " + why;
    }
    std::string albryForm =
        "an albry export's (number,artist,title,media,media_name,note1,note2,note3,note4[,deleted])";
    std::string discogsForm =
        "a Discogs collection export's (Catalog#,Artist,Title,Label,Format,Rating,Released,release_id,...)";
    std::string at = "line " + std::to_string(row.Line) + ": ";
    if (wanted == ImportSource::Albry) return at + "the header is not " + albryForm;
    if (wanted == ImportSource::Discogs) return at + "the header is not " + discogsForm;
    return at + "the header is neither " + albryForm + " nor " + discogsForm;
}

// The first row's field count becomes the width that later rows must have. No names are passed on,
// and RunImport goes on to take that same row as data.
std::string TableWithoutHeader(size_t count, const ColumnMap& map, ImportHeader& header)
{
    header = ImportHeader();
    header.Kind = ImportSource::Table;
    header.Columns = count;
    if (count > MaxRowFields)
        return "rows of " + std::to_string(count) + " columns; a table may have " + std::to_string(MaxRowFields);
    return FindTableColumns({}, count, true, map, header.Table);
}

// Describes objects as rows of the albry columns, 10 wide with deleted and 9 without, so that
// RecordOfRow needs no reader of its own for JSON.
void JsonHeader(bool withDeleted, ImportHeader& header)
{
    header = ImportHeader();
    header.Kind = ImportSource::Json;
    header.Columns = AlbryCount + (withDeleted ? 1 : 0);
    header.WithDeleted = withDeleted;
}

// RunImport passes the same record for row after row, so it is reset before a reader fills it.
// After a refusal the record may be half filled and must not be used.
std::string RecordOfRow(const CsvRow& row, const ImportHeader& header, DiscRecord& record, bool& deleted,
                        RowChanges& changes)
{
    if (row.Count != header.Columns)
        return std::to_string(row.Count) + (row.Count == 1 ? " field" : " fields") + " where the header has " +
               std::to_string(header.Columns);
    // The bytes past each length are left as they are: the list of added records keeps none
    // of them, and the records it gives back have zero bytes there.
    record.RecNo = 0;
    record.MediaType = 0;
    record.Title.Length = record.Artist.Length = 0;
    // Without this, a table row with two notes after one with four would keep the earlier row's
    // third and fourth.
    for (auto& note : record.Notes)
        note.Length = 0;
    deleted = false;
    // A refused row changes nothing in the counts.
    RowChanges before = changes;
    std::string why = header.Kind == ImportSource::Discogs ? DiscogsRecord(row, header, record, changes)
                      : header.Kind == ImportSource::Table ? TableRecord(row, header, record, changes)
                                                           : AlbryRecord(row, header, record, deleted, changes);
    // An artist already cut and counted is taken back when, say, the title then proves not to be
    // UTF-8.
    if (!why.empty()) changes = before;
    return why;
}

// Takes out the numbers that tell apart names spelled alike: "Band (2), Other (13)" becomes "Band,
// Other". "Trio (Live)", "Trio ()" and "Trio (2)x" stay whole, since they lack digits or a proper
// end.
std::string WithoutNumber(const std::string& name)
{
    std::string out;
    size_t i = 0;
    while (i < name.size()) {
        // " (" digits ")" at the end or before a comma or a blank.
        if (name.compare(i, 2, " (") == 0) {
            size_t k = i + 2;
            while (k < name.size() && name[k] >= '0' && name[k] <= '9')
                ++k;
            if (k > i + 2 && k < name.size() && name[k] == ')' &&
                (k + 1 == name.size() || name[k + 1] == ',' || name[k + 1] == ' ')) {
                // Stops just past the bracket, so the comma or blank after it is looked at next.
                // It may open another number: "A (2) (3)" becomes "A".
                i = k + 1;
                continue;
            }
        }
        out += name[i++];
    }
    return out;
}
