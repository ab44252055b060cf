// An effect must fall silent after its input stops, and no finite input may turn into inf/NaN.
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

using namespace nimbrale;
using namespace testutil;

namespace
{
// Peak level in decibels relative to 1.0: 1.0 gives 0 and 0.001 gives -60. Zero has no logarithm,
// so it gets a finite -1000, far below every fixed limit used here.
double dBFS(float peak)
{
    return peak > 0.0f ? 20.0 * std::log10((double)peak) : -1000.0;
}

struct Settings
{
    const char* name;
    // The sign of feedbackDelay alone decides for all three: when it is negative, the other two
    // are not applied either, whatever they hold.
    float feedbackDelay, feedbackMod, delay; // < 0: leave the default
};

// Renders a unit impulse followed by `seconds` of silence; returns the peak level of each
// whole second of the output.
std::vector<double> impulseTail(double rate, int routing, const Settings& s, int seconds)
{
    NimbraleAudioProcessor p;
    setValue(p, ParamID::routing, (float)routing);
    if (s.feedbackDelay >= 0.0f)
    {
        setValue(p, ParamID::feedbackDelay, s.feedbackDelay);
        setValue(p, ParamID::feedbackMod, s.feedbackMod);
        setValue(p, ParamID::delay, s.delay);
    }
    p.prepareToPlay(rate, 4096);
    const int perSecond = (int)rate;
    juce::AudioBuffer<float> buffer(2, 4096);
    std::vector<double> levels;
    bool first = true;
    for (int second = 0; second < seconds; ++second)
    {
        float peak = 0.0f;
        for (int done = 0; done < perSecond;)
        {
            // Shortens the last block so that no block crosses into the next second. At 44100 that
            // is ten blocks of 4096 and one of 3140.
            const int n = std::min(4096, perSecond - done);
            // The last argument keeps the existing memory when the size changes. The old contents
            // are not preserved in any defined way, which is why clear follows.
            buffer.setSize(2, n, false, false, true);
            buffer.clear();
            if (first)
            {
                buffer.setSample(0, 0, 1.0f);
                buffer.setSample(1, 0, 1.0f);
                // The flag lives outside both loops, so the impulse is sent once per render, not
                // once per second.
                first = false;
            }
            process(p, buffer);
            peak = std::max({peak, buffer.getMagnitude(0, 0, n), buffer.getMagnitude(1, 0, n)});
            done += n;
        }
        levels.push_back(dBFS(peak));
    }
    return levels;
}
} // namespace

TEST(Silence, ImpulseDiesAwayInEveryRoutingAtEveryRate)
{
    const Settings defaults{"defaults", -1.0f, 0.0f, 0.0f};
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0})
        for (int routing = 1; routing <= 8; ++routing)
        {
            const auto levels = impulseTail(rate, routing, defaults, 24);
            // Index 19 is the twentieth second, from 19 s to 20 s after the impulse.
            EXPECT_LT(levels[19], -120.0) << "rate " << rate << " routing " << routing;
            // And it keeps falling: no floor that it settles on.
            EXPECT_LT(levels[23], levels[19] - 10.0) << "rate " << rate << " routing " << routing;
        }
}

TEST(Silence, MaximumFeedbackDiesAwayToo)
{
    // With a delay of 0.01 s the echoes come round about 100 times a second, at high settings of
    // both feedbacks.
    const Settings loud{"maximum feedback", 0.9f, 0.98f, 0.01f};
    for (double rate : {44100.0, 192000.0})
        for (int routing : {1, 4, 5, 8})
        {
            const auto levels = impulseTail(rate, routing, loud, 32);
            EXPECT_LT(levels[29], -100.0) << "rate " << rate << " routing " << routing;
            // Asks only for a further fall, not for a set number of decibels as in the test above.
            EXPECT_LT(levels[31], levels[29]) << "rate " << rate << " routing " << routing;
        }
}

TEST(Silence, HugeFiniteInputGivesFiniteOutput)
{
    for (int routing = 1; routing <= 8; ++routing)
    {
        NimbraleAudioProcessor p;
        setValue(p, ParamID::routing, (float)routing);
        setValue(p, ParamID::feedbackDelay, 0.9f);
        setValue(p, ParamID::feedbackMod, 0.98f);
        setValue(p, ParamID::delay, 0.01f);
        p.prepareToPlay(48000.0, 512);
        juce::AudioBuffer<float> buffer(2, 512);
        // Counted over the run and checked once, so a failure gives one message per routing
        // instead of one per sample.
        int nonFinite = 0;
        for (int block = 0; block < 400; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    float x = 0.0f;
                    // Three kinds of input, then silence. Blocks 0 to 19 flip sign at each sample;
                    // from 20 to 99 every tenth block is a burst, equal in both channels, and the
                    // others hold opposite extremes, so that even left minus right would overflow
                    // a float. Blocks 100 to 399 are silent, which gives anything non-finite
                    // stored in the feedback paths time to come out.
                    if (block < 20)
                        x = (i % 2 == 0 ? 1.0f : -1.0f) * FLT_MAX; // alternating largest floats
                    else if (block < 100 && (block % 10) == 0)
                        x = 1.0e30f; // bursts
                    else if (block < 100)
                        x = ch == 0 ? FLT_MAX : -FLT_MAX;
                    buffer.setSample(ch, i, x);
                }
            process(p, buffer);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    nonFinite += std::isfinite(buffer.getSample(ch, i)) ? 0 : 1;
        }
        EXPECT_EQ(nonFinite, 0) << "routing " << routing;
        // The published input level must be at most 1000, although the input reached about 3.4e38.
        EXPECT_LE(p.inputLevel.load(), 1000.0f);
    }
}
