// The input queue: bytes from the byte source decoded into keys and mouse reports, the
// lone-Esc delay, the BIOS-like key read, the virtual mouse and the waits.
#include "platform/keyboard.h"

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "platform/byte_source.h"
#include "platform/key_codes.h"
#include "platform/key_decoder.h"

namespace {

// A decoded key or mouse report, with the pass of the queue (Pump) in which it arrived.
struct InputEvent {
    DecodeResult Event;
    uint64_t Pass;
};

bool NothingToDraw() { return true; }
bool NoNotice() { return false; }

struct InputState {
    DecoderState Decoder;
    int64_t PendingSince = 0;  // when the last byte of a pending sequence arrived
    uint64_t Pass = 0;         // passes that took in bytes
    std::deque<InputEvent> Keys;
    std::deque<InputEvent> Mice;
    int ScanPending = -1;  // the scan code that the next ReadKeyByte returns

    // The virtual pointer.
    int16_t Col = 40, Row = 13;
    uint8_t Buttons = 0;  // bit 0 left, bit 1 right
    int Presses[2] = {0, 0};
    bool HaveReport = false;
    int LastCol = 0, LastRow = 0;

    int EscDelay = -1;  // -1: from ESCDELAY or the default
};
InputState In;
const ByteSource* Source = &ScriptedBytes;
bool (*DrawHook)() = NothingToDraw;
bool (*NoticeHook)() = NoNotice;

int16_t Clamp(int v, int lo, int hi) { return static_cast<int16_t>(v < lo ? lo : v > hi ? hi : v); }

// The pointer follows the difference between this report and the one before.
void FollowPointer(const MouseReport& m)
{
    if (In.HaveReport) {
        In.Col = Clamp(In.Col + (m.Col - In.LastCol), 1, 80);
        In.Row = Clamp(In.Row + (m.Row - In.LastRow), 1, 25);
    }
    In.HaveReport = true;
    In.LastCol = m.Col;
    In.LastRow = m.Row;
}

// True when the report pressed or released a button.
bool ApplyMouse(const MouseReport& m)
{
    FollowPointer(m);
    if (m.Motion) return false;
    if (m.Release && m.Button == 3) {  // a release that does not say which button
        In.Buttons = 0;
        return true;
    }
    if (m.Button != 0 && m.Button != 2)  // the middle button is ignored
        return false;
    int index = m.Button == 0 ? 0 : 1;
    uint8_t bit = static_cast<uint8_t>(1 << index);
    if (m.Release) {
        In.Buttons &= static_cast<uint8_t>(~bit);
    } else {
        In.Buttons |= bit;
        ++In.Presses[index];
    }
    return true;
}

void Decode(const std::string& bytes, bool final)
{
    static std::vector<DecodeResult> events;  // kept to save an allocation per read
    events.clear();
    FeedDecoder(In.Decoder, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), final, Source->Keys(),
                Source->Text(), events);
    for (const DecodeResult& e : events) {
        if (e.Kind == DecodeKind::Key)
            In.Keys.push_back({e, In.Pass});
        else if (!e.Mouse.Wheel)
            In.Mice.push_back({e, In.Pass});
    }
}

int64_t SettleTime() { return DecoderWaiting(In.Decoder) ? In.PendingSince + EscDelayMs() : -1; }

void DropInputAtNotice();

// Takes in everything that has arrived, as one pass; an incomplete sequence that has been
// quiet for the Esc delay is settled. While the notice shows, all of it is dropped.
void Pump()
{
    std::string bytes;
    for (int round = 0; round < 16 && Source->Read(bytes); ++round) {}
    if (!bytes.empty()) {
        ++In.Pass;
        In.PendingSince = Source->NowMs();
        Decode(bytes, false);
    }
    if (DecoderWaiting(In.Decoder) && Source->NowMs() >= SettleTime()) Decode(std::string(), true);
    if (NoticeHook()) DropInputAtNotice();
}

bool HaveInput() { return !In.Keys.empty() || !In.Mice.empty() || In.ScanPending >= 0; }

// A mouse report that arrived with the waiting key or before it (or with no key waiting).
bool MouseFirst() { return !In.Mice.empty() && (In.Keys.empty() || In.Mice.front().Pass <= In.Keys.front().Pass); }

// The notice is up: what arrived is dropped; Ctrl+C, Esc and Q end the program.
void DropInputAtNotice()
{
    for (const InputEvent& key : In.Keys) {
        uint8_t ch = key.Event.Char;
        if (!key.Event.Typed && (ch == Key::CtrlC || ch == Key::Esc || ch == 'q' || ch == 'Q')) LeaveAtSizeNotice();
    }
    for (const InputEvent& mouse : In.Mice) {
        In.HaveReport = true;  // later movements count from here
        In.LastCol = mouse.Event.Mouse.Col;
        In.LastRow = mouse.Event.Mouse.Row;
    }
    In.Keys.clear();
    In.Mice.clear();
    In.ScanPending = -1;
}

// Draws the screen; while the notice shows instead, waits there until the window has grown.
void Draw()
{
    while (!DrawHook()) {
        DropInputAtNotice();
        WaitEnd end;
        do {
            end = Source->Wait(SettleTime());
            Pump();  // drops what arrived: the notice shows until the redraw
        } while (end != WaitEnd::WakeUp);
    }
}

// Waits until something arrives or the deadline (-1: none) passes, settling a pending
// sequence when its delay runs out; a wake-up (a resize) draws the screen again.
void WaitSome(int64_t deadline)
{
    int64_t until = deadline;
    int64_t settle = SettleTime();
    if (settle >= 0 && (until < 0 || settle < until)) until = settle;
    if (Source->Wait(until) == WaitEnd::WakeUp) Draw();
    Pump();
}

// Waits for a key, without looking at the mouse beyond keeping the pointer up to date.
void AwaitKey()
{
    Pump();
    if (!In.Keys.empty()) return;
    Draw();
    for (;;) {
        MouseCatchUp();
        if (!In.Keys.empty()) return;
        WaitSome(-1);
    }
}

}  // namespace

void UseByteSource(const ByteSource& source)
{
    // Copied from a fresh state rather than a temporary: GCC 12 at -O3 warns falsely
    // (-Wmaybe-uninitialized) on the temporary's string.
    static const InputState Fresh;
    In = Fresh;
    Source = &source;
}

void SetWaitDrawing(bool (*draw)(), bool (*noticeShown)())
{
    DrawHook = draw ? draw : NothingToDraw;
    NoticeHook = noticeShown ? noticeShown : NoNotice;
}

int EscDelayMs()
{
    if (In.EscDelay < 0) {
        In.EscDelay = 25;
        if (const char* value = std::getenv("ESCDELAY")) {
            char* end = nullptr;
            long ms = std::strtol(value, &end, 10);
            if (end != value && *end == '\0' && ms >= 0 && ms <= 10000) In.EscDelay = static_cast<int>(ms);
        }
    }
    return In.EscDelay;
}

bool KeyWaiting()
{
    if (In.ScanPending >= 0) return true;
    Pump();
    return !In.Keys.empty() && !MouseFirst();
}

void WaitForInput()
{
    Pump();
    if (HaveInput()) return;
    Draw();
    while (!HaveInput())
        WaitSome(-1);
}

bool ReadTypedChar(uint8_t& ch)
{
    if (In.ScanPending >= 0) return false;
    AwaitKey();
    if (!In.Keys.front().Event.Typed) return false;
    ch = In.Keys.front().Event.Char;
    In.Keys.pop_front();
    return true;
}

uint8_t ReadKeyByte()
{
    if (In.ScanPending >= 0) {
        auto scan = static_cast<uint8_t>(In.ScanPending);
        In.ScanPending = -1;
        return scan;
    }
    AwaitKey();
    DecodeResult e = In.Keys.front().Event;
    In.Keys.pop_front();
    if (e.Char != 0) return e.Char;
    In.ScanPending = e.Scan;
    return 0;
}

void SleepMs(int ms)
{
    Draw();
    int64_t deadline = Source->NowMs() + (ms > 0 ? ms : 0);
    while (Source->NowMs() < deadline)
        WaitSome(deadline);
    Pump();
}

bool MouseAvailable() { return Source->MouseOn(); }

void MouseReset()
{
    In.Presses[0] = In.Presses[1] = 0;
    In.Col = 41;
    In.Row = 13;
}

void MouseRead(uint8_t& buttons, int16_t& col, int16_t& row)
{
    Pump();
    while (MouseFirst()) {
        MouseReport m = In.Mice.front().Event.Mouse;
        In.Mice.pop_front();
        if (ApplyMouse(m)) break;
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
    for (const InputEvent& mouse : In.Mice)
        ApplyMouse(mouse.Event.Mouse);
    In.Mice.clear();
}

int MousePressCount(int button)
{
    MouseCatchUp();
    int index = button == 0 ? 0 : 1;
    int count = In.Presses[index];
    In.Presses[index] = 0;
    return count;
}

uint8_t LockFlags() { return Source->LockFlags(); }

void Bell() { Source->Bell(); }

size_t InputQueued()
{
    return In.Decoder.Pending.size() + In.Keys.size() + In.Mice.size() + (In.ScanPending >= 0 ? 1 : 0);
}
