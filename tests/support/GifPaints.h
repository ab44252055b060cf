#pragma once

#include "editor/BackgroundAnimation.h"

// What the GIF fuzzer does with a decoded animation, shared with the tests that replay its finds:
// three paints of a small screen, two frames apart.
inline void paintThreeTicks(BackgroundAnimation& animation)
{
    juce::Image screen(juce::Image::RGB, 64, 42, true);
    juce::Graphics g(screen);
    for (int tick = 0; tick < 3; ++tick)
    {
        animation.draw(g, 64, 42);
        animation.currentFrame = (animation.currentFrame + 2) % animation.frameCount;
    }
}
