#pragma once

namespace nimbrale
{
// Index into divisionLabels for a delay time d (seconds), given the length of a whole note in
// seconds v. The first division whose threshold (1.5 x its length, each computed as the sum of
// two float products) lies strictly above d wins; otherwise (and for NaN d, or v <= 0) "x32".
int chooseDivisionLabel(float delaySeconds, float v) noexcept;

// Whole-note length in seconds for a tempo in beats per minute; 0 for a tempo of 0 or less.
float wholeNoteSeconds(double bpm) noexcept;
} // namespace nimbrale
