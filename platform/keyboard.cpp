// The input queue: bytes from the terminal (or the test script) decoded into keys and mouse
// reports, the lone-Esc delay, the BIOS-like key read, the virtual mouse and the waits.
#include "platform/keyboard.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "platform/key_decoder.h"
#include "platform/presenter.h"
#include "platform/terminal.h"
#include "platform/terminal_io.h"

namespace {

struct InputEvent {
    bool IsMouse;
    uint8_t Char;
    uint8_t Scan;
    MouseReport Mouse;
};

struct ScriptChunk {
    int64_t AtMs;
    std::string Bytes;
};

struct InputState {
    std::string Pending;          // bytes of a sequence not yet complete
    int64_t PendingSince = 0;     // when its last byte arrived
    bool SkippingTail = false;    // the rest of an over-long sequence is being dropped
    std::deque<InputEvent> Queue;
    int ScanPending = -1;         // the scan code that the next ReadKeyByte returns

    // The virtual pointer.
    int16_t Col = 40, Row = 13;
    uint8_t Buttons = 0;          // bit 0 left, bit 1 right
    int Presses[2] = {0, 0};
    bool HaveReport = false;
    int LastCol = 0, LastRow = 0;

    // The scripted source.
    std::deque<ScriptChunk> Script;
    int64_t Clock = 0;
    bool ScriptMouse = true;
    int Bells = 0;
    uint8_t ScriptLocks = 0;
    int EscDelay = -1;            // -1: from ESCDELAY or the default
};
InputState In;

const TerminfoKeys& TerminalKeys()
{
    static const TerminfoKeys keys = LoadTerminfoKeys(nullptr);
    static const TerminfoKeys none;
    return TerminalActive() ? keys : none;
}

int64_t RealMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool Scripted() { return !TerminalActive(); }
int64_t NowMs() { return Scripted() ? In.Clock : RealMs(); }

int16_t Clamp(int v, int lo, int hi) { return static_cast<int16_t>(v < lo ? lo : v > hi ? hi : v); }

void ApplyMouse(const MouseReport& m)
{
    if (In.HaveReport) {
        In.Col = Clamp(In.Col + (m.Col - In.LastCol), 1, 80);
        In.Row = Clamp(In.Row + (m.Row - In.LastRow), 1, 25);
    }
    In.HaveReport = true;
    In.LastCol = m.Col;
    In.LastRow = m.Row;
    if (m.Motion)
        return;
    if (m.Release && m.Button == 3) {       // a release that does not say which button
        In.Buttons = 0;
        return;
    }
    if (m.Button != 0 && m.Button != 2)     // the middle button is ignored
        return;
    int index = m.Button == 0 ? 0 : 1;
    uint8_t bit = static_cast<uint8_t>(1 << index);
    if (m.Release) {
        In.Buttons &= static_cast<uint8_t>(~bit);
    } else {
        In.Buttons |= bit;
        ++In.Presses[index];
    }
}

// Turns the pending bytes into events as far as they go.
void DecodePending(bool final)
{
    const TerminfoKeys& keys = TerminalKeys();
    size_t at = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(In.Pending.data());
    size_t n = In.Pending.size();
    while (at < n) {
        if (In.SkippingTail) {
            bool done = false;
            at += SkipSequenceTail(bytes + at, n - at, done);
            if (done)
                In.SkippingTail = false;
            continue;
        }
        DecodeResult r = DecodeInput(bytes + at, n - at, final, keys);
        if (r.Kind == DecodeKind::NeedMore)
            break;
        at += r.Used;
        if (r.Kind == DecodeKind::Key) {
            In.Queue.push_back({false, r.Char, r.Scan, {}});
        } else if (r.Kind == DecodeKind::Mouse) {
            if (!r.Mouse.Wheel)
                In.Queue.push_back({true, 0, 0, r.Mouse});
        } else if (r.Overlong) {
            In.SkippingTail = true;
        }
    }
    In.Pending.erase(0, at);
}

void Arrived(const char* bytes, size_t n)
{
    In.Pending.append(bytes, n);
    In.PendingSince = NowMs();
    DecodePending(false);
}

// An incomplete sequence that has been quiet for the Esc delay is settled now.
void SettleIfQuiet()
{
    if (!In.Pending.empty() && NowMs() - In.PendingSince >= EscDelayMs())
        DecodePending(true);
}

[[noreturn]] void TerminalGone()
{
    // The terminal hung up: end the way a hang-up signal ends the program.
    raise(SIGHUP);
    TerminalRestore();
    std::fputs("albry: the terminal has gone\n", stderr);
    _exit(1);
}

// Reads what standard input holds now, without waiting.
void ReadTerminal()
{
    char buffer[4096];
    for (int round = 0; round < 16; ++round) {
        pollfd p{0, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
            return;
        if (p.revents & POLLNVAL)
            TerminalGone();
        ssize_t got = read(0, buffer, sizeof buffer);
        if (got > 0) {
            Arrived(buffer, static_cast<size_t>(got));
            if (static_cast<size_t>(got) < sizeof buffer)
                return;
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            TerminalGone();
        }
    }
}

// The script's chunks that are due by the scripted clock.
void ReadScript()
{
    while (!In.Script.empty() && In.Script.front().AtMs <= In.Clock) {
        std::string bytes = std::move(In.Script.front().Bytes);
        In.Script.pop_front();
        Arrived(bytes.data(), bytes.size());
    }
}

void Pump()
{
    if (Scripted())
        ReadScript();
    else
        ReadTerminal();
    SettleIfQuiet();
}

// Waits on the terminal until input arrives, the wake-up descriptor fires or the deadline
// (-1: none) passes. Settles a pending sequence when its delay runs out.
void WaitTerminal(int64_t deadline)
{
    int64_t now = RealMs();
    int64_t until = deadline;
    if (!In.Pending.empty()) {
        int64_t settle = In.PendingSince + EscDelayMs();
        if (until < 0 || settle < until)
            until = settle;
    }
    int timeout = until < 0 ? -1 : static_cast<int>(until > now ? until - now : 0);
    pollfd fds[2] = {{0, POLLIN, 0}, {TerminalWakeFd(), POLLIN, 0}};
    int count = fds[1].fd >= 0 ? 2 : 1;
    int ready = poll(fds, count, timeout);
    if (ready > 0 && count == 2 && (fds[1].revents & POLLIN))
        PresentScreen();        // a resize (or an ending signal): redraw
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
        ReadTerminal();
    SettleIfQuiet();
}

// Advances the scripted clock to the next thing that happens before deadline (-1: none):
// a chunk arriving or a pending sequence settling. False when nothing will ever happen.
bool AdvanceScript(int64_t deadline)
{
    int64_t next = -1;
    if (!In.Script.empty())
        next = In.Script.front().AtMs;
    if (!In.Pending.empty()) {
        int64_t settle = In.PendingSince + EscDelayMs();
        if (next < 0 || settle < next)
            next = settle;
    }
    if (next < 0 || (deadline >= 0 && next > deadline)) {
        if (deadline < 0)
            return false;
        In.Clock = deadline > In.Clock ? deadline : In.Clock;
        return true;
    }
    if (next > In.Clock)
        In.Clock = next;
    ReadScript();
    SettleIfQuiet();
    return true;
}

}  // namespace

int EscDelayMs()
{
    if (In.EscDelay < 0) {
        In.EscDelay = 25;
        if (const char* value = std::getenv("ESCDELAY")) {
            char* end = nullptr;
            long ms = std::strtol(value, &end, 10);
            if (end != value && *end == '\0' && ms >= 0 && ms <= 10000)
                In.EscDelay = static_cast<int>(ms);
        }
    }
    return In.EscDelay;
}

bool KeyWaiting()
{
    if (In.ScanPending >= 0)
        return true;
    Pump();
    return !In.Queue.empty() && !In.Queue.front().IsMouse;
}

void WaitForInput()
{
    Pump();
    if (!In.Queue.empty() || In.ScanPending >= 0)
        return;
    PresentScreen();
    while (In.Queue.empty()) {
        if (Scripted()) {
            if (!AdvanceScript(-1))
                throw ScriptedInputExhausted(
                    "the program waits for input, but the scripted input has run out");
        } else {
            WaitTerminal(-1);
        }
    }
}

uint8_t ReadKeyByte()
{
    if (In.ScanPending >= 0) {
        auto scan = static_cast<uint8_t>(In.ScanPending);
        In.ScanPending = -1;
        return scan;
    }
    for (;;) {
        MouseCatchUp();
        if (!In.Queue.empty()) {
            InputEvent e = In.Queue.front();
            In.Queue.pop_front();
            if (e.Char != 0)
                return e.Char;
            In.ScanPending = e.Scan;
            return 0;
        }
        WaitForInput();
    }
}

void SleepMs(int ms)
{
    PresentScreen();
    int64_t deadline = NowMs() + (ms > 0 ? ms : 0);
    if (Scripted()) {
        while (In.Clock < deadline)
            AdvanceScript(deadline);
        Pump();
        return;
    }
    while (RealMs() < deadline)
        WaitTerminal(deadline);
}

bool MouseAvailable() { return TerminalActive() ? TerminalMouseOn() : In.ScriptMouse; }

void MouseReset()
{
    In.Presses[0] = In.Presses[1] = 0;
    In.Col = 41;
    In.Row = 13;
}

void MouseRead(uint8_t& buttons, int16_t& col, int16_t& row)
{
    Pump();
    if (!In.Queue.empty() && In.Queue.front().IsMouse) {
        ApplyMouse(In.Queue.front().Mouse);
        In.Queue.pop_front();
    }
    buttons = In.Buttons;
    col = In.Col;
    row = In.Row;
}

void MouseSetCell(int16_t col, int16_t row)
{
    In.Col = Clamp(col, 1, 80);
    In.Row = Clamp(row, 1, 25);
}

void MouseCatchUp()
{
    Pump();
    while (!In.Queue.empty() && In.Queue.front().IsMouse) {
        ApplyMouse(In.Queue.front().Mouse);
        In.Queue.pop_front();
    }
}

int MousePressCount(int button)
{
    MouseCatchUp();
    int index = button == 0 ? 0 : 1;
    int count = In.Presses[index];
    In.Presses[index] = 0;
    return count;
}

void Bell()
{
    ++In.Bells;
    if (TerminalActive())
        TerminalWriteAll("\a", 1);
}

void ResetScriptedInput()
{
    In = InputState{};
}

void FeedInputBytes(const std::string& bytes) { FeedInputBytesAt(static_cast<int>(In.Clock), bytes); }

void FeedInputBytesAt(int atMs, const std::string& bytes)
{
    // Chunks stay in the order of their arrival times.
    auto at = In.Script.end();
    while (at != In.Script.begin() && std::prev(at)->AtMs > atMs)
        --at;
    In.Script.insert(at, {atMs, bytes});
}

void SetScriptedMouse(bool on) { In.ScriptMouse = on; }
void SetScriptedLockFlags(uint8_t flags) { In.ScriptLocks = flags; }
int ScriptedClockMs() { return static_cast<int>(In.Clock); }
int ScriptedBellCount() { return In.Bells; }
uint8_t ScriptedLockFlags() { return In.ScriptLocks; }

size_t ScriptedInputLeft()
{
    size_t left = In.Pending.size() + In.Queue.size() + (In.ScanPending >= 0 ? 1 : 0);
    for (const ScriptChunk& chunk : In.Script)
        left += chunk.Bytes.size();
    return left;
}
