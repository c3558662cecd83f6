// Where the input queue's bytes come from: the terminal, or the scripted input of the
// in-process tests. The queue (keyboard.cpp) decodes and orders them the same way for both.
#pragma once
#include <cstdint>
#include <string>

#include "platform/key_decoder.h"

enum class WaitEnd { Input, WakeUp, Deadline };

struct ByteSource {
    // Milliseconds on a clock that only goes forward.
    int64_t (*NowMs)();
    // Appends what has arrived to bytes, without waiting; false when nothing has. The
    // terminal looks only when the last Wait found input, so that a key costs one poll and
    // one read: bytes that arrive between waits are taken by the next Wait, at once.
    bool (*Read)(std::string& bytes);
    // Waits until bytes arrive, a wake-up (a resize) or the deadline (-1: none) passes.
    WaitEnd (*Wait)(int64_t deadline);
    // Whether mouse reports can arrive.
    bool (*MouseOn)();
    // Bit 40h Caps Lock, 20h Num Lock, 10h Scroll Lock.
    uint8_t (*LockFlags)();
    void (*Bell)();
    const TerminfoKeys& (*Keys)();
    const TextEncoding& (*Text)();
};

// Standard input of the active terminal.
extern const ByteSource TerminalBytes;
// The script of FeedInputBytes (scripted_input.h).
extern const ByteSource ScriptedBytes;

// Takes input from the source from now on, with an empty queue. The scripted source is the
// one in use until this is called.
void UseByteSource(const ByteSource& source);

// The lock states of the terminal's keyboard (keyboard_locks.cpp).
uint8_t TerminalLockFlags();

// Ends the program from the notice of a window too small for the screen: the terminal put
// back, one line on standard error naming the size, exit status 1.
[[noreturn]] void LeaveAtSizeNotice();
