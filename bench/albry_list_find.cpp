// List and Find on a realistic collection of 32767 records, driven in process by scripted keys
// with no terminal (nothing is presented): the processor time per listing page, and a search
// that matches nothing against grep -c -i -F -a over the data file itself, interleaved round
// by round (medians with their spread).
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
#include "bench/collection_gen.h"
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
// Never produced by the generator (no '#' and no 'q' followed by 'x').
const std::string NoMatch = "qxz#";

// Runs the program with its output thrown away; the wall time in milliseconds.
double TimeProgram(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    double start = WallMs();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        setenv("LC_ALL", "C", 1);
        execvp(argv[0], argv.data());
        _exit(127);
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

    // The search: the text, Enter, a key after the completion message, No to searching again.
    std::vector<double> findWall, findCpu, grepWall;
    try {
        for (int run = 0; run < FindRounds; ++run) {
            ResetScriptedInput();
            SearchAgainPick = 0;
            FeedInputBytes(NoMatch + "\rx\x1b[C\r");
            double wall = WallMs();
            double cpu = CpuMs();
            FindRecords();
            findCpu.push_back(CpuMs() - cpu);
            findWall.push_back(WallMs() - wall);
            grepWall.push_back(TimeProgram({"grep", "-c", "-i", "-F", "-a", NoMatch, "ALBRY.DAT"}));
        }
    } catch (const ScriptedInputExhausted& e) {
        std::fprintf(stderr, "search: %s\n", e.what());
        return 1;
    }

    double page = Median(perPage);
    double find = Median(findWall);
    double grep = Median(grepWall);
    std::printf("%d records, %d pages, %d runs (medians)\n", Records, pages, Runs);
    std::printf("RESULT\tList: processor time per page (32767 records)\t%.4f\tms\tunder 1 ms per page\t-\n", page);
    std::printf("RESULT\tFind without a match: wall time (32767 records)\t%.1f\t%s\t<= 3 x grep -c -i -F -a over the "
                "data file\t%.2f\n",
                find, Spread(findWall).c_str(), find / grep);
    std::printf("RESULT\tFind without a match: processor time\t%.1f\tms\t-\t-\n", Median(findCpu));
    std::printf("RESULT\tgrep -c -i -F -a over the data file (peer)\t%.1f\t%s\t-\t-\n", grep, Spread(grepWall).c_str());
    bool goal = find <= 3 * grep;
    if (!goal) std::printf("goal missed\n");
    std::remove("ALBRY.DAT");
    if (chdir("/") == 0) rmdir(dirTemplate);
    return goal ? 0 : 1;
}
