#pragma once

namespace nimbrale
{
// The oscillator's sine, sin(2 pi phase) as std::sin(6.2831855f * phase) gives it in glibc on
// x86-64, for a run of phases. The engine's bits are those of that sine, on every system:
// - where the processor has AVX2 and FMA, the engine runs a replica of glibc's computation (four
//   phases at a time, the rest of a run one at a time, with the same roundings), inline: on
//   Linux after checking it against the library once per process; on Windows, where the C
//   library's sine is another one, without that check, so that a project bounces the same on
//   both systems (the tests hold the replica to std::sin for every phase on Linux, and the
//   engine's renders to stored hashes on both);
// - on a processor without AVX2 and FMA (before about 2013), on either system, the engine calls
//   the system library's std::sin for each phase. It sounds the same, but its bits are the
//   library's: glibc's sine for such processors on Linux, the C runtime's on Windows.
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
    // Whether the system library's sine is the one the replica copies (glibc).
    static bool libraryIsTheReference() noexcept;
    static void fourAtATime(const float* phases, float* sines, int n) noexcept;
};
} // namespace nimbrale
