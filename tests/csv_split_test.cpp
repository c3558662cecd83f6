// The import's CSV reader: rows as RFC 4180 has them, strict about quotes, with the line each
// starts on; and the same rows, or the same refusal, wherever the text is cut into blocks.
#include <gtest/gtest.h>

#include "exchange/csv_input.h"
#include "tests/csv_split_in_two.h"

namespace {

// One expected or produced row: the line it starts on and its kept fields. The defaulted equality
// lets whole vectors of rows be compared at once.
struct Row {
    long Line;
    std::vector<std::string> Fields;
    bool operator==(const Row&) const = default;
};

// Rows and refusal stand side by side because rows completed before an error still count.
struct Outcome {
    std::vector<Row> Rows;
    std::string Error;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o)
{
    for (const Row& r : o.Rows) {
        out << r.Line << ":";
        for (const std::string& f : r.Fields)
            out << " [" << f << "]";
        out << "\n";
    }
    return out << "error: " << o.Error;
}

// Only the first count rows belong to this batch, since the vector is reused between blocks. Rows
// are appended, so a second call continues the first. Each row's Count must not exceed its Fields
// size, which holds only for rows within MaxRowFields.
void Take(const std::vector<CsvRow>& rows, size_t count, Outcome& o)
{
    for (size_t i = 0; i < count; ++i)
        o.Rows.push_back(
            {rows[i].Line, {rows[i].Fields.begin(), rows[i].Fields.begin() + static_cast<long>(rows[i].Count)}});
}

// The text in two blocks, cut at cut, as the file's reading hands them over.
Outcome SplitInTwo(const std::string& text, size_t cut, char delim)
{
    Outcome o;
    o.Error = SplitCsvInTwo(text, cut, delim, [&o](const std::vector<CsvRow>& rows, size_t count) {
                  Take(rows, count, o);
              }).Error;
    return o;
}

struct Case {
    const char* Name;
    std::string Text;
    char Delim;
    std::vector<Row> Rows;
    std::string Error;  // the start of the refusal, or ""
};

const Case Cases[] = {
    {"CrLfAndLf", "a,b\r\nc,d\n", ',', {{1, {"a", "b"}}, {2, {"c", "d"}}}, ""},
    {"QuotedDelimiterAndDoubledQuotes", "\"x,\"\"y\"\"\",z\n", ',', {{1, {"x,\"y\"", "z"}}}, ""},
    {"BlankLinesLeftOutButCounted", "a\r\r\n\nb\n", ',', {{1, {"a"}}, {4, {"b"}}}, ""},
    {"LoneCrEndsARow", "a\rb", ',', {{1, {"a"}}, {2, {"b"}}}, ""},
    {"LineBreaksInsideQuotes",
     "\"multi\r\nline\r\",2\r\nnext\n",
     ',',
     {{1, {"multi\r\nline\r", "2"}}, {4, {"next"}}},
     ""},
    {"LastRowWithoutABreakAndEmptyFields", "a,b,\n,\n\"\"", ',', {{1, {"a", "b", ""}}, {2, {"", ""}}, {3, {""}}}, ""},
    {"BlanksArePartOfTheField", "  a  , b \n", ',', {{1, {"  a  ", " b "}}}, ""},
    {"OtherDelimiter", "a;b,c\tq\n", ';', {{1, {"a", "b,c\tq"}}}, ""},
    {"Tab", "a\t\"b\tc\"\n", '\t', {{1, {"a", "b\tc"}}}, ""},
    {"QuoteInsideAField", "ok\na\"b,c\n", ',', {{1, {"ok"}}}, "line 2: this is not CSV"},
    {"TextAfterAClosingQuote", "x\n\"ab\"c\n", ',', {{1, {"x"}}}, "line 2: this is not CSV"},
    {"BlankBeforeAQuote", " \"a\"\n", ',', {}, "line 1: this is not CSV"},
    {"QuoteNeverClosed", "x\n\"open\n\nmore,lines\n", ',', {{1, {"x"}}}, "line 2: a quoted field is never closed"},
    {"NulByte", std::string("x\ny,a\0b\n", 8), ',', {{1, {"x"}}}, "line 2: a NUL byte"},
};

class CsvSplitCases : public ::testing::TestWithParam<Case> {};

TEST_P(CsvSplitCases, SameRowsWholeOrCutAnywhere)
{
    const Case& c = GetParam();
    // Both ends are included, so either block may be empty. The cuts between also part a CR from
    // its LF and a doubled quote in the middle.
    for (size_t cut = 0; cut <= c.Text.size(); ++cut) {
        Outcome o = SplitInTwo(c.Text, cut, c.Delim);
        EXPECT_EQ(o.Rows, c.Rows) << "cut at " << cut << ":\n" << o;
        // Compares only the start of the refusal. An empty expected text matches anything, so the
        // next check is what catches an unexpected error.
        EXPECT_EQ(o.Error.rfind(c.Error, 0), 0u) << "cut at " << cut << ":\n" << o;
        EXPECT_EQ(o.Error.empty(), c.Error.empty()) << "cut at " << cut << ":\n" << o;
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, CsvSplitCases, ::testing::ValuesIn(Cases),
                         [](const auto& p) { return std::string(p.param.Name); });

// Fields past the kept number are counted, not kept; a row past the bound is refused.
TEST(CsvSplit, WideAndLongRows)
{
    std::vector<CsvRow> rows;
    CsvSplit split;
    split.Rows = &rows;
    // n delimiters make n + 1 fields, so MaxRowFields + 5 commas give a Count of MaxRowFields + 6.
    std::string wide(MaxRowFields + 5, ',');
    SplitCsvRows(wide + "\n", true, ',', split);
    ASSERT_EQ(split.Count, 1u);
    EXPECT_EQ(rows[0].Count, MaxRowFields + 6);
    EXPECT_EQ(rows[0].Fields.size(), MaxRowFields);

    CsvSplit longer;
    longer.Rows = &rows;
    // The x's alone reach MaxRowBytes and the quotes take the row past it. The short row before it
    // is still delivered.
    SplitCsvRows("a\n\"" + std::string(MaxRowBytes, 'x') + "\"\n", true, ',', longer);
    EXPECT_EQ(longer.Count, 1u);
    EXPECT_EQ(longer.Error, "line 2: a row longer than 1048576 bytes");
}

}  // namespace
