#include "PluginEditor.h"

NimbraleAudioProcessorEditor::NimbraleAudioProcessorEditor(NimbraleAudioProcessor& p)
    : AudioProcessorEditor(p), processor(p)
{
    processor.presetApplyArmed.store(false);
    setSize(640, 420);
}

void NimbraleAudioProcessorEditor::paint(juce::Graphics& g) { g.fillAll(juce::Colours::black); }
