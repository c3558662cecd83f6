// LPT1 as the system's print spooler (CUPS): its default destination, one raw job per
// Print command.
#pragma once
#include <cstdint>
#include <string>

// The BIOS status byte for the default destination's printer-state.
uint8_t SpoolerStatusByte();
// The status byte for a printer-state value ("3" idle, "4" printing, "5" stopped).
uint8_t SpoolerStatusFor(const char* printerState);
bool SpoolerBeginJob();
bool SpoolerWrite(const std::string& bytes);
bool SpoolerEndJob();
