// Rows of an import file turned into records: the header says which kind of file it is,
// each data row becomes one record or is refused with the reason.
#pragma once
#include <string>

#include "collection/disc_record.h"
#include "exchange/commands.h"
#include "exchange/csv_input.h"
#include "exchange/exchange_text.h"
#include "exchange/table_columns.h"

// Where each needed column of the file stands (-1: not there).
struct ImportHeader {
    ImportSource Kind = ImportSource::Auto;
    size_t Columns = 0;
    bool WithDeleted = false;  // an albry export made with --deleted
    int CatalogNo = -1, Artist = -1, Title = -1, Label = -1, Format = -1, Released = -1, MediaCondition = -1,
        SleeveCondition = -1, Notes = -1;
    TableColumns Table;  // a table's columns
};

// Reads the header row as the kind wanted (Auto: albry's, else Discogs', else a table's);
// returns "" or why it cannot be.
std::string ReadHeader(const CsvRow& row, ImportSource wanted, const ColumnMap& map, ImportHeader& header);
// The header of a table without a header row, whose first row has count fields.
std::string TableWithoutHeader(size_t count, const ColumnMap& map, ImportHeader& header);
// The header of albry's JSON export, whose objects come as rows of albry's CSV columns.
void JsonHeader(bool withDeleted, ImportHeader& header);

// What the rows so far had to change.
struct RowChanges {
    TextChanges Text;
    long FieldsCut = 0;
    long NotesLeftOut = 0;  // values of a table past the four note lines
};

// Builds the record of a data row (RecNo left 0, deleted says whether the row marks it
// deleted; the bytes past each text's length are not set); returns "" or the reason the
// row is refused.
std::string RecordOfRow(const CsvRow& row, const ImportHeader& header, DiscRecord& record, bool& deleted,
                        RowChanges& changes);

// A name of the Discogs export without its " (N)" number ("Prince (2)" is "Prince").
std::string WithoutNumber(const std::string& name);
