// List and Find on a realistic collection of 32767 records. In process, driven by scripted
// keys with no terminal (nothing is presented): the processor time per listing page and per
// search. On a pseudo-terminal, as a user meets it: albry itself, from the Enter that starts a
// search that matches nothing to its completion message read back from the terminal, against
// grep -c -i -F -a over the data file, interleaved round by round (medians with their spread).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "albry/command_loop.h"
#include "albry/commands.h"
#include "bench/bench_clock.h"
#include "bench/bench_process.h"
#include "bench/collection_gen.h"
#include "bench/input_pty.h"
#include "collection/collection.h"
#include "platform/keyboard.h"
#include "platform/scripted_input.h"
#include "toolkit/checks.h"
#include "toolkit/fields.h"
#include "toolkit/keyboard.h"
#include "toolkit/screen_areas.h"
#include "toolkit/video.h"

namespace {

constexpr int Records = 32767;
constexpr int Runs = 5;
constexpr int FindRounds = 11;
constexpr int PtyRounds = 21;
constexpr double FindGoal = 1.5;  // x grep
// Never produced by the generator (no '#' and no 'q' followed by 'x').
const std::string NoMatch = "qxz#";

// Runs the program with its output thrown away; the wall time in milliseconds.
double TimeProgram(const std::vector<std::string>& args)
{
    double start = WallMs();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        setenv("LC_ALL", "C", 1);
        ExecArgs(args);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    double ms = WallMs() - start;
    // grep -c exits with 1 when it counts no line: that is the expected outcome here.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
        std::fprintf(stderr, "%s failed\n", args[0].c_str());
        std::exit(1);
    }
    return ms;
}

std::string Spread(const std::vector<double>& values)
{
    char text[96];
    std::snprintf(text, sizeof text, "ms (%.1f..%.1f, %zu rounds)", *std::min_element(values.begin(), values.end()),
                  *std::max_element(values.begin(), values.end()), values.size());
    return text;
}

// Waits until the program's output since the last clear holds the text.
void WaitForOutput(DemoProcess& albry, const std::string& text)
{
    double deadline = SecondsNow() + 30;
    while (albry.Output.find(text) == std::string::npos) {
        if (SecondsNow() > deadline) {
            std::fprintf(stderr, "albry did not show \"%s\"\n", text.c_str());
            std::fwrite(albry.Output.data(), 1, albry.Output.size(), stderr);
            std::exit(1);
        }
        ReadSome(albry, 100);
    }
}

void SendKeys(DemoProcess& albry, const std::string& keys)
{
    if (write(albry.Master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
        std::perror("write to albry");
        std::exit(1);
    }
}

// albry on an 80 x 25 pseudo-terminal in the current directory, at its command bar.
DemoProcess StartAlbryOnPty()
{
    return StartOnPty(std::string(ALBRY_BIN_DIR) + "/albry", nullptr, "Quit",
                      {{"LC_ALL", "C.UTF-8"}, {"ALBRY_PRINTER", "/dev/null"}});
}

struct FindOnPty {
    std::vector<double> Find, Grep, Ratio;
};

// Rounds of a search on the terminal, each followed by grep on the same file.
FindOnPty MeasureFindOnPty()
{
    FindOnPty m;
    DemoProcess albry = StartAlbryOnPty();
    std::string toFind;
    for (int k = 1; k < 9; ++k)
        toFind += "\x1b[C";  // from Show to Find
    SendKeys(albry, toFind + "\r");
    WaitForOutput(albry, "database for what?");
    for (int round = 0; round < PtyRounds; ++round) {
        albry.Output.clear();
        SendKeys(albry, NoMatch);
        WaitForOutput(albry, NoMatch.substr(NoMatch.size() - 1));  // the field shows the last key
        albry.Output.clear();
        double start = WallMs();
        SendKeys(albry, "\r");
        WaitForOutput(albry, "complete,");
        m.Find.push_back(WallMs() - start);
        albry.Output.clear();
        SendKeys(albry, "x");
        WaitForOutput(albry, "something else?");
        m.Grep.push_back(TimeProgram({"grep", "-c", "-i", "-F", "-a", NoMatch, "ALBRY.DAT"}));
        m.Ratio.push_back(m.Find.back() / m.Grep.back());
        albry.Output.clear();
        SendKeys(albry, "\r");  // Yes: search again
        WaitForOutput(albry, "database for what?");
    }
    // An empty text, No to searching again, then Quit (two to the right of Find).
    SendKeys(albry, "\r");
    WaitForOutput(albry, "something else?");
    albry.Output.clear();
    SendKeys(albry, "\x1b[C\r");
    WaitForOutput(albry, "Quit");
    StopDemo(albry, "\x1b[C\x1b[C\r");
    return m;
}

}  // namespace

int main()
{
    char dirTemplate[] = "/tmp/albry-bench-list-find-XXXXXX";
    if (mkdtemp(dirTemplate) == nullptr || chdir(dirTemplate) != 0) return 1;
    std::vector<DiscRecord> records = collection_gen::GenerateCollection(Records, 7);
    if (!collection_gen::WriteCollection("ALBRY.DAT", records)) return 1;

    DetectVideo();
    KeyboardSetup();
    ScreenSetup();
    ChecksSetup();
    SetInputDefaults();
    SetCommandStyle();
    RecordCount = CountRecords();

    // The listing: Enter at every page prompt, then a key for the end message.
    const int pages = (Records + 13) / 14;
    std::vector<double> perPage;
    try {
        for (int run = 0; run < Runs; ++run) {
            ResetScriptedInput();
            FeedInputBytes(std::string(static_cast<size_t>(Records / 14), '\r') + "x");
            double start = CpuMs();
            ListRecords();
            perPage.push_back((CpuMs() - start) / pages);
            if (ScriptedInputLeft() != 0) {
                std::fprintf(stderr, "the listing ended early\n");
                return 1;
            }
        }
    } catch (const ScriptedInputExhausted& e) {
        std::fprintf(stderr, "listing: %s\n", e.what());
        return 1;
    }

    // The search in process: the text, Enter, a key after the completion message, No to
    // searching again.
    std::vector<double> findCpu;
    try {
        for (int run = 0; run < FindRounds; ++run) {
            ResetScriptedInput();
            SearchAgainPick = 0;
            FeedInputBytes(NoMatch + "\rx\x1b[C\r");
            double cpu = CpuMs();
            FindRecords();
            findCpu.push_back(CpuMs() - cpu);
        }
    } catch (const ScriptedInputExhausted& e) {
        std::fprintf(stderr, "search: %s\n", e.what());
        return 1;
    }

    FindOnPty pty = MeasureFindOnPty();
    double page = Median(perPage);
    double find = Median(pty.Find);
    double grep = Median(pty.Grep);
    double ratio = find / grep;
    char ratioText[96];
    std::snprintf(ratioText, sizeof ratioText, "%.2f (rounds %.2f..%.2f)", ratio,
                  *std::min_element(pty.Ratio.begin(), pty.Ratio.end()),
                  *std::max_element(pty.Ratio.begin(), pty.Ratio.end()));
    std::printf("%d records, %d pages, %d runs (medians)\n", Records, pages, Runs);
    std::printf("RESULT\tList: processor time per page (32767 records)\t%.4f\tms\tunder 1 ms per page\t-\n", page);
    std::printf(
        "RESULT\tFind without a match on the terminal: Enter to the completion message (32767 records)\t%.1f\t%s"
        "\t<= %.1f x grep -c -i -F -a over the data file\t%s\n",
        find, Spread(pty.Find).c_str(), FindGoal, ratioText);
    std::printf("RESULT\tgrep -c -i -F -a over the data file (peer)\t%.1f\t%s\t-\t-\n", grep, Spread(pty.Grep).c_str());
    std::printf("RESULT\tFind without a match: processor time in process\t%.1f\tms\t-\t-\n", Median(findCpu));
    bool goal = ratio <= FindGoal;
    if (!goal) std::printf("goal missed\n");
    std::remove("ALBRY.DAT");
    if (chdir("/") == 0) rmdir(dirTemplate);
    return goal ? 0 : 1;
}
