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

// Writing the finished result and delivering it to OUT, the way prepare() decided.
namespace tools
{
using namespace files;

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
    if (::fchmod(workFd, modeForNewFiles(folderFd)) != 0)
    {
        reason = systemReason(errno);
        return false;
    }
    testStop("linking");
    // A second name for the work file itself, never replacing: no name stands between the
    // descriptor and the new file.
    if (nameWorkFile(targetName))
    {
        abandon();
        return true;
    }
    if (errno == EEXIST)
    {
        reason = "a file of that name appeared while the work was being done";
        return false;
    }
    // No /proc, or a filesystem without hard links: a named work file is renamed, where it is
    // still ours, without replacing anything.
    if (!workName.empty())
    {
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
    }
    // A filesystem that can neither link nor rename without replacing (some FUSE mounts): the
    // new file is created, never over another, and the result copied into it.
    const int fresh =
        ::openat(folderFd, targetName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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
    // What the file's users keep on it besides its content, then only the permission bits (the
    // special ones are never carried onto a new file); an access list the folder handed the work
    // file goes, since the file replaced had none.
    if (::fremovexattr(workFd, "system.posix_acl_access") != 0 && errno != ENODATA && errno != ENOTSUP)
        return writeInPlaceInstead(reason);
    {
        const int was =
            ::openat(folderFd, targetName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat s = {};
        const bool carried =
            was >= 0 && ::fstat(was, &s) == 0 && sameFile(s, targetStat) && carryOver(was, workFd, reason);
        if (was >= 0)
            ::close(was);
        if (!carried)
            return writeInPlaceInstead(reason);
    }
    if (::fchmod(workFd, targetStat.st_mode & 0777) != 0)
    {
        reason = systemReason(errno);
        return false;
    }
    // A nameless work file is named now, just before the rename; where it cannot be, the target
    // is written into instead.
    for (int attempt = 0; workName.empty() && attempt < 100; ++attempt)
    {
        auto name = workNameFor(targetName, folderFd);
        if (nameWorkFile(name))
            workName = std::move(name);
        else if (errno != EEXIST)
            return writeInPlaceInstead(reason);
    }
    if (workName.empty())
        return writeInPlaceInstead(reason);
    // The owner last: once the file is another user's, nothing more is done to it but the rename.
    struct stat w = {};
    if (::fstat(workFd, &w) == 0 && (w.st_uid != targetStat.st_uid || w.st_gid != targetStat.st_gid))
    {
        if (::fchown(workFd, targetStat.st_uid, targetStat.st_gid) != 0 || ::fstat(workFd, &w) != 0 ||
            w.st_uid != targetStat.st_uid || w.st_gid != targetStat.st_gid)
            return writeInPlaceInstead(reason); // the filesystem would not give it the owner after all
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

// Where the replacement could not be the same file to its users after all: the work file's name
// (if it has one) goes, and the result is written into the target.
bool Delivery::writeInPlaceInstead(std::string& reason)
{
    if (!workName.empty() && workNameIsOurs())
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
} // namespace tools
