// The albry program from start to end.
#pragma once

// Handles --help and --version, checks for a terminal, starts the toolkit, runs the
// command loop and restores the terminal. Returns the exit code.
int RunAlbry(int argc, char** argv);

// The version that --version names; the albry program sets it from its build.
extern const char* AlbryVersion;
