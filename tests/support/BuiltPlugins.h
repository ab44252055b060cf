#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <memory>

// The build's VST3 or LV2, loaded through JUCE's own host (for programs that compile the
// framework's hosting code and define NIMBRALE_VST3_BINARY_DIR, NIMBRALE_LV2_DIR and
// NIMBRALE_LV2_URI). NIMBRALE_TEST_VST3_BUNDLE points at an installed VST3 bundle instead.
inline std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin(bool vst3, double fs, int block,
                                                                  juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> types;
    std::unique_ptr<juce::AudioPluginFormat> format;
    if (vst3)
    {
        format = std::make_unique<juce::VST3PluginFormat>();
        const char* installed = std::getenv("NIMBRALE_TEST_VST3_BUNDLE");
        format->findAllTypesForFile(types, installed != nullptr ? juce::String(installed)
                                                                : juce::File(NIMBRALE_VST3_BINARY_DIR)
                                                                      .getParentDirectory()
                                                                      .getParentDirectory()
                                                                      .getFullPathName());
    }
    else
    {
        format = std::make_unique<juce::LV2PluginFormat>();
        const auto found =
            format->searchPathsForPlugins(juce::FileSearchPath(NIMBRALE_LV2_DIR "/.."), true, false);
        // The search also sees the system's LV2 bundles: keep only ours.
        for (const auto& id : found)
            if (id == NIMBRALE_LV2_URI)
                format->findAllTypesForFile(types, id);
    }
    if (types.isEmpty())
    {
        error = "not found";
        return nullptr;
    }
    return format->createInstanceFromDescription(*types[0], fs, block, error);
}
