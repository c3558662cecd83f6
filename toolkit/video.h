// Video output: coloured text, blanked areas and frames written into the text buffer.
// Column before row, 1-based. No clipping: text runs on into the next row; cells outside
// the buffer are never written.
#pragma once
#include <cstdint>
#include <string>

extern uint16_t VideoSegment;  // 0xB800 colour, 0xB000 monochrome
extern uint8_t SnowSafe;       // always 0: there is no retrace to wait for
extern uint8_t* WriteTarget;   // cell (1,1)

uint8_t ColorByte(uint8_t fg, uint8_t bg);
// n copies of ch; 0 gives "", above 80 a single ch.
std::string RepeatChar(uint8_t n, char ch);
void PutText(uint8_t col, uint8_t row, uint8_t attribute, const std::string& text);
void WriteChars(uint8_t col, uint8_t row, const std::string& text);
void PaintAttr(uint8_t col, uint8_t row, uint8_t attribute, uint16_t n);
void PaintText(uint8_t col, uint8_t row, uint8_t fg, uint8_t bg, const std::string& text);
void PaintCentered(uint8_t row, uint8_t fg, uint8_t bg, const std::string& text);
void BlankArea(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t fg, uint8_t bg);
void DrawFrame(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t fg, uint8_t bg, int16_t style);
void DrawFilledFrame(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t fg, uint8_t bg, int16_t style);
void DetectVideo();
bool HasEgaOrVga();

// Byte offset of cell (col,row) from WriteTarget; may lie outside the buffer.
long CellOffset(long col, long row);
// Bytes from WriteTarget to the end of the buffer: offsets 0 .. CellLimit() - 1 are cells.
long CellLimit();
