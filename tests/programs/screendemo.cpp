// Draws test scenes through the toolkit and the presenter; the screen tests pick a scene
// by the first argument and step through it with keys.
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/presenter_scenes.h"
#include "platform/files.h"
#include "platform/presenter.h"
#include "platform/screen_buffer.h"
#include "platform/terminal.h"
#include "toolkit/screen_areas.h"
#include "toolkit/video.h"

namespace {

// Draws the screen, then waits for one byte from the terminal (redrawing after a resize).
int WaitKey()
{
    for (;;) {
        PresentScreen();
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {TerminalWakeFd(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            unsigned char c = 0;
            if (read(STDIN_FILENO, &c, 1) != 1) return -1;
            return c;
        }
    }
}

// The label is on the last row, which is drawn last: once it shows, the frame is complete.
void Label(const char* text) { PaintText(1, 25, 15, 0, text); }

void AllCharacters()
{
    for (int row = 0; row < 8; ++row) {
        std::string line;
        for (int i = 0; i < 32; ++i)
            line += static_cast<char>(row * 32 + i);
        PutText(1, static_cast<uint8_t>(row + 2), 0x07, line);
    }
    Label("CHARS");
    WaitKey();
}

void AllColours()
{
    for (int bg = 0; bg < 16; ++bg)
        for (int fg = 0; fg < 16; ++fg)
            PutText(static_cast<uint8_t>(fg + 1), static_cast<uint8_t>(bg + 2), ColorByte(fg, bg),
                    std::string(1, static_cast<char>('A' + fg)));
    Label("COLOURS");
    WaitKey();
}

void CursorShapes()
{
    Label("CURSOR 1");
    CursorTo(10, 5);
    CursorBlock();
    WaitKey();
    Label("CURSOR 2");
    CursorTo(20, 6);
    CursorLine();
    WaitKey();
    Label("CURSOR 3");
    CursorOff();
    WaitKey();
}

void OneCell()
{
    Scenes::MainScreen();
    Label("ONECELL 1");
    WaitKey();
    Label("ONECELL 2");
    WaitKey();
    PutText(40, 12, 0x1F, "X");  // the one change of this step
    WaitKey();
}

// The sorter's turn: the terminal is handed over and used in line mode, then taken back.
void Console()
{
    Scenes::MainScreen();
    Label("CONSOLE");
    WaitKey();
    ConsoleClear();
    TerminalHandOver();
    std::printf("Sorter says hello\r\nType a line: ");
    std::fflush(stdout);
    char line[80] = "";
    if (!std::fgets(line, sizeof line, stdin)) line[0] = '\0';
    line[std::strcspn(line, "\r\n")] = '\0';
    std::printf("Got [%s]\r\n", line);
    std::fflush(stdout);
    TerminalTakeBack();
    ConsoleWrite("\r\nAll done \x01\x1b\r\n");
    PaintCentered(24, 11, 0, "Press any key");
    WaitKey();
}

// Draws a changing screen without end, for a terminal that stops reading.
void Flood()
{
    Label("FLOOD");
    WaitKey();
    for (int n = 0;; ++n) {
        for (int row = 1; row <= 24; ++row)
            PutText(1, static_cast<uint8_t>(row), static_cast<uint8_t>(1 + (n + row) % 15),
                    std::string(80, static_cast<char>('A' + (n + row) % 26)));
        PresentScreen();
    }
}

// Waits for keys until 'q'; 'e' stops with a runtime error, 's' with a fault.
void Waiting()
{
    Scenes::MainScreen();
    CursorTo(16, 9);
    CursorLine();
    Label("READY");
    for (;;) {
        int key = WaitKey();
        if (key == 'q' || key < 0) return;
        if (key == 'e') RuntimeError(5, "ALBRY.DAT", "open");
        if (key == 's') raise(SIGSEGV);
        char text[32];
        std::snprintf(text, sizeof text, "KEY %d  ", key);
        PaintText(1, 2, 14, 0, text);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ProgramName = "screendemo";
    std::string scene = argc > 1 ? argv[1] : "wait";
    if (!TerminalStart()) {
        std::fprintf(stderr, "screendemo: standard input and output must be a terminal\n");
        return 1;
    }
    DetectVideo();
    CursorOff();
    if (scene == "chars")
        AllCharacters();
    else if (scene == "colours")
        AllColours();
    else if (scene == "cursor")
        CursorShapes();
    else if (scene == "onecell")
        OneCell();
    else if (scene == "console")
        Console();
    else if (scene == "flood")
        Flood();
    else
        Waiting();
    ConsoleClear();
    TerminalRestore();
    std::printf("screendemo ended\n");
    return 0;
}
