#pragma once

#include <array>

namespace nimbrale
{
// The labels the delay readout shows while tempo sync is on.
inline constexpr std::array<const char*, 10> divisionLabels{"1/32", "1/16", "1/8", "1/4", "1/2",
                                                            "1/1",  "x4",   "x8",  "x16", "x32"};

// Index into divisionLabels for a delay time d (seconds), given the length of a whole note in
// seconds v. The first division whose threshold (1.5 x its length, each computed as the sum of
// two float products) lies strictly above d wins; otherwise (and for NaN d, or v <= 0) "x32".
int chooseDivisionLabel(float delaySeconds, float v) noexcept;

// Whole-note length in seconds for a tempo in beats per minute; 0 for a tempo of 0 or less.
float wholeNoteSeconds(double bpm) noexcept;
} // namespace nimbrale
