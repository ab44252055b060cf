/*
 * Holds the built-in presets as a constant table and gives two ways to look one up, by id or by
 * name, plus the routine that puts one into effect. Each entry lists its settings by knob name,
 * and a helper turns that list into an array indexed by knob in which unnamed knobs stay empty.
 * Applying an entry sends the named values to the host's parameters, then rebuilds the link modes
 * and records the preset's id. The table is never changed after it is built, so the pointers the
 * lookups return stay usable while the program runs.
 */
#include "Presets.h"

#include "../state/ControlParameters.h"

#include <cmath>
#include <initializer_list>

namespace nimbrale
{
// The order in which applyPreset visits the knobs, and so the order in which the host hears of the
// changes. A knob missing here would never be applied, even if a preset names it. The array's size
// follows Knob::count, so a knob added to the enum but not listed here still compiles and leaves a
// zero-valued entry at the end.
const std::array<Knob, (size_t)Knob::count> presetColumnOrder{
    Knob::routing,         Knob::depth,     Knob::rateMod,       Knob::feedbackMod, Knob::mixMod,
    Knob::balance,         Knob::delay,     Knob::feedbackDelay, Knob::mixDelay,    Knob::velocityAttack,
    Knob::velocityRelease, Knob::lfoAmount, Knob::lfoRate};

namespace
{
// One knob a preset sets, by name.
struct Set
{
    Knob knob;
    // In the knob's own units, not the host's 0 to 1 range; applyPreset converts it. Whole-number
    // constants such as 8 or 30 in the table convert to float without a cast.
    float value;
};
using K = Knob;

// A preset's values by knob; the knobs it does not name stay where they are.
std::array<std::optional<float>, (size_t)Knob::count> knobs(std::initializer_list<Set> named)
{
    // The empty braces leave every slot without a value, which is different from a slot holding 0:
    // an empty slot means the knob is not touched.
    std::array<std::optional<float>, (size_t)Knob::count> byKnob{};
    // Entries are written in list order, so if a knob were named twice the later value would win.
    for (const Set& set : named)
        byKnob[(size_t)set.knob] = set.value;
    return byKnob;
}
} // namespace

// Ids must run from 1 upwards in table order, because the lookup by id uses id - 1 as the index.
// Presets differ in how much they set: "Red Dwarf" names nine knobs and leaves the velocity and
// LFO knobs as the user had them, while "Default" names all thirteen.
const std::array<Preset, 10> presetTable{{
    {1,
     "Default",
     knobs({{K::routing, 8},
            {K::depth, 0.25f},
            {K::rateMod, 4.0f},
            {K::feedbackMod, 0.01f},
            {K::mixMod, 0.35f},
            {K::balance, 0.1f},
            {K::delay, 0.4f},
            {K::feedbackDelay, 0.7f},
            {K::mixDelay, 0.5f},
            {K::velocityAttack, 30},
            {K::velocityRelease, 15},
            {K::lfoAmount, 90},
            {K::lfoRate, 30}}),
     {{Control::feedbackMod, LinkMode::pink}, {Control::balance, LinkMode::yellow}},
     "DELAY ON LEFT, FLANGER ON RIGHT",
     ". MOD FEEDBACK LINKED TO VOLUME, BALANCE LINKED TO LFO."},
    {2,
     "Dimension X",
     knobs({{K::routing, 1},
            {K::depth, 0.2f},
            {K::rateMod, 2.25f},
            {K::feedbackMod, 0.01f},
            {K::mixMod, 0.1f},
            {K::balance, 0.6f},
            {K::delay, 0.5f},
            {K::feedbackDelay, 0.9f},
            {K::mixDelay, 0.5f}}),
     {},
     "FLANGER INTO DELAY",
     ""},
    {3,
     "Interstellar",
     knobs({{K::routing, 3},
            {K::depth, 0.3f},
            {K::rateMod, 3.0f},
            {K::feedbackMod, 0.2f},
            {K::mixMod, 0.3f},
            {K::balance, 0.2f},
            {K::delay, 0.4f},
            {K::feedbackDelay, 0.7f},
            {K::mixDelay, 0.5f},
            {K::velocityAttack, 20},
            {K::velocityRelease, 20}}),
     {{Control::feedbackMod, LinkMode::yellow}, {Control::balance, LinkMode::pink}},
     "DELAY INTO CHORUS",
     ". BALANCE LINKED TO VOLUME INPUT."},
    {4,
     "Red Dwarf",
     knobs({{K::routing, 6},
            {K::depth, 0.25f},
            {K::rateMod, 4.0f},
            {K::feedbackMod, 0.01f},
            {K::mixMod, 0.35f},
            {K::balance, 0.9f},
            {K::delay, 0.4f},
            {K::feedbackDelay, 0.7f},
            {K::mixDelay, 0.5f}}),
     {},
     "FLANGER ON LEFT, DELAY ON RIGHT",
     ""},
    {5,
     "Quantum Leap",
     knobs({{K::routing, 8},
            {K::depth, 0.3f},
            {K::rateMod, 5.0f},
            {K::feedbackMod, 0.01f},
            {K::mixMod, 0.5f},
            {K::balance, 0.5f},
            {K::delay, 0.4f},
            {K::feedbackDelay, 0.4f},
            {K::mixDelay, 0.4f},
            {K::velocityAttack, 20},
            {K::velocityRelease, 10},
            {K::lfoAmount, 80},
            {K::lfoRate, 20}}),
     {{Control::feedbackDelay, LinkMode::pink}, {Control::mixDelay, LinkMode::yellow}},
     "DELAY ON LEFT, FLANGER ON RIGHT",
     ". FEEDBACK VOLUME LINKED, DELAY MIX TO LFO."},
    {6,
     "Parallel Universe",
     knobs({{K::routing, 6},
            {K::depth, 0.2f},
            {K::rateMod, 3.5f},
            {K::feedbackMod, 0.2f},
            {K::mixMod, 0.4f},
            {K::balance, 0.6f},
            {K::delay, 0.4f},
            {K::feedbackDelay, 0.8f},
            {K::mixDelay, 0.3f}}),
     {},
     "CHORUS TO LEFT, DELAY TO RIGHT",
     ""},
    {7,
     "Astronomical",
     knobs({{K::routing, 4},
            {K::depth, 0.2f},
            {K::rateMod, 5.3f},
            {K::feedbackMod, 0.2f},
            {K::mixMod, 0.7f},
            {K::balance, 0.5f},
            {K::delay, 0.4f},
            {K::feedbackDelay, 0.6f},
            {K::mixDelay, 0.4f}}),
     {},
     "FLANGER INTO DELAY",
     ""},
    {8,
     "Galaxy Quest",
     knobs({{K::routing, 6},
            {K::depth, 0.3f},
            {K::rateMod, 5.0f},
            {K::feedbackMod, 0.3f},
            {K::mixMod, 0.5f},
            {K::balance, 0.5f},
            {K::delay, 0.8f},
            {K::feedbackDelay, 0.01f},
            {K::mixDelay, 0.5f},
            {K::lfoAmount, 100},
            {K::lfoRate, 35}}),
     {{Control::feedbackDelay, LinkMode::yellow}},
     "FLANGER ON LEFT, DELAY ON RIGHT",
     ", LFO on DELAY FEEDBACK"},
    {9,
     "Skyscraper",
     knobs({{K::routing, 8},
            {K::depth, 0.5f},
            {K::rateMod, 3.0f},
            {K::feedbackMod, 0.2f},
            {K::mixMod, 0.4f},
            {K::balance, 0.7f},
            {K::delay, 1.2f},
            {K::feedbackDelay, 0.7f},
            {K::mixDelay, 0.5f}}),
     {},
     "DELAY ON LEFT, FLANGER ON RIGHT",
     ""},
    {10,
     "End of the World",
     knobs({{K::routing, 5},
            {K::depth, 0.1f},
            {K::rateMod, 5.0f},
            {K::feedbackMod, 0.8f},
            {K::mixMod, 0.8f},
            {K::balance, 0.4f},
            {K::delay, 1.2f},
            {K::feedbackDelay, 0.3f},
            {K::mixDelay, 0.6f},
            {K::velocityAttack, 35},
            {K::velocityRelease, 40},
            {K::lfoAmount, 90},
            {K::lfoRate, 40}}),
     {{Control::balance, LinkMode::yellow},
      {Control::rateMod, LinkMode::pink},
      {Control::depth, LinkMode::yellow},
      {Control::feedbackDelay, LinkMode::pink}},
     "CHORUS ON LEFT, DELAY ON RIGHT",
     ". VOLUME ON RATE & DELAY FEEDBACK. LFO ON DEPTH & BALANCE."},
}};

const Preset* findPreset(int id) noexcept
{
    // Ids count from 1: id 10 gives index 9, while 0, 11 and negative ids give null. The range is
    // tested before the cast, so a negative id never becomes a huge index.
    return (id >= 1 && id <= (int)presetTable.size()) ? &presetTable[(size_t)(id - 1)] : nullptr;
}

const Preset* findPreset(const char* name) noexcept
{
    // Case is ignored, so "red dwarf" finds id 4, but the rest must match in full. The first match
    // wins, so names should differ by more than case.
    for (const auto& p : presetTable)
        if (juce::String(p.name).equalsIgnoreCase(name))
            return &p;
    // An unknown name gives null, which callers must test before passing the preset on.
    return nullptr;
}

void applyPreset(juce::AudioProcessorValueTreeState& parameters, ControlParameters& controls,
                 const Preset& preset)
{
    for (Knob k : presetColumnOrder)
    {
        // Empty for a knob the preset does not name; its parameter is then skipped and the host
        // gets no notification for it.
        const auto& v = preset.values[(size_t)k];
        if (!v.has_value())
            continue;
        const auto& spec = specOf(k);
        if (auto* param = parameters.getParameter(spec.paramId))
        {
            // The knob hands the parameter its snapped value as a float.
            const float knobValue = (float)snapToKnob(spec, (double)*v);
            // The begin and end calls bracket the change so that a host recording automation sees
            // it as one complete edit. They must stay paired around the set call, which expects
            // the value normalised to 0 to 1.
            param->beginChangeGesture();
            param->setValueNotifyingHost(param->convertTo0to1(knobValue));
            param->endChangeGesture();
        }
    }
    // Unlike knobs, links do not carry over: every control goes back to red first. Without this,
    // applying "Dimension X", which has no links, after "Default" would leave the links on
    // feedbackMod and balance in place.
    for (int c = 0; c < numControls; ++c)
        controls.setLinkMode((Control)c, LinkMode::red);
    for (const auto& link : preset.links)
        controls.setLinkMode(link.control, link.mode);
    // This stores the preset's id, counted from 1, and not its position in the table.
    controls.setPresetIndex(preset.id);
}

} // namespace nimbrale
