#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <memory>

// A path of the build machine's as the test program sees it: on Windows under Wine, the build
// machine's root is the drive Z:.
inline juce::File builtFile(const juce::String& path)
{
#if JUCE_WINDOWS
    if (path.startsWithChar('/'))
        return juce::File("Z:" + path.replaceCharacter('/', '\\'));
#endif
    return juce::File(path);
}

// The build's VST3 or LV2, loaded through JUCE's own host (for programs that compile the
// framework's hosting code and define NIMBRALE_VST3_BINARY_DIR, and for LV2 NIMBRALE_LV2_DIR and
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
        auto bundle = installed != nullptr
                          ? builtFile(installed)
                          : builtFile(NIMBRALE_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
#if JUCE_WINDOWS
        // The framework's Windows host takes the module inside the bundle.
        bundle = bundle.getChildFile("Contents/x86_64-win").getChildFile(bundle.getFileName());
#endif
        format->findAllTypesForFile(types, bundle.getFullPathName());
    }
#if JUCE_PLUGINHOST_LV2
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
#endif
    if (types.isEmpty())
    {
        error = "not found";
        return nullptr;
    }
    return format->createInstanceFromDescription(*types[0], fs, block, error);
}
