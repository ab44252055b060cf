/*
 * Turns the parameter table into a lookup by id, display names and the layout from which the
 * processor builds its parameter tree.
 */
#include "Parameters.h"

namespace nimbrale
{
const ParamSpec* findParam(std::string_view id) noexcept
{
    // The first matching row wins, and the result points into the table itself, so callers neither
    // own nor free it.
    for (const auto& spec : parameterTable)
        if (id == spec.id)
            return &spec;
    return nullptr;
}

juce::String displayNameFor(const char* id)
{
    juce::String name(id);
    return name.substring(0, 1).toUpperCase() + name.substring(1);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& spec : parameterTable)
    {
        const juce::ParameterID pid{spec.id};
        const auto name = displayNameFor(spec.id);
        // The casts drop any fraction, so limits and default of an integer parameter should be
        // whole numbers.
        if (spec.kind == ParamKind::floating)
            layout.add(std::make_unique<juce::AudioParameterFloat>(pid, name, spec.minimum, spec.maximum,
                                                                   spec.defaultValue));
        else
            layout.add(std::make_unique<juce::AudioParameterInt>(pid, name, (int)spec.minimum,
                                                                 (int)spec.maximum, (int)spec.defaultValue));
    }
    return layout;
}
} // namespace nimbrale
