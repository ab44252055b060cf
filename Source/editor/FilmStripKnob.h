#pragma once

#include "editor/SharpImages.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A rotary slider drawn from a film strip: one frame per position, chosen from the value.
class FilmStripKnob : public juce::Slider
{
public:
    explicit FilmStripKnob(juce::Image image = {}, int frameCount = 201, bool horizontalStrip = false);
    ~FilmStripKnob() override = default;

    // Another strip with the same frames (the editor gives each knob its strip after building it),
    // and its twice-as-dense version for dense painting, if there is one.
    void setStrip(juce::Image image, nimbrale::EmbeddedImage sharp = {});

    void paint(juce::Graphics& g) override;

    int frameIndex(); // the frame the current value shows

private:
    int frameCount;
    bool horizontalStrip;
    juce::Image stripImage;
    nimbrale::EmbeddedImage sharpStrip;
    int frameWidth = 0, frameHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FilmStripKnob)
};
