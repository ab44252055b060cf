// The editor as the keyboard meets it, and the framework's tree of accessibility handlers that a
// screen reader's interface is made from: put on a desktop window (the framework makes handlers
// only there) and walked through the handlers, under a virtual display on Linux and under Wine.
// What this shows is the framework's tree, not what a reader receives: on Windows that is the
// framework's UI Automation provider, walked in tests/host/UiaReaderTest.cpp; on Linux the
// framework gives a reader nothing; on macOS it was never run.
#include "PluginEditor.h"
#include "TestHelpers.h"
#include "TestX11.h"
#include "controls/Routings.h"
#include "editor/EditorLogic.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <iostream>
#include <map>
#include <set>

using namespace nimbrale;
using namespace testutil;
using Role = juce::AccessibilityRole;

namespace
{
void pump(int ms = 40)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

// One element as a screen reader gets it.
struct Node
{
    juce::AccessibilityHandler* handler;
    juce::String title;
    Role role;
    juce::String value;
    bool checkable, checked;
};

const char* roleName(Role r)
{
    const std::map<Role, const char*> names{
        {Role::slider, "slider"},      {Role::button, "button"},
        {Role::hyperlink, "link"},     {Role::toggleButton, "toggle button"},
        {Role::comboBox, "combo box"}, {Role::staticText, "text"},
        {Role::group, "group"}};
    const auto it = names.find(r);
    return it != names.end() ? it->second : "other";
}

// Counts the gestures and value changes a parameter reports to the host.
struct ParameterWatch : juce::AudioProcessorParameter::Listener
{
    explicit ParameterWatch(juce::AudioProcessorParameter& p) : param(p) { param.addListener(this); }
    ~ParameterWatch() override { param.removeListener(this); }
    void parameterValueChanged(int, float) override { ++changes; }
    void parameterGestureChanged(int, bool starting) override { (starting ? begins : ends) += 1; }
    juce::AudioProcessorParameter& param;
    int changes = 0, begins = 0, ends = 0;
};

struct OnDesktop : ::testing::Test
{
    void SetUp() override
    {
        head.bpm = 120.0;
        processor.setPlayHead(&head);
        processor.prepareToPlay(48000.0, 512);
        for (const auto& info : controlTable)
            processor.controls.setLinkMode(info.control, LinkMode::red);
        runBlock();
        editor = std::make_unique<NimbraleAudioProcessorEditor>(processor);
        // In a window of the host's, as a plug-in's editor is shown; the one window serves every test
        // (under Wine, making and destroying a window takes seconds).
        if (window == nullptr)
        {
            window = std::make_unique<juce::DocumentWindow>("Host", juce::Colours::black, 0);
            window->setTopLeftPosition(40, 40);
        }
        window->setContentNonOwned(editor.get(), true);
        window->setVisible(true);
        window->toFront(true);
        for (int i = 0; i < 50 && !editor->isShowing(); ++i)
            pump(20);
        pump(100);
        tick();
        pump();
    }
    void TearDown() override
    {
        window->clearContentComponent();
        editor.reset();
        pump();
    }

    void runBlock()
    {
        juce::AudioBuffer<float> b(2, 512);
        b.clear();
        juce::MidiBuffer midi;
        processor.processBlock(b, midi);
    }
    void tick() { editor->timerCallback(); }
    EditorAccessibility& room() { return editor->getAccessibility(); }
    bool key(const juce::KeyPress& k) { return editor->getPeer()->handleKeyPress(k); }

    // Every element of the tree under the editor, depth first, as a screen reader walks it.
    std::vector<Node> walk()
    {
        std::vector<Node> nodes;
        auto* root = editor->getAccessibilityHandler();
        if (root == nullptr)
            return nodes;
        std::function<void(juce::AccessibilityHandler*)> visit = [&](juce::AccessibilityHandler* h)
        {
            for (auto* child : h->getChildren())
            {
                const auto state = child->getCurrentState();
                auto* value = child->getValueInterface();
                nodes.push_back({child, child->getTitle(), child->getRole(),
                                 value != nullptr ? value->getCurrentValueAsString() : juce::String(),
                                 state.isCheckable(), state.isChecked()});
                visit(child);
            }
        };
        visit(root);
        return nodes;
    }
    const Node* find(const std::vector<Node>& nodes, const juce::String& title)
    {
        for (const auto& n : nodes)
            if (n.title == title)
                return &n;
        return nullptr;
    }
    Node node(const juce::String& title)
    {
        const auto nodes = walk();
        const auto* n = find(nodes, title);
        EXPECT_NE(n, nullptr) << title;
        return n != nullptr ? *n : Node{nullptr, {}, Role::unspecified, {}, false, false};
    }
    juce::Component* focused() { return juce::Component::getCurrentlyFocusedComponent(); }
    // Keyboard focus on a stand-in, once the window system's own focus events have arrived.
    void focusOn(juce::Component* c)
    {
        pump(20);
        for (int i = 0; i < 10 && !c->hasKeyboardFocus(false); ++i)
        {
            c->grabKeyboardFocus();
            pump(20);
        }
        ASSERT_TRUE(c->hasKeyboardFocus(false)) << c->getTitle() << " has not the focus: " << focusedTitle();
    }
    juce::String focusedTitle()
    {
        return focused() != nullptr ? focused()->getTitle() : juce::String("(none)");
    }

    FixedPlayHead head;
    NimbraleAudioProcessor processor;
    std::unique_ptr<NimbraleAudioProcessorEditor> editor;
    static inline std::unique_ptr<juce::DocumentWindow> window;
};

// The keyboard's stops, in order, with every link red, the controls shown and the help hidden.
const std::vector<const char*> tabStops{"Quillmoth web site",
                                        "Tempo sync",
                                        "Previous preset",
                                        "Preset",
                                        "Next preset",
                                        "Bypass",
                                        "Videos",
                                        "Help",
                                        "Modulation depth",
                                        "Modulation depth link",
                                        "Modulation rate",
                                        "Modulation rate link",
                                        "Modulation feedback",
                                        "Modulation feedback link",
                                        "Modulation mix",
                                        "Modulation mix link",
                                        "Routing",
                                        "Delay balance",
                                        "Delay balance link",
                                        "Delay time",
                                        "Delay time link",
                                        "Delay feedback",
                                        "Delay feedback link",
                                        "Delay mix",
                                        "Delay mix link",
                                        "Controls"};
} // namespace

TEST_F(OnDesktop, ATreeOfNamedControlsAndTexts)
{
    const auto nodes = walk();
    ASSERT_FALSE(nodes.empty());
    std::set<juce::String> titles;
    std::cout << "What a screen reader reads, in order (title | role | value or state):\n";
    for (const auto& n : nodes)
    {
        EXPECT_TRUE(n.title.isNotEmpty()) << roleName(n.role) << " " << n.value;
        EXPECT_TRUE(titles.insert(n.title).second) << "twice: " << n.title;
        EXPECT_TRUE(n.handler->getDescription().isNotEmpty()) << n.title;
        // Only the stand-ins and the groups of the editor's parts are in the tree: the drawn
        // controls, the panels and the logo are not.
        if (n.role == Role::group)
            EXPECT_EQ(n.handler->getParent(), editor->getAccessibilityHandler()) << n.title;
        else
            EXPECT_NE(dynamic_cast<AccessibleStandIn*>(&n.handler->getComponent()), nullptr) << n.title;
        std::cout << "  " << n.title << " | " << roleName(n.role) << " | "
                  << (n.checkable ? (n.checked ? "checked" : "not checked") : n.value.replace("\n", " / "))
                  << "\n";
    }
    // The roles, by kind of control.
    const std::map<juce::String, Role> roles{{"Modulation depth", Role::slider},
                                             {"Routing", Role::slider},
                                             {"Delay mix link", Role::button},
                                             {"Preset", Role::comboBox},
                                             {"Bypass", Role::toggleButton},
                                             {"Tempo sync", Role::toggleButton},
                                             {"Help", Role::toggleButton},
                                             {"Controls", Role::toggleButton},
                                             {"Next preset", Role::button},
                                             {"Videos", Role::hyperlink},
                                             {"Quillmoth web site", Role::hyperlink},
                                             {"Tempo", Role::staticText},
                                             {"Version", Role::staticText},
                                             {"Status", Role::staticText}};
    for (const auto& [title, role] : roles)
        if (const auto* n = find(nodes, title))
            EXPECT_EQ(roleName(n->role), std::string(roleName(role))) << title;
        else
            ADD_FAILURE() << "missing: " << title;
    // Each control in the group of the part it is drawn in, as a sighted user sees them grouped.
    const std::map<juce::String, juce::String> groups{{"Bypass", "Top bar"},
                                                      {"Preset", "Top bar"},
                                                      {"Modulation depth", "Chorus and flanger"},
                                                      {"Modulation mix link", "Chorus and flanger"},
                                                      {"Routing", "Routing, envelope and LFO"},
                                                      {"Delay balance", "Delay"},
                                                      {"Delay mix link", "Delay"},
                                                      {"Status", "Status and controls"},
                                                      {"Controls", "Status and controls"}};
    for (const auto& [title, group] : groups)
        if (const auto* n = find(nodes, title); n != nullptr && n->handler->getParent() != nullptr)
        {
            EXPECT_EQ(n->handler->getParent()->getRole(), Role::group) << title;
            EXPECT_EQ(n->handler->getParent()->getTitle(), group) << title;
        }
        else
            ADD_FAILURE() << "missing, or in no group: " << title;
    // Hidden: the envelope's and the LFO's knobs (no link follows the input or the LFO), the help text
    // and the switch that closes it.
    for (const char* hidden : {"Attack", "Release", "LFO amount", "LFO rate", "Help text", "Close help"})
        EXPECT_EQ(find(nodes, hidden), nullptr) << hidden;
    // No echoes: each knob carries its readout's value, the routing knob its routing's name.
    for (const auto& n : nodes)
        EXPECT_FALSE(n.title.endsWith("readout") || n.title == "Routing name") << n.title;
    // Words, not codes.
    EXPECT_EQ(find(nodes, "Version")->value, "Version 1.0");
    EXPECT_EQ(find(nodes, "Tempo")->value, "120 beats per minute");
    EXPECT_EQ(find(nodes, "Routing")->value, "Delay on left, flanger on right");
    EXPECT_EQ(find(nodes, "Status")->value,
              "For help, press the Help switch, and Escape to close the help page; the Controls switch shows "
              "or hides the knobs.");
    // The preset box opens its list, as a reader's "open" command asks.
    EXPECT_TRUE(find(nodes, "Preset")->handler->getCurrentState().isExpandable());
    EXPECT_TRUE(
        find(nodes, "Preset")->handler->getActions().contains(juce::AccessibilityActionType::showMenu));
    EXPECT_EQ(find(nodes, "Tempo sync")->handler->getDescription(),
              "Shows the delay time as a note length at the host's tempo");

    // With a link of each kind and the help page open, the knobs and texts that come with them.
    processor.controls.setLinkMode(Control::depth, LinkMode::pink);
    processor.controls.setLinkMode(Control::delay, LinkMode::yellow);
    editor->buttonClicked(&editor->helpIconButton);
    tick();
    std::cout << "With a link to the input level, one to the LFO, and the help page open, also:\n";
    for (const auto& n : walk())
        if (find(nodes, n.title) == nullptr)
            std::cout << "  " << n.title << " | " << roleName(n.role) << " | " << n.value.replace("\n", " / ")
                      << "\n";
}

// What the tree holds follows what is shown.
TEST_F(OnDesktop, HiddenPartsLeaveTheTree)
{
    processor.controls.setLinkMode(Control::depth, LinkMode::pink);
    processor.controls.setLinkMode(Control::delay, LinkMode::yellow);
    tick();
    for (const char* shown : {"Attack", "Release", "LFO amount", "LFO rate"})
        EXPECT_NE(find(walk(), shown), nullptr) << shown;

    editor->buttonClicked(&editor->controlsToggleButton);
    tick();
    auto nodes = walk();
    // With the knobs hidden, their groups leave too: no empty group is read.
    for (const char* hidden : {"Modulation depth", "Modulation depth link", "Routing", "Attack", "LFO rate",
                               "Chorus and flanger", "Routing, envelope and LFO", "Delay"})
        EXPECT_EQ(find(nodes, hidden), nullptr) << hidden;
    for (const char* shown : {"Preset", "Bypass", "Controls", "Status"})
        EXPECT_NE(find(nodes, shown), nullptr) << shown;

    editor->buttonClicked(&editor->helpIconButton);
    tick();
    const auto withHelp = walk();
    const auto* help = find(withHelp, "Help text");
    ASSERT_NE(help, nullptr);
    const auto* close = find(withHelp, "Close help");
    ASSERT_NE(close, nullptr) << "the help page's own switch, while it is open";
    EXPECT_EQ(close->role, Role::button);
    close->handler->getActions().invoke(juce::AccessibilityActionType::press);
    pump();
    EXPECT_FALSE(editor->helpPage.isVisible());
    EXPECT_TRUE(help->value.contains("ATTACK")) << help->value;
}

// A knob's value is its readout's in words (an amount as a percentage, the unit written out); the
// routing says its name, a synced delay its division.
TEST_F(OnDesktop, KnobValuesSayWhatTheReadoutsShow)
{
    struct Case
    {
        Knob knob;
        float value;
        const char* spoken;
        const char* readout;
    };
    const std::vector<Case> cases{
        {Knob::depth, 0.37f, "37 percent", "DEPTH: 0.37"},
        {Knob::rateMod, 12.34f, "12.3 hertz", "RATE: 12.3"},
        {Knob::feedbackMod, 0.29f, "29 percent", "MFB: 0.29"},
        {Knob::delay, 1.25f, "1.25 seconds", "DELAY: 1.25"},
        {Knob::mixDelay, 1.0f, "100 percent", "DMIX: 1.00"},
        {Knob::balance, 0.25f, "25 percent", "BALANCE: 0.25"},
        {Knob::velocityAttack, 45.0f, "45 of 100", "ATTACK: 45"},
        {Knob::lfoRate, 7.0f, "7 of 100", "LFO RATE: 7."}, // the readout cuts to two characters
    };
    processor.controls.setLinkMode(Control::depth, LinkMode::pink);
    processor.controls.setLinkMode(Control::mixMod, LinkMode::yellow);
    for (const auto& c : cases)
        setValue(processor, specOf(c.knob).paramId, c.value);
    pump();
    runBlock();
    tick();
    const auto nodes = walk();
    for (const auto& c : cases)
    {
        const juce::String title = editor->getAccessibility().titleOf(
            editor->getAccessibility().standInFor(editor->knob(c.knob))->row());
        ASSERT_NE(find(nodes, title), nullptr) << title;
        EXPECT_EQ(find(nodes, title)->value, c.spoken) << title;
        EXPECT_EQ(editor->readoutLine(c.knob), c.readout) << "the painted readout";
    }
    // The range and step are the knob's own.
    const auto* depth = find(nodes, "Modulation depth")->handler->getValueInterface();
    EXPECT_DOUBLE_EQ(depth->getRange().getMinimumValue(), 0.0);
    EXPECT_DOUBLE_EQ(depth->getRange().getMaximumValue(), 1.0);
    EXPECT_DOUBLE_EQ(depth->getRange().getInterval(), 0.01);
    EXPECT_DOUBLE_EQ(
        find(nodes, "Modulation feedback")->handler->getValueInterface()->getRange().getInterval(), 0.098);

    for (const auto& routing : routingTable)
    {
        setValue(processor, "routing", (float)routing.value);
        pump();
        runBlock();
        tick();
        auto spoken = juce::String(routing.description).toLowerCase();
        spoken = spoken.substring(0, 1).toUpperCase() + spoken.substring(1);
        EXPECT_EQ(node("Routing").value, spoken);
    }

    processor.controls.setSyncEnabled(true);
    setValue(processor, "delay", 0.5f);
    pump();
    runBlock();
    tick();
    const auto division = processor.readoutText(Knob::delay);
    EXPECT_NE(division.find('/'), std::string::npos) << division;
    EXPECT_EQ(node("Delay time").value, juce::String(division));
}

// Switches say whether they are on, as the processor and the editor have them; a dot its mode.
TEST_F(OnDesktop, SwitchesAndDotsReportTheirState)
{
    struct Case
    {
        const char* title;
        std::function<bool()> truth;
        std::function<void()> flip;
    };
    const std::vector<Case> cases{
        {"Bypass", [&] { return processor.bypassed.load(); },
         [&] { processor.controls.setBypassed(!processor.bypassed.load()); }},
        {"Tempo sync", [&] { return processor.syncEnabled.load(); },
         [&] { processor.controls.setSyncEnabled(!processor.syncEnabled.load()); }},
        {"Help", [&] { return editor->helpPage.isVisible(); },
         [&] { editor->buttonClicked(&editor->helpIconButton); }},
        {"Controls", [&] { return editor->areControlsVisible(); },
         [&] { editor->buttonClicked(&editor->controlsToggleButton); }},
    };
    for (const auto& c : cases)
        for (int i = 0; i < 2; ++i)
        {
            tick();
            const auto n = node(c.title);
            EXPECT_TRUE(n.checkable) << c.title;
            EXPECT_EQ(n.checked, c.truth()) << c.title;
            EXPECT_EQ(n.value, c.truth() ? "on" : "off") << c.title;
            c.flip();
        }
    for (const auto& [mode, words] :
         std::vector<std::pair<LinkMode, const char*>>{{LinkMode::red, "off"},
                                                       {LinkMode::pink, "follows the input level"},
                                                       {LinkMode::yellow, "follows the LFO"}})
    {
        processor.controls.setLinkMode(Control::feedbackDelay, mode);
        tick();
        EXPECT_EQ(node("Delay feedback link").value, words);
        EXPECT_FALSE(node("Delay feedback link").checkable);
    }
}

// Through the handlers, as a screen reader does it: what the mouse would do, with the host's gestures.
TEST_F(OnDesktop, ActionsAndValuesDoWhatTheMouseDoes)
{
    // Every knob shown: one link follows the input, one the LFO.
    processor.controls.setLinkMode(Control::mixDelay, LinkMode::pink);
    processor.controls.setLinkMode(Control::feedbackDelay, LinkMode::yellow);
    tick();
    for (const auto& spec : knobTable)
    {
        if (spec.knob == Knob::mixDelay || spec.knob == Knob::feedbackDelay)
            continue; // their links move them
        auto* param = processor.parameters.getParameter(spec.paramId);
        ParameterWatch watch(*param);
        const auto title = room().titleOf(room().standInFor(editor->knob(spec.knob))->row());
        const auto n = node(title);
        ASSERT_NE(n.handler, nullptr) << title;
        auto* value = n.handler->getValueInterface();
        ASSERT_NE(value, nullptr) << title;
        const double target = spec.minimum + (spec.maximum - spec.minimum) * 0.6;
        value->setValue(target);
        const double snapped = snapToKnob(spec, target);
        EXPECT_NEAR(editor->knob(spec.knob).getValue(), snapped, 1e-9) << title;
        EXPECT_NEAR(valueOf(processor, spec.paramId), snapped, 0.0051) << title;
        EXPECT_EQ(watch.begins, 1) << title;
        EXPECT_EQ(watch.ends, 1) << title;
        EXPECT_GE(watch.changes, 1) << title;
    }
    node("Modulation depth").handler->getValueInterface()->setValueAsString("0.8");
    EXPECT_FLOAT_EQ(valueOf(processor, "depth"), 0.8f);

    // Presses: each as the button's click.
    const bool bypassedBefore = processor.bypassed.load();
    node("Bypass").handler->getActions().invoke(juce::AccessibilityActionType::press);
    pump();
    EXPECT_NE(processor.bypassed.load(), bypassedBefore);
    EXPECT_TRUE(room().announcements().contains("Nimbrale is currently bypassed"));
    node("Bypass").handler->getActions().invoke(juce::AccessibilityActionType::toggle);
    pump();
    EXPECT_EQ(processor.bypassed.load(), bypassedBefore);

    node("Modulation rate link").handler->getActions().invoke(juce::AccessibilityActionType::press);
    pump();
    EXPECT_EQ(processor.colourOf(Control::rateMod).get(), LinkMode::pink);
    EXPECT_EQ(editor->getLinkStatusText(), ". MODULATION RATE LINKED TO INPUT VOLUME.");
    tick();
    EXPECT_EQ(node("Modulation rate link").value, "follows the input level");

    const int presetBefore = processor.presetIndex.load();
    node("Next preset").handler->getActions().invoke(juce::AccessibilityActionType::press);
    pump(100);
    EXPECT_EQ(processor.presetIndex.load(), presetBefore % 10 + 1);
    node("Preset").handler->getValueInterface()->setValueAsString("Red Dwarf");
    pump(100);
    EXPECT_EQ(processor.presetIndex.load(), 4);
    tick();
    EXPECT_EQ(node("Preset").value, "Red Dwarf");

    node("Help").handler->getActions().invoke(juce::AccessibilityActionType::toggle);
    pump();
    EXPECT_TRUE(editor->helpPage.isVisible());
}

// Opening the editor leaves the keyboard where it was; given the focus, the editor hands it to the
// preset box (the first control of the effect), and later to the control that had it last.
TEST_F(OnDesktop, TheEditorTakesTheFocusOnlyWhenGivenIt)
{
    pump(200);
    for (int i = 0; i < 3; ++i)
        tick();
    EXPECT_FALSE(editor->hasKeyboardFocus(true)) << "focus after opening: " << focusedTitle();
    // Keys that reach a window nobody gave the focus to are not the editor's.
    EXPECT_FALSE(key(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_FALSE(
        key(juce::KeyPress('S', juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier, 'S')));

    editor->grabKeyboardFocus(); // a click on the background, or the host's window handing it on
    pump(20);
    EXPECT_EQ(focusedTitle(), "Preset");
    focusOn(room().standInFor(editor->depthKnob));
    editor->getTopLevelComponent()->unfocusAllComponents();
    pump(20);
    EXPECT_FALSE(editor->hasKeyboardFocus(true));
    editor->grabKeyboardFocus();
    pump(20);
    EXPECT_EQ(focusedTitle(), "Modulation depth") << "the control that had it last";
}

// Tab and Shift+Tab go section by section, knobs included, and round again.
TEST_F(OnDesktop, TabReachesEveryControlInOrder)
{
    focusOn(room().standInFor(editor->makerLogoButton));
    std::vector<juce::String> forwards{focusedTitle()};
    for (size_t i = 1; i <= tabStops.size(); ++i)
    {
        key(juce::KeyPress(juce::KeyPress::tabKey));
        forwards.push_back(focusedTitle());
    }
    for (size_t i = 0; i < tabStops.size(); ++i)
        EXPECT_EQ(forwards[i], tabStops[i]) << "stop " << i;
    EXPECT_EQ(forwards.back(), tabStops.front()) << "round again";
    // Backwards from the first: the last, then on down.
    const juce::KeyPress shiftTab(juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
    for (size_t i = tabStops.size(); i-- > 0;)
    {
        key(shiftTab);
        EXPECT_EQ(focusedTitle(), tabStops[i]) << "back to stop " << i;
    }
    // The accessibility tree holds the same controls in the same order (texts between them).
    std::vector<juce::String> inTree;
    for (const auto& n : walk())
        if (n.role != Role::staticText && n.role != Role::group)
            inTree.push_back(n.title);
    EXPECT_EQ(inTree, std::vector<juce::String>(tabStops.begin(), tabStops.end()));
}

// Keys on a focused knob, with the parameter read after each; one gesture per key.
TEST_F(OnDesktop, KnobKeysMoveTheParameter)
{
    using K = juce::KeyPress;
    const auto shift = juce::ModifierKeys::shiftModifier;
    struct Step
    {
        K key;
        float depth;
    };
    setValue(processor, "depth", 0.5f);
    focusOn(room().standInFor(editor->depthKnob));
    ParameterWatch watch(*processor.parameters.getParameter("depth"));
    const std::vector<Step> steps{
        {K(K::upKey), 0.51f},           {K(K::rightKey), 0.52f},
        {K(K::downKey), 0.51f},         {K(K::leftKey), 0.50f},
        {K(K::pageUpKey), 0.60f},       {K(K::pageDownKey), 0.50f},
        {K(K::upKey, shift, 0), 0.51f}, {K(K::pageUpKey, shift, 0), 0.52f},
        {K(K::endKey), 1.0f},           {K(K::upKey), 1.0f},
        {K(K::homeKey), 0.01f}, // the knob's 0 is the parameter's 0.01
        {K(K::deleteKey), 0.25f},       {K(K::endKey), 1.0f},
        {K(K::backspaceKey), 0.25f},
    };
    for (size_t i = 0; i < steps.size(); ++i)
    {
        EXPECT_TRUE(key(steps[i].key)) << i;
        EXPECT_NEAR(valueOf(processor, "depth"), steps[i].depth, 1e-5) << "key " << i;
    }
    EXPECT_EQ(watch.begins, (int)steps.size());
    EXPECT_EQ(watch.ends, (int)steps.size());

    // A knob of fine interval moves a hundredth of its travel, finely with Shift, a tenth by page.
    setValue(processor, "rateMod", 4.0f);
    focusOn(room().standInFor(editor->rateModKnob));
    for (const auto& [k, expected] : std::vector<std::pair<K, float>>{
             {K(K::upKey), 4.2f}, {K(K::upKey, shift, 0), 4.22f}, {K(K::pageDownKey), 2.22f}})
    {
        key(k);
        EXPECT_NEAR(valueOf(processor, "rateMod"), expected, 1e-4)
            << focusedTitle() << " " << editor->rateModKnob.getValue();
    }
    // The routing knob steps through the routings.
    setValue(processor, "routing", 3.0f);
    focusOn(room().standInFor(editor->routingKnob));
    key(K(K::upKey));
    EXPECT_FLOAT_EQ(valueOf(processor, "routing"), 4.0f);
    key(K(K::homeKey));
    EXPECT_FLOAT_EQ(valueOf(processor, "routing"), 1.0f);
}

// Space and Enter press, Escape closes the help, the state key speaks the whole state.
TEST_F(OnDesktop, ButtonKeysEscapeAndTheStateKey)
{
    using K = juce::KeyPress;
    focusOn(room().standInFor(editor->bypassButton));
    key(K(K::spaceKey));
    pump();
    EXPECT_TRUE(processor.bypassed.load());
    tick();
    EXPECT_TRUE(room().announcements().contains("Nimbrale is currently bypassed"));
    key(K(K::returnKey));
    pump();
    EXPECT_FALSE(processor.bypassed.load());

    focusOn(room().standInFor(editor->innerButton(Control::depth)));
    key(K(K::spaceKey));
    pump();
    key(K(K::spaceKey));
    pump();
    EXPECT_EQ(processor.colourOf(Control::depth).get(), LinkMode::yellow);
    tick();
    EXPECT_TRUE(room().announcements().contains("Modulation depth linked to LFO."))
        << room().announcements().joinIntoString(" | ");

    focusOn(room().standInFor(editor->helpIconButton));
    key(K(K::returnKey));
    pump();
    ASSERT_TRUE(editor->helpPage.isVisible());
    key(K(K::escapeKey));
    pump();
    EXPECT_FALSE(editor->helpPage.isVisible());

    editor->presetBox.setSelectedId(4, juce::sendNotificationSync);
    setValue(processor, "routing", 3.0f);
    processor.controls.setSyncEnabled(true);
    processor.controls.setLinkMode(Control::mixDelay, LinkMode::pink);
    pump();
    runBlock();
    tick();
    EXPECT_FALSE(key(K('s', {}, 's'))) << "a plain letter is the host's";
    EXPECT_TRUE(key(K('S', juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier, 'S')));
    const auto said = room().announcements()[room().announcements().size() - 1];
    for (const char* part : {"Preset Red Dwarf", "Routing delay going into chorus", "Not bypassed",
                             "Tempo sync on", "Delay mix follows the input level"})
        EXPECT_TRUE(said.contains(part)) << part << " in: " << said;
}

// The focus ring shows while the keyboard is used, and a mouse user sees the editor as drawn.
TEST_F(OnDesktop, KeyboardFocusShowsOnlyFromTheKeyboard)
{
    editor->stopTimer();
    const auto shot = [this]
    { return editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f); };
    const auto atOpening = shot();
    for (auto& s : room().standIns())
        s->setVisible(false);
    const auto withoutStandIns = shot();
    for (int y = 0; y < atOpening.getHeight(); ++y)
        for (int x = 0; x < atOpening.getWidth(); ++x)
            ASSERT_EQ(atOpening.getPixelAt(x, y).getARGB(), withoutStandIns.getPixelAt(x, y).getARGB())
                << x << "," << y;
    room().refresh();
    focusOn(room().standInFor(editor->knob(Knob::depth)));
    EXPECT_FALSE(room().showsKeyboardFocus());

    key(juce::KeyPress(juce::KeyPress::tabKey));
    ASSERT_TRUE(room().showsKeyboardFocus());
    const auto ring = focused()->getBounds();
    const auto withRing = shot();
    int differ = 0;
    for (int y = ring.getY(); y < ring.getBottom(); ++y)
        for (int x = ring.getX(); x < ring.getRight(); ++x)
            differ += withRing.getPixelAt(x, y) != atOpening.getPixelAt(x, y) ? 1 : 0;
    EXPECT_GT(differ, 20);

    // A press of the mouse (on a panel, away from the controls) puts the ring away.
    auto* peer = editor->getPeer();
    const juce::Point<float> onPanel{30.0f, 290.0f};
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, onPanel,
                           juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f,
                           juce::Time::currentTimeMillis());
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, onPanel, juce::ModifierKeys(),
                           0.0f, 0.0f, juce::Time::currentTimeMillis());
    EXPECT_FALSE(room().showsKeyboardFocus());
    const auto afterClick = shot();
    EXPECT_EQ(afterClick.getPixelAt(ring.getX() + 1, ring.getCentreY()),
              atOpening.getPixelAt(ring.getX() + 1, ring.getCentreY()));
}

// A knob that a link moves on every tick tells the screen reader a few times a second, not on
// every move; a key's move is told at once.
TEST_F(OnDesktop, LinkMovementIsToldAFewTimesASecond)
{
    setValue(processor, "lfoRate", 100.0f);
    setValue(processor, "lfoAmount", 100.0f);
    setValue(processor, "depth", 0.1f);
    pump();
    processor.linkOf(Control::depth) = {0.1f, 0.1f, true, true};
    processor.controls.setLinkMode(Control::depth, LinkMode::yellow);
    auto* depth = room().standInFor(editor->depthKnob);
    depth->getAccessibilityHandler(); // as a screen reader asks for it
    const int before = depth->eventsRaised();
    int moves = 0;
    double last = editor->depthKnob.getValue();
    const double start = juce::Time::getMillisecondCounterHiRes();
    while (juce::Time::getMillisecondCounterHiRes() - start < 2000.0)
    {
        tick();
        pump(10);
        moves += std::abs(editor->depthKnob.getValue() - last) > 1e-9 ? 1 : 0;
        last = editor->depthKnob.getValue();
    }
    const int told = depth->eventsRaised() - before;
    EXPECT_GT(moves, 40) << "the link moved the knob";
    EXPECT_GE(told, 3);
    EXPECT_LE(told, (int)(2000.0 / EditorAccessibility::eventIntervalMs) + 2);

    processor.controls.setLinkMode(Control::depth, LinkMode::red);
    tick();
    focusOn(depth);
    const int beforeKeys = depth->eventsRaised();
    key(juce::KeyPress(juce::KeyPress::upKey));
    key(juce::KeyPress(juce::KeyPress::upKey));
    EXPECT_EQ(depth->eventsRaised() - beforeKeys, 2);
}

// The stand-ins follow the editor on every tick (up to 100 a second): that must cost little.
TEST_F(OnDesktop, FollowingTheEditorCostsLittle)
{
    processor.controls.setLinkMode(Control::depth, LinkMode::pink);
    processor.controls.setLinkMode(Control::delay, LinkMode::yellow);
    tick();
    const int rounds = 2000;
    const double start = juce::Time::getMillisecondCounterHiRes();
    for (int i = 0; i < rounds; ++i)
        room().refresh();
    const double microseconds = (juce::Time::getMillisecondCounterHiRes() - start) * 1000.0 / rounds;
    std::cout << "following the editor: " << microseconds << " us a tick, " << microseconds * 100.0 / 1.0e4
              << " % of a core at 100 ticks a second\n";
    EXPECT_LT(microseconds, 500.0);
}

// The editor in its window, on its own timer: the window system paints it once per tick, and a
// linked knob takes one step per tick, however little of the editor each tick repaints.
TEST_F(OnDesktop, EachTickPaintsTheEditorOnceAndStepsALinkOnce)
{
    struct PaintCounter : juce::Component
    {
        explicit PaintCounter(const InnerLink& l) : link(l) { setInterceptsMouseClicks(false, false); }
        void paint(juce::Graphics&) override
        {
            ++paints;
            if (std::memcmp(&link.value, &last, sizeof last) != 0)
                ++steps;
            last = link.value;
        }
        const InnerLink& link;
        int paints = 0, steps = 0;
        float last = -1.0f;
    };
    // Linked the way a click links it, from a knob half way up.
    editor->depthKnob.setValue(0.5, juce::sendNotificationSync);
    editor->innerButton(Control::depth).triggerClick();
    editor->innerButton(Control::depth).triggerClick();
    pump();
    ASSERT_EQ(processor.colourOf(Control::depth).get(), LinkMode::yellow);
    PaintCounter counter(processor.linkOf(Control::depth));
    editor->addAndMakeVisible(counter);
    counter.setBounds(editor->getLocalBounds());
    pump(300);
    auto& bg = editor->getBackgroundAnimation();
    const int frame0 = bg.currentFrame, paints0 = counter.paints, steps0 = counter.steps;
    pump(1500); // silent: a tick every 41 ms, fewer than the animation's 289 frames
    const int ticks = bg.currentFrame - frame0, paints = counter.paints - paints0,
              steps = counter.steps - steps0;
    editor->removeChildComponent(&counter);
    std::cout << ticks << " ticks: " << paints << " paints, " << steps << " link steps\n";
    ASSERT_GT(ticks, 25);
    EXPECT_NEAR(paints, ticks, 2);
    EXPECT_NEAR(steps, ticks, 2);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
#if JUCE_LINUX
    const testx11::Display display; // with the atoms the framework needs
    if (!display)
    {
        std::cerr << "no X display\n";
        return 1;
    }
#endif
    juce::ScopedJuceInitialiser_GUI gui;
    const int result = RUN_ALL_TESTS();
    OnDesktop::window.reset();
    return result;
}
