// The Sort command: rankit, the sorter installed beside albry, run as a child process on
// the same terminal; its outcome is reported as console text.
#include "albry/commands.h"
#include "albry/main_screen.h"
#include "platform/lock.h"
#include "platform/presenter.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "toolkit/colours.h"
#include "toolkit/keyboard.h"
#include "toolkit/screen_areas.h"
#include "toolkit/text.h"
#include "toolkit/video.h"
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The sorter's path: "rankit" in the directory of this program's own executable, never
// the current directory or the search path. Empty when that directory cannot be known.
std::string SorterPath()
{
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buffer - 1)) return "";
    std::string self(buffer, static_cast<size_t>(n));
    size_t slash = self.rfind('/');
    if (slash == std::string::npos) return "";
    return self.substr(0, slash + 1) + "rankit";
}

bool SorterThere(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string OutcomeText(uint32_t outcome)
{
    switch (outcome) {
    case 0:
        return "0 - Success, no errors.";
    case 1:
        return "1 - Unsuccessful, broken with Ctrl-C";
    case 2:
        return "2 - Unsuccessful, Device error";
    case 3:
        return "3 - Unsuccessful, TSR error";
    case 8:
        return "8 - Unsuccessful, Memory error";
    default:
        return std::to_string(outcome) + " - Unsuccessful, Unknown error.";
    }
}

}  // namespace

void StartSorter()
{
    std::string path = SorterPath();
    if (!SorterThere(path)) {
        ClearCommandArea();
        PaintCentered(22, Yellow, Black, "RANKIT.EXE is missing, cannot sort without it.  Press any key.");
        NextKey();
        DrawStatusLine();
        ShowRecord(1);
        return;
    }
    ConsoleClear();
    TerminalHandOver();
    int startError = 0;
    uint32_t outcome = 0;
    RunChildProgram(path, "rankit", startError, outcome);
    // The sorted file is new; its lock ended with the sorter.
    RelockCollectionFile();
    TerminalTakeBack();
    // A start that failed ran no child, so there is no outcome to report: the error line
    // stands alone rather than being followed by "0 - Success, no errors.".
    std::string lines = "\r\n";
    if (startError != 0)
        lines += "Dos error #" + NumText(startError) + "\r\n";
    else
        lines += "Swap program run complete:  DOS Error Code = " + OutcomeText(outcome) + "\r\n";
    ConsoleWrite(lines);
    PaintCentered(24, LightCyan, Black, "Press any key");
    NextKey();
    DrawStatusLine();
    ConsoleClear();
    CursorOff();
    DrawMainScreen();
    ShowRecord(1);
}
