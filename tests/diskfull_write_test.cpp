// Every writing operation (the creation at the first start, add, edit save, delete mark,
// pack, the sorter's rewrite) run where its write cannot complete: under a file-size limit
// that stops it part-way, with ALBRY.DAT unchangeable, with the directory on a read-only
// mount or unchangeable. Each ends with one line on standard error naming the runtime
// error number, the terminal restored, that number as exit code, and the collection whole.
#include <dirent.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <termios.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/albry_steps.h"
#include "tests/crash_collections.h"
#include "tests/crash_steps.h"

using namespace albry_test;

namespace {

enum class Fault { SizeLimit, FileUnchangeable, ReadOnlyMount, DirUnchangeable };
enum class Where { Create, Albry, Rankit };

struct FullCase {
    const char* Name;
    Where Place;
    Op Operation;  // for Albry and Rankit
    Fault Kind;
};

constexpr int Records = 60;

// The file-size limit that stops the operation's write part-way: 100 bytes into the record
// it writes (the creation, the append, the record edited or marked) or into the 20th record
// of a rewrite.
long long LimitFor(const FullCase& c, const Scenario& s)
{
    if (c.Place == Where::Create) return 100;
    switch (c.Operation) {
    case Op::Add:
        return static_cast<long long>(s.Before.size()) * RecordSize + 100;
    case Op::Edit:
    case Op::Delete:
        return static_cast<long long>(s.Target - 1) * RecordSize + 100;
    default:
        return 19LL * RecordSize + 100;
    }
}

std::function<void()> SizeLimitInChild(long long limit)
{
    return [limit] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit rl{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        setrlimit(RLIMIT_FSIZE, &rl);
    };
}

bool Run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// The fault that is put in place once the program runs (the size limit is set at launch).
struct FaultGuard {
    Fault Kind;
    std::string Dir;
    bool Mounted = false;
    bool Applied = false;
    FaultGuard(Fault kind, const std::string& dir) : Kind(kind), Dir(dir)
    {
        // The directory is its own bind mount from the start, so that the program's working
        // directory lies on the mount that is later made read-only.
        if (Kind == Fault::ReadOnlyMount) Mounted = mount(Dir.c_str(), Dir.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    bool Possible() const { return Kind != Fault::ReadOnlyMount || Mounted; }
    bool Apply()
    {
        switch (Kind) {
        case Fault::SizeLimit:
            return Applied = true;
        case Fault::FileUnchangeable:
            return Applied = MakeUnchangeable(Dir + "/ALBRY.DAT");
        case Fault::DirUnchangeable:
            return Applied = Run("chattr +i '" + Dir + "'");
        case Fault::ReadOnlyMount:
            return Applied = mount(nullptr, Dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
        }
        return false;
    }
    void Undo()
    {
        if (Kind == Fault::FileUnchangeable) MakeChangeable(Dir + "/ALBRY.DAT");
        if (Kind == Fault::DirUnchangeable) Run("chattr -i '" + Dir + "'");
        // Writable again in place: the program's working directory stays on this mount.
        if (Mounted && Applied) mount(nullptr, Dir.c_str(), nullptr, MS_REMOUNT | MS_BIND, nullptr);
        Applied = false;
    }
    ~FaultGuard()
    {
        Undo();
        if (Mounted) umount2(Dir.c_str(), MNT_DETACH);
    }
};

// What the error ends with: 101 for the write that could not finish, 5 for access denied.
int ExpectedError(Fault kind) { return kind == Fault::SizeLimit ? 101 : 5; }

// Files the sorter or a pack may leave: none of the sorter's, since it removes its new file.
bool SorterLeftovers(const std::string& dir)
{
    DIR* d = opendir(dir.c_str());
    bool found = false;
    while (dirent* e = d ? readdir(d) : nullptr)
        if (std::strncmp(e->d_name, ".rankit-", 8) == 0) found = true;
    if (d) closedir(d);
    return found;
}

// The one error line: after the terminal was put back, names the program and the number.
void ExpectErrorReport(Terminal* term, const std::string& program, int number)
{
    const std::string& log = OutputLog(term);
    std::string line = program + ": runtime error " + std::to_string(number) + " ";
    size_t at = log.rfind(line);
    ASSERT_NE(at, std::string::npos) << "no report '" << line << "' in the output:\n"
                                     << log.substr(log.size() > 600 ? log.size() - 600 : 0);
    std::string rest = log.substr(at);
    EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 1) << rest;
    // The alternate screen was left before the report.
    EXPECT_NE(log.rfind("\x1b[?1049l", at), std::string::npos) << "report written before the terminal was restored";
}

void ExpectTerminalRestored(Terminal* term)
{
    EXPECT_FALSE(AltScreenOn(term));
    EXPECT_TRUE(CursorVisible(term));
    termios modes{};
    ASSERT_TRUE(PtyModes(term, modes));
    EXPECT_TRUE(modes.c_lflag & ICANON);
    EXPECT_TRUE(modes.c_lflag & ECHO);
}

class DiskFull : public ::testing::TestWithParam<FullCase> {};

TEST_P(DiskFull, ClearReportRestoredTerminalWholeCollection)
{
    const FullCase& c = GetParam();
    TempDir dir(std::string("full-") + c.Name);
    Scenario s;
    if (c.Place != Where::Create) {
        s = MakeScenario(c.Operation, 777, Records);
        WriteCollection(dir.Path, s.Before);
    }
    const CollectionState before = c.Place == Where::Create ? CollectionState{} : StateOf(s.Before);
    FaultGuard fault(c.Kind, dir.Path);
    if (!fault.Possible()) GTEST_SKIP() << "no bind mount here (needs CAP_SYS_ADMIN)";
    const int number = ExpectedError(c.Kind);

    if (c.Place == Where::Rankit) {
        if (!fault.Apply()) GTEST_SKIP() << "the fault cannot be made here (no chattr +i or remount)";
        TempDir errDir("full-stderr");
        std::string errFile = errDir.File("err");
        auto limit = SizeLimitInChild(LimitFor(c, s));
        pid_t pid = SpawnRankit(dir.Path, [&] {
            int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 2);
            if (c.Kind == Fault::SizeLimit) limit();
        });
        EXPECT_EQ(WaitChild(pid), number);
        fault.Undo();
        std::string err = ReadFileBytes(errFile);
        EXPECT_EQ(err.rfind("rankit: runtime error " + std::to_string(number) + " ", 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_FALSE(SorterLeftovers(dir.Path));
        CollectionState got = StateIn(dir.Path);
        EXPECT_TRUE(got == before) << Difference(got, before);
        return;
    }

    LaunchOptions options;
    options.Program = BinPath("albry");
    options.Directory = dir.Path;
    options.Env = {"ESCDELAY=25", "COLORTERM="};
    if (c.Kind == Fault::SizeLimit) options.InChild = SizeLimitInChild(LimitFor(c, s));
    if (c.Place == Where::Create && c.Kind != Fault::SizeLimit && !fault.Apply())
        GTEST_SKIP() << "the fault cannot be made here (no chattr +i or remount)";
    Terminal* term = StartProgram(options);
    if (c.Place == Where::Albry) {
        ASSERT_TRUE(WaitForCommandBar(term)) << ScreenText(term);
        std::string confirm = DriveToConfirm(term, c.Operation, s);
        if (HasFailure()) {
            StopProgram(term);
            return;
        }
        if (c.Kind != Fault::SizeLimit && !fault.Apply()) {
            StopProgram(term);
            GTEST_SKIP() << "the fault cannot be made here (no chattr +i or remount)";
        }
        SendKeys(term, confirm);
    }
    if (c.Place == Where::Albry && c.Operation == Op::Sort) {
        // The sorter reports its failure and albry goes on: the outcome, then the main screen.
        EXPECT_TRUE(WaitForText(term, "DOS Error Code = " + std::to_string(number) + " - Unsuccessful", 0, 60000))
            << ScreenText(term);
        EXPECT_NE(OutputLog(term).find("rankit: runtime error " + std::to_string(number) + " "), std::string::npos);
        // albry reads record 1 again at once: the file must be usable by then.
        fault.Undo();
        SendKeys(term, " ");
        EXPECT_EQ(QuitAlbry(term), 0);
        EXPECT_FALSE(SorterLeftovers(dir.Path));
    } else {
        bool ended = WaitExit(term, 60000);
        fault.Undo();
        ASSERT_TRUE(ended) << ScreenText(term);
        EXPECT_EQ(ExitCode(term), number);
        ExpectErrorReport(term, "albry", number);
        ExpectTerminalRestored(term);
    }
    StopProgram(term);
    CollectionState got = StateIn(dir.Path);
    if (c.Place == Where::Create) {
        // No collection was there: none or an empty file (which the next start fills) is whole.
        EXPECT_TRUE(!got.Present || got.Length == 0) << "a creation that failed left " << got.Length << " bytes";
    } else {
        EXPECT_TRUE(got == before) << Difference(got, before);
    }
}

std::vector<FullCase> Cases()
{
    std::vector<FullCase> cases;
    struct Named {
        const char* Name;
        Fault Kind;
    };
    const Named faults[] = {{"SizeLimit", Fault::SizeLimit},
                            {"FileUnchangeable", Fault::FileUnchangeable},
                            {"ReadOnlyMount", Fault::ReadOnlyMount},
                            {"DirUnchangeable", Fault::DirUnchangeable}};
    struct NamedOp {
        const char* Name;
        Op Operation;
    };
    const NamedOp ops[] = {
        {"Add", Op::Add}, {"Edit", Op::Edit}, {"Delete", Op::Delete}, {"Pack", Op::Pack}, {"Sort", Op::Sort}};
    static std::vector<std::string> names;  // the cases keep pointers into it
    names.reserve(64);
    for (const Named& f : faults) {
        if (f.Kind != Fault::FileUnchangeable) {
            names.push_back(std::string("Create") + f.Name);
            cases.push_back({names.back().c_str(), Where::Create, Op::Add, f.Kind});
        }
        for (const NamedOp& o : ops) {
            // Records written in place need no change of the directory.
            if (f.Kind == Fault::DirUnchangeable && o.Operation != Op::Pack && o.Operation != Op::Sort) continue;
            // A running albry holds the collection open for writing (its lock), and the kernel
            // refuses to make a mount with open writers read-only (EBUSY): that fault cannot come
            // under a running albry. The Create and Rankit cases keep the read-only mount.
            if (f.Kind == Fault::ReadOnlyMount) continue;
            names.push_back(std::string(o.Name) + f.Name);
            cases.push_back({names.back().c_str(), Where::Albry, o.Operation, f.Kind});
        }
        names.push_back(std::string("Rankit") + f.Name);
        cases.push_back({names.back().c_str(), Where::Rankit, Op::Sort, f.Kind});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Writes, DiskFull, ::testing::ValuesIn(Cases()),
                         [](const auto& p) { return std::string(p.param.Name); });

// A disk that fills in the middle of the record added: the system writes what fits and then
// refuses, and the part written goes again, so the file holds whole records only.
TEST(DiskFullAdd, PartOfTheRecordWrittenIsCutBack)
{
    TempDir dir("full-add-disk");
    // Two pages of room: 19 records fill all but 269 bytes of them.
    if (mount("tmpfs", dir.Path.c_str(), "tmpfs", 0, "size=8k,mode=0755") != 0)
        GTEST_SKIP() << "no tmpfs mount here (needs CAP_SYS_ADMIN)";
    struct Unmount {
        std::string Path;
        ~Unmount() { umount2(Path.c_str(), MNT_DETACH); }
    } unmount{dir.Path};
    Scenario s = MakeScenario(Op::Add, 778, 19);
    WriteCollection(dir.Path, s.Before);
    const CollectionState before = StateOf(s.Before);

    LaunchOptions options;
    options.Program = BinPath("albry");
    options.Directory = dir.Path;
    options.Env = {"ESCDELAY=25", "COLORTERM="};
    Terminal* term = StartProgram(options);
    ASSERT_TRUE(WaitForCommandBar(term)) << ScreenText(term);
    std::string confirm = DriveToConfirm(term, Op::Add, s);
    if (HasFailure()) {
        StopProgram(term);
        return;
    }
    SendKeys(term, confirm);
    ASSERT_TRUE(WaitExit(term, 60000)) << ScreenText(term);
    EXPECT_EQ(ExitCode(term), 101);
    ExpectErrorReport(term, "albry", 101);
    ExpectTerminalRestored(term);
    StopProgram(term);
    struct stat st {};
    ASSERT_EQ(stat((dir.Path + "/ALBRY.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, static_cast<off_t>(s.Before.size()) * RecordSize);
    CollectionState got = StateIn(dir.Path);
    EXPECT_TRUE(got == before) << Difference(got, before);
}

}  // namespace
