// The tail the plug-in reports against the tail the engine plays: after the input stops, the
// output must fall below -90 dBFS within the estimate, and the estimate must not be far longer
// than what is heard (a host would keep the track running for nothing).
#include "controls/Routings.h"
#include "dsp/Effect.h"
#include "dsp/TailLength.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace nimbrale;

namespace
{
struct RingOut
{
    int routing;
    float delaySeconds, feedbackDelay, feedbackMod, mix;
};

// A second-order high-pass at 20 Hz (Butterworth, bilinear): what is heard of the output. The
// delay's band-pass sits at 2 Hz, below hearing, and rings there long after the echoes die away.
struct Audible
{
    double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    explicit Audible(double fs)
    {
        const double k = std::tan(3.14159265358979 * 20.0 / fs), q = std::sqrt(0.5);
        const double norm = 1.0 / (1.0 + k / q + k * k);
        b0 = norm;
        b1 = -2.0 * norm;
        b2 = norm;
        a1 = 2.0 * (k * k - 1.0) * norm;
        a2 = (1.0 - k / q + k * k) * norm;
    }
    double operator()(double x) noexcept
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Seconds from the end of a full-scale noise burst to the last output sample above -90 dBFS, as
// heard (above 20 Hz) and all of it, rendering until `limit` seconds.
struct Measured
{
    double heard, all;
};
Measured measuredRingOut(const RingOut& r, double fs, double limit)
{
    const Routing& routing = routingOf(r.routing);
    const Effect::Settings s{{0.5f, 3.0f, r.feedbackMod, r.mix, routing.chorus, routing.side},
                             {0.5f, r.delaySeconds, r.feedbackDelay, r.mix, routing.side},
                             routing.modulationFirst,
                             false};
    Effect effect;
    effect.prepare(fs);
    constexpr int block = 512;
    std::vector<float> left(block), right(block);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const auto burst = (long)(0.05 * fs), end = burst + (long)(limit * fs);
    long lastLoud = burst, lastHeard = burst;
    Audible heardLeft(fs), heardRight(fs);
    for (long start = 0; start < end; start += block)
    {
        for (int i = 0; i < block; ++i)
        {
            const bool sounding = start + i < burst;
            left[(size_t)i] = sounding ? noise(rng) : 0.0f;
            right[(size_t)i] = sounding ? noise(rng) : 0.0f;
        }
        effect.process(left.data(), right.data(), block, s);
        for (int i = 0; i < block; ++i)
        {
            if (std::abs(left[(size_t)i]) > 3.2e-5f || std::abs(right[(size_t)i]) > 3.2e-5f)
                lastLoud = start + i;
            if (std::abs(heardLeft(left[(size_t)i])) > 3.2e-5 ||
                std::abs(heardRight(right[(size_t)i])) > 3.2e-5)
                lastHeard = start + i;
        }
    }
    return {(double)(lastHeard - burst) / fs, (double)(lastLoud - burst) / fs};
}
} // namespace

TEST(TailLength, TheEstimateCoversTheRingOutAndIsNotFarLonger)
{
    // routing, delay, delay feedback, modulation feedback, both mixes
    const RingOut rows[]{
        {1, 0.4f, 0.7f, 0.1f, 0.5f},   {4, 0.4f, 0.7f, 0.1f, 1.0f},  {8, 0.4f, 0.7f, 0.1f, 0.5f},
        {5, 0.3f, 0.9f, 0.01f, 1.0f},  {2, 0.1f, 0.9f, 0.9f, 1.0f},  {3, 1.2f, 0.3f, 0.5f, 0.5f},
        {7, 0.05f, 0.5f, 0.98f, 1.0f}, {6, 2.0f, 0.9f, 0.01f, 1.0f}, {1, 0.1f, 0.1f, 0.01f, 1.0f},
    };
    for (const auto& r : rows)
    {
        const double estimate =
            tailLengthSeconds(r.delaySeconds, r.feedbackDelay, r.feedbackMod, routingOf(r.routing).sided());
        const auto measured = measuredRingOut(r, 48000.0, estimate + 2.0);
        std::printf("routing %d delay %.2f fb %.2f fm %.2f: estimate %.2f s, heard %.2f s, all %.2f s\n",
                    r.routing, (double)r.delaySeconds, (double)r.feedbackDelay, (double)r.feedbackMod,
                    estimate, measured.heard, measured.all);
        EXPECT_LE(measured.heard, estimate) << "routing " << r.routing << ", delay " << r.delaySeconds;
        EXPECT_LE(estimate, 5.0 * measured.heard + 0.5)
            << "routing " << r.routing << ", delay " << r.delaySeconds;
    }
}
