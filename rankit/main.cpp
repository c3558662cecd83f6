// rankit: sorts the collection data file ALBRY.DAT of the current directory by artist and
// title. albry starts it as a child process; its exit code is the outcome.
//
// main runs the phases in turn, each on the one SortRun it owns, and each returns its
// Outcome; main alone writes the closing lines and chooses the exit status.
//  1. LoadRecords (load.cpp) maps the file, checks it against the memory budget, and takes
//     each record's sort keys (keys.cpp) into the run's working memory (sort_memory.cpp). It
//     hands on the records, the keys, and whether the file is in order already.
//  2. SortAndRewrite (rewrite.cpp): the ranking (rank.cpp) gives each record the rank of its
//     key; the gap passes (gaps.cpp) order the ranks as the exchange passes order the
//     records, and count the exchanges; the rewrite writes the records in that order to a
//     new file, flushes it and puts it in place of the data file, if that is still the file
//     loaded.
// Threads come in from 8192 records on (workers.cpp): each phase that shares its work forks
// the workers on a job and joins them; they take the keys in parts, rank listed parts, do the
// gap passes while this thread writes the file's first blocks, and release the old file
// while this thread waits for the flush. A failed system call in the shared file helpers
// (collection/file_io.h, collection/new_file.h) ends the program where it fails, as in albry,
// its new file removed.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "collection/collection.h"
#include "collection/file_io.h"
#include "collection/leftovers.h"
#include "collection/new_file.h"
#include "platform/files.h"
#include "platform/lock.h"
#include "platform/text_encoding.h"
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

// Lines 8 and 9 of a run that stops before the sort, the cursor left after them.
void EndWithMessage(const std::string& line8, const std::string& line9)
{
    GotoXY(1, 8);
    WriteText(line8);
    ClearToLineEnd();
    GotoXY(1, 9);
    WriteText(line9);
    ClearToLineEnd();
}

// The closing lines of the outcome; returns the exit status.
int Close(const SortRun& run, const Outcome& outcome)
{
    switch (outcome.End) {
    case Ending::TooSmall:
        GotoXY(1, 7);
        WriteText("Datafile is too small to sort, you need at least 3 records.");
        GotoXY(1, 9);
        return 0;
    case Ending::TooMany:
        EndWithMessage("Oops, your datafile holds " + std::to_string(run.FileRecords) + " records,",
                       "I can only number " + std::to_string(MaxSortRecords) + " records, exiting.");
        return HeapLowExitCode;
    case Ending::ShortOfMemory:
        GotoXY(1, 8);
        WriteText("Oops, you only have ");
        WriteNumber(run.FreeBytes);
        WriteText(" bytes available,");
        GotoXY(1, 9);
        WriteText("You need ");
        WriteNumber(run.MemoryNeed + MemoryMargin);
        WriteText(" bytes of memory to sort it, exiting.");
        return 0;
    case Ending::RanOut:
        EndWithMessage("Oops, memory ran out after " + std::to_string(run.NodeCount) + " of " +
                           std::to_string(run.FileRecords) + " records,",
                       "the datafile was not sorted, exiting.");
        return HeapLowExitCode;
    case Ending::InOrder:
        GotoXY(1, 5);
        WriteText("File doesn't need to be sorted, exiting");
        EndLine();
        GotoXY(1, 9);
        return 0;
    case Ending::Failed:
        RuntimeError(outcome.Error, outcome.File, outcome.What, outcome.SystemError);
    case Ending::Going:
    case Ending::Sorted:
        break;
    }
    GotoXY(1, 9);
    return 0;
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
    static SortRun run;  // the workers keep to it until the program ends
    // The data file's name in this directory, looked up once: the name locked is the one loaded.
    run.Name = MatchFileName(DataFileName);
    // Before the screen: a collection that albry (or another rankit) has is left alone.
    LockCollectionOrExit(run.Name, DataFileName, true);
    // Temporary files of earlier runs that were killed go before this run writes its own.
    RemoveStaleNewFiles(run.Name, RankitNewFilePrefix);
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
    Outcome outcome = LoadRecords(run);
    if (outcome.End == Ending::Going) outcome = SortAndRewrite(run);
    UnmapRecords(run);
    int status = Close(run, outcome);
    FlushConsole();
    return status;
}
