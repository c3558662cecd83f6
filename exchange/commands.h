// The two exchange commands once their arguments are read.
#pragma once
#include <string>

#include "exchange/table_columns.h"

struct ExportOptions {
    bool Json = false;
    bool Deleted = false;  // also the records marked deleted, with a deleted column
    std::string Output;    // empty: standard output
};

enum class ImportSource { Auto, Albry, Discogs, Table, Json };

struct ImportOptions {
    ImportSource From = ImportSource::Auto;
    bool DryRun = false;
    bool AllowDuplicates = false;
    ColumnMap Map;  // the columns of a table the user names
    bool MapGiven = false;
    bool NoHeader = false;  // a table whose first row is data
    char Delimiter = 0;     // 0: found from the first rows
    std::string Encoding;   // empty: found
    std::string File;
};

// Exit codes of both commands.
inline constexpr int ExitDone = 0;
inline constexpr int ExitRowsRefused = 1;
inline constexpr int ExitUsage = 2;  // also input that cannot be imported at all

int RunExport(const ExportOptions& options);
int RunImport(const ImportOptions& options);
