/*
 * Decides how the editor reacts to clicks, levels and paints without touching a component. The two
 * link steps keep their state in the InnerLink passed in: a call moves its value by at most one
 * step and turns its direction flag at the ends, so the speed of the motion follows how often they
 * are called. An empty optional means the knob stays put.
 */
#include "EditorLogic.h"

#include <cmath>

namespace nimbrale
{
std::function<void(const juce::String&)>& WebPages::opener()
{
    static std::function<void(const juce::String&)> launch = [](const juce::String& address)
    { juce::URL(address).launchInDefaultBrowser(); };
    return launch;
}

void WebPages::open(const juce::String& address)
{
    // An opener that was assigned an empty function makes this do nothing instead of throwing.
    if (auto& launch = opener())
        launch(address);
}

LinkMode nextLinkMode(LinkMode before) noexcept
{
    switch (before)
    {
        case LinkMode::red:
            return LinkMode::pink;
        case LinkMode::pink:
            return LinkMode::yellow;
        case LinkMode::yellow:
        case LinkMode::other:
            break;
    }
    return LinkMode::red;
}

std::string linkMessage(Control c, LinkMode after)
{
    const std::string name = infoOf(c).messageName;
    if (after == LinkMode::pink)
        return ". " + name + " LINKED TO INPUT VOLUME.";
    if (after == LinkMode::yellow)
        return ". " + name + " LINKED TO LFO.";
    return {};
}

int timerIntervalFor(float inputLevel, bool bypassed) noexcept
{
    if (bypassed)
        return 41;
    // A non-finite or huge level must not reach the integer conversion.
    const float clamped = std::isfinite(inputLevel) ? juce::jlimit(0.0f, 10.0f, inputLevel) : 0.0f;
    // The bands count 600 per unit of level: 0.1 gives 60, which falls in the band up to 95 and
    // returns 13 ms.
    const int level = (int)(clamped * 600.0f);
    if (level <= 3)
        return 41;
    if (level <= 11)
        return 27;
    if (level <= 23)
        return 20;
    if (level <= 47)
        return 14;
    if (level <= 95)
        return 13;
    if (level <= 143)
        return 11;
    if (level == 144)
        return 20;
    return 10;
}

std::string cutText(const std::string& text, size_t n)
{
    return text.substr(0, std::min(n, text.size()));
}

int previousPresetIndex(int i) noexcept
{
    // The indices 0 to 9 wrap round, and -1 (none) goes to 9 just as 0 does.
    return i < 1 ? 9 : i - 1;
}
int nextPresetIndex(int i) noexcept
{
    return i > 8 ? 0 : i + 1;
}

std::optional<float> lfoStep(InnerLink& link, const ControlInfo& info, double amount, double rate) noexcept
{
    // Negated so that a NaN base returns here too, along with zero and negative ones.
    if (!(link.base > 0.0f))
        return std::nullopt;
    const double step = rate / 4000.0 * (double)info.lfoStepFactor;
    const float floor = link.base / info.lfoFloorDivisor;
    // With base 0.5, divisor 2, scale 1, factor 1, rate 500 and amount 0.7, the step is 0.125: the
    // value climbs 0.5, 0.625, 0.75, then falls by the same steps to the floor of 0.25. The call
    // that finds it there moves nothing and only turns it upward again.
    if (amount > (double)(link.value * info.scale) && link.lfoRising)
    {
        link.value = (float)((double)link.value + step);
        return link.value;
    }
    if (link.value > floor)
    {
        link.value = (float)((double)link.value - step);
        link.lfoRising = false;
        return link.value;
    }
    link.lfoRising = true;
    return std::nullopt;
}

std::optional<float> levelStep(InnerLink& link, const ControlInfo& info, float level, double attack,
                               double release) noexcept
{
    if (!(link.base > 0.0f))
        return std::nullopt;
    if (level > link.value * info.scale && link.levelRising)
    {
        link.value = (float)((double)link.value + attack / 1000.0 * (double)info.levelStepFactor);
        return link.value;
    }
    if (link.value > link.base)
    {
        link.value = (float)((double)link.value - release / 1000.0 * (double)info.levelStepFactor);
        // Once falling, the value can't be lifted by a louder level until it has come down to
        // base.
        link.levelRising = false;
        return link.value;
    }
    link.levelRising = true;
    return std::nullopt;
}

const std::array<Control, numControls> animationOrder{
    Control::balance,       Control::delay,  Control::depth,    Control::feedbackMod,
    Control::feedbackDelay, Control::mixMod, Control::mixDelay, Control::rateMod};
} // namespace nimbrale
