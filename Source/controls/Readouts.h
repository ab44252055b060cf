#pragma once

#include "Knobs.h"
#include "dsp/DivisionLabel.h"

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>

namespace nimbrale
{
// A readout's text: the division label when there is one (the delay under tempo sync), else the
// value as the engine's float readouts are written ("0.250000"); nothing for a value not known.
inline std::string readoutText(float value, int divisionLabel = -1)
{
    if (divisionLabel >= 0 && divisionLabel < (int)divisionLabels.size())
        return divisionLabels[(size_t)divisionLabel];
    return std::isnan(value) ? std::string() : std::to_string(value);
}

// Hand-over of the knobs' readouts from the audio thread to the editor (the routing knob has none). The audio
// thread publishes numbers (one relaxed atomic store each, no allocation, no lock); the editor formats them.
// Every text is derived from a single atomic, so it can never be seen half-written.
class ReadoutBoard
{
public:
    ReadoutBoard() noexcept
    {
        for (auto& v : values)
            v.store(std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);
    }

    void publish(Knob r, float value) noexcept { values[(size_t)r].store(value, std::memory_order_relaxed); }

    // The delay readout shows either its value or a division label.
    void publishDelayValue(float value) noexcept
    {
        publish(Knob::delay, value);
        delayLabel.store(-1, std::memory_order_relaxed);
    }
    void publishDelayLabel(int labelIndex) noexcept
    {
        delayLabel.store(labelIndex, std::memory_order_relaxed);
    }

    // Once a block: the tempo it ran at; also counts the blocks, so the editor can tell whether
    // the engine is running.
    void publishTempo(int bpm) noexcept
    {
        tempo.store(bpm, std::memory_order_relaxed);
        blockCount.fetch_add(1, std::memory_order_relaxed);
    }
    unsigned blocks() const noexcept { return blockCount.load(std::memory_order_relaxed); }
    int lastTempo() const noexcept { return tempo.load(std::memory_order_relaxed); }

    // Message thread: the texts, formatted as the engine's float readouts are ("0.250000").
    std::string text(Knob r) const
    {
        return readoutText(values[(size_t)r].load(std::memory_order_relaxed),
                           r == Knob::delay ? delayLabel.load(std::memory_order_relaxed) : -1);
    }

    std::string bpmText() const
    {
        const int bpm = tempo.load(std::memory_order_relaxed);
        return bpm == noTempo ? std::string() : std::to_string(bpm);
    }

    static constexpr int noTempo = std::numeric_limits<int>::min();

private:
    std::array<std::atomic<float>, numKnobs> values;
    std::atomic<int> delayLabel{-1};
    std::atomic<int> tempo{noTempo};
    std::atomic<unsigned> blockCount{0};
};

} // namespace nimbrale
