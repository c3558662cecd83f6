// Scripted input for in-process tests: bytes as a terminal would send them, arriving on a
// clock of the script's own, which waits advance at once instead of taking real time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/key_decoder.h"

// Thrown when a wait finds the script used up: the test fails with this message instead of
// hanging.
struct ScriptedInputExhausted : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Takes input from the script, cleared with every queue: no bytes, no pending sequence,
// pointer parked, buttons up, counts cleared, clock and bell count at 0, mouse on, locks
// off, UTF-8 text, Esc delay from ESCDELAY again.
void ResetScriptedInput();
// Bytes as a terminal would send them, arriving now.
void FeedInputBytes(const std::string& bytes);
// Bytes that arrive when the scripted clock reaches atMs (milliseconds since the reset).
void FeedInputBytesAt(int atMs, const std::string& bytes);
// Whether the script reports a mouse (MouseAvailable).
void SetScriptedMouse(bool on);
// How typed bytes beyond ASCII are read (UTF-8 after the reset).
void SetScriptedTextEncoding(const TextEncoding& text);
// The scripted clock.
int ScriptedClockMs();
// The lock states (LockFlags); 0 after the reset.
void SetScriptedLockFlags(uint8_t flags);
// How many times the bell sounded since the reset.
int ScriptedBellCount();
// Input fed but not yet consumed: bytes not yet decoded plus queued keys and mouse reports.
size_t ScriptedInputLeft();
