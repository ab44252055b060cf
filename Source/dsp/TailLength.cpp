#include "TailLength.h"

#include <algorithm>
#include <cmath>

namespace nimbrale
{
double tailLengthSeconds(float delaySeconds, float feedbackDelay, float feedbackMod, bool sided) noexcept
{
    const double floorLevel = std::pow(10.0, -90.0 / 20.0);
    const double delay = std::isfinite(delaySeconds) ? std::max(0.0, (double)delaySeconds) : 0.0;
    const double g = std::isfinite(feedbackDelay) ? std::clamp((double)feedbackDelay, 0.0, 0.999) : 0.0;
    const double fm = std::isfinite(feedbackMod) ? std::clamp((double)feedbackMod, 0.0, 0.999) : 0.0;

    // The first echo leaves at about 3x the input (output gain 6 on a half-and-half blend);
    // each further repeat is scaled by half the feedback times the crossing gain. With a side
    // flag the crossing gains alternate between 2 and 0.1, so two repeats lose 0.05 g^2.
    const double perRepeat = sided ? std::sqrt(0.05) * g : 0.5 * g;
    double repeats = 1.0;
    if (perRepeat > 0.0)
        repeats += std::max(0.0, std::ceil(std::log(floorLevel / 3.0) / std::log(perRepeat)));
    const double echoes = delay * repeats;

    // The modulation lines hold at most 30 ms and feed back into themselves.
    double modulation = 0.03;
    if (fm > 0.0)
        modulation *= 1.0 + std::ceil(std::log(floorLevel) / std::log(fm));

    return std::max(delay, echoes + modulation);
}
} // namespace nimbrale
