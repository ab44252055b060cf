// Time to restore a saved state of each hostile shape at 1x, 2x and 4x a quarter of the reader's
// limit, through the processor as a host calls it: the cost per byte stays flat as the size grows.

#include "HostileStates.h"
#include "PluginProcessor.h"
#include "state/StateXml.h"

#include <benchmark/benchmark.h>

namespace
{
void restoreShape(benchmark::State& state)
{
    const auto shapes = hostile::shapes();
    const auto& shape = shapes[(size_t)state.range(0)];
    const auto bytes = (size_t)state.range(1) * (size_t)nimbrale::StateXmlLimits::maxTextBytes / 4;
    const auto block = hostile::stateBytes(shape.xml(bytes));
    NimbraleAudioProcessor p;
    for (auto _ : state)
        p.setStateInformation(block.getData(), (int)block.getSize());
    state.SetLabel(std::string(shape.name) + ", " + std::to_string(state.range(1)) + "x");
    state.counters["bytes"] = (double)block.getSize();
    state.counters["ns_per_byte"] =
        benchmark::Counter((double)state.iterations() * (double)block.getSize() * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(restoreShape)
    ->ArgsProduct({benchmark::CreateDenseRange(0, (int64_t)hostile::shapes().size() - 1, 1), {1, 2, 4}})
    ->Unit(benchmark::kMicrosecond);
