/*
 * Works out which descriptor a path such as '-' or /dev/fd/3 stands for, without opening it, and
 * keeps the last stop signal in one flag shared by the handler and its two readers. take() records
 * which of descriptors 0 to 2 were closed, and refusal() consults that record later.
 * namedDescriptor() judges only the spelling of a path; reachedDescriptor() asks it again after
 * each link it follows.
 */
#include "Given.h"

#include "FileOps.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace tools
{
namespace
{
// volatile sig_atomic_t lets the handler store the number in one piece and makes the main flow
// read it afresh each time. A second signal overwrites the first.
volatile std::sig_atomic_t interruptedBy = 0;

extern "C" void onInterruption(int signal)
{
    interruptedBy = signal;
}

// A whole number of digits only, as a descriptor, or -1.
int descriptorNumber(const std::string& digits)
{
    // Nine digits keep n at 999999999 or less, so the arithmetic below cannot overflow an int.
    // "007" gives 7; "3a" and an empty string give -1.
    if (digits.empty() || digits.size() > 9)
        return -1;
    int n = 0;
    for (char c : digits)
    {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}
} // namespace

using namespace files;

void catchInterruptions()
{
    struct sigaction action = {};
    action.sa_handler = &onInterruption;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking call returns EINTR, and every wait is in slices anyway.
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    // With the signal ignored, a write to a pipe without a reader fails with EPIPE instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
}

int interruption() noexcept
{
    return interruptedBy;
}

const volatile std::sig_atomic_t& interruptionFlag() noexcept
{
    return interruptedBy;
}

StartingDescriptors StartingDescriptors::take()
{
    StartingDescriptors d;
    for (int fd = 0; fd < 3; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF)
        {
            d.closed[fd] = true;
            // open() takes the lowest free number, which in this upward loop is normally fd
            // itself; it must then stay open, so only a different number is duplicated and closed.
            const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (null >= 0 && null != fd)
            {
                ::dup2(null, fd);
                ::close(null);
            }
        }
    return d;
}

// The descriptor a path reaches, by its own name or through links to a descriptor's name
// (/dev/./stdout, a link to /dev/fd/3), followed one at a time as the kernel follows them; -1 for
// any other path.
int reachedDescriptor(const std::string& given, bool standardInput)
{
    std::string path = given;
    for (int hops = 0; hops < 40; ++hops)
    {
        // The name is tested before the link is read, because /dev/stdout is itself a link on
        // Linux and following it further would lead past the descriptor to whatever it is open on.
        // /dev/./stdout does not match at first, but its target /proc/self/fd/1 gives 1.
        if (const int fd = namedDescriptor(path, standardInput && hops == 0); fd >= 0)
            return fd;
        struct stat st = {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return -1;
        // Links under /proc report a size of 0, so st_size alone would leave no room for their
        // targets.
        std::vector<char> to((size_t)st.st_size + PATH_MAX + 1);
        const auto n = ::readlink(path.c_str(), to.data(), to.size() - 1);
        if (n <= 0)
            return -1;
        std::string next(to.data(), (size_t)n);
        if (next[0] != '/')
        {
            // A relative target counts from the link's own folder: /dev/out pointing to "stdout"
            // becomes /dev/stdout.
            const auto slash = path.rfind('/');
            next = (slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1)) + next;
        }
        path = next;
    }
    return -1;
}

std::string StartingDescriptors::refusal(const std::string& path, bool standardInput) const
{
    const int fd = reachedDescriptor(path, standardInput);
    if (fd < 0)
        return {};
    static const char* const names[] = {"standard input", "standard output", "standard error"};
    // A closed standard stream now stands on /dev/null and would pass fcntl(), so take()'s record
    // decides for 0 to 2.
    if (fd < 3 && closed[fd])
        return std::string(names[fd]) + " is closed";
    if (fd >= 3 && ::fcntl(fd, F_GETFD) < 0)
        return "descriptor " + std::to_string(fd) + " is not open";
    return {};
}

int namedDescriptor(const std::string& path, bool standardInput)
{
    if (path == "-")
        return standardInput ? 0 : 1;
    if (path == "/dev/stdin")
        return 0;
    if (path == "/dev/stdout")
        return 1;
    if (path == "/dev/stderr")
        return 2;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"})
        if (startsWith(path, prefix))
            return descriptorNumber(path.substr(std::strlen(prefix)));
    return -1;
}
} // namespace tools
