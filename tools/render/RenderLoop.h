#pragma once

#include "Options.h"

#include "AudioFile.h"
#include "PluginProcessor.h"

#include <csignal>

namespace render
{
// The effect as the options set it, in the order the editor and a host would: the preset, then
// each --set, then bypass and sync.
void applyOptions(NimbraleAudioProcessor& fx, const Options& options);

struct Plan
{
    int inChannels, outChannels, blockSize;
    long long inputFrames; // what the input holds; the rest of `totalFrames` is silence
    long long totalFrames;
};

enum class Outcome
{
    done,
    interrupted,
    writeFailed // errno tells why
};

// Reads the input block by block (a mono input feeds every output channel), runs the effect and
// writes the output, until the plan's frames are done or `interruptedBy` is set. Shows a
// progress bar on a terminal's standard error.
Outcome renderAll(NimbraleAudioProcessor& fx, InputFile& reader, OutputFile& writer, const Plan& plan,
                  const volatile std::sig_atomic_t& interruptedBy);
} // namespace render
