#pragma once

#include "../ControlState.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace nimbrale
{
// What a restored tree keeps: its PARAM elements, each with its id and value only, and the first
// of each id (the one the parameters take). Elements of ids this version does not know (a newer
// version's settings) and the root's attributes are kept so that they survive a round trip, but
// only the first `maxUnknownIds` unknown ids, only with a short id and value, and only as much of
// all that as fits `maxKeptUnknownBytes` when written out again. Written out, a character may
// grow to a character reference up to ten bytes long, so the bound is on the written size, not on
// the characters read: whatever the reader accepts, the next save is accepted too. An over-long
// value of a known id is written back as the number it reads as. Linear in the size of the tree.
struct UsableParamLimits
{
    static constexpr int maxUnknownIds = 64;
    static constexpr int maxUnknownTextLength = 64; // of an unknown id, and of its value
    static constexpr int maxValueTextLength = 64;   // longer values are rewritten
    static constexpr int maxKeptUnknownBytes = 16 << 10;
};
std::unique_ptr<juce::XmlElement> usableParams(const juce::XmlElement& root,
                                               const juce::StringArray& knownIds);

// A value in a saved PARAM element that is not a finite number (empty, text, NaN, infinity) is
// treated like a missing one: the parameter takes its default instead of whatever the text
// would read as.
void dropValuesThatAreNotNumbers(juce::XmlElement& root);

// Whether a value's text is a finite number written in decimal, as the parameters read it.
bool isFiniteNumberText(const juce::String& text);

// At least as many bytes as the framework writes for `text` inside an attribute value.
size_t writtenSizeBound(const juce::String& text);

// A parameter that has no PARAM element in a restored state keeps its current value.
template <typename CurrentValue>
void keepValuesOfMissingParams(juce::XmlElement& root, const juce::StringArray& ids, CurrentValue&& current)
{
    for (const auto& id : ids)
        if (root.getChildByAttribute("id", id) == nullptr)
        {
            auto* e = root.createNewChildElement("PARAM");
            e->setAttribute("id", id);
            e->setAttribute("value", current(id));
        }
}
} // namespace nimbrale
