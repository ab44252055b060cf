// Any bytes through the GIF frame decoder and the background's compositing.
#include "editor/BackgroundAnimation.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto decoded = DecodedAnimation::decode(data, size);
    if (decoded->frames.empty())
        return 0;
    BackgroundAnimation animation(decoded);
    juce::Image screen(juce::Image::RGB, 64, 42, true);
    juce::Graphics g(screen);
    for (int tick = 0; tick < 3; ++tick)
    {
        animation.draw(g, 64, 42);
        animation.currentFrame = (animation.currentFrame + 2) % animation.frameCount;
    }
    return 0;
}
