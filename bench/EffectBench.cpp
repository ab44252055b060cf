// The engine alone, as the processor drives it (no framework): the effect per stereo frame at
// 48 kHz in blocks of 64 and 512, for each routing at the default settings, with the floor (one
// interpolated delay read per channel) in the same run. It builds for every system the engine
// ships for, so that the Windows build can be measured beside the Linux one (bench/ab).

#include "FloorDelay.h"
#include "controls/EffectSettings.h"
#include "dsp/Effect.h"
#include "dsp/lanes/PhaseSine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
struct Signal
{
    std::vector<float> left, right;
    Signal() : left(48000), right(48000)
    {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = noise(rng) + 0.3f * std::sin((float)i * 0.02f);
            right[i] = noise(rng) + 0.3f * std::sin((float)i * 0.02f);
        }
    }
};

// Runs `process` over blocks of `block` frames of a noisy music-like signal, in place.
template <typename Process> void runBlocks(benchmark::State& state, int block, Process&& process)
{
    static const Signal input;
    std::vector<float> left((size_t)block), right((size_t)block);
    size_t pos = 0;
    for (auto _ : state)
    {
        std::copy_n(input.left.begin() + (long)pos, block, left.begin());
        std::copy_n(input.right.begin() + (long)pos, block, right.begin());
        process(left.data(), right.data(), block);
        benchmark::DoNotOptimize(left.data());
        pos = (pos + (size_t)block) % (input.left.size() - (size_t)block);
    }
    const double frames = (double)state.iterations() * block;
    state.SetItemsProcessed((int64_t)frames);
    state.counters["ns_per_frame"] =
        benchmark::Counter(frames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void effectPerRouting(benchmark::State& state)
{
    nimbrale::KnobValues values;
    values.fill(std::numeric_limits<float>::quiet_NaN()); // every knob at its default
    values[(size_t)nimbrale::Knob::routing] = (float)state.range(0);
    const auto settings = nimbrale::effectSettings(values, false);
    nimbrale::Effect effect;
    effect.prepare(48000.0);
    runBlocks(state, (int)state.range(1),
              [&](float* l, float* r, int n) { effect.process(l, r, n, settings); });
}

void effectFloorDelay(benchmark::State& state)
{
    FloorDelay floor;
    std::vector<float> outLeft((size_t)state.range(0)), outRight((size_t)state.range(0));
    runBlocks(state, (int)state.range(0),
              [&](float* l, float* r, int n) { floor.run(l, r, outLeft.data(), outRight.data(), n); });
}
} // namespace

BENCHMARK(effectPerRouting)
    ->ArgsProduct({{1, 2, 3, 4, 5, 6, 7, 8}, {64, 512}})
    ->ArgNames({"routing", "block"});
BENCHMARK(effectFloorDelay)->Arg(64)->Arg(512)->ArgName("block");

// The oscillator's sine in each of its forms, per phase: the four-at-a-time replica (AVX2 and
// FMA), the portable replica (each fused step a std::fma: one instruction on arm64, the
// library's function on x86-64, in software where the processor has no FMA, which
// GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA forces here), and the library's own sine.
void sineForm(benchmark::State& state, nimbrale::PhaseSine::Run form)
{
    std::vector<float> phases(4096), sines(4096);
    for (size_t i = 0; i < phases.size(); ++i)
        phases[i] = (float)i / (float)phases.size();
    for (auto _ : state)
    {
        form(phases.data(), sines.data(), (int)phases.size());
        benchmark::DoNotOptimize(sines.data());
    }
    state.counters["ns_per_phase"] =
        benchmark::Counter((double)state.iterations() * (double)phases.size(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(sineForm, fourAtATime, &nimbrale::PhaseSine::fourAtATime);
BENCHMARK_CAPTURE(sineForm, portable, &nimbrale::PhaseSine::portable);
BENCHMARK_CAPTURE(sineForm, library, &nimbrale::PhaseSine::oneAtATime);

BENCHMARK_MAIN();
