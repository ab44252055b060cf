#pragma once

// Where the tools' results go, by the rules a careful program follows with a user's files:
// - after the work file exists, no name is trusted: it is written, moded, owned and linked into
//   place only through its descriptor and a descriptor of its folder, held from the start;
// - a path goes to the system as it was given: no '~', no '..' folded away before the kernel;
// - a descriptor the program was given (Given.h) is written where it stands (appending where it
//   was opened to append), never opened again;
// - a link is followed to its final target, and the target is what is written; a dangling link
//   creates its target, as a shell redirection does, and stays a link; the last hop is opened
//   only where it is still what was resolved, never through a link that appeared since;
// - the work file beside the target has no name (O_TMPFILE) where the filesystem allows it, so
//   that nothing is left behind however the program ends; a new file gets what a shell
//   redirection would give it (the umask, or the folder's default access list);
// - an existing regular file is replaced by renaming a complete file over it only where the
//   result is the same file to its users (owner, group, permission bits, extended attributes and
//   flags, one name, no access list, not a mount point); the owner is handed over last, just
//   before the rename; otherwise it is written into in place once the whole result is ready,
//   after room for it has been reserved; a file this user may not write (or one marked
//   append-only or immutable) is refused, as cp refuses it;
// - nothing is created, renamed or replaced under /dev (but /dev/shm), /proc or /sys: what
//   exists there (a device, a pipe) is written into;
// - whether the result can be delivered is decided before any work is done (Delivery.cpp); the
//   result is written and delivered as decided (Deliver.cpp).

#include "Given.h"
#include "Input.h"

#include <sys/stat.h>

#include <memory>
#include <string>

namespace tools
{
// A refusal: the message to print after "cannot write 'OUT': ", and the exit code.
struct Refusal
{
    std::string reason;
    int exitCode = 1;
};

class Delivery
{
public:
    enum class Way
    {
        newFile,    // created by linking the finished file into place
        renameOver, // an existing file replaced by renaming
        inPlace,    // an existing file, device or pipe written into
        descriptor  // a descriptor the program was given
    };

    // Decides how OUT (as given on the command line) is delivered. `input`, when given, is the
    // input file's identity: writing over it is refused.
    // Returns null with a refusal when the result could not be delivered.
    static std::unique_ptr<Delivery> prepare(const std::string& given, const struct stat* input,
                                             Refusal& refusal);
    ~Delivery();
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

    // The seekable file that the result is written into first (only this user's, mode 600, and
    // nameless where it can be), written from its start.
    int workDescriptor() const noexcept { return workFd; }
    // Moves the finished work file to OUT. On failure OUT is as it was, except for a pipe,
    // socket or device that has taken part of it, and `reason` says why; `interruption()` then
    // tells whether a signal ended a wait.
    bool deliver(std::string& reason);
    // Removes the work file; OUT is left as it was.
    void abandon() noexcept;

    Way way() const noexcept { return how; }
    // "wrote", "replaced" or "wrote into".
    const char* verb() const noexcept;

private:
    Delivery() = default;
    bool createWorkFile(Refusal& refusal);         // beside the target, nameless where it can be
    bool nameWorkFile(const std::string& name);    // links the nameless work file in as `name`
    bool createNamelessWorkFile(Refusal& refusal); // in the temporary folder, without a name
    bool openInPlace(Refusal& refusal);            // the target, written into
    bool openSink(Refusal& refusal);               // the target opened, as resolved
    bool workNameIsOurs() const;
    bool deliverNew(std::string& reason);
    bool deliverByRename(std::string& reason);
    bool deliverInPlace(std::string& reason);
    bool writeInPlaceInstead(std::string& reason);

    Way how = Way::newFile;
    std::string target;          // the final path, links followed (for messages)
    std::string targetName;      // its last component, within `folderFd`
    int folderFd = -1;           // the target's folder, held from the start
    std::string workName;        // the work file's name within `folderFd` (empty: none yet)
    int workFd = -1;             // the work file
    int sink = -1;               // the descriptor written into (descriptor and in-place ways)
    bool ownsSink = false;       // opened by us, and closed by us
    struct stat targetStat = {}; // what was there (renameOver, inPlace)
};

} // namespace tools
