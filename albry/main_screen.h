// The main screen, the status line and the record card.
#pragma once
#include "toolkit/colours.h"
#include <cstdint>
#include <string>

void DrawMainScreen();
void OpenCollection();
void DrawStatusLine();
// Blanks the command area, rows 21..23 inside the frame, on black.
void ClearCommandArea(uint8_t fg = LightGrey);
void ShowRecord(int32_t n);
// The same for CurrentRecord, already read from position n.
void ShowRecordAsRead(int32_t n);
void ShowMediaType(uint8_t letter);
std::string TwoDigits(int n);
std::string ClockText();
std::string DateText();
// The same texts for a given time and date (hour 0..23, full year).
std::string ClockTextFor(int hour, int minute);
std::string DateTextFor(int year, int month, int day);
