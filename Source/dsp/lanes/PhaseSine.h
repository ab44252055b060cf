#pragma once

namespace nimbrale
{
// The oscillator's sine, sin(2 pi phase) as std::sin(6.2831855f * phase) gives it, for a run of
// phases. Where the system's single-precision sine is the one below (x86-64 glibc on a processor
// with AVX2 and FMA), the same computation is done four phases at a time, inline, with the same
// roundings; everywhere else std::sin is called for each phase.
class PhaseSine
{
public:
    using Run = void (*)(const float* phases, float* sines, int n) noexcept;

    // The form in use on this machine, chosen on the first call (not on the audio thread) after
    // checking the four-at-a-time form against std::sin across the whole phase range.
    static Run run() noexcept;

    // Each form, so that tests can compare them. fourAtATime() is std::sin's replica where the
    // processor can run it (fourAtATimeAvailable()), oneAtATime() elsewhere.
    static void oneAtATime(const float* phases, float* sines, int n) noexcept;
    static bool fourAtATimeAvailable() noexcept;
    static void fourAtATime(const float* phases, float* sines, int n) noexcept;
};
} // namespace nimbrale
