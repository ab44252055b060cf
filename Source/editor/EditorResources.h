#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

struct DecodedAnimation;

namespace nimbrale
{
// What all open editors share: the decoded background frames and the text face. Held through
// juce::SharedResourcePointer, so it is made with the first editor and released with the last,
// while the framework is still running; reopening an editor while another is open decodes
// nothing again.
struct EditorResources
{
    EditorResources();
    ~EditorResources();

    std::shared_ptr<const DecodedAnimation> background;

    // Bold Arial where the system has it; elsewhere the metrically compatible bold sans that
    // is embedded at build time (the framework never resolves "Arial" through aliases on Linux).
    juce::Font font(float height) const;
    bool usesSystemArial() const noexcept { return hasArial; }

    // Whether the system offers a face named exactly "Arial".
    static bool systemHasArial();

private:
    bool hasArial = false;
    juce::Typeface::Ptr embeddedFace;
};
} // namespace nimbrale
