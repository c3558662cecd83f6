// Rows of an import file turned into records: the header says which kind of file it is,
// each data row becomes one record or is refused with the reason.
#pragma once
#include <string>

#include "collection/disc_record.h"
#include "exchange/commands.h"
#include "exchange/csv_input.h"
#include "exchange/exchange_text.h"

// Where each needed column of the file stands (-1: not there).
struct ImportHeader {
    ImportSource Kind = ImportSource::Auto;
    size_t Columns = 0;
    bool WithDeleted = false;  // an albry export made with --deleted
    int CatalogNo = -1, Artist = -1, Title = -1, Label = -1, Format = -1, Released = -1, MediaCondition = -1,
        SleeveCondition = -1, Notes = -1;
};

// Reads the header row as the kind wanted (Auto: either); returns "" or why it cannot be.
std::string ReadHeader(const CsvRow& row, ImportSource wanted, ImportHeader& header);

// What the rows so far had to change.
struct RowChanges {
    TextChanges Text;
    long FieldsCut = 0;
};

// Builds the record of a data row (RecNo left 0, deleted says whether the row marks it
// deleted); returns "" or the reason the row is refused.
std::string RecordOfRow(const CsvRow& row, const ImportHeader& header, DiscRecord& record, bool& deleted,
                        RowChanges& changes);

// A name of the Discogs export without its " (N)" number ("Prince (2)" is "Prince").
std::string WithoutNumber(const std::string& name);
// The media type letter for a Discogs format list such as "LP, Album, RE".
uint8_t MediaOfFormat(const std::string& format);
