// The scripted byte source: chunks of bytes, each due at a time on the script's own clock.
#include "platform/scripted_input.h"

#include <deque>

#include "platform/byte_source.h"
#include "platform/keyboard.h"

namespace {

struct ScriptChunk {
    int64_t AtMs;
    std::string Bytes;
};

struct Script {
    std::deque<ScriptChunk> Chunks;
    int64_t Clock = 0;
    bool Mouse = true;
    uint8_t Locks = 0;
    int Bells = 0;
    TextEncoding Text;
};
Script S;

int64_t Now() { return S.Clock; }

// One chunk a call, so that each arrives as a read of its own.
bool Read(std::string& bytes)
{
    if (S.Chunks.empty() || S.Chunks.front().AtMs > S.Clock) return false;
    bytes += S.Chunks.front().Bytes;
    S.Chunks.pop_front();
    return true;
}

// The clock goes on to the next chunk or to the deadline, whichever comes first.
WaitEnd Wait(int64_t deadline)
{
    if (!S.Chunks.empty() && (deadline < 0 || S.Chunks.front().AtMs <= deadline)) {
        if (S.Chunks.front().AtMs > S.Clock) S.Clock = S.Chunks.front().AtMs;
        return WaitEnd::Input;
    }
    if (deadline < 0) throw ScriptedInputExhausted("the program waits for input, but the scripted input has run out");
    if (deadline > S.Clock) S.Clock = deadline;
    return WaitEnd::Deadline;
}

bool MouseOn() { return S.Mouse; }
uint8_t Locks() { return S.Locks; }
void RingBell() { ++S.Bells; }

const TerminfoKeys& Keys()
{
    static const TerminfoKeys none;
    return none;
}

const TextEncoding& Text() { return S.Text; }

}  // namespace

const ByteSource ScriptedBytes = {Now, Read, Wait, MouseOn, Locks, RingBell, Keys, Text};

void ResetScriptedInput()
{
    S = Script{};
    UseByteSource(ScriptedBytes);
}

void FeedInputBytes(const std::string& bytes) { FeedInputBytesAt(static_cast<int>(S.Clock), bytes); }

void FeedInputBytesAt(int atMs, const std::string& bytes)
{
    // Chunks stay in the order of their arrival times.
    auto at = S.Chunks.end();
    while (at != S.Chunks.begin() && std::prev(at)->AtMs > atMs)
        --at;
    S.Chunks.insert(at, {atMs, bytes});
}

void SetScriptedMouse(bool on) { S.Mouse = on; }
void SetScriptedTextEncoding(const TextEncoding& text) { S.Text = text; }
void SetScriptedLockFlags(uint8_t flags) { S.Locks = flags; }
int ScriptedClockMs() { return static_cast<int>(S.Clock); }
int ScriptedBellCount() { return S.Bells; }

size_t ScriptedInputLeft()
{
    size_t left = InputQueued();
    for (const ScriptChunk& chunk : S.Chunks)
        left += chunk.Bytes.size();
    return left;
}
