#pragma once

#include "HostileStates.h"
#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <memory>

namespace testutil
{
// Bit-for-bit equality of two floats (no tolerance, and no float == for the strict warnings).
inline bool identical(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

inline float valueOf(NimbraleAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue(id)->load();
}

inline void setValue(NimbraleAudioProcessor& p, const char* id, float plainValue)
{
    auto* param = p.parameters.getParameter(id);
    param->setValueNotifyingHost(param->convertTo0to1(plainValue));
}

inline void setNormalised(NimbraleAudioProcessor& p, const char* id, float normalised)
{
    p.parameters.getParameter(id)->setValueNotifyingHost(normalised);
}

inline juce::MemoryBlock save(NimbraleAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

inline void restore(NimbraleAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation(block.getData(), (int)block.getSize());
}

// A saved state as the plug-in writes it, around the given XML text.
inline juce::MemoryBlock stateFromXml(const juce::String& xmlText)
{
    return hostile::stateBytes(xmlText.toStdString());
}

// A fixed play head that reports a tempo (or no tempo, or no position at all).
struct FixedPlayHead : juce::AudioPlayHead
{
    juce::Optional<double> bpm;
    bool hasPosition = true;
    bool playing = false;
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!hasPosition)
            return {};
        PositionInfo info;
        info.setIsPlaying(playing);
        if (bpm.hasValue())
            info.setBpm(*bpm);
        return info;
    }
};

// A readout text as the editor may show it: empty, a division label, or "%f" of a float (digits,
// a point and exactly six decimals). Anything else was seen half-written.
inline bool isWholeReadoutText(const std::string& text)
{
    if (text.empty())
        return true;
    for (const auto* label : nimbrale::divisionLabels)
        if (text == label)
            return true;
    const auto point = text.find('.');
    return point != std::string::npos && text.size() - point == 7 &&
           text.find_first_not_of("-0123456789.") == std::string::npos;
}

// Switches a processor to the mono-in, mono-out layout.
inline bool useMonoLayout(juce::AudioProcessor& p)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::mono());
    layout.outputBuses.add(juce::AudioChannelSet::mono());
    return p.setBusesLayout(layout);
}

inline void process(NimbraleAudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
}
} // namespace testutil
