#pragma once

#include "../ControlState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>
#include <vector>

namespace nimbrale
{
struct PresetLink
{
    Control control;
    LinkMode mode;
};

struct Preset
{
    int id;
    const char* name;
    // Values in the order the preset sets them; nullopt leaves that knob where it is.
    std::array<std::optional<float>, (size_t)Knob::count> values;
    std::vector<PresetLink> links;
    const char* statusText;
    const char* linkStatusText;
};

// The order in which a preset sets its knobs.
extern const std::array<Knob, (size_t)Knob::count> presetColumnOrder;

extern const std::array<Preset, 10> presetTable;

// Preset by id 1..10, or by name (case-insensitive); nullptr when there is none.
const Preset* findPreset(int id) noexcept;
const Preset* findPreset(const char* name) noexcept;

class ControlParameters;

// Applies a preset's knob values to the parameters exactly as the editor's knobs pass them on,
// and sets its links and the stored preset number in the control state. For use without an
// editor.
void applyPreset(juce::AudioProcessorValueTreeState& parameters, ControlParameters& controls,
                 const Preset& preset);

} // namespace nimbrale
