/*
 * Puts the processor under work from several threads at once and checks what holds when they have
 * stopped. A test starts its worker threads on a shared atomic flag, does its own part on the
 * test's thread, then sets the flag and joins before it looks at the final results, so plain
 * containers and the processor's settled state are read without a race. The random choices are
 * seeded, but the interleaving still differs from run to run. The handler test processes no audio:
 * it races a notice's checks against the handing over and taking back of a component handler.
 */
#include "PluginEditor.h"
#include "TestHelpers.h"
#include "host/Vst3Interfaces.h"
#include "presets/Presets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <thread>

using namespace nimbrale;
using namespace testutil;

// The audio thread processes blocks and takes the host's automation of the control-state
// parameters (as a VST3 host hands it over before each block), while the message thread opens
// and closes editors, paints, clicks and chooses presets, and a third thread saves and restores
// the state.
TEST(Concurrency, AudioEditorAndStateThreadsTogether)
{
    // Declared before the processor so that it outlives it: the processor keeps only a pointer to
    // its play head.
    FixedPlayHead head;
    head.bpm = 126.0;
    NimbraleAudioProcessor p;
    p.setPlayHead(&head);
    p.prepareToPlay(48000.0, 512);

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0}, saves{0};
    std::atomic<bool> nonFinite{false};

    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 512);
            juce::MidiBuffer midi;
            std::mt19937 rng(1);
            std::uniform_real_distribution<float> noise(-0.9f, 0.9f);
            while (!stop.load())
            {
                // From 1 to 512 samples, never above the maximum given to prepareToPlay.
                const int n = 1 + (int)(rng() % 512);
                // Refers to the first n samples of `buffer` instead of owning memory, so a new
                // block size allocates no sample storage.
                juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), 2, 0, n);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < n; ++i)
                        block.setSample(c, i, noise(rng));
                if (rng() % 4 == 0)
                {
                    static const char* const automated[] = {ParamID::bypass,       ParamID::sync,
                                                            ParamID::presets,      ParamID::depthInner,
                                                            ParamID::balanceInner, ParamID::mixDelayInner};
                    // Normalised values in steps of a tenth, 0.0 to 1.0, both ends included.
                    p.parameters.getParameter(automated[rng() % 6])
                        ->setValueNotifyingHost((float)(rng() % 11) / 10.0f);
                }
                p.processBlock(block, midi);
                if (!std::isfinite(block.getMagnitude(0, n)))
                    nonFinite = true;
                ++blocks;
            }
        });
    std::thread state(
        [&]
        {
            while (!stop.load())
            {
                juce::MemoryBlock block;
                // Other threads may change the state between this save and the restore after it;
                // the restore then puts older values over newer ones, which is one of the races
                // wanted here.
                p.getStateInformation(block);
                p.setStateInformation(block.getData(), (int)block.getSize());
                ++saves;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });

    // The audio thread has a generator of its own: std::mt19937 may not be shared between threads
    // without a lock.
    std::mt19937 rng(2);
    int tornTexts = 0;
    // The deadline is looked at only between editors, so the last editor still finishes its six
    // rounds.
    const auto until = juce::Time::getMillisecondCounter() + 3000;
    while (juce::Time::getMillisecondCounter() < until)
    {
        auto editor = std::make_unique<NimbraleAudioProcessorEditor>(p);
        for (int round = 0; round < 6; ++round)
        {
            editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f); // paint
            const auto control = (Control)(rng() % numControls);
            editor->buttonClicked(&editor->innerButton(control));
            if (rng() % 3 == 0)
                editor->buttonClicked(rng() % 2 ? &editor->bypassButton : &editor->syncButton);
            // Ids run from 1 to 10, as 0 means no selection in a ComboBox. The asynchronous
            // notification arrives only when messages are dispatched, at the end of the round.
            if (rng() % 4 == 0)
                editor->presetBox.setSelectedId(1 + (int)(rng() % 10), juce::sendNotificationAsync);
            if (rng() % 4 == 0)
                editor->buttonClicked(&editor->nextPresetButton);
            for (int r = 0; r < (int)Knob::count; ++r)
                tornTexts += isWholeReadoutText(p.readoutText((Knob)r)) ? 0 : 1;
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        }
        // Destroyed while the audio and state threads are still at work, so closing is raced as
        // well as opening.
        editor.reset();
    }
    // Nothing after the threads' start may return early (an ASSERT would): destroying a
    // std::thread that was not joined ends the process.
    stop = true;
    audio.join();
    state.join();

    // Guards against a pass in which the threads hardly ran.
    EXPECT_GT(blocks.load(), 100);
    EXPECT_GT(saves.load(), 10);
    EXPECT_EQ(tornTexts, 0);
    EXPECT_FALSE(nonFinite.load());

    // Whoever wrote last, the control state and its parameters agree.
    for (const auto& info : controlTable)
    {
        // A stored 6 is not compared with the member; any other value must be the encoding of the
        // member's link mode.
        const int stored = juce::roundToInt(valueOf(p, info.innerId));
        if (stored != 6)
        {
            EXPECT_EQ(stored, StoredEncoding::ofLinkMode(p.colourOf(info.control).get())) << info.innerId;
        }
    }
    // This parameter runs opposite to its member: 0 while bypassed, 1 while not. The sync
    // parameter below runs the same way as its member.
    EXPECT_EQ(juce::roundToInt(valueOf(p, ParamID::bypass)), p.bypassed.load() ? 0 : 1);
    EXPECT_EQ(juce::roundToInt(valueOf(p, ParamID::sync)), p.syncEnabled.load() ? 1 : 0);
    EXPECT_EQ(juce::roundToInt(valueOf(p, ParamID::presets)),
              p.controls.storedForPresetIndex(p.presetIndex.load()));

    // The state restores to exactly what was saved.
    juce::MemoryBlock saved;
    p.getStateInformation(saved);
    NimbraleAudioProcessor q;
    q.setStateInformation(saved.getData(), (int)saved.getSize());
    // Prepared after the restore, so the comparison also shows that preparing leaves the saved
    // state unchanged.
    q.prepareToPlay(48000.0, 512);
    juce::MemoryBlock again;
    q.getStateInformation(again);
    EXPECT_EQ(again, saved);
}

// Restores race the host's automation of the control state's parameters. Whichever lands last,
// each member ends equal to its parameter, so the next save publishes what the host holds.
TEST(Concurrency, RestoresRaceAutomationOfTheControlState)
{
    NimbraleAudioProcessor p;
    p.prepareToPlay(48000.0, 512);
    std::vector<juce::MemoryBlock> states;
    // The two states differ in all four automated members: preset 3 is bypassed, unsynced and
    // pink, preset 8 is not bypassed, synced and yellow. A member left over from the other state
    // therefore shows.
    for (int preset : {3, 8})
    {
        NimbraleAudioProcessor a;
        a.bypassed = preset == 3;
        a.syncEnabled = preset == 8;
        a.depthColour.set(preset == 3 ? LinkMode::pink : LinkMode::yellow);
        a.presetIndex = preset;
        states.push_back(save(a));
    }
    static const char* const automated[] = {ParamID::bypass, ParamID::sync, ParamID::presets,
                                            ParamID::depthInner};

    std::atomic<bool> stop{false};
    std::atomic<long> restores{0}, changes{0};
    std::thread restorer(
        [&]
        {
            for (int i = 0; !stop.load(); ++i, ++restores)
                restore(p, states[(size_t)i % 2]);
        });
    std::thread automation(
        [&]
        {
            std::mt19937 rng(3);
            for (; !stop.load(); ++changes)
                p.parameters.getParameter(automated[rng() % 4])
                    ->setValueNotifyingHost((float)(rng() % 11) / 10.0f);
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    stop = true;
    restorer.join();
    automation.join();

    EXPECT_GT(restores.load(), 10);
    EXPECT_GT(changes.load(), 10);
    const int depthStored = juce::roundToInt(valueOf(p, ParamID::depthInner));
    if (depthStored != 6)
    {
        EXPECT_EQ(depthStored, StoredEncoding::ofLinkMode(p.depthColour.get()));
    }
    EXPECT_EQ(juce::roundToInt(valueOf(p, ParamID::bypass)), p.bypassed.load() ? 0 : 1);
    EXPECT_EQ(juce::roundToInt(valueOf(p, ParamID::sync)), p.syncEnabled.load() ? 1 : 0);
    EXPECT_EQ(juce::roundToInt(valueOf(p, ParamID::presets)),
              p.controls.storedForPresetIndex(p.presetIndex.load()));
}

// The editor reads the readouts while the audio thread publishes them.
TEST(Concurrency, ReadoutsCrossThreadsWhole)
{
    FixedPlayHead head;
    head.bpm = 100.0;
    NimbraleAudioProcessor p;
    p.setPlayHead(&head);
    p.prepareToPlay(48000.0, 256);

    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    // Not atomic and not locked: only the reader thread touches it until the join.
    std::set<std::string> badTexts;
    std::thread reader(
        [&]
        {
            while (!stop.load())
            {
                for (int r = 0; r < (int)Knob::count; ++r)
                {
                    const auto text = p.readoutText((Knob)r);
                    if (!isWholeReadoutText(text))
                        badTexts.insert(text);
                }
                const auto bpm = p.bpmText();
                // The play head only ever holds 100 or 140, so a cut text such as "14" is recorded
                // as bad.
                if (!(bpm.empty() || bpm == "100" || bpm == "140"))
                    badTexts.insert("bpm " + bpm);
                reads.fetch_add(1);
            }
        });

    juce::AudioBuffer<float> buffer(2, 256);
    std::mt19937 rng(5);
    for (int block = 0; block < 3000; ++block)
    {
        buffer.clear();
        head.bpm = (block % 2) ? 100.0 : 140.0;
        // Sync changes every seven blocks and the tempo every block; seven being odd, the pairing
        // shifts, and both tempi occur with sync on and off.
        p.syncEnabled = (block / 7) % 2 == 0;
        // Delay goes from 0.01 to 1.99 (0.01 + 198 x 0.01), depth below from 0.01 to 0.99.
        setValue(p, ParamID::delay, 0.01f + (float)(rng() % 199) * 0.01f);
        setValue(p, ParamID::depth, 0.01f + (float)(rng() % 99) * 0.01f);
        process(p, buffer);
    }
    stop = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    // The streamed part is evaluated only on failure, so begin() is never dereferenced on an empty
    // set.
    EXPECT_TRUE(badTexts.empty()) << *badTexts.begin();
}

namespace
{
// A host's component handler that a host thread takes back (the controller's terminate) while
// the tail notice's checks run on another: every call must have ended once it is taken back.
struct RetiredHandler : Steinberg::Vst::IComponentHandler
{
    std::atomic<bool> retired{false};
    std::atomic<int> lateCalls{0}, calls{0};
    void called()
    {
        // Counts a call only if it sees the flag already set, which the test does after the taking
        // back has returned.
        if (retired.load())
            ++lateCalls;
    }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override
    {
        called();
        *obj = this;
        return Steinberg::kResultOk;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return called(), 1; }
    Steinberg::uint32 PLUGIN_API release() override { return called(), 1; }
    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override
    {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32) override
    {
        // Counted on entry, before the delay, so the waiting test can take the handler back while
        // this call is still under way. The check after the delay then catches a call that
        // outlasted the taking back.
        ++calls;
        // A host's answer takes a while (it reads the tail and the latency again).
        for (volatile int spin = 0; spin < 2000; ++spin)
        {
        }
        called();
        return Steinberg::kResultOk;
    }
};
} // namespace

// The checks on the framework's message thread and the host's terminate on its own: once the
// handler is taken back, no call is under way and none begins.
TEST(Concurrency, NoCallReachesAHandlerOnceItIsTakenBack)
{
    // A processor takes its wrapper type when it is constructed, so the type is set just before
    // and put back just after; otherwise processors built later on this thread would count as VST3
    // too.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_VST3);
    NimbraleAudioProcessor p;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    std::atomic<double> tail{1.0};
    TailNotice notice(p, [&] { return tail.load(); });
    notice.hostReadTail(1.0);
    RetiredHandler handler;
    std::atomic<bool> stop{false};
    std::thread checks(
        [&]
        {
            // The time is made up, not read from a clock: it advances by 2 per check, however fast
            // the loop runs.
            for (double now = 10.0; !stop.load(); now += 2.0)
            {
                tail = tail.load() < 2.0 ? 5.0 : 1.0; // always worth telling
                notice.check(now);
            }
        });
    for (int round = 0; round < 3000 && handler.lateCalls.load() == 0; ++round)
    {
        // Cleared before the handler is handed over, or the round's permitted calls would count as
        // late.
        handler.retired = false;
        notice.setComponentHandler(&handler);
        const int before = handler.calls.load();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Waits for a call begun after `before` was read, so the taking back tends to meet a
        // running call; gives up after five seconds.
        while (handler.calls.load() == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        if (handler.calls.load() == before)
        {
            // Records the failure and leaves the loop rather than the test, so that the checks
            // thread is still stopped and joined.
            ADD_FAILURE() << "the checks never told the host";
            break;
        }
        // This must return before the flag is set: calls made during it, a release() among them,
        // are permitted. With the two lines swapped they would count as late.
        notice.setComponentHandler(nullptr);
        handler.retired = true;
        // Leaves a late call a moment to show itself before the next round clears the flag.
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    stop = true;
    checks.join();
    EXPECT_EQ(handler.lateCalls.load(), 0) << "calls that reached the handler after it was taken back";
}
