// LPT1 through ALBRY_PRINTER: a file, a device, a pipe, a name that cannot be opened.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/printer.h"
#include "toolkit/checks.h"

namespace fs = std::filesystem;

namespace {

class PrinterChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/albry-printer-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        Dir = pattern;
    }
    void TearDown() override
    {
        unsetenv("ALBRY_PRINTER");
        PrinterWriteTimeoutMs = 10000;
        PrinterOpen();
        fs::remove_all(Dir);
    }
    void OpenPrinter(const fs::path& name)
    {
        setenv("ALBRY_PRINTER", name.c_str(), 1);
        PrinterOpen();
    }
    static std::string Contents(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path Dir;
};

TEST_F(PrinterChannelTest, FileReceivesEachLineWithCarriageReturnAndLineFeed)
{
    fs::path out = Dir / "printout.txt";
    umask(022);
    OpenPrinter(out);
    EXPECT_EQ(PrinterChannelKind, PrinterKind::File);
    EXPECT_EQ(PrinterStatusByte(), 0x90);
    ASSERT_TRUE(PrinterBeginJob());
    ASSERT_TRUE(PrinterWriteLine("                    Albry Music List"));
    // Handed over at once: the line is in the file before the job ends.
    EXPECT_EQ(Contents(out), "                    Albry Music List\r\n");
    ASSERT_TRUE(PrinterWriteLine(""));
    ASSERT_TRUE(PrinterWriteLine(std::string("\xC4\x00\x1B[2J\xFF", 7)));  // every byte unchanged
    ASSERT_TRUE(PrinterEndJob());
    EXPECT_EQ(Contents(out), std::string("                    Albry Music List\r\n\r\n\xC4\x00\x1B[2J\xFF\r\n", 49));
    struct stat info;
    ASSERT_EQ(stat(out.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(PrinterChannelTest, FileIsAppendedTo)
{
    fs::path out = Dir / "printout.txt";
    std::ofstream(out) << "earlier\r\n";
    OpenPrinter(out);
    ASSERT_TRUE(PrinterBeginJob());
    ASSERT_TRUE(PrinterWriteLine("one"));
    ASSERT_TRUE(PrinterEndJob());
    // A second Print command in the same run goes on after the first.
    ASSERT_TRUE(PrinterBeginJob());
    ASSERT_TRUE(PrinterWriteLine("two"));
    ASSERT_TRUE(PrinterEndJob());
    EXPECT_EQ(Contents(out), "earlier\r\none\r\ntwo\r\n");
}

TEST_F(PrinterChannelTest, NameThatCannotBeOpenedFailsUntilItCan)
{
    fs::path out = Dir / "later" / "printout.txt";
    OpenPrinter(out);
    EXPECT_EQ(PrinterChannelKind, PrinterKind::File);
    EXPECT_EQ(PrinterStateFor(PrinterStatusByte()), 2);  // off line
    EXPECT_EQ(PrinterOpenProblem(),
              "ALBRY_PRINTER names " + out.string() + ", which cannot be opened (No such file or directory)");
    EXPECT_FALSE(PrinterBeginJob());
    EXPECT_FALSE(PrinterWriteLine("lost"));
    // The name is kept: once it can be opened, printing works.
    fs::create_directory(Dir / "later");
    EXPECT_EQ(PrinterStatusByte(), 0x90);
    EXPECT_EQ(PrinterOpenProblem(), "");
    ASSERT_TRUE(PrinterBeginJob());
    ASSERT_TRUE(PrinterWriteLine("found"));
    ASSERT_TRUE(PrinterEndJob());
    EXPECT_EQ(Contents(out), "found\r\n");
}

TEST_F(PrinterChannelTest, DeviceThatIsNoParallelPortIsWrittenLikeAFile)
{
    OpenPrinter("/dev/null");
    EXPECT_EQ(PrinterChannelKind, PrinterKind::File);
    PrinterPulseReset();
    ASSERT_TRUE(PrinterBeginJob());
    EXPECT_TRUE(PrinterWriteLine("nothing"));
    EXPECT_TRUE(PrinterEndJob());
}

TEST_F(PrinterChannelTest, PrinterThatTakesNothingTimesOut)
{
    fs::path fifo = Dir / "lpt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    OpenPrinter(fifo);
    PrinterWriteTimeoutMs = 200;
    ASSERT_TRUE(PrinterBeginJob());
    std::string line(200, 'x');
    bool failed = false;
    for (int i = 0; i < 10000 && !failed; ++i)  // the pipe holds far less than 2 MB
        failed = !PrinterWriteLine(line);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(PrinterTimedOut);

    // Once the printer takes bytes again, a line goes through and the time-out is cleared.
    char sink[65536];
    while (read(reader, sink, sizeof sink) > 0) {}
    EXPECT_TRUE(PrinterWriteLine("again"));
    EXPECT_FALSE(PrinterTimedOut);
    close(reader);
}

TEST_F(PrinterChannelTest, PrinterThatWentAwayFailsWithoutEndingTheProgram)
{
    fs::path fifo = Dir / "lpt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    OpenPrinter(fifo);
    ASSERT_TRUE(PrinterWriteLine("first"));
    close(reader);
    EXPECT_FALSE(PrinterWriteLine("second"));  // EPIPE, and no SIGPIPE left pending
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

// Without ALBRY_PRINTER and /dev/lp0 LPT1 is the spooler; opening it loads no library and
// asks no scheduler. With no scheduler to answer it is off line and cannot be written.
TEST_F(PrinterChannelTest, SpoolerIsLoadedOnFirstUseAndOffLineWithoutScheduler)
{
    unsetenv("ALBRY_PRINTER");
    setenv("CUPS_SERVER", (Dir / "no-scheduler.sock").c_str(), 1);
    PrinterOpen();
    if (PrinterChannelKind == PrinterKind::Parallel)
        GTEST_SKIP() << "this machine has a parallel port, which comes before the spooler";
    EXPECT_EQ(PrinterChannelKind, PrinterKind::Spooler);
    EXPECT_EQ(dlopen("libcups.so.2", RTLD_NOW | RTLD_NOLOAD), nullptr) << "libcups loaded at open";
    EXPECT_EQ(PrinterStateFor(PrinterStatusByte()), 2);
    PrinterPulseReset();
    EXPECT_FALSE(PrinterBeginJob());
    EXPECT_FALSE(PrinterWriteLine("x"));
    EXPECT_FALSE(PrinterEndJob());
    unsetenv("CUPS_SERVER");
}

}  // namespace
