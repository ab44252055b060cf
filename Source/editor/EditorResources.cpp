/*
 * Decodes the background and settles the text face once, in the constructor, so that the editors
 * sharing this object only read the results.
 */
#include "EditorResources.h"

#include "BackgroundAnimation.h"

#include <BinaryData.h>

namespace nimbrale
{
EditorResources::EditorResources()
    : background(DecodedAnimation::decodeEmbedded()), hasArial(systemHasArial())
{
#if NIMBRALE_HAS_EMBEDDED_FONT
    // embeddedFace stays null when Arial is installed, and font() takes that null as the sign to
    // ask for Arial by name.
    if (!hasArial)
        embeddedFace = juce::Typeface::createSystemTypefaceFor(
            BinaryData::LiberationSansBold_ttf, (size_t)BinaryData::LiberationSansBold_ttfSize);
#endif
}

EditorResources::~EditorResources() = default;

bool EditorResources::systemHasArial()
{
    return juce::Font::findAllTypefaceNames().contains("Arial");
}

juce::Font EditorResources::font(float height) const
{
#if JUCE_MAJOR_VERSION >= 8
    if (embeddedFace != nullptr)
        return juce::Font(juce::FontOptions(embeddedFace).withHeight(height));
    return juce::Font(juce::FontOptions("Arial", height, juce::Font::bold));
#else
    if (embeddedFace != nullptr)
        return juce::Font(embeddedFace).withHeight(height);
    return juce::Font("Arial", height, juce::Font::bold);
#endif
}
} // namespace nimbrale
