// File and printer checks.
#pragma once
#include <cstdint>
#include <string>

extern uint8_t PrinterNumber;

bool FileFound(const std::string& name);
// 0 ready, 1 out of paper, 2 off line, 3 busy, 4 error.
uint8_t PrinterState();
bool PrinterReady();
void PrinterReset();
// Maps a BIOS printer status byte to the state code.
uint8_t PrinterStateFor(uint8_t status);
void ChecksSetup();
