#include "Delivery.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace tools
{
namespace
{
volatile std::sig_atomic_t interruptedBy = 0;

extern "C" void onInterruption(int signal)
{
    interruptedBy = signal;
}

std::string systemReason(int error)
{
    return std::strerror(error);
}

// The folder part of a path as the kernel reads it: everything before the last '/'.
std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool startsWith(const std::string& s, const char* prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// A whole number of digits only, as a descriptor, or -1.
int descriptorNumber(const std::string& digits)
{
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

// Whether a folder lies in one of the system's pseudo-filesystems, where nothing is created or
// renamed (/dev/shm, a tmpfs for users' files, is not one). Compared by its real path; the path
// itself is never rewritten.
bool inSystemFolder(const std::string& folder)
{
    char real[PATH_MAX];
    if (::realpath(folder.c_str(), real) == nullptr)
        return false;
    const std::string r(real);
    if (r == "/dev/shm" || startsWith(r, "/dev/shm/"))
        return false;
    for (const char* top : {"/dev", "/proc", "/sys"})
        if (r == top || startsWith(r, (std::string(top) + "/").c_str()))
            return true;
    return false;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A test hook: with NIMBRALE_TEST_STOP_AT=STEP the program stops itself (SIGSTOP) at that step
// of a delivery, so that a test can change the folder there and let it go on.
void testStop(const char* step)
{
    const char* at = std::getenv("NIMBRALE_TEST_STOP_AT");
    if (at != nullptr && std::strcmp(at, step) == 0)
        ::raise(SIGSTOP);
}

// Room for `length` bytes from `offset` of a regular file, reserved before any of them is written,
// so that a full disk refuses with the file untouched. Where the filesystem cannot allocate ahead
// (ext2, NFS before 4.2, some FUSE mounts), zeros written past the file's end claim what the result
// needs beyond it, and are synced so that the filesystem has counted them; the file's own bytes are
// never touched, and on failure it is cut back to its size. A file with holes there would need room
// inside it too, which nothing can claim without writing over it: refused.
bool reserveRoom(int fd, off_t offset, off_t length, std::string& reason)
{
    if (length <= 0 || ::fallocate(fd, 0, offset, length) == 0)
        return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
    {
        reason = systemReason(errno);
        return false;
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0)
    {
        reason = systemReason(errno);
        return false;
    }
    if (offset < st.st_size && (off_t)st.st_blocks * 512 < st.st_size)
    {
        reason = "its filesystem cannot reserve room, and the file has holes that writing could not fill";
        return false;
    }
    static const char zeros[65536] = {};
    const off_t end = offset + length;
    int error = 0;
    for (off_t at = st.st_size; at < end && error == 0;)
    {
        const auto n = ::pwrite(fd, zeros, (size_t)std::min<off_t>((off_t)sizeof zeros, end - at), at);
        if (n > 0)
            at += n;
        else if (n < 0 && errno != EINTR)
            error = errno;
    }
    if (error == 0 && end > st.st_size && ::fdatasync(fd) != 0)
        error = errno;
    if (error == 0)
        return true;
    if (::ftruncate(fd, st.st_size) != 0)
    {
        // Nothing more can be done: the file keeps its bytes, with zeros after them.
    }
    reason = systemReason(error);
    return false;
}

enum class Copied
{
    all,
    failed,
    interrupted
};

// Waits until `fd` is ready for `events`, in slices, so that an interruption ends the wait
// whenever it comes (even just before the wait began). Returns false when interrupted.
bool waitFor(int fd, short events, bool interruptible)
{
    for (;;)
    {
        if (interruptible && interruptedBy != 0)
            return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, 100);
        if (n > 0)
            return true;
    }
}

// Writes the whole of `from` into `sink` from their current positions. A pipe, socket, device
// or terminal on either side is waited for (also where it is non-blocking) in slices that an
// interruption ends, and is written in pieces small enough not to block; an interruption does
// not stop a copy between regular files, which completes once begun.
Copied copyAll(int from, int sink, std::string& reason)
{
    struct stat f = {}, s = {};
    const bool fromFile = ::fstat(from, &f) == 0 && S_ISREG(f.st_mode);
    const bool sinkFile = ::fstat(sink, &s) == 0 && S_ISREG(s.st_mode);
    const bool interruptible = !(fromFile && sinkFile);
    // PIPE_BUF bytes can always be written once a pipe is ready for writing.
    const size_t piece = sinkFile ? (size_t)1 << 16 : (size_t)PIPE_BUF;
    std::vector<char> chunk((size_t)1 << 16);
    auto interrupted = [&] { return interruptible && interruptedBy != 0; };
    for (;;)
    {
        if (!fromFile && !waitFor(from, POLLIN, interruptible))
            return Copied::interrupted;
        if (interrupted())
            return Copied::interrupted;
        const auto n = ::read(from, chunk.data(), chunk.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n < 0)
        {
            reason = systemReason(errno);
            return Copied::failed;
        }
        if (n == 0)
            return Copied::all;
        for (ssize_t done = 0; done < n;)
        {
            if (!sinkFile && !waitFor(sink, POLLOUT, interruptible))
                return Copied::interrupted;
            if (interrupted())
                return Copied::interrupted;
            const auto w = ::write(sink, chunk.data() + done, std::min(piece, (size_t)(n - done)));
            if (w < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            if (w <= 0)
            {
                const int e = w < 0 ? errno : EIO;
                reason = e == EPIPE ? "its reader closed it before the end (" + systemReason(e) + ")"
                                    : systemReason(e);
                return Copied::failed;
            }
            done += w;
        }
    }
}

mode_t modeForNewFiles()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string temporaryFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? std::string(tmp) : std::string("/tmp");
}

// A file without a name in the temporary folder, only this user's: nothing is left behind,
// however the program ends.
int makeNamelessFile(std::string& reason)
{
    const auto folder = temporaryFolder();
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        std::string path = folder + "/nimbrale-XXXXXX";
        std::vector<char> name(path.begin(), path.end());
        name.push_back('\0');
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink(name.data());
    }
    if (fd < 0)
        reason = "cannot create a temporary file in '" + folder + "': " + systemReason(errno);
    return fd;
}

std::string randomSuffix()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6] = {};
    if (::getrandom(bytes, sizeof(bytes), 0) != (ssize_t)sizeof(bytes))
    {
        static unsigned counter = 0;
        const unsigned long long seed = (unsigned long long)::getpid() * 2654435761ull + ++counter;
        for (size_t i = 0; i < sizeof(bytes); ++i)
            bytes[i] = (unsigned char)(seed >> (8 * i));
    }
    std::string s;
    for (unsigned char b : bytes)
        s += letters[b % (sizeof(letters) - 1)];
    return s;
}

// The work file's name: ".NAME.partial-XXXXXX", with NAME cut (at a character's start) where
// the whole would pass the folder's longest name.
std::string workNameFor(const std::string& name, int folderFd)
{
    long longest = ::fpathconf(folderFd, _PC_NAME_MAX);
    if (longest <= 0)
        longest = 255;
    const std::string tail = ".partial-" + randomSuffix();
    size_t keep = name.size();
    while (keep > 0 && 1 + keep + tail.size() > (size_t)longest)
    {
        --keep;
        while (keep > 0 && ((unsigned char)name[keep] & 0xC0) == 0x80)
            --keep;
    }
    return "." + name.substr(0, keep) + tail;
}

std::string procPathOf(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// Whether this user can give a file of its own the owner and group of `s` (as chown allows).
bool canGiveOwnership(const struct stat& s)
{
    if (::geteuid() == 0)
        return true;
    if (s.st_uid != ::geteuid())
        return false;
    if (s.st_gid == ::getegid())
        return true;
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> groups((size_t)std::max(n, 0));
    if (n > 0 && ::getgroups(n, groups.data()) == n)
        for (gid_t g : groups)
            if (g == s.st_gid)
                return true;
    return false;
}

// "append-only" or "immutable" where the file is marked so (chattr), else empty.
std::string protectionOf(int fd)
{
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
        return {};
    if ((flags & FS_IMMUTABLE_FL) != 0)
        return "immutable";
    if ((flags & FS_APPEND_FL) != 0)
        return "append-only";
    return {};
}
} // namespace

void catchInterruptions()
{
    struct sigaction action = {};
    action.sa_handler = &onInterruption;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking call returns EINTR, and every wait is in slices anyway.
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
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
        if (const int fd = namedDescriptor(path, standardInput && hops == 0); fd >= 0)
            return fd;
        struct stat st = {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return -1;
        std::vector<char> to((size_t)st.st_size + PATH_MAX + 1);
        const auto n = ::readlink(path.c_str(), to.data(), to.size() - 1);
        if (n <= 0)
            return -1;
        std::string next(to.data(), (size_t)n);
        if (next[0] != '/')
        {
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

// ---------------------------------------------------------------------------------------------
// Delivery

std::unique_ptr<Delivery> Delivery::prepare(const std::string& given, const struct stat* input,
                                            Refusal& refusal)
{
    std::unique_ptr<Delivery> d(new Delivery());
    refusal = {};
    if (given.empty())
    {
        refusal = {"the name is empty", 2};
        return nullptr;
    }
    if (given.back() == '/')
    {
        refusal = {"it names a folder; give a file name", 2};
        return nullptr;
    }

    // Follow links one at a time, as the kernel would, stopping at a descriptor's name.
    std::string path = given;
    struct stat link = {};
    for (int hops = 0;; ++hops)
    {
        if (const int fd = namedDescriptor(path, false); fd >= 0)
        {
            const int flags = ::fcntl(fd, F_GETFL);
            struct stat s = {};
            if (flags < 0 || ::fstat(fd, &s) != 0)
            {
                refusal = {"descriptor " + std::to_string(fd) + " is not open", 1};
                return nullptr;
            }
            if ((flags & O_ACCMODE) == O_RDONLY)
            {
                refusal = {"descriptor " + std::to_string(fd) + " is not open for writing", 1};
                return nullptr;
            }
            if (input != nullptr && S_ISREG(s.st_mode) && sameFile(s, *input))
            {
                refusal = {"it is the input file", 2};
                return nullptr;
            }
            d->how = Way::descriptor;
            d->sink = fd;
            d->target = path;
            return d->createNamelessWorkFile(refusal) ? std::move(d) : nullptr;
        }
        if (hops == 40)
        {
            refusal = {systemReason(ELOOP), 1};
            return nullptr;
        }
        if (::lstat(path.c_str(), &link) != 0)
        {
            if (errno != ENOENT)
            {
                refusal = {systemReason(errno), 1};
                return nullptr;
            }
            break;
        }
        if (!S_ISLNK(link.st_mode))
            break;
        std::vector<char> to((size_t)link.st_size + PATH_MAX + 1);
        const auto n = ::readlink(path.c_str(), to.data(), to.size() - 1);
        if (n < 0)
        {
            refusal = {systemReason(errno), 1};
            return nullptr;
        }
        const std::string next(to.data(), (size_t)n);
        const bool relative = next.empty() || next[0] != '/';
        path = !relative || path.find('/') == std::string::npos ? next : folderOf(path) + "/" + next;
    }
    d->target = path;
    d->targetName = nameOf(path);
    const auto folder = folderOf(path);

    // The folder is held from here on: what is examined, created and renamed below is in it.
    d->folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (d->folderFd < 0)
    {
        const int e = errno;
        refusal = {path == given ? systemReason(e)
                                 : "it is a link to '" + path + "', whose folder " +
                                       (e == ENOENT ? "does not exist" : systemReason(e)),
                   1};
        return nullptr;
    }
    bool exists = true;
    if (::fstatat(d->folderFd, d->targetName.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0)
    {
        if (errno != ENOENT)
        {
            refusal = {systemReason(errno), 1};
            return nullptr;
        }
        exists = false;
    }
    else if (S_ISLNK(link.st_mode))
    {
        refusal = {"it changed while it was being examined", 1};
        return nullptr;
    }

    if (!exists)
    {
        if (inSystemFolder(folder))
        {
            refusal = {"nothing is created in '" + folder + "', a folder of the system", 1};
            return nullptr;
        }
        if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        {
            refusal = {systemReason(errno), 1};
            return nullptr;
        }
        d->how = Way::newFile;
        return d->createWorkFile(refusal) ? std::move(d) : nullptr;
    }

    d->targetStat = link;
    if (S_ISDIR(link.st_mode))
    {
        refusal = {"it is a folder", 2};
        return nullptr;
    }
    if (input != nullptr && sameFile(link, *input))
    {
        refusal = {"it is the input file", 2};
        return nullptr;
    }
    if (S_ISSOCK(link.st_mode))
    {
        refusal = {"it is a socket's name, which is not written into; give the socket as a descriptor "
                   "(standard output, or /dev/fd/N)",
                   1};
        return nullptr;
    }
    if (!S_ISREG(link.st_mode))
    {
        // A pipe or a device: written into. Opened now, so that what cannot be opened (a device
        // without a driver) is known before the work; a pipe waits here for its reader, as a
        // shell redirection does.
        return d->openInPlace(refusal) ? std::move(d) : nullptr;
    }
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
    {
        refusal = {systemReason(errno), 1};
        return nullptr;
    }
    {
        const int probe = ::openat(d->folderFd, d->targetName.c_str(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (probe >= 0)
        {
            const auto protection = protectionOf(probe);
            ::close(probe);
            if (!protection.empty())
            {
                refusal = {"it is marked " + protection + " (chattr), so it cannot be replaced", 1};
                return nullptr;
            }
        }
    }

    // Renamed over only where the new file can be the same file to its users.
    const bool renamable = (link.st_mode & 07000) == 0 && link.st_nlink == 1 && !inSystemFolder(folder) &&
                           ::lgetxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) <= 0 &&
                           canGiveOwnership(link) &&
                           ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    if (renamable && d->createWorkFile(refusal))
    {
        d->how = Way::renameOver;
        return d;
    }
    refusal = {};

    // Written into: opened now (a file this user may not open is refused before the work).
    return d->openInPlace(refusal) ? std::move(d) : nullptr;
}

bool Delivery::openInPlace(Refusal& refusal)
{
    how = Way::inPlace;
    return openSink(refusal) && createNamelessWorkFile(refusal);
}

bool Delivery::openSink(Refusal& refusal)
{
    int flags = O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;
    const bool fifo = S_ISFIFO(targetStat.st_mode);
    // A pipe is opened without waiting, and tried again until its reader comes: the wait ends
    // when the program is interrupted.
    if (fifo)
        flags |= O_NONBLOCK;
    for (;;)
    {
        sink = ::openat(folderFd, targetName.c_str(), flags);
        if (sink >= 0 || !(fifo && (errno == ENXIO || errno == EINTR)))
            break;
        if (interruptedBy != 0)
        {
            refusal = {"interrupted while waiting for a reader", 130};
            return false;
        }
        ::usleep(50000);
    }
    if (sink < 0)
    {
        refusal = {errno == ELOOP ? "it changed while it was being examined" : systemReason(errno), 1};
        return false;
    }
    ownsSink = true;
    struct stat s = {};
    if (::fstat(sink, &s) != 0 || !sameFile(s, targetStat))
    {
        refusal = {"it changed while it was being examined", 1};
        return false;
    }
    if (fifo)
        ::fcntl(sink, F_SETFL, ::fcntl(sink, F_GETFL) & ~O_NONBLOCK);
    return true;
}

Delivery::~Delivery()
{
    abandon();
    if (ownsSink && sink >= 0)
        ::close(sink);
    if (folderFd >= 0)
        ::close(folderFd);
}

bool Delivery::createWorkFile(Refusal& refusal)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        auto name = workNameFor(targetName, folderFd);
        workFd = ::openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (workFd >= 0)
        {
            workName = std::move(name);
            testStop("created");
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    refusal = {"cannot create a temporary file in '" + folderOf(target) + "': " + systemReason(errno), 1};
    return false;
}

bool Delivery::createNamelessWorkFile(Refusal& refusal)
{
    std::string reason;
    workFd = makeNamelessFile(reason);
    if (workFd < 0)
    {
        refusal = {reason, 1};
        return false;
    }
    return true;
}

bool Delivery::workNameIsOurs() const
{
    struct stat named = {}, ours = {};
    return !workName.empty() && ::fstatat(folderFd, workName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(workFd, &ours) == 0 && sameFile(named, ours);
}

void Delivery::abandon() noexcept
{
    // Only our own file goes: whatever else now has its name is left alone.
    if (!workName.empty() && workNameIsOurs())
        ::unlinkat(folderFd, workName.c_str(), 0);
    workName.clear();
    if (workFd >= 0)
        ::close(workFd);
    workFd = -1;
}

const char* Delivery::verb() const noexcept
{
    switch (how)
    {
        case Way::newFile:
            return "wrote";
        case Way::renameOver:
            return "replaced";
        case Way::inPlace:
        case Way::descriptor:
            break;
    }
    return "wrote into";
}

bool Delivery::deliver(std::string& reason)
{
    testStop("written");
    switch (how)
    {
        case Way::newFile:
            return deliverNew(reason);
        case Way::renameOver:
            return deliverByRename(reason);
        case Way::inPlace:
        case Way::descriptor:
            break;
    }
    return deliverInPlace(reason);
}

bool Delivery::deliverNew(std::string& reason)
{
    if (::fchmod(workFd, modeForNewFiles()) != 0)
    {
        reason = systemReason(errno);
        return false;
    }
    testStop("linking");
    // A second name for the work file itself, never replacing: no name stands between the
    // descriptor and the new file.
    if (::linkat(AT_FDCWD, procPathOf(workFd).c_str(), folderFd, targetName.c_str(), AT_SYMLINK_FOLLOW) == 0)
    {
        abandon();
        return true;
    }
    if (errno == EEXIST)
    {
        reason = "a file of that name appeared while the work was being done";
        return false;
    }
    // No /proc, or a filesystem without hard links: the work file is renamed, where it is still
    // ours, without replacing anything.
    if (!workNameIsOurs())
    {
        reason = "its temporary file was replaced while the work was being done";
        return false;
    }
    if (::renameat2(folderFd, workName.c_str(), folderFd, targetName.c_str(), RENAME_NOREPLACE) == 0)
    {
        workName.clear();
        struct stat now = {}, ours = {};
        if (::fstatat(folderFd, targetName.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
            ::fstat(workFd, &ours) != 0 || !sameFile(now, ours))
        {
            reason = "its temporary file was replaced while the work was being done";
            return false;
        }
        abandon();
        return true;
    }
    if (errno == EEXIST)
    {
        reason = "a file of that name appeared while the work was being done";
        return false;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
    {
        reason = systemReason(errno);
        return false;
    }
    // A filesystem that can neither link nor rename without replacing (some FUSE mounts): the
    // new file is created, never over another, and the result copied into it.
    const int fresh = ::openat(folderFd, targetName.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, modeForNewFiles());
    if (fresh < 0)
    {
        reason = errno == EEXIST ? "a file of that name appeared while the work was being done"
                                 : systemReason(errno);
        return false;
    }
    bool ok = ::lseek(workFd, 0, SEEK_SET) == 0;
    ok = ok && copyAll(workFd, fresh, reason) == Copied::all;
    if (::close(fresh) != 0 && ok)
    {
        reason = systemReason(errno);
        ok = false;
    }
    if (!ok)
    {
        ::unlinkat(folderFd, targetName.c_str(), 0);
        return false;
    }
    abandon();
    return true;
}

bool Delivery::deliverByRename(std::string& reason)
{
    // The file may have been replaced meanwhile: what is there now must still be what was
    // checked, or the rename would hand someone else's name a file of other owners.
    struct stat now = {};
    if (::fstatat(folderFd, targetName.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(now, targetStat))
    {
        reason = "it changed while the work was being done";
        return false;
    }
    // Only the permission bits: the special ones are never carried onto a new file.
    if (::fchmod(workFd, targetStat.st_mode & 0777) != 0)
    {
        reason = systemReason(errno);
        return false;
    }
    // The owner last: once the file is another user's, nothing more is done to it but the rename.
    struct stat w = {};
    if (::fstat(workFd, &w) == 0 && (w.st_uid != targetStat.st_uid || w.st_gid != targetStat.st_gid))
    {
        if (::fchown(workFd, targetStat.st_uid, targetStat.st_gid) != 0 || ::fstat(workFd, &w) != 0 ||
            w.st_uid != targetStat.st_uid || w.st_gid != targetStat.st_gid)
        {
            // The filesystem would not give it the owner after all: written in place instead.
            if (workNameIsOurs())
                ::unlinkat(folderFd, workName.c_str(), 0);
            workName.clear();
            how = Way::inPlace;
            Refusal refusal;
            if (!openSink(refusal))
            {
                reason = refusal.reason;
                return false;
            }
            return deliverInPlace(reason);
        }
    }
    testStop("linking");
    if (!workNameIsOurs())
    {
        reason = "its temporary file was replaced while the work was being done";
        return false;
    }
    if (::renameat(folderFd, workName.c_str(), folderFd, targetName.c_str()) != 0)
    {
        reason = systemReason(errno);
        return false;
    }
    workName.clear();
    struct stat after = {};
    if (::fstatat(folderFd, targetName.c_str(), &after, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(after, w))
    {
        reason = "its temporary file was replaced while the work was being done";
        return false;
    }
    abandon();
    return true;
}

bool Delivery::deliverInPlace(std::string& reason)
{
    struct stat w = {};
    if (::fstat(workFd, &w) != 0 || ::lseek(workFd, 0, SEEK_SET) != 0)
    {
        reason = systemReason(errno);
        return false;
    }
    struct stat s = {};
    const bool regular = ::fstat(sink, &s) == 0 && S_ISREG(s.st_mode);
    const bool appending = (::fcntl(sink, F_GETFL) & O_APPEND) != 0;
    bool ok = true;
    if (regular && how == Way::inPlace)
    {
        // Room for the whole result first: a full disk refuses here, with the file untouched.
        ok = reserveRoom(sink, 0, w.st_size, reason) && ::lseek(sink, 0, SEEK_SET) == 0;
    }
    else if (regular && !appending)
    {
        // A descriptor onto a file: the result goes where the descriptor stands; room first too.
        const auto at = ::lseek(sink, 0, SEEK_CUR);
        ok = at < 0 || reserveRoom(sink, at, w.st_size, reason);
    }
    if (ok)
        switch (copyAll(workFd, sink, reason))
        {
            case Copied::all:
                break;
            case Copied::interrupted:
                reason = "interrupted";
                ok = false;
                break;
            case Copied::failed:
                ok = false;
                break;
        }
    if (ok && regular && how == Way::inPlace && ::ftruncate(sink, w.st_size) != 0)
    {
        reason = systemReason(errno);
        ok = false;
    }
    if (ownsSink)
    {
        if (::close(sink) != 0 && ok)
        {
            reason = systemReason(errno);
            ok = false;
        }
        sink = -1;
    }
    if (ok)
        abandon();
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Input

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
