#pragma once

#include <sndfile.h>

#include <memory>
#include <string>
#include <vector>

namespace render
{
// An audio file read through libsndfile: WAV (also 64-bit float), W64, RF64, AIFF, CAF, FLAC,
// Ogg Vorbis and Opus, MP3, and whatever else the system's libsndfile reads. Only the frames
// that are in the file are read, whatever its header claims.
class InputFile
{
public:
    // Reads a seekable descriptor from its start (the descriptor stays the caller's), or bytes in
    // memory (for the fuzzer). On failure returns null and a reason. A file is never opened by its
    // name here: the caller opens it once and hands over the descriptor.
    static std::unique_ptr<InputFile> openDescriptor(int fd, std::string& error);
    static std::unique_ptr<InputFile> openMemory(const void* data, size_t size, std::string& error);
    ~InputFile();

    int channels() const noexcept { return info.channels; }
    double sampleRate() const noexcept { return (double)info.samplerate; }
    long long frames() const noexcept { return (long long)info.frames; }
    // Non-empty when the header claims more audio than the file holds.
    const std::string& headerWarning() const noexcept { return warning; }

    // Reads up to `count` frames, interleaved; returns how many were read (0 at the end).
    long long read(float* interleaved, long long count);

private:
    InputFile() = default;
    static std::unique_ptr<InputFile> finishOpening(std::unique_ptr<InputFile> f, std::string& error);
    bool readLog(std::string& error); // the channel check and the header warning

    SNDFILE* file = nullptr;
    SF_INFO info{};
    std::string warning;
    // For memory input.
    struct Memory
    {
        const unsigned char* data;
        sf_count_t size, position;
    };
    std::unique_ptr<Memory> memory;
    SF_VIRTUAL_IO io{};
};

// A 32-bit float WAV being written; RF64 once it passes 4 GB (and plain WAV below that).
class OutputFile
{
public:
    // Writes from the start of a descriptor onto a file that can be sought in (the header is
    // completed at the end): the tools write pipes and descriptors from a finished file. The
    // descriptor stays the caller's, and no name is opened.
    static std::unique_ptr<OutputFile> create(int fd, int channels, int sampleRate, std::string& error);
    ~OutputFile();

    bool write(const float* interleaved, long long frames);
    // Completes the header; returns false if the data could not all be written.
    bool close(std::string& error);

private:
    OutputFile() = default;
    SNDFILE* file = nullptr;
};
// Rewrites the header of a finished float WAV written by OutputFile into the plain form that
// every WAV reader accepts without a warning, in place, through its descriptor.
enum class HeaderTidy
{
    done,
    notApplicable, // not the header OutputFile writes below 4 GB (an RF64 file, say)
    failed         // the file could not be read or written; errno tells why
};
HeaderTidy tidyFloatWavHeader(int fd);
} // namespace render
