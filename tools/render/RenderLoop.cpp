/*
 * Sets the effect up from the parsed options, then streams audio through it block by block: read,
 * spread over the output channels, process, write. applyOptions() is meant to run first, as
 * renderAll() takes the effect as it finds it. Closing or discarding the output is left to the
 * caller, whatever the outcome.
 */
#include "RenderLoop.h"

#include "presets/Presets.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace render
{
namespace
{
class Progress
{
public:
    // A total of zero disables the bar, which also keeps update() from dividing by zero.
    explicit Progress(long long total) : totalSamples(total), enabled(isatty(2) && total > 0) {}
    void update(long long done)
    {
        if (!enabled)
            return;
        const int percent = (int)(100 * done / totalSamples);
        // Draws only when the whole percentage changes, so short blocks do not flood the terminal.
        // Starting from -1 lets 0% be drawn.
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        const int width = 40, filled = percent * width / 100;
        std::fprintf(stderr, "\r[%s%s] %3d%%", std::string((size_t)filled, '#').c_str(),
                     std::string((size_t)(width - filled), ' ').c_str(), percent);
        std::fflush(stderr);
    }
    void finish()
    {
        if (enabled)
            std::fprintf(stderr, "\n");
    }

private:
    long long totalSamples;
    bool enabled;
    int lastPercent = -1;
};
} // namespace

void applyOptions(NimbraleAudioProcessor& fx, const Options& options)
{
    if (const auto* preset = nimbrale::findPreset(options.presetId))
        nimbrale::applyPreset(fx.parameters, fx.controls, *preset);
    for (const auto& [id, value] : options.sets)
    {
        // Used without a null check: setParameter() has already matched the ID against the
        // parameter table.
        auto* param = fx.parameters.getParameter(id);
        // Hosts set parameters from 0 to 1, so the value is converted first: on a linear range of
        // 0 to 200, 50 becomes 0.25.
        param->setValueNotifyingHost(param->convertTo0to1(value));
        if (id.endsWith("Inner"))
            std::fprintf(stderr,
                         "nimbrale-render: note: %s=%g only records the link; links move knobs only while "
                         "the editor is open\n",
                         id.toRawUTF8(), (double)value);
    }
    if (options.bypass)
        fx.controls.setBypassed(true);
    if (options.sync)
        fx.controls.setSyncEnabled(true);
}

Outcome renderAll(NimbraleAudioProcessor& fx, InputFile& reader, OutputFile& writer, const Plan& plan,
                  const volatile std::sig_atomic_t& interruptedBy)
{
    const int block = plan.blockSize, outChannels = plan.outChannels, channels = plan.inChannels;
    juce::AudioBuffer<float> buffer(outChannels, block);
    // Holds the input and then the output of a block, so it has room for two channels either way.
    std::vector<float> interleaved((size_t)(block * 2));
    juce::MidiBuffer midi;
    Progress progress(plan.totalFrames);
    long long available = plan.inputFrames;
    for (long long pos = 0; pos < plan.totalFrames; pos += block)
    {
        if (interruptedBy != 0)
            return Outcome::interrupted;
        // With 1000 frames and blocks of 512, the second pass handles the remaining 488.
        const int n = (int)juce::jmin<long long>(block, plan.totalFrames - pos);
        buffer.setSize(outChannels, n, false, false, true);
        // Whatever the read below does not fill stays silent, including the whole tail.
        buffer.clear();
        if (pos < available)
        {
            const auto wanted = juce::jmin<long long>(n, available - pos);
            const auto got = reader.read(interleaved.data(), wanted);
            if (got < wanted)
                available = pos + got; // the file ended early: the rest is silence
            for (int ch = 0; ch < outChannels; ++ch)
                for (int i = 0; i < (int)got; ++i)
                    buffer.setSample(ch, i,
                                     interleaved[(size_t)(i * channels + juce::jmin(ch, channels - 1))]);
        }
        fx.processBlock(buffer, midi);
        for (int ch = 0; ch < outChannels; ++ch)
            for (int i = 0; i < n; ++i)
                interleaved[(size_t)(i * outChannels + ch)] = buffer.getSample(ch, i);
        if (!writer.write(interleaved.data(), n))
            return Outcome::writeFailed;
        progress.update(pos + n);
    }
    progress.finish();
    // Catches a signal that arrived during the last block, after the loop's own test.
    return interruptedBy != 0 ? Outcome::interrupted : Outcome::done;
}
} // namespace render
