#include "TestHelpers.h"
#include "controls/Routings.h"
#include "dsp/TailLength.h"

#include <gtest/gtest.h>

#include <chrono>
#include <type_traits>
#include <utility>
#include <thread>

using namespace nimbrale;
using namespace testutil;

TEST(ProcessorShell, FixedAnswers)
{
    NimbraleAudioProcessor p;
    EXPECT_EQ(p.getName(), "Nimbrale");
    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    EXPECT_EQ(p.getProgramName(0), "Default"); // a host's program list refuses a nameless program
    EXPECT_FALSE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_FALSE(p.isMidiEffect());
    EXPECT_TRUE(p.hasEditor());
    EXPECT_EQ(p.getBypassParameter(), nullptr);
    EXPECT_FALSE(p.supportsDoublePrecisionProcessing());
    ASSERT_EQ(p.getBusCount(true), 1);
    ASSERT_EQ(p.getBusCount(false), 1);
    EXPECT_EQ(p.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(p.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(p.getBus(true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ(p.getBus(false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
}

TEST(ProcessorShell, ConstructionControlState)
{
    NimbraleAudioProcessor p;
    EXPECT_TRUE(p.feedbackModColour == "pink");
    EXPECT_TRUE(p.balanceColour == "yellow");
    for (auto c : {Control::depth, Control::mixMod, Control::rateMod, Control::delay, Control::feedbackDelay,
                   Control::mixDelay})
        EXPECT_TRUE(p.colourOf(c) == "red") << (int)c;
    EXPECT_FALSE(p.bypassed.load());
    EXPECT_FALSE(p.syncEnabled.load());
    EXPECT_EQ(p.presetIndex.load(), 1);
    EXPECT_TRUE(p.presetApplyArmed.load());
    EXPECT_FLOAT_EQ(p.rateModLink.value, 4.5f);
    EXPECT_FLOAT_EQ(p.mixModLink.base, 0.35f);
    EXPECT_TRUE(p.depthLink.lfoRising && p.depthLink.levelRising);
}

// Each member answers for its own control, and a fresh instance saves exactly the defaults it
// started with.
TEST(ProcessorShell, ControlMembersAnswerForTheirControl)
{
    NimbraleAudioProcessor p;
    for (const auto& info : controlTable)
    {
        const auto* param =
            dynamic_cast<juce::RangedAudioParameter*>(p.parameters.getParameter(info.innerId));
        ASSERT_NE(param, nullptr);
        EXPECT_EQ(juce::roundToInt(param->convertFrom0to1(param->getValue())),
                  StoredEncoding::ofLinkMode(p.colourOf(info.control).get()))
            << info.innerId;
    }
    const std::pair<LinkColour*, InnerLink*> byName[]{
        {&p.depthColour, &p.depthLink},
        {&p.mixModColour, &p.mixModLink},
        {&p.rateModColour, &p.rateModLink},
        {&p.feedbackModColour, &p.feedbackModLink},
        {&p.balanceColour, &p.balanceLink},
        {&p.delayColour, &p.delayLink},
        {&p.feedbackDelayColour, &p.feedbackDelayLink},
        {&p.mixDelayColour, &p.mixDelayLink},
    };
    for (int c = 0; c < numControls; ++c)
    {
        EXPECT_EQ(&p.colourOf((Control)c), byName[c].first) << c;
        EXPECT_EQ(&p.linkOf((Control)c), byName[c].second) << c;
    }
}

// A control's tables cannot be asked about a knob that is not a control (the routing knob would
// read past the end of an eight-row table).
template <class K, class = void> struct AsksColourOf : std::false_type
{
};
template <class K>
struct AsksColourOf<
    K, std::void_t<decltype(std::declval<NimbraleAudioProcessor&>().colourOf(std::declval<K>()))>>
    : std::true_type
{
};
static_assert(AsksColourOf<Control>::value && !AsksColourOf<Knob>::value);

TEST(ProcessorShell, LayoutTable)
{
    using Set = juce::AudioChannelSet;
    struct Row
    {
        Set in, out;
        bool accepted;
    };
    const std::vector<Row> rows{
        {Set::stereo(), Set::stereo(), true},
        {Set::mono(), Set::mono(), true},
        {Set::mono(), Set::stereo(), false},
        {Set::stereo(), Set::mono(), false},
        {Set::disabled(), Set::stereo(), false},
        {Set::disabled(), Set::mono(), false},
        {Set::stereo(), Set::disabled(), false},
        {Set::disabled(), Set::disabled(), false},
        {Set::create5point1(), Set::create5point1(), false},
        {Set::stereo(), Set::createLCR(), false},
    };
    NimbraleAudioProcessor p;
    for (const auto& row : rows)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(row.in);
        layout.outputBuses.add(row.out);
        EXPECT_EQ(p.isBusesLayoutSupported(layout), row.accepted)
            << row.in.getDescription() << " -> " << row.out.getDescription();
    }
    juce::AudioProcessor::BusesLayout noOutput;
    noOutput.inputBuses.add(Set::stereo());
    EXPECT_FALSE(p.isBusesLayoutSupported(noOutput));
    juce::AudioProcessor::BusesLayout noInput;
    noInput.outputBuses.add(Set::stereo());
    EXPECT_FALSE(p.isBusesLayoutSupported(noInput));
}

// A host's scan creates and destroys instances that are never prepared. Nothing the instance
// starts (the tail notice's timer, the parameter listeners) may outlive it or fire into it: the
// message loop runs after the destruction, under the sanitizers too.
TEST(ProcessorShell, DestroyingAnUnpreparedInstanceIsFine)
{
    for (int i = 0; i < 3; ++i)
    {
        auto p = std::make_unique<NimbraleAudioProcessor>();
        EXPECT_GT(p->getTailLengthSeconds(), 0.0);
        p.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }
}

TEST(ProcessorShell, TailCoversTheEchoesDownToMinus90dB)
{
    struct Row
    {
        float delay, feedback, feedbackMod;
        int routing;
        double atLeast, atMost;
    };
    // One echo at about 3x input, each repeat x0.5 g: n repeats until 3 (0.5 g)^n < -90 dB.
    const std::vector<Row> rows{
        {0.4f, 0.7f, 0.1f, 1, 0.4 * 12, 0.4 * 14 + 0.5},   // 0.35^n: 12-13 repeats
        {2.0f, 0.9f, 0.98f, 1, 2.0 * 17, 2.0 * 19 + 17.0}, // long delay, heavy modulation feedback
        {0.01f, 0.01f, 0.01f, 8, 0.01, 0.2},               // short and dry: never less than the delay
    };
    for (const auto& r : rows)
    {
        const double t = tailLengthSeconds(r.delay, r.feedback, r.feedbackMod, routingOf(r.routing).sided());
        EXPECT_GE(t, r.atLeast) << r.delay << " " << r.feedback;
        EXPECT_LE(t, r.atMost) << r.delay << " " << r.feedback;
        EXPECT_GE(t, r.delay);
    }
    NimbraleAudioProcessor p;
    const double before = p.getTailLengthSeconds();
    setValue(p, ParamID::delay, 2.0f);
    EXPECT_GT(p.getTailLengthSeconds(), before * 4.0);
}

// The readouts show what the engine used while blocks come, and the knobs' own values when none
// do: an instance never started, a track the host suspended, a stopped Standalone.
TEST(ProcessorShell, ReadoutsFollowTheKnobsWhenNoBlockIsProcessed)
{
    NimbraleAudioProcessor p;
    for (const auto& knob : knobTable)
    {
        if (knob.knob == Knob::routing)
            continue; // it has no readout
        EXPECT_EQ(p.readoutText(knob.knob), std::to_string(valueOf(p, knob.paramId))) << knob.paramId;
    }
    setValue(p, ParamID::depth, 0.5f);
    EXPECT_EQ(p.readoutText(Knob::depth), "0.500000") << "a knob moved with no block";
    p.controls.setSyncEnabled(true);
    setValue(p, ParamID::delay, 0.5f);
    EXPECT_EQ(p.readoutText(Knob::delay), "1/4") << "a quarter note at the engine's 120 BPM";
    p.controls.setSyncEnabled(false);

    // Blocks flowing: the engine's values, even when the knob has moved since.
    FixedPlayHead head;
    p.setPlayHead(&head);
    p.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    process(p, buffer);
    setValue(p, ParamID::depth, 0.75f);
    EXPECT_EQ(p.readoutText(Knob::depth), "0.500000") << "what the last block used";
    // The host stops processing: after a while, the knob's value.
    std::this_thread::sleep_for(std::chrono::milliseconds(NimbraleAudioProcessor::idleAfterMs + 100));
    EXPECT_EQ(p.readoutText(Knob::depth), "0.750000");
}
