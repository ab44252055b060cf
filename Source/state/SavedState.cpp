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

bool stateTextIsValidUtf8(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return true; // the framework refuses it anyway
    const auto* bytes = static_cast<const juce::uint8*>(data);
    const auto length = (juce::uint32)bytes[4] | ((juce::uint32)bytes[5] << 8) |
                        ((juce::uint32)bytes[6] << 16) | ((juce::uint32)bytes[7] << 24);
    const int textBytes = (int)juce::jmin((juce::int64)length, (juce::int64)sizeInBytes - 8);
    return juce::CharPointer_UTF8::isValidString(reinterpret_cast<const char*>(bytes + 8), textBytes);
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
