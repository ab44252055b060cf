#pragma once

#include "controls/Knobs.h"

#include <cstddef>
#include <optional>

namespace nimbrale
{
// How the control state is written into the parameters that carry it (and so into the saved
// state), and how it is read back: both directions in one place.
struct StoredEncoding
{
    // A control's link: 3 red, 4 pink, 5 yellow (and any other text); reading, anything but
    // 3, 4 and 5 leaves the link as it is.
    static constexpr int ofLinkMode(LinkMode mode) noexcept
    {
        return mode == LinkMode::red ? 3 : (mode == LinkMode::pink ? 4 : 5);
    }
    static constexpr std::optional<LinkMode> linkModeOf(int stored) noexcept
    {
        switch (stored)
        {
            case 3:
                return LinkMode::red;
            case 4:
                return LinkMode::pink;
            case 5:
                return LinkMode::yellow;
            default:
                return std::nullopt;
        }
    }

    // The bypass parameter says whether the effect is active: 1 active, 0 bypassed.
    static constexpr int ofBypassed(bool bypassed) noexcept { return bypassed ? 0 : 1; }
    static constexpr bool bypassedOf(int stored) noexcept { return stored == 0; }

    static constexpr int ofSync(bool sync) noexcept { return sync ? 1 : 0; }
    static constexpr bool syncOf(int stored) noexcept { return stored != 0; }

    // The preset number travels as the normalised value index / 10, which the parameter (1 to
    // 10) rounds: 1 -> 2, 2 -> 3, 3 -> 4, 4 -> 5, 5 and 6 -> 6, then itself. Read back, a number
    // below 6 is one more than the preset's; a stored 6 reads as 6 (the reader keeps preset 5
    // when 6 is what preset 5 wrote).
    static constexpr double normalisedOfPresetIndex(int index) noexcept { return (double)index / 10.0; }
    static constexpr int presetIndexOf(int stored) noexcept { return stored < 6 ? stored - 1 : stored; }

    // The link a control has before anything is loaded: its parameter's default, read as a
    // restore reads it. The parameter table is the one place that says it.
    static constexpr LinkMode defaultLinkMode(Control c) noexcept
    {
        const char* id = controlTable[(std::size_t)c].innerId;
        for (const auto& spec : parameterTable)
            if (sameText(spec.id, id))
                return linkModeOf((int)spec.defaultValue).value_or(LinkMode::other);
        return LinkMode::other;
    }
    static constexpr bool everyDefaultLinkIsAColour() noexcept
    {
        for (int c = 0; c < numControls; ++c)
            if (defaultLinkMode((Control)c) == LinkMode::other)
                return false;
        return true;
    }
};
static_assert(StoredEncoding::everyDefaultLinkIsAColour());
} // namespace nimbrale
