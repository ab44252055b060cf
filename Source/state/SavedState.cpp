#include "SavedState.h"

#include <cmath>

namespace nimbrale
{
float innerNormalisedFor(LinkMode mode) noexcept
{
    switch (mode)
    {
        case LinkMode::red:
            return 0.1f;
        case LinkMode::pink:
            return 0.4f;
        case LinkMode::yellow:
        case LinkMode::other:
            break;
    }
    return 0.6f;
}

std::optional<LinkMode> linkModeFromInner(float stored) noexcept
{
    if (stored == 3.0f)
        return LinkMode::red;
    if (stored == 4.0f)
        return LinkMode::pink;
    if (stored == 5.0f)
        return LinkMode::yellow;
    return std::nullopt;
}

int presetIndexFromStored(float v) noexcept
{
    if (!std::isfinite(v))
        return 0;
    return (int)(v < 6.0f ? v - 1.0f : v);
}

void dropNonFiniteValues(juce::XmlElement& root)
{
    for (auto* param : root.getChildWithTagNameIterator("PARAM"))
    {
        if (!param->hasAttribute("value"))
            continue;
        const auto text = param->getStringAttribute("value").trim().toLowerCase();
        const double v = text.getDoubleValue();
        const bool nonFinite = !std::isfinite(v) || text.contains("nan") || text.contains("inf");
        if (nonFinite)
            param->removeAttribute("value");
    }
}
} // namespace nimbrale
