#pragma once

#include <juce_graphics/juce_graphics.h>

namespace nimbrale
{
// The editor's text face: bold Arial where the design asks for it. Where Arial is not installed
// (JUCE never resolves it through font aliases on Linux) a metrically compatible bold sans,
// embedded at build time, stands in, so the editor looks the same on every machine.
juce::Typeface::Ptr makeEditorTypeface();
juce::Font editorFont(float height);
} // namespace nimbrale
