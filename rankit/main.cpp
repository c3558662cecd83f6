// rankit: sorts the collection data file ALBRY.DAT of the current directory by artist and
// title. albry starts it as a child process; its exit code is the outcome.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "collection/collection.h"
#include "collection/file_io.h"
#include "collection/leftovers.h"
#include "collection/new_file.h"
#include "platform/files.h"
#include "platform/lock.h"
#include "rankit/rankit.h"

namespace {

const char* Usage = "Usage: rankit [--help | --version]\n";

void ShowHelp()
{
    std::fputs(Usage, stdout);
    std::fputs("\nSorts the collection data file ALBRY.DAT in the current directory by artist and\n"
               "title and numbers its records 1 to n, as the Sort command of albry does.\n"
               "Exit codes: 0 sorted, or left as it was (fewer than three records, too little\n"
               "memory, already in order); 1 the collection is in use by another albry; 2 an\n"
               "unknown argument; 8 memory ran out while loading, or more than 32767 records\n"
               "(nothing written); 2, 3, 4, 5, 6, 17, 100 or 101 the runtime error number of a\n"
               "failed file operation, named on standard error.\n"
               "See rankit(1).\n",
               stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    ProgramName = "rankit";
    if (argc > 1) {
        if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
            ShowHelp();
            return 0;
        }
        if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
            std::printf("rankit %s\n", ALBRY_VERSION);
            return 0;
        }
        std::fprintf(stderr, "rankit: unexpected argument '%s'; %s", VisibleText(argv[1]).c_str(), Usage);
        return 2;
    }
    // Before the screen: a collection that albry (or another rankit) has is left alone.
    LockCollectionOrExit(MatchFileName(DataFileName), DataFileName, true);
    // Temporary files of earlier runs that were killed go before this run writes its own.
    RemoveStaleNewFiles(MatchFileName(DataFileName), RankitNewFilePrefix);
    // A file-size limit shows as a failed write (error 101), not as a killed program.
    std::signal(SIGXFSZ, SIG_IGN);
    static char outBuffer[1 << 14];
    std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);

    ClearScreen();
    GotoXY(41, 1);
    WriteText("\"Albry\" datafile sorter");
    GotoXY(41, 2);
    WriteText("Albry for Linux contributors");
    GotoXY(1, 3);
    FlushConsole();
    RunSort();
    GotoXY(1, 9);
    EndProgram(0);
}
