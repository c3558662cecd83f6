// The columns of a table from elsewhere (a spreadsheet, another catalogue's export): which
// holds the artist, the title, the media and the notes, found by the header's names or
// given by the user.
#pragma once
#include <string>
#include <utility>
#include <vector>

// The columns the user names with --map: header names, or 1-based numbers without a header.
struct ColumnMap {
    std::string Artist, Title, Media;
    std::vector<std::string> Notes;
    bool NotesGiven = false;
};

// Reads "artist=Band,title=Album,media=Format,notes=Year+Label+Comment"; returns "" or why not.
std::string ReadColumnMap(const std::string& text, ColumnMap& map);

struct TableColumns {
    int Artist = -1, Title = -1, Media = -1;
    std::vector<int> Notes;           // the columns of the note lines, in order
    std::vector<std::string> Labels;  // for each, "Name" of a "Name: value" line, or "" for the value alone
    std::vector<std::string> Names;   // the header's names (none without a header)
};

// Finds the columns of a table from its header names (UTF-8) and the map; with noHeader,
// count is the number of columns and names is empty. Returns "" or why the file cannot be
// read as a table.
std::string FindTableColumns(const std::vector<std::string>& names, size_t count, bool noHeader, const ColumnMap& map,
                             TableColumns& columns);

// The lines of the report that say which column gives what: the field, and its columns.
std::vector<std::pair<std::string, std::string>> DescribeColumns(const TableColumns& columns);

// A header name folded for comparing: lower case, accents and ß taken off, blanks and
// punctuation left out ("Künstler / Name" is "kunstlername").
std::string FoldedName(const std::string& utf8);
