/*
 * Opens the plug-in's editor on a live processor and checks what the user would see against the
 * state the processor holds. Most fixture tests prepare the processor, open the editor, drive it
 * through clicks, ticks or the preset box, and then read both sides. Queued notifications arrive
 * only while the message loop is pumped, a tick advances links and visibility, and a paint can use
 * up a status message, so the order of these calls is part of each test. The plain EditorLogic
 * tests exercise the timing, text and link-step functions without an editor. The last tests paint
 * to images and compare pixels.
 */
#include "PluginEditor.h"
#include "TestHelpers.h"
#include "controls/Routings.h"
#include "editor/EditorLogic.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

using namespace nimbrale;
using namespace testutil;

namespace
{
// Lets queued asynchronous notifications (combo box changes, slider attachments) arrive.
void pump(int ms = 30)
{
    // The loop serves the editor's running timer as well as the queued notifications, so a pump
    // may also tick. Tests that compare exact values stop the timer first.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

// Returns the picture from the image cache, so asking twice gives the same shared pixel data. The
// tests rely on this: comparing two juce::Image objects tests whether they share that data, not
// whether their pixels look alike.
juce::Image dotImage(LinkMode m)
{
    if (m == LinkMode::red)
        return juce::ImageCache::getFromMemory(BinaryData::redbutton14_png, BinaryData::redbutton14_pngSize);
    if (m == LinkMode::pink)
        return juce::ImageCache::getFromMemory(BinaryData::pinkbutton14_png,
                                               BinaryData::pinkbutton14_pngSize);
    // Yellow is the remaining case, reached by whatever is neither red nor pink.
    return juce::ImageCache::getFromMemory(BinaryData::yellowbutton14_png,
                                           BinaryData::yellowbutton14_pngSize);
}

// Owns the play head, the processor and the editor, declared in that order because members are
// destroyed in reverse: the editor goes before the processor it refers to, and the processor
// before the play head it was given. The editor starts null, so a test can set stored state before
// calling open().
struct EditorFixture : ::testing::Test
{
    // Gives the processor its play head, prepares it and runs one silent block, so that it has
    // already processed audio before an editor looks at it.
    void SetUp() override
    {
        processor.setPlayHead(&head);
        processor.prepareToPlay(48000.0, 512);
        juce::AudioBuffer<float> b(2, 512);
        b.clear();
        process(processor, b);
    }
    // The pump after construction delivers what the constructor queued. Without it, those
    // notifications would arrive in the middle of the test's first own pump and blur its result.
    void open()
    {
        editor = std::make_unique<NimbraleAudioProcessorEditor>(processor);
        pump();
    }
    // Calls the editor's handler directly and synchronously. No mouse event is involved, so the
    // effects of the click can be checked on the next line without a pump.
    void click(juce::Button& b) { editor->buttonClicked(&b); }
    // One tick of the editor's clock (its timer callback), as the timer makes it.
    void tick() { editor->timerCallback(); }
    // Paints the whole editor at one image pixel per editor pixel. This is not a neutral look: a
    // paint that covers the status line lets a click's message give way to the routing text.
    juce::Image snapshot() { return editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f); }

    FixedPlayHead head;
    NimbraleAudioProcessor processor;
    std::unique_ptr<NimbraleAudioProcessorEditor> editor;
};
} // namespace

// Starts each control at red and clicks its dot three times, which must lead through pink and
// yellow back to red. Each click must also store the knob's position as the link's base, including
// the click that ends the link.
TEST_F(EditorFixture, LinkCycleCapturesTheBaseAndWritesItsMessages)
{
    open();
    for (const auto& info : controlTable)
    {
        processor.colourOf(info.control) = "red";
        auto& knob = editor->knob(knobOf(info.control));
        auto& button = editor->innerButton(info.control);
        const std::string name = info.messageName;
        const std::vector<std::pair<LinkMode, std::string>> steps{
            {LinkMode::pink, ". " + name + " LINKED TO INPUT VOLUME."},
            {LinkMode::yellow, ". " + name + " LINKED TO LFO."},
            {LinkMode::red, ""}};
        double value = knob.getMinimum();
        for (const auto& [mode, message] : steps)
        {
            // Moves the knob before each click, so that a base left over from the click before
            // cannot pass. With an interval of 0.01 the three clicks find the knob 0.03, 0.06 and
            // 0.09 above its minimum.
            value += knob.getInterval() * 3;
            // Moved without notification, so no listener hears of it and the click itself has to
            // read the knob.
            knob.setValue(value, juce::dontSendNotification);
            click(button);
            EXPECT_EQ(processor.colourOf(info.control).get(), mode) << name;
            EXPECT_EQ(editor->getLinkStatusText(), message);
            EXPECT_FLOAT_EQ(processor.linkOf(info.control).base, (float)knob.getValue()) << name;
            EXPECT_EQ(button.getNormalImage(), dotImage(mode)) << name;
        }
    }
    // Only the clicked control's record changes.
    const float mixDelayBase = processor.mixDelayLink.base;
    // A single click on one control, with a value of its own, while the base of another was noted
    // just before. Mixing up the two records would show in one of the two checks below.
    editor->mixModKnob.setValue(0.77, juce::dontSendNotification);
    click(editor->mixModInnerButton);
    EXPECT_FLOAT_EQ(processor.mixModLink.base, 0.77f);
    EXPECT_FLOAT_EQ(processor.mixDelayLink.base, mixDelayBase);
    EXPECT_TRUE(editor->isStatusLineActive());
}

TEST_F(EditorFixture, StartsWithStoredDotsAndHiddenHelp)
{
    // Stored before the editor exists, so the right dots can only come from the editor reading the
    // processor as it opens.
    processor.mixDelayColour = "pink";
    processor.depthColour = "yellow";
    open();
    for (const auto& info : controlTable)
        EXPECT_EQ(editor->innerButton(info.control).getNormalImage(),
                  dotImage(processor.colourOf(info.control).get()))
            << info.paramId;
    EXPECT_FALSE(editor->helpPage.isVisible());
    EXPECT_FALSE(editor->isStatusLineActive());
    EXPECT_EQ(editor->getWidth(), 640);
    EXPECT_EQ(editor->getHeight(), 420);
    // The last child is drawn on top of its siblings, so the help page covers the other parts when
    // it is shown.
    EXPECT_EQ(editor->getIndexOfChildComponent(&editor->helpPage), editor->getNumChildComponents() - 1);
    EXPECT_EQ(editor->depthInnerButton.getBounds(), juce::Rectangle<int>(46, 156, 14, 14));
    EXPECT_EQ(editor->centrePanel.getBounds(), juce::Rectangle<int>(195, 92, 250, 250));
}

TEST_F(EditorFixture, OpeningDoesNotReapplyTheStoredPreset)
{
    // Preset 4 is stored together with a depth the user has changed since. Opening selects the
    // preset's name in the box, and the notification this causes must not put the preset's own
    // depth back over 0.9.
    processor.presetIndex = 4;
    setValue(processor, ParamID::depth, 0.9f);
    open();
    EXPECT_EQ(editor->presetBox.getText(), "Red Dwarf");
    EXPECT_FLOAT_EQ(valueOf(processor, ParamID::depth), 0.9f);
    EXPECT_TRUE(processor.presetApplyArmed.load()); // armed by the notification
    // Closed explicitly before reopening: assigning a new editor over the old one would build the
    // second while the first was still alive. The second opening follows one that has already
    // armed the flag, and must leave the depth alone too.
    editor.reset();
    open();
    EXPECT_FLOAT_EQ(valueOf(processor, ParamID::depth), 0.9f);
}

TEST_F(EditorFixture, AStoredNumberThatNamesNoPresetStillLetsTheFirstChoiceApply)
{
    // With 0 the box has nothing selected after opening. The user's first choice must then apply
    // at once and not be swallowed as if it were the notification that opening causes.
    processor.presetIndex = 0;
    open();
    EXPECT_EQ(editor->presetBox.getSelectedId(), 0);
    editor->presetBox.setSelectedId(2, juce::sendNotificationAsync);
    pump();
    EXPECT_EQ(processor.presetIndex.load(), 2);
    EXPECT_FLOAT_EQ(valueOf(processor, ParamID::routing), 1.0f);
}

// Applies each preset twice from equal starting values, through the box and its knobs on one
// processor and through applyPreset on another, and expects the same parameters, link colours and
// status texts.
TEST_F(EditorFixture, PresetsGoThroughTheKnobsLikeTheRenderer)
{
    open();
    editor->stopTimer(); // no link steps while the presets' values are compared
    for (const auto& preset : presetTable)
    {
        // Start both from the same values, then apply once through the editor, once without it.
        NimbraleAudioProcessor reference;
        // The processor still carries what the preset before it left, so the reference copies that
        // state first. Anything a preset leaves untouched is then equal on both sides.
        restore(reference, save(processor));
        applyPreset(reference.parameters, reference.controls, preset);
        // Selecting the number already shown sends no change, so the box is first moved silently
        // to another one: to 2 for preset 1, to 1 for the others.
        editor->presetBox.setSelectedId(preset.id == 1 ? 2 : 1, juce::dontSendNotification);
        editor->presetBox.setSelectedId(preset.id, juce::sendNotificationAsync);
        pump();
        for (const auto& spec : parameterTable)
        {
            // Link colours and the preset number are left out here because they are checked
            // through the processor's own members below. Bypass and sync are not compared.
            if (std::string(spec.id).find("Inner") == std::string::npos &&
                spec.id != std::string("presets") && spec.id != std::string("bypass") &&
                spec.id != std::string("sync"))
            {
                EXPECT_FLOAT_EQ(valueOf(processor, spec.id), valueOf(reference, spec.id))
                    << preset.name << " " << spec.id;
            }
        }
        for (const auto& info : controlTable)
            EXPECT_EQ(processor.colourOf(info.control).get(), reference.colourOf(info.control).get());
        EXPECT_EQ(processor.presetIndex.load(), preset.id);
        EXPECT_EQ(editor->getStatusText(), preset.statusText);
        EXPECT_EQ(editor->getLinkStatusText(), preset.linkStatusText);
    }
    // The knob has the last word: 0.01 on the 0.098 grid is 0; 0.01 below a 0.1 floor is 0.1.
    EXPECT_FLOAT_EQ(valueOf(processor, ParamID::feedbackDelay), 0.3f); // preset 10
    // The feedback delay stood at 0.3 just before, so reading 0.1 shows that preset 8 really wrote
    // it.
    editor->presetBox.setSelectedId(8, juce::sendNotificationAsync);
    pump();
    EXPECT_FLOAT_EQ(valueOf(processor, ParamID::feedbackDelay), 0.1f);
    // 0.294 is three steps of the knob's 0.098 grid.
    EXPECT_DOUBLE_EQ(editor->feedbackModKnob.getValue(), 0.294);
    editor->presetBox.setSelectedId(1, juce::sendNotificationAsync);
    pump();
    EXPECT_EQ(editor->feedbackModKnob.getValue(), 0.0);
    // Knob and parameter are checked apart because they differ here: the knob has snapped to 0
    // while the parameter reads 0.01.
    EXPECT_FLOAT_EQ(valueOf(processor, ParamID::feedbackMod), 0.01f);
    editor->presetBox.setSelectedId(3, juce::sendNotificationAsync);
    pump();
    // Preset 3 leaves the three controls in three different modes, so a dot that was not redrawn,
    // or was given its neighbour's picture, fails.
    EXPECT_EQ(editor->feedbackModInnerButton.getNormalImage(), dotImage(LinkMode::yellow));
    EXPECT_EQ(editor->balanceInnerButton.getNormalImage(), dotImage(LinkMode::pink));
    EXPECT_EQ(editor->depthInnerButton.getNormalImage(), dotImage(LinkMode::red));
}

TEST_F(EditorFixture, ArrowsWrapAroundTheTenPresets)
{
    processor.presetIndex = 0;
    open();
    struct Step
    {
        bool next;
        int expectedId;
    };
    // Traced from no selection: back gives 10, forward from 10 wraps to 1, back from 1 wraps to
    // 10, and forward twice gives 1 and then 2.
    for (auto [next, expected] : std::vector<Step>{{false, 10}, {true, 1}, {false, 10}, {true, 1}, {true, 2}})
    {
        click(next ? editor->nextPresetButton : editor->previousPresetButton);
        pump();
        EXPECT_EQ(editor->presetBox.getSelectedId(), expected);
    }
    // Clears the selection silently to try the other arrow from nothing: forward starts at 1, as
    // back started at 10.
    editor->presetBox.setSelectedId(0, juce::dontSendNotification);
    click(editor->nextPresetButton);
    pump();
    EXPECT_EQ(editor->presetBox.getSelectedId(), 1);
}

TEST_F(EditorFixture, SwitchesHelpAndWebPages)
{
    juce::StringArray opened;
    auto saved = WebPages::opener();
    // The replacement records addresses instead of opening a browser. It refers to a local list
    // and sits in a hook that outlives the test, so it has to be taken out again before the test
    // returns.
    WebPages::opener() = [&opened](const juce::String& a) { opened.add(a); };
    open();
    click(editor->videoButton);
    click(editor->makerLogoButton);
    EXPECT_EQ(opened, juce::StringArray("https://quillmoth.example/videos", "https://quillmoth.example/"));
    // The check above is an EXPECT, which does not leave the test when it fails, so the saved
    // opener is put back in that case too.
    WebPages::opener() = saved;

    click(editor->bypassButton);
    EXPECT_TRUE(processor.bypassed.load());
    EXPECT_EQ(editor->getStatusText(), "NIMBRALE IS CURRENTLY BYPASSED");
    click(editor->syncButton);
    EXPECT_TRUE(processor.syncEnabled.load());
    EXPECT_EQ(editor->getLinkStatusText(), ". DELAY SYNCED TO BPM.");
    // Compared after the click on sync, so this also shows that sync leaves the bypass picture
    // alone.
    EXPECT_EQ(editor->bypassButton.getNormalImage(),
              juce::ImageCache::getFromMemory(BinaryData::bypasspink_png, BinaryData::bypasspink_pngSize));
    click(editor->bypassButton);
    EXPECT_FALSE(processor.bypassed.load());

    click(editor->helpIconButton);
    EXPECT_TRUE(editor->helpPage.isVisible());
    // A click on the page itself reaches the same handler and must not close it; the toggle button
    // does.
    click(editor->helpPage);
    EXPECT_TRUE(editor->helpPage.isVisible());
    click(editor->helpToggleButton);
    EXPECT_FALSE(editor->helpPage.isVisible());
}

// Sets link colours directly on the processor, without a click, so only the tick can bring the
// knobs and dots into line with them.
TEST_F(EditorFixture, EachTickShowsWhatTheLinksNeed)
{
    for (const auto& info : controlTable)
        processor.colourOf(info.control) = "red";
    open();
    tick();
    EXPECT_FALSE(editor->velocityAttackKnob.isVisible());
    EXPECT_FALSE(editor->lfoAmountKnob.isVisible());
    // One pink link is enough to show the velocity knobs, and the LFO knobs stay hidden until some
    // link is yellow.
    processor.depthColour = "pink";
    tick();
    EXPECT_TRUE(editor->velocityAttackKnob.isVisible());
    EXPECT_FALSE(editor->lfoRateKnob.isVisible());
    processor.balanceColour = "yellow";
    tick();
    EXPECT_TRUE(editor->velocityReleaseKnob.isVisible());
    EXPECT_TRUE(editor->lfoRateKnob.isVisible());
    // A colour changed behind the editor's back (a preparation) shows on its dot.
    EXPECT_EQ(editor->balanceInnerButton.getNormalImage(), dotImage(LinkMode::yellow));

    // Hiding the controls outweighs the links: the velocity knob disappears although depth is
    // still pink, while the preset box stays.
    click(editor->controlsToggleButton);
    tick();
    EXPECT_FALSE(editor->depthKnob.isVisible());
    EXPECT_FALSE(editor->velocityAttackKnob.isVisible());
    EXPECT_FALSE(editor->depthInnerButton.isVisible());
    EXPECT_TRUE(editor->presetBox.isVisible());
}

TEST_F(EditorFixture, StatusLineTakesTheRoutingDescriptionAfterThePaintThatShowsAClick)
{
    setValue(processor, ParamID::routing, 2.0f);
    juce::AudioBuffer<float> b(2, 64);
    b.clear();
    process(processor, b);
    open();
    // The click moves the mode on from pink to yellow, hence the LFO in the expected text.
    processor.depthColour = "pink";
    click(editor->depthInnerButton);
    snapshot();
    // The paint replaced only the first half of the line. The half with the link message is kept,
    // and the two together read as one sentence.
    EXPECT_EQ(editor->getStatusText() + editor->getLinkStatusText(),
              "FLANGER GOING INTO DELAY. MODULATION DEPTH LINKED TO LFO.");
}

TEST(EditorLogic, TimerIntervalTable)
{
    struct Row
    {
        float level;
        bool bypassed;
        int interval;
    };
    // On the scale the volume links use, where a level of 0.5 counts as 300, 0.24 is 144. That and
    // a hair above it still give 20, while 145 gives 10, so a fraction does not reach the next
    // step. The interval does not simply fall as the level rises: 0.2 gives 11 but 0.24 gives 20.
    // Bypass, infinity and not-a-number give the same 41 as silence.
    for (const auto& r : std::vector<Row>{{0.0f, false, 41},
                                          {0.2f, false, 11},
                                          {0.24f, false, 20},
                                          {144.0f / 600.0f + 1e-6f, false, 20},
                                          {145.0f / 600.0f, false, 10},
                                          {0.01f, false, 27},
                                          {0.03f, false, 20},
                                          {0.05f, false, 14},
                                          {0.1f, false, 13},
                                          {0.9f, true, 41},
                                          {1e30f, false, 10},
                                          {INFINITY, false, 41},
                                          {std::nanf(""), false, 41}})
        EXPECT_EQ(timerIntervalFor(r.level, r.bypassed), r.interval) << r.level;
}

// The text is cut after the given number of characters, whatever stands there: "5.000000" cut to 2
// keeps its point and "100.000000" loses a digit. Shorter text comes back whole.
TEST(EditorLogic, ReadoutsAreCutNotRounded)
{
    EXPECT_EQ(cutText("0.250000", 4), "0.25");
    EXPECT_EQ(cutText("4.500000", 4), "4.50");
    EXPECT_EQ(cutText("12.000000", 4), "12.0");
    EXPECT_EQ(cutText("30.000000", 2), "30");
    EXPECT_EQ(cutText("5.000000", 2), "5.");
    EXPECT_EQ(cutText("100.000000", 2), "10");
    EXPECT_EQ(cutText("", 4), "");
    EXPECT_EQ(cutText("1/4", 4), "1/4");
}

TEST(EditorLogic, LfoSweepsBetweenBaseAndCeiling)
{
    // Amount 50, rate 40, base 0.2 on depth: +0.01 per paint until the value reaches 0.5 or
    // more, then -0.01 per paint down to 0.2 or less, one paint of waiting, and up again.
    InnerLink link{0.2f, 0.2f};
    const auto& depth = infoOf(Control::depth);
    std::vector<std::optional<float>> paints;
    // The loops below stop on values, not on the end of this list, so it has to hold the full
    // sweep: about 30 steps up, 30 down, one wait and the first step up again, which 70 covers.
    for (int paint = 0; paint < 70; ++paint)
        paints.push_back(lfoStep(link, depth, 50.0, 40.0));
    size_t i = 0;
    float previous = 0.2f;
    for (; paints[i] && *paints[i] < 0.5f; ++i)
    {
        EXPECT_NEAR(*paints[i] - previous, 0.01f, 1e-5f) << i;
        previous = *paints[i];
    }
    // An ASSERT, because the following lines dereference the optional.
    ASSERT_TRUE(paints[i].has_value());
    EXPECT_GE(*paints[i], 0.5f - 1e-6f); // the first value at or above the ceiling
    EXPECT_LE(*paints[i], 0.51f + 1e-6f);
    // Steps past the peak, so that the falling loop starts with the first value below it.
    previous = *paints[i++];
    for (; paints[i] && *paints[i] > 0.2f; ++i)
    {
        EXPECT_NEAR(previous - *paints[i], 0.01f, 1e-5f) << i;
        previous = *paints[i];
    }
    ASSERT_TRUE(paints[i].has_value()); // the step that reaches the floor
    EXPECT_LE(*paints[i], 0.2f);
    EXPECT_GE(*paints[i], 0.19f - 1e-5f);
    EXPECT_FALSE(paints[i + 1].has_value()) << "one waiting paint";
    ASSERT_TRUE(paints[i + 2].has_value());
    // The new rise starts from the value that reached the floor, even if that lay slightly under
    // the base, and not from the base itself.
    EXPECT_NEAR(*paints[i + 2] - *paints[i], 0.01f, 1e-5f);

    // A link whose base is 0 is left alone by both kinds of step, and its value stays at 0.3.
    InnerLink zero{0.3f, 0.0f};
    EXPECT_FALSE(lfoStep(zero, depth, 50.0, 40.0).has_value());
    EXPECT_FALSE(levelStep(zero, depth, 600.0f, 30.0, 15.0).has_value());
    EXPECT_EQ(zero.value, 0.3f);

    // The rate's LFO floor is a fifth of its base.
    InnerLink rate{5.0f, 5.0f};
    // Starts on the way down, so the sweep heads for the floor of 5 / 5 = 1 straight away. The two
    // checks accept a lowest value from 0.87 up to just under 1.01: one step may overshoot the
    // floor, but stopping short of it fails.
    rate.lfoRising = false;
    float lowest = 5.0f;
    for (int paint = 0; paint < 400; ++paint)
        if (const auto v = lfoStep(rate, infoOf(Control::rateMod), 1.0, 100.0))
            lowest = std::min(lowest, *v);
    EXPECT_NEAR(lowest, 1.0f, 0.13f);
    EXPECT_LT(lowest, 1.01f);
}

TEST(EditorLogic, VolumeLinksRiseFallAndStayIndependent)
{
    const auto& depth = infoOf(Control::depth);
    // The first number is the value and the second the base, so a starts above its base and b on
    // it. At the fall of 0.015 per step seen below, a passes 0.2 after seven steps (0.3 - 0.105 =
    // 0.195), well within the twenty.
    InnerLink a{0.3f, 0.2f}, b{0.2f, 0.2f};
    // Silence: a falls back to its base and stays; b never moves.
    for (int i = 0; i < 20; ++i)
    {
        levelStep(a, depth, 0.0f, 30.0, 15.0);
        EXPECT_FALSE(levelStep(b, depth, 0.0f, 30.0, 15.0).has_value());
    }
    EXPECT_LE(a.value, 0.2f + 1e-6f);
    EXPECT_EQ(b.value, 0.2f);
    // Loud input (peak 0.5 -> level 300): b rises while a, still falling from above, keeps falling.
    InnerLink c{0.6f, 0.2f};
    // The direction belongs to each link. With the same input, b rises by 0.03 at a setting of 30
    // and c goes on falling by 0.015 at a setting of 15.
    c.levelRising = false;
    const auto up = levelStep(b, depth, 300.0f, 30.0, 15.0);
    const auto down = levelStep(c, depth, 300.0f, 30.0, 15.0);
    ASSERT_TRUE(up && down);
    EXPECT_NEAR(*up, 0.23f, 1e-6f);
    EXPECT_NEAR(*down, 0.585f, 1e-6f);
}

// Counts steps against ticks. Nothing pumps the message loop inside the counting part, so the
// editor's own timer cannot add ticks to those made by hand.
TEST_F(EditorFixture, LinkedKnobMovesOncePerTickHoweverOftenItPaints)
{
    for (const auto& info : controlTable)
        processor.colourOf(info.control) = "red";
    open();
    editor->lfoAmountKnob.setValue(90.0, juce::sendNotificationSync);
    editor->lfoRateKnob.setValue(40.0, juce::sendNotificationSync); // 0.01 per step
    editor->depthKnob.setValue(0.2, juce::sendNotificationSync);
    click(editor->depthInnerButton); // pink
    click(editor->depthInnerButton); // yellow, base 0.2
    // Value and direction are set again after the clicks, so the count starts at exactly 0.2 and
    // going up.
    processor.depthLink.value = 0.2f;
    processor.depthLink.lfoRising = true;
    const int ticks = 12;
    // Twelve ticks of 0.01 lead from 0.2 to 0.32, far from turning round at an amount of 90. The
    // inner loop adds 0 to 3 paints per tick, 18 in all; if paints moved the link too, it would
    // end near 0.5.
    for (int t = 0; t < ticks; ++t)
    {
        tick();
        // Repaints that are not ticks: hovering, clicks, the moved knob's own repaint.
        for (int extra = 0; extra < t % 4; ++extra)
            snapshot();
    }
    EXPECT_NEAR(processor.depthLink.value, 0.2f + 0.01f * ticks, 1e-4f);
    for (int paints = 0; paints < 20; ++paints)
        snapshot();
    EXPECT_NEAR(processor.depthLink.value, 0.2f + 0.01f * ticks, 1e-4f) << "paints alone moved the link";
    editor->stopTimer(); // let the knob's notification reach the parameter, with no further tick
    pump();
    EXPECT_NEAR(editor->depthKnob.getValue(), 0.32, 1e-6);
    EXPECT_NEAR(valueOf(processor, ParamID::depth), 0.32f, 1e-6f);
}

// Writes to the parameters as a host would. The editor must follow with its box, switch and dot,
// but a preset number that comes from outside must not load the preset.
TEST_F(EditorFixture, HostLinksBypassAndPresetNumberShowWithoutApplyingAPreset)
{
    open();
    tick();
    // Kept as a witness: if the preset were applied, its delay would replace this value.
    const float delayBefore = valueOf(processor, ParamID::delay);
    setValue(processor, ParamID::presets, 9.0f); // a host, or its automation
    setValue(processor, ParamID::bypass, 0.0f);
    setValue(processor, ParamID::depthInner, 5.0f);
    // The tick moves the box to the host's number, and the pump then delivers any notification
    // from that move, which is the moment a preset could be applied by mistake.
    tick();
    pump();
    EXPECT_EQ(editor->presetBox.getSelectedId(), 9);
    EXPECT_FLOAT_EQ(valueOf(processor, ParamID::delay), delayBefore) << "a preset was applied";
    EXPECT_EQ(editor->bypassButton.getNormalImage(),
              juce::ImageCache::getFromMemory(BinaryData::bypasspink_png, BinaryData::bypasspink_pngSize));
    EXPECT_EQ(editor->depthInnerButton.getNormalImage(), dotImage(LinkMode::yellow));
    // The user's own choice still applies.
    editor->presetBox.setSelectedId(3, juce::sendNotificationAsync);
    pump();
    EXPECT_EQ(processor.presetIndex.load(), 3);
    EXPECT_EQ(juce::roundToInt(valueOf(processor, ParamID::presets)), 4);
}

TEST_F(EditorFixture, AClickMessageOutlivesPartialRepaintsUntilTheStatusLineIsDrawn)
{
    open();
    tick();
    // Paints once before the click, so that any earlier message is gone and the text checked next
    // is the click's own.
    snapshot();
    click(editor->bypassButton);
    ASSERT_EQ(editor->getStatusText(), "NIMBRALE IS CURRENTLY BYPASSED");
    // The button's own repaint, and any other that misses the status line, keep the message.
    for (auto* b : {&editor->bypassButton, &editor->syncButton})
        editor->createComponentSnapshot(b->getBounds(), true, 1.0f);
    // Covers rows 380 to 404, which overlap only the top five rows of the line at 400 to 419.
    editor->createComponentSnapshot({20, 380, 600, 25}, true, 1.0f); // only part of the line
    EXPECT_EQ(editor->getStatusText(), "NIMBRALE IS CURRENTLY BYPASSED");
    // The next paint of the whole line shows it, then the line returns to the routing.
    const auto shown = snapshot();
    EXPECT_EQ(editor->getStatusText(), "DELAY ON LEFT, FLANGER ON RIGHT"); // routing 8
    // Counts bright red-channel pixels in the line's own area to show that the message was really
    // drawn on the paint that then released it.
    int lit = 0;
    for (int y = 400; y < 420; ++y)
        for (int x = 20; x < 620; ++x)
            lit += shown.getPixelAt(x, y).getRed() > 200 ? 1 : 0;
    EXPECT_GT(lit, 100);
}

namespace
{
void writePng(const juce::Image& img, const juce::String& name)
{
    const juce::File dir(NIMBRALE_SCREENSHOT_DIR);
    dir.createDirectory();
    auto file = dir.getChildFile(name + ".png");
    // FileOutputStream appends to a file that exists, so a picture from an earlier run has to go
    // first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(img, out);
}

// Compares the same coordinates in both images, so they need the same size and scale. The
// thresholds used with it are a small share of the area: 500 of the 4096 pixels of a 64 by 64
// knob, for example.
int differingPixels(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
    return n;
}
} // namespace

TEST_F(EditorFixture, ScreenshotsOfItsStates)
{
    for (const auto& info : controlTable)
        processor.colourOf(info.control) = "red";
    processor.feedbackModColour = "pink";
    processor.balanceColour = "yellow";
    open();
    tick(); // the first tick sets the switch images and the dots
    const auto normal = snapshot();
    writePng(normal, "editor-default");
    // The depth knob shows its strip: its area differs from the same area with the controls hidden.
    click(editor->controlsToggleButton);
    const auto hidden = snapshot();
    writePng(hidden, "editor-controls-hidden");
    EXPECT_GT(differingPixels(normal, hidden, {21, 131, 64, 64}), 500);
    click(editor->controlsToggleButton);

    click(editor->helpIconButton);
    const auto help = snapshot();
    writePng(help, "editor-help");
    EXPECT_EQ(help.getPixelAt(320, 330).getRed(), 0); // the help page's black ground
    click(editor->helpIconButton);

    for (const char* colour : {"pink", "yellow"})
    {
        // Written straight to the processor; the tick that follows puts the new dots on the
        // buttons.
        for (const auto& info : controlTable)
            processor.colourOf(info.control) = colour;
        tick();
        const auto shot = snapshot();
        writePng(shot, juce::String("editor-links-") + colour);
        const auto dot = shot.getPixelAt(53, 164); // the depth knob's dot, below its highlight
        EXPECT_GT(dot.getRed(), 200) << colour;
        // Red is high in both colours, so blue tells pink and green tells yellow.
        if (std::string(colour) == "pink")
            EXPECT_GT(dot.getBlue(), 120);
        else
            EXPECT_GT(dot.getGreen(), 120);
    }

    // Each routing: the routing knob turns, and the status line describes it in the routing's
    // colour (flanger pink; chorus red, which the grid behind the line has too). The status line
    // gives way to the new description on the paint after the change.
    juce::AudioBuffer<float> b(2, 64);
    juce::Image previous;
    const juce::Rectangle<int> statusLine{20, 400, 600, 20};
    for (const auto& routing : routingTable)
    {
        setValue(processor, ParamID::routing, (float)routing.value);
        b.clear();
        process(processor, b);
        pump();
        // The first paint still shows the old line and makes it give way; the second one shows the
        // new description and is the one kept and measured.
        snapshot();
        const auto shot = snapshot();
        writePng(shot, "editor-routing-" + juce::String(routing.value));
        int pink = 0;
        for (int y = statusLine.getY(); y < statusLine.getBottom(); ++y)
            for (int x = statusLine.getX(); x < statusLine.getRight(); ++x)
            {
                const auto c = shot.getPixelAt(x, y);
                // Red and blue both have to be strong and green in between, which leaves out the
                // red grid behind the text: its blue is too low to count.
                pink +=
                    c.getRed() > 180 && c.getBlue() > 90 && c.getGreen() > 20 && c.getGreen() < 110 ? 1 : 0;
            }
        if (routing.colour == flangerColour)
            EXPECT_GT(pink, 100) << routing.label;
        else
            EXPECT_LT(pink, 10) << routing.label;
        // The first routing has nothing to be compared with.
        if (previous.isValid())
        {
            EXPECT_GT(differingPixels(previous, shot, {286, 178, 64, 64}), 100) << routing.label;
            EXPECT_GT(differingPixels(previous, shot, statusLine), 100) << routing.label;
        }
        previous = shot;
    }
}

// The editor painted where one editor pixel is more than one screen pixel (a scaled desktop, a
// host's scale factor): the parts draw their twice-as-dense pictures, sharper than the standard
// ones magnified, as the editor drew them before.
namespace
{
juce::Image embedded(const char* data, int size)
{
    return juce::ImageCache::getFromMemory(data, size);
}

// A part painted on its own, with nothing behind it, at a scale.
juce::Image partAt(juce::Component& part, float scale)
{
    // The image grows with the scale: a part of 64 by 64 gives 128 by 128 at 2. It holds that part
    // alone, so transparent pixels stay transparent.
    return part.createComponentSnapshot(part.getLocalBounds(), true, scale);
}

// The standard picture (or a frame of a strip) magnified by the framework's drawing to `scale`.
juce::Image magnified(const juce::Image& picture, juce::Rectangle<int> source, float scale)
{
    // Cleared to transparent, like a part painted on its own, so that edges against nothing count
    // alike in both pictures.
    juce::Image out(juce::Image::ARGB, juce::roundToInt((float)source.getWidth() * scale),
                    juce::roundToInt((float)source.getHeight() * scale), true);
    juce::Graphics g(out);
    g.addTransform(juce::AffineTransform::scale(scale));
    g.drawImage(picture, 0, 0, source.getWidth(), source.getHeight(), source.getX(), source.getY(),
                source.getWidth(), source.getHeight());
    return out;
}

// How many pixels of `a` differ from those of `of` at `at` onwards (premultiplied ARGB).
int pixelsDiffering(const juce::Image& a, const juce::Image& of, juce::Point<int> at = {})
{
    // The size of the first image sets the range, and the offset applies to the second image only.
    // The first is therefore the expected picture and the second the painted part that contains
    // it.
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt(x, y).getARGB() != of.getPixelAt(x + at.x, y + at.y).getARGB() ? 1 : 0;
    return n;
}

// Edge sharpness: the root mean square of the change between neighbouring pixels, over all four
// channels. A blurred edge spreads the same step over more pixels, in smaller steps.
double sharpness(const juce::Image& image)
{
    double total = 0.0;
    int count = 0;
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    // The last row and column are left out as starting points because each pixel is compared with
    // its right and lower neighbours.
    for (int y = 0; y + 1 < image.getHeight(); ++y)
        for (int x = 0; x + 1 < image.getWidth(); ++x)
        {
            const auto p = pixels.getPixelColour(x, y), r = pixels.getPixelColour(x + 1, y),
                       d = pixels.getPixelColour(x, y + 1);
            for (const auto& q : {r, d})
                for (const int step : {p.getAlpha() - q.getAlpha(), p.getRed() - q.getRed(),
                                       p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue()})
                    total += (double)(step * step);
            // Two neighbours times four channels. Squaring is what rewards a hard edge: a step of
            // 200 taken at once adds 40000, while the same step taken as two of 100 adds 20000.
            count += 8;
        }
    // An image without a single neighbour pair yields 0 rather than a division by zero.
    return count > 0 ? std::sqrt(total / count) : 0.0;
}
} // namespace

TEST_F(EditorFixture, PartsPaintedAtTwiceDrawTheirTwiceAsDensePictures)
{
    open();
    tick();
    auto& knob = editor->depthKnob;
    // Read after the tick and used for every scale below, so the knob must not move from here on.
    const int frame = knob.frameIndex();
    const auto strip = embedded(BinaryData::Red_BiPolar_Knob_png, BinaryData::Red_BiPolar_Knob_pngSize);
    const auto strip2 = embedded(BinaryData::Red_BiPolar_Knob2x_png, BinaryData::Red_BiPolar_Knob2x_pngSize);
    // The crop further down doubles the frame's rectangle, which is only right if the dense strip
    // has exactly twice the size in both directions.
    ASSERT_EQ(strip2.getWidth(), 2 * strip.getWidth());
    ASSERT_EQ(strip2.getHeight(), 2 * strip.getHeight());
    const auto dot = embedded(BinaryData::redbutton14_png, BinaryData::redbutton14_pngSize);
    const auto dot2 = embedded(BinaryData::redbutton142x_png, BinaryData::redbutton142x_pngSize);
    const auto logo = embedded(BinaryData::NimbraleLogo_png, BinaryData::NimbraleLogo_pngSize);
    const auto logo2 = embedded(BinaryData::NimbraleLogo2x_png, BinaryData::NimbraleLogo2x_pngSize);

    struct Case
    {
        const char* name;
        juce::Component& part;
        juce::Image standard, twice;
        juce::Rectangle<int> frame; // of the standard picture
    };
    auto& button = editor->innerButton(Control::depth);
    const Case cases[] = {
        {"knob", knob, strip, strip2, {0, frame * 64, 64, 64}},
        {"link dot", button, dot, dot2, dot.getBounds()},
        {"logo", editor->logoButton, logo, logo2, logo.getBounds()},
    };
    for (const auto& c : cases)
    {
        // Where the picture sits in its part (centred by the button, filling the knob).
        const juce::Point<int> at{(c.part.getWidth() - c.frame.getWidth()) / 2,
                                  (c.part.getHeight() - c.frame.getHeight()) / 2};
        const auto one = partAt(c.part, 1.0f);
        EXPECT_EQ(pixelsDiffering(c.standard.getClippedImage(c.frame), one, at), 0)
            << c.name << ": at 1 the standard picture, as before";

        const auto two = partAt(c.part, 2.0f);
        // Doubling the rectangle doubles its position as well as its size: the frame at row 640
        // with 64 by 64 pixels becomes row 1280 with 128 by 128.
        const auto expected = c.twice.getClippedImage(c.frame * 2);
        EXPECT_EQ(pixelsDiffering(expected, two, at * 2), 0) << c.name << ": at 2 the 2x picture, unscaled";

        // Sharper than the standard picture magnified, at 2 and at 1.5.
        const struct
        {
            // The least ratio of sharpness that passes: 1.15 asks for edges 15 % sharper than the
            // magnified picture's. At 1.5 the dense picture has to be scaled down itself, so less
            // is asked.
            float scale;
            double least;
        } figures[] = {{2.0f, 1.15}, {1.5f, 1.05}};
        for (const auto& [scale, least] : figures)
        {
            const auto painted =
                partAt(c.part, scale)
                    .getClippedImage(
                        (c.frame.withPosition(at).toFloat() * scale).getSmallestIntegerContainer());
            const double figure = sharpness(painted) / sharpness(magnified(c.standard, c.frame, scale));
            std::printf("%-8s at %.1f: edge sharpness %.2f times the magnified picture's\n", c.name,
                        (double)scale, figure);
            EXPECT_GT(figure, least) << c.name << " at " << scale;
        }
    }
}

namespace
{
// The process's resident memory in MiB (Linux), or -1.
double residentMiB()
{
    juce::StringArray fields;
    fields.addTokens(juce::File("/proc/self/statm").loadFileAsString(), " ", "");
    return fields.size() > 1 ? fields[1].getDoubleValue() * 4096.0 / (1024.0 * 1024.0) : -1.0;
}
} // namespace

// The whole editor at the scales of today's screens, each opened afresh: its picture (written
// beside the other screenshots), what opening and the first paint cost, and the memory it took.
TEST_F(EditorFixture, OpensAndPaintsAtTheScalesOfTodaysScreens)
{
    for (const float scale : {1.0f, 1.5f, 2.0f})
    {
        const double before = residentMiB();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        // Built directly and not through open(), whose pump would add its waiting time to the
        // measured opening.
        editor = std::make_unique<NimbraleAudioProcessorEditor>(processor);
        const auto shot = editor->createComponentSnapshot(editor->getLocalBounds(), true, scale);
        const double ms = juce::Time::getMillisecondCounterHiRes() - start;
        EXPECT_EQ(shot.getWidth(), juce::roundToInt(640.0f * scale));
        EXPECT_EQ(shot.getHeight(), juce::roundToInt(420.0f * scale));
        writePng(shot, "editor-scale-" + juce::String(scale, 1));
        // Printed but not checked, since time and memory depend on the machine. Only the picture's
        // size can fail this test.
        std::printf("scale %.1f: open and first paint %.0f ms, resident memory %+.1f MiB\n", (double)scale,
                    ms, residentMiB() - before);
        // Closed before the next reading of the memory, so that each scale opens without another
        // editor alive.
        editor.reset();
    }
}
