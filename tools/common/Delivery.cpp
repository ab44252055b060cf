/*
 * Brings a command-line tool's result to the place its user named, and its input from one.
 * Delivery::prepare() settles before the work starts how the result will get there (a new file, a
 * rename over an old one, a write into a file or device, or an open descriptor) and creates an
 * empty work file for it. deliver() then renames or copies that work file to the target. The
 * member work names the file while it still has to be removed; it is cleared once a rename has
 * used it up, and the destructor deletes whatever is left. InputSource gives a readable path for
 * the input, copying it to a temporary file first when it comes from a descriptor.
 */
#include "Delivery.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <vector>

namespace tools
{
namespace
{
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
    // "/out.wav" has its only slash at 0: the folder is the root, where the substring below would
    // be empty.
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
    // At most nine digits keep n below 1,000,000,000, so the sum below cannot overflow a 32-bit
    // int.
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
// renamed. Compared by its real path; the path itself is never rewritten.
bool inSystemFolder(const std::string& folder)
{
    char real[PATH_MAX];
    if (::realpath(folder.c_str(), real) == nullptr)
        return false;
    const std::string r(real);
    // The added slash keeps "/devices" from matching "/dev".
    for (const char* top : {"/dev", "/proc", "/sys"})
        if (r == top || startsWith(r, (std::string(top) + "/").c_str()))
            return true;
    return false;
}

// Device and inode together identify a file whatever name it is reached by, so hard links and open
// descriptors are recognised too.
bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Writes the whole of `from` into `sink` from its current position, waiting where the sink is
// non-blocking and carrying on after interrupted calls: a delivery, once begun, completes.
bool copyAll(int from, int sink, std::string& reason)
{
    std::vector<char> chunk((size_t)1 << 16);
    for (;;)
    {
        const auto n = ::read(from, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            reason = systemReason(errno);
            return false;
        }
        if (n == 0)
            return true;
        // A write may take only part of the chunk: if 4096 of 65536 bytes are taken, the next
        // write starts at offset 4096.
        for (ssize_t done = 0; done < n;)
        {
            const auto w = ::write(sink, chunk.data() + done, (size_t)(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            {
                // Waits with no time limit until the sink takes more. The result of poll is not
                // needed, because the repeated write reports any error itself.
                pollfd p{sink, POLLOUT, 0};
                ::poll(&p, 1, -1);
                continue;
            }
            if (w <= 0)
            {
                // A write of 0 bytes sets no errno, so EIO stands for it; going round again could
                // loop without progress.
                const int e = w < 0 ? errno : EIO;
                reason = e == EPIPE ? "its reader closed it before the end (" + systemReason(e) + ")"
                                    : systemReason(e);
                return false;
            }
            done += w;
        }
    }
}

mode_t modeForNewFiles()
{
    // The mask can only be read by setting it, so it is put back at once. With a mask of 022 the
    // result is 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string temporaryFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? std::string(tmp) : std::string("/tmp");
}

// A new file, only this user's (mode 600), from a template ending in XXXXXX.
int makeTemporaryFile(std::string& path)
{
    // mkstemp writes the chosen letters over the X's, so it needs a writable, terminated copy. The
    // caller's path changes only on success.
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd >= 0)
        path = name.data();
    return fd;
}

bool hasAccessList(const std::string& path)
{
    // A size of 0 asks only for the attribute's length. A file without a list, or a filesystem
    // without such attributes, gives -1 and counts as having none.
    return ::getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) > 0;
}

bool renameWithoutReplacing(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these two errors mean that the flag is not supported. Any other, such as EEXIST, goes
    // back with errno intact for deliver() to put into words. The link below also refuses a name
    // already taken, so neither route replaces a file.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A filesystem without the flag: a second name, then the first removed.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}
} // namespace

// Works on the spelling alone: "/dev/fd/3" gives 3, while "/dev/fd/x" gives -1 and is then treated
// as an ordinary path. "-" is standard input or standard output depending on the flag.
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
                                            const std::string& program, Refusal& refusal)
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
    bool exists = false;
    for (int hops = 0;; ++hops)
    {
        // Asked again after each link, so a link to /dev/stdout is recognised as well. The
        // descriptor itself is used rather than its name opened anew, which for a file would start
        // at position 0 and lose the append flag.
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
            // Only for regular files: a terminal, for instance, may be both input and output.
            if (input != nullptr && S_ISREG(s.st_mode) && sameFile(s, *input))
            {
                refusal = {"it is the input file", 2};
                return nullptr;
            }
            // The descriptor was opened by someone else, so ownsSink is not set and it stays open
            // afterwards.
            d->how = Way::descriptor;
            d->sink = fd;
            d->target = path;
            return d->createWorkFile(temporaryFolder(), program, refusal) ? std::move(d) : nullptr;
        }
        // Links that point at each other would keep this loop going for ever; after 40 of them it
        // ends with the system's own reason.
        if (hops == 40)
        {
            refusal = {systemReason(ELOOP), 1};
            return nullptr;
        }
        if (::lstat(path.c_str(), &link) != 0)
        {
            // A name that does not exist ends the walk without an error. If a link led here, the
            // file is created where the link points and the link stays.
            if (errno != ENOENT)
            {
                refusal = {systemReason(errno), 1};
                return nullptr;
            }
            break;
        }
        if (!S_ISLNK(link.st_mode))
        {
            exists = true;
            break;
        }
        // st_size can be 0 for links in /proc, hence the extra PATH_MAX. readlink adds no
        // terminator, so the length it returns sets the end of the string.
        std::vector<char> to((size_t)link.st_size + PATH_MAX + 1);
        const auto n = ::readlink(path.c_str(), to.data(), to.size() - 1);
        if (n < 0)
        {
            refusal = {systemReason(errno), 1};
            return nullptr;
        }
        const std::string next(to.data(), (size_t)n);
        // A relative link counts from the folder the link lies in: "out/latest" pointing to
        // "a.wav" becomes "out/a.wav". A link given without a folder needs nothing put in front.
        const bool relative = next.empty() || next[0] != '/';
        path = !relative || path.find('/') == std::string::npos ? next : folderOf(path) + "/" + next;
    }
    d->target = path;
    const auto folder = folderOf(path);

    if (!exists)
    {
        struct stat f = {};
        if (::stat(folder.c_str(), &f) != 0)
        {
            refusal = {path == given ? systemReason(errno)
                                     : "it is a link to '" + path + "', whose folder " +
                                           (errno == ENOENT ? "does not exist" : systemReason(errno)),
                       1};
            return nullptr;
        }
        if (!S_ISDIR(f.st_mode))
        {
            refusal = {systemReason(ENOTDIR), 1};
            return nullptr;
        }
        if (inSystemFolder(folder))
        {
            refusal = {"nothing is created in '" + folder + "', a folder of the system", 1};
            return nullptr;
        }
        // AT_EACCESS checks with the effective user, the one the later file operations run as.
        // Creating a name in a folder takes both write and search permission.
        if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        {
            refusal = {systemReason(errno), 1};
            return nullptr;
        }
        d->how = Way::newFile;
        // The work file lies beside the target because a rename cannot cross filesystems:
        // "/a/out.wav" gets "/a/.out.wav.partial-" and six random characters.
        return d->createWorkFile(folder, "." + nameOf(path) + ".partial", refusal) ? std::move(d) : nullptr;
    }

    // Kept so that deliverByRename() can tell whether the same file is still there after the work.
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
    if (!S_ISREG(link.st_mode))
    {
        // A pipe, a device or a socket: written into. Opened now, so that what cannot be opened
        // (a socket's name, a device without a driver) is known before the work; a pipe waits
        // here for its reader, as a shell redirection does.
        return d->openInPlace(program, refusal) ? std::move(d) : nullptr;
    }
    // A rename asks permission of the folder only, so without this check a write-protected file
    // would be replaced.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
    {
        refusal = {systemReason(errno), 1};
        return nullptr;
    }

    // Renamed over only where the new file can be the same file to its users.
    const bool renamable = (link.st_mode & 07000) == 0 && link.st_nlink == 1 && !inSystemFolder(folder) &&
                           !hasAccessList(path) &&
                           ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    // A rename puts a new inode under the name: other hard links would keep the old content, and
    // an access list or special mode bits would be lost. If no work file can be made in this
    // folder, writing in place is still tried below.
    if (renamable && d->createWorkFile(folder, "." + nameOf(path) + ".partial", refusal))
    {
        struct stat w = {};
        const int fd = ::open(d->work.c_str(), O_RDONLY | O_CLOEXEC);
        bool same = fd >= 0;
        // The work file starts with this process's own ids. Where they differ from the target's
        // they are changed and then read back; if that does not succeed, the file is written in
        // place, which keeps its owner.
        if (same && (::fstat(fd, &w) != 0 || w.st_uid != link.st_uid || w.st_gid != link.st_gid))
            same = ::fchown(fd, link.st_uid, link.st_gid) == 0 && ::fstat(fd, &w) == 0 &&
                   w.st_uid == link.st_uid && w.st_gid == link.st_gid;
        if (fd >= 0)
            ::close(fd);
        if (same)
        {
            d->how = Way::renameOver;
            return d;
        }
        // openInPlace() makes another work file and overwrites the name, so this one has to be
        // removed first.
        d->abandon();
    }
    refusal = {};

    // Written into: opened now (a file this user may not open is refused before the work).
    return d->openInPlace(program, refusal) ? std::move(d) : nullptr;
}

bool Delivery::openInPlace(const std::string& program, Refusal& refusal)
{
    how = Way::inPlace;
    // Opened without O_TRUNC: the old content stays until deliver() writes, so work that fails
    // leaves the file as it was. O_NOCTTY keeps a terminal from becoming the controlling one.
    sink = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (sink < 0)
    {
        refusal = {systemReason(errno), 1};
        return false;
    }
    // Set before the work file is tried, so that the destructor closes the sink even if that step
    // fails.
    ownsSink = true;
    return createWorkFile(temporaryFolder(), program, refusal);
}

Delivery::~Delivery()
{
    abandon();
    if (ownsSink && sink >= 0)
        ::close(sink);
}

bool Delivery::createWorkFile(const std::string& folder, const std::string& prefix, Refusal& refusal)
{
    work = folder + "/" + prefix + "-XXXXXX";
    const int fd = makeTemporaryFile(work);
    if (fd < 0)
    {
        refusal = {"cannot create a temporary file in '" + folder + "': " + systemReason(errno), 1};
        // Without this, abandon() would try to unlink the template's name, which was never created
        // here.
        work.clear();
        return false;
    }
    ::close(fd);
    return true;
}

void Delivery::abandon() noexcept
{
    if (!work.empty())
        ::unlink(work.c_str());
    work.clear();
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
    switch (how)
    {
        case Way::newFile:
        {
            // mkstemp created the file with mode 600; it gets the mode an ordinary new file would
            // have before it appears under its final name.
            if (::chmod(work.c_str(), modeForNewFiles()) != 0)
            {
                reason = systemReason(errno);
                return false;
            }
            if (!renameWithoutReplacing(work, target))
            {
                reason = errno == EEXIST ? "a file of that name appeared while the work was being done"
                                         : systemReason(errno);
                return false;
            }
            work.clear();
            return true;
        }
        case Way::renameOver:
            return deliverByRename(reason);
        case Way::inPlace:
        case Way::descriptor:
            break;
    }
    return deliverInPlace(reason);
}

bool Delivery::deliverByRename(std::string& reason)
{
    // The file may have been replaced meanwhile: what is there now must still be what was
    // checked, or the rename would hand someone else's name a file of other owners.
    struct stat now = {};
    // lstat does not follow links, so a link put in the target's place is noticed as well. New
    // content in the same file is not: only device and inode are compared.
    if (::lstat(target.c_str(), &now) != 0 || !sameFile(now, targetStat))
    {
        reason = "it changed while the work was being done";
        return false;
    }
    // Only the permission bits: the special ones are never carried onto a new file.
    if (::chmod(work.c_str(), targetStat.st_mode & 0777) != 0)
    {
        reason = systemReason(errno);
        return false;
    }
    if (std::rename(work.c_str(), target.c_str()) != 0)
    {
        reason = systemReason(errno);
        return false;
    }
    work.clear();
    return true;
}

bool Delivery::deliverInPlace(std::string& reason)
{
    const int from = ::open(work.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
    {
        reason = systemReason(errno);
        return false;
    }
    struct stat w = {};
    ::fstat(from, &w);
    struct stat s = {};
    const bool regular = ::fstat(sink, &s) == 0 && S_ISREG(s.st_mode);
    const bool appending = (::fcntl(sink, F_GETFL) & O_APPEND) != 0;
    bool ok = true;
    if (regular && how == Way::inPlace)
    {
        // Room for the whole result first: a full disk refuses here, with the file untouched.
        if (::fallocate(sink, 0, 0, w.st_size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
        {
            reason = systemReason(errno);
            ok = false;
        }
        ok = ok && ::lseek(sink, 0, SEEK_SET) == 0;
    }
    else if (regular && !appending)
    {
        // A descriptor onto a file: the result goes where the descriptor stands; room first too.
        const auto at = ::lseek(sink, 0, SEEK_CUR);
        // An appending descriptor is left out of this branch, since its writes go to the end
        // wherever it stands. A filesystem that cannot reserve room is no reason to fail; the copy
        // goes ahead without it.
        if (at >= 0 && ::fallocate(sink, 0, at, w.st_size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
        {
            reason = systemReason(errno);
            ok = false;
        }
    }
    ok = ok && copyAll(from, sink, reason);
    // Cuts off what remains of a longer old file: 600 bytes written over 1000 leave 400 to remove.
    // A descriptor's file is not cut, as what follows the result there is not part of this
    // delivery.
    if (ok && regular && how == Way::inPlace && ::ftruncate(sink, w.st_size) != 0)
    {
        reason = systemReason(errno);
        ok = false;
    }
    ::close(from);
    if (ownsSink)
    {
        // Some filesystems report a failed write only at close, so the result counts as delivered
        // only after that. An earlier reason is kept.
        if (::close(sink) != 0 && ok)
        {
            reason = systemReason(errno);
            ok = false;
        }
        // Keeps the destructor from closing the number again, which might by then belong to
        // another file.
        sink = -1;
    }
    if (ok)
        abandon();
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Input

std::unique_ptr<InputSource> InputSource::open(const std::string& given, const std::string& program,
                                               std::string& reason)
{
    std::unique_ptr<InputSource> in(new InputSource());
    const int fd = namedDescriptor(given, true);
    if (fd < 0)
    {
        if (::stat(given.c_str(), &in->id) != 0)
        {
            reason = systemReason(errno);
            return nullptr;
        }
        if (S_ISDIR(in->id.st_mode))
        {
            reason = "it is a folder";
            return nullptr;
        }
        // An ordinary file is read under its own name. temporary is not set here, so the
        // destructor does not delete the user's file.
        in->readable = given;
        return in;
    }
    // Taken from the descriptor and not from the copy made below, so that id still identifies the
    // real input when an output is compared with it.
    if (::fstat(fd, &in->id) != 0)
    {
        reason = "descriptor " + std::to_string(fd) + " is not open";
        return nullptr;
    }
    // Copied from where the descriptor stands, so that a pipe, a socket or a file at any
    // position reads the same.
    in->readable = temporaryFolder() + "/" + program + "-input-XXXXXX";
    const int copy = makeTemporaryFile(in->readable);
    if (copy < 0)
    {
        reason = "cannot create a temporary file in '" + temporaryFolder() + "': " + systemReason(errno);
        return nullptr;
    }
    // Set only once the file exists. From here on each failing return destroys the object and so
    // removes the copy.
    in->temporary = true;
    // Reads to the end of the input, so with a pipe this waits until its writers have closed it.
    const bool ok = copyAll(fd, copy, reason);
    if (::close(copy) != 0 && ok)
    {
        reason = systemReason(errno);
        return nullptr;
    }
    return ok ? std::move(in) : nullptr;
}

InputSource::~InputSource()
{
    if (temporary)
        ::unlink(readable.c_str());
}
} // namespace tools
