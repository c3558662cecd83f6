// Installing: `cmake --install` puts both programs and their manual pages under the prefix,
// the installed albry runs the rankit installed beside it, and CPack builds a Debian package.
#include <sys/stat.h>
#include <cstdio>
#include <string>
#include "tests/albry_fixture.h"
#include "tests/albry_steps.h"

using namespace albry_test;

namespace {

// The build directory the programs under test come from.
std::string BuildDir()
{
    std::string bin = ALBRY_BIN_DIR;
    return bin.substr(0, bin.rfind('/'));
}

// Runs a command; its standard output and error come back in output.
int RunCommand(const std::string& command, std::string& output)
{
    output.clear();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Executable(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

}  // namespace

TEST(Install, ProgramsAndManualPagesUnderThePrefix)
{
    TempDir prefix("install");
    std::string output;
    ASSERT_EQ(RunCommand("cmake --install '" + BuildDir() + "' --prefix '" + prefix.Path + "'", output), 0) << output;
    EXPECT_TRUE(Executable(prefix.File("bin/albry")));
    EXPECT_TRUE(Executable(prefix.File("bin/rankit")));
    bool haveGroff = RunCommand("command -v groff", output) == 0;
    for (const char* page : {"share/man/man1/albry.1", "share/man/man1/rankit.1"}) {
        struct stat st;
        ASSERT_EQ(stat(prefix.File(page).c_str(), &st), 0) << page;
        if (!haveGroff) continue;
        // The page formats without a warning.
        ASSERT_EQ(RunCommand("groff -man -ww -z '" + prefix.File(page) + "'", output), 0) << page << ": " << output;
        EXPECT_EQ(output, "") << page;
    }
    ASSERT_EQ(RunCommand("'" + prefix.File("bin/albry") + "' --version", output), 0) << output;

    // The installed albry sorts with the installed rankit.
    TempDir data("install-data");
    WriteCollection(data.Path, {MakeRecord(1, "Zed", "T"), MakeRecord(2, "Mira", "T"), MakeRecord(3, "Anna", "T")});
    LaunchOptions options;
    options.Program = prefix.File("bin/albry");
    options.Directory = data.Path;
    options.Env = {"ESCDELAY=25", "COLORTERM="};
    Terminal* term = StartProgram(options);
    PickCommand(term, 5);
    ASSERT_TRUE(WaitForText(term, "Swap program run complete:  DOS Error Code = 0 - Success, no errors."))
        << ScreenText(term);
    SendKeys(term, " ");
    ASSERT_TRUE(WaitForTextAt(term, 13, 9, "Anna ")) << ScreenText(term);
    EXPECT_EQ(QuitAlbry(term), 0);
    StopProgram(term);
}

TEST(Install, DebianPackageHoldsProgramsAndManualPages)
{
    std::string output;
    if (RunCommand("command -v cpack && command -v dpkg-deb && command -v dpkg-shlibdeps", output) != 0)
        GTEST_SKIP() << "cpack, dpkg-deb or dpkg-shlibdeps is not installed";
    TempDir out("package");
    ASSERT_EQ(RunCommand("cd '" + out.Path + "' && cpack -G DEB --config '" + BuildDir() + "/CPackConfig.cmake' -B '" +
                             out.Path + "'",
                         output),
              0)
        << output;
    ASSERT_EQ(RunCommand("dpkg-deb -c '" + out.Path + "'/albry_*.deb", output), 0) << output;
    for (const char* file : {"./usr/bin/albry", "./usr/bin/rankit", "./usr/share/man/man1/albry.1",
                             "./usr/share/man/man1/rankit.1"})
        EXPECT_NE(output.find(file), std::string::npos) << file << " missing from\n" << output;
    ASSERT_EQ(RunCommand("dpkg-deb -f '" + out.Path + "'/albry_*.deb Package Depends", output), 0) << output;
    EXPECT_NE(output.find("Package: albry"), std::string::npos) << output;
    EXPECT_NE(output.find("libc6"), std::string::npos) << output;
}
