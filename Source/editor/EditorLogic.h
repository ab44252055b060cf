#pragma once

#include "../ControlState.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

// The editor's behaviour that needs no window: link cycling, the repaint-rate rule, readout
// cutting, preset stepping and the link animation steps. The editor wires these to components.
namespace nimbrale
{
// The two web pages the editor opens; replaced by the maker's real addresses at release.
struct WebPages
{
    static constexpr const char* site = "https://quillmoth.example/";
    static constexpr const char* videos = "https://quillmoth.example/videos";

    // Opens an address in the system browser. Tests swap the opener to see what would open.
    static void open(const juce::String& address);
    static std::function<void(const juce::String&)>& opener();
};

// Inner-button click: red -> pink -> yellow -> red (any other text counts as yellow).
LinkMode nextLinkMode(LinkMode before) noexcept;

// The status message of a link made by a click ("" when the click unlinks).
std::string linkMessage(Control c, LinkMode after);

// The timer interval (ms) from the input peak level: louder input, faster repaint.
int timerIntervalFor(float inputLevel, bool bypassed) noexcept;

// The first n characters of a readout (cut, not rounded).
std::string cutText(const std::string& text, size_t n);

// Preset arrows: the item index to select from the selected index i (-1: none).
int previousPresetIndex(int i) noexcept;
int nextPresetIndex(int i) noexcept;

// One paint's step of an LFO link; the new knob value when the knob moves.
std::optional<float> lfoStep(InnerLink& link, const ControlInfo& info, double amount, double rate) noexcept;

// One paint's step of an input-volume link, with level = input peak x 600.
std::optional<float> levelStep(InnerLink& link, const ControlInfo& info, float level, double attack,
                               double release) noexcept;

// The order in which each pass of the link animation visits the controls.
extern const std::array<Control, numControls> animationOrder;
} // namespace nimbrale
