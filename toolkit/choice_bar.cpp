// The bar of word choices: one word highlighted, moved by keys and the mouse.
#include "toolkit/choice_bar.h"

#include "toolkit/fields.h"
#include "toolkit/keyboard.h"
#include "toolkit/keys.h"
#include "toolkit/screen_areas.h"
#include "toolkit/text.h"
#include "toolkit/video.h"

namespace {

// Shows a prompt with a row or column of words and moves a highlight among them until a finish key
// or Esc ends the wait. The drawing and the cursor both take their cell from WordPlace, so they
// cannot drift apart. The caller's pick follows each move at once, so it keeps the last
// highlighted word even after Esc. The cursor goes into the store shared with EditField before
// anything is drawn and comes back at the end.
struct Bar {
    std::string Choices;
    bool Vertical;
    int Col, Row;  // where word 1 goes: the column after the prompt, the prompt's row
};

// Words count from 1. With Col 10, a WordStart of 5 gives column 14; in a vertical bar at Row 5,
// word 3 goes to row 7.
void WordPlace(const Bar& bar, int i, int& col, int& row)
{
    if (bar.Vertical) {
        col = bar.Col;
        row = bar.Row + i - 1;
    } else {
        col = bar.Col + WordStart(static_cast<uint8_t>(i), bar.Choices) - 1;
        row = bar.Row;
    }
}

// Draws word i; a "_" in a word shows as a blank.
void DrawWord(const Bar& bar, int i, bool picked)
{
    std::string word = CopyWords(static_cast<uint8_t>(i), 1, bar.Choices);
    // Trimming comes before the "_" swap, so "Yes_" keeps its end blank as part of the highlight.
    while (!word.empty() && word.back() == ' ')
        word.pop_back();
    for (char& ch : word)
        if (ch == '_') ch = ' ';
    int col, row;
    WordPlace(bar, i, col, row);
    uint8_t attr =
        picked ? ColorByte(InputStyle.PickFg, InputStyle.PickBg) : ColorByte(InputStyle.ChoiceFg, InputStyle.ChoiceBg);
    // Skipped rather than cast: column 257 would wrap to 1 as a byte.
    if (col >= 1 && col <= 255 && row >= 1 && row <= 255)
        PutText(static_cast<uint8_t>(col), static_cast<uint8_t>(row), attr, word);
}

void PutCursorOn(const Bar& bar, int i)
{
    int col, row;
    WordPlace(bar, i, col, row);
    if (col >= 1 && col <= 255 && row >= 1 && row <= 255)
        CursorTo(static_cast<uint8_t>(col), static_cast<uint8_t>(row));
}

}  // namespace

void AskChoice(uint8_t col, uint8_t row, const std::string& prompt, const std::string& choices, uint8_t& pick)
{
    std::string shownPrompt = prompt.substr(0, 80);
    Bar bar{choices.substr(0, 80), false, col, row};
    if (!bar.Choices.empty() && bar.Choices[0] == '^') {
        bar.Choices.erase(0, 1);
        bar.Vertical = true;
    }
    int n = CountWords(bar.Choices);
    // Leaves pick and LastKey untouched, and returns before the cursor is saved.
    if (n < 2) return;
    SaveCursor();
    if (pick == 0 || pick > n) pick = 1;
    if (!shownPrompt.empty()) {
        PutText(col, row, ColorByte(InputStyle.PromptFg, InputStyle.PromptBg), shownPrompt);
        bar.Col = col + static_cast<int>(shownPrompt.size());
    }
    for (int i = 1; i <= n; ++i)
        DrawWord(bar, i, false);
    CursorLine();
    DrawWord(bar, pick, true);
    PutCursorOn(bar, pick);

    auto moveTo = [&](int next) {
        if (next == pick) return;
        DrawWord(bar, pick, false);
        pick = static_cast<uint8_t>(next);
        DrawWord(bar, pick, true);
        PutCursorOn(bar, pick);
    };

    KeyCode key = 0;
    for (;;) {
        key = NextKey();
        // Tested before the moves, so a finish key that is also a move key ends the choice.
        if (InputStyle.FinishKeys.test(key)) break;
        KeyCode k = key >= 'a' && key <= 'z' ? static_cast<KeyCode>(key - 32) : key;
        if (k == Key::Esc) {
            if (InputStyle.EscapeEnds) break;
        } else if (k == Key::Space || k == Key::Tab || k == Key::Down || k == Key::Right) {
            // Keys wrap while mouse moves stop at the ends: of three words, Right on word 3 goes
            // to word 1, MouseRight stays.
            moveTo(pick < n ? pick + 1 : 1);
        } else if (k == Key::ShiftTab || k == Key::Up || k == Key::Left) {
            moveTo(pick > 1 ? pick - 1 : n);
        } else if (k == Key::MouseRight && !bar.Vertical) {
            moveTo(pick < n ? pick + 1 : n);
        } else if (k == Key::MouseLeft && !bar.Vertical) {
            moveTo(pick > 1 ? pick - 1 : 1);
        } else if (k == Key::MouseDown && bar.Vertical) {
            moveTo(pick < n ? pick + 1 : n);
        } else if (k == Key::MouseUp && bar.Vertical) {
            moveTo(pick > 1 ? pick - 1 : 1);
        }
    }
    InputStyle.LastKey = key;
    RestoreCursor();
}
