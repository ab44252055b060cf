#include "Input.h"

#include "FileOps.h"
#include "Given.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tools
{
using namespace files;

std::unique_ptr<InputSource> InputSource::open(const std::string& given, std::string& reason)
{
    std::unique_ptr<InputSource> in(new InputSource());
    int fd = namedDescriptor(given, true);
    if (fd < 0)
    {
        // Opened once, first, and from then on read and examined only through the descriptor:
        // the name may be changed by someone else the moment after. Without waiting for a named
        // pipe's writer (the copy waits, interruptibly).
        in->held = ::open(given.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (in->held < 0)
        {
            reason = systemReason(errno);
            return nullptr;
        }
        if (::fstat(in->held, &in->id) != 0)
        {
            reason = systemReason(errno);
            return nullptr;
        }
        if (S_ISDIR(in->id.st_mode))
        {
            reason = "it is a folder";
            return nullptr;
        }
        if (S_ISREG(in->id.st_mode))
        {
            ::fcntl(in->held, F_SETFL, ::fcntl(in->held, F_GETFL) & ~O_NONBLOCK);
            return in;
        }
        fd = in->held; // a pipe, a device or a socket: copied so that it can be sought in
    }
    else if (::fstat(fd, &in->id) != 0)
    {
        reason = "descriptor " + std::to_string(fd) + " is not open";
        return nullptr;
    }
    // Copied from where the descriptor stands, so that a pipe, a socket or a file at any
    // position reads the same.
    in->copy = makeNamelessFile(reason);
    Copied copied = Copied::failed;
    if (in->copy >= 0)
        copied = copyAll(fd, in->copy, reason);
    if (in->held >= 0)
    {
        ::close(in->held);
        in->held = -1;
    }
    if (copied == Copied::interrupted)
        reason = "interrupted";
    return copied == Copied::all ? std::move(in) : nullptr;
}

InputSource::~InputSource()
{
    if (copy >= 0)
        ::close(copy);
    if (held >= 0)
        ::close(held);
}
} // namespace tools
