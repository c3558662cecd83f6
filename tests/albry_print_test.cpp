// The Print command: the printed list (end to end, ALBRY_PRINTER naming a file), and the
// questions and not-ready messages in process against a printer whose state the test sets.
#include "albry/command_loop.h"
#include "albry/commands.h"
#include "collection/collection.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "platform/screen_buffer.h"
#include "platform/scripted_input.h"
#include "tests/albry_fixture.h"
#include "tests/albry_steps.h"
#include "toolkit/fields.h"
#include "toolkit/keyboard.h"
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace albry_test;

// ---- A printer of the test's own in place of LPT1 (this test program links no other) ----

PrinterKind PrinterChannelKind = PrinterKind::File;
bool PrinterTimedOut = false;
int PrinterWriteTimeoutMs = 0;

namespace {
std::deque<uint8_t> StatusBytes;  // one per query; the last one repeats
int Resets = 0;
int JobsBegun = 0;
int JobsEnded = 0;
bool WritesFail = false;
std::string Printed;
std::string OpenProblem;
}  // namespace

void PrinterOpen() {}
std::string PrinterOpenProblem() { return OpenProblem; }
uint8_t StatusByteFromLp(int raw, bool) { return static_cast<uint8_t>(raw); }
uint8_t PrinterStatusByte()
{
    uint8_t status = StatusBytes.empty() ? 0x90 : StatusBytes.front();
    if (StatusBytes.size() > 1) StatusBytes.pop_front();
    return status;
}
void PrinterPulseReset() { ++Resets; }
bool PrinterBeginJob()
{
    ++JobsBegun;
    return true;
}
bool PrinterWriteLine(const std::string& line)
{
    if (WritesFail) return false;
    Printed += line + "\r\n";
    return true;
}
bool PrinterEndJob()
{
    ++JobsEnded;
    return true;
}

namespace {

constexpr int PrintPick = 10;
const std::string Rule(76, '-');
const std::string Heading =
    "                    Albry Music List\r\n\r\n" + Rule + "\r\nRec #     Artist       Title\r\n" + Rule + "\r\n";
const std::string Right = "\x1b[C";

std::vector<DiscRecord> ThreeRecords()
{
    return {MakeRecord(1, "Blue Marlo", "Lanterns Over Still Water"), MakeRecord(0, "Anna Lane", "Night Song"),
            MakeRecord(3, "Tomas Vesko", "Reeds", 'A', {"a note"})};
}

const std::string ThreeLines =
    " 1 Blue Marlo   Lanterns Over Still Water\r\n 0 Anna Lane   Night Song\r\n 3 Tomas Vesko   Reeds\r\n";

// The in-memory screen.
std::string BufferText(int col, int row, int length)
{
    std::string out;
    for (int c = col; c < col + length; ++c)
        out += static_cast<char>(TextBuffer[((row - 1) * 80 + c - 1) * 2]);
    return out;
}
uint8_t BufferAttr(int col, int row) { return TextBuffer[((row - 1) * 80 + col - 1) * 2 + 1]; }

// Each in-process case works in a fresh directory with the three records and a clean
// printer, keyboard and screen.
class PrintInProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir_.Path.empty());
        ASSERT_EQ(getcwd(oldDir_, sizeof oldDir_), oldDir_);
        ASSERT_EQ(chdir(dir_.Path.c_str()), 0);
        WriteCollection(dir_.Path, ThreeRecords());
        RecordCount = 3;
        StatusBytes.clear();
        Resets = JobsBegun = JobsEnded = 0;
        WritesFail = false;
        Printed.clear();
        std::memset(TextBuffer, 0, sizeof TextBuffer);
        ResetScriptedInput();
        SetScriptedMouse(false);
        KeyboardSetup();
        SetInputDefaults();
        SetCommandStyle();
    }
    void TearDown() override
    {
        if (chdir(oldDir_) != 0) {}
    }
    TempDir dir_{"print-inproc"};
    char oldDir_[4096];
};

}  // namespace

TEST_F(PrintInProcess, ReadyPrinterGetsOneJobOfTheWholeList)
{
    FeedInputBytes("\r");
    PrintList();
    EXPECT_EQ(Resets, 1);
    EXPECT_EQ(JobsBegun, 1);
    EXPECT_EQ(JobsEnded, 1);
    EXPECT_EQ(Printed, Heading + ThreeLines + Rule + "\r\n");
    EXPECT_EQ(BufferText(4, 22, 19), "Printing completed.");
    EXPECT_EQ(ScriptedInputLeft(), 0u);
}

TEST_F(PrintInProcess, NoStillPulsesTheResetAndPrintsNothing)
{
    FeedInputBytes(Right + "\r");
    PrintList();
    EXPECT_EQ(Resets, 1);
    EXPECT_EQ(JobsBegun, 0);
    EXPECT_EQ(Printed, "");
    EXPECT_EQ(BufferText(3, 21, 75), std::string(75, ' '));
}

// The message for the state found by the second query, above the try-anyway question.
struct NotReadyCase {
    uint8_t SecondStatus;
    const char* Message;  // "" for a printer that became ready in between
};

void PrintTo(const NotReadyCase& f, std::ostream* os) { *os << "status " << int(f.SecondStatus); }

class NotReadyMessage : public PrintInProcess, public ::testing::WithParamInterface<NotReadyCase> {};

TEST_P(NotReadyMessage, StandsAboveTheQuestion)
{
    StatusBytes = {0x00, GetParam().SecondStatus};
    FeedInputBytes("\r");
    // The script ends at the try-anyway question, so the screen can be read there.
    EXPECT_THROW(PrintList(), ScriptedInputExhausted);
    std::string message = GetParam().Message;
    EXPECT_EQ(BufferText(4, 21, 74), message + std::string(74 - message.size(), ' '));
    if (!message.empty()) {
        EXPECT_EQ(BufferAttr(4, 21), 12);
    }
    EXPECT_EQ(BufferText(4, 22, 30), "Try to print it anyway? Yes No");
    EXPECT_EQ(BufferAttr(4, 22), 11);   // the question light cyan on black
    EXPECT_EQ(BufferAttr(28, 22), 14);  // Yes highlighted yellow on black
    EXPECT_EQ(Printed, "");
}

INSTANTIATE_TEST_SUITE_P(
    EveryState, NotReadyMessage,
    ::testing::Values(NotReadyCase{0x90, ""},
                      NotReadyCase{0x30, "Your printer is not ready to print, it's \"OUT OF PAPER\""},
                      NotReadyCase{0x00, "Your printer is not ready to print, it's \"OFFLINE\""},
                      NotReadyCase{0x10, "Your printer is not ready to print, it's \"BUSY\", try later."},
                      NotReadyCase{0x98, "Your printer is not ready to print, please check it out"}));

TEST_F(PrintInProcess, TryAnywayYesPrints)
{
    StatusBytes = {0x30};
    FeedInputBytes("\r\r");
    PrintList();
    EXPECT_EQ(Printed, Heading + ThreeLines + Rule + "\r\n");
    EXPECT_EQ(Resets, 1);
}

TEST_F(PrintInProcess, TryAnywayNoDoesNotPrint)
{
    StatusBytes = {0x00};
    FeedInputBytes("\r" + Right + "\r");
    PrintList();
    EXPECT_EQ(Printed, "");
    EXPECT_EQ(JobsBegun, 0);
    EXPECT_EQ(BufferText(4, 22, 36), "Your music list will not be printed.");
    EXPECT_EQ(BufferText(4, 21, 74), std::string(74, ' '));
}

// Why the printer is off line is kept for the end of the run; only an off-line printer sets it.
TEST_F(PrintInProcess, OffLineReasonIsKeptForTheEnd)
{
    OpenProblem = "the reason";
    PrinterOffLineReason.clear();
    StatusBytes = {0x30};  // out of paper: no reason taken
    FeedInputBytes("\r" + Right + "\r");
    PrintList();
    EXPECT_EQ(PrinterOffLineReason, "");
    StatusBytes = {0x00};
    FeedInputBytes("\r" + Right + "\r");
    PrintList();
    EXPECT_EQ(PrinterOffLineReason, "the reason");
    OpenProblem.clear();
    PrinterOffLineReason.clear();
}

// A printer that cannot be written ends the printing with a message; the program goes on
// and the data file's pass is closed.
TEST_F(PrintInProcess, FailedWriteEndsThePrintingWithAMessage)
{
    WritesFail = true;
    FeedInputBytes("\r");
    EXPECT_THROW(PrintList(), ScriptedInputExhausted);
    EXPECT_EQ(BufferText(4, 22, 64), "The printer cannot be written, printing stopped.  Press any key.");
    FeedInputBytes("\r ");
    PrintList();
    EXPECT_EQ(JobsEnded, 2);
    EXPECT_EQ(ScriptedInputLeft(), 0u);
}

// ---- End to end: albry with ALBRY_PRINTER naming a file ----

namespace {

Terminal* StartWithPrinter(const TempDir& dir, const std::string& printer)
{
    return StartAlbry(dir.Path, {"ALBRY_PRINTER=" + printer});
}

void PrintAndWait(Terminal* term)
{
    PickCommand(term, PrintPick);
    AnswerBar(term, 4, 21, "Print the list? ", true, Yellow);
    CutPause(term, "Printing completed.", 22);
    ASSERT_TRUE(WaitForCommandBar(term)) << ScreenText(term);
}

}  // namespace

TEST(PrintCommand, ThreeRecordsAppendedToThePrinterFile)
{
    TempDir dir("print-file");
    WriteCollection(dir.Path, ThreeRecords());
    WriteFileBytes(dir.File("printer.out"), "earlier\r\n");
    Terminal* term = StartWithPrinter(dir, dir.File("printer.out"));
    PrintAndWait(term);
    EXPECT_EQ(ReadFileBytes(dir.File("printer.out")), "earlier\r\n" + Heading + ThreeLines + Rule + "\r\n");
    // The card was not redrawn: it still shows record 1.
    EXPECT_TRUE(TextAt(term, 32, 7, " Record #1 of 3 ")) << ScreenText(term);
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);
}

TEST(PrintCommand, EmptyDataFileGivesHeadingAndRuleOnly)
{
    TempDir dir("print-empty");
    WriteCollection(dir.Path, NumberedRecords(1));
    Terminal* term = StartWithPrinter(dir, dir.File("printer.out"));
    ASSERT_EQ(truncate(dir.File("ALBRY.DAT").c_str(), 0), 0);  // emptied between commands
    PrintAndWait(term);
    EXPECT_EQ(ReadFileBytes(dir.File("printer.out")), Heading + Rule + "\r\n");
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);
}

TEST(PrintCommand, AnsweredNoPrintsNothing)
{
    TempDir dir("print-no");
    WriteCollection(dir.Path, ThreeRecords());
    Terminal* term = StartWithPrinter(dir, dir.File("printer.out"));
    PickCommand(term, PrintPick);
    AnswerBar(term, 4, 21, "Print the list? ", false, Yellow);
    ASSERT_TRUE(WaitForCommandBar(term)) << ScreenText(term);
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);
    EXPECT_EQ(ReadFileBytes(dir.File("printer.out")), "");
}

// A printer file in a directory that does not exist is off line; albry says why when it ends.
TEST(PrintCommand, PrinterFileThatCannotBeOpenedIsNamedAtTheEnd)
{
    TempDir dir("print-nodir");
    WriteCollection(dir.Path, ThreeRecords());
    std::string printer = dir.File("missing/printer.out");
    Terminal* term = StartWithPrinter(dir, printer);
    PickCommand(term, PrintPick);
    AnswerBar(term, 4, 21, "Print the list? ", true, Yellow);
    ASSERT_TRUE(WaitForTextAt(term, 4, 21, "Your printer is not ready to print, it's \"OFFLINE\"")) << ScreenText(term);
    AnswerBar(term, 4, 22, "Try to print it anyway? ", false, Yellow);
    ASSERT_TRUE(WaitForCommandBar(term)) << ScreenText(term);
    EXPECT_EQ(QuitAlbry(term), 0);
    std::string line = "albry: Print found the printer off line: ALBRY_PRINTER names " + printer +
                       ", which cannot be opened (No such file or directory).";
    EXPECT_NE(OutputLog(term).find(line), std::string::npos) << OutputLog(term);
    StopProgram(term);
}

TEST(PrintCommand, UnwritablePrinterIsReportedAndAlbryGoesOn)
{
    TempDir dir("print-full");
    WriteCollection(dir.Path, ThreeRecords());
    Terminal* term = StartWithPrinter(dir, "/dev/full");
    PickCommand(term, PrintPick);
    AnswerBar(term, 4, 21, "Print the list? ", true, Yellow);
    ASSERT_TRUE(WaitForTextAt(term, 4, 22, "The printer cannot be written, printing stopped.  Press any key."))
        << ScreenText(term);
    SendKeys(term, " ");
    ASSERT_TRUE(WaitForCommandBar(term)) << ScreenText(term);
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);
}

// ---- Through a real CUPS scheduler: a private cupsd whose default queue's device is a file ----

namespace {

// A cupsd of the test's own, listening on a socket in its directory; stopped at the end.
struct Scheduler {
    std::string Dir;
    std::string Socket;
    std::string Printed;
    pid_t Pid = -1;

    ~Scheduler()
    {
        if (Pid > 0) {
            kill(Pid, SIGTERM);
            int status;
            waitpid(Pid, &status, 0);
        }
    }

    // False (with the reason) when no scheduler can be started here.
    bool Start(const std::string& dir, std::string& reason)
    {
        if (access("/usr/sbin/cupsd", X_OK) != 0) {
            reason = "cupsd is not installed (Debian package cups-daemon)";
            return false;
        }
        if (geteuid() != 0) {
            reason = "a private cupsd needs root here";
            return false;
        }
        if (access("/dev/lp0", F_OK) == 0) {
            reason = "/dev/lp0 exists and would be chosen before the spooler";
            return false;
        }
        Dir = dir;
        Socket = dir + "/cups.sock";
        Printed = dir + "/printed";
        for (const char* sub : {"/etc", "/spool", "/tmp", "/cache", "/state", "/log", "/home", "/bin", "/bin/backend"})
            mkdir((dir + sub).c_str(), 0755);
        // A raw job goes to its device through no filter, so the scheduler alone does not copy
        // it into a file: device. The queue's backend is a small one of the test's own that
        // appends the job to the file its device names; mode 0700 runs it as root.
        if (symlink("/usr/lib/cups/daemon", (dir + "/bin/daemon").c_str()) != 0) {
            reason = "cannot prepare the scheduler's directory";
            return false;
        }
        WriteFileBytes(dir + "/bin/backend/albryfile",
                       "#!/bin/sh\n[ $# -eq 0 ] && exit 0\nout=\"${DEVICE_URI#albryfile:}\"\n"
                       "if [ -n \"$6\" ]; then cat \"$6\" >> \"$out\"; else cat >> \"$out\"; fi\n");
        chmod((dir + "/bin/backend/albryfile").c_str(), 0700);
        WriteFileBytes(dir + "/etc/cupsd.conf",
                       "Listen " + Socket +
                           "\nLogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                           "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
        WriteFileBytes(dir + "/etc/cups-files.conf", "ServerRoot " + dir + "/etc\nRequestRoot " + dir +
                                                         "/spool\nTempDir " + dir + "/tmp\nCacheDir " + dir +
                                                         "/cache\nStateDir " + dir + "/state\nServerBin " + dir +
                                                         "/bin\nDataDir /usr/share/cups\n"
                                                         "ErrorLog " +
                                                         dir + "/log/error_log\nAccessLog " + dir +
                                                         "/log/access_log\nPageLog " + dir + "/log/page_log\n");
        WriteFileBytes(dir + "/etc/printers.conf",
                       "<DefaultPrinter albrytest>\nInfo Albry test queue\nDeviceURI albryfile:" + Printed +
                           "\nState Idle\nAccepting Yes\nShared No\nJobSheets none none\nOpPolicy default\n"
                           "ErrorPolicy abort-job\n</DefaultPrinter>\n");
        WriteFileBytes(Printed, "");
        Pid = fork();
        if (Pid == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (dir + "/etc/cupsd.conf").c_str(), "-s",
                  (dir + "/etc/cups-files.conf").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 200; ++i) {
            struct stat st;
            if (stat(Socket.c_str(), &st) == 0) return true;
            int status;
            if (waitpid(Pid, &status, WNOHANG) == Pid) break;
            usleep(50 * 1000);
        }
        reason = "the private cupsd did not start: " + ReadFileBytes(dir + "/log/error_log");
        return false;
    }
};

}  // namespace

TEST(PrintCommand, OneJobThroughACupsScheduler)
{
    TempDir dir("print-cups");
    Scheduler cups;
    std::string reason;
    if (!cups.Start(dir.Path, reason)) GTEST_SKIP() << reason;
    WriteCollection(dir.Path, ThreeRecords());
    // No ALBRY_PRINTER: LPT1 is the spooler's default destination.
    Terminal* term =
        StartAlbry(dir.Path, {"ALBRY_PRINTER=", "CUPS_SERVER=" + cups.Socket, "HOME=" + dir.Path + "/home"});
    PrintAndWait(term);
    const std::string expected = Heading + ThreeLines + Rule + "\r\n";
    bool printed = false;
    for (int i = 0; i < 300 && !printed; ++i) {
        printed = ReadFileBytes(cups.Printed) == expected;
        if (!printed) usleep(50 * 1000);
    }
    EXPECT_EQ(ReadFileBytes(cups.Printed), expected) << ReadFileBytes(dir.Path + "/log/error_log");
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);
}
