// Puts the text buffer on the terminal: only the cells that changed, in one write.
#pragma once
#include <string>

// Connects the presenter to the terminal layer (SetScreenHooks); part of the video
// start-up.
void PresenterSetup();
// Draws what changed since the last call, and the cursor. Does nothing without a terminal.
void PresentScreen();
// True while the window is too small for the screen and the notice shows instead of it.
bool PresentNoticeShown();
// The terminal's contents are unknown: the next PresentScreen draws every cell.
void PresentInvalidate();
// For long operations that do not wait: presents when the last frame is a few tens of
// milliseconds old; run on in the background after a stop, takes the terminal back (and
// draws every cell) once fg has made the program the foreground again.
void PresentIfDue();
// The console's clear screen: terminal and buffer blank (light grey on black), cursor home.
void ConsoleClear();
// Plain console text (code page 437) at the terminal's own cursor; "\r\n" ends a line.
void ConsoleWrite(const std::string& text);
