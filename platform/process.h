// Child programs as the DOS program-execution service runs them: on the same terminal,
// waited for, with their return value handed back.
#pragma once
#include <cstdint>
#include <string>

// Runs the program at path (argv[0] name, no arguments, this environment) with the terminal
// and no other open file of this process, and waits until it ends; meanwhile Ctrl+C and
// Ctrl+\ act on the child only. startError: 0 when the child ran, else the DOS error of the
// failed start (2 not found, 5 not executable, 8 out of memory). outcome: the child's exit
// code, or 256 + the signal that ended it; 0 when no child ran.
void RunChildProgram(const std::string& path, const std::string& name, int& startError, uint32_t& outcome);
