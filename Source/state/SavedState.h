#pragma once

#include "../ControlState.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace nimbrale
{
// How the control state is carried by parameters in the saved state.
std::optional<LinkMode> linkModeFromInner(int stored) noexcept; // 3, 4, 5; anything else: no change
int presetIndexFromStored(int stored) noexcept;                 // below 6: v - 1, else v

// A restored tree keeps only its PARAM elements: nothing else can be saved back safely, and
// nothing else has a meaning.
void keepOnlyParamElements(juce::XmlElement& root);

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
