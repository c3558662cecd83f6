// The parallel port's and the spooler's status turned into the BIOS status byte.
#include <gtest/gtest.h>

#include "platform/printer.h"
#include "platform/printer_spooler.h"
#include "toolkit/checks.h"

namespace {

TEST(PrinterStatusTest, LpStatusRegisterToBiosByte)
{
    // The lp driver's bits: 80h set when not busy, 40h acknowledge (low active), 20h paper
    // out, 10h selected, 08h error (low active); bits 0..2 and above 7 mean nothing.
    struct Case {
        int raw;
        bool timedOut;
        uint8_t bios;
        uint8_t code;
    } cases[] = {
        {0xD8, false, 0x90, 0},                                // idle, on line
        {0x98, false, 0xD0, 0},                                // acknowledging: still ready
        {0xDF, false, 0x90, 0},                                // reserved low bits
        {0x1D8, false, 0x90, 0},                               // bits above the byte
        {-256 | 0xD8, false, 0x90, 0}, {0xD8, true, 0x91, 0},  // a write that timed out sets bit 0 only
        {0x58, false, 0x10, 3},                                // busy
        {0x18, false, 0x50, 3},                                // busy and acknowledging
        {0xF8, false, 0xB0, 1},                                // paper out
        {0x78, false, 0x30, 1},                                // paper out and busy
        {0xC8, false, 0x80, 2},                                // not selected
        {0x00, false, 0x48, 2},                                // nothing connected
        {0xD0, false, 0x98, 4},                                // error line low
        {0x50, false, 0x18, 3},                                // busy is tested before error
    };
    for (const Case& c : cases) {
        uint8_t bios = StatusByteFromLp(c.raw, c.timedOut);
        EXPECT_EQ(bios, c.bios) << std::hex << c.raw;
        EXPECT_EQ(PrinterStateFor(bios), c.code) << std::hex << c.raw;
    }
}

TEST(PrinterStatusTest, SpoolerPrinterStateToCode)
{
    struct Case {
        const char* state;
        uint8_t code;
    } cases[] = {
        {"3", 0}, {"4", 3}, {"5", 2}, {"", 2}, {nullptr, 2}, {"33", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrinterStateFor(SpoolerStatusFor(c.state)), c.code) << (c.state ? c.state : "none");
}

}  // namespace
