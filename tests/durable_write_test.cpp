// Acknowledged means on disk: Add, Edit and Delete flush the record (fdatasync) before they
// say "added", "now updated" or "is now deleted". albry runs under strace, whose log holds
// each call before the program goes on, so the call must be there once the message shows.
#include <unistd.h>

#include <string>

#include "tests/crash_steps.h"

using namespace albry_test;

TEST(DurableWrite, SingleRecordWritesAreFlushedBeforeTheyAreReported)
{
    if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    struct Case {
        const char* Name;
        Op Operation;
    };
    for (const Case& c : {Case{"Add", Op::Add}, Case{"Edit", Op::Edit}, Case{"Delete", Op::Delete}}) {
        SCOPED_TRACE(c.Name);
        TempDir dir(std::string("durable-") + c.Name);
        Scenario s = MakeScenario(c.Operation, 4242, 5);
        WriteCollection(dir.Path, s.Before);
        std::string log = dir.File("strace.log");
        LaunchOptions options;
        options.Program = "/usr/bin/strace";
        options.Args = {"-qq", "-e", "trace=fdatasync,fsync", "-o", log, BinPath("albry")};
        options.Directory = dir.Path;
        options.Env = {"ESCDELAY=25", "COLORTERM=", "ALBRY_PRINTER=/dev/null"};
        Terminal* term = StartProgram(options);
        ASSERT_TRUE(WaitForCommandBar(term)) << ScreenText(term);
        EXPECT_EQ(ReadFileBytes(log).find("sync("), std::string::npos) << ReadFileBytes(log);
        std::string confirm = DriveToConfirm(term, c.Operation, s);
        SendKeys(term, confirm);
        ASSERT_TRUE(WaitUntil(term, [&] { return OperationDone(term, c.Operation); })) << ScreenText(term);
        std::string calls = ReadFileBytes(log);
        EXPECT_NE(calls.find("sync("), std::string::npos) << calls;
        EXPECT_EQ(calls.find("= -1"), std::string::npos) << calls;
        // To albry itself: strace keeps fatal signals blocked while its program runs.
        SignalForeground(term, SIGTERM);
        EXPECT_TRUE(WaitExit(term)) << ScreenText(term);
        StopProgram(term);
        EXPECT_TRUE(StateIn(dir.Path) == StateOf(s.After));
    }
}
