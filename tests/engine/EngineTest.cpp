#include "dsp/BandPass.h"
#include "dsp/DelaySection.h"
#include "dsp/ModulationSection.h"
#include "dsp/lanes/PhaseSine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

using namespace nimbrale;

namespace
{
// Fixes the rate at 4 Hz and the feedback at 0.1. A test that needs others changes the returned
// settings.
ModulationSection::Settings modSettings(float depth, float mix, bool chorus,
                                        ModulationSide side = ModulationSide::none)
{
    return {depth, 4.0f, 0.1f, mix, chorus, side};
}

DelaySection::Settings delaySettings(float balance, float seconds, float feedback, float mix,
                                     ModulationSide side = ModulationSide::none)
{
    return {balance, seconds, feedback, mix, side};
}
} // namespace

// The modulation line holds two seconds (2 * 44100 = 88200) and the delay line five seconds plus
// one sample (5 * 44100 + 1 = 220501).
TEST(Preparation, LineLengthsFollowTheSampleRate)
{
    struct Row
    {
        double fs;
        int modLength, delayLength;
    };
    for (const auto& r :
         std::vector<Row>{{44100.0, 88200, 220501}, {48000.0, 96000, 240001}, {96000.0, 192000, 480001}})
    {
        ModulationSection m;
        DelaySection d;
        m.prepare(r.fs);
        d.prepare(r.fs);
        EXPECT_EQ(m.lineLength(), r.modLength) << r.fs;
        EXPECT_EQ(d.lineLength(), r.delayLength) << r.fs;
        EXPECT_EQ((int)m.leftLine().size(), r.modLength);
        // The delay section keeps both sides in one vector, hence twice the length. The modulation
        // section has a vector for each side.
        EXPECT_EQ((int)d.lines().size(), 2 * r.delayLength);
    }
    // Five seconds at this rate would give -24, but a line never gets shorter than one sample.
    EXPECT_EQ(DelaySection::lengthFor(-5.0), 1);
}

TEST(Preparation, GrowingTheRateClearsAndRewinds)
{
    ModulationSection m;
    DelaySection d;
    m.prepare(44100.0);
    d.prepare(44100.0);
    std::vector<float> l(1000, 0.5f), r(1000, -0.5f);
    // Both sections run first, so that the lines, the write positions and the phase have something
    // to clear.
    m.process(l.data(), r.data(), 1000, modSettings(0.5f, 0.5f, true));
    d.process(l.data(), r.data(), 1000, delaySettings(0.5f, 0.01f, 0.5f, 0.5f));
    m.prepare(96000.0);
    d.prepare(96000.0);
    EXPECT_EQ(m.lineLength(), 192000);
    EXPECT_EQ(d.lineLength(), 480001);
    EXPECT_EQ(m.writePosition(), 0);
    EXPECT_EQ(d.writePosition(), 0);
    EXPECT_EQ(m.phase(), 0.0f);
    for (const auto* line : {&m.leftLine(), &m.rightLine(), &d.lines()})
        for (float x : *line)
            ASSERT_EQ(x, 0.0f);
}

TEST(ModulationSection, RestingAndExtremeDelays)
{
    // With the sine at 0 the depth has no effect: the flanger rests at 3 ms (144 samples) and the
    // chorus at 17.5 ms (840). The exact comparisons also pin the rounding, so reordering the
    // arithmetic can fail them.
    EXPECT_EQ(ModulationSection::delaySamples(0.7f, 0.0f, false, 48000.0), 144.0f);
    EXPECT_EQ(ModulationSection::delaySamples(0.3f, 0.0f, true, 48000.0), 839.99994f);
    // At full depth the chorus sweeps from 5 to 30 ms and the flanger from 1 to 5 ms. Each resting
    // delay is the middle of its range: (240 + 1440) / 2 = 840 and (48 + 240) / 2 = 144.
    EXPECT_NEAR(ModulationSection::delaySamples(1.0f, -1.0f, true, 48000.0), 240.0f, 1e-3f);
    EXPECT_NEAR(ModulationSection::delaySamples(1.0f, 1.0f, true, 48000.0), 1439.9999f, 1e-3f);
    EXPECT_NEAR(ModulationSection::delaySamples(1.0f, -1.0f, false, 48000.0), 48.0f, 1e-3f);
    EXPECT_NEAR(ModulationSection::delaySamples(1.0f, 1.0f, false, 48000.0), 240.0f, 1e-3f);
}

TEST(ModulationSection, ImpulseAfterPreparationComesBackAtTheRestingDelay)
{
    // Flanger at phase 0: exactly 144 samples at 48 kHz (the sweep barely moves in that time
    // at a slow rate, so the interpolation keeps almost all of it on one sample).
    ModulationSection m;
    m.prepare(48000.0);
    std::vector<float> l(400, 0.0f), r(400, 0.0f);
    l[0] = 1.0f;
    auto s = modSettings(0.01f, 1.0f, false);
    // In 144 samples the phase moves 0.1 / 48000 * 144 = 0.0003 of a cycle. The low feedback keeps
    // the later repeats well below the first.
    s.rate = 0.1f;
    s.feedback = 0.01f;
    m.process(l.data(), r.data(), 400, s);
    // Starting at 0 means that a silent output leaves the peak at 0 and fails the test.
    int peak = 0;
    for (int i = 1; i < 400; ++i)
        if (std::fabs(l[(size_t)i]) > std::fabs(l[(size_t)peak]))
            peak = i;
    EXPECT_EQ(peak, 144);
    EXPECT_GT(l[144], 0.95f);
    for (float x : r)
        EXPECT_EQ(x, 0.0f); // nothing crosses to the other side
}

TEST(ModulationSection, MixRows)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> inL(2048), inR(2048);
    for (size_t i = 0; i < inL.size(); ++i)
    {
        inL[i] = dist(rng);
        inR[i] = dist(rng);
    }

    // m = 0, no side flag: the input passes unchanged while the lines fill.
    {
        ModulationSection m;
        m.prepare(48000.0);
        auto l = inL, r = inR;
        m.process(l.data(), r.data(), 2048, modSettings(0.5f, 0.0f, true));
        EXPECT_EQ(l, inL);
        EXPECT_EQ(r, inR);
        // The line is filled even though nothing of it is heard, so raising the mix later finds
        // signal there.
        EXPECT_NE(m.leftLine()[1000], 0.0f);
    }
    // m = 0 with the left flag: left is dry, right keeps a tenth of its wet signal.
    {
        ModulationSection wetOnly, flagged;
        wetOnly.prepare(48000.0);
        flagged.prepare(48000.0);
        auto wl = inL, wr = inR, fl = inL, fr = inR;
        // At full mix the output is the wet signal alone, which serves as the reference. That
        // works because the mix and the side flag do not change what the lines hold.
        wetOnly.process(wl.data(), wr.data(), 2048, modSettings(0.5f, 1.0f, true));
        flagged.process(fl.data(), fr.data(), 2048, modSettings(0.5f, 0.0f, true, ModulationSide::left));
        for (size_t i = 0; i < 2048; ++i)
        {
            ASSERT_EQ(fl[i], inL[i]);
            // An exact comparison, so the wet part must be scaled first and the dry part added
            // after, as in the section.
            ASSERT_EQ(fr[i], wr[i] * 0.1f + inR[i]) << i;
        }
    }
    // Both sides sweep together: a mono input gives identical sides.
    {
        ModulationSection m;
        m.prepare(44100.0);
        auto l = inL, r = inL;
        m.process(l.data(), r.data(), 2048, modSettings(1.0f, 0.6f, false));
        EXPECT_EQ(l, r);
    }
}

TEST(ModulationSection, RateFourCompletesACycleInTwelveThousandSamples)
{
    ModulationSection m;
    m.prepare(48000.0);
    std::vector<float> l(12000, 0.0f), r(12000, 0.0f);
    // One cycle is 48000 / 4 = 12000 samples. Stopping one short leaves the phase near 0.99992,
    // and two more samples bring it to about 0.00008. Stopping at exactly 12000 would let
    // accumulated rounding decide the side of the wrap.
    m.process(l.data(), r.data(), 11999, modSettings(0.5f, 0.5f, true));
    EXPECT_GT(m.phase(), 0.99f);
    m.process(l.data(), r.data(), 2, modSettings(0.5f, 0.5f, true));
    EXPECT_LT(m.phase(), 0.01f);
}

// The oscillator's phases and read positions are worked out ahead, several at a time; they must
// be the ones that one sample at a time gives, bit for bit, through wraps, the small phases after
// a wrap, and steps that fall exactly between two floats (65536 Hz, rate 3.908203125: the step
// is 1000.5 units of the last place above one half, so the phase's rounding alternates).
TEST(ModulationSection, SweepGivesTheOneSampleAtATimeReadPositions)
{
    struct Row
    {
        double fs;
        float rate, depth;
        bool chorus;
    };
    const Row rows[] = {
        {44100.0, 0.1f, 1.0f, true},   {48000.0, 4.0f, 0.5f, false},        {96000.0, 20.0f, 1.0f, false},
        {192000.0, 7.3f, 0.25f, true}, {65536.0, 3.908203125f, 1.0f, true}, {8000.0, 20.0f, 1.0f, false},
        {22050.0, 13.7f, 0.9f, true},  {48000.0, 36000.0f, 1.0f, true}, // a step of three quarters: a wrap
                                                                        // every other sample
    };
    const int counts[] = {64, 64, 13, 1, 64, 7, 3, 64, 40, 5}; // the line wraps within a run
    for (const auto& row : rows)
    {
        ModulationSection m;
        m.prepare(row.fs);
        const ModulationSection::Settings settings{row.depth, row.rate,   0.3f,
                                                   0.5f,      row.chorus, ModulationSide::none};
        // The kernel works out the read positions of a run ahead of its samples. The loop below
        // recomputes the same positions from its own phase and write position.
        ModulationSection::Kernel kernel(m, settings);
        const double step = (double)row.rate / row.fs;
        float phase = 0.0f;
        int at = 0;
        ReadTaps taps;
        // 2.5 seconds also exceed the two-second line, so the write position wraps at least once
        // in each row.
        const int total = (int)(row.fs * 2.5); // past a wrap at every rate but the lowest
        int wraps = 0;
        for (int done = 0, c = 0; done < total; done += counts[c], c = (c + 1) % (int)std::size(counts))
        {
            const int count = counts[c];
            // Fills taps for the coming run, which must then be stepped through in full before the
            // next sweep.
            kernel.sweep(taps, count);
            for (int i = 0; i < count; ++i)
            {
                // The engine's sine of this phase (the sine's own bits are the oscillator tests' matter).
                float sine = 0.0f;
                PhaseSine::run()(&phase, &sine, 1);
                // The read position uses the phase before it advances, so the first sample reads
                // at phase 0.
                const auto want = ModulationSection::tapFor(
                    at, ModulationSection::delaySamples(row.depth, sine, row.chorus, row.fs), m.lineLength());
                const auto got = taps[i];
                ASSERT_EQ(got.k, want.k) << row.fs << " " << row.rate << " at " << done + i;
                ASSERT_EQ(got.k1, want.k1) << row.fs << " " << row.rate << " at " << done + i;
                ASSERT_EQ(std::memcmp(&got.f, &want.f, sizeof(float)), 0)
                    << row.fs << " " << row.rate << " at " << done + i << ": " << got.f << " " << want.f;
                const float before = phase;
                // The sum is made in double and rounded to float once. Rounding the step to float
                // first would give other bits.
                phase = (float)((double)phase + step);
                // A phase of exactly 1 is kept and wraps one sample later. With a step of 0.75 it
                // runs 0, 0.75, 0.5, 0.25, 1, 0.75, so a test for 1 or more would break the match.
                if (phase > 1.0f)
                    phase -= 1.0f;
                wraps += phase < before;
                if (++at == m.lineLength())
                    at = 0;
                float l = 0.1f, r = -0.1f;
                // The samples are arbitrary, because the read positions do not depend on the
                // signal. The step is what moves the kernel on.
                kernel.step(l, r, got);
            }
        }
        // Hands the phase and the write position back to the section, where the checks below read
        // them.
        kernel.store();
        const float stored = m.phase();
        EXPECT_EQ(std::memcmp(&phase, &stored, sizeof(float)), 0) << row.fs << " " << row.rate;
        EXPECT_EQ(m.writePosition(), at);
        // The 0.1 Hz row covers a quarter of a cycle in 2.5 seconds and never wraps, so it is left
        // out.
        if (row.rate >= 1.0f)
        {
            EXPECT_GT(wraps, 1) << row.fs << " " << row.rate;
        }
    }
}

TEST(ModulationSection, ReadPositionThatRoundsUpToTheLengthWrapsToZero)
{
    // w - D is a tiny negative number: adding the length rounds to exactly the length.
    const int n = 96000;
    const float delay = 144.00002f;
    // Confirms the premise: 144 - 144.00002 is about -0.000015, while floats near 96000 are 0.0078
    // apart, so the small difference is lost. Unwrapped, the index would be one past the end of
    // the line.
    ASSERT_EQ((float)144 - delay + (float)n, (float)n);
    const auto tap = ModulationSection::tapFor(144, delay, n);
    EXPECT_EQ(tap.k, 0);
    EXPECT_EQ(tap.k1, 1);
    EXPECT_EQ(tap.f, 0.0f);
    // The other edge: the read falls on the last sample, and its neighbour for the interpolation
    // is the first.
    const auto last = ModulationSection::tapFor(0, 1.0f, n);
    EXPECT_EQ(last.k, n - 1);
    EXPECT_EQ(last.k1, 0);
}

TEST(DelaySection, ImpulseEchoesAlternateSides)
{
    const double fs = 48000.0;
    const float seconds = 0.015625f; // exactly 750 samples
    const int t = 750;
    const float b = 0.3f;
    DelaySection d;
    d.prepare(fs);
    // Four delays long, so the echoes at 750, 1500 and 2250 samples fit and the next one falls
    // just outside.
    std::vector<float> l(4 * t, 0.0f), r(4 * t, 0.0f);
    l[0] = 1.0f;
    d.process(l.data(), r.data(), 4 * t, delaySettings(b, seconds, 0.5f, 1.0f));
    EXPECT_EQ(l[0], 0.0f);
    // With b = 0.3 the echoes are 2.1 on the left, 0.525 on the right and 0.131 on the left again:
    // each a quarter of the one before at a feedback of 0.5, on the opposite side.
    EXPECT_NEAR(l[(size_t)t], 3.0f * (1 - b), 0.02f);
    EXPECT_NEAR(r[(size_t)t], 0.0f, 1e-6f);
    EXPECT_NEAR(r[(size_t)(2 * t)], 0.75f * (1 - b), 0.01f);
    EXPECT_NEAR(l[(size_t)(2 * t)], 0.0f, 1e-3f);
    EXPECT_NEAR(l[(size_t)(3 * t)], 0.1875f * (1 - b), 0.005f);
    EXPECT_NEAR(l[(size_t)t - 1], 0.0f, 1e-3f);
    EXPECT_NEAR(l[(size_t)t + 1], 0.0f, 0.01f);
}

TEST(DelaySection, SideFlagMakesOneCrossingTwentyTimesStronger)
{
    const float seconds = 0.015625f;
    const int t = 750;
    // Puts an impulse on one side and returns the second echo, at 1500 samples, from the other
    // side. By then the signal has crossed over once, so the value measures that crossing's
    // strength.
    auto secondEcho = [&](bool impulseLeft)
    {
        DelaySection d;
        d.prepare(48000.0);
        std::vector<float> l(3 * t, 0.0f), r(3 * t, 0.0f);
        (impulseLeft ? l : r)[0] = 1.0f;
        d.process(l.data(), r.data(), 3 * t, delaySettings(0.5f, seconds, 0.5f, 1.0f, ModulationSide::left));
        return impulseLeft ? r[(size_t)(2 * t)] : l[(size_t)(2 * t)];
    };
    const float leftToRight = secondEcho(true);
    const float rightToLeft = secondEcho(false);
    // With the left flag set, the crossing from right to left is the strong one.
    EXPECT_NEAR(rightToLeft / leftToRight, 20.0f, 0.05f);
}

TEST(DelaySection, DryOutputIsAboutThreeTimesTheBalancedInput)
{
    DelaySection d;
    d.prepare(48000.0);
    std::vector<float> l(256, 0.5f), r(256, 0.5f);
    // The delay of 0.4 s is 19200 samples, so no echo can reach these 256. At balance 0.5 each
    // side gets 3 * 0.5 = 1.5 times its input, here 0.75.
    d.process(l.data(), r.data(), 256, delaySettings(0.5f, 0.4f, 0.01f, 0.0f));
    EXPECT_NEAR(l[200], 1.5f * 0.5f, 0.01f);
    EXPECT_NEAR(r[200], 1.5f * 0.5f, 0.01f);
}

TEST(DelaySection, TenMillisecondsAt44kReadsWholeSamples)
{
    DelaySection d;
    d.prepare(44100.0);
    std::vector<float> l(600, 0.0f), r(600, 0.0f);
    l[0] = 1.0f;
    // The float 0.01 lies slightly below 0.01, and the product 440.99999 rounds to 441 as a float.
    // A fraction left over would spread the echo to a neighbour. Balance 0 gives the left side the
    // full factor of 3.
    d.process(l.data(), r.data(), 600, delaySettings(0.0f, 0.01f, 0.0f, 1.0f));
    EXPECT_NEAR(l[441], 3.0f, 0.02f);
    EXPECT_NEAR(l[440], 0.0f, 1e-4f);
    EXPECT_NEAR(l[442], 0.0f, 1e-3f);
}

TEST(DelaySection, WriteIndexWrapsAtFiveSecondsPlusOne)
{
    DelaySection d;
    // A rate of 1000 keeps the line short: 5 * 1000 + 1 = 5001 samples, with 5000 as the last
    // index.
    d.prepare(1000.0);
    ASSERT_EQ(d.lineLength(), 5001);
    std::vector<float> l(5001, 0.0f), r(5001, 0.0f);
    d.process(l.data(), r.data(), 5000, delaySettings(0.5f, 0.1f, 0.5f, 0.5f));
    EXPECT_EQ(d.writePosition(), 5000);
    // Two samples take the position from 5000 to 0 and then to 1.
    d.process(l.data(), r.data(), 2, delaySettings(0.5f, 0.1f, 0.5f, 0.5f));
    EXPECT_EQ(d.writePosition(), 1);
}

TEST(DelaySection, ZeroDelayPassesInputAndLeavesLines)
{
    DelaySection d;
    d.prepare(48000.0);
    std::vector<float> l(64, 0.25f), r(64, -0.5f);
    d.process(l.data(), r.data(), 64, delaySettings(0.5f, 0.0f, 0.5f, 0.5f));
    for (size_t i = 0; i < 64; ++i)
    {
        EXPECT_EQ(l[i], 0.25f);
        EXPECT_EQ(r[i], -0.5f);
    }
    // The line still reads zero, so a zero delay skips writing as well as mixing.
    EXPECT_EQ(d.sample(0, 10), 0.0f);
    std::vector<float> nl(64, 0.25f), nr(64, 0.25f);
    // A NaN delay counts as no delay. If it reached the read position, it could not be turned into
    // a valid index.
    d.process(nl.data(), nr.data(), 64, delaySettings(0.5f, std::nanf(""), 0.5f, 0.5f));
    EXPECT_EQ(nl[5], 0.25f);
}

// process() reads the line the short way when every read lies in range; the general per-sample
// path must give the same bits, at the range's edges too.
// process() takes the short way for a delay in range, with its read positions found ahead in runs
// (blocks of 257 end in a short run); the general step must give the same samples.
TEST(DelaySection, ShortReadPathGivesTheGeneralPathsSamples)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (const double fs : {44100.0, 48000.0, 96000.0})
    {
        const float length = (float)DelaySection::lengthFor(fs);
        // The delays cover zero, less than a sample, the last position of the line, one sample
        // beyond it, and a negative value, so both sides of the short path's range are tried.
        for (const float seconds :
             {0.0f, 1e-7f, 0.01f, 0.4f, 1.99f, 4.99999f, 5.0f, (length - 1.0f) / (float)fs,
              length / (float)fs, 1.5f / (float)fs, -1e-6f})
        {
            DelaySection fast, general;
            fast.prepare(fs);
            general.prepare(fs);
            const auto settings = delaySettings(0.3f, seconds, 0.8f, 0.6f);
            // 2000 blocks of 257 are 514000 samples, more than the longest line (480001 at 96
            // kHz), so the write position wraps at each rate.
            for (int block = 0; block < 2000; ++block)
            {
                std::vector<float> l(257), r(257);
                for (size_t i = 0; i < l.size(); ++i)
                    l[i] = noise(rng), r[i] = noise(rng);
                auto gl = l, gr = r;
                fast.process(l.data(), r.data(), (int)l.size(), settings);
                // Built anew for each block, as the general section carries its state between
                // blocks. Without the store() below, each block would start from the old position.
                DelaySection::Kernel kernel(general, settings);
                for (size_t i = 0; i < gl.size(); ++i)
                    kernel.step(gl[i], gr[i]);
                kernel.store();
                ASSERT_EQ(0, std::memcmp(l.data(), gl.data(), l.size() * sizeof(float)))
                    << fs << " " << seconds;
                ASSERT_EQ(0, std::memcmp(r.data(), gr.data(), r.size() * sizeof(float)))
                    << fs << " " << seconds;
            }
        }
    }
}

TEST(BandPass, CoefficientsAreTheConstantPeakGainDesign)
{
    BandPass f;
    f.setup(48000.0);
    // The centre frequency is 2 Hz, so at 48 kHz omega is about 0.00026 and k about 0.000013.
    const double omega = 2.0 * 3.141592653589793 * 2.0 / 48000.0;
    const double k = std::tan(omega / 20.0);
    EXPECT_DOUBLE_EQ(f.b0, k / (1 + k));
    EXPECT_DOUBLE_EQ(f.b2, -k / (1 + k));
    EXPECT_DOUBLE_EQ(f.a1, -2.0 * std::cos(omega) / (1 + k));
    EXPECT_DOUBLE_EQ(f.a2, (1 - k) / (1 + k));
    // The sum equals 2 * (1 - cos(omega)) / (1 + k), about 7e-8. Floats just above 1 are 1.2e-7
    // apart, so single-precision coefficients could lose it. This is why they are compared as
    // doubles.
    EXPECT_GT(1.0 + f.a1 + f.a2, 0.0); // pole strictly inside the unit circle
}

TEST(BandPass, StaysBoundedUnderMinutesOfLoudInputAtEveryRate)
{
    for (double fs : {44100.0, 48000.0, 96000.0, 176400.0, 192000.0, 100044.0})
    {
        BandPass f;
        f.setup(fs);
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        const long total = (long)(fs * 120.0);
        float worst = 0.0f;
        for (long i = 0; i < total; ++i)
        {
            // Loud noise plus a full-scale DC offset for the first half.
            const float x = dist(rng) + (i < total / 2 ? 1.0f : 0.0f);
            worst = std::max(worst, std::fabs(f.process(x)));
        }
        EXPECT_LT(worst, 1.5f) << fs;
        // After the input stops, it rings down.
        float tail = 0.0f;
        // The output decays by about exp(-0.63) per second whatever the rate, so 20 seconds leave
        // a few millionths of it. The loop keeps the last sample, not the largest.
        for (long i = 0; i < (long)(fs * 20.0); ++i)
            tail = std::fabs(f.process(0.0f));
        EXPECT_LT(tail, 1e-3f) << fs;
    }
}

#include "dsp/DivisionLabel.h"
#include "controls/Readouts.h"

TEST(DivisionLabel, LongDivisionsAndNaN)
{
    // A whole note is four beats, and at 120 beats a minute a beat lasts 0.5 s.
    const float v = wholeNoteSeconds(120.0);
    ASSERT_EQ(v, 2.0f);
    // The delays are 1.25, 5.5, 11.5 and 15 whole notes, each landing on the next longer label.
    EXPECT_STREQ(divisionLabels[(size_t)chooseDivisionLabel(2.5f, v)], "x4");
    EXPECT_STREQ(divisionLabels[(size_t)chooseDivisionLabel(11.0f, v)], "x8");
    EXPECT_STREQ(divisionLabels[(size_t)chooseDivisionLabel(23.0f, v)], "x16");
    EXPECT_STREQ(divisionLabels[(size_t)chooseDivisionLabel(30.0f, v)], "x32");
    // NaN and a negative tempo end at the label for the longest delays. The result is used as an
    // array index, so even these inputs must give a valid one.
    EXPECT_STREQ(divisionLabels[(size_t)chooseDivisionLabel(std::nanf(""), v)], "x32");
    EXPECT_STREQ(divisionLabels[(size_t)chooseDivisionLabel(0.5f, wholeNoteSeconds(-10.0))], "x32");
}

// The band-pass's tan and cos are the engine's own, the same bits on every system. On Linux they
// equal glibc's (correctly rounded) at every whole sample rate from 8 kHz to 768 kHz and the
// odd ones hosts use; everywhere (Windows under Wine, arm64 under emulation), the coefficients
// equal bit patterns stored here, made on Linux.
TEST(BandPass, CoefficientsAreTheSameBitsOnEverySystem)
{
    struct Stored
    {
        double rate;
        std::uint64_t b0, a1, a2;
    };
    // NIMBRALE_PRINT_COEFFICIENTS=1 prints this table.
    const Stored table[] = {
#include "../fixtures/BandPassCoefficients.inc"
    };
    auto bitsOf = [](double v)
    {
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    const bool print = std::getenv("NIMBRALE_PRINT_COEFFICIENTS") != nullptr;
    for (const auto& s : table)
    {
        BandPass f;
        f.setup(s.rate);
        if (print)
            std::printf("    {%.17g, 0x%016llxull, 0x%016llxull, 0x%016llxull},\n", s.rate,
                        (unsigned long long)bitsOf(f.b0), (unsigned long long)bitsOf(f.a1),
                        (unsigned long long)bitsOf(f.a2));
        EXPECT_EQ(bitsOf(f.b0), s.b0) << s.rate;
        EXPECT_EQ(bitsOf(f.a1), s.a1) << s.rate;
        EXPECT_EQ(bitsOf(f.a2), s.a2) << s.rate;
        EXPECT_EQ(bitsOf(f.b2), bitsOf(-f.b0)) << s.rate;
    }
#if defined(__GLIBC__) && defined(__x86_64__)
    int differing = 0;
    for (int rate = 8000; rate <= 768000; ++rate)
    {
        const double omega = 2.0 * 3.141592653589793 * 2.0 / rate;
        const double x = std::fmin(omega / 10.0, 0.99 * 3.141592653589793) / 2.0;
        if ((tanOfSmall(x) != std::tan(x) || cosOfSmall(omega) != std::cos(omega)) && ++differing <= 5)
            ADD_FAILURE() << "the engine's tan or cos differs from the library's at " << rate << " Hz";
    }
    EXPECT_EQ(differing, 0);
#endif
}
