// Any bytes as an audio file for the renderer: open, read every frame. The reader must neither
// crash nor read more frames than it reported.
#include "AudioFile.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    const auto file = render::InputFile::openMemory(data, size, error);
    if (file == nullptr)
        return 0;
    if (file->channels() < 1 || file->frames() < 0)
        std::abort();
    if (file->channels() > 2)
        return 0; // refused by the renderer
    std::vector<float> buffer(4096 * 2);
    long long total = 0;
    for (long long n; (n = file->read(buffer.data(), 4096)) > 0;)
        if ((total += n) > file->frames())
            std::abort();
    return 0;
}
