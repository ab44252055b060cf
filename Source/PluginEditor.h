#pragma once

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

class NimbraleAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit NimbraleAudioProcessorEditor(NimbraleAudioProcessor& p);
    ~NimbraleAudioProcessorEditor() override = default;

    void paint(juce::Graphics& g) override;

private:
    NimbraleAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NimbraleAudioProcessorEditor)
};
