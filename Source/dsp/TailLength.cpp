#include "TailLength.h"

#include "Voicing.h"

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

    // The first echo leaves at about the output gain times the blend of the input; each further
    // repeat is scaled by the blend, the feedback and the crossing gain. With a weighted side the
    // crossing gains alternate between the two sides' gains, so two repeats lose their product.
    const double blend = (double)voicing::filterBlend;
    const double firstEcho = (double)voicing::delayOutputGain * blend;
    const double crossing =
        sided ? std::sqrt((double)voicing::weightedSideGain * (double)voicing::otherSideGain) : 1.0;
    const double perRepeat = blend * crossing * g;
    double repeats = 1.0;
    if (perRepeat > 0.0)
        repeats += std::max(0.0, std::ceil(std::log(floorLevel / firstEcho) / std::log(perRepeat)));
    const double echoes = delay * repeats;

    // The modulation lines hold at most the chorus's longest delay and feed back into themselves.
    double modulation = (double)voicing::chorusLongest;
    if (fm > 0.0)
        modulation *= 1.0 + std::ceil(std::log(floorLevel) / std::log(fm));

    return std::max(delay, echoes + modulation);
}
} // namespace nimbrale
