// The objects of albry's JSON export, read as rows of its CSV columns.
#pragma once
#include <string>
#include <vector>

#include "exchange/csv_input.h"

struct JsonRow {
    CsvRow Row;           // Line is the object's number (1-based); the ten CSV columns, deleted as 0 or 1
    std::string Refused;  // why the object cannot be a row, or ""
};

// Reads the JSON text (UTF-8): an array of objects with albry's keys. Returns "" or why the
// text is not such an array.
std::string ReadJsonRows(const std::string& text, std::vector<JsonRow>& rows);
