// Cost of the processor per stereo frame at 48 kHz in blocks of 64 and 512 samples, for each
// routing, with the real-time factor (how many times faster than real time one instance runs),
// and the floor (one interpolated delay read per channel) in the same run and the same harness.

#include "FloorDelay.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
// Runs `process` over blocks of `block` frames of a noisy music-like signal, in place, as a host
// hands its buffers over.
template <typename Process> void runBlocks(benchmark::State& state, int block, Process&& process)
{
    juce::AudioBuffer<float> input(2, 48000);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample(c, i, noise(rng) + 0.3f * std::sin((float)i * 0.02f));
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    int pos = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, input, c, pos, block);
        process(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        pos = (pos + block) % (input.getNumSamples() - block);
    }
    const double frames = (double)state.iterations() * block;
    state.SetItemsProcessed((int64_t)frames);
    state.counters["ns_per_frame"] =
        benchmark::Counter(frames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter(frames / 48000.0, benchmark::Counter::kIsRate);
}

void processorPerRouting(benchmark::State& state)
{
    const int routing = (int)state.range(0);
    const int block = (int)state.range(1);
    NimbraleAudioProcessor p;
    p.prepareToPlay(48000.0, block);
    auto* param = p.parameters.getParameter(nimbrale::ParamID::routing);
    param->setValueNotifyingHost(param->convertTo0to1((float)routing));
    runBlocks(state, block,
              [&p](juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
              { p.processBlock(buffer, midi); });
}

void floorDelay(benchmark::State& state)
{
    FloorDelay floor;
    runBlocks(state, (int)state.range(0),
              [&floor](juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
              {
                  floor.run(buffer.getReadPointer(0), buffer.getReadPointer(1), buffer.getWritePointer(0),
                            buffer.getWritePointer(1), buffer.getNumSamples());
              });
}
} // namespace

BENCHMARK(processorPerRouting)
    ->ArgsProduct({{1, 2, 3, 4, 5, 6, 7, 8}, {64, 512}})
    ->ArgNames({"routing", "block"});
BENCHMARK(floorDelay)->Arg(64)->Arg(512)->ArgName("block");

BENCHMARK_MAIN();
