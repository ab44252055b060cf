// Any bytes through the GIF frame decoder and the background's compositing.
#include "GifPaints.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto decoded = DecodedAnimation::decode(data, size);
    if (decoded->frames.empty())
        return 0;
    BackgroundAnimation animation(decoded);
    paintThreeTicks(animation);
    return 0;
}
