#pragma once

namespace nimbrale
{
// How long the effect can ring after its input stops: the echoes of the delay section down to
// -90 dB, plus the ring-out of the modulation section's feedback. Never less than the delay time.
// `sided`: the routing weights one side (the echoes cross between the sides' gains, see voicing).
double tailLengthSeconds(float delaySeconds, float feedbackDelay, float feedbackMod, bool sided) noexcept;
} // namespace nimbrale
