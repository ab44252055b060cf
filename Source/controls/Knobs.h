#pragma once

#include "ParameterTable.h"

#include <array>
#include <cstddef>

namespace nimbrale
{
// The thirteen knobs of the editor. This is the one list of them: every per-knob table in the
// code is keyed by it, row i being knob i (checked with keyedInOrder()).
enum class Knob : int
{
    depth,
    mixMod,
    rateMod,
    feedbackMod,
    balance,
    delay,
    feedbackDelay,
    mixDelay,
    routing,
    velocityAttack,
    velocityRelease,
    lfoAmount,
    lfoRate,
    count
};

inline constexpr int numKnobs = (int)Knob::count;

// The first eight knobs, the controls, can follow the input level or the LFO (their inner
// buttons choose how). A control is a type of its own, so that a table of controls cannot be
// indexed with a knob that is not one (the routing, say); knobOf() goes the safe way.
enum class Control : int
{
    depth,
    mixMod,
    rateMod,
    feedbackMod,
    balance,
    delay,
    feedbackDelay,
    mixDelay,
    count
};

inline constexpr int numControls = (int)Control::count;

// Control i is knob i.
constexpr Knob knobOf(Control c) noexcept
{
    return (Knob)c;
}

// The mode of one inner-knob link, behind the colour text the editor and the saved state speak.
enum class LinkMode : int
{
    red = 0,
    pink = 1,
    yellow = 2,
    other = 3 // any text but the three colours; read like "yellow" where a reader falls through
};

// Each knob's own range and interval, which have the last word over any value given to it (a
// preset, a link step), before the parameter's own step.
struct KnobSpec
{
    Knob knob;
    const char* paramId;
    double minimum, maximum, interval;
};

inline constexpr std::array<KnobSpec, numKnobs> knobTable{{
    {Knob::depth, ParamID::depth, 0.0, 1.0, 0.01},
    {Knob::mixMod, ParamID::mixMod, 0.0, 1.0, 0.01},
    {Knob::rateMod, ParamID::rateMod, (double)0.1f, 20.0, (double)0.02f},
    {Knob::feedbackMod, ParamID::feedbackMod, 0.0, 0.98, 0.098},
    {Knob::balance, ParamID::balance, 0.1, 1.0, 0.01},
    {Knob::delay, ParamID::delay, 0.1, 2.0, 0.05},
    {Knob::feedbackDelay, ParamID::feedbackDelay, 0.1, 0.9, 0.01},
    {Knob::mixDelay, ParamID::mixDelay, 0.1, 1.0, 0.01},
    {Knob::routing, ParamID::routing, 1.0, 8.0, 1.0},
    {Knob::velocityAttack, ParamID::velocityAttack, 1.0, 100.0, 1.0},
    {Knob::velocityRelease, ParamID::velocityRelease, 1.0, 100.0, 1.0},
    {Knob::lfoAmount, ParamID::lfoAmount, 1.0, 100.0, 1.0},
    {Knob::lfoRate, ParamID::lfoRate, 1.0, 100.0, 1.0},
}};

// How a control's link moves it: shared by the processor (save/restore) and the editor (clicks,
// animation).
struct ControlInfo
{
    Control control;
    const char* paramId;
    const char* innerId;
    const char* messageName; // as the status line names the control
    float scale;             // knob value -> 0..100 scale of the LFO amount and the input level
    float lfoStepFactor;
    float levelStepFactor;
    float lfoFloorDivisor; // LFO floor = base / divisor
};

inline constexpr std::array<ControlInfo, numControls> controlTable{{
    {Control::depth, ParamID::depth, ParamID::depthInner, "MODULATION DEPTH", 100.0f, 1.0f, 1.0f, 1.0f},
    {Control::mixMod, ParamID::mixMod, ParamID::mixModInner, "MODULATION MIX", 100.0f, 1.0f, 1.0f, 1.0f},
    {Control::rateMod, ParamID::rateMod, ParamID::rateModInner, "MODULATION RATE", 5.0f, 5.0f, 5.0f, 5.0f},
    {Control::feedbackMod, ParamID::feedbackMod, ParamID::feedbackModInner, "MODULATION FEEDBACK", 100.0f,
     1.0f, 1.0f, 1.0f},
    {Control::balance, ParamID::balance, ParamID::balanceInner, "DELAY BALANCE", 100.0f, 1.0f, 1.0f, 1.0f},
    {Control::delay, ParamID::delay, ParamID::delayInner, "DELAY", 50.0f, 2.0f, 0.5f, 1.0f},
    {Control::feedbackDelay, ParamID::feedbackDelay, ParamID::feedbackDelayInner, "DELAY FEEDBACK", 100.0f,
     1.0f, 1.0f, 1.0f},
    {Control::mixDelay, ParamID::mixDelay, ParamID::mixDelayInner, "DELAY MIX", 100.0f, 1.0f, 1.0f, 1.0f},
}};

// True when row i of `table` is about knob (or control) i, its `member`; and control i speaks of
// knob i's parameter.
template <class Table, class Row, class Key>
constexpr bool keyedInOrder(const Table& table, Key Row::*member) noexcept
{
    for (int i = 0; i < (int)table.size(); ++i)
        if ((int)(table[(std::size_t)i].*member) != i)
            return false;
    return true;
}
constexpr bool sameText(const char* a, const char* b) noexcept
{
    for (; *a != 0 && *a == *b; ++a, ++b)
    {
    }
    return *a == *b;
}
constexpr bool controlsMatchKnobs() noexcept
{
    for (int i = 0; i < numControls; ++i)
        if (!sameText(controlTable[(std::size_t)i].paramId, knobTable[(std::size_t)i].paramId))
            return false;
    return true;
}
static_assert(keyedInOrder(knobTable, &KnobSpec::knob) && keyedInOrder(controlTable, &ControlInfo::control) &&
              controlsMatchKnobs());

inline const KnobSpec& specOf(Knob k) noexcept
{
    return knobTable[(size_t)k];
}

inline const ControlInfo& infoOf(Control c) noexcept
{
    return controlTable[(size_t)c];
}

// What the knob makes of a value: snapped to its interval from its minimum, then limited.
double snapToKnob(const KnobSpec& spec, double value) noexcept;
} // namespace nimbrale
