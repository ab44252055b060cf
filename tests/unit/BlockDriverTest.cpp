/*
 * Runs the processor block by block and compares audio, texts, flags and meter with separately run
 * sections, a plain reference meter, a second processor or fixed values. Prepared joins a
 * processor with a play head, so a test can set the tempo and parameters, process blocks and read
 * what was published. Where audio is compared sample by sample the match is exact, so even an
 * inaudible change in the order of arithmetic can fail a test.
 */
#include "TestHelpers.h"
#include "dsp/DelaySection.h"
#include "dsp/InputMeter.h"
#include "dsp/ModulationSection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

using namespace nimbrale;
using namespace testutil;

namespace
{
// The fixed seed repeats the same samples on each call, channel after channel. Standard libraries
// may draw different numbers from it, so tests compare with a computed reference and not with
// stored samples.
juce::AudioBuffer<float> noise(int channels, int samples, unsigned seed = 1)
{
    juce::AudioBuffer<float> b(channels, samples);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.8f, 0.8f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample(c, i, dist(rng));
    return b;
}

struct Prepared
{
    explicit Prepared(double fs = 48000.0)
    {
        p.setPlayHead(&head);
        p.prepareToPlay(fs, 512);
    }
    // Declared before the processor, so destroyed after it: the processor holds a pointer to this
    // play head. For the same reason a Prepared must not be copied or moved.
    FixedPlayHead head;
    NimbraleAudioProcessor p;
};
} // namespace

TEST(BlockDriver, EveryRoutingRunsItsSectionsInTableOrderWithItsFlags)
{
    // The facts of each routing, written out here so that a mistake in the processor's own table
    // shows.
    struct Row
    {
        int routing;
        bool modulationFirst, chorus;
        ModulationSide side;
    };
    constexpr auto none = ModulationSide::none, left = ModulationSide::left, right = ModulationSide::right;
    const std::vector<Row> rows{
        {1, true, true, none}, {2, true, false, none},  {3, false, true, none}, {4, false, false, none},
        {5, true, true, left}, {6, false, false, left}, {7, true, true, right}, {8, false, false, right},
    };
    for (const auto& row : rows)
    {
        Prepared fx;
        setValue(fx.p, ParamID::routing, (float)row.routing);
        ModulationSection mod;
        DelaySection del;
        mod.prepare(48000.0);
        del.prepare(48000.0);
        auto& p = fx.p;
        const ModulationSection::Settings ms{valueOf(p, ParamID::depth),
                                             valueOf(p, ParamID::rateMod),
                                             valueOf(p, ParamID::feedbackMod),
                                             valueOf(p, ParamID::mixMod),
                                             row.chorus,
                                             row.side};
        const DelaySection::Settings ds{valueOf(p, ParamID::balance), valueOf(p, ParamID::delay),
                                        valueOf(p, ParamID::feedbackDelay), valueOf(p, ParamID::mixDelay),
                                        row.side};

        auto expected = noise(2, 20000, (unsigned)row.routing);
        auto actual = expected;
        // Forty blocks of 500 reach 0.417 s at 48 kHz, past the first echo of the default 0.4 s
        // delay at sample 19200.
        for (int start = 0; start < 20000; start += 500)
        {
            float* l = expected.getWritePointer(0, start);
            float* r = expected.getWritePointer(1, start);
            if (row.modulationFirst)
            {
                mod.process(l, r, 500, ms);
                del.process(l, r, 500, ds);
            }
            else
            {
                del.process(l, r, 500, ds);
                mod.process(l, r, 500, ms);
            }
            juce::AudioBuffer<float> block(actual.getArrayOfWritePointers(), 2, start, 500);
            process(fx.p, block);
        }
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 20000; ++i)
                ASSERT_EQ(actual.getSample(c, i), expected.getSample(c, i))
                    << "routing " << row.routing << " ch " << c << " i " << i;
        EXPECT_EQ(fx.p.chorusMode.load(), row.chorus);
        EXPECT_EQ(fx.p.modulationOnLeft.load(), row.side == left);
        EXPECT_EQ(fx.p.modulationOnRight.load(), row.side == right);
        EXPECT_EQ(fx.p.routingMode.load(), row.routing);
    }
}

TEST(BlockDriver, DivisionLabels)
{
    struct Row
    {
        double bpm;
        float delay;
        const char* label;
    };
    // A label holds up to 1.5 times its length. At 120 bpm 1/32 is 0.0625 s and ends at 0.09375,
    // so 0.09 s is 1/32 and 0.1 s is 1/16; that ends at 0.1875, so 0.2 s is 1/8. At 90 bpm an
    // eighth ends at 0.5 s, which puts 0.34 and 0.66 s on either side.
    const std::vector<Row> rows{
        // At 120 bpm the whole note lasts 2 s: the thresholds are 1.5 divisions.
        {120.0, 0.5f, "1/4"},
        {120.0, 0.09f, "1/32"},
        {120.0, 0.1f, "1/16"},
        {120.0, 0.2f, "1/8"},
        {120.0, 1.0f, "1/2"},
        {120.0, 2.0f, "1/1"},
        // At 60 bpm half a second is an eighth note, a second a quarter.
        {60.0, 0.5f, "1/8"},
        {60.0, 1.0f, "1/4"},
        {60.0, 0.25f, "1/16"},
        // At 90 bpm a quarter lasts 2/3 s, an eighth 1/3 s.
        {90.0, 0.66f, "1/4"},
        {90.0, 0.34f, "1/8"},
        {90.0, 1.3f, "1/2"},
        {0.0, 0.5f, "x32"},
    };
    for (const auto& row : rows)
    {
        // A fresh processor per row, so that no tempo kept from the row before can decide the
        // label.
        Prepared fx;
        fx.head.bpm = row.bpm;
        fx.p.syncEnabled = true;
        setValue(fx.p, ParamID::delay, row.delay);
        juce::AudioBuffer<float> b(2, 16);
        b.clear();
        process(fx.p, b);
        EXPECT_EQ(fx.p.readoutText(Knob::delay), row.label) << row.bpm << " " << row.delay;
    }
}

// Bypass leaves the samples alone but still refreshes the texts. The 1024 samples would fill four
// meter windows of 256, so a level of 0 shows that bypassed input is not metered.
TEST(BlockDriver, BypassedWithSyncShowsTheLabelAndPassesAudio)
{
    Prepared fx;
    fx.head.bpm = 120.0;
    fx.p.bypassed = true;
    fx.p.syncEnabled = true;
    setValue(fx.p, ParamID::delay, 0.5f);
    auto b = noise(2, 512);
    const auto in = b;
    process(fx.p, b);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(b.getSample(c, i), in.getSample(c, i));
    EXPECT_EQ(fx.p.readoutText(Knob::delay), "1/4");
    EXPECT_EQ(fx.p.bpmText(), "120");
    EXPECT_EQ(fx.p.inputLevel.load(), 0.0f);
}

// No tempo is set, so 120 bpm applies: the eighth ends at 0.375 s and 0.4 s falls to the quarter.
// The second block with sync on checks that the label stays; with sync off the text must return to
// seconds although the knob never moved.
TEST(BlockDriver, SyncOffBringsTheDelayValueBack)
{
    Prepared fx;
    fx.p.syncEnabled = true;
    juce::AudioBuffer<float> b(2, 32);
    b.clear();
    process(fx.p, b);
    EXPECT_EQ(fx.p.readoutText(Knob::delay), "1/4"); // 0.4 s at 120 bpm
    process(fx.p, b);
    EXPECT_EQ(fx.p.readoutText(Knob::delay), "1/4");
    fx.p.syncEnabled = false;
    process(fx.p, b);
    EXPECT_EQ(fx.p.readoutText(Knob::delay), "0.400000");
    EXPECT_EQ(fx.p.readoutText(Knob::depth), "0.250000");
    EXPECT_EQ(fx.p.readoutText(Knob::rateMod), "4.000000");
    EXPECT_EQ(fx.p.readoutText(Knob::lfoAmount), "90.000000");
}

// Windows hold 256 samples, counted through the left channel and then the right, and do not
// restart with a block. The first block leaves 200, so 56 more close the window with peak 0.7. The
// remaining 44 left and 100 right samples make 144, and 0.9 at index 56 already belongs to the new
// window.
TEST(BlockDriver, MeterWindowsRunAcrossChannelsAndBlocks)
{
    Prepared fx;
    juce::AudioBuffer<float> b(2, 100);
    b.clear();
    process(fx.p, b);
    EXPECT_EQ(fx.p.meter.count(), 200);
    b.clear();
    b.setSample(0, 55, 0.7f); // the 56th left sample of the second block closes the window
    b.setSample(0, 56, 0.9f);
    process(fx.p, b);
    EXPECT_FLOAT_EQ(fx.p.inputLevel.load(), 0.7f);
    EXPECT_EQ(fx.p.meter.count(), 144);
    EXPECT_FLOAT_EQ(fx.p.meter.peak(), 0.9f);
}

TEST(BlockDriver, EmptyBlockStillRefreshesTextsAndRouting)
{
    Prepared fx;
    // 97.8 must read 97: the text cuts the fraction off and does not round.
    fx.head.bpm = 97.8;
    setValue(fx.p, ParamID::routing, 3.0f);
    juce::AudioBuffer<float> b(2, 0);
    process(fx.p, b);
    EXPECT_EQ(fx.p.bpmText(), "97");
    EXPECT_EQ(fx.p.routingMode.load(), 3);
    EXPECT_TRUE(fx.p.chorusMode.load());
    EXPECT_EQ(fx.p.readoutText(Knob::velocityAttack), "30.000000");
    EXPECT_EQ(fx.p.meter.count(), 0);
}

// Two fallbacks differ. An unusable tempo or a missing position keeps the last good one, which is
// why 133 is sent first; a position that carries no tempo gives 120.
TEST(BlockDriver, TempoFallbacks)
{
    Prepared fx;
    juce::AudioBuffer<float> b(2, 8);
    b.clear();
    fx.head.bpm = 133.0;
    process(fx.p, b);
    EXPECT_EQ(fx.p.bpmText(), "133");
    for (double bad : {std::nan(""), (double)INFINITY, -40.0, 1e12})
    {
        fx.head.bpm = bad;
        process(fx.p, b);
        EXPECT_EQ(fx.p.bpmText(), "133") << bad;
    }
    fx.head.hasPosition = false;
    process(fx.p, b);
    EXPECT_EQ(fx.p.bpmText(), "133");
    fx.head.hasPosition = true;
    fx.head.bpm = {};
    process(fx.p, b);
    EXPECT_EQ(fx.p.bpmText(), "120");
}

TEST(BlockDriver, ExtraOutputChannelsAreSilent)
{
    Prepared fx;
    // The third channel starts with noise, so silence there proves that it was cleared and not
    // merely left alone.
    auto b = noise(3, 256);
    process(fx.p, b);
    EXPECT_EQ(b.getMagnitude(2, 0, 256), 0.0f);
    EXPECT_GT(b.getMagnitude(0, 0, 256), 0.0f);
}

TEST(BlockDriver, BlockBeforePreparationPassesUntouched)
{
    NimbraleAudioProcessor p;
    auto b = noise(2, 64);
    const auto in = b;
    process(p, b);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(b.getSample(1, i), in.getSample(1, i));
}

TEST(BlockDriver, PreparingAgainEqualsPreparingOnce)
{
    for (double secondRate : {48000.0, 96000.0})
    {
        Prepared used;
        // Different noise from the compared blocks: anything it left behind that reaches the
        // output would make the used processor differ from the fresh one.
        auto warm = noise(2, 3000, 9);
        process(used.p, warm);
        used.p.prepareToPlay(secondRate, 512); // a rate change mid-stream, or the same rate again

        Prepared fresh(secondRate);
        auto a = noise(2, 4096, 11), b = a;
        process(used.p, a);
        process(fresh.p, b);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 4096; ++i)
                ASSERT_EQ(a.getSample(c, i), b.getSample(c, i)) << secondRate;
        // The modulation line holds two seconds, 96000 samples at 48 kHz and 192000 at 96 kHz, so
        // a rate change must resize it.
        EXPECT_EQ(used.p.modulation().lineLength(), (int)(2 * secondRate));
    }
}

TEST(BlockDriver, NonFiniteInputNeverSticks)
{
    Prepared fx;
    auto b = noise(2, 512);
    b.setSample(0, 10, std::nanf(""));
    b.setSample(1, 20, INFINITY);
    process(fx.p, b);
    // Feedback could carry a single NaN on for ever, so clean blocks follow the bad one. The check
    // precedes the refill: the first pass judges the block that held the NaN, and the line after
    // the loop judges the last block.
    for (int k = 0; k < 20; ++k)
    {
        EXPECT_TRUE(std::isfinite(b.getMagnitude(0, 512))) << k;
        b = noise(2, 512, (unsigned)k);
        process(fx.p, b);
    }
    EXPECT_TRUE(std::isfinite(b.getMagnitude(0, 512)));
    EXPECT_TRUE(std::isfinite(fx.p.inputLevel.load()));
}

TEST(BlockDriver, MonoRunsBothSidesAndReturnsTheirMean)
{
    Prepared mono, stereo;
    ASSERT_TRUE(useMonoLayout(mono.p));
    mono.p.prepareToPlay(48000.0, 4096);
    // One routing for each modulation side: none, left and right. Both processors carry their
    // state from one routing to the next alike, so they stay comparable.
    for (int routing : {1, 5, 8})
    {
        setValue(mono.p, ParamID::routing, (float)routing);
        setValue(stereo.p, ParamID::routing, (float)routing);
        auto m = noise(1, 4096, (unsigned)routing);
        juce::AudioBuffer<float> s(2, 4096);
        s.copyFrom(0, 0, m, 0, 0, 4096);
        s.copyFrom(1, 0, m, 0, 0, 4096);
        process(mono.p, m);
        process(stereo.p, s);
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ(m.getSample(0, i), 0.5f * (s.getSample(0, i) + s.getSample(1, i)))
                << routing << " " << i;
    }
}

TEST(BlockDriver, NonFiniteParameterValuesFromTheHostAreIgnored)
{
    Prepared fx;
    for (const auto& spec : parameterTable)
        fx.p.parameters.getParameter(spec.id)->setValueNotifyingHost(std::nanf(""));
    auto b = noise(2, 1024);
    process(fx.p, b);
    EXPECT_TRUE(std::isfinite(b.getMagnitude(0, 1024)));
    EXPECT_TRUE(std::isfinite(b.getMagnitude(1, 0, 1024)));
    EXPECT_TRUE(std::isfinite(fx.p.getTailLengthSeconds()));
}

// The meter works four samples at a time where it can; every sample and every published level
// must be those of the one-at-a-time rule, whatever the values and wherever blocks and windows
// begin.
TEST(BlockDriver, MeterGivesTheOneAtATimeResult)
{
    // The rule in its plainest form: a non-finite sample becomes 0, the rest is limited, then the
    // peak is updated, and only then is the window counted, so the closing sample still belongs to
    // the window it closes.
    struct Reference
    {
        float peak = 0.0f;
        int count = 0;
        std::vector<float> published;
        void run(float* s, int n)
        {
            for (int i = 0; i < n; ++i)
            {
                float x = std::isfinite(s[i]) ? s[i] : 0.0f;
                x = x > nimbrale::InputMeter::inputLimit
                        ? nimbrale::InputMeter::inputLimit
                        : (x < -nimbrale::InputMeter::inputLimit ? -nimbrale::InputMeter::inputLimit : x);
                s[i] = x;
                peak = std::fabs(x) > peak ? std::fabs(x) : peak;
                if (++count == nimbrale::InputMeter::levelWindow)
                {
                    published.push_back(peak);
                    peak = 0.0f;
                    count = 0;
                }
            }
        }
    };
    // NaN and the infinities must become 0 and huge finite values must be limited, while -0.0 and
    // the denormal 1e-42 must come through unchanged.
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::max(),
                              -0.0f,
                              1e-42f,
                              999.99994f,
                              1000.0f,
                              -1000.0001f,
                              3e30f};
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-2.0f, 2.0f);
    // pick gives 0 to 30: below 10 takes a special value, 26 to 30 noise up to 2000, the rest
    // noise up to 2. Lengths up to 700 include empty blocks and blocks that close several windows.
    std::uniform_int_distribution<int> pick(0, 30), length(0, 700);
    nimbrale::InputMeter meter;
    Reference reference;
    for (int block = 0; block < 400; ++block)
    {
        std::vector<float> samples((size_t)length(rng));
        for (auto& x : samples)
        {
            const int p = pick(rng);
            x = p < 10 ? specials[p] : noise(rng) * (p > 25 ? 1000.0f : 1.0f);
        }
        auto expected = samples;
        const int offset = block % 3; // unaligned starts
        if ((int)samples.size() > offset)
        {
            meter.meterAndSanitise(samples.data() + offset, (int)samples.size() - offset);
            reference.run(expected.data() + offset, (int)expected.size() - offset);
        }
        // Bits are compared because == would take -0.0 for 0.0 and would fail on a NaN left before
        // the offset.
        ASSERT_EQ(0, std::memcmp(samples.data(), expected.data(), samples.size() * sizeof(float))) << block;
        if (!reference.published.empty())
        {
            ASSERT_EQ(meter.level(), reference.published.back()) << block;
        }
        ASSERT_EQ(meter.count(), reference.count);
        ASSERT_EQ(meter.peak(), reference.peak);
    }
}

// A host resets the processor after a seek or a stop: what rang before must not ring on.
TEST(BlockDriver, AResetSilencesTheLinesAndTheMeterAtOnce)
{
    for (int routing = 1; routing <= 8; ++routing)
    {
        Prepared fx;
        setValue(fx.p, ParamID::routing, (float)routing);
        auto loud = noise(2, 512);
        process(fx.p, loud);
        fx.p.reset();
        EXPECT_EQ(fx.p.meter.count(), 0) << "routing " << routing;
        EXPECT_EQ(fx.p.inputLevel.load(), 0.0f) << "routing " << routing;
        // 48 blocks of 512 are 24576 samples, 0.512 s at 48 kHz; an echo would come after 19200.
        for (int block = 0; block < 48; ++block) // past the first echo at 0.4 s
        {
            juce::AudioBuffer<float> silence(2, 512);
            silence.clear();
            process(fx.p, silence);
            EXPECT_EQ(silence.getMagnitude(0, 512), 0.0f) << "routing " << routing << ", block " << block;
        }
    }
}

// The one function from knob values to the engine's settings: each knob lands in its field, the
// routing brings its facts, and a value that is not finite reads as the knob's default.
TEST(BlockDriver, SettingsComeFromTheKnobsAndTheRoutingTable)
{
    // Each knob gets its own value, 0.1, 0.2 and so on, so that two swapped fields show. Routing
    // is then overwritten, because it must name a row of the table.
    KnobValues values{};
    for (size_t k = 0; k < values.size(); ++k)
        values[k] = 0.1f * (float)(k + 1);
    values[(size_t)Knob::routing] = 5.0f;
    const auto s = effectSettings(values, true);
    EXPECT_EQ(s.modulation.depth, values[(size_t)Knob::depth]);
    EXPECT_EQ(s.modulation.rate, values[(size_t)Knob::rateMod]);
    EXPECT_EQ(s.modulation.feedback, values[(size_t)Knob::feedbackMod]);
    EXPECT_EQ(s.modulation.mix, values[(size_t)Knob::mixMod]);
    EXPECT_EQ(s.delay.balance, values[(size_t)Knob::balance]);
    EXPECT_EQ(s.delay.delaySeconds, values[(size_t)Knob::delay]);
    EXPECT_EQ(s.delay.feedback, values[(size_t)Knob::feedbackDelay]);
    EXPECT_EQ(s.delay.mix, values[(size_t)Knob::mixDelay]);
    EXPECT_TRUE(s.bypassed);
    const Routing& five = routingOf(5);
    EXPECT_EQ(s.modulationFirst, five.modulationFirst);
    EXPECT_EQ(s.modulation.chorusMode, five.chorus);
    EXPECT_EQ(s.modulation.side, five.side);
    EXPECT_EQ(s.delay.side, five.side);

    // With every knob NaN, each result below must be its knob's default: 0.4 s, 0.7, 4.0 and
    // routing 8.
    values.fill(std::numeric_limits<float>::quiet_NaN());
    const auto d = effectSettings(values, false);
    EXPECT_EQ(d.delay.delaySeconds, 0.4f);
    EXPECT_EQ(d.delay.feedback, 0.7f);
    EXPECT_EQ(d.modulation.rate, 4.0f);
    EXPECT_EQ(d.modulationFirst, routingOf(8).modulationFirst) << "the default routing, 8";
}
