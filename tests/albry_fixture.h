// Shared pieces of the albry screen tests: small collections written into a temporary
// directory, albry started there on the screen harness, keys as a terminal sends them, and the
// data file read back.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "collection/disc_record.h"
#include "platform/codepage.h"
#include "platform/text_encoding.h"
#include "tests/harness/screen_harness.h"
#include "toolkit/colours.h"

namespace albry_test {

// Keys as an xterm sends them.
inline const std::string KeyEnter = "\r";
inline const std::string KeyTab = "\t";
inline const std::string KeyBackspace = "\x7f";
inline const std::string KeyUp = "\x1b[A";
inline const std::string KeyDown = "\x1b[B";
inline const std::string KeyRight = "\x1b[C";
inline const std::string KeyLeft = "\x1b[D";
inline const std::string KeyHome = "\x1b[H";
inline const std::string KeyEnd = "\x1b[F";
inline const std::string KeyDel = "\x1b[3~";
inline const std::string KeyAltD = "\x1b"
                                   "d";

// The picks of the command bar, in order.
inline const std::vector<std::string> CommandWords = {"Show", "Add",  "Edit", "Delete", "Sort", "List",
                                                      "Pack", "Help", "Find", "Print",  "Quit"};

// A record built from scratch (all bytes zero, then the fields).
inline DiscRecord MakeRecord(int16_t recNo, const std::string& artist, const std::string& title, char type = 'C',
                             std::initializer_list<std::string> notes = {})
{
    DiscRecord r;
    std::memset(&r, 0, sizeof r);
    r.RecNo = recNo;
    SetText(r.Artist, artist);
    SetText(r.Title, title);
    r.MediaType = static_cast<uint8_t>(type);
    int i = 0;
    for (const std::string& note : notes) {
        if (i < 4) SetText(r.Notes[i++], note);
    }
    return r;
}

// Records 1..n numbered by position: "Artist i" / "Title i".
inline std::vector<DiscRecord> NumberedRecords(int n)
{
    std::vector<DiscRecord> records;
    for (int i = 1; i <= n; ++i)
        records.push_back(
            MakeRecord(static_cast<int16_t>(i), "Artist " + std::to_string(i), "Title " + std::to_string(i), 'A'));
    return records;
}

inline std::string RecordBytes(const std::vector<DiscRecord>& records)
{
    std::string bytes;
    for (const DiscRecord& r : records)
        bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    return bytes;
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

inline std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the records as dir/name (ALBRY.DAT unless another spelling is wanted).
inline void WriteCollection(const std::string& dir, const std::vector<DiscRecord>& records,
                            const std::string& name = "ALBRY.DAT")
{
    WriteFileBytes(dir + "/" + name, RecordBytes(records));
}

// The whole records of dir/name.
inline std::vector<DiscRecord> ReadCollection(const std::string& dir, const std::string& name = "ALBRY.DAT")
{
    std::string bytes = ReadFileBytes(dir + "/" + name);
    std::vector<DiscRecord> records(bytes.size() / sizeof(DiscRecord));
    if (!records.empty()) std::memcpy(records.data(), bytes.data(), records.size() * sizeof(DiscRecord));
    return records;
}

// Text of a UTF-8 row, columns from..to (1-based, inclusive); the screens here are ASCII
// except for frame and bar characters, which are counted as one column each.
inline std::string Cols(Terminal* term, int row, int from, int to)
{
    std::string out;
    for (int col = from; col <= to; ++col) {
        uint32_t c = CellChar(term, col, row);
        AppendUtf8(out, c == 0 ? U' ' : c);
    }
    return out;
}

// Columns that a UTF-8 text takes: one per character.
inline int TextColumns(const std::string& text)
{
    int n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

// Whether the (UTF-8) text stands on the row starting at the column.
inline bool TextAt(Terminal* term, int col, int row, const std::string& text)
{
    return Cols(term, row, col, col + TextColumns(text) - 1) == text;
}

// Whether every cell of the columns has the colours.
inline bool ColoursAt(Terminal* term, int from, int to, int row, int fg, int bg)
{
    for (int col = from; col <= to; ++col)
        if (CellFg(term, col, row) != fg || CellBg(term, col, row) != bg) return false;
    return true;
}

inline bool RowBlank(Terminal* term, int row, int from = 1, int to = 80)
{
    return Cols(term, row, from, to) == std::string(static_cast<size_t>(to - from + 1), ' ');
}

// Waits until the text stands at (col, row).
inline bool WaitForTextAt(Terminal* term, int col, int row, const std::string& text, int timeoutMs = 15000)
{
    return WaitUntil(
        term, [&] { return TextAt(term, col, row, text); }, timeoutMs);
}

// Waits until the text stands at (col, row) on a screen drawn whole: for a text that albry
// shows while it waits for a key, before checks of other parts of the same screen.
inline bool WaitForDrawnTextAt(Terminal* term, int col, int row, const std::string& text, int timeoutMs = 15000)
{
    return WaitUntilDrawn(
        term, [&] { return TextAt(term, col, row, text); }, timeoutMs);
}

// A lone Esc, taken by the program as the Esc key (SendLoneEsc; StartAlbry sets the delay).
inline void SendEsc(Terminal* term) { EXPECT_TRUE(SendLoneEsc(term)) << "the Esc was not taken alone"; }

inline int HighlightedCommand(Terminal* term);

// The command bar: "Do which? " at column 8 of row 23, all the words from column 18 and one
// of them highlighted. A frame larger than the pseudo-terminal's buffer arrives in pieces,
// so a bar seen only in part may still be missing the highlight.
inline bool AtCommandBar(Terminal* term)
{
    return TextAt(term, 8, 23, "Do which? Show Add Edit Delete Sort List Pack Help Find Print Quit") &&
           HighlightedCommand(term) != 0;
}
// The bar on a screen drawn whole, so that the rows after it (the status line) and any
// change to the rows above it that the bar outlived (Help and Print leave it standing)
// are there too.
inline bool WaitForCommandBar(Terminal* term, int timeoutMs = 15000)
{
    return WaitUntilDrawn(
        term, [&] { return AtCommandBar(term); }, timeoutMs);
}

// The column of command word k (1-based) on row 23.
inline int CommandColumn(int k)
{
    int col = 18;
    for (int i = 1; i < k; ++i)
        col += static_cast<int>(CommandWords[static_cast<size_t>(i - 1)].size()) + 1;
    return col;
}

// The command highlighted on the bar (light blue on black), 0 when none is.
inline int HighlightedCommand(Terminal* term)
{
    for (int k = 1; k <= 11; ++k)
        if (CellFg(term, CommandColumn(k), 23) == LightBlue) return k;
    return 0;
}

// Picks command k on a bar that highlights command `from`: moves right and presses Enter.
inline void PickCommand(Terminal* term, int k)
{
    ASSERT_TRUE(WaitForCommandBar(term)) << ScreenText(term);
    int from = HighlightedCommand(term);
    ASSERT_NE(from, 0) << ScreenText(term);
    std::string keys;
    for (int i = from; i != k; i = i % 11 + 1)
        keys += KeyRight;
    SendKeys(term, keys + KeyEnter);
}

// Starts albry in dir and waits for the first command bar (when waitForBar).
inline Terminal* StartAlbry(const std::string& dir, std::vector<std::string> env = {}, bool waitForBar = true,
                            std::vector<std::string> args = {}, std::function<void()> inChild = nullptr)
{
    LaunchOptions options;
    options.Program = BinPath("albry");
    options.Args = std::move(args);
    options.Directory = dir;
    options.InChild = std::move(inChild);
    // The machine's own printers (a spooler, /dev/lp0) never take part unless a test asks.
    bool printerGiven = false;
    for (const std::string& e : env)
        printerGiven = printerGiven || e.rfind("ALBRY_PRINTER=", 0) == 0;
    if (!printerGiven) env.push_back("ALBRY_PRINTER=/dev/null");
    env.push_back("ESCDELAY=25");
    env.push_back("COLORTERM=");  // indexed colours, which the checks compare
    options.Env = std::move(env);
    Terminal* term = StartProgram(options);
    if (waitForBar) {
        EXPECT_TRUE(WaitForCommandBar(term)) << ScreenText(term);
    }
    return term;
}

// Picks Quit and waits for albry to end; returns its exit code.
inline int QuitAlbry(Terminal* term)
{
    PickCommand(term, 11);
    EXPECT_TRUE(WaitExit(term)) << ScreenText(term);
    return ExitCode(term);
}

// A fresh temporary directory, removed at the end of the test.
struct TempDir {
    std::string Path;
    explicit TempDir(const std::string& tag) : Path(MakeTempDir(tag)) {}
    ~TempDir()
    {
        std::string cmd = "rm -rf '" + Path + "'";
        if (std::system(cmd.c_str()) != 0) {}
    }
    std::string File(const std::string& name) const { return Path + "/" + name; }
};

}  // namespace albry_test
