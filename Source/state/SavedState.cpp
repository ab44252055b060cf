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
