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

namespace
{
// A whole-number parameter that says so to a VST3 host, which then shows it in steps (it reads
// the step count), with the framework's IDs, names, ranges and values unchanged. Only there: the
// framework's LV2 client (7.0.5) lists a discrete parameter's steps as an enumeration of values
// from 0 to 1, outside the port's own range, and its Audio Unit client would show an index.
class WholeNumberParameter final : public juce::AudioParameterInt
{
public:
    using juce::AudioParameterInt::AudioParameterInt;
    bool isDiscrete() const override { return inVst3; }

private:
    const bool inVst3 = juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_VST3;
};
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& spec : parameterTable)
    {
        const juce::ParameterID pid{spec.id};
        const auto name = displayNameFor(spec.id);
        if (spec.kind == ParamKind::floating)
            layout.add(std::make_unique<juce::AudioParameterFloat>(pid, name, spec.minimum, spec.maximum,
                                                                   spec.defaultValue));
        else
            layout.add(std::make_unique<WholeNumberParameter>(pid, name, (int)spec.minimum, (int)spec.maximum,
                                                              (int)spec.defaultValue));
    }
    return layout;
}
} // namespace nimbrale
