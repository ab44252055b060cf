#pragma once

namespace nimbrale
{
// What gives the effect its sound, named once: both sections play by these, and the tail
// estimate that must agree with them reads them from here.
namespace voicing
{
// The modulation's delay range in seconds: the chorus sweeps from 5 to 30 ms, the flanger from
// 1 to 5 ms.
inline constexpr float chorusShortest = 0.005f, chorusLongest = 0.03f;
inline constexpr float flangerShortest = 0.001f, flangerLongest = 0.005f;

// The delay's output: half of it band-passed, half as it is, then made six times louder.
inline constexpr float filterBlend = 0.5f;
inline constexpr float delayOutputGain = 6.0f;

// With the sections side by side, the modulation's side takes twice the signal and the other a
// tenth of it (in the delay, these are the gains of the echoes crossing into each line).
inline constexpr float weightedSideGain = 2.0f;
inline constexpr float otherSideGain = 0.1f;
} // namespace voicing

// Which side a routing with the sections side by side gives the modulation (the delay has the
// other); a routing that chains them weights neither.
enum class ModulationSide
{
    none,
    left,
    right
};

// What one channel (0 left, 1 right) is under a routing's side.
enum class SideRole
{
    unweighted,
    weighted,
    other
};

constexpr SideRole roleOf(ModulationSide side, int channel) noexcept
{
    if (side == ModulationSide::none)
        return SideRole::unweighted;
    return (side == ModulationSide::left) == (channel == 0) ? SideRole::weighted : SideRole::other;
}

// The gain of a channel's crossing echoes, or of its wet signal, by its role.
constexpr float sideGain(SideRole role) noexcept
{
    return role == SideRole::weighted ? voicing::weightedSideGain
                                      : (role == SideRole::other ? voicing::otherSideGain : 1.0f);
}
} // namespace nimbrale
