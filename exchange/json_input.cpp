// albry's JSON export read by nlohmann's SAX parser, one object at a time, without a tree.
#include "exchange/json_input.h"

#include <iterator>
#include <nlohmann/json.hpp>

namespace {

// Turns the JSON array into rows in a single pass: nlohmann calls the handlers below as it meets
// each token, and they fill the row at the back of Rows. Depth says where the parser stands (0
// outside, 1 in the array, 2 in an object, more inside a nested value), and key() sets Key, which
// tells the value that follows which field it belongs to. Two kinds of failure are kept apart: a
// handler that sets Error returns false and ends the parse, while Refuse marks one object and lets
// reading go on. The order of Keys is the order of the row's fields, so an index serves for both.
const char* const Keys[] = {"number", "artist", "title", "media", "media_name",
                            "note1",  "note2",  "note3", "note4", "deleted"};
// Doubles as the mark for "no known key": Key holds it after an unknown name, and the value that
// follows is then skipped.
constexpr size_t KeyCount = std::size(Keys);

struct RowsOfJson : nlohmann::json_sax<nlohmann::json> {
    std::vector<JsonRow>& Rows;
    std::string Error;
    int Depth = 0;
    size_t Key = KeyCount;   // the key of the value to come
    std::vector<bool> Seen;  // keys of this object
    explicit RowsOfJson(std::vector<JsonRow>& rows) : Rows(rows) {}

    JsonRow& Current() { return Rows.back(); }
    // The first reason stands; later faults of the same object do not overwrite it. Needs a row in
    // Rows, so it is called from depth 2 on.
    void Refuse(const std::string& why)
    {
        if (Current().Refused.empty()) Current().Refused = why;
    }
    // A value at the depth of an object's keys.
    bool Value(const std::string* text, int boolean, bool number)
    {
        // The scalar handlers end up here: text is null unless the value is a string, boolean is
        // -1 unless it is true (1) or false (0).
        if (Depth == 0) {
            Error = "the text is not a JSON array";
            return false;
        }
        if (Depth == 1) {
            Error = "entry " + std::to_string(Rows.size() + 1) + " of the array is not an object";
            return false;
        }
        if (Depth > 2 || Key == KeyCount) return true;  // inside a value that is refused
        const char* key = Keys[Key];
        std::vector<std::string>& f = Current().Row.Fields;
        // A number is checked for its type but not stored, so field 0 stays empty in the row.
        if (Key == 0) {
            if (!number) Refuse("number is not a number");
        } else if (Key == KeyCount - 1) {
            if (boolean < 0) Refuse("deleted is neither true nor false");
            f[Key] = boolean > 0 ? "1" : "0";
        } else if (text == nullptr) {
            Refuse(std::string(key) + " is not a string");
        } else {
            f[Key] = *text;
        }
        return true;
    }
    bool null() override { return Value(nullptr, -1, false); }
    bool boolean(bool b) override { return Value(nullptr, b ? 1 : 0, false); }
    bool number_integer(number_integer_t) override { return Value(nullptr, -1, true); }
    bool number_unsigned(number_unsigned_t) override { return Value(nullptr, -1, true); }
    bool number_float(number_float_t, const string_t&) override { return Value(nullptr, -1, true); }
    bool string(string_t& s) override { return Value(&s, -1, false); }
    bool binary(binary_t&) override { return Value(nullptr, -1, false); }
    bool start_object(std::size_t) override
    {
        // An object directly in the array starts a new row. Its fields are preset, deleted to "0",
        // so a key that may be left out still has a value at the end.
        if (Depth == 1) {
            Rows.emplace_back();
            CsvRow& row = Current().Row;
            row.Line = static_cast<long>(Rows.size());
            row.Count = KeyCount;
            row.Fields.assign(KeyCount, "");
            row.Fields[KeyCount - 1] = "0";
            Seen.assign(KeyCount, false);
            ++Depth;
            return true;
        }
        // A nested object is stepped through, not stopped at: Depth keeps count so that its end is
        // not taken for the end of the row, and the object is refused once, at depth 2.
        if (Depth >= 2) {
            if (Depth == 2 && Key != KeyCount) Refuse(std::string(Keys[Key]) + " is not a string");
            ++Depth;
            return true;
        }
        return Value(nullptr, -1, false);
    }
    bool end_object() override
    {
        // Back at depth 1 the row is complete. The loop leaves out number (0) and deleted (9), and
        // k != 4 leaves out media_name, so these three may be missing.
        if (--Depth == 1) {
            for (size_t k = 1; k < KeyCount - 1; ++k)
                if (!Seen[k] && k != 4) Refuse(std::string("no ") + Keys[k]);
        }
        return true;
    }
    bool start_array(std::size_t) override
    {
        if (Depth == 0) {
            ++Depth;
            return true;
        }
        if (Depth == 2 && Key != KeyCount) Refuse(std::string(Keys[Key]) + " is not a string");
        if (Depth == 1) {
            Error = "entry " + std::to_string(Rows.size() + 1) + " of the array is not an object";
            return false;
        }
        ++Depth;
        return true;
    }
    bool end_array() override
    {
        --Depth;
        return true;
    }
    bool key(string_t& name) override
    {
        // Keys of nested objects are ignored; they must not change Key or Seen of the row's own
        // object.
        if (Depth != 2) return true;
        Key = KeyCount;
        for (size_t k = 0; k < KeyCount; ++k)
            if (name == Keys[k]) Key = k;
        if (Key == KeyCount) {
            Refuse("an unknown key \"" + name + "\"");
        } else if (Seen[Key]) {
            Refuse(std::string(Keys[Key]) + " twice");
        } else {
            Seen[Key] = true;
        }
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override
    {
        // nlohmann's message names the line and column: "... parse error at line 1, column 17: why".
        std::string what = e.what();
        size_t at = what.find(" at line ");
        Error =
            "this is not JSON: " + (at == std::string::npos ? "byte " + std::to_string(position) : what.substr(at + 4));
        return false;
    }
};

}  // namespace

std::string ReadJsonRows(const std::string& text, std::vector<JsonRow>& rows)
{
    RowsOfJson sax(rows);
    bool ok = nlohmann::json::sax_parse(text, &sax);
    // Error comes first because a handler that stops the parse also makes sax_parse return false.
    // On failure, rows still holds the objects begun before it.
    if (!sax.Error.empty()) return sax.Error;
    if (!ok) return "this is not JSON";
    return "";
}
