#pragma once

namespace nimbrale
{
// The oscillator's sine, sin(2 pi phase) as std::sin(6.2831855f * phase) gives it in glibc on
// x86-64 with FMA, for a run of phases. The engine's bits are those of that sine, on every
// system, without exception: the engine runs a replica of glibc's computation (the argument
// reduced and the polynomial evaluated in double, with the library's coefficients and the same
// roundings, its fused steps fused and nothing else), never the system's own sine:
// - where the processor has AVX2 and FMA (x86-64 since about 2013), four phases at a time and
//   the rest of a run one at a time, inline; on Linux after checking it against the library once
//   per process (the tests hold it to std::sin for every phase);
// - elsewhere (arm64, whose fused multiply-add is an instruction; an x86-64 without FMA; any
//   other processor), one phase at a time in portable C++, each fused step a std::fma, which
//   every conforming library rounds correctly. On arm64 each is one instruction. On an x86-64
//   without FMA (before about 2013) the library computes std::fma in software: measured on this
//   project's machine with glibc's software path forced (GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA
//   nimbrale-effect-bench --benchmark_filter=sine), 549 ns a phase against 1.4 ns four at a time
//   and 7.3 ns through the library's hardware fma: at one phase a sample, 2.6 % of a core per
//   instance at 48 kHz, for the same bits.
// The tests hold the portable form to the four-at-a-time form for every phase, and the engine's
// renders to stored hashes on Linux, on Windows under Wine, on arm64 under emulation and with
// the portable form forced (NIMBRALE_SINE=portable, a test switch).
class PhaseSine
{
public:
    using Run = void (*)(const float* phases, float* sines, int n) noexcept;

    // The form in use on this machine, chosen on the first call (not on the audio thread).
    static Run run() noexcept;

    // Each form, so that tests can compare them. oneAtATime() is the system library's sine;
    // fourAtATime() is the replica where the processor can run it (fourAtATimeAvailable()), the
    // library's sine elsewhere; portable() is the replica on any processor.
    static void oneAtATime(const float* phases, float* sines, int n) noexcept;
    static bool fourAtATimeAvailable() noexcept;
    // Whether the system library's sine is the one the replica copies (glibc).
    static bool libraryIsTheReference() noexcept;
    static void fourAtATime(const float* phases, float* sines, int n) noexcept;
    static void portable(const float* phases, float* sines, int n) noexcept;
    // Whether the environment asks for the portable form (NIMBRALE_SINE=portable).
    static bool portableForced() noexcept;
};
} // namespace nimbrale
