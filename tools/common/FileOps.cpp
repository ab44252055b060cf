#include "FileOps.h"

#include "Given.h"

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

namespace tools::files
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

// Waits until `fd` is ready for `events`, in slices, so that an interruption ends the wait
// whenever it comes (even just before the wait began). Returns false when interrupted.
bool waitFor(int fd, short events, bool interruptible)
{
    for (;;)
    {
        if (interruptible && interruption() != 0)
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
    auto interrupted = [&] { return interruptible && interruption() != 0; };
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

// The permission bits a new file in the folder gets, as a shell redirection's would (mode 666
// asked for): the folder's default access list decides them where it has one, the umask
// otherwise. A file already given the folder's default list (it is created with it) ends with
// exactly the list such a file would have once moded with these bits.
mode_t modeForNewFiles(int folderFd)
{
    std::vector<unsigned char> acl(4 + 8 * 64);
    const auto path = procPathOf(folderFd);
    auto n = ::getxattr(path.c_str(), "system.posix_acl_default", acl.data(), acl.size());
    if (n < 0 && errno == ERANGE)
    {
        const auto size = ::getxattr(path.c_str(), "system.posix_acl_default", nullptr, 0);
        acl.resize(size > 0 ? (size_t)size : 0);
        n = acl.empty() ? -1 : ::getxattr(path.c_str(), "system.posix_acl_default", acl.data(), acl.size());
    }
    // The kernel's form: a 4-byte version (2), then entries of tag, permission (16 bits each) and
    // an id (32 bits), little-endian.
    if (n >= 4 && acl[0] == 2 && acl[1] == 0 && acl[2] == 0 && acl[3] == 0)
    {
        int owner = -1, group = -1, mask = -1, other = -1;
        for (ssize_t at = 4; at + 8 <= n; at += 8)
        {
            const unsigned tag = acl[(size_t)at] | (unsigned)acl[(size_t)at + 1] << 8;
            const int perm = acl[(size_t)at + 2] & 7;
            if (tag == 0x01)
                owner = perm;
            else if (tag == 0x04)
                group = perm;
            else if (tag == 0x10)
                mask = perm;
            else if (tag == 0x20)
                other = perm;
        }
        if (owner >= 0 && group >= 0 && other >= 0)
            return (mode_t)((owner & 6) << 6 | ((mask >= 0 ? mask : group) & 6) << 3 | (other & 6));
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Whether `name` in the folder is a mount point (a file bind-mounted over another): it can be
// written into, never renamed over.
bool isMountPoint(int folderFd, const std::string& name)
{
    struct statx x = {}, folder = {};
    if (::statx(folderFd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_MNT_ID, &x) != 0)
        return false;
    if ((x.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
        return (x.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return (x.stx_mask & STATX_MNT_ID) != 0 &&
           ::statx(folderFd, "", AT_EMPTY_PATH, STATX_MNT_ID, &folder) == 0 &&
           (folder.stx_mask & STATX_MNT_ID) != 0 && folder.stx_mnt_id != x.stx_mnt_id;
}

namespace
{
// The inode flags (chattr) a user may set that say how a file is kept, and so go with its content
// onto a file that replaces it: not append-only or immutable (such files are refused), nor what
// the filesystem decides itself (extents, encryption, inline data).
constexpr int carriedFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                             FS_NOATIME_FL | FS_NOCOMP_FL | FS_NOCOW_FL | FS_NOTAIL_FL;

bool carryAttributes(int from, int to, std::string& reason)
{
    std::vector<char> names(4096);
    auto n = ::flistxattr(from, names.data(), names.size());
    if (n < 0 && errno == ERANGE)
    {
        const auto size = ::flistxattr(from, nullptr, 0);
        names.resize(size > 0 ? (size_t)size : 1);
        n = ::flistxattr(from, names.data(), names.size());
    }
    if (n < 0)
    {
        if (errno == ENOTSUP)
            return true; // nothing to carry
        reason = systemReason(errno);
        return false;
    }
    std::vector<char> value;
    for (ssize_t at = 0; at < n;)
    {
        const std::string name(names.data() + at);
        at += (ssize_t)name.size() + 1;
        if (startsWith(name, "system.")) // access lists: decided by prepare(), never copied
            continue;
        const auto size = ::fgetxattr(from, name.c_str(), nullptr, 0);
        if (size < 0)
        {
            reason = "its attribute " + name + ": " + systemReason(errno);
            return false;
        }
        value.resize((size_t)size + 1);
        const auto got = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        if (got < 0 || ::fsetxattr(to, name.c_str(), value.data(), (size_t)got, 0) != 0)
        {
            reason = "its attribute " + name + ": " + systemReason(errno);
            return false;
        }
    }
    return true;
}

bool carryFlags(int from, int to, std::string& reason)
{
    int was = 0, now = 0;
    if (::ioctl(from, FS_IOC_GETFLAGS, &was) != 0)
        return true; // a filesystem without such flags: nothing to carry
    if (::ioctl(to, FS_IOC_GETFLAGS, &now) != 0)
        now = 0;
    if ((was & carriedFlags) == (now & carriedFlags))
        return true;
    int wanted = (now & ~carriedFlags) | (was & carriedFlags);
    if (::ioctl(to, FS_IOC_SETFLAGS, &wanted) != 0 || ::ioctl(to, FS_IOC_GETFLAGS, &now) != 0 ||
        (now & carriedFlags) != (was & carriedFlags))
    {
        reason = "its flags (chattr) cannot be given to a new file";
        return false;
    }
    return true;
}
} // namespace

// Gives the file that replaces another what its users keep on it besides the content: its
// extended attributes and its inode flags. False where one cannot be carried over.
bool carryOver(int from, int to, std::string& reason)
{
    return carryAttributes(from, to, reason) && carryFlags(from, to, reason);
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
} // namespace tools::files
