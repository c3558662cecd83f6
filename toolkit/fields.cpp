// The input style and the prompted fields for text and whole numbers.
#include "toolkit/fields.h"

#include <climits>

#include "platform/keyboard.h"
#include "toolkit/keys.h"
#include "toolkit/screen_areas.h"
#include "toolkit/text.h"
#include "toolkit/video.h"

// Draws prompts, edits one-line fields and turns entries into whole numbers, all steered by this
// shared style record. AskText and AskNumber call ShowPrompt, which moves their col and row to the
// start of the field, and then EditField, which works on a copy and stores it when the entry is
// accepted. EditField leaves the ending key in LastKey, by which AskNumber tells Esc from an
// entry. The record starts zeroed, with Esc not ending a field and no finish keys set, so
// SetInputDefaults belongs before the first prompt.
InputStyleRecord InputStyle{};

namespace {

// One place, not a stack: a second SaveCursor before RestoreCursor overwrites the first position
// and shape.
struct SavedCursor {
    uint8_t Col = 1, Row = 1, StartLine = 6, EndLine = 7;
};
SavedCursor CursorStore;

// The field and the cursor: E followed by BlankChar up to the width, in one PutText.
void DrawField(uint8_t col, uint8_t row, uint8_t width, uint8_t attr, const std::string& text)
{
    // The cut comes first, or the unsigned width - shown.size() below would wrap to a huge count.
    std::string shown = text.substr(0, width);
    shown.append(width - shown.size(), static_cast<char>(InputStyle.BlankChar));
    PutText(col, row, attr, shown);
}

// p is the cursor position from 1. A sign passes at position 1 even before another sign, so
// inserting can give "+-5"; ParseNumber then refuses the whole text.
bool Accepted(FieldKind kind, KeyCode key, int p)
{
    if (kind == FieldKind::Text) return key >= 32 && key <= 126;
    if (key >= '0' && key <= '9') return true;
    return (key == '+' || key == '-') && p == 1;
}

// Optional sign, then at least one digit, nothing else, within 32 bits.
bool ParseNumber(const std::string& text, int32_t& value)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Empty text and a lone sign end here.
    if (i == text.size()) return false;
    long long n = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        n = n * 10 + (text[i] - '0');
        // Checked at each digit, so a long entry cannot overflow n. 2147483648 itself passes, as
        // -2147483648 is valid; the test after the loop refuses it without the minus. On failure
        // value stays as it was.
        if (n > 2147483648LL) return false;
    }
    if (negative) n = -n;
    if (n < INT32_MIN || n > INT32_MAX) return false;
    value = static_cast<int32_t>(n);
    return true;
}

}  // namespace

void SetInputDefaults()
{
    bool mono = VideoSegment == 0xB000;
    // Kept across the reset, so a caller can still ask which key ended the last field.
    KeyCode last = InputStyle.LastKey;
    InputStyle = InputStyleRecord{};
    InputStyle.LastKey = last;
    InputStyle.BlankChar = 250;
    InputStyle.EscapeEnds = true;
    InputStyle.ErrorBeep = true;
    InputStyle.InsertMode = false;
    InputStyle.CursorAtStart = false;
    InputStyle.AllowEmpty = true;
    InputStyle.RightAlignNumbers = false;
    InputStyle.ClearOnFirstKey = false;
    InputStyle.ZeroAsBlank = true;
    InputStyle.FieldFg = 0;
    InputStyle.FieldBg = 7;
    InputStyle.PickFg = mono ? 15 : 0;
    InputStyle.PickBg = mono ? 0 : 7;
    InputStyle.ChoiceFg = 7;
    InputStyle.ChoiceBg = 0;
    InputStyle.PromptFg = 15;
    InputStyle.PromptBg = 0;
    InputStyle.FrameFg = 15;
    InputStyle.FrameBg = 0;
    InputStyle.ErrorFg = mono ? 15 : 12;
    InputStyle.ErrorBg = 0;
    InputStyle.ErrorRow = 0;
    // Esc is left out on purpose of this set: EscapeEnds governs it, and a finish key is tested
    // before that flag.
    InputStyle.FinishKeys.reset();
    InputStyle.FinishKeys.set(Key::Enter);
    InputStyle.FinishKeys.set(Key::LeftButton);
}

void InputBeep()
{
    if (InputStyle.ErrorBeep) Bell();
}

// A set ErrorRow on the screen wins. Otherwise the message goes under the field, or above it on
// the last row: with 25 rows, field row 10 gives 11 and row 25 gives 24.
uint8_t ErrorRowFor(uint8_t fieldRow)
{
    int rows = ScreenRows ? ScreenRows : 25;
    if (InputStyle.ErrorRow >= 1 && InputStyle.ErrorRow <= rows) return InputStyle.ErrorRow;
    return static_cast<uint8_t>(fieldRow >= rows ? fieldRow - 1 : fieldRow + 1);
}

void SaveCursor() { ReadCursor(CursorStore.Col, CursorStore.Row, CursorStore.StartLine, CursorStore.EndLine); }

void RestoreCursor()
{
    CursorTo(CursorStore.Col, CursorStore.Row);
    SetCursorShape(CursorStore.StartLine, CursorStore.EndLine);
}

// In a frame, a prompt starting with "^" sits on the top edge and one starting with "_" on the
// bottom edge; any other prompt stands before the field. Without a frame the mark is printed as
// ordinary text.
void ShowPrompt(uint8_t& col, uint8_t& row, uint8_t frame, const std::string& prompt, uint8_t width)
{
    int x = col, y = row;
    int rows = ScreenRows ? ScreenRows : 25;
    int top = frame > 0 ? y - 1 : y;
    // A framed field on row 1 would have its top edge on row 0, so it moves to row 2.
    if (top < 1 || top > rows) y = 2;
    if (x < 1) x = 2;
    std::string text = prompt;
    enum { None, Top, Bottom } mark = None;
    if (frame > 0 && text.size() > 1 && (text[0] == '^' || text[0] == '_')) {
        mark = text[0] == '^' ? Top : Bottom;
        text.erase(0, 1);
    }
    int l = static_cast<int>(text.size());
    // Distance from the left edge to the right edge of the frame. Prompt 10 and width 5 give 16
    // side by side, leaving 15 cells inside, or 11 when the prompt is on an edge.
    int fs = mark != None ? (l > width ? l : width) + 1 : width + l + 1;
    // With fs 16, column 70 moves back to 65, and with a frame to 64, which puts the right edge on
    // column 80.
    if (x + fs - 1 > 80) x = 81 - fs;
    // A frame keeps its right edge on the screen.
    if (frame > 0 && x + fs > 80) x = 80 - fs;
    if (x < 1) x = 1;
    if (frame > 0) DrawFilledFrame(x, y - 1, x + fs, y + 1, InputStyle.FrameFg, InputStyle.FrameBg, frame);
    if (!text.empty()) {
        uint8_t attr = ColorByte(InputStyle.PromptFg, InputStyle.PromptBg);
        if (mark == Top)
            PutText(static_cast<uint8_t>(x + 1), static_cast<uint8_t>(y - 1), attr, text);
        else if (mark == Bottom)
            PutText(static_cast<uint8_t>(x + fs - l), static_cast<uint8_t>(y + 1), attr, text);
        else
            PutText(static_cast<uint8_t>(frame > 0 ? x + 1 : x), static_cast<uint8_t>(y), attr, text);
    }
    int start = mark != None ? x + 1 : frame > 0 ? x + l + 1 : x + l;
    // Capped so that a long prompt cannot wrap the column round to the left.
    col = static_cast<uint8_t>(start > 255 ? 255 : start);
    row = static_cast<uint8_t>(y);
}

void EditField(uint8_t col, uint8_t row, uint8_t width, uint8_t fg, uint8_t bg, FieldKind kind, std::string& text)
{
    int c = col >= 1 && col <= 80 ? col : 1;
    int r = row >= 1 && row <= 25 ? row : 1;
    int w = width;
    // The field stops at column 80: from column 70, a width of 20 becomes 11.
    if (c + w - 1 > 80) w = 81 - c;
    std::string e = text.substr(0, static_cast<size_t>(w));
    auto len = [&] { return static_cast<int>(e.size()); };
    // Cursor position from 1, at most one past the text and never past the last cell: in width 4,
    // "ab" starts at 3 and "abcd" at 4. The edits below keep to this range, which makes p - 1 a
    // valid index.
    int p;
    if (InputStyle.CursorAtStart)
        p = 1;
    else
        p = len() < w ? len() + 1 : w;
    // A width of 0 would give 0 here.
    if (p < 1) p = 1;
    bool insert = InputStyle.InsertMode;

    SaveCursor();
    if (insert)
        CursorBlock();
    else
        CursorLine();
    uint8_t attr = ColorByte(fg, bg);
    auto redraw = [&] {
        DrawField(static_cast<uint8_t>(c), static_cast<uint8_t>(r), static_cast<uint8_t>(w), attr, e);
        CursorTo(static_cast<uint8_t>(c + p - 1), static_cast<uint8_t>(r));
    };
    redraw();

    bool first = true;
    bool done = false;
    KeyCode key = 0;
    while (!done) {
        key = NextKey();
        // Comes before the editing keys, so a finish key loses its editing meaning. Esc in the set
        // ends the field without storing the copy.
        if (InputStyle.FinishKeys.test(key)) {
            done = true;
            if (key != Key::Esc) text = e;
        } else if (key == Key::Right || key == Key::MouseRight) {
            if (p < w && p <= len()) ++p;
        } else if (key == Key::Left || key == Key::MouseLeft) {
            if (p > 1) --p;
        } else if (key == Key::Home) {
            p = 1;
        } else if (key == Key::End) {
            if (p < w) p = len() < w ? len() + 1 : w;
        } else if (key == Key::Ins) {
            insert = !insert;
            if (insert)
                CursorBlock();
            else
                CursorLine();
        } else if (key == Key::Del) {
            if (p <= len()) e.erase(static_cast<size_t>(p - 1), 1);
        } else if (key == Key::Backspace) {
            if (p > 1) {
                --p;
                e.erase(static_cast<size_t>(p - 1), 1);
            }
        } else if (key == Key::AltD) {
            e.clear();
            p = 1;
        } else if (key == Key::Esc) {
            if (InputStyle.EscapeEnds)
                done = true;
            else
                InputBeep();
        } else if (key == Key::Enter) {
            done = true;
            text = e;
        } else if (KeyTyped && kind != FieldKind::Text) {
            // Skipping the rest of the loop also leaves first set, so ClearOnFirstKey still
            // applies to the next key.
            continue;  // a typed letter beyond ASCII is no key in a number field
        } else if (KeyTyped && TypedChar == 0) {
            InputBeep();  // a character the code page lacks, or bytes that are not text
        } else if (KeyTyped || Accepted(kind, key, p)) {
            // Applies if typing is the very first action; after a cursor key the old text stays
            // and can be edited.
            if (first && InputStyle.ClearOnFirstKey) {
                e.clear();
                p = 1;
            }
            char ch = static_cast<char>(KeyTyped ? TypedChar : key);
            // A full field takes no insertion. Overwriting keeps replacing the last cell: in width
            // 3, "abc" with the cursor on c becomes "abx", then "aby".
            if (insert) {
                if (len() < w) {
                    e.insert(static_cast<size_t>(p - 1), 1, ch);
                    if (p < w) ++p;
                }
            } else if (p <= len()) {
                e[static_cast<size_t>(p - 1)] = ch;
                if (p < w) ++p;
            } else if (len() < w) {
                e.push_back(ch);
                if (p < w) ++p;
            }
        } else if (key == Key::MouseUp || key == Key::MouseDown) {
            // mouse up and down mean nothing in a field
        } else {
            InputBeep();
        }
        first = false;
        if (!done) redraw();
    }
    InputStyle.LastKey = key;

    // Draws text, not the copy, so after Esc the old value is back on the screen. Right-aligned in
    // width 6, "42" follows four blanks.
    if (InputStyle.RightAlignNumbers && kind == FieldKind::WholeNumber) {
        std::string shown(static_cast<size_t>(w), static_cast<char>(InputStyle.BlankChar));
        std::string s = text.substr(0, static_cast<size_t>(w));
        shown.replace(static_cast<size_t>(w) - s.size(), s.size(), s);
        PutText(static_cast<uint8_t>(c), static_cast<uint8_t>(r), attr, shown);
    } else {
        DrawField(static_cast<uint8_t>(c), static_cast<uint8_t>(r), static_cast<uint8_t>(w), attr, text);
    }
    RestoreCursor();
}

void AskText(uint8_t col, uint8_t row, uint8_t width, const std::string& prompt, uint8_t frame, std::string& text)
{
    ShowPrompt(col, row, frame, prompt.substr(0, 80), width);
    EditField(col, row, width, InputStyle.FieldFg, InputStyle.FieldBg, FieldKind::Text, text);
}

void AskNumber(uint8_t col, uint8_t row, uint8_t width, const std::string& prompt, uint8_t frame, int32_t& number,
               int32_t minimum, int32_t maximum)
{
    // A maximum of 0 means no upper limit: 5 and 0 allow 5 to INT32_MAX. A number outside the
    // limits becomes the minimum before editing starts, and keeps it if the user leaves with Esc.
    if (maximum == 0) maximum = INT32_MAX;
    if (minimum > maximum) minimum = -INT32_MAX;
    if (number < minimum || number > maximum) number = minimum;
    std::string t = number == 0 && InputStyle.ZeroAsBlank ? std::string() : NumText(number).substr(0, 80);
    ShowPrompt(col, row, frame, prompt.substr(0, 80), width);
    uint8_t errorRow = ErrorRowFor(row);
    for (;;) {
        EditField(col, row, width, InputStyle.FieldFg, InputStyle.FieldBg, FieldKind::WholeNumber, t);
        // An emptied field leaves number as it was, not 0: clearing 7 and pressing Enter still
        // returns 7.
        if ((InputStyle.LastKey == Key::Esc && InputStyle.EscapeEnds) || (t.empty() && InputStyle.AllowEmpty)) return;
        int32_t value = 0;
        KeyCode key = 0;
        if (!ParseNumber(t, value)) {
            InputBeep();
            FlashMessage(1, errorRow, InputStyle.ErrorFg, InputStyle.ErrorBg,
                         FitCenter("Invalid number - press any key", 76, ' '), key);
        } else if (value < minimum || value > maximum) {
            InputBeep();
            FlashMessage(3, errorRow, 14, InputStyle.ErrorBg,
                         FitCenter("Entry must be in the range of " + NumText(minimum) + " to " + NumText(maximum) +
                                       " - press any key ",
                                   76, ' '),
                         key);
        } else {
            number = value;
            return;
        }
        // Esc at the message brings the last valid number back; after another key the refused text
        // stays for correction.
        if (key == Key::Esc) t = NumText(number);
    }
}
