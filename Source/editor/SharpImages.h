#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's pictures come at its own size and at twice that size ("NAME@2x.png"). Wherever
// the editor is painted at more than one screen pixel per editor pixel (a scaled desktop, a host's
// scale factor), the twice-as-dense picture is drawn in the same place and at the same size.
namespace nimbrale
{
// Whether a context paints more than one screen pixel per editor pixel.
bool paintsDense(juce::Graphics& g);

// A picture embedded in the plug-in, decoded when first drawn (a scale that never needs it costs
// no memory).
class EmbeddedImage
{
public:
    EmbeddedImage() = default;
    EmbeddedImage(const char* data, int size) : bytes(data), length(size) {}

    bool exists() const noexcept { return bytes != nullptr; }
    const juce::Image& get();

private:
    const char* bytes = nullptr;
    int length = 0;
    juce::Image image;
};

// The twice-as-dense version of an embedded picture, found by its file name; none if it has none.
EmbeddedImage sharpVersionOf(const char* data);

// An image button that draws its sharp version where the editor is painted densely.
class SharpImageButton : public juce::ImageButton
{
public:
    void setSharpImage(EmbeddedImage twice);
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

private:
    EmbeddedImage sharp;
};
} // namespace nimbrale
