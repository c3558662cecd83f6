// The input style and the prompted fields for text and whole numbers.
#pragma once
#include "toolkit/keyboard.h"
#include <bitset>
#include <cstdint>
#include <string>

struct InputStyleRecord {
    uint8_t BlankChar;
    bool EscapeEnds;
    bool ErrorBeep;
    bool InsertMode;
    bool CursorAtStart;
    bool AllowEmpty;
    bool RightAlignNumbers;
    bool ClearOnFirstKey;
    bool ZeroAsBlank;
    uint8_t FieldFg, FieldBg;
    uint8_t PickFg, PickBg;
    uint8_t ChoiceFg, ChoiceBg;
    uint8_t PromptFg, PromptBg;
    uint8_t FrameFg, FrameBg;
    uint8_t ErrorFg, ErrorBg;
    uint8_t ErrorRow;
    std::bitset<256> FinishKeys;
    KeyCode LastKey;
};
extern InputStyleRecord InputStyle;

enum class FieldKind { Text, WholeNumber };

void SetInputDefaults();
void AskText(uint8_t col, uint8_t row, uint8_t width, const std::string& prompt, uint8_t frame, std::string& text);
void AskNumber(uint8_t col, uint8_t row, uint8_t width, const std::string& prompt, uint8_t frame, int32_t& number,
               int32_t minimum, int32_t maximum);
void EditField(uint8_t col, uint8_t row, uint8_t width, uint8_t fg, uint8_t bg, FieldKind kind, std::string& text);
// col and row come back as the place where the field starts.
void ShowPrompt(uint8_t& col, uint8_t& row, uint8_t frame, const std::string& prompt, uint8_t width);
void InputBeep();
uint8_t ErrorRowFor(uint8_t fieldRow);

// The cursor store shared by EditField and AskChoice.
void SaveCursor();
void RestoreCursor();
