/*
 * Turns the parameter tree into binary XML for a save, and on a restore parses and filters the
 * data in a separate tree that replaces the live one only in the last step.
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
    if (controlsFirst)
        controls.writeToParameters();
    const auto state = parameters.copyState();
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
    dropValuesThatAreNotNumbers(*xml);
    // An element that just lost its value still counts as present here, so it takes its default;
    // only an id with no element gets the current value.
    keepValuesOfMissingParams(*xml, ids,
                              [&parameters](const juce::String& id)
                              { return (double)parameters.getRawParameterValue(id)->load(); });
    // parameterValueChanged returns early while this flag is set, so the members stay unchanged
    // during the swap.
    controls.beginRestore();
    parameters.replaceState(juce::ValueTree::fromXml(*xml));
    controls.endRestore();
    return true;
}
} // namespace nimbrale
