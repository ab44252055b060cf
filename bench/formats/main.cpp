// nimbrale-formats-bench: the built VST3 and LV2 through JUCE's own hosts, at the plug-in's
// defaults, in blocks of a given size: the CPU time of the processing thread per stereo frame.
// bench/run sets these figures beside nimbrale-bench's (the processor alone) and the lilv host's.
//   nimbrale-formats-bench [--seconds S] [--reps N] [--block B]   (prints format,block,ns_per_frame)

#include "BuiltPlugins.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

std::unique_ptr<juce::AudioPluginInstance> load(bool vst3, int block)
{
    juce::String error;
    auto instance = loadBuiltPlugin(vst3, sampleRate, block, error);
    if (instance == nullptr)
        return nullptr;
    instance->setPlayConfigDetails(2, 2, sampleRate, block);
    instance->prepareToPlay(sampleRate, block);
    return instance;
}
} // namespace

int main(int argc, char** argv)
{
    double seconds = 4.0;
    int reps = 5, block = 64;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--reps"))
            reps = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--block"))
            block = std::max(1, std::atoi(argv[i + 1]));
    }
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const int total = (int)(seconds * sampleRate);
    juce::AudioBuffer<float> input(2, total);
    std::mt19937 rng(7);
    std::normal_distribution<float> gauss(0.0f, 0.15f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < total; ++i)
            input.setSample(c, i, gauss(rng));

    struct Format
    {
        const char* name;
        std::unique_ptr<juce::AudioPluginInstance> instance;
        std::vector<double> nsPerFrame;
    };
    std::vector<Format> formats;
    formats.push_back({"VST3 (JUCE's host)", load(true, block), {}});
    formats.push_back({"LV2 (JUCE's host)", load(false, block), {}});
    for (const auto& f : formats)
        if (f.instance == nullptr)
        {
            std::fprintf(stderr, "%s: the plug-in could not be loaded\n", f.name);
            return 1;
        }

    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    // The formats take turns, so that a busy moment of the machine is shared out between them.
    for (int rep = 0; rep < reps; ++rep)
        for (auto& f : formats)
        {
            const double start = threadSeconds();
            int done = 0;
            for (; done + block <= total; done += block)
            {
                for (int c = 0; c < 2; ++c)
                    buffer.copyFrom(c, 0, input, c, done, block);
                f.instance->processBlock(buffer, midi);
                midi.clear();
            }
            f.nsPerFrame.push_back((threadSeconds() - start) * 1e9 / done);
        }
    for (auto& f : formats)
    {
        std::sort(f.nsPerFrame.begin(), f.nsPerFrame.end());
        // The best repetition: the one least disturbed by the rest of the machine.
        std::printf("%s,%d,%.3f\n", f.name, block, f.nsPerFrame.front());
    }
    for (auto& f : formats)
        f.instance->releaseResources();
    return 0;
}
