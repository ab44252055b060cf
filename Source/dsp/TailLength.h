#pragma once

namespace nimbrale
{
// How long the effect can ring after its input stops: the echoes of the delay section down to
// -90 dB, plus the ring-out of the modulation section's feedback. Never less than the delay time.
double tailLengthSeconds(float delaySeconds, float feedbackDelay, float feedbackMod, int routing) noexcept;
} // namespace nimbrale
