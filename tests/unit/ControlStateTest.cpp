// The control state and the eleven parameters that carry it, through the call orders of hosts.
#include "TestHelpers.h"
#include "presets/Presets.h"
#include "state/StoredEncoding.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <utility>

using namespace nimbrale;
using namespace testutil;

namespace
{
// Gives the parameter in its plain units, such as 3 to 5 for a colour, not normalised. Rounding
// turns the float into an integer that can be compared exactly.
int plain(NimbraleAudioProcessor& p, const char* id)
{
    return juce::roundToInt(valueOf(p, id));
}

// What the host sees must be what the plug-in holds.
void expectInStep(NimbraleAudioProcessor& p, const char* where)
{
    // Stricter than a check that lets a stored 6 pass: ofLinkMode gives 3, 4 or 5 for the three
    // colours, so call this when no colour parameter has been left at 6.
    for (const auto& info : controlTable)
        EXPECT_EQ(plain(p, info.innerId), StoredEncoding::ofLinkMode(p.colourOf(info.control).get()))
            << where << ": " << info.innerId;
    EXPECT_EQ(plain(p, ParamID::bypass), p.bypassed.load() ? 0 : 1) << where;
    EXPECT_EQ(plain(p, ParamID::sync), p.syncEnabled.load() ? 1 : 0) << where;
    // The stored number comes from the controls because it is not simply the index: index 3 is
    // stored as 4, while 9 is stored as 9.
    EXPECT_EQ(plain(p, ParamID::presets), p.controls.storedForPresetIndex(p.presetIndex.load())) << where;
}

// Counts what the host is told.
struct HostSide : juce::AudioProcessorListener
{
    // Plain integers suffice because JUCE calls its listeners on the thread that makes the change,
    // and the tests using this have one thread.
    int changes = 0, gestures = 0;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++gestures; }
};

// Builds a saved state from a temporary instance. The members are set directly, without their
// parameters, and the save carries them over. Colours not named here stay as a new instance has
// them.
juce::MemoryBlock stateWith(bool bypassed, bool sync, LinkMode depth, LinkMode mixDelay, int preset)
{
    NimbraleAudioProcessor a;
    a.bypassed = bypassed;
    a.syncEnabled = sync;
    a.depthColour.set(depth);
    a.mixDelayColour.set(mixDelay);
    a.presetIndex = preset;
    return save(a);
}

// Whether a block of noise comes out untouched (the effect is bypassed).
bool passesUntouched(NimbraleAudioProcessor& p)
{
    // Processing happens in place, so the input has to be copied first to have something to
    // compare with.
    juce::AudioBuffer<float> buffer(2, 256), dry(2, 256);
    // The fixed seed gives the same noise on each call, centred on zero between -0.5 and 0.5.
    juce::Random rng(7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            buffer.setSample(ch, i, rng.nextFloat() - 0.5f);
    dry.makeCopyOf(buffer);
    process(p, buffer);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            if (!identical(buffer.getSample(ch, i), dry.getSample(ch, i)))
                return false;
    return true;
}
} // namespace

// Preparing again must not bring back values from before the clicks. The setters move a member and
// its parameter together, which the first expectInStep confirms before the second preparation puts
// both at risk.
TEST(ControlState, PrepareClickPrepareKeepsTheClick)
{
    NimbraleAudioProcessor p;
    p.prepareToPlay(48000.0, 512);
    p.controls.setBypassed(true);
    p.controls.setSyncEnabled(true);
    p.controls.setLinkMode(Control::delay, LinkMode::pink);
    p.controls.setLinkMode(Control::balance, LinkMode::red);
    p.controls.setPresetIndex(7);
    expectInStep(p, "after the clicks");

    p.prepareToPlay(96000.0, 128); // the host changes rate and buffer size
    EXPECT_TRUE(p.bypassed.load());
    EXPECT_TRUE(p.syncEnabled.load());
    EXPECT_EQ(p.delayColour.get(), LinkMode::pink);
    EXPECT_EQ(p.balanceColour.get(), LinkMode::red);
    EXPECT_EQ(p.presetIndex.load(), 7);
    expectInStep(p, "after preparing again");
    // Checks the sound as well as the flag: bypass has to hold in processing after the new rate
    // and block size.
    EXPECT_TRUE(passesUntouched(p));
}

// On a prepared instance the restore moves the members within the call itself, with no further
// prepareToPlay. The state used here is stored as bypass 0, sync 1, depth 4, mixDelay 5 and preset
// 9.
TEST(ControlState, RestoreWhilePreparedTakesEffectAtOnceAndIsSaved)
{
    const auto state = stateWith(true, true, LinkMode::pink, LinkMode::yellow, 9);
    NimbraleAudioProcessor p;
    p.prepareToPlay(48000.0, 256);
    restore(p, state);
    EXPECT_TRUE(p.bypassed.load());
    EXPECT_TRUE(p.syncEnabled.load());
    EXPECT_EQ(p.depthColour.get(), LinkMode::pink);
    EXPECT_EQ(p.mixDelayColour.get(), LinkMode::yellow);
    EXPECT_EQ(p.presetIndex.load(), 9);
    expectInStep(p, "after the restore");
    EXPECT_TRUE(passesUntouched(p));
    // Byte-for-byte equality: taking over a state and saving it again must not alter anything in
    // it.
    EXPECT_EQ(save(p), state);
}

// Before preparation a restore is held back: the members stay put, a save returns the held state,
// and prepareToPlay then applies it. The loop runs this with one restore and with two, where the
// later one must win.
TEST(ControlState, RestoreBeforePreparationWaitsForIt)
{
    // The two states differ in all five values, so whichever one was applied can be told from any
    // member.
    const auto first = stateWith(false, true, LinkMode::yellow, LinkMode::red, 3);
    const auto second = stateWith(true, false, LinkMode::pink, LinkMode::pink, 8);

    for (bool twice : {false, true})
    {
        NimbraleAudioProcessor p;
        restore(p, first);
        if (twice)
            restore(p, second);
        // Not yet prepared: the members are as they were...
        EXPECT_FALSE(p.bypassed.load());
        EXPECT_EQ(p.presetIndex.load(), 1);
        // ...and a save in between keeps the restored state instead of overwriting it.
        EXPECT_EQ(save(p), twice ? second : first);

        p.prepareToPlay(44100.0, 512);
        const auto& expected = twice ? second : first;
        // The first state is not bypassed with sync on, the second is bypassed with sync off. So
        // twice is itself the expected bypass, and its negation the expected sync.
        EXPECT_EQ(p.bypassed.load(), twice);
        EXPECT_EQ(p.syncEnabled.load(), !twice);
        EXPECT_EQ(p.depthColour.get(), twice ? LinkMode::pink : LinkMode::yellow);
        EXPECT_EQ(p.presetIndex.load(), twice ? 8 : 3);
        expectInStep(p, twice ? "restore, restore, prepare" : "restore, prepare");
        EXPECT_EQ(save(p), expected);

        // A later preparation with no restore since keeps a click.
        p.controls.setBypassed(!p.bypassed.load());
        // The click reverses the restored value, so applying the old restore a second time would
        // show as the flag flipping back.
        const bool clicked = p.bypassed.load();
        p.prepareToPlay(44100.0, 512);
        EXPECT_EQ(p.bypassed.load(), clicked);
    }
}

// Changes made from the parameter side must reach the members without a restore or another
// preparation in between.
TEST(ControlState, HostValuesTakeEffectAtOnce)
{
    NimbraleAudioProcessor p;
    p.prepareToPlay(48000.0, 256);
    // Shows first that the active effect alters the noise. Otherwise the untouched result under
    // bypass would prove nothing.
    EXPECT_FALSE(passesUntouched(p));

    setValue(p, ParamID::bypass, 0.0f); // the host bypasses
    EXPECT_TRUE(p.bypassed.load());
    EXPECT_TRUE(passesUntouched(p));
    setValue(p, ParamID::bypass, 1.0f);
    EXPECT_FALSE(p.bypassed.load());

    setValue(p, ParamID::sync, 1.0f);
    EXPECT_TRUE(p.syncEnabled.load());

    // Colours are stored as 3 for red, 4 for pink and 5 for yellow.
    setValue(p, ParamID::depthInner, 5.0f);
    EXPECT_EQ(p.depthColour.get(), LinkMode::yellow);
    setValue(p, ParamID::depthInner, 6.0f); // 6 leaves the colour alone
    EXPECT_EQ(p.depthColour.get(), LinkMode::yellow);
    setValue(p, ParamID::balanceInner, 3.0f);
    EXPECT_EQ(p.balanceColour.get(), LinkMode::red);

    // The preset number changes as a restore changes it; no preset is applied.
    const float depthBefore = valueOf(p, ParamID::depth);
    // Stored 4 means index 3, because indexes 1 to 4 are stored one higher. Stored 9 means index
    // 9, because from 7 upwards the two numbers are the same.
    setValue(p, ParamID::presets, 4.0f);
    EXPECT_EQ(p.presetIndex.load(), 3);
    setValue(p, ParamID::presets, 9.0f);
    EXPECT_EQ(p.presetIndex.load(), 9);
    EXPECT_FLOAT_EQ(valueOf(p, ParamID::depth), depthBefore);

    // And a save writes back what the host set.
    NimbraleAudioProcessor q;
    restore(q, save(p));
    // A new instance takes the restored control state when it is prepared, so the checks below
    // need this call.
    q.prepareToPlay(48000.0, 256);
    EXPECT_TRUE(q.syncEnabled.load());
    EXPECT_EQ(q.depthColour.get(), LinkMode::yellow);
    EXPECT_EQ(q.balanceColour.get(), LinkMode::red);
    EXPECT_EQ(q.presetIndex.load(), 9);
}

// A change from inside the plug-in has to arrive at the host as a single parameter change with a
// gesture begun around it, not as a silent write.
TEST(ControlState, ClicksAndPresetsReachTheHostAsGestures)
{
    NimbraleAudioProcessor p;
    HostSide host;
    p.addListener(&host);
    p.controls.setBypassed(true);
    EXPECT_EQ(host.changes, 1);
    EXPECT_EQ(host.gestures, 1);
    EXPECT_EQ(plain(p, ParamID::bypass), 0);

    // Preset 5 is stored as 6 and stays preset 5 while its own value comes back.
    applyPreset(p.parameters, p.controls, *findPreset(5));
    // Presets 5 and 6 share the stored value 6, which a fresh instance reads as 6. The index must
    // therefore not be recomputed from the parameter when its own change comes back.
    EXPECT_EQ(p.presetIndex.load(), 5);
    EXPECT_EQ(plain(p, ParamID::presets), 6);
    expectInStep(p, "after preset 5");
    // The listener is destroyed before the processor, being declared later, so it has to be taken
    // off the list first.
    p.removeListener(&host);
}

// When members and parameters already agree, a save has nothing to bring in line and must not tell
// the host anything.
TEST(ControlState, SavesMoveNoParameter)
{
    NimbraleAudioProcessor p;
    p.controls.setLinkMode(Control::rateMod, LinkMode::pink);
    p.controls.setPresetIndex(4);
    p.prepareToPlay(48000.0, 64);

    // Normalised values are kept and later compared exactly, so even a small rounding change from
    // converting to plain units and back would be noticed.
    std::vector<float> before;
    for (auto* param : p.getParameters())
        before.push_back(param->getValue());
    // Attached after the setters and the preparation, so the counts cover the two saves alone.
    HostSide host;
    p.addListener(&host);
    const auto first = save(p);
    const auto second = save(p);
    p.removeListener(&host);

    EXPECT_EQ(host.changes, 0);
    EXPECT_EQ(host.gestures, 0);
    EXPECT_EQ(first, second);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(identical(p.getParameters()[(int)i]->getValue(), before[i]))
            << p.getParameters()[(int)i]->getName(32);
}

TEST(ControlState, MembersSetDirectlyAreStillSaved)
{
    // Code that sets a member without its parameter still has it saved, as stored values.
    NimbraleAudioProcessor p;
    // These assignments go round the control setters, so the parameters do not follow yet. The
    // save has to bring them in line, which the checks on p after it confirm.
    p.bypassed = true;
    p.feedbackDelayColour = "pink";
    const auto block = save(p);
    EXPECT_EQ(plain(p, ParamID::bypass), 0);
    EXPECT_EQ(plain(p, ParamID::feedbackDelayInner), 4);
    // One third is where 4 lies on a scale from 3 to 6: (4 - 3) / (6 - 3). The exact comparison
    // rules out a value that merely rounds to 4.
    EXPECT_TRUE(identical(p.parameters.getParameter(ParamID::feedbackDelayInner)->getValue(), 1.0f / 3.0f));
    NimbraleAudioProcessor q;
    restore(q, block);
    q.prepareToPlay(48000.0, 64);
    EXPECT_TRUE(q.bypassed.load());
    EXPECT_EQ(q.feedbackDelayColour.get(), LinkMode::pink);
}

namespace
{
// An integer parameter on which the host's automation lands at the moment it is next read: the
// reader gets the value from before, while the change and its notification happen meanwhile, as a
// change from another thread can between a read and what the reader does with it.
class AutomationLandsWhenRead : public juce::AudioParameterInt
{
public:
    using juce::AudioParameterInt::AudioParameterInt;
    // Arms a single change, in plain units. The next getValue call uses it up.
    void landOnNextRead(int plain) { landing = plain; }

private:
    float getValue() const override
    {
        // Taken before the change lands. get() reads the stored value directly and does not come
        // back through this override.
        const float now = convertTo0to1((float)get());
        // The exchange empties landing before the notification goes out, so a listener that reads
        // the parameter again gets a plain read rather than another change. The test is on the
        // optional, not on its number, so landing on 0 works too, as the bypass row needs.
        if (const auto plain = std::exchange(landing, std::nullopt))
            const_cast<AutomationLandsWhenRead*>(this)->setValueNotifyingHost(convertTo0to1((float)*plain));
        // Deliberately out of date if a change has just landed: the parameter already holds the
        // new value while the caller receives the old one.
        return now;
    }
    mutable std::optional<int> landing;
};

// The least an AudioProcessor must implement to carry a parameter tree. It lets the test supply
// its own parameter objects, which the plug-in's processor would otherwise create.
struct BareProcessor : juce::AudioProcessor
{
    const juce::String getName() const override { return "bare"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
};
} // namespace

// Makes a race between threads repeatable on a single one. The hooked parameter changes in the
// middle of readFromParameters, and the member must end on the new value, not on the one that was
// read.
TEST(ControlState, AutomationThatLandsDuringTheControlStateRestoreIsFollowed)
{
    BareProcessor processor;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Non-owning pointers: the parameters pass to the processor through the tree, and both outlive
    // the rows below.
    std::map<juce::String, AutomationLandsWhenRead*> hooked;
    for (const auto& spec : parameterTable)
    {
        if (spec.kind == ParamKind::floating)
        {
            layout.add(std::make_unique<juce::AudioParameterFloat>(
                juce::ParameterID{spec.id}, spec.id, spec.minimum, spec.maximum, spec.defaultValue));
            continue;
        }
        auto p =
            std::make_unique<AutomationLandsWhenRead>(juce::ParameterID{spec.id}, spec.id, (int)spec.minimum,
                                                      (int)spec.maximum, (int)spec.defaultValue);
        // The pointer has to be taken before the move, which leaves p empty.
        hooked[spec.id] = p.get();
        layout.add(std::move(p));
    }
    juce::AudioProcessorValueTreeState tree(processor, nullptr, "Nimbrale", std::move(layout));
    // The colours, flags and index are declared before controls, which works on these very
    // objects, so they are destroyed after it.
    LinkColour depth{"red"}, mixMod{"red"}, rateMod{"red"}, feedbackMod{"red"}, balance{"red"}, delay{"red"},
        feedbackDelay{"red"}, mixDelay{"red"};
    std::atomic<bool> bypassed{false}, syncEnabled{false};
    std::atomic<int> presetIndex{1};
    // The colours are told apart by position alone. The depth and mixDelay rows below would fail
    // if those two changed places.
    ControlParameters controls(
        tree, {{&depth, &mixMod, &rateMod, &feedbackMod, &balance, &delay, &feedbackDelay, &mixDelay},
               bypassed,
               syncEnabled,
               presetIndex});

    struct Row
    {
        const char* id;
        int from, landing;
        std::function<int()> stored; // the member, as its parameter stores it
    };
    // The start and landing values differ in each row, so a member left behind is visible. For
    // presets, 3 and 8 stand for indexes 2 and 8, which keeps clear of the shared value 6.
    const Row rows[] = {
        {ParamID::depthInner, 3, 4, [&] { return StoredEncoding::ofLinkMode(depth.get()); }},
        {ParamID::mixDelayInner, 5, 3, [&] { return StoredEncoding::ofLinkMode(mixDelay.get()); }},
        {ParamID::bypass, 1, 0, [&] { return StoredEncoding::ofBypassed(bypassed.load()); }},
        {ParamID::sync, 0, 1, [&] { return StoredEncoding::ofSync(syncEnabled.load()); }},
        {ParamID::presets, 3, 8, [&] { return controls.storedForPresetIndex(presetIndex.load()); }},
    };
    for (const auto& row : rows)
    {
        auto& param = *hooked.at(row.id);
        // Brings the member to a known start through the ordinary listener path, before the hook
        // is armed. Arming earlier could use up the landing on some other read.
        param.setValueNotifyingHost(param.convertTo0to1((float)row.from));
        ASSERT_EQ(row.stored(), row.from) << row.id << ": the member follows the host";
        param.landOnNextRead(row.landing);
        // The first read inside returns the old value although the change has already been
        // announced. Writing that value to the member without looking again would undo what the
        // listener did.
        controls.readFromParameters();
        // Also shows that the hook fired: had nothing read the parameter, it would still hold the
        // start value.
        EXPECT_EQ(param.get(), row.landing) << row.id;
        EXPECT_EQ(row.stored(), row.landing)
            << row.id << ": the restore left the member behind its parameter";
    }
}

// The stored encoding, both ways, for every value of every member: what a change inside the
// plug-in writes into its parameter, through a save, restores in a fresh instance.
TEST(StoredEncoding, EveryValueOfTheControlStateSurvivesASaveAndRestore)
{
    // One case: how to set the value, which plain number its parameter must then hold, and how to
    // recognise it after a restore.
    struct Row
    {
        const char* what;
        std::function<void(NimbraleAudioProcessor&)> set;
        const char* paramId;
        int stored;
        std::function<bool(NimbraleAudioProcessor&)> restored;
    };
    std::vector<Row> rows;
    for (const auto& info : controlTable)
        for (const auto& [mode, stored] :
             {std::pair{LinkMode::red, 3}, {LinkMode::pink, 4}, {LinkMode::yellow, 5}})
        {
            // The lambdas outlive this loop, so they hold copies. The form m = mode is needed
            // because C++17 does not let a lambda capture a structured binding directly.
            const auto c = info.control;
            rows.push_back({info.innerId,
                            [c, m = mode](NimbraleAudioProcessor& p) { p.controls.setLinkMode(c, m); },
                            info.innerId, stored,
                            [c, m = mode](NimbraleAudioProcessor& p) { return p.colourOf(c).get() == m; }});
        }
    for (const bool b : {false, true})
    {
        rows.push_back({"bypass", [b](NimbraleAudioProcessor& p) { p.controls.setBypassed(b); },
                        ParamID::bypass, b ? 0 : 1,
                        [b](NimbraleAudioProcessor& p) { return p.bypassed.load() == b; }});
        rows.push_back({"sync", [b](NimbraleAudioProcessor& p) { p.controls.setSyncEnabled(b); },
                        ParamID::sync, b ? 1 : 0,
                        [b](NimbraleAudioProcessor& p) { return p.syncEnabled.load() == b; }});
    }
    // Preset numbers: 1 to 4 are stored one higher, 5 and 6 both as 6, and a fresh instance
    // reads a stored 6 as preset 6.
    const std::array<std::pair<int, int>, 10> presets{
        {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}}};
    // Index 5 is the one case that does not come back as itself: it is stored as 6 and expected as
    // 6.
    for (const auto& [index, stored] : presets)
        rows.push_back({"presets", [i = index](NimbraleAudioProcessor& p) { p.controls.setPresetIndex(i); },
                        ParamID::presets, stored,
                        [i = index == 5 ? 6 : index](NimbraleAudioProcessor& p)
                        { return p.presetIndex.load() == i; }});

    for (const auto& row : rows)
    {
        // New instances for each row keep one case from leaving values behind for the next.
        NimbraleAudioProcessor p;
        row.set(p);
        EXPECT_EQ(plain(p, row.paramId), row.stored) << row.what;
        NimbraleAudioProcessor fresh;
        // Start the fresh instance away from the value, so that the restore has to move it.
        fresh.controls.setBypassed(!p.bypassed.load());
        fresh.controls.setSyncEnabled(!p.syncEnabled.load());
        // Index 3 starts from 8, and any other index starts from 3, so the start differs from the
        // saved one. The colours below do the same with red and pink.
        fresh.controls.setPresetIndex(p.presetIndex.load() == 3 ? 8 : 3);
        for (const auto& info : controlTable)
            fresh.controls.setLinkMode(info.control, p.colourOf(info.control).get() == LinkMode::red
                                                         ? LinkMode::pink
                                                         : LinkMode::red);
        restore(fresh, save(p));
        fresh.prepareToPlay(48000.0, 64); // an unprepared instance takes the control state here
        EXPECT_TRUE(row.restored(fresh)) << row.what << " stored as " << row.stored;
        // Covers the whole control state, not just the row's member. The preset 5 row passes too,
        // since the fresh instance holds index 6 with a stored 6.
        expectInStep(fresh, row.what);
    }
}
