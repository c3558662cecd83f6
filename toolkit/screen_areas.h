// Screen areas and cursor: saved strips, cursor position and shape, one-line messages.
#pragma once
#include "toolkit/keyboard.h"
#include <cstdint>
#include <string>

extern uint8_t ScreenRows;
extern uint16_t StartTextMode;
extern uint8_t StartCursorStart;
extern uint8_t StartCursorEnd;

// The buffer holds (y2 - y1 + 1) * (x2 - x1 + 1) * 2 bytes, row after row.
void SaveRows(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t* buffer);
void RestoreRows(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, const uint8_t* buffer);
void CursorTo(uint8_t col, uint8_t row);
void ReadCursor(uint8_t& col, uint8_t& row, uint8_t& startLine, uint8_t& endLine);
void SetCursorShape(uint8_t startLine, uint8_t endLine);
void CursorBlock();
void CursorLine();
void CursorOff();
void FlashMessage(uint8_t col, uint8_t row, uint8_t fg, uint8_t bg, const std::string& text, KeyCode& key);
void ScreenSetup();
void ScreenRestore();
