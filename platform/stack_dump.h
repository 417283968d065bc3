#pragma once

// Stack dumps as text. They show names and offsets but never an absolute address, so they give
// away nothing of the process's memory layout.

#include <string>

namespace korvane {

std::string CurrentStack();

// Interrupts each thread in turn with SIGURG, which the process must not use for anything else.
// A thread that does not respond is listed without frames.
//
// Their system calls go on, except those that the kernel never restarts, which fail with EINTR:
// poll, select and epoll_wait; the sleeps, pause and the waits for a signal; timed waits on a
// semaphore, and System V's waits; and calls on a socket that has a timeout. See signal(7). A
// blocking write that is under way returns short.
std::string AllStacks();

}  // namespace korvane
