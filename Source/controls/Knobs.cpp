/*
 * Puts a value onto a knob's step grid and inside its range.
 */
#include "Knobs.h"

#include <cmath>

namespace nimbrale
{
double snapToKnob(const KnobSpec& spec, double v) noexcept
{
    // Halves round up; for the delay knob, 0.43 is 6.6 steps above 0.1, so 0.45.
    if (spec.interval > 0.0)
        v = spec.minimum + spec.interval * std::floor((v - spec.minimum) / spec.interval + 0.5);
    return (v <= spec.minimum || spec.maximum <= spec.minimum) ? spec.minimum
                                                               : (v >= spec.maximum ? spec.maximum : v);
}
} // namespace nimbrale
