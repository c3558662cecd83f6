// Installing: `cmake --install` puts both programs and their manual pages under the prefix,
// the installed albry runs the rankit installed beside it; make install (scripts/install-into)
// honours PREFIX and DESTDIR, strips the programs and installs all or nothing; CPack builds a
// Debian package that lintian passes.
#include "tests/albry_fixture.h"
#include "tests/albry_steps.h"
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A path in single quotes for the shell (built by appending: GCC 12 warns falsely on "'" + s).
std::string Quoted(const std::string& path) { return std::string("'").append(path).append("'"); }

// make install's script, for the build under test.
std::string InstallInto(const std::string& destdir, const std::string& prefix)
{
    return Quoted(std::string(ALBRY_SOURCE_DIR) + "/scripts/install-into") + " " + Quoted(BuildDir()) + " " +
           Quoted(prefix) + " " + Quoted(destdir);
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
    for (const char* page : {"share/man/man1/albry.1.gz", "share/man/man1/rankit.1.gz"}) {
        struct stat st;
        ASSERT_EQ(stat(prefix.File(page).c_str(), &st), 0) << page;
        if (!haveGroff) continue;
        // The page formats without a warning.
        ASSERT_EQ(RunCommand("gzip -dc " + Quoted(prefix.File(page)) + " | groff -man -ww -z", output), 0)
            << page << ": " << output;
        EXPECT_EQ(output, "") << page;
    }
    ASSERT_EQ(RunCommand(Quoted(prefix.File("bin/albry")) + " --version", output), 0) << output;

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

// make install: the stripped programs and the manual pages under DESTDIR/PREFIX; the
// programs do not link the print spooler's library (it is loaded when printing needs it).
TEST(Install, MakeInstallHonoursPrefixAndDestdirAndStrips)
{
    TempDir dest("destdir");
    std::string output;
    ASSERT_EQ(RunCommand(InstallInto(dest.Path, "/opt/albry"), output), 0) << output;
    for (const char* file : {"bin/albry", "bin/rankit"}) {
        std::string path = dest.File("opt/albry/") + file;
        ASSERT_TRUE(Executable(path)) << path << "\n" << output;
        ASSERT_EQ(RunCommand("readelf -SW " + Quoted(path), output), 0) << output;
        EXPECT_EQ(output.find(" .symtab "), std::string::npos) << file << " is not stripped";
        ASSERT_EQ(RunCommand("readelf -dW " + Quoted(path), output), 0) << output;
        EXPECT_EQ(output.find("libcups"), std::string::npos) << file << " links libcups:\n" << output;
    }
    for (const char* page : {"albry.1.gz", "rankit.1.gz"})
        EXPECT_EQ(access(dest.File("opt/albry/share/man/man1/").append(page).c_str(), R_OK), 0) << page;
    EXPECT_FALSE(Executable(dest.File("usr/local/bin/albry")));
}

// Bad PREFIX or DESTDIR: a clear message, a failure, and no file installed.
TEST(Install, MakeInstallRefusesBadPrefixOrDestdirAndInstallsNothing)
{
    TempDir dest("destdir");
    std::string output;
    ASSERT_EQ(RunCommand("echo > " + Quoted(dest.File("plain")), output), 0);
    // A directory of the manual pages that is a file: the programs must not go in alone.
    ASSERT_EQ(RunCommand("mkdir -p " + Quoted(dest.File("blocked/usr/share/man")) + " && echo > " +
                             Quoted(dest.File("blocked/usr/share/man/man1")),
                         output),
              0);
    struct Case {
        std::string Destdir, Prefix, Message;
    } cases[] = {
        {dest.File("a"), "", "PREFIX is empty"},
        {dest.File("a"), "opt/albry", "PREFIX must be an absolute directory, not 'opt/albry'"},
        {dest.File("plain"), "/usr", "is not a directory"},
        {dest.File("plain/below"), "/usr", "cannot write to"},
        {dest.File("blocked"), "/usr", "cannot write to"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(RunCommand(InstallInto(c.Destdir, c.Prefix), output), 0) << c.Destdir << " " << c.Prefix;
        EXPECT_EQ(output.rfind("make install: ", 0), 0u) << output;
        EXPECT_NE(output.find(c.Message), std::string::npos) << output;
        ASSERT_EQ(RunCommand("cd " + Quoted(dest.Path) + " && find . -type f ! -name plain ! -name man1", output), 0);
        EXPECT_EQ(output, "") << "installed for " << c.Destdir << " " << c.Prefix;
    }
    if (geteuid() != 0) {
        ASSERT_EQ(
            RunCommand("mkdir " + Quoted(dest.File("locked")) + " && chmod 555 " + Quoted(dest.File("locked")), output),
            0);
        EXPECT_NE(RunCommand(InstallInto(dest.File("locked"), "/usr"), output), 0);
        EXPECT_NE(output.find("make install: cannot write to"), std::string::npos) << output;
    }
}

TEST(Install, DebianPackageHoldsProgramsAndManualPagesAndPassesLintian)
{
    std::string output;
    for (const char* tool : {"cpack", "dpkg-deb", "dpkg-shlibdeps", "file"})
        if (RunCommand(std::string("command -v ") + tool, output) != 0)
            GTEST_SKIP() << tool << " is not installed (make test installs it: file, dpkg-dev)";
    TempDir out("package");
    ASSERT_EQ(RunCommand("cd " + Quoted(out.Path) + " && cpack -G DEB --config " +
                             Quoted(BuildDir() + "/CPackConfig.cmake") + " -B " + Quoted(out.Path),
                         output),
              0)
        << output;
    std::string deb = out.Path + "/albry_*.deb";
    ASSERT_EQ(RunCommand("dpkg-deb -c " + deb, output), 0) << output;
    for (const char* file :
         {"./usr/bin/albry", "./usr/bin/rankit", "./usr/share/man/man1/albry.1.gz", "./usr/share/man/man1/rankit.1.gz",
          "./usr/share/doc/albry/copyright", "./usr/share/doc/albry/changelog.Debian.gz"})
        EXPECT_NE(output.find(file), std::string::npos) << file << " missing from\n" << output;
    ASSERT_EQ(RunCommand("dpkg-deb -f " + deb + " Package Depends Recommends", output), 0) << output;
    EXPECT_NE(output.find("Package: albry"), std::string::npos) << output;
    EXPECT_NE(output.find("libc6"), std::string::npos) << output;
    // Printing through the spooler is optional: its library is recommended, not required.
    EXPECT_NE(output.find("Recommends: libcups2"), std::string::npos) << output;
    EXPECT_EQ(output.find("Depends: libcups"), std::string::npos) << output;
    EXPECT_EQ(output.find(", libcups"), std::string::npos) << output;

    if (RunCommand("command -v lintian", output) != 0)
        GTEST_SKIP() << "lintian is not installed (make test installs it)";
    // No error and no warning; lintian's note about running as root is not a finding.
    EXPECT_EQ(RunCommand("lintian --fail-on error,warning " + deb, output), 0) << output;
    EXPECT_EQ(output.find("E: "), std::string::npos) << output;
    EXPECT_EQ(output.find("W: "), std::string::npos) << output;
}
