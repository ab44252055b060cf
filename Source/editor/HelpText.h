#pragma once

#include <array>

// The words of the help page: drawn into its picture by the image generator, and read out to a
// screen reader from the page's text element.
namespace nimbrale
{
inline constexpr std::array<const char*, 4> helpParagraphs{{
    "The purple knob in the centre changes the effect mode and the routing: chorus or flanger, "
    "before or after the delay, or side by side on the left and the right.",
    "Click the small red circle in the centre of a control to turn it pink: the control then follows "
    "the input volume. The pink knobs that appear set how fast it goes up (ATTACK) and back down "
    "(RELEASE).",
    "Click again to turn the circle yellow: the control is then moved by the yellow LFO controls. "
    "LFO RATE sets how quickly it moves and LFO TO how far up it goes, which must lie above the "
    "control's position when it was red. A third click turns it back to red.",
    "Along the top: the QUILLMOTH logo opens our web site, SYNC shows the delay time as a note length "
    "at the host tempo, and BYPASS lets the sound pass through untouched.",
}};
inline constexpr const char* helpSiteLine = "quillmoth.example";
} // namespace nimbrale
