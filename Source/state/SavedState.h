#pragma once

#include "../ControlState.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace nimbrale
{
// What a restored tree keeps: its PARAM elements, each with its id and value only, and the first
// of each id (the one the parameters take). Elements of ids this version does not know (a newer
// version's settings) are kept so that they survive a round trip, but only the first
// `maxUnknownIds` of them, and only with a short id and value. An over-long value of a known id
// is written back as the number it reads as. Linear in the size of the tree.
struct UsableParamLimits
{
    static constexpr int maxUnknownIds = 64;
    static constexpr int maxUnknownTextLength = 64; // of an unknown id, and of its value
    static constexpr int maxValueTextLength = 64;   // longer values are rewritten
};
std::unique_ptr<juce::XmlElement> usableParams(const juce::XmlElement& root,
                                               const juce::StringArray& knownIds);

// A non-finite value in a saved PARAM element is treated like a missing one: the parameter
// takes its default instead of poisoning the engine.
void dropNonFiniteValues(juce::XmlElement& root);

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
