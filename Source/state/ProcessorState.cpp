/*
 * Converts the parameter tree to a binary block and back, filtering and completing the incoming
 * XML before the live tree is replaced, and leaves the control members for the caller to refresh.
 */
#include "ProcessorState.h"

#include "SavedState.h"
#include "StateXml.h"
#include "controls/ParameterTable.h"

namespace nimbrale
{
void saveState(juce::AudioProcessorValueTreeState& parameters, ControlParameters& controls,
               bool controlsFirst, juce::MemoryBlock& destination)
{
    // Must come before the copy, which is taken from the parameters and would otherwise miss
    // members that differ from them.
    if (controlsFirst)
        controls.writeToParameters();
    const auto state = parameters.copyState();
    // Without XML, `destination` stays as it was passed in.
    if (const auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary(*xml, destination);
}

bool restoreState(const void* data, int sizeInBytes, juce::AudioProcessorValueTreeState& parameters,
                  ControlParameters& controls)
{
    const auto read = readStateXml(data, sizeInBytes);
    if (read == nullptr || !read->hasTagName(parameters.state.getType()))
        return false;
    juce::StringArray ids;
    for (const auto& spec : parameterTable)
        ids.add(spec.id);
    const auto xml = usableParams(*read, ids);
    // A PARAM stripped of its value keeps its element, so the next step still finds the id and
    // does not fill in the current value.
    dropValuesThatAreNotNumbers(*xml);
    keepValuesOfMissingParams(*xml, ids,
                              [&parameters](const juce::String& id)
                              { return (double)parameters.getRawParameterValue(id)->load(); });
    // Until `endRestore`, `parameterValueChanged` returns early, so no member follows a
    // half-replaced set.
    controls.beginRestore();
    parameters.replaceState(juce::ValueTree::fromXml(*xml));
    // A parameter restored as its default (its value was not a number) says so in the state, so
    // that the next save writes the value it holds.
    for (auto child : parameters.state)
        if (child.hasType("PARAM") && !child.hasProperty("value"))
            if (auto* value = parameters.getRawParameterValue(child.getProperty("id").toString()))
                child.setProperty("value", (double)value->load(), nullptr);
    controls.endRestore();
    return true;
}
} // namespace nimbrale
