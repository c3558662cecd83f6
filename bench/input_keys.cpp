// The time from a key's bytes arriving to the changed field being written: in process over
// 10 000 keys through the scripted input (decoding, NextKey, EditField, the field drawn into
// the text screen), and on a pseudo-terminal, fielddemo's text field against an ncurses
// program echoing into a field (the key written to the terminal, the field's change read
// back from it), in interleaved rounds: the medians and their spread.
#include <termios.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_clock.h"

#include "bench/input_pty.h"
#include "platform/keyboard.h"
#include "platform/scripted_input.h"
#include "toolkit/fields.h"
#include "toolkit/keyboard.h"
#include "toolkit/screen_areas.h"
#include "toolkit/video.h"

namespace {

constexpr int KeyCount = 10000;
// Interleaved rounds on the pseudo-terminal: enough for a median that a burst of load on a
// shared machine does not move much.
constexpr int Rounds = 21;
constexpr int KeysPerRound = 500;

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

// Keys one at a time, each once the answer to the one before has arrived: the mean time
// from writing a key to the first bytes of the program's answer. A letter and Backspace
// alternate, so that the field changes on every key.
double RoundMicroseconds(DemoProcess& program, int keys, double& worst)
{
    double total = 0;
    for (int i = 0; i < keys; ++i) {
        const char* key = i % 2 == 0 ? "x" : "\x7f";
        program.Output.clear();
        double start = SecondsNow();
        if (write(program.Master, key, 1) != 1 || !ReadSome(program, 5000)) {
            std::fprintf(stderr, "no answer to key %d\n", i);
            std::exit(1);
        }
        double took = (SecondsNow() - start) * 1e6;
        total += took;
        if (took > worst) worst = took;
    }
    return total / keys;
}

// Reads what the program writes until it has been quiet for a moment.
void Quiet(DemoProcess& program)
{
    double settle = SecondsNow() + 0.3;
    while (SecondsNow() < settle)
        ReadSome(program, 50);
}

std::string Spread(const std::vector<double>& values)
{
    char text[96];
    std::snprintf(text, sizeof text, "us/key (%.1f..%.1f, %zu rounds)", *std::min_element(values.begin(), values.end()),
                  *std::max_element(values.begin(), values.end()), values.size());
    return text;
}

}  // namespace

int main()
{
    double inProcess = InProcessMicroseconds();

    // fielddemo's text field and the ncurses field side by side, round by round.
    DemoProcess demo = StartDemo("type", "FIELDDEMO TYPE");
    DemoProcess peer = StartOnPty(std::string(ALBRY_BIN_DIR) + "/ncurses_field_echo", nullptr, "FIELD READY");
    Quiet(demo);
    Quiet(peer);
    double cpuBefore = CpuMicroseconds(demo.Pid);
    std::vector<double> ours, theirs;
    double worst = 0, peerWorst = 0;
    for (int round = 0; round < Rounds; ++round) {
        ours.push_back(RoundMicroseconds(demo, KeysPerRound, worst));
        theirs.push_back(RoundMicroseconds(peer, KeysPerRound, peerWorst));
    }
    double cpu = (CpuMicroseconds(demo.Pid) - cpuBefore) / (Rounds * KeysPerRound);
    StopDemo(demo, "\x1b");
    StopDemo(peer, "q");

    double a = Median(ours), n = Median(theirs);
    std::printf("in process: %.3f us per key; on a pseudo-terminal: %.1f us per key (worst %.0f us), of which %.1f us "
                "on fielddemo's processor; ncurses echoing into a field: %.1f us (worst %.0f us)\n",
                inProcess, a, worst, cpu, n, peerWorst);
    std::printf("RESULT\tkey to field written, in process (10000 keys)\t%.3f\tus/key\tunder 100 us per key\t-\n",
                inProcess);
    std::printf("RESULT\tkey to field on the terminal, pty round trip (median)\t%.1f\t%s\t<= 1.0 x ncurses echoing "
                "into a field\t%.2f\n",
                a, Spread(ours).c_str(), a / n);
    std::printf("RESULT\tncurses program echoing into a field, pty round trip (peer)\t%.1f\t%s\t-\t-\n", n,
                Spread(theirs).c_str());
    std::printf(
        "RESULT\tprocessor time per key in the program on the terminal\t%.1f\tus/key\tunder 100 us per key\t-\n", cpu);
    if (a > n) std::fprintf(stderr, "goal missed: key to field %.2f x ncurses\n", a / n);
    return 0;
}
