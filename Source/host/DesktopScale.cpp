#include "DesktopScale.h"

#include <cmath>

namespace nimbrale
{
std::optional<float> scaleFromXResources(const juce::String& resources)
{
    for (const auto& line : juce::StringArray::fromLines(resources))
    {
        const auto colon = line.indexOfChar(':');

        if (colon < 0 || line.substring(0, colon).trim() != "Xft.dpi")
            continue;

        const auto value = line.substring(colon + 1).trim();

        if (value.isEmpty() || !value.containsOnly("0123456789.") ||
            value.indexOfChar('.') != value.lastIndexOfChar('.'))
            return std::nullopt;

        const double dpi = value.getDoubleValue();

        if (!(dpi > 0.0))
            return std::nullopt;

        const double quarterSteps = std::round(dpi / 96.0 * 4.0) / 4.0;
        return (float)juce::jlimit(1.0, 4.0, quarterSteps);
    }

    return std::nullopt;
}

#if JUCE_LINUX || JUCE_BSD
namespace
{
// The resource string of the default display, read through the X library that the framework
// itself opens at run time (no link-time dependency on it).
juce::String readXResources()
{
    juce::DynamicLibrary x11;

    if (!x11.open("libX11.so.6"))
        return {};

    using OpenDisplay = void* (*)(const char*);
    using ResourceManagerString = char* (*)(void*);
    using CloseDisplay = int (*)(void*);

    const auto open = reinterpret_cast<OpenDisplay>(x11.getFunction("XOpenDisplay"));
    const auto resources = reinterpret_cast<ResourceManagerString>(x11.getFunction("XResourceManagerString"));
    const auto close = reinterpret_cast<CloseDisplay>(x11.getFunction("XCloseDisplay"));

    if (open == nullptr || resources == nullptr || close == nullptr)
        return {};

    void* display = open(nullptr);

    if (display == nullptr)
        return {};

    // The text belongs to the display connection: copy it before closing.
    const char* text = resources(display);
    juce::String copy = text != nullptr ? juce::String::fromUTF8(text) : juce::String();
    close(display);
    return copy;
}
} // namespace
#endif

void followDesktopScale(juce::AudioProcessor::WrapperType wrapper)
{
    if (wrapper != juce::AudioProcessor::wrapperType_Standalone)
        return;

#if JUCE_LINUX || JUCE_BSD
    auto& desktop = juce::Desktop::getInstance();
    const auto* primary = desktop.getDisplays().getPrimaryDisplay();
    const double nativeScale =
        primary != nullptr ? primary->scale / (double)desktop.getGlobalScaleFactor() : 1.0;

    // A scale the framework found itself (GNOME's) is already applied: never both.
    if (std::abs(nativeScale - 1.0) > 0.01)
        return;

    if (const auto scale = scaleFromXResources(readXResources()))
        desktop.setGlobalScaleFactor(*scale);
#endif
}
} // namespace nimbrale
