#pragma once

#include "dsp/Voicing.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace nimbrale
{
// The eight routings of the two sections, and everything that depends on which one is chosen.
struct Routing
{
    int value;               // the routing parameter's value
    const char* label;       // as the editor names it
    const char* description; // as the editor's status line describes it
    std::uint32_t colour;    // ARGB of the editor's routing texts
    bool chorus;             // the modulation in its chorus range (otherwise the flanger's)
    bool modulationFirst;    // the modulation runs before the delay (otherwise after it)
    ModulationSide side;     // the side the modulation weights, if the sections are side by side

    // A weighted side makes the echoes cross between two gains (see voicing).
    constexpr bool sided() const noexcept { return side != ModulationSide::none; }
};

inline constexpr std::uint32_t chorusColour = 0xFFFF0000, flangerColour = 0xFFFF3399;

// clang-format off
inline constexpr std::array<Routing, 8> routingTable{{
    // value label           description                        colour         chorus first  side
    {1, "MOD1:DELAY",   "CHORUS GOING INTO DELAY",          chorusColour,  true,  true,  ModulationSide::none},
    {2, "MOD2:DELAY",   "FLANGER GOING INTO DELAY",         flangerColour, false, true,  ModulationSide::none},
    {3, "DELAY:MOD1",   "DELAY GOING INTO CHORUS",          chorusColour,  true,  false, ModulationSide::none},
    {4, "DELAY:MOD2",   "DELAY GOING INTO FLANGER",         flangerColour, false, false, ModulationSide::none},
    {5, "MOD1L/DELAYR", "CHORUS ON LEFT, DELAY ON RIGHT",   chorusColour,  true,  true,  ModulationSide::left},
    {6, "MOD2L/DELAYR", "FLANGER ON LEFT, DELAY ON RIGHT",  flangerColour, false, false, ModulationSide::left},
    {7, "DELAYL/MOD1R", "DELAY ON LEFT, CHORUS ON RIGHT",   chorusColour,  true,  true,  ModulationSide::right},
    {8, "DELAYL/MOD2R", "DELAY ON LEFT, FLANGER ON RIGHT",  flangerColour, false, false, ModulationSide::right},
}};
// clang-format on

// The routing of a parameter value; anything outside 1..7 reads as 8 (the parameter itself only
// holds 1..8).
constexpr const Routing& routingOf(int value) noexcept
{
    return routingTable[(std::size_t)((value >= 1 && value <= 7) ? value - 1 : 7)];
}
} // namespace nimbrale
