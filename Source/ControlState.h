#pragma once

#include "controls/Knobs.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace nimbrale
{
// A link colour that is safe to read on one thread while another replaces it: the text is
// derived from one atomic mode number, so a reader never sees a half-written string.
class LinkColour
{
public:
    explicit LinkColour(LinkMode m) noexcept : mode((int)m) {}
    LinkColour(const char* text) noexcept : mode((int)modeOf(text)) {}
    LinkColour(const LinkColour&) = delete;

    LinkColour& operator=(const juce::String& text) noexcept
    {
        set(modeOf(text));
        return *this;
    }
    LinkColour& operator=(const char* text) noexcept { return *this = juce::String(text); }

    LinkMode get() const noexcept { return (LinkMode)mode.load(std::memory_order_relaxed); }
    void set(LinkMode m) noexcept { mode.store((int)m, std::memory_order_relaxed); }

    juce::String toString() const { return textOf(get()); }
    operator juce::String() const { return toString(); }

    bool operator==(const juce::String& text) const { return toString() == text; }
    bool operator==(const char* text) const { return toString() == juce::String(text); }
    bool operator!=(const char* text) const { return !(*this == text); }

    static LinkMode modeOf(const juce::String& text) noexcept
    {
        if (text == "red")
            return LinkMode::red;
        if (text == "pink")
            return LinkMode::pink;
        if (text == "yellow")
            return LinkMode::yellow;
        return LinkMode::other;
    }

    static juce::String textOf(LinkMode m)
    {
        switch (m)
        {
            case LinkMode::red:
                return "red";
            case LinkMode::pink:
                return "pink";
            case LinkMode::yellow:
                return "yellow";
            case LinkMode::other:
                break;
        }
        return "other";
    }

private:
    std::atomic<int> mode;
};

// The record of one control's link animation. Message thread only.
struct InnerLink
{
    float value;
    float base;
    bool lfoRising = true;
    bool levelRising = true;
};

} // namespace nimbrale
