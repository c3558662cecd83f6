// The time from a key's bytes arriving to the changed field being written, over 10 000 keys:
// in process through the scripted input (decoding, NextKey, EditField, the field drawn into
// the text screen), and on a pseudo-terminal with fielddemo (the key written to the terminal,
// the field's change read back from it).
#include <termios.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench/input_pty.h"
#include "platform/keyboard.h"
#include "platform/scripted_input.h"
#include "toolkit/fields.h"
#include "toolkit/keyboard.h"
#include "toolkit/screen_areas.h"
#include "toolkit/video.h"

namespace {

constexpr int KeyCount = 10000;

// Keys that change the field every time: letters, cursor moves with a letter, Backspace.
std::string KeyAt(int i)
{
    switch (i % 8) {
    case 3:
        return "\x1b[D";
    case 5:
        return "\x7f";
    case 7:
        return "\x1b[H";
    default:
        return std::string(1, static_cast<char>('a' + i % 26));
    }
}

double InProcessMicroseconds()
{
    ResetScriptedInput();
    DetectVideo();
    KeyboardSetup();
    ScreenSetup();
    SetInputDefaults();
    InputStyle.InsertMode = true;
    std::string bytes;
    for (int i = 0; i < KeyCount; ++i)
        bytes += KeyAt(i);
    FeedInputBytes(bytes + "\r");
    std::string text;
    double start = SecondsNow();
    EditField(3, 5, 70, 0, 7, FieldKind::Text, text);
    double seconds = SecondsNow() - start;
    if (ScriptedInputLeft() != 0 || text.empty()) std::fprintf(stderr, "the field did not take every key\n");
    return seconds * 1e6 / (KeyCount + 1);
}

double CpuMicroseconds(pid_t pid)
{
    std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = 0;
    return sched >> ns ? ns / 1e3 : -1;
}

// Round trips of one byte through a pseudo-terminal to a program that only echoes it: what
// the kernel and the scheduler take by themselves.
double EchoMicroseconds()
{
    DemoProcess demo;
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    demo.Pid = forkpty(&demo.Master, nullptr, nullptr, &ws);
    if (demo.Pid == 0) {
        termios t;
        tcgetattr(0, &t);
        cfmakeraw(&t);
        tcsetattr(0, TCSANOW, &t);
        char c;
        while (read(0, &c, 1) == 1 && c != 'q')
            if (write(1, &c, 1) != 1) break;
        _exit(0);
    }
    double total = 0;
    for (int i = 0; i < KeyCount; ++i) {
        double start = SecondsNow();
        if (write(demo.Master, "x", 1) != 1 || !ReadSome(demo, 5000)) break;
        total += SecondsNow() - start;
    }
    StopDemo(demo, "q");
    return total * 1e6 / KeyCount;
}

double PtyMicroseconds(double& worst, double& cpuPerKey)
{
    DemoProcess demo = StartDemo("type", "FIELDDEMO TYPE");
    // Wait for the empty field to be drawn.
    double settle = SecondsNow() + 0.3;
    while (SecondsNow() < settle)
        ReadSome(demo, 50);
    double total = 0;
    worst = 0;
    double cpuBefore = CpuMicroseconds(demo.Pid);
    for (int i = 0; i < KeyCount; ++i) {
        // Alternating a letter and Backspace keeps the field changing on every key.
        const char* key = i % 2 == 0 ? "x" : "\x7f";
        demo.Output.clear();
        double start = SecondsNow();
        if (write(demo.Master, key, 1) != 1) break;
        if (!ReadSome(demo, 5000)) {
            std::fprintf(stderr, "no output after key %d\n", i);
            break;
        }
        double took = SecondsNow() - start;
        total += took;
        if (took > worst) worst = took;
    }
    cpuPerKey = (CpuMicroseconds(demo.Pid) - cpuBefore) / KeyCount;
    StopDemo(demo, "\x1b");
    worst *= 1e6;
    return total * 1e6 / KeyCount;
}

}  // namespace

int main()
{
    double inProcess = InProcessMicroseconds();
    double worst = 0, cpu = 0;
    double pty = PtyMicroseconds(worst, cpu);
    double echo = EchoMicroseconds();
    std::printf("in process: %.3f us per key; on a pseudo-terminal: %.1f us per key (worst %.0f us), "
                "of which %.1f us on fielddemo's processor; a bare echo program: %.1f us\n",
                inProcess, pty, worst, cpu, echo);
    std::printf("RESULT\tkey to field written, in process (10000 keys)\t%.3f\tus/key\tunder 100 us per key\t-\n",
                inProcess);
    std::printf(
        "RESULT\tkey to field on the terminal, pty round trip (10000 keys)\t%.1f\tus/key\tunder 100 us per key\t%.2f\n",
        pty, echo > 0 ? pty / echo : 0.0);
    std::printf(
        "RESULT\tprocessor time per key in the program on the terminal\t%.1f\tus/key\tunder 100 us per key\t-\n", cpu);
    return 0;
}
