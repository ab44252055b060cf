/*
 * Pins down the plugin's parameters as a host and saved projects meet them: order, IDs, names,
 * kinds, ranges, defaults and rounding. Each test builds a fresh processor, so the defaults are
 * read before anything has changed them. The tables spell out the expected values instead of
 * taking them from the processor, so a change to a parameter has to be repeated here on purpose.
 * The last two tests write values through the helpers and read back what the parameter made of
 * them.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace nimbrale;
using namespace testutil;

// Position matters as well as content, because a host can address parameters by index; inserting
// one in the middle shifts those after it.
TEST(Parameters, HostSeesTwentyFourInTableOrderWithDisplayNames)
{
    NimbraleAudioProcessor p;
    const auto& params = p.getParameters();
    const std::vector<std::pair<const char*, const char*>> expected{
        {"depth", "Depth"},
        {"mixMod", "MixMod"},
        {"rateMod", "RateMod"},
        {"feedbackMod", "FeedbackMod"},
        {"depthInner", "DepthInner"},
        {"mixModInner", "MixModInner"},
        {"rateModInner", "RateModInner"},
        {"feedbackModInner", "FeedbackModInner"},
        {"balance", "Balance"},
        {"delay", "Delay"},
        {"feedbackDelay", "FeedbackDelay"},
        {"mixDelay", "MixDelay"},
        {"balanceInner", "BalanceInner"},
        {"delayInner", "DelayInner"},
        {"feedbackDelayInner", "FeedbackDelayInner"},
        {"mixDelayInner", "MixDelayInner"},
        {"routing", "Routing"},
        {"velocityAttack", "VelocityAttack"},
        {"velocityRelease", "VelocityRelease"},
        {"lfoAmount", "LfoAmount"},
        {"lfoRate", "LfoRate"},
        {"sync", "Sync"},
        {"bypass", "Bypass"},
        {"presets", "Presets"},
    };
    // Must hold before the loop, which uses the same index for both lists.
    ASSERT_EQ(params.size(), (int)expected.size());
    for (int i = 0; i < params.size(); ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(params[i]);
        ASSERT_NE(withId, nullptr);
        EXPECT_EQ(withId->getParameterID(), expected[(size_t)i].first) << i;
        // 100 is the longest name the caller accepts, far above the names listed, so none is
        // shortened.
        EXPECT_EQ(withId->getName(100), expected[(size_t)i].second) << i;
        // 0 is what JUCE gives a parameter ID created without a version hint.
        EXPECT_EQ(withId->getVersionHint(), 0);
    }
}

// Whole-number parameters share the float fields; their limits are small enough to be exact and
// are cast back to int for the comparison.
struct RangeRow
{
    const char* id;
    bool isFloat;
    float minimum, maximum, defaultValue;
};

TEST(Parameters, RangesKindsAndDefaults)
{
    // Defaults of innerFeedbackMod/balanceInner/bypass/presets follow the constructor's control state.
    const std::vector<RangeRow> rows{
        {"depth", true, 0.01f, 1.0f, 0.25f},
        {"mixMod", true, 0.01f, 1.0f, 0.35f},
        {"rateMod", true, 0.1f, 20.0f, 4.0f},
        {"feedbackMod", true, 0.01f, 0.98f, 0.1f},
        {"depthInner", false, 3, 6, 3},
        {"mixModInner", false, 3, 6, 3},
        {"rateModInner", false, 3, 6, 3},
        {"feedbackModInner", false, 3, 6, 4},
        {"balance", true, 0.01f, 1.0f, 0.1f},
        {"delay", true, 0.01f, 2.0f, 0.4f},
        {"feedbackDelay", true, 0.01f, 0.9f, 0.7f},
        {"mixDelay", true, 0.01f, 1.0f, 0.5f},
        {"balanceInner", false, 3, 6, 5},
        {"delayInner", false, 3, 6, 3},
        {"feedbackDelayInner", false, 3, 6, 3},
        {"mixDelayInner", false, 3, 6, 3},
        {"routing", false, 1, 8, 8},
        {"velocityAttack", false, 1, 100, 30},
        {"velocityRelease", false, 1, 100, 15},
        {"lfoAmount", false, 1, 100, 90},
        {"lfoRate", false, 1, 100, 30},
        {"sync", false, 0, 1, 0},
        {"bypass", false, 0, 1, 1},
        {"presets", false, 1, 10, 2},
    };
    NimbraleAudioProcessor p;
    for (const auto& row : rows)
    {
        auto* param = p.parameters.getParameter(row.id);
        ASSERT_NE(param, nullptr) << row.id;
        if (row.isFloat)
        {
            // The cast yields null if the parameter is of the other kind, so this checks the kind
            // as well as giving access to the range.
            auto* f = dynamic_cast<juce::AudioParameterFloat*>(param);
            ASSERT_NE(f, nullptr) << row.id;
            EXPECT_FLOAT_EQ(f->range.start, row.minimum) << row.id;
            EXPECT_FLOAT_EQ(f->range.end, row.maximum) << row.id;
            // The step of 0.01 and the linear skew are common to the float parameters, so they are
            // not table columns.
            EXPECT_FLOAT_EQ(f->range.interval, 0.01f) << row.id;
            EXPECT_FLOAT_EQ(f->range.skew, 1.0f) << row.id;
        }
        else
        {
            auto* i = dynamic_cast<juce::AudioParameterInt*>(param);
            ASSERT_NE(i, nullptr) << row.id;
            EXPECT_EQ(i->getRange().getStart(), (int)row.minimum) << row.id;
            EXPECT_EQ(i->getRange().getEnd(), (int)row.maximum) << row.id;
        }
        EXPECT_FLOAT_EQ(valueOf(p, row.id), row.defaultValue) << row.id;
    }
}

TEST(Parameters, FloatsSnapToTheirGridCountedFromTheMinimum)
{
    NimbraleAudioProcessor p;
    // From the minimum of 0.01, 0.256 is 24.6 steps of 0.01; that rounds to 25 steps and gives
    // 0.26.
    setValue(p, ParamID::depth, 0.256f);
    EXPECT_NEAR(valueOf(p, ParamID::depth), 0.26f, 1e-6f);
    // 4.005 lies about 390.5 steps above the minimum of 0.1, halfway between two grid points, and
    // the upper one, 4.01, is expected.
    setValue(p, ParamID::rateMod, 4.005f);
    EXPECT_NEAR(valueOf(p, ParamID::rateMod), 4.01f, 1e-5f);
    setNormalised(p, ParamID::depth, 0.0f);
    EXPECT_FLOAT_EQ(valueOf(p, ParamID::depth), 0.01f); // no outer control reaches zero
}

TEST(Parameters, IntNormalisationRoundsTiesToEven)
{
    NimbraleAudioProcessor p;
    // The range 3 to 6 spans 3, so a normalised value n stands for 3 + 3n before rounding: 0.1
    // gives 3.3 and so 3, 0.4 gives 4.2 and so 4, 0.6 gives 4.8 and so 5.
    const std::vector<std::pair<float, float>> inner{{0.1f, 3.0f}, {0.4f, 4.0f}, {0.6f, 5.0f}, {1.0f, 6.0f}};
    for (auto [normalised, expected] : inner)
    {
        setNormalised(p, ParamID::depthInner, normalised);
        EXPECT_EQ(valueOf(p, ParamID::depthInner), expected) << normalised;
    }
    // An exact tie: 1 + 0.5 * 9 is 5.5, which goes to the even neighbour, 6.
    setNormalised(p, ParamID::presets, 0.5f);
    EXPECT_EQ(valueOf(p, ParamID::presets), 6.0f);
}
