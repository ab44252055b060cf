/*
 * Builds the editor's font at a given height, from the embedded face when the build has one and it
 * loads, otherwise from bold Arial by name.
 */
#include "EditorFont.h"

#include <BinaryData.h>

namespace nimbrale
{
juce::Typeface::Ptr makeEditorTypeface()
{
#if NIMBRALE_HAS_EMBEDDED_FONT
    return juce::Typeface::createSystemTypefaceFor(BinaryData::LiberationSansBold_ttf,
                                                   (size_t)BinaryData::LiberationSansBold_ttfSize);
#else
    return {};
#endif
}

juce::Font editorFont(float height)
{
    // Made on the first call and kept for the life of the process, so later calls only set a
    // height.
    static const juce::Typeface::Ptr face = makeEditorTypeface();
#if JUCE_MAJOR_VERSION >= 8
    if (face != nullptr)
        return juce::Font(juce::FontOptions(face).withHeight(height));
    return juce::Font(juce::FontOptions("Arial", height, juce::Font::bold));
#else
    if (face != nullptr)
        return juce::Font(face).withHeight(height);
    return juce::Font("Arial", height, juce::Font::bold);
#endif
}
} // namespace nimbrale
