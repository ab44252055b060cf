#pragma once

#include <juce_graphics/juce_graphics.h>

namespace nimbraleimages
{
// Draws the 289 frames of the animated background, writes them as a GIF89a (full first frame,
// then small delta frames with their own colour tables) and returns the first frame as shown.
juce::Image writeBackground(const juce::File& file);
} // namespace nimbraleimages
