#pragma once

// The descriptors and signals the program was given, by the rules a careful program follows:
// - '-', /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N are the descriptors the program
//   was given, judged as such by their own names or through links and dots; one that was closed
//   when the program started is refused, and a closed standard stream is kept on /dev/null so that
//   nothing the program opens takes its place;
// - every wait (a pipe's reader or writer, a terminal) ends when the program is interrupted,
//   except the final copy into a regular file, which completes once begun.

#include <csignal>

#include <string>

namespace tools
{
// Installs handlers for SIGINT, SIGTERM and SIGHUP that only record the signal, so that a
// waiting call returns, and ignores SIGPIPE (a reader that goes away is reported). Call it again
// after anything that installs handlers of its own.
void catchInterruptions();
// The signal that asked the program to stop, or 0.
int interruption() noexcept;
const volatile std::sig_atomic_t& interruptionFlag() noexcept;

// The standard descriptors as the program found them. Take it first in main, before anything
// opens a file: each of 0, 1 and 2 that is closed is opened onto /dev/null, so that nothing the
// program (or the framework) opens later takes its number and is written as if it were that
// stream.
class StartingDescriptors
{
public:
    static StartingDescriptors take();
    // Empty, or why `path` cannot be used: the descriptor it names, by its own name or through
    // links (/dev/./stdout, a link to /dev/fd/3), was not open at the start. Call it before
    // anything is opened.
    std::string refusal(const std::string& path, bool standardInput) const;

private:
    bool closed[3] = {false, false, false};
};

// The descriptor that a path names without opening anything: 1 for '-', /dev/stdout and
// /proc/self/fd/1, N for /dev/fd/N, and so on; -1 for any other path. `standardInput` says
// which descriptor '-' means.
int namedDescriptor(const std::string& path, bool standardInput);
} // namespace tools
