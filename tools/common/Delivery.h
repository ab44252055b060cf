#pragma once

// Where the tools' audio files come from and go to, by the rules a careful program follows with
// a user's files:
// - a path goes to the system as it was given: no '~', no '..' folded away before the kernel;
// - '-', /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N are the descriptors the program
//   was given, written where they stand (appending where they were opened to append), never
//   opened again;
// - a link is followed to its final target, and the target is what is written; a dangling link
//   creates its target, as a shell redirection does, and stays a link;
// - an existing regular file is replaced by renaming a complete file over it only where the
//   result is the same file to its users (owner, group, permission bits, one name, no access
//   list); otherwise it is written into in place once the whole result is ready, after room for
//   it has been reserved; a file this user may not write is refused, as cp refuses it;
// - nothing is created, renamed or replaced under /dev, /proc or /sys: what exists there (a
//   device, a pipe) is written into;
// - whether the result can be delivered is decided before any work is done.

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
        newFile,    // created by renaming the finished file into place
        renameOver, // an existing file replaced by renaming
        inPlace,    // an existing file, device or pipe written into
        descriptor  // a descriptor the program was given
    };

    // Decides how OUT (as given on the command line) is delivered. `input`, when given, is the
    // input file's identity: writing over it is refused. `program` names the temporary files.
    // Returns null with a refusal when the result could not be delivered.
    static std::unique_ptr<Delivery> prepare(const std::string& given, const struct stat* input,
                                             const std::string& program, Refusal& refusal);
    ~Delivery();
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

    // The seekable file that the result is written into first (only this user's, mode 600).
    const std::string& workFile() const noexcept { return work; }
    // Moves the finished work file to OUT. On failure OUT is as it was, except for a pipe,
    // socket or device that has taken part of it, and `reason` says why.
    bool deliver(std::string& reason);
    // Removes the work file; OUT is left as it was.
    void abandon() noexcept;

    Way way() const noexcept { return how; }
    // "wrote", "replaced" or "wrote into".
    const char* verb() const noexcept;

private:
    Delivery() = default;
    bool createWorkFile(const std::string& folder, const std::string& prefix, Refusal& refusal);
    bool openInPlace(const std::string& program, Refusal& refusal); // the target, written into
    bool deliverByRename(std::string& reason);
    bool deliverInPlace(std::string& reason);

    Way how = Way::newFile;
    std::string target;          // the final path, links followed
    std::string work;            // the work file's path
    int sink = -1;               // the descriptor written into (descriptor and in-place ways)
    bool ownsSink = false;       // opened by us, and closed by us
    struct stat targetStat = {}; // what was there (renameOver, inPlace)
};

// The input: a path as given, or '-' (and /dev/stdin, /dev/fd/0) for standard input, which is
// copied to a temporary file first so that any reader can seek in it. Returns the path to open
// and the input's identity; on failure, a reason.
class InputSource
{
public:
    static std::unique_ptr<InputSource> open(const std::string& given, const std::string& program,
                                             std::string& reason);
    ~InputSource();
    InputSource(const InputSource&) = delete;
    InputSource& operator=(const InputSource&) = delete;

    const std::string& path() const noexcept { return readable; }
    const struct stat& identity() const noexcept { return id; }

private:
    InputSource() = default;
    std::string readable;
    bool temporary = false;
    struct stat id = {};
};

// The descriptor that a path names without opening anything: 1 for '-', /dev/stdout and
// /proc/self/fd/1, N for /dev/fd/N, and so on; -1 for any other path. `standardInput` says
// which descriptor '-' means.
int namedDescriptor(const std::string& path, bool standardInput);
} // namespace tools
