#pragma once

#include "BandPass.h"

#include <array>
#include <vector>

namespace nimbrale
{
// Balanced stereo delay with crossed feedback: the left line is fed from the right output and
// the right line from the left, so repeats alternate between the sides.
class DelaySection
{
public:
    struct Settings
    {
        float balance;
        float delaySeconds;
        float feedback;
        float mix;
        bool modulationOnLeft;
        bool modulationOnRight;
    };

    // Sizes the lines for five seconds (plus one sample) and clears them. Allocates.
    void prepare(double sampleRate);

    void process(float* left, float* right, int n, const Settings& s) noexcept;

    int lineLength() const noexcept { return delayLineLength; }
    int writePosition() const noexcept { return delayWritePos; }
    const std::vector<float>& line(int side) const noexcept { return side == 0 ? lineLeft : lineRight; }
    const BandPass& filter(int side) const noexcept { return bandPassFilters[(size_t)side]; }

    static int lengthFor(double sampleRate) noexcept;

private:
    std::vector<float> lineLeft, lineRight;
    int delayLineLength = 0;
    int delayWritePos = 0;
    std::array<BandPass, 2> bandPassFilters;
    double sampleRate = 0.0;
};
} // namespace nimbrale
