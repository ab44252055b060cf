#include "Presets.h"

#include "../state/ControlParameters.h"

#include <cmath>

namespace nimbrale
{
const std::array<Knob, (size_t)Knob::count> presetColumnOrder{
    Knob::routing,         Knob::depth,     Knob::rateMod,       Knob::feedbackMod, Knob::mixMod,
    Knob::balance,         Knob::delay,     Knob::feedbackDelay, Knob::mixDelay,    Knob::velocityAttack,
    Knob::velocityRelease, Knob::lfoAmount, Knob::lfoRate};

namespace
{
using V = std::optional<float>;
constexpr std::nullopt_t no = std::nullopt;

// Columns: routing, depth, rateMod, feedbackMod, mixMod, balance, delay, feedbackDelay, mixDelay,
// velocityAttack, velocityRelease, lfoAmount, lfoRate (the order of presetColumnOrder).
std::array<V, (size_t)Knob::count> row(V routing, V depth, V rateMod, V feedbackMod, V mixMod, V balance,
                                       V delay, V feedbackDelay, V mixDelay, V attack, V release, V lfoAmount,
                                       V lfoRate)
{
    std::array<V, (size_t)Knob::count> byKnob{};
    const std::array<V, (size_t)Knob::count> inColumnOrder{
        routing,       depth,    rateMod, feedbackMod, mixMod,    balance, delay,
        feedbackDelay, mixDelay, attack,  release,     lfoAmount, lfoRate};
    for (size_t i = 0; i < inColumnOrder.size(); ++i)
        byKnob[(size_t)presetColumnOrder[i]] = inColumnOrder[i];
    return byKnob;
}
} // namespace

const std::array<Preset, 10> presetTable{{
    {1,
     "Default",
     row(8, 0.25f, 4.0f, 0.01f, 0.35f, 0.1f, 0.4f, 0.7f, 0.5f, 30, 15, 90, 30),
     {{Control::feedbackMod, LinkMode::pink}, {Control::balance, LinkMode::yellow}},
     "DELAY ON LEFT, FLANGER ON RIGHT",
     ". MOD FEEDBACK LINKED TO VOLUME, BALANCE LINKED TO LFO."},
    {2,
     "Dimension X",
     row(1, 0.2f, 2.25f, 0.01f, 0.1f, 0.6f, 0.5f, 0.9f, 0.5f, no, no, no, no),
     {},
     "FLANGER INTO DELAY",
     ""},
    {3,
     "Interstellar",
     row(3, 0.3f, 3.0f, 0.2f, 0.3f, 0.2f, 0.4f, 0.7f, 0.5f, 20, 20, no, no),
     {{Control::feedbackMod, LinkMode::yellow}, {Control::balance, LinkMode::pink}},
     "DELAY INTO CHORUS",
     ". BALANCE LINKED TO VOLUME INPUT."},
    {4,
     "Red Dwarf",
     row(6, 0.25f, 4.0f, 0.01f, 0.35f, 0.9f, 0.4f, 0.7f, 0.5f, no, no, no, no),
     {},
     "FLANGER ON LEFT, DELAY ON RIGHT",
     ""},
    {5,
     "Quantum Leap",
     row(8, 0.3f, 5.0f, 0.01f, 0.5f, 0.5f, 0.4f, 0.4f, 0.4f, 20, 10, 80, 20),
     {{Control::feedbackDelay, LinkMode::pink}, {Control::mixDelay, LinkMode::yellow}},
     "DELAY ON LEFT, FLANGER ON RIGHT",
     ". FEEDBACK VOLUME LINKED, DELAY MIX TO LFO."},
    {6,
     "Parallel Universe",
     row(6, 0.2f, 3.5f, 0.2f, 0.4f, 0.6f, 0.4f, 0.8f, 0.3f, no, no, no, no),
     {},
     "CHORUS TO LEFT, DELAY TO RIGHT",
     ""},
    {7,
     "Astronomical",
     row(4, 0.2f, 5.3f, 0.2f, 0.7f, 0.5f, 0.4f, 0.6f, 0.4f, no, no, no, no),
     {},
     "FLANGER INTO DELAY",
     ""},
    {8,
     "Galaxy Quest",
     row(6, 0.3f, 5.0f, 0.3f, 0.5f, 0.5f, 0.8f, 0.01f, 0.5f, no, no, 100, 35),
     {{Control::feedbackDelay, LinkMode::yellow}},
     "FLANGER ON LEFT, DELAY ON RIGHT",
     ", LFO on DELAY FEEDBACK"},
    {9,
     "Skyscraper",
     row(8, 0.5f, 3.0f, 0.2f, 0.4f, 0.7f, 1.2f, 0.7f, 0.5f, no, no, no, no),
     {},
     "DELAY ON LEFT, FLANGER ON RIGHT",
     ""},
    {10,
     "End of the World",
     row(5, 0.1f, 5.0f, 0.8f, 0.8f, 0.4f, 1.2f, 0.3f, 0.6f, 35, 40, 90, 40),
     {{Control::balance, LinkMode::yellow},
      {Control::rateMod, LinkMode::pink},
      {Control::depth, LinkMode::yellow},
      {Control::feedbackDelay, LinkMode::pink}},
     "CHORUS ON LEFT, DELAY ON RIGHT",
     ". VOLUME ON RATE & DELAY FEEDBACK. LFO ON DEPTH & BALANCE."},
}};

const Preset* findPreset(int id) noexcept
{
    return (id >= 1 && id <= (int)presetTable.size()) ? &presetTable[(size_t)(id - 1)] : nullptr;
}

const Preset* findPreset(const char* name) noexcept
{
    for (const auto& p : presetTable)
        if (juce::String(p.name).equalsIgnoreCase(name))
            return &p;
    return nullptr;
}

void applyPreset(juce::AudioProcessorValueTreeState& parameters, ControlParameters& controls,
                 const Preset& preset)
{
    for (Knob k : presetColumnOrder)
    {
        const auto& v = preset.values[(size_t)k];
        if (!v.has_value())
            continue;
        const auto& spec = specOf(k);
        if (auto* param = parameters.getParameter(spec.paramId))
        {
            // The knob hands the parameter its snapped value as a float.
            const float knobValue = (float)snapToKnob(spec, (double)*v);
            param->beginChangeGesture();
            param->setValueNotifyingHost(param->convertTo0to1(knobValue));
            param->endChangeGesture();
        }
    }
    for (int c = 0; c < numControls; ++c)
        controls.setLinkMode((Control)c, LinkMode::red);
    for (const auto& link : preset.links)
        controls.setLinkMode(link.control, link.mode);
    controls.setPresetIndex(preset.id);
}

} // namespace nimbrale
