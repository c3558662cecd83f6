// `albry export` and `albry import`: the collection to and from CSV and JSON, without a
// terminal and without the full screen.
#pragma once

// Whether the first argument names one of the two commands.
bool IsExchangeCommand(const char* word);

// Runs the command named by argv[0] ("export" or "import"); returns the exit code.
int RunExchange(int argc, char** argv);

// The lines albry --help gives the two commands.
inline constexpr const char* ExchangeHelp =
    "Without a terminal:\n"
    "  albry export [--format csv|json] [--deleted] [-o FILE]\n"
    "             write the collection as CSV (the default) or JSON to standard\n"
    "             output or FILE; --deleted includes the records marked deleted\n"
    "  albry import [--from auto|csv|discogs|table|json] [--map FIELD=COLUMN[,...]]\n"
    "             [--no-header] [--delimiter CHAR] [--encoding NAME] [--dry-run]\n"
    "             [--allow-duplicates] FILE\n"
    "             add the records of an albry export (CSV or JSON), a Discogs\n"
    "             collection export or any table with a header row (a spreadsheet\n"
    "             saved as CSV) to the collection; a report goes to standard error\n\n";
