// albry and rankit on generated bad data files: random bytes, odd lengths, length bytes beyond
// the capacity, every field full of any byte, odd record numbers and media types, and
// ALBRY.DAT as a directory or a link (to a file, dangling, to a directory, in a loop).
// albry is driven through Show, List, Find and Sort in one start per file; rankit runs on
// each file by itself. Nothing may crash or hang; in the sanitizer build (the same source
// in build-asan) no sanitizer may report, so no read goes outside a record.
// `make test` tries a few dozen files; ALBRY_SOAK=1 a few hundred.
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/albry_steps.h"
#include "tests/crash_collections.h"

using namespace albry_test;

namespace {

// What each kind of bad file is.
enum class Damage { RandomBytes, OddLength, LengthsBeyond, FieldsFull, OddNumbers, Mixed, Count };

const char* DamageName(Damage d)
{
    static const char* names[] = {"random bytes",     "odd length",         "lengths beyond capacity",
                                  "every field full", "odd record numbers", "mixed"};
    return names[static_cast<int>(d)];
}

std::string RandomBytes(std::mt19937& rng, size_t n)
{
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rng() & 0xFF);
    return s;
}

template <int Capacity>
void FillField(std::mt19937& rng, CountedText<Capacity>& f, int mode)
{
    if (mode == 0) f.Length = static_cast<uint8_t>(Capacity + 1 + rng() % (255 - Capacity));  // beyond
    if (mode == 1) f.Length = Capacity;                                                       // full
    for (char& c : f.Chars)
        c = static_cast<char>(rng() & 0xFF);
}

// The bytes of one bad data file.
std::string BadFile(Damage kind, std::mt19937& rng)
{
    int records = 1 + static_cast<int>(rng() % 40);
    switch (kind) {
    case Damage::RandomBytes:
        return RandomBytes(rng, static_cast<size_t>(records) * RecordSize);
    case Damage::OddLength: {
        // A whole number of records and a fragment, or less than one record.
        size_t extra = 1 + rng() % (RecordSize - 1);
        return RandomBytes(rng, (rng() % 3 == 0 ? 0 : static_cast<size_t>(records) * RecordSize) + extra);
    }
    default:
        break;
    }
    std::vector<DiscRecord> file(static_cast<size_t>(records));
    for (size_t i = 0; i < file.size(); ++i) {
        DiscRecord& r = file[i];
        std::string bytes = RandomBytes(rng, RecordSize);
        std::memcpy(&r, bytes.data(), RecordSize);
        int mode = kind == Damage::LengthsBeyond ? 0 : kind == Damage::FieldsFull ? 1 : static_cast<int>(rng() % 3);
        FillField(rng, r.Title, mode);
        FillField(rng, r.Artist, mode);
        for (auto& note : r.Notes)
            FillField(rng, note, mode);
        if (kind == Damage::OddNumbers || kind == Damage::Mixed) {
            static const int16_t numbers[] = {0, -1, -32768, 32767, 1, 2, 9999};
            r.RecNo = numbers[rng() % 7];
            static const uint8_t types[] = {0, 'c', 'j', 'K', 255, 'A', 'J', 27};
            r.MediaType = types[rng() % 8];
        } else {
            r.RecNo = static_cast<int16_t>(i + 1);
        }
    }
    std::string bytes = RecordBytes(file);
    if (kind == Damage::Mixed && rng() % 2) bytes += RandomBytes(rng, 1 + rng() % 416);
    return bytes;
}

// A sanitizer's report in a program's output (albry's own error reports say
// "runtime error <number>", the sanitizer's "runtime error:").
bool SanitizerSpoke(const std::string& output)
{
    return output.find("AddressSanitizer") != std::string::npos || output.find("runtime error:") != std::string::npos ||
           output.find("LeakSanitizer") != std::string::npos;
}

// Answers a Yes/No bar with No (whichever word is highlighted).
void AnswerNo(Terminal* term, int col, int row, const std::string& prompt)
{
    int yesCol = col + static_cast<int>(prompt.size());
    SendKeys(term, std::string(CellFg(term, yesCol, row) == LightBlue ? KeyRight : "") + KeyEnter);
}

// Answers whatever albry asks on the way back from a command until the command bar shows:
// No to every "another"/"continue" bar, Enter to the first pages of a listing, then Q, a key
// to every pause and "press any key". False when albry hangs, ends, or shows something else.
bool BackToCommandBar(Terminal* term, std::string& trail)
{
    int pages = 0;
    for (int step = 0; step < 200; ++step) {
        // On a screen drawn whole: a bar left from the step before, with a frame still on its
        // way, would be answered again.
        std::string seen;
        bool known = WaitUntilDrawn(
            term,
            [&] {
                if (ExitCode(term) != -1 || TermSignal(term) != 0) return true;
                if (AtCommandBar(term)) return seen = "bar", true;
                if (TextAt(term, 4, 23, "Show another? Yes No")) return seen = "show", true;
                if (TextAt(term, 3, 22, "Continue searching? Yes No")) return seen = "continue", true;
                if (TextAt(term, 3, 21, "Search for something else? Yes No")) return seen = "again", true;
                if (RowText(term, 23).find("complete, press any key.") != std::string::npos)
                    return seen = "found", true;
                if (RowText(term, 21).find(" is deleted.") != std::string::npos) return seen = "deleted", true;
                if (RowText(term, 22).find("Press ENTER to continue, Q to Quit") != std::string::npos)
                    return seen = "page", true;
                if (RowText(term, 22).find("Listing complete, press any key") != std::string::npos)
                    return seen = "listed", true;
                if (RowText(term, 22).find("Listing completed, press ENTER") != std::string::npos)
                    return seen = "listed", true;
                if (RowText(term, 24).find("Press any key") != std::string::npos) return seen = "sorted", true;
                return false;
            },
            20000);
        if (!known || seen.empty()) return false;
        trail += seen + " ";
        if (seen == "bar") return true;
        std::string before = ScreenText(term);
        if (seen == "show")
            AnswerNo(term, 4, 23, "Show another? ");
        else if (seen == "continue")
            AnswerNo(term, 3, 22, "Continue searching? ");
        else if (seen == "again")
            AnswerNo(term, 3, 21, "Search for something else? ");
        else if (seen == "page")
            SendKeys(term, ++pages < 3 ? KeyEnter : "Q");
        else if (seen == "listed")
            SendKeys(term, KeyEnter);
        else
            SendKeys(term, "x");
        // The answer was taken once the screen changes.
        WaitUntil(
            term, [&] { return ScreenText(term) != before || ExitCode(term) != -1; }, 20000);
    }
    return false;
}

// Picks command k and waits until the bar has gone (the command runs).
void PickAndLeave(Terminal* term, int k)
{
    PickCommand(term, k);
    WaitUntil(term, [&] { return !AtCommandBar(term) || ExitCode(term) != -1; });
}

// One albry start on the file in dir: Show, List, Find, Sort, Quit. A start that refuses the
// file must do so with a message and an exit code, not a crash.
void DriveAlbry(const std::string& dir, const std::string& what, std::mt19937& rng)
{
    Terminal* term = StartAlbry(dir, {}, false);
    bool atBar = WaitUntil(
        term, [&] { return AtCommandBar(term) || ExitCode(term) != -1 || TermSignal(term) != 0; }, 20000);
    ASSERT_TRUE(atBar) << what << ": albry neither started nor ended\n" << ScreenText(term);
    std::string trail;
    if (AtCommandBar(term)) {
        const std::string text = RowText(term, 7);
        // Show a record by number (the prompt names the count).
        PickAndLeave(term, 1);
        ASSERT_TRUE(WaitForText(term, "Show which record? (1-", 21)) << what << "\n" << ScreenText(term);
        SendKeys(term, KeyAltD + std::to_string(1 + rng() % 50) + KeyEnter);
        // A number out of range is refused with a message; Esc brings back the offered one.
        WaitUntilDrawn(term, [&] {
            return RowText(term, 22).find("press any key") != std::string::npos ||
                   TextAt(term, 4, 23, "Show another? Yes No") ||
                   RowText(term, 21).find(" is deleted.") != std::string::npos;
        });
        if (RowText(term, 22).find("press any key") != std::string::npos) {
            SendEsc(term);
            SendKeys(term, KeyEnter);
        }
        ASSERT_TRUE(BackToCommandBar(term, trail)) << what << " after Show: " << trail << "\n" << ScreenText(term);
        PickAndLeave(term, 6);  // List
        ASSERT_TRUE(BackToCommandBar(term, trail)) << what << " after List: " << trail << "\n" << ScreenText(term);
        PickAndLeave(term, 9);  // Find
        ASSERT_TRUE(WaitForText(term, "Search CD database for what? : ", 21)) << what << "\n" << ScreenText(term);
        SendKeys(term, std::string(1, "AEIOU #"[rng() % 7]) + KeyEnter);
        ASSERT_TRUE(BackToCommandBar(term, trail)) << what << " after Find: " << trail << "\n" << ScreenText(term);
        PickAndLeave(term, 5);  // Sort
        ASSERT_TRUE(BackToCommandBar(term, trail)) << what << " after Sort: " << trail << "\n" << ScreenText(term);
        PickCommand(term, 11);
    }
    ASSERT_TRUE(WaitExit(term, 20000)) << what << ": " << trail << "\n" << ScreenText(term);
    EXPECT_EQ(TermSignal(term), 0) << what << ": albry ended by a signal\n" << OutputLog(term);
    EXPECT_FALSE(SanitizerSpoke(OutputLog(term))) << what << ":\n" << OutputLog(term);
    EXPECT_FALSE(AltScreenOn(term)) << what;
    StopProgram(term);
}

// rankit by itself on the file: an exit code, never a signal or a sanitizer report.
void RunRankitOn(const std::string& dir, const std::string& what)
{
    std::string err = dir + "/../rankit-" + std::to_string(getpid()) + ".err";
    pid_t pid = SpawnRankit(dir, [&] {
        int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
    });
    int code = WaitChild(pid, 20000);
    std::string output = ReadFileBytes(err);
    unlink(err.c_str());
    EXPECT_TRUE(code >= 0 && code < 256) << what << ": rankit gave " << code << "\n" << output;
    EXPECT_FALSE(SanitizerSpoke(output)) << what << ":\n" << output;
}

TEST(DamagedFiles, GeneratedBadFilesNeverCrashEitherProgram)
{
    const int files = RunLength(SanitizerBuild() ? 12 : 24, 300);
    std::mt19937 rng(20240917);
    for (int i = 0; i < files && !HasFatalFailure(); ++i) {
        Damage kind = static_cast<Damage>(i % static_cast<int>(Damage::Count));
        std::string bytes = BadFile(kind, rng);
        std::string what = std::string("file ") + std::to_string(i) + " (" + DamageName(kind) + ", " +
                           std::to_string(bytes.size()) + " bytes)";
        TempDir dir("damaged");
        WriteFileBytes(dir.File(i % 4 == 3 ? "albry.dat" : "ALBRY.DAT"), bytes);
        RunRankitOn(dir.Path, what);
        // The sorter may have put the records in order; albry sees the same damage either way.
        WriteFileBytes(dir.File(i % 4 == 3 ? "albry.dat" : "ALBRY.DAT"), bytes);
        DriveAlbry(dir.Path, what, rng);
    }
}

// ALBRY.DAT that is not a plain file. Each start ends with a message or works on what the
// link points to; none crashes, and nothing outside the directory changes.
struct OddEntry {
    const char* Name;
    const char* Setup;  // shell commands run in the directory
};

class DamagedEntry : public ::testing::TestWithParam<OddEntry> {};

TEST_P(DamagedEntry, NeverCrashes)
{
    const OddEntry& e = GetParam();
    TempDir dir(std::string("entry-") + e.Name);
    std::string cmd = "cd '" + dir.Path + "' && " + e.Setup;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::mt19937 rng(7);
    RunRankitOn(dir.Path, e.Name);
    DriveAlbry(dir.Path, e.Name, rng);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, DamagedEntry,
    ::testing::Values(OddEntry{"Directory", "mkdir ALBRY.DAT"},
                      OddEntry{"DirectoryWithFile", "mkdir albry.dat && head -c 4170 /dev/urandom > albry.dat/x"},
                      OddEntry{"DanglingLink", "ln -s nowhere/ALBRY.DAT ALBRY.DAT"},
                      OddEntry{"LinkToDirectory", "mkdir d && ln -s d ALBRY.DAT"},
                      OddEntry{"LinkLoop", "ln -s ALBRY.DAT ALBRY.DAT"},
                      OddEntry{"LinkToBadFile", "head -c 2085 /dev/urandom > real && ln -s real ALBRY.DAT"},
                      OddEntry{"Fifo", "mkfifo ALBRY.DAT"}),
    [](const auto& p) { return std::string(p.param.Name); });

}  // namespace
