// The tail notice as a VST3 host that follows the restart contract to the letter sees it: the
// host deactivates and reactivates the plug-in on every latency restart, which clears the lines.
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include "host/Vst3Interfaces.h"

#include <functional>
#include <memory>

using namespace nimbrale;
using namespace testutil;

namespace
{
// A component handler that counts restarts and does what the contract asks for a latency
// restart: deactivate, reactivate (the framework's wrapper prepares the processor again), and
// read the tail.
struct ContractHost : Steinberg::Vst::IComponentHandler
{
    std::function<void()> reactivate = [] {};
    int restarts = 0;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override
    {
        *obj = this;
        return Steinberg::kResultOk;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override
    {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override
    {
        ++restarts;
        if ((flags & Steinberg::Vst::kLatencyChanged) != 0)
            reactivate();
        return Steinberg::kResultOk;
    }
};

std::unique_ptr<NimbraleAudioProcessor> vst3Processor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_VST3);
    auto p = std::make_unique<NimbraleAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return p;
}
} // namespace

TEST(TailNotice, ToldOnlyWhatTheHostDoesNotKnowAndOnlyWhileStopped)
{
    auto owner = vst3Processor();
    double tail = 2.0;
    TailNotice notice(*owner, [&] { return tail; });
    ContractHost host;
    notice.setComponentHandler(&host);

    enum Transport
    {
        playing,
        stopped, // blocks come, the transport stands, the output is quiet
        ringing, // blocks come, the transport stands, the output sounds (echoes, live input)
        noBlocks // the host has stopped processing
    };
    struct Step
    {
        double at, tail;
        bool hostReads;
        Transport transport;
        bool told;
        const char* why;
    };
    const Step steps[] = {
        {0.00, 2.0, false, stopped, false, "the host has not read the tail yet"},
        {0.25, 2.0, true, stopped, false, "the host read it"},
        {0.50, 2.1, false, stopped, false, "5 % is not worth a restart"},
        {0.75, 4.0, false, playing, false, "playing: a reactivation would cut the sound"},
        {1.00, 4.0, false, playing, false, "still playing"},
        {1.25, 4.0, false, ringing, false, "stopped, but the echoes still ring"},
        {1.50, 4.0, false, stopped, false, "quiet at one check only"},
        {1.75, 4.0, false, stopped, true, "stopped and quiet"},
        {2.00, 8.0, false, stopped, false, "at most one notice a second"},
        {2.75, 8.0, false, stopped, true, "a second later"},
        {3.50, 20.0, false, playing, false, "playing again"},
        {3.75, 20.0, false, noBlocks, true, "the host stopped processing"},
        {5.00, 21.5, false, stopped, true, "more than a second longer"},
        {6.50, 22.4, false, stopped, false, "less than a second and a tenth"},
        {8.00, 0.5, false, stopped, true, "much shorter"},
        {9.50, 3.0, false, ringing, false, "live input passes through a stopped transport"},
        {9.75, 3.0, false, ringing, false, "and goes on"},
        {10.00, 3.0, false, stopped, false, "quiet once"},
        {10.25, 3.0, false, stopped, true, "quiet for a while"},
    };
    int expected = 0;
    for (const auto& step : steps)
    {
        tail = step.tail;
        if (step.hostReads)
            notice.hostReadTail(tail);
        if (step.transport != noBlocks)
            notice.blockProcessed(step.transport == playing,
                                  step.transport == playing || step.transport == ringing);
        EXPECT_EQ(notice.check(step.at), step.told) << step.at << " s: " << step.why;
        expected += step.told ? 1 : 0;
        EXPECT_EQ(host.restarts, expected) << step.at << " s: " << step.why;
    }
    notice.setComponentHandler(nullptr);
}

TEST(TailNotice, NothingIsSentOutsideVst3)
{
    NimbraleAudioProcessor owner; // no wrapper: as the renderer and the LV2 run it
    TailNotice notice(owner, [] { return 9.0; });
    ContractHost host;
    notice.setComponentHandler(&host);
    notice.hostReadTail(1.0);
    notice.check(10.0);
    EXPECT_EQ(host.restarts, 0);
    notice.setComponentHandler(nullptr);
}

// Clicks, then the delay moved from 0.4 to 0.6 s during playback, with a host that reactivates
// on every latency restart: the echoes ring on exactly as with a host that never restarts. When
// the transport stops, the host hears of the new tail.
TEST(TailNotice, AHostThatReactivatesOnRestartsNeverCutsTheEchoesDuringPlayback)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512, blocks = (int)(8.0 * rate) / block;
    struct Run
    {
        juce::AudioBuffer<float> out{2, blocks* block};
        int restartsWhilePlaying = 0, restartsAfterStop = 0;
        double tailAfterStop = 0.0;
    };
    const auto render = [&](bool withHost)
    {
        Run run;
        auto p = vst3Processor();
        FixedPlayHead head;
        head.bpm = 120.0;
        p->setPlayHead(&head);
        ContractHost host;
        host.reactivate = [&]
        {
            p->releaseResources();
            p->prepareToPlay(rate, block);
            run.tailAfterStop = p->getTailLengthSeconds();
        };
        if (withHost)
            p->setIComponentHandler(&host);
        p->prepareToPlay(rate, block);
        p->getTailLengthSeconds(); // the host reads the tail when it activates
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        head.playing = true;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            if (b % 47 == 0 && b * block < 2 * (int)rate) // clicks in the first 2 s
                for (int c = 0; c < 2; ++c)
                    buffer.setSample(c, 0, 1.0f);
            if (b == (int)(3.0 * rate) / block)
                setValue(*p, ParamID::delay, 0.6f); // automation during playback
            p->processBlock(buffer, midi);
            for (int c = 0; c < 2; ++c)
                run.out.copyFrom(c, b * block, buffer, c, 0, block);
            p->tailNotice().check(b * block / rate); // the timer, on the audio clock
        }
        run.restartsWhilePlaying = host.restarts;
        head.playing = false; // stop
        for (int b = 0; b < 8; ++b)
        {
            buffer.clear();
            p->processBlock(buffer, midi);
            p->tailNotice().check(8.0 + b * 0.25);
        }
        p->setIComponentHandler(nullptr);
        run.restartsAfterStop = host.restarts - run.restartsWhilePlaying;
        return run;
    };
    const auto contract = render(true);
    const auto plain = render(false);
    EXPECT_GT(plain.out.getRMSLevel(0, (int)(7.0 * rate), (int)(0.9 * rate)), 1.0e-6f)
        << "the echoes should still ring at 7 s";
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < plain.out.getNumSamples(); ++i)
            if (!identical(contract.out.getSample(c, i), plain.out.getSample(c, i)))
                FAIL() << "the output differs from sample " << i << " (" << i / rate << " s) of channel "
                       << c;
    EXPECT_EQ(contract.restartsWhilePlaying, 0);
    EXPECT_EQ(contract.restartsAfterStop, 1) << "the host hears of the new tail once the transport stops";
    NimbraleAudioProcessor reference;
    setValue(reference, ParamID::delay, 0.6f);
    EXPECT_NEAR(contract.tailAfterStop, reference.getTailLengthSeconds(), 1e-9);
}

// A stopped transport is not a silent one: live input passes through, and a knob moved meanwhile
// is told only once the output has gone quiet.
TEST(TailNotice, NotToldWhileLiveInputSoundsThroughAStoppedTransport)
{
    constexpr double rate = 48000.0;
    constexpr int block = 480; // a check every 25 blocks
    auto p = vst3Processor();
    FixedPlayHead head;
    head.playing = false;
    p->setPlayHead(&head);
    ContractHost host;
    p->setIComponentHandler(&host);
    p->prepareToPlay(rate, block);
    p->getTailLengthSeconds();
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    const auto run = [&](double from, double seconds, bool input)
    {
        for (int b = 0; b < (int)(seconds * rate) / block; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample(c, i, input ? 0.3f * std::sin(0.05f * (float)(b * block + i)) : 0.0f);
            p->processBlock(buffer, midi);
            if (b % 25 == 0)
                p->tailNotice().check(from + b * block / rate);
        }
    };
    run(0.0, 1.0, true);
    setValue(*p, ParamID::feedbackDelay, 0.9f); // a much longer tail, with the input sounding
    run(1.0, 4.0, true);
    EXPECT_EQ(host.restarts, 0) << "a restart now would clear the lines under the live sound";
    run(5.0, 60.0, false); // the input stops; the echoes die away
    EXPECT_EQ(host.restarts, 1) << "told once the output is quiet";
    p->setIComponentHandler(nullptr);
}
