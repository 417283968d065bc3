#pragma once

// Stack dumps as text. They show names and offsets but never an absolute address, so they give
// away nothing of the process's memory layout.

#include <string>

namespace korvane {

std::string CurrentStack();

// Interrupts each thread in turn with SIGURG, which the process must not use for anything else.
// Their system calls may fail with EINTR. A thread that does not respond is listed without frames.
std::string AllStacks();

}  // namespace korvane
