/*
 * Picks the label index for a delay time, measured against the whole-note length that
 * wholeNoteSeconds() derives from the tempo.
 */
#include "DivisionLabel.h"

#include <array>
#include <cstddef>

namespace nimbrale
{
int chooseDivisionLabel(float d, float v) noexcept
{
    if (!(v > 0.0f))
        return 9;
    const std::array<float, 9> thresholds{
        0.03125f * v + 0.25f * (0.0625f * v),
        0.0625f * v + 0.25f * (0.125f * v),
        0.125f * v + 0.25f * (0.25f * v),
        0.25f * v + 0.25f * (0.5f * v),
        0.5f * v + 0.25f * v,
        v + 0.25f * (0.5f * v),
        0.5f * v + 0.25f * (4.0f * v),
        4.0f * v + 0.25f * (8.0f * v),
        8.0f * v + 0.25f * (16.0f * v),
    };
    // The thresholds rise, so the first one above d decides: with v = 2, d = 0.5 passes 0.375 and
    // stops at 0.75, index 3.
    for (int i = 0; i < (int)thresholds.size(); ++i)
        if (thresholds[(std::size_t)i] > d)
            return i;
    return 9;
}

float wholeNoteSeconds(double bpm) noexcept
{
    // Four beats of 60 / bpm seconds each: 120 gives 2.
    return bpm > 0.0 ? (float)(240.0 / bpm) : 0.0f;
}
} // namespace nimbrale
