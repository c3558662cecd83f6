// The albry program from its arguments to the exit code: checks made before the terminal is
// taken, the toolkit's start-ups, the main screen, the command loop and the way back.
#include "albry/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "albry/command_loop.h"
#include "albry/commands.h"
#include "albry/main_screen.h"
#include "collection/collection.h"
#include "collection/file_io.h"
#include "exchange/exchange.h"
#include "platform/files.h"
#include "platform/lock.h"
#include "platform/presenter.h"
#include "platform/printer.h"
#include "platform/terminal.h"
#include "platform/text_encoding.h"
#include "toolkit/checks.h"
#include "toolkit/fields.h"
#include "toolkit/keyboard.h"
#include "toolkit/screen_areas.h"
#include "toolkit/video.h"

const char* AlbryVersion = "unknown";

namespace {

const char* const UsageLine = "Usage: albry [--help | --version | export [OPTION]... | import [OPTION]... FILE]";

void PrintHelp()
{
    std::printf("%s\n\n"
                "Albry keeps a catalogue of a music collection in the file ALBRY.DAT of the\n"
                "current directory (the name is matched without regard to case). It is worked\n"
                "with the keyboard and the mouse in a terminal of at least 80 x 25: a smaller\n"
                "one is asked to grow; where it cannot, make the window larger (for example\n"
                "xterm -geometry 80x25). The screen is written in UTF-8 when the locale's\n"
                "character set is UTF-8.\n\n"
                "  --help     show this text and exit\n"
                "  --version  show the version and exit\n\n"
                "%s"
                "Environment: ALBRY_PRINTER (file or device for printing), ESCDELAY,\n"
                "NO_COLOR, COLORTERM, TERM, LC_ALL, LC_CTYPE, LANG. See albry(1).\n",
                UsageLine, ExchangeHelp);
}

// An existing data file shorter than one record cannot be shown; it is left as it is.
// Returns false (after the report) for such a file.
bool DataFileUsable(const std::string& name)
{
    struct stat st {};
    if (stat(name.c_str(), &st) != 0) return true;
    // Only a regular file is a collection (a FIFO would hold every open).
    RefuseUnlessRegular(st, name, "open");
    if (st.st_size == 0 || st.st_size >= RecordSize) return true;
    std::fprintf(stderr, "albry: %s holds no whole record (%lld bytes); it is left as it is\n",
                 VisibleText(name).c_str(), static_cast<long long>(st.st_size));
    return false;
}

}  // namespace

int RunAlbry(int argc, char** argv)
{
    ProgramName = "albry";
    if (argc > 1) {
        if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
            PrintHelp();
            return 0;
        }
        if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
            std::printf("albry %s\n", AlbryVersion);
            return 0;
        }
        bool firstKnown = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0;
        std::fprintf(stderr, "albry: unexpected argument '%s'; %s\n",
                     VisibleText(firstKnown ? argv[2] : argv[1]).c_str(), UsageLine);
        return 2;
    }
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "albry: standard input and output must be a terminal\n");
        return 1;
    }
    // One albry at a time on a collection: a second one stops here, before the terminal.
    std::string dataName = MatchFileName(DataFileName);
    LockCollectionOrExit(dataName, DataFileName, false);
    if (!DataFileUsable(dataName)) return 1;

    PrinterOpen();
    if (!TerminalStart()) {
        std::fprintf(stderr, "albry: standard input and output must be a terminal\n");
        return 1;
    }
    SetErrorCleanup(TerminalRestore);
    DetectVideo();
    KeyboardSetup();
    ScreenSetup();
    ChecksSetup();
    SetInputDefaults();

    CursorOff();
    DrawMainScreen();
    OpenCollection();
    ShowRecord(1);
    CommandLoop();

    ScreenRestore();
    ConsoleClear();
    TerminalRestore();
    // The screen has no room to say why the printer was off line; it is told here.
    if (!PrinterOffLineReason.empty()) {
        std::fprintf(stderr, "albry: Print found the printer off line: %s.\n", PrinterOffLineReason.c_str());
    }
    return 0;
}
