#pragma once

// The file operations the tools' delivery and input share: reasons, paths, waits that a signal ends,
// copies, work files and what a file's owner and protection allow. Internal to tools/common.
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace tools::files
{
enum class Copied
{
    all,
    failed,
    interrupted
};

std::string systemReason(int error);
std::string folderOf(const std::string& path);
std::string nameOf(const std::string& path);
bool startsWith(const std::string& s, const char* prefix);
bool inSystemFolder(const std::string& folder);
bool sameFile(const struct stat& a, const struct stat& b);
void testStop(const char* step);
bool reserveRoom(int fd, off_t offset, off_t length, std::string& reason);
bool waitFor(int fd, short events, bool interruptible);
Copied copyAll(int from, int sink, std::string& reason);
mode_t modeForNewFiles(int folderFd);
bool isMountPoint(int folderFd, const std::string& name);
bool carryOver(int from, int to, std::string& reason);
std::string temporaryFolder();
int makeNamelessFile(std::string& reason);
std::string randomSuffix();
std::string workNameFor(const std::string& name, int folderFd);
std::string procPathOf(int fd);
bool canGiveOwnership(const struct stat& s);
std::string protectionOf(int fd);
} // namespace tools::files
