// A session's view of the plug-in: what one instance costs to hold and to create (a host's scan
// creates and destroys every plug-in), and what many instances cost together, one block each in
// turn as a host runs its tracks, against the same number of times one instance.

#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
// Bytes the allocator has handed out and not had back.
double heapBytes()
{
    return (double)mallinfo2().uordblks;
}

// The process's resident memory, in bytes.
double residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return (double)resident * 4096.0;
}

// The heap held by one instance: unprepared (rate 0), or prepared at a rate, with what its
// delay lines need on their own beside it.
void instanceMemory(benchmark::State& state)
{
    const double rate = (double)state.range(0);
    double held = 0.0;
    for (auto _ : state)
    {
        const double before = heapBytes();
        auto p = std::make_unique<NimbraleAudioProcessor>();
        if (rate > 0.0)
            p->prepareToPlay(rate, 512);
        held = heapBytes() - before;
        benchmark::DoNotOptimize(p.get());
    }
    // Two modulation lines of two seconds, two delay lines of five seconds and one sample.
    const double lines =
        rate > 0.0 ? 4.0 * (2.0 * (double)(int)(2.0 * rate) + 2.0 * ((int)(5.0f * (float)rate) + 1)) : 0.0;
    state.counters["bytes"] = held;
    state.counters["line_bytes"] = lines;
    state.counters["other_bytes"] = held - lines;
}

// One instance created and destroyed, without an editor: what a host's scan does.
void instanceCreateDestroy(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto p = std::make_unique<NimbraleAudioProcessor>();
        benchmark::DoNotOptimize(p.get());
    }
}

// `count` prepared instances at block 64, each processing its own block in turn, as a host's
// tracks do. ns_per_frame_per_instance beside the same figure for one instance shows what many
// instances add; resident_bytes is the whole process.
void instancesTogether(benchmark::State& state)
{
    const int count = (int)state.range(0);
    constexpr int block = 64;
    std::vector<std::unique_ptr<NimbraleAudioProcessor>> instances;
    std::vector<juce::AudioBuffer<float>> buffers;
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (int i = 0; i < count; ++i)
    {
        instances.push_back(std::make_unique<NimbraleAudioProcessor>());
        instances.back()->prepareToPlay(48000.0, block);
        buffers.emplace_back(2, block);
    }
    juce::AudioBuffer<float> input(2, 48000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample(c, i, noise(rng));
    juce::MidiBuffer midi;
    int pos = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < count; ++i)
        {
            auto& buffer = buffers[(size_t)i];
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom(c, 0, input, c, pos, block);
            instances[(size_t)i]->processBlock(buffer, midi);
            benchmark::DoNotOptimize(buffer.getReadPointer(0));
        }
        pos = (pos + block) % (input.getNumSamples() - block);
    }
    const double frames = (double)state.iterations() * block * count;
    state.counters["ns_per_frame_per_instance"] =
        benchmark::Counter(frames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["resident_bytes"] = residentBytes();
}
// The same with the engine alone: `count` effects at the default settings, without the processor
// around them, to tell the engine's share of what many instances add from the rest.
void sectionsTogether(benchmark::State& state)
{
    const int count = (int)state.range(0);
    constexpr int block = 64;
    struct Pair
    {
        nimbrale::Effect effect;
        std::vector<float> left = std::vector<float>(block), right = std::vector<float>(block);
    };
    std::vector<std::unique_ptr<Pair>> pairs;
    for (int i = 0; i < count; ++i)
    {
        pairs.push_back(std::make_unique<Pair>());
        pairs.back()->effect.prepare(48000.0);
    }
    nimbrale::KnobValues defaults{};
    for (const auto& knob : nimbrale::knobTable)
        defaults[(size_t)knob.knob] =
            nimbrale::usableKnobValue(knob.knob, std::numeric_limits<float>::quiet_NaN());
    const auto settings = nimbrale::effectSettings(defaults, false);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> input(48000);
    for (auto& x : input)
        x = noise(rng);
    size_t pos = 0;
    for (auto _ : state)
    {
        for (auto& pair : pairs)
        {
            std::copy(input.begin() + (long)pos, input.begin() + (long)pos + block, pair->left.begin());
            std::copy(input.begin() + (long)pos + block, input.begin() + (long)pos + 2 * block,
                      pair->right.begin());
            pair->effect.process(pair->left.data(), pair->right.data(), block, settings);
            benchmark::DoNotOptimize(pair->left.data());
        }
        pos = (pos + block) % (input.size() - 2 * block);
    }
    const double frames = (double)state.iterations() * block * count;
    state.counters["ns_per_frame_per_instance"] =
        benchmark::Counter(frames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(instanceMemory)->Arg(0)->Arg(48000)->Arg(192000)->ArgName("rate")->Iterations(3);
BENCHMARK(instanceCreateDestroy);
BENCHMARK(instancesTogether)->RangeMultiplier(2)->Range(1, 128)->ArgName("instances");
BENCHMARK(sectionsTogether)->RangeMultiplier(2)->Range(1, 128)->ArgName("instances");
