#pragma once

// The input, by the rule a careful program follows: it is opened once, first, and then read and
// examined only through its descriptor; what cannot be sought in (a pipe, a device, a socket, a
// descriptor given) is copied first into a file without a name.

#include <sys/stat.h>

#include <memory>
#include <string>

namespace tools
{
// The input: a path as given, or '-' (and /dev/stdin, /dev/fd/N) for a descriptor. A path is
// opened once, before anything else, and from then on read and examined only through that
// descriptor; a named pipe, a device or a socket (and a descriptor given) is copied first to a
// temporary file without a name, so that any reader can seek in it. On failure, a reason
// (`interruption()` tells whether a signal ended the wait).
class InputSource
{
public:
    static std::unique_ptr<InputSource> open(const std::string& given, std::string& reason);
    ~InputSource();
    InputSource(const InputSource&) = delete;
    InputSource& operator=(const InputSource&) = delete;

    // The seekable descriptor to read the input from, at its start.
    int descriptor() const noexcept { return copy >= 0 ? copy : held; }
    const struct stat& identity() const noexcept { return id; }

private:
    InputSource() = default;
    int held = -1; // the regular file the path named when it was opened
    int copy = -1; // the copy of what cannot be sought in
    struct stat id = {};
};
} // namespace tools
