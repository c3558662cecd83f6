// What albry asks of the system on the terminal, counted in an strace log (each call is in the
// log once it has returned, so a blocking poll shows up when it ends): the first frame goes
// out in one write with the taking over of the terminal, each signal handler is set up in
// one call, and a key that arrives alone costs one poll, one read and one write (a lone Esc
// one poll more: its delay is the time-out of that poll).
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>

#include "tests/albry_fixture.h"

using namespace albry_test;

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

int Count(const std::vector<std::string>& lines, const std::string& call)
{
    int n = 0;
    for (const std::string& line : lines)
        n += line.rfind(call, 0) == 0 ? 1 : 0;
    return n;
}

struct Traced {
    TempDir Dir{"terminal-calls"};
    std::string Log = Dir.File("strace.log");
    Terminal* Term = nullptr;

    Traced()
    {
        WriteCollection(Dir.Path, NumberedRecords(3));
        LaunchOptions options;
        options.Program = "/usr/bin/strace";
        options.Args = {
            "-qq", "-s", "65536",         "-e", "trace=poll,ppoll,select,pselect6,read,readv,write,writev,rt_sigaction",
            "-o",  Log,  BinPath("albry")};
        options.Directory = Dir.Path;
        options.Env = {"ESCDELAY=25", "COLORTERM=", "ALBRY_PRINTER=/dev/null"};
        Term = StartProgram(options);
    }
    ~Traced()
    {
        if (Term) StopProgram(Term);
    }

    // The calls logged from offset on, once a write to the terminal is among them and the
    // log has then been still for a moment (calls made after that write come in too).
    std::vector<std::string> CallsSince(size_t offset)
    {
        std::string part;
        auto read = [&] {
            std::string log = ReadFileBytes(Log);
            part = log.size() > offset ? log.substr(offset) : "";
        };
        WaitUntil(Term, [&] {
            read();
            return part.find("\nwrite(1,") != std::string::npos || part.rfind("write(1,", 0) == 0;
        });
        for (size_t before = part.size() + 1; before != part.size();) {
            before = part.size();
            Settle(Term, 300);
            read();
        }
        return Lines(part);
    }
};

TEST(TerminalCalls, FirstFrameIsOneWriteAndEachHandlerOneCall)
{
    if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    Traced t;
    ASSERT_TRUE(WaitForCommandBar(t.Term)) << ScreenText(t.Term);
    std::vector<std::string> calls = t.CallsSince(0);
    std::vector<std::string> writes;
    std::map<std::string, std::vector<std::string>> actions;
    for (const std::string& line : calls) {
        if (line.rfind("write(1,", 0) == 0) writes.push_back(line);
        if (line.rfind("rt_sigaction(", 0) == 0) {
            std::string name = line.substr(13, line.find(',') - 13);
            actions[name].push_back(line);
        }
    }
    ASSERT_FALSE(writes.empty());
    // The first write takes the terminal over and holds the whole first frame: the start-up
    // message, and the main frame's corners (U+250C, U+2518 in UTF-8, as strace shows them).
    EXPECT_EQ(writes[0].rfind("write(1, \"\\33[?1049h", 0), 0u) << writes[0].substr(0, 200);
    EXPECT_NE(writes[0].find("Found 3 data record(s)."), std::string::npos);
    EXPECT_NE(writes[0].find("\\342\\224\\214"), std::string::npos);
    EXPECT_NE(writes[0].find("\\342\\224\\230"), std::string::npos);
    // Then the card and the bar, in one write.
    ASSERT_GE(writes.size(), 2u);
    EXPECT_NE(writes[1].find("Do which?"), std::string::npos) << writes[1].substr(0, 200);
    EXPECT_EQ(writes.size(), 2u);

    for (const char* name : {"SIGTERM", "SIGHUP", "SIGINT", "SIGTSTP", "SIGTTIN", "SIGTTOU", "SIGCONT", "SIGWINCH"})
        EXPECT_EQ(actions.count(name), 1u) << name;
    for (const auto& [name, lines] : actions) {
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizers' runtime sets its own handlers for the faults before the program runs.
        if (name == "SIGSEGV" || name == "SIGBUS" || name == "SIGFPE" || name == "SIGILL" || name == "SIGABRT" ||
            name == "SIGTRAP" || name == "SIGSYS")
            continue;
#endif
        // One call, or a second that puts back a signal the parent ignored.
        EXPECT_LE(lines.size(), 2u) << name;
        if (lines.size() == 2) {
            EXPECT_NE(lines[1].find("SIG_IGN"), std::string::npos) << lines[1];
        }
    }
    EXPECT_EQ(QuitAlbry(t.Term), 0);
}

TEST(TerminalCalls, KeyAloneIsOnePollOneReadAndOneWrite)
{
    if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    Traced t;
    ASSERT_TRUE(WaitForCommandBar(t.Term)) << ScreenText(t.Term);
    t.CallsSince(0);
    SendKeys(t.Term, KeyEnter);  // Show: the number field
    ASSERT_TRUE(WaitForText(t.Term, "Show which record? (1-3) : ", 21)) << ScreenText(t.Term);
    struct Case {
        const char* Name;
        std::string Key;
        int Polls;
    };
    const Case cases[] = {
        {"digit", "2", 1},       {"cursor key, one sequence", KeyLeft, 1}, {"Del", KeyDel, 1},
        {"digit again", "3", 1}, {"Backspace", KeyBackspace, 1},           {"lone Esc", "\x1b", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Settle(t.Term, 300);
        size_t offset = ReadFileBytes(t.Log).size();
        SendKeys(t.Term, c.Key);
        std::vector<std::string> calls = t.CallsSince(offset);
        std::string shown;
        for (const std::string& line : calls)
            shown += line.substr(0, 120) + "\n";
        EXPECT_EQ(Count(calls, "poll(") + Count(calls, "ppoll(") + Count(calls, "select(") + Count(calls, "pselect6("),
                  c.Polls)
            << shown;
        EXPECT_EQ(Count(calls, "read(") + Count(calls, "readv("), 1) << shown;
        EXPECT_EQ(Count(calls, "write(") + Count(calls, "writev("), 1) << shown;
    }
    SignalForeground(t.Term, SIGTERM);  // to albry itself: strace keeps fatal signals blocked
    EXPECT_TRUE(WaitExit(t.Term));
}

}  // namespace
