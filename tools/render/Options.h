#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace render
{
struct Options
{
    juce::String inputPath, outputPath; // as given: they go to the system unchanged
    int presetId = 0;                   // 0: none
    std::vector<std::pair<juce::String, float>> sets;
    bool bypass = false;
    bool sync = false;
    bool mono = false; // keep a mono input mono
    double tempo = 120.0;
    int blockSize = 512;
    std::optional<double> tailSeconds;
    bool help = false;
    bool listParameters = false; // print each parameter's id, range and default, one a line
};

// Parses the command line; on a bad argument returns nothing and fills `error` with one line.
std::optional<Options> parse(const juce::StringArray& args, juce::String& error);

juce::String usage();
} // namespace render
