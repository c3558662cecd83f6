// File existence and the printer state codes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/printer.h"
#include "toolkit/checks.h"

namespace fs = std::filesystem;

namespace {

// A fresh directory that is the current directory for the test.
class CheckDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array.
        char pattern[] = "/tmp/albry-checks-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        Dir = pattern;
        // Saved before the switch, because TearDown needs the old directory to return to.
        Previous = fs::current_path();
        fs::current_path(Dir);
    }
    void TearDown() override
    {
        // Step out of the directory before deleting it, so that the process is not left in one
        // that is gone.
        fs::current_path(Previous);
        fs::remove_all(Dir);
        // Cleared before PrinterOpen runs, so that the printer file of one test is not carried
        // into the next.
        unsetenv("ALBRY_PRINTER");
        PrinterOpen();
    }
    // The temporary stream closes at the end of the statement, so the one-byte file is complete on
    // return.
    static void Touch(const fs::path& p) { std::ofstream(p) << "x"; }
    fs::path Dir, Previous;
};

TEST_F(CheckDirTest, FileFoundTakesEveryKindOfEntryWithoutRegardToCase)
{
    Touch("albry.dat");
    Touch(".hidden");
    Touch("locked.txt");
    chmod("locked.txt", 0444);
    fs::create_directory("Sub");
    Touch("Sub/rankit.exe");
    fs::create_symlink("nowhere", "dangling");

    struct Case {
        const char* name;
        bool found;
    } cases[] = {
        {"ALBRY.DAT", true},      {"albry.dat", true},       {"Albry.Dat", true}, {".hidden", true},
        {"locked.txt", true},     {"LOCKED.TXT", true},      {"SUB", true},  // a directory counts
        {"Sub/RANKIT.EXE", true}, {"sub/rankit.exe", false},                 // only the last part ignores case
        {"dangling", true},                                                  // a link counts, wherever it leads
        {"RANKIT.EXE", false},    {"ALBRY.DA", false},       {"", false},         {"missing/ALBRY.DAT", false},
        {"Sub/", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileFound(c.name), c.found) << c.name;
    EXPECT_TRUE(FileFound((Dir / "ALBRY.DAT").string()));
}

TEST_F(CheckDirTest, DirectoryNamedLikeTheDataFileIsFound)
{
    // The mirror case of the test above: here the entry on disk is in capitals and the lower-case
    // request has to match it.
    fs::create_directory("ALBRY.DAT");
    EXPECT_TRUE(FileFound("ALBRY.DAT"));
    EXPECT_TRUE(FileFound("albry.dat"));
}

TEST(PrinterStateTest, StatusTable)
{
    // Bit 0x20 decides first and gives 1, then a clear 0x10 gives 2, a clear 0x80 gives 3 and a
    // set 0x08 gives 4. So 0x98 passes the first three tests and ends at 4, while 0x90 passes all
    // four and gives 0.
    struct Case {
        uint8_t status;
        uint8_t code;
    } cases[] = {
        {0x90, 0}, {0xD1, 0},             // acknowledge and time-out play no part
        {0x98, 4}, {0x30, 1}, {0xB0, 1},  // paper out wins over the ready bits
        {0x00, 2}, {0x10, 3}, {0x18, 3},  // busy is tested before error
        {0xFF, 1}, {0x88, 2}, {0x80, 2}, {0xDF, 4}, {0x97, 0}, {0x9F, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrinterStateFor(c.status), c.code) << std::hex << int(c.status);
}

TEST(PrinterStateTest, AcknowledgeAndTheLowBitsNeverMatter)
{
    // An int counter, since a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int status = 0; status < 256; ++status) {
        uint8_t code = PrinterStateFor(static_cast<uint8_t>(status));
        EXPECT_LE(code, 4);
        // The mask keeps bits 0x80, 0x20, 0x10 and 0x08; 0xD1, for example, becomes 0x90, and both
        // give 0.
        EXPECT_EQ(code, PrinterStateFor(static_cast<uint8_t>(status & 0xB8))) << std::hex << status;
    }
}

TEST_F(CheckDirTest, PrinterFileIsReadyAndResetLeavesItAlone)
{
    setenv("ALBRY_PRINTER", (Dir / "printout.txt").c_str(), 1);
    PrinterOpen();
    ChecksSetup();
    EXPECT_EQ(PrinterNumber, 0);
    PrinterReset();
    EXPECT_EQ(PrinterState(), 0);
    EXPECT_TRUE(PrinterReady());
    // file_size throws for a missing file, so this also proves that the file was created, and that
    // the reset wrote no byte to it.
    EXPECT_EQ(fs::file_size(Dir / "printout.txt"), 0u);
}

TEST_F(CheckDirTest, PrinterFileThatCannotBeOpenedIsOffLine)
{
    // The parent directory does not exist, so the file cannot be created.
    setenv("ALBRY_PRINTER", (Dir / "no-such-dir" / "printout.txt").c_str(), 1);
    PrinterOpen();
    EXPECT_EQ(PrinterState(), 2);
    EXPECT_FALSE(PrinterReady());
}

}  // namespace
