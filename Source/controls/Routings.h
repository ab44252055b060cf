#pragma once

#include <array>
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
    bool modulationOnLeft;   // the weighted side: the modulation on the left, the delay on the right
    bool modulationOnRight;  // the weighted side: the delay on the left, the modulation on the right

    // A weighted side makes the echoes cross between gains of 2 and 0.1.
    constexpr bool sided() const noexcept { return modulationOnLeft || modulationOnRight; }
};

inline constexpr std::uint32_t chorusColour = 0xFFFF0000, flangerColour = 0xFFFF3399;

// clang-format off
inline constexpr std::array<Routing, 8> routingTable{{
    // value label           description                        colour         chorus first  left   right
    {1, "MOD1:DELAY",   "CHORUS GOING INTO DELAY",          chorusColour,  true,  true,  false, false},
    {2, "MOD2:DELAY",   "FLANGER GOING INTO DELAY",         flangerColour, false, true,  false, false},
    {3, "DELAY:MOD1",   "DELAY GOING INTO CHORUS",          chorusColour,  true,  false, false, false},
    {4, "DELAY:MOD2",   "DELAY GOING INTO FLANGER",         flangerColour, false, false, false, false},
    {5, "MOD1L/DELAYR", "CHORUS ON LEFT, DELAY ON RIGHT",   chorusColour,  true,  true,  true,  false},
    {6, "MOD2L/DELAYR", "FLANGER ON LEFT, DELAY ON RIGHT",  flangerColour, false, false, true,  false},
    {7, "DELAYL/MOD1R", "DELAY ON LEFT, CHORUS ON RIGHT",   chorusColour,  true,  true,  false, true},
    {8, "DELAYL/MOD2R", "DELAY ON LEFT, FLANGER ON RIGHT",  flangerColour, false, false, false, true},
}};
// clang-format on

// The routing of a parameter value; anything outside 1..7 reads as 8 (the parameter itself only
// holds 1..8).
constexpr const Routing& routingOf(int value) noexcept
{
    return routingTable[(size_t)((value >= 1 && value <= 7) ? value - 1 : 7)];
}
} // namespace nimbrale
