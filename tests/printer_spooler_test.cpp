// LPT1 as the CUPS spooler, against a scheduler of the test's own (skipped where cupsd is
// not installed or the test does not run as root). The queue is stopped before the job
// goes out, so the job's document stays in the spool directory, where the test reads the
// bytes the spooler was handed.
#include <gtest/gtest.h>

#if __has_include(<cups/cups.h>)
#include <cups/cups.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/printer.h"
#include "toolkit/checks.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a private cupsd child process whose settings, spool and socket live in a fresh
// directory under /tmp, and environment variables steer the printer channel to it. SetUp returns
// only once that scheduler accepts connections; the test then makes its queue over IPP, prints
// through the Printer functions and compares the spooled bytes. TearDown also runs after a skip or
// a failed assertion in SetUp, so it has to cope with fields that were never set.
const char* const Cupsd = "/usr/sbin/cupsd";

class SpoolerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access(Cupsd, X_OK) != 0) GTEST_SKIP() << "no CUPS scheduler installed";
        if (geteuid() != 0) GTEST_SKIP() << "the scheduler's own set-up needs root";
        if (access("/dev/lp0", F_OK) == 0) GTEST_SKIP() << "a parallel port comes before the spooler here";
        char pattern[] = "/tmp/albry-cups-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        Dir = pattern;
        // mkdtemp gives the directory mode 0700; 0755 lets processes that do not run as root reach
        // the files inside.
        chmod(Dir.c_str(), 0755);
        for (const char* sub : {"spool", "cache", "state", "tmp", "ppd"})
            fs::create_directory(Dir / sub);
        Socket = (Dir / "cups.sock").string();
        // Listening on the socket alone takes no network port, and the open policies let the
        // requests through without a password. PreserveJobFiles keeps a document even after its
        // job has finished.
        Write("cupsd.conf", "Listen " + Socket +
                                "\n"
                                "LogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                                "PreserveJobFiles Yes\n"
                                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                                "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n"
                                "  </Limit>\n</Policy>\n");
        std::string d = Dir.string();
        Write("cups-files.conf", "ServerRoot " + d + "\nRequestRoot " + d + "/spool\nCacheDir " + d +
                                     "/cache\nStateDir " + d + "/state\nTempDir " + d + "/tmp\nErrorLog " + d +
                                     "/error_log\nAccessLog " + d + "/access_log\nPageLog " + d +
                                     "/page_log\nSystemGroup root\n");
        Scheduler = fork();
        ASSERT_GE(Scheduler, 0);
        if (Scheduler == 0) {
            // With -f cupsd stays in the foreground, so the pid from fork remains the scheduler's
            // and StopScheduler can signal and reap it.
            execl(Cupsd, Cupsd, "-f", "-c", (Dir / "cupsd.conf").c_str(), "-s", (Dir / "cups-files.conf").c_str(),
                  static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit ends the child without running the exit
            // handlers or flushing the output buffers copied from the test process.
            _exit(127);
        }
        setenv("CUPS_SERVER", Socket.c_str(), 1);
        // Replaces a server name that libcups may already hold, which the variable alone would not
        // change.
        cupsSetServer(Socket.c_str());
        unsetenv("ALBRY_PRINTER");
        unsetenv("PRINTER");
        // libcups takes its default destination from LPDEST, so the scheduler needs no default
        // queue of its own.
        setenv("LPDEST", "albry", 1);
        // The scheduler answers once its socket accepts connections.
        http_t* http = nullptr;
        // 200 tries with 50 ms pauses allow about 10 seconds, plus up to 100 ms for each
        // connection attempt.
        for (int i = 0; i < 200 && !http; ++i) {
            http = httpConnect2(Socket.c_str(), 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER, 1, 100, nullptr);
            if (!http) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_NE(http, nullptr) << "the scheduler did not start: " << ErrorLog();
        httpClose(http);
    }
    void TearDown() override
    {
        // The scheduler must be gone before its directory is removed, or it could still write
        // there.
        StopScheduler();
        unsetenv("CUPS_SERVER");
        unsetenv("LPDEST");
        cupsSetServer(nullptr);
        PrinterOpen();
        if (!Dir.empty()) fs::remove_all(Dir);
    }
    void StopScheduler()
    {
        // Zero means no child, so the test can stop the scheduler itself and TearDown's second
        // call does nothing. The test for a positive pid also matters after a failed fork: kill
        // with -1 would signal every process it may reach.
        if (Scheduler > 0) {
            kill(Scheduler, SIGTERM);
            waitpid(Scheduler, nullptr, 0);
            Scheduler = 0;
        }
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before cupsd
    // starts.
    void Write(const char* name, const std::string& text) { std::ofstream(Dir / name) << text; }
    std::string ErrorLog()
    {
        std::ifstream in(Dir / "error_log");
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // One administrative request on the queue "albry"; true when the scheduler accepts it.
    bool QueueRequest(ipp_op_t op, bool create)
    {
        ipp_t* request = ippNewRequest(op);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/printers/albry");
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "root");
        if (create) {
            ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, "file:///dev/null");
            ippAddBoolean(request, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
            ippAddInteger(request, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
        }
        // cupsDoRequest frees the request itself; only the response is left to delete, and
        // ippDelete accepts null.
        ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/admin/"));
        // The success codes are the lowest, 0 to 2, and IPP_STATUS_OK_CONFLICTING is the last of
        // them.
        return cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
    }
    std::string SpooledDocument()
    {
        for (int i = 0; i < 100; ++i) {
            // cupsd names job control files with a leading c and documents with a leading d, so
            // the prefix picks out the document.
            for (const auto& entry : fs::directory_iterator(Dir / "spool"))
                if (entry.path().filename().string().rfind("d", 0) == 0) {
                    std::ifstream in(entry.path(), std::ios::binary);
                    std::ostringstream s;
                    s << in.rdbuf();
                    return s.str();
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // This text differs from the expected printout, so the comparison fails and shows the
        // reason.
        return "(no document spooled)";
    }
    fs::path Dir;
    std::string Socket;
    pid_t Scheduler = 0;
};

TEST_F(SpoolerTest, DefaultDestinationStatesAndOneRawJobPerPrintCommand)
{
    ASSERT_TRUE(QueueRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER, true)) << cupsLastErrorString() << ErrorLog();
    ASSERT_TRUE(QueueRequest(IPP_OP_ENABLE_PRINTER, false)) << cupsLastErrorString();
    PrinterOpen();
    ASSERT_EQ(PrinterChannelKind, PrinterKind::Spooler);
    EXPECT_EQ(PrinterStatusByte(), 0x90);
    EXPECT_TRUE(PrinterReady());

    // Pausing stops output but not acceptance, so the queue still takes the job printed below.
    ASSERT_TRUE(QueueRequest(IPP_OP_PAUSE_PRINTER, false)) << cupsLastErrorString();
    EXPECT_EQ(PrinterState(), 2);  // stopped: off line

    // Printed anyway: the job waits in the stopped queue with exactly the lines given.
    PrinterReset();
    ASSERT_TRUE(PrinterBeginJob()) << cupsLastErrorString();
    ASSERT_TRUE(PrinterWriteLine("                    Albry Music List"));
    ASSERT_TRUE(PrinterWriteLine(""));
    ASSERT_TRUE(PrinterWriteLine(" 2 Anna Lane   Night Song\xC4"));
    ASSERT_TRUE(PrinterEndJob()) << cupsLastErrorString();
    EXPECT_EQ(SpooledDocument(), "                    Albry Music List\r\n\r\n 2 Anna Lane   Night Song\xC4\r\n");

    // Without a scheduler the spooler is off line and a job cannot start.
    StopScheduler();
    EXPECT_EQ(PrinterState(), 2);
    EXPECT_FALSE(PrinterBeginJob());
}

}  // namespace

#endif
