#pragma once

#include "DelaySection.h"
#include "InputMeter.h"
#include "ModulationSection.h"

#include <vector>

namespace nimbrale
{
// The whole effect: the input meter, the two sections in the routing's order, and a stereo
// scratch for one-channel buses. Plain C++, driven by the processor, the renderer's tests, the
// twins and the benchmarks alike.
//
// Contract:
// - prepare() sizes and clears everything; it allocates, so never on the audio path.
// - process() and processMono() work in place, never allocate, lock or wait, and take any block
//   size (0 included: the settings are still taken). They require prepare().
// - reset() clears the lines, the oscillators and the meter's window, as a host expects after a
//   seek or a stop; it allocates nothing.
// - Non-finite input samples are replaced with 0 and the rest limited (see InputMeter) before
//   the sections see them; a bypassed block passes the input untouched and the meter reads 0.
class Effect
{
public:
    struct Settings
    {
        ModulationSection::Settings modulation;
        DelaySection::Settings delay;
        bool modulationFirst; // the modulation runs before the delay (otherwise after it)
        bool bypassed;
    };

    void prepare(double sampleRate);
    void reset() noexcept;

    // Two channels, in place.
    void process(float* left, float* right, int n, const Settings& s) noexcept;
    // One channel feeds both sides of the stereo engine; the output is their mean.
    void processMono(float* mono, int n, const Settings& s) noexcept;

    InputMeter meter; // publishes the input level for the editor
    const ModulationSection& modulation() const noexcept { return modulationSection; }
    const DelaySection& delay() const noexcept { return delaySection; }

    static constexpr int scratchSize = 1024; // one-channel blocks run in chunks of this

private:
    void runSections(float* left, float* right, int n, const Settings& s) noexcept;

    ModulationSection modulationSection;
    DelaySection delaySection;
    std::vector<float> scratchLeft, scratchRight;
};
} // namespace nimbrale
