#include "SavedState.h"

#include <cmath>

namespace nimbrale
{
std::optional<LinkMode> linkModeFromInner(int stored) noexcept
{
    switch (stored)
    {
        case 3:
            return LinkMode::red;
        case 4:
            return LinkMode::pink;
        case 5:
            return LinkMode::yellow;
        default:
            return std::nullopt;
    }
}

int presetIndexFromStored(int v) noexcept
{
    return v < 6 ? v - 1 : v;
}

void keepOnlyParamElements(juce::XmlElement& root)
{
    for (auto* child = root.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (!child->hasTagName("PARAM"))
            root.removeChildElement(child, true);
        child = next;
    }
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
