#pragma once

#include "../ControlState.h"
#include "StoredEncoding.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace nimbrale
{
// Keeps the control state (eight link colours, bypass, sync, the preset number) and the eleven
// parameters that carry it in step, in both directions:
// - a change made in the plug-in (editor click, preset) sets the member and then the parameter,
//   as a gesture, so the host can record it;
// - a change made by the host sets the member at once, on whatever thread it arrives, with
//   atomic stores only;
// - a save writes each parameter only where it does not already hold the member's stored value,
//   so saving moves nothing the host can see.
class ControlParameters : private juce::AudioProcessorParameter::Listener
{
public:
    struct Members
    {
        std::array<LinkColour*, numControls> colours; // by Control
        std::atomic<bool>& bypassed;
        std::atomic<bool>& syncEnabled;
        std::atomic<int>& presetIndex;
    };

    ControlParameters(juce::AudioProcessorValueTreeState& parameters, Members members);
    ~ControlParameters() override;

    // Changes made inside the plug-in (message thread).
    void setBypassed(bool shouldBeBypassed);
    void setSyncEnabled(bool shouldBeSynced);
    void setLinkMode(Control c, LinkMode mode);
    void setPresetIndex(int index);

    // The save: every parameter to the stored value of its member, where it differs.
    void writeToParameters();
    // The control-state restore: every member from its parameter.
    void readFromParameters();

    // While a restore replaces the parameters, their changes do not reach the members; the
    // restore then applies them as a whole (readFromParameters), now or at the next preparation.
    void beginRestore() noexcept { restoring.store(true); }
    void endRestore() noexcept { restoring.store(false); }

    // The plain value the saved state stores for the preset number (see StoredEncoding).
    int storedForPresetIndex(int index) const noexcept;

private:
    enum class Slot
    {
        inner,
        bypass,
        sync,
        presets
    };
    struct Entry
    {
        juce::RangedAudioParameter* param;
        Slot slot;
        Control control;
    };

    void parameterValueChanged(int parameterIndex, float newValue) override;
    void parameterGestureChanged(int, bool) override {}

    void apply(const Entry& e, int plain) noexcept;
    void follow(const Entry& e) noexcept;
    static int plainOf(const juce::RangedAudioParameter& p, float normalised) noexcept;
    static void publish(juce::RangedAudioParameter& p, int plain);
    int storedFor(const Entry& e) const noexcept;

    Members members;
    std::array<Entry, numControls + 3> entries{};
    std::atomic<bool> restoring{false};
};
} // namespace nimbrale
