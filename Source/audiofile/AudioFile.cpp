#include "AudioFile.h"

#include <cerrno>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace render
{
std::unique_ptr<InputFile> InputFile::openDescriptor(int fd, std::string& error)
{
    std::unique_ptr<InputFile> f(new InputFile());
    if (::lseek(fd, 0, SEEK_SET) != 0)
    {
        error = std::strerror(errno);
        return nullptr;
    }
    f->file = sf_open_fd(fd, SFM_READ, &f->info, SF_FALSE);
    return finishOpening(std::move(f), error);
}

std::unique_ptr<InputFile> InputFile::openMemory(const void* data, size_t size, std::string& error)
{
    std::unique_ptr<InputFile> f(new InputFile());
    f->memory.reset(new Memory{static_cast<const unsigned char*>(data), (sf_count_t)size, 0});
    f->io.get_filelen = [](void* user) -> sf_count_t { return static_cast<Memory*>(user)->size; };
    f->io.seek = [](sf_count_t offset, int whence, void* user) -> sf_count_t
    {
        auto& m = *static_cast<Memory*>(user);
        const sf_count_t base = whence == SEEK_SET ? 0 : (whence == SEEK_CUR ? m.position : m.size);
        const sf_count_t to = base + offset;
        if (to < 0 || to > m.size)
            return -1;
        m.position = to;
        return to;
    };
    f->io.read = [](void* ptr, sf_count_t count, void* user) -> sf_count_t
    {
        auto& m = *static_cast<Memory*>(user);
        const sf_count_t n = count < m.size - m.position ? count : m.size - m.position;
        if (n <= 0)
            return 0;
        std::memcpy(ptr, m.data + m.position, (size_t)n);
        m.position += n;
        return n;
    };
    f->io.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
    f->io.tell = [](void* user) -> sf_count_t { return static_cast<Memory*>(user)->position; };
    f->file = sf_open_virtual(&f->io, SFM_READ, &f->info, f->memory.get());
    return finishOpening(std::move(f), error);
}

std::unique_ptr<InputFile> InputFile::finishOpening(std::unique_ptr<InputFile> f, std::string& error)
{
    if (f->file == nullptr)
    {
        error = sf_strerror(nullptr);
        return nullptr;
    }
    if (!f->readLog(error))
        return nullptr;
    return f;
}

bool InputFile::readLog(std::string& error)
{
    if (info.channels < 1)
    {
        error = "the file has no audio channels";
        return false;
    }
    // libsndfile already limits the frames to what the file holds; its log says when the
    // header claimed more.
    char log[8192] = {};
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof(log));
    const std::string text(log);
    for (size_t start = 0; start < text.size();)
    {
        const size_t end = text.find('\n', start);
        const std::string line =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.find("(should be") != std::string::npos || line.find("short count") != std::string::npos)
        {
            warning = line;
            break;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return true;
}

InputFile::~InputFile()
{
    if (file != nullptr)
        sf_close(file);
}

long long InputFile::read(float* interleaved, long long count)
{
    const sf_count_t n = sf_readf_float(file, interleaved, (sf_count_t)count);
    return n > 0 ? (long long)n : 0;
}

std::unique_ptr<OutputFile> OutputFile::create(int fd, int channels, int sampleRate, std::string& error)
{
    std::unique_ptr<OutputFile> f(new OutputFile());
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sampleRate;
    // RF64 that turns itself into a plain WAV on closing when the data stayed under 4 GB.
    info.format = SF_FORMAT_RF64 | SF_FORMAT_FLOAT;
    if (::lseek(fd, 0, SEEK_SET) != 0 || ::ftruncate(fd, 0) != 0)
    {
        error = std::strerror(errno);
        return nullptr;
    }
    f->file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (f->file != nullptr)
        sf_command(f->file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    if (f->file == nullptr)
    {
        error = sf_strerror(nullptr);
        return nullptr;
    }
    return f;
}

OutputFile::~OutputFile()
{
    if (file != nullptr)
        sf_close(file);
}

bool OutputFile::write(const float* interleaved, long long frames)
{
    return sf_writef_float(file, interleaved, (sf_count_t)frames) == (sf_count_t)frames;
}

bool OutputFile::close(std::string& error)
{
    sf_write_sync(file);
    const int result = sf_close(file);
    file = nullptr;
    if (result != 0)
    {
        error = sf_error_number(result);
        return false;
    }
    return true;
}

// libsndfile's RF64 writer, when it stays under 4 GB, leaves a RIFF file whose format chunk is
// WAVE_FORMAT_EXTENSIBLE (40 bytes) behind a 24-byte JUNK chunk kept for the RF64 sizes. Some
// readers (sox among them) warn about extensible float headers. The same bytes can hold the
// plain IEEE-float format chunk with its cbSize, the form those readers expect: the JUNK chunk
// takes up the 22 bytes saved, so nothing after the header moves.
HeaderTidy tidyFloatWavHeader(int fd)
{
    unsigned char h[92];
    auto le16 = [&](int at) { return (unsigned)h[at] | ((unsigned)h[at + 1] << 8); };
    auto le32 = [&](int at) { return (unsigned)le16(at) | ((unsigned)le16(at + 2) << 16); };
    const auto got = ::pread(fd, h, sizeof(h), 0);
    if (got < 0)
        return HeaderTidy::failed;
    if (got != (ssize_t)sizeof(h) ||
        !(std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WAVEJUNK", 8) == 0 && le32(16) == 24 &&
          std::memcmp(h + 44, "fmt ", 4) == 0 && le32(48) == 40 && le16(52) == 0xFFFE &&
          le16(76) == 3 /* IEEE float sub-format */))
        return HeaderTidy::notApplicable;
    unsigned char tidy[80] = {};
    std::memcpy(tidy, "JUNK", 4);
    tidy[4] = 46; // 24 + 22 bytes of padding
    std::memcpy(tidy + 54, "fmt ", 4);
    tidy[58] = 18;                      // plain format chunk with cbSize
    tidy[62] = 3;                       // WAVE_FORMAT_IEEE_FLOAT
    std::memcpy(tidy + 64, h + 54, 14); // channels, rate, bytes per second, block align, bits
    // cbSize stays 0
    const auto put = ::pwrite(fd, tidy, sizeof(tidy), 12);
    if (put != (ssize_t)sizeof(tidy))
    {
        if (put >= 0)
            errno = EIO;
        return HeaderTidy::failed;
    }
    return HeaderTidy::done;
}
} // namespace render
