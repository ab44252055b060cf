#include "Delivery.h"

#include "FileOps.h"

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
using namespace files;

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
                           !isMountPoint(d->folderFd, d->targetName) &&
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
        if (interruption() != 0)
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
    // Without a name where the filesystem allows it: nothing is left behind, however the program
    // ends, until the finished file is linked into place.
    workFd = ::openat(folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (workFd >= 0)
    {
        testStop("created");
        return true;
    }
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

// Gives the nameless work file a name in the folder (never one that exists). False where the
// system cannot name it (no /proc, and not privileged to link a descriptor).
bool Delivery::nameWorkFile(const std::string& name)
{
    if (::linkat(AT_FDCWD, procPathOf(workFd).c_str(), folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
        (errno != EEXIST && ::linkat(workFd, "", folderFd, name.c_str(), AT_EMPTY_PATH) == 0))
        return true;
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
} // namespace tools
