#include "Accessibility.h"

#include "../controls/EffectSettings.h"
#include "../controls/Routings.h"
#include "../presets/Presets.h"
#include "AccessibleRows.h"
#include "EditorLogic.h"
#include "EditorView.h"
#include "HelpText.h"

#include <algorithm>
#include <cmath>

namespace nimbrale
{
using namespace voices;

namespace
{

// The handler a screen reader talks to: the stand-in's role, actions and value, and for a
// switch whether it is checked.
class StandInHandler : public juce::AccessibilityHandler
{
public:
    StandInHandler(AccessibleStandIn& s, EditorAccessibility& r, juce::AccessibilityRole roleOfIt,
                   juce::AccessibilityActions actionsOfIt,
                   std::unique_ptr<juce::AccessibilityValueInterface> value)
        : AccessibilityHandler(s, roleOfIt, std::move(actionsOfIt),
                               value != nullptr ? Interfaces{std::move(value)} : Interfaces{}),
          stand(s), room(r)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        auto state = AccessibilityHandler::getCurrentState();
        // The preset box opens its list: expandable (a reader's "open" command, the framework's
        // expand-and-collapse pattern on Windows), expanded while the list is showing.
        if (room.kindOf(stand.row()) == Kind::choice)
        {
            state = state.withExpandable();
            if (room.isListShowing())
                state = state.withExpanded();
        }
        if (room.kindOf(stand.row()) == Kind::toggle)
        {
            state = state.withCheckable();
            if (room.isChecked(stand.row()))
                state = state.withChecked();
        }
        return state;
    }

private:
    AccessibleStandIn& stand;
    EditorAccessibility& room;
};

class KnobValue : public juce::AccessibilityValueInterface
{
public:
    KnobValue(EditorAccessibility& r, size_t row) : room(r), row_(row) {}
    bool isReadOnly() const override { return false; }
    double getCurrentValue() const override { return room.knobValue(row_); }
    void setValue(double v) override { room.setKnobValue(row_, v); }
    juce::String getCurrentValueAsString() const override { return room.valueText(row_); }
    void setValueAsString(const juce::String& text) override
    {
        const auto t = text.trim();
        if (t.containsAnyOf("0123456789"))
            room.setKnobValue(row_, t.getDoubleValue());
    }
    AccessibleValueRange getRange() const override { return room.knobRange(row_); }

private:
    EditorAccessibility& room;
    size_t row_;
};

class TextValue : public juce::AccessibilityTextValueInterface
{
public:
    TextValue(EditorAccessibility& r, size_t row, bool settable) : room(r), row_(row), canSet(settable) {}
    bool isReadOnly() const override { return !canSet; }
    juce::String getCurrentValueAsString() const override { return room.valueText(row_); }
    void setValueAsString(const juce::String& text) override
    {
        if (canSet)
            room.chooseText(row_, text);
    }

private:
    EditorAccessibility& room;
    size_t row_;
    bool canSet;
};
} // namespace

// A named group of stand-ins, over the whole editor, that neither paints nor takes a click.
class AccessibleGroup : public juce::Component
{
public:
    explicit AccessibleGroup(const SectionVoice& voice)
    {
        setInterceptsMouseClicks(false, false);
        setTitle(voice.title);
        setDescription(voice.description);
        setExplicitFocusOrder((int)voice.section + 1);
        // A container for the framework's tree (which nests only containers), not for the
        // keyboard: Tab goes on through the editor's controls in order.
        setFocusContainerType(FocusContainerType::focusContainer);
    }
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return std::make_unique<juce::AccessibilityHandler>(*this, juce::AccessibilityRole::group);
    }
};

// ---------------------------------------------------------------------------------------------

AccessibleStandIn::AccessibleStandIn(EditorAccessibility& r, size_t row) : room(r), row_(row)
{
    setInterceptsMouseClicks(false, false);
    setTitle(room.titleOf(row));
    setDescription(room.descriptionOf(row));
    setWantsKeyboardFocus(room.kindOf(row) != EditorAccessibility::Kind::text);
    setExplicitFocusOrder((int)row + 1);
    // Read by the framework's UI Automation provider on Windows (as mended in this build): a
    // knob's page step, and the status line as a live region whose changes a reader speaks.
    if (const double page = room.pageStepOf(row); page > 0.0)
        getProperties().set("accessibilityLargeChange", page);
    if (room.isLiveRegion(row))
        getProperties().set("accessibilityLiveSetting", 1); // polite
}

void AccessibleStandIn::paint(juce::Graphics& g)
{
    // The keyboard's focus, shown only while the keyboard is in use: a mouse user sees the editor
    // as it is drawn.
    if (room.showsKeyboardFocus() && hasKeyboardFocus(false))
    {
        g.setColour(juce::Colours::white);
        g.drawRoundedRectangle(getLocalBounds().toFloat().reduced(1.0f), 3.0f, 2.0f);
    }
}

void AccessibleStandIn::focusGained(FocusChangeType)
{
    room.focusedOn(row_);
    repaint();
}

bool AccessibleStandIn::keyPressed(const juce::KeyPress& key)
{
    room.showKeyboardFocus(true);
    return room.keyPressedOn(row_, key);
}

std::unique_ptr<juce::AccessibilityHandler> AccessibleStandIn::createAccessibilityHandler()
{
    using Role = juce::AccessibilityRole;
    using Action = juce::AccessibilityActionType;
    const auto kind = room.kindOf(row_);
    const auto pressIt = [this] { room.press(row_); };
    switch (kind)
    {
        case EditorAccessibility::Kind::knob:
            return std::make_unique<StandInHandler>(*this, room, Role::slider, juce::AccessibilityActions{},
                                                    std::make_unique<KnobValue>(room, row_));
        case EditorAccessibility::Kind::toggle:
            return std::make_unique<StandInHandler>(*this, room, Role::toggleButton,
                                                    juce::AccessibilityActions()
                                                        .addAction(Action::press, pressIt)
                                                        .addAction(Action::toggle, pressIt),
                                                    std::make_unique<TextValue>(room, row_, false));
        case EditorAccessibility::Kind::link:
            return std::make_unique<StandInHandler>(
                *this, room, Role::button, juce::AccessibilityActions().addAction(Action::press, pressIt),
                std::make_unique<TextValue>(room, row_, false));
        case EditorAccessibility::Kind::button:
            return std::make_unique<StandInHandler>(
                *this, room, room.opensWebPage(row_) ? Role::hyperlink : Role::button,
                juce::AccessibilityActions().addAction(Action::press, pressIt), nullptr);
        case EditorAccessibility::Kind::choice:
            return std::make_unique<StandInHandler>(*this, room, Role::comboBox,
                                                    juce::AccessibilityActions()
                                                        .addAction(Action::press, pressIt)
                                                        .addAction(Action::showMenu, pressIt),
                                                    std::make_unique<TextValue>(room, row_, true));
        case EditorAccessibility::Kind::text:
            break;
    }
    return std::make_unique<StandInHandler>(*this, room, Role::staticText, juce::AccessibilityActions{},
                                            std::make_unique<TextValue>(room, row_, false));
}

// ---------------------------------------------------------------------------------------------

EditorAccessibility::EditorAccessibility(EditorView& e) : editor(e)
{
    jassert(keyedInOrder(knobVoices, &KnobVoice::knob) && keyedInOrder(buttonVoices, &ButtonVoice::press) &&
            keyedInOrder(textVoices, &TextVoice::text));
    editor.whole().setTitle("Nimbrale");
    editor.whole().setDescription("Chorus or flanger, and a ping-pong delay");
    editor.whole().setFocusContainerType(juce::Component::FocusContainerType::keyboardFocusContainer);
    // The editor takes the focus it is given (a click on it, the host's window handing it on) and
    // passes it to a control (focusEntered); it never takes it by itself.
    editor.whole().setWantsKeyboardFocus(true);
    // The drawn controls are reached through their stand-ins only.
    for (auto* child : editor.whole().getChildren())
    {
        child->setAccessible(false);
        child->setWantsKeyboardFocus(false);
    }
    for (const auto& voice : sectionVoices)
    {
        groups.push_back(std::make_unique<AccessibleGroup>(voice));
        // Under the help page, which stays on top of everything.
        editor.whole().addAndMakeVisible(*groups.back(),
                                         editor.whole().getIndexOfChildComponent(&editor.helpPanel()));
    }
    for (size_t i = 0; i < rows().size(); ++i)
    {
        stands.push_back(std::make_unique<AccessibleStandIn>(*this, i));
        auto& stand = *stands.back();
        stand.spoken = valueText(i);
        groups[(size_t)rowAt(i).section]->addChildComponent(stand);
    }
    lastStatus = editor.statusMessage();
    lastLinkStatus = editor.linkStatusMessage();
    editor.whole().addKeyListener(this);
    editor.whole().addMouseListener(this, true);
    refresh();
}

EditorAccessibility::~EditorAccessibility()
{
    editor.whole().removeMouseListener(this);
    editor.whole().removeKeyListener(this);
    for (auto& group : groups)
        editor.whole().removeChildComponent(group.get());
}

EditorAccessibility::Kind EditorAccessibility::kindOf(size_t row) const
{
    return rowAt(row).kind;
}

Knob EditorAccessibility::knobOf(size_t row) const
{
    return rowAt(row).knob;
}

bool EditorAccessibility::isListShowing() const
{
    return editor.presets().isPopupActive();
}

bool EditorAccessibility::opensWebPage(size_t row) const
{
    const auto& r = rowAt(row);
    return r.kind == Kind::button && ((Press)r.which == Press::site || (Press)r.which == Press::videos);
}

juce::String EditorAccessibility::titleOf(size_t row) const
{
    return namesOf(rowAt(row)).first;
}

juce::String EditorAccessibility::descriptionOf(size_t row) const
{
    return namesOf(rowAt(row)).second;
}

juce::Component* EditorAccessibility::targetOf(size_t row)
{
    const auto& r = rowAt(row);
    switch (r.kind)
    {
        case Kind::knob:
            return &editor.knob(r.knob);
        case Kind::link:
            return &editor.linkDot((Control)r.knob);
        case Kind::toggle:
        case Kind::button:
            return &editor.button((Press)r.which);
        case Kind::choice:
            return &editor.presets();
        case Kind::text:
            break;
    }
    return nullptr;
}

bool EditorAccessibility::isShown(size_t row)
{
    if (rowAt(row).kind == Kind::button && (Press)rowAt(row).which == Press::helpPage)
        return editor.helpPanel().isVisible(); // "Close help", while there is a help page to close
    if (auto* target = targetOf(row))
        return target->isVisible();
    const auto& r = rowAt(row);
    switch ((Text)r.which)
    {
        case Text::routingName:
            return editor.areControlsVisible();
        case Text::helpText:
            return editor.helpPanel().isVisible();
        case Text::readout:
            return editor.isReadoutShown(r.knob);
        case Text::tempo:
        case Text::version:
        case Text::status:
        case Text::count:
            break;
    }
    return true;
}

juce::Rectangle<int> EditorAccessibility::areaOf(size_t row)
{
    // Around a control, with room for the focus ring.
    if (auto* target = targetOf(row))
        return target->getBounds().expanded(3);
    const auto& r = rowAt(row);
    switch ((Text)r.which)
    {
        case Text::tempo:
            return editor.areaOf(PaintedText::tempo);
        case Text::version:
            return editor.areaOf(PaintedText::version);
        case Text::status:
            return editor.areaOf(PaintedText::status);
        case Text::routingName:
            return editor.areaOf(PaintedText::routingName);
        case Text::helpText:
            return editor.helpPanel().getBounds();
        case Text::readout:
            return editor.readoutArea(r.knob);
        case Text::count:
            break;
    }
    return {};
}

juce::String EditorAccessibility::valueText(size_t row)
{
    const auto& r = rowAt(row);
    switch (r.kind)
    {
        case Kind::knob:
        {
            if (r.knob == Knob::routing)
                return sentence(routingOf((int)std::lround(editor.knob(r.knob).getValue())).description);
            const auto text = editor.settingText(r.knob);
            if (text.find('/') != std::string::npos) // a division of the beat (the delay under sync)
                return text;
            const auto shown = juce::String(cutText(text, 4)); // as the readout shows it
            switch (knobVoices[(size_t)r.knob].says)
            {
                case Says::percent:
                    return juce::String(std::lround(shown.getDoubleValue() * 100.0)) + " percent";
                case Says::hertz:
                    return shown + " hertz";
                case Says::seconds:
                    return shown + " seconds";
                case Says::ofHundred:
                    return juce::String(std::lround(juce::String(text).getDoubleValue())) + " of 100";
                case Says::routing:
                    break;
            }
            return shown;
        }
        case Kind::link:
            return modeWords(editor.linkModeOf((Control)r.knob));
        case Kind::toggle:
            return isChecked(row) ? "on" : "off";
        case Kind::button:
            return {};
        case Kind::choice:
            if (const auto* preset = findPreset(editor.presets().getSelectedId()))
                return preset->name;
            return "none";
        case Kind::text:
            break;
    }
    switch ((Text)r.which)
    {
        case Text::tempo:
        {
            const auto bpm = editor.bpmText();
            return bpm.empty() ? juce::String("No tempo from the host")
                               : juce::String(bpm) + " beats per minute";
        }
        case Text::version:
            return "Version " + juce::String(editor.version()).trimCharactersAtStart("V");
        case Text::status:
            return editor.isStatusLineActive()
                       ? spoken(editor.statusMessage() + editor.linkStatusMessage())
                       : juce::String(
                             "For help, press the Help switch, and Escape to close the help page; the "
                             "Controls switch shows or hides the knobs.");
        case Text::routingName:
            return sentence(routingOf(editor.routingMode()).description);
        case Text::helpText:
        {
            juce::StringArray lines;
            for (auto* p : helpParagraphs)
                lines.add(p);
            lines.add(helpSiteLine);
            return lines.joinIntoString("\n");
        }
        case Text::readout:
            return editor.readoutLine(r.knob);
        case Text::count:
            break;
    }
    return {};
}

bool EditorAccessibility::isChecked(size_t row)
{
    const auto& r = rowAt(row);
    if (r.kind != Kind::toggle)
        return false;
    switch (buttonVoices[(size_t)r.which].reports)
    {
        case Reports::bypassed:
            return editor.isBypassed();
        case Reports::synced:
            return editor.isSynced();
        case Reports::helpShown:
            return editor.helpPanel().isVisible();
        case Reports::controlsShown:
            return editor.areControlsVisible();
        case Reports::nothing:
            break;
    }
    return false;
}

// As the mouse does it: a button's click, the preset list opened.
void EditorAccessibility::press(size_t row)
{
    const auto kind = kindOf(row);
    if (kind == Kind::choice)
        editor.presets().showPopup();
    else if (kind != Kind::knob && kind != Kind::text)
        if (auto* button = dynamic_cast<juce::Button*>(targetOf(row)))
            button->triggerClick();
}

// A preset chosen by its name, as from the list.
void EditorAccessibility::chooseText(size_t row, const juce::String& text)
{
    if (kindOf(row) != Kind::choice)
        return;
    for (const auto& preset : presetTable)
        if (text.trim().equalsIgnoreCase(preset.name))
            editor.presets().setSelectedId(preset.id, juce::sendNotificationAsync);
}

double EditorAccessibility::knobValue(size_t row)
{
    return kindOf(row) == Kind::knob ? editor.knob(knobOf(row)).getValue() : 0.0;
}

// As a drag does it: inside a gesture, so that the host records one change.
void EditorAccessibility::setKnobValue(size_t row, double value)
{
    if (kindOf(row) != Kind::knob || !std::isfinite(value))
        return;
    auto& knob = editor.knob(knobOf(row));
    {
        juce::Slider::ScopedDragNotification gesture(knob);
        knob.setValue(value, juce::sendNotificationSync);
    }
    tell(*stands[row], true);
}

double EditorAccessibility::pageStepOf(size_t row) const
{
    return kindOf(row) == Kind::knob ? stepsOf(specOf(knobOf(row))).coarse : 0.0;
}

bool EditorAccessibility::isLiveRegion(size_t row) const
{
    return rowAt(row).kind == Kind::text && (Text)rowAt(row).which == Text::status;
}

juce::AccessibilityValueInterface::AccessibleValueRange EditorAccessibility::knobRange(size_t row)
{
    if (kindOf(row) != Kind::knob)
        return {};
    const auto& spec = specOf(knobOf(row));
    return {{spec.minimum, spec.maximum}, spec.interval};
}

bool EditorAccessibility::keyPressedOn(size_t row, const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const auto mods = key.getModifiers();
    const bool plain = !mods.isCommandDown() && !mods.isAltDown() && !mods.isCtrlDown();
    const auto kind = kindOf(row);
    if (kind == Kind::knob && plain)
    {
        const auto& spec = specOf(knobOf(row));
        const auto steps = stepsOf(spec);
        const bool shift = mods.isShiftDown();
        const double now = knobValue(row);
        double to = now;
        if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
            to = now + (shift ? steps.fine : steps.step);
        else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
            to = now - (shift ? steps.fine : steps.step);
        else if (code == juce::KeyPress::pageUpKey)
            to = now + (shift ? steps.step : steps.coarse);
        else if (code == juce::KeyPress::pageDownKey)
            to = now - (shift ? steps.step : steps.coarse);
        else if (code == juce::KeyPress::homeKey)
            to = spec.minimum;
        else if (code == juce::KeyPress::endKey)
            to = spec.maximum;
        else if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
            to = knobDefault(knobOf(row));
        else
            return false;
        setKnobValue(row, to);
        return true;
    }
    const bool pressKey = plain && !mods.isShiftDown() &&
                          (code == juce::KeyPress::spaceKey || code == juce::KeyPress::returnKey);
    if (kind == Kind::choice)
    {
        if (pressKey || (code == juce::KeyPress::downKey && mods.isAltDown()))
        {
            press(row);
            return true;
        }
        return editor.presets().keyPressed(key); // the arrows step through the list, as in the box
    }
    if ((kind == Kind::link || kind == Kind::toggle || kind == Kind::button) && pressKey)
    {
        press(row);
        return true;
    }
    return false;
}

// The state key: Alt+Shift+S, which hosts leave alone (a plain letter is a host's shortcut, Ctrl+Shift+S
// its "save as"), by its key code, so that it is the same key on every layout.
bool EditorAccessibility::isStateKey(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = juce::CharacterFunctions::toUpperCase((juce::juce_wchar)key.getKeyCode());
    return mods.isAltDown() && mods.isShiftDown() && !mods.isCtrlDown() && !mods.isCommandDown() &&
           code == (juce::juce_wchar)'S';
}

// Keys that no stand-in took, while one of the editor's own controls has the focus: Escape closes the
// help page, the state key speaks the state. Any other key goes on to the host where the framework
// passes it on.
bool EditorAccessibility::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    if (!isOwnControlFocused())
        return false; // the keys of a window nobody gave the focus to are the host's
    showKeyboardFocus(true);
    if (key == juce::KeyPress::escapeKey && editor.helpPanel().isVisible())
    {
        editor.button(Press::help).triggerClick();
        return true;
    }
    if (isOwnControlFocused() && isStateKey(key))
    {
        announce(wholeState());
        return true;
    }
    return false;
}

// The editor takes the keyboard only when it is given it (a click in it, the host's focus moved into
// its window): then the control that had it last gets it, or else the first control of the effect,
// the preset box (never a button that leaves the program).
void EditorAccessibility::focusEntered()
{
    AccessibleStandIn* to = nullptr;
    if (lastFocused < stands.size() && stands[lastFocused]->isVisible())
        to = stands[lastFocused].get();
    for (size_t i = 0; to == nullptr && i < stands.size(); ++i)
        if (kindOf(i) == Kind::choice)
            to = stands[i].get();
    if (to != nullptr)
        to->grabKeyboardFocus();
}

bool EditorAccessibility::isOwnControlFocused() const
{
    for (const auto& stand : stands)
        if (stand->hasKeyboardFocus(false))
            return true;
    return false;
}

void EditorAccessibility::mouseDown(const juce::MouseEvent&)
{
    showKeyboardFocus(false);
}

void EditorAccessibility::showKeyboardFocus(bool shown)
{
    if (shown == keyboardInUse)
        return;
    keyboardInUse = shown;
    for (auto& stand : stands)
        if (stand->hasKeyboardFocus(false))
            stand->repaint();
}

juce::String EditorAccessibility::wholeState()
{
    juce::StringArray parts;
    const auto* preset = findPreset(editor.presets().getSelectedId());
    parts.add(juce::String("Preset ") + (preset != nullptr ? preset->name : "none"));
    parts.add("Routing " + juce::String(routingOf(editor.routingMode()).description).toLowerCase());
    parts.add(editor.isBypassed() ? "Bypassed" : "Not bypassed");
    parts.add(editor.isSynced() ? "Tempo sync on" : "Tempo sync off");
    juce::StringArray linked;
    for (const auto& info : controlTable)
    {
        const auto mode = editor.linkModeOf(info.control);
        if (mode != LinkMode::red)
            linked.add(juce::String(knobVoices[(size_t)nimbrale::knobOf(info.control)].title) + " " +
                       modeWords(mode));
    }
    parts.add(linked.isEmpty() ? juce::String("No knob is linked") : linked.joinIntoString(", "));
    return parts.joinIntoString(". ") + ".";
}

AccessibleStandIn* EditorAccessibility::standInFor(const juce::Component& control)
{
    for (size_t i = 0; i < stands.size(); ++i)
        if (targetOf(i) == &control)
            return stands[i].get();
    return nullptr;
}

void EditorAccessibility::tell(AccessibleStandIn& stand, bool asked)
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto said = valueText(stand.row()); // a switch's value is its state
    if (said == stand.spoken || (!asked && now - stand.toldAt < eventIntervalMs))
        return;
    stand.spoken = said;
    stand.toldAt = now;
    if (auto* handler = stand.getAccessibilityHandler())
    {
        handler->notifyAccessibilityEvent(juce::AccessibilityEvent::valueChanged);
        ++stand.events;
    }
}

void EditorAccessibility::announce(const juce::String& text)
{
    announced.add(text);
    if (announced.size() > 32)
        announced.remove(0);
    juce::AccessibilityHandler::postAnnouncement(text,
                                                 juce::AccessibilityHandler::AnnouncementPriority::high);
}

void EditorAccessibility::refresh()
{
    for (auto& stand : stands)
    {
        const auto row = stand->row();
        const bool shown = isShown(row);
        if (stand->isVisible() != shown)
            stand->setVisible(shown);
        const auto area = areaOf(row);
        if (stand->getBounds() != area)
            stand->setBounds(area);
        if (shown)
            tell(*stand, false);
    }
    // A group is in the tree while one of its controls is.
    for (auto& group : groups)
    {
        if (group->getBounds() != editor.whole().getLocalBounds())
            group->setBounds(editor.whole().getLocalBounds());
        const auto& children = group->getChildren();
        const bool any =
            std::any_of(children.begin(), children.end(), [](auto* c) { return c->isVisible(); });
        if (group->isVisible() != any)
            group->setVisible(any);
    }

    // The status line's messages, spoken as they come (the routing's description is the knob's
    // own value).
    const auto& link = editor.linkStatusMessage();
    if (link != lastLinkStatus)
    {
        lastLinkStatus = link;
        if (!link.empty())
            announce(spoken(link));
    }
    const auto& status = editor.statusMessage();
    if (status != lastStatus)
    {
        lastStatus = status;
        if (!isRoutingDescription(status))
            announce(spoken(status));
    }
}
} // namespace nimbrale
