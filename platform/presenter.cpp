// Puts the text buffer on the terminal: the cells that changed since the last frame, with
// the shortest cursor moves and colour changes, all in one write.
#include "platform/presenter.h"

#include <time.h>

#include <cstdint>
#include <cstring>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/presenter_pen.h"
#include "platform/screen_buffer.h"
#include "platform/terminal.h"
#include "platform/terminal_io.h"
#include "platform/vga_colours.h"

namespace {

constexpr int Cells = ScreenColumns * BufferRows;

// What the terminal shows, as far as the presenter knows.
uint16_t Frame[Cells];
bool FrameKnown = false;  // false: every cell is drawn next time
bool SizeUnknown = true;  // the window size is read before the next frame
bool TooSmall = false;    // the window is smaller than the screen: the notice is shown
int WindowCols = ScreenColumns;
int WindowRows = BufferRows;
int CursorCol = 0;  // the terminal's cursor; 0 when unknown
int CursorRow = 0;
Pen CurrentPen;
bool PenKnown = false;
int CursorShown = -1;      // -1 unknown, 0 hidden, 1 shown
int CursorLook = -1;       // -1 unknown, 1 block, 2 underline
bool AlternateOn = false;  // the alternate character set is selected (within a frame)
timespec LastFrame{};

uint16_t BufferCell(int index)
{
    return static_cast<uint16_t>(TextBuffer[index * 2] | (TextBuffer[index * 2 + 1] << 8));
}

int Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

void AppendCsi(std::string& out, int n, char final)
{
    out += "\033[";
    if (n != 1) AppendNumber(out, n);
    out += final;
}

// CSI n X without the number when it is 1: the length of such a move.
int CsiCost(int n) { return 3 + (n == 1 ? 0 : Digits(n)); }

Pen PenOf(uint16_t cell) { return PenFor(static_cast<uint8_t>(cell >> 8), ActiveTraits); }

// The character a cell shows: a blank where the monochrome adapter hides it.
uint8_t ShownChar(uint16_t cell)
{
    uint8_t ch = static_cast<uint8_t>(cell);
    if (ActiveTraits.Monochrome && PenOf(cell).Hidden) return ' ';
    return ch;
}

// Outside UTF-8, the terminal's alternate-set character for a line-drawing byte, or 0.
char AlternateFor(uint8_t ch)
{
    if (ActiveTraits.Utf8) return 0;
    char letter = Cp437LineLetter(ch);
    return letter ? ActiveTraits.Acs[static_cast<unsigned char>(letter)] : 0;
}

void CloseAlternateSet(std::string& out)
{
    if (AlternateOn) {
        out += ActiveTraits.ExitAcs;
        AlternateOn = false;
    }
}

// A code page 437 character as the terminal takes it: UTF-8, or in any other locale a
// character of the alternate set or an ASCII stand-in. Never a control byte.
void AppendChar(std::string& out, uint8_t ch)
{
    if (ActiveTraits.Utf8) {
        AppendCp437AsUtf8(out, ch);
        return;
    }
    if (char shown = AlternateFor(ch)) {
        if (!AlternateOn) {
            out += ActiveTraits.EnterAcs;
            AlternateOn = true;
        }
        out += shown;
        return;
    }
    CloseAlternateSet(out);
    out += Cp437AsciiStandIn(ch);
}

void AppendGlyph(std::string& out, uint16_t cell) { AppendChar(out, ShownChar(cell)); }

// Whether the cell goes out as one printable ASCII byte of the normal character set: the
// only kind of character that REP may repeat (tmux repeats nothing else).
bool PlainAscii(uint16_t cell)
{
    uint8_t ch = ShownChar(cell);
    if (ActiveTraits.Utf8) return ch == 0 || (ch >= 32 && ch < 127);
    return AlternateFor(ch) == 0;
}

int GlyphCost(uint16_t cell)
{
    if (!ActiveTraits.Utf8) return 1;
    uint8_t ch = ShownChar(cell);
    if (ch == 0 || (ch >= 32 && ch < 127)) return 1;
    char32_t cp = Cp437ToUnicode(ch);
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
}

// Moving right along a row by writing again the cells in between, when they are shown
// already and need no colour change: the cost, or -1 when that is not possible.
int OverwriteCost(int row, int fromCol, int toCol)
{
    if (!FrameKnown || !PenKnown || toCol <= fromCol) return -1;
    int cost = 0;
    for (int c = fromCol; c < toCol; ++c) {
        uint16_t cell = Frame[(row - 1) * ScreenColumns + c - 1];
        if (cell != BufferCell((row - 1) * ScreenColumns + c - 1) || !(PenOf(cell) == CurrentPen) ||
            AlternateFor(ShownChar(cell)))
            return -1;
        cost += GlyphCost(cell);
        if (cost > 8) return -1;
    }
    return cost;
}

void AppendOverwrite(std::string& out, int row, int fromCol, int toCol)
{
    for (int c = fromCol; c < toCol; ++c)
        AppendGlyph(out, Frame[(row - 1) * ScreenColumns + c - 1]);
}

// The ways along a row: to a column (CHA), forward (CUF), over the cells in between written
// again, back by backspaces, back (CUB), to the first column by carriage return.
enum class RowMove { ToColumn, Forward, Overwrite, Backspaces, Back, Return };

// The cheapest way along the row from one column to another; appends it when out is given.
int Horizontal(std::string* out, int row, int fromCol, int toCol)
{
    if (fromCol == toCol) return 0;
    int best = 3 + Digits(toCol);
    RowMove how = RowMove::ToColumn;
    if (toCol > fromCol) {
        int n = toCol - fromCol;
        if (CsiCost(n) < best) {
            best = CsiCost(n);
            how = RowMove::Forward;
        }
        int over = OverwriteCost(row, fromCol, toCol);
        if (over >= 0 && over < best) {
            best = over;
            how = RowMove::Overwrite;
        }
    } else {
        int n = fromCol - toCol;
        if (n < best) {
            best = n;
            how = RowMove::Backspaces;
        }
        if (CsiCost(n) < best) {
            best = CsiCost(n);
            how = RowMove::Back;
        }
        if (toCol == 1 && 1 < best) {
            best = 1;
            how = RowMove::Return;
        }
    }
    if (out) {
        switch (how) {
        case RowMove::ToColumn:
            AppendCsi(*out, toCol, 'G');
            break;
        case RowMove::Forward:
            AppendCsi(*out, toCol - fromCol, 'C');
            break;
        case RowMove::Overwrite:
            AppendOverwrite(*out, row, fromCol, toCol);
            break;
        case RowMove::Backspaces:
            out->append(static_cast<size_t>(fromCol - toCol), '\b');
            break;
        case RowMove::Back:
            AppendCsi(*out, fromCol - toCol, 'D');
            break;
        case RowMove::Return:
            *out += '\r';
            break;
        }
    }
    return best;
}

// The ways to another cell: absolute (CUP); a step to the row by line feeds, down (CUD), up
// (CUU) or to the row (VPA), or none, then along the row; carriage return and line feeds,
// then along the row from the first column.
enum class CellMove { Absolute, LineFeeds, Down, Up, ToRow, AlongRow, ReturnAndLineFeeds };

// Moves the terminal's cursor to a cell by the shortest sequence.
void MoveTo(std::string& out, int col, int row)
{
    if (CursorCol == col && CursorRow == row) return;
    // Absolute: CSI row;col H, with the parts left out that default to 1.
    int best = 3 + (row == 1 && col == 1 ? 0 : Digits(row)) + (col == 1 ? 0 : 1 + Digits(col));
    CellMove how = CellMove::Absolute;
    int viaCol = 0;  // for the relative forms: the column the vertical step leaves
    if (CursorCol > 0) {
        int dy = row - CursorRow;
        int vertical = 0;
        CellMove verticalHow = CellMove::AlongRow;
        if (dy > 0) {
            vertical = dy <= 3 ? dy : CsiCost(dy);
            verticalHow = dy <= 3 ? CellMove::LineFeeds : CellMove::Down;
            if (3 + Digits(row) < vertical) {
                vertical = 3 + Digits(row);
                verticalHow = CellMove::ToRow;
            }
        } else if (dy < 0) {
            vertical = CsiCost(-dy);
            verticalHow = CellMove::Up;
            if (3 + Digits(row) < vertical) {
                vertical = 3 + Digits(row);
                verticalHow = CellMove::ToRow;
            }
        }
        int horizontal = Horizontal(nullptr, row, CursorCol, col);
        if (vertical + horizontal < best) {
            best = vertical + horizontal;
            how = verticalHow;
            viaCol = CursorCol;
        }
        if (dy > 0 && dy <= 3) {
            int cost = 1 + dy + Horizontal(nullptr, row, 1, col);
            if (cost < best) {
                best = cost;
                how = CellMove::ReturnAndLineFeeds;
            }
        }
    }
    switch (how) {
    case CellMove::Absolute:
        out += "\033[";
        if (row != 1 || col != 1) AppendNumber(out, row);
        if (col != 1) {
            out += ';';
            AppendNumber(out, col);
        }
        out += 'H';
        break;
    case CellMove::LineFeeds:
        out.append(static_cast<size_t>(row - CursorRow), '\n');
        break;
    case CellMove::Down:
        AppendCsi(out, row - CursorRow, 'B');
        break;
    case CellMove::Up:
        AppendCsi(out, CursorRow - row, 'A');
        break;
    case CellMove::ToRow:
        out += "\033[";
        AppendNumber(out, row);
        out += 'd';
        break;
    case CellMove::AlongRow:
        break;
    case CellMove::ReturnAndLineFeeds:
        out += '\r';
        out.append(static_cast<size_t>(row - CursorRow), '\n');
        Horizontal(&out, row, 1, col);
        break;
    }
    if (how != CellMove::Absolute && how != CellMove::ReturnAndLineFeeds) Horizontal(&out, row, viaCol, col);
    CursorCol = col;
    CursorRow = row;
}

void SetPen(std::string& out, const Pen& pen)
{
    AppendPenChange(out, PenKnown ? &CurrentPen : nullptr, pen, ActiveTraits);
    CurrentPen = pen;
    PenKnown = true;
}

// After a cell in the last column the cursor waits for the next character to wrap: its
// place is taken as unknown.
void Advance(int col)
{
    if (col >= ScreenColumns)
        CursorCol = CursorRow = 0;
    else
        CursorCol = col + 1;
}

void DrawRow(std::string& out, int row)
{
    int base = (row - 1) * ScreenColumns;
    int c = 1;
    while (c <= ScreenColumns) {
        uint16_t cell = BufferCell(base + c - 1);
        if (FrameKnown && Frame[base + c - 1] == cell) {
            ++c;
            continue;
        }
        // A run of equal cells up to the last one that changed.
        int runEnd = c;
        int lastChanged = c;
        while (runEnd < ScreenColumns && BufferCell(base + runEnd) == cell) {
            ++runEnd;
            if (!FrameKnown || Frame[base + runEnd - 1] != cell) lastChanged = runEnd;
        }
        MoveTo(out, c, row);
        Pen pen = PenOf(cell);
        SetPen(out, pen);
        // Blanks to the end of a row of exactly 80 columns: erase the rest of the line.
        if (runEnd == ScreenColumns && static_cast<uint8_t>(cell) == ' ' && ActiveTraits.EraseInColour &&
            !ActiveTraits.Monochrome && WindowCols == ScreenColumns && lastChanged - c + 1 > 3) {
            out += "\033[K";
            for (int k = c; k <= ScreenColumns; ++k)
                Frame[base + k - 1] = cell;
            c = ScreenColumns + 1;
            continue;
        }
        AppendGlyph(out, cell);
        Frame[base + c - 1] = cell;
        // Repeated by REP; one that would end in the next-to-last column stops a cell
        // short, since some terminals (libvterm) then wrongly wait to wrap.
        int repeatEnd = lastChanged == ScreenColumns - 1 ? lastChanged - 1 : lastChanged;
        int repeat = repeatEnd - c;
        if (repeat > 0 && ActiveTraits.Repeat && PlainAscii(cell) && CsiCost(repeat) < repeat * GlyphCost(cell)) {
            AppendCsi(out, repeat, 'b');
            for (int k = c + 1; k <= repeatEnd; ++k)
                Frame[base + k - 1] = cell;
            Advance(repeatEnd);
            c = repeatEnd + 1;
            continue;
        }
        Advance(c);
        ++c;
    }
}

// Cursor shape: a block when it reaches into the upper part of the cell, else an underline.
int LookOf(const CursorState& cursor)
{
    int height = MonochromeTerminal ? 14 : 8;
    return cursor.StartLine >= height - 3 ? 2 : 1;
}

void DrawCursor(std::string& out)
{
    const CursorState& cursor = ScreenCursor;
    bool shown = cursor.StartLine <= cursor.EndLine;
    if (!shown) return;
    int col = cursor.Col < 1 ? 1 : cursor.Col > ScreenColumns ? ScreenColumns : cursor.Col;
    int row = cursor.Row < 1 ? 1 : cursor.Row > BufferRows ? BufferRows : cursor.Row;
    MoveTo(out, col, row);
    int look = LookOf(cursor);
    if (look != CursorLook) {
        if (ActiveTraits.LinuxConsole)
            out += look == 1 ? "\033[?4c" : "\033[?2c";
        else
            out += look == 1 ? "\033[1 q" : "\033[3 q";
        CursorLook = look;
    }
    if (CursorShown != 1) {
        out += "\033[?25h";
        CursorShown = 1;
    }
}

void HideCursor(std::string& out)
{
    bool shown = ScreenCursor.StartLine <= ScreenCursor.EndLine;
    if (!shown && CursorShown != 0) {
        out += "\033[?25l";
        CursorShown = 0;
    }
}

// The notice for a window too small for the screen, centred in what there is: the size it
// has, the size needed, and the way out (the input queue ends the program on Q, Esc or
// Ctrl+C while it shows).
void DrawNotice(std::string& out)
{
    std::string lines[2];
    lines[0] = "The window is ";
    AppendNumber(lines[0], WindowCols);
    lines[0] += " x ";
    AppendNumber(lines[0], WindowRows);
    lines[0] += std::string("; ") + ProgramName + " needs at least ";
    AppendNumber(lines[0], ScreenColumns);
    lines[0] += " x ";
    AppendNumber(lines[0], BufferRows);
    lines[0] += '.';
    lines[1] = "Make the window larger, or press Q to quit.";
    out += "\033[0m\033[?25l\033[2J";
    int count = WindowRows >= 2 ? 2 : 1;
    int top = (WindowRows - count) / 2 + 1;
    for (int i = 0; i < count; ++i) {
        int len = static_cast<int>(lines[i].size());
        if (len > WindowCols) len = WindowCols;
        out += "\033[";
        AppendNumber(out, top + i);
        out += ';';
        AppendNumber(out, (WindowCols - len) / 2 + 1);
        out += 'H';
        out.append(lines[i], 0, static_cast<size_t>(len));
    }
    PenKnown = true;
    CurrentPen = Pen();
    CursorShown = 0;
    CursorCol = CursorRow = 0;
}

void Stamp() { clock_gettime(CLOCK_MONOTONIC, &LastFrame); }

bool Presentable() { return TerminalActive() && !TerminalHandedOverNow(); }

// The presenter no longer knows where the terminal's cursor is, nor its colour, character
// set, cursor shape or visibility (someone else wrote to the terminal).
void ForgetModes()
{
    CursorCol = CursorRow = 0;
    PenKnown = false;
    CursorShown = -1;
    CursorLook = -1;
    AlternateOn = false;
}

void Forget(bool cells)
{
    if (cells) {
        FrameKnown = false;
        SizeUnknown = true;
    }
    ForgetModes();
}

}  // namespace

void PresenterSetup() { SetScreenHooks(PresentScreen, Forget); }

void PresentScreen()
{
    if (!Presentable()) return;
    std::string out;
    if (TerminalTakeResize() || SizeUnknown) {
        ForgetModes();
        SizeUnknown = false;
        int cols = 0, rows = 0;
        if (TerminalSize(cols, rows) && cols > 0 && rows > 0) {
            WindowCols = cols;
            WindowRows = rows;
        } else {
            WindowCols = ScreenColumns;
            WindowRows = BufferRows;
        }
        bool small = WindowCols < ScreenColumns || WindowRows < BufferRows;
        // A resized window may hold anything: blank it all and draw every cell again.
        FrameKnown = false;
        TooSmall = small;
        if (small) {
            DrawNotice(out);
        } else {
            out += "\033[0m\033[2J";
            CurrentPen = Pen();
            PenKnown = true;
        }
    }
    if (TooSmall) {
        if (!out.empty()) TerminalWriteAll(out.data(), out.size());
        Stamp();
        return;
    }
    out.reserve(out.size() + 8192);
    HideCursor(out);
    for (int row = 1; row <= BufferRows; ++row)
        DrawRow(out, row);
    FrameKnown = true;
    CloseAlternateSet(out);
    DrawCursor(out);
    if (!out.empty()) TerminalWriteAll(out.data(), out.size());
    Stamp();
}

bool PresentNoticeShown() { return Presentable() && TooSmall; }

void PresentInvalidate() { Forget(true); }

void PresentIfDue()
{
    if (!TerminalActive()) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long ms = (now.tv_sec - LastFrame.tv_sec) * 1000 + (now.tv_nsec - LastFrame.tv_nsec) / 1000000;
    if (ms < 30) return;
    // Run on in the background after a stop, the operation looks as often whether fg has
    // brought it back, which sends no signal to a running job.
    if (!Presentable()) {
        Stamp();
        if (!TerminalRegainForeground()) return;
    }
    PresentScreen();
}

void ConsoleClear()
{
    BlankTextBuffer();
    ScreenCursor.Col = 1;
    ScreenCursor.Row = 1;
    if (!Presentable()) return;
    std::string out;
    SetPen(out, PenFor(ConsoleAttribute, ActiveTraits));
    out += "\033[2J\033[H";
    CursorCol = CursorRow = 1;
    for (int i = 0; i < Cells; ++i)
        Frame[i] = BufferCell(i);
    FrameKnown = true;
    TerminalWriteAll(out.data(), out.size());
    Stamp();
}

void ConsoleWrite(const std::string& text)
{
    if (!Presentable()) return;
    std::string out;
    SetPen(out, PenFor(ConsoleAttribute, ActiveTraits));
    for (char ch : text) {
        if (ch == '\r' || ch == '\n')
            out += ch;
        else
            AppendChar(out, static_cast<uint8_t>(ch));
    }
    CloseAlternateSet(out);
    CursorCol = CursorRow = 0;
    TerminalWriteAll(out.data(), out.size());
}
