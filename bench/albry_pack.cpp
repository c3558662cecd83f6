// Pack on a realistic collection of 32767 records with every tenth one marked deleted,
// driven in process by scripted keys with no terminal, compared in the same run with cp of
// the same file; the flush to disk is counted on both sides.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
constexpr int Runs = 7;

bool SyncFile(const char* path)
{
    int fd = open(path, O_RDONLY);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

// The collection as it stands before each pack, flushed so that no earlier write is left
// for the timed flush.
bool WriteSource(const std::vector<DiscRecord>& records)
{
    return collection_gen::WriteCollection("ALBRY.DAT", records) && SyncFile("ALBRY.DAT");
}

// cp of the file, then fsync of the copy: the wall time in milliseconds.
double TimeCopy()
{
    std::remove("copy.dat");
    double start = WallMs();
    pid_t pid = fork();
    if (pid == 0) {
        execlp("cp", "cp", "ALBRY.DAT", "copy.dat", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !SyncFile("copy.dat")) {
        std::fprintf(stderr, "cp failed\n");
        std::exit(1);
    }
    return WallMs() - start;
}

}  // namespace

int main()
{
    char dirTemplate[] = "/tmp/albry-bench-pack-XXXXXX";
    if (mkdtemp(dirTemplate) == nullptr || chdir(dirTemplate) != 0) return 1;
    std::vector<DiscRecord> records = collection_gen::GenerateCollection(Records, 11);
    for (int i = 0; i < Records; ++i)
        records[static_cast<size_t>(i)].RecNo = static_cast<int16_t>(i % 10 == 9 ? 0 : i + 1);
    const int kept = Records - Records / 10;

    DetectVideo();
    KeyboardSetup();
    ScreenSetup();
    ChecksSetup();
    SetInputDefaults();
    SetCommandStyle();

    std::vector<double> pack, copy;
    try {
        for (int run = 0; run < Runs; ++run) {
            if (!WriteSource(records)) return 1;
            copy.push_back(TimeCopy());
            std::remove("copy.dat");
            RecordCount = CountRecords();
            ResetScriptedInput();
            FeedInputBytes("x");  // the key after "Albry data file now packed."
            double start = WallMs();
            PackCollection();
            pack.push_back(WallMs() - start);
            if (RecordCount != kept || CountRecords() != kept || ScriptedInputLeft() != 0) {
                std::fprintf(stderr, "the pack kept %d records, expected %d\n", static_cast<int>(RecordCount), kept);
                return 1;
            }
        }
    } catch (const ScriptedInputExhausted& e) {
        std::fprintf(stderr, "pack: %s\n", e.what());
        return 1;
    }

    double packMs = Median(pack);
    double copyMs = Median(copy);
    std::printf("%d records, every tenth marked, %d runs (medians)\n", Records, Runs);
    std::printf("RESULT\tPack: wall time with the flush (32767 records, 1 in 10 marked)\t%.1f\tms\twithin 3 x of cp + "
                "fsync\t%.2f\n",
                packMs, packMs / copyMs);
    std::printf("RESULT\tcp + fsync of the same file (peer)\t%.1f\tms\t-\t-\n", copyMs);

    std::remove("ALBRY.DAT");
    std::remove("ALBRYDAT.BAK");
    if (chdir("/") == 0) rmdir(dirTemplate);
    return 0;
}
