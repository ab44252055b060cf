#pragma once

#include "Knobs.h"
#include "Routings.h"
#include "dsp/Effect.h"

#include <array>
#include <cmath>
#include <string_view>

namespace nimbrale
{
// Every knob's value for one block, by knob.
using KnobValues = std::array<float, numKnobs>;

// A knob's parameter's default value.
inline float knobDefault(Knob k) noexcept
{
    const std::string_view id = specOf(k).paramId;
    for (const auto& spec : parameterTable)
        if (id == spec.id)
            return spec.defaultValue;
    return 0.0f;
}

// A value as the engine uses it: a host that sends a non-finite value gets the default.
inline float usableKnobValue(Knob k, float v) noexcept
{
    return std::isfinite(v) ? v : knobDefault(k);
}

// The engine's settings from the knobs' values and the bypass switch: what one block runs with.
inline Effect::Settings effectSettings(const KnobValues& values, bool bypassed) noexcept
{
    const auto v = [&values](Knob k) { return usableKnobValue(k, values[(size_t)k]); };
    const Routing& routing = routingOf((int)v(Knob::routing));
    return {{v(Knob::depth), v(Knob::rateMod), v(Knob::feedbackMod), v(Knob::mixMod), routing.chorus,
             routing.side},
            {v(Knob::balance), v(Knob::delay), v(Knob::feedbackDelay), v(Knob::mixDelay), routing.side},
            routing.modulationFirst,
            bypassed};
}
} // namespace nimbrale
