#pragma once

#include "Inline.h"

#include <cmath>

namespace nimbrale
{
// Constant-peak-gain band-pass at 2 Hz, Q 10, in transposed direct form II. Coefficients and
// state are held in double: the filter is too narrow for float, whose rounding puts a pole on
// or outside the unit circle at many common sample rates.
class BandPass
{
public:
    void setup(double sampleRate) noexcept
    {
        constexpr double pi = 3.141592653589793;
        const double omega = 2.0 * pi * 2.0 / sampleRate;
        const double bandwidth = std::fmin(omega / 10.0, 0.99 * pi);
        const double k = std::tan(bandwidth / 2.0);
        b0 = k / (1.0 + k);
        b1 = 0.0;
        b2 = -k / (1.0 + k);
        a1 = -2.0 * std::cos(omega) / (1.0 + k);
        a2 = (1.0 - k) / (1.0 + k);
        reset();
    }

    void reset() noexcept { s1 = s2 = 0.0; }

    NIMBRALE_ALWAYS_INLINE float process(float input) noexcept
    {
        const double x = input;
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return (float)y;
    }

    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

private:
    double s1 = 0, s2 = 0;
};
} // namespace nimbrale
