#pragma once

#include "../controls/Knobs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

// The editor for screen readers and the keyboard. Each control and each painted text gets a stand-in: a
// transparent component over it that a screen reader sees and the keyboard reaches, with a title, a role,
// a value or state in words and the actions of the control; the drawn controls themselves are hidden from
// both. What they say, and their order, is one table (Accessibility.cpp). The stand-ins act through the
// controls, as the mouse does: a press is the button's click, a knob moved from the keyboard moves the
// knob inside a gesture.
namespace nimbrale
{
class EditorAccessibility;
class EditorView;
class AccessibleGroup;

class AccessibleStandIn : public juce::Component
{
public:
    AccessibleStandIn(EditorAccessibility& room, size_t row);

    size_t row() const noexcept { return row_; }
    // Value or state events raised for it.
    int eventsRaised() const noexcept { return events; }

    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void focusGained(FocusChangeType) override;
    void focusLost(FocusChangeType) override { repaint(); }
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    friend class EditorAccessibility;
    EditorAccessibility& room;
    size_t row_;
    int events = 0;
    juce::String spoken;    // the value or state last told
    double toldAt = -1.0e9; // when (ms)
};

class EditorAccessibility : private juce::KeyListener, private juce::MouseListener
{
public:
    enum class Kind
    {
        knob,   // a slider: value in words, range and step, the knob keys
        link,   // an inner-link dot: its mode in words; a press steps it
        toggle, // a switch that reports checked or not
        button, // a press
        choice, // the preset box
        text    // a painted text, read only
    };

    explicit EditorAccessibility(EditorView& editor);
    ~EditorAccessibility() override;

    // On every tick of the editor and after each click: stand-ins shown with what they stand for,
    // value events (those of movement nobody asked for at most every eventIntervalMs) and the status
    // line's messages announced. It never moves the keyboard focus.
    void refresh();

    // The editor was given the keyboard focus: it goes on to the control that had it last, or to
    // the first control of the effect.
    void focusEntered();
    // Whether one of the stand-ins has the keyboard focus (the user or the host gave it to us).
    bool isOwnControlFocused() const;
    void focusedOn(size_t row) { lastFocused = row; }

    // What the stand-ins say and do.
    Kind kindOf(size_t row) const;
    bool opensWebPage(size_t row) const; // a link out of the program (the web site, the videos)
    bool isListShowing() const;          // the preset box's list is open
    juce::String titleOf(size_t row) const;
    juce::String descriptionOf(size_t row) const;
    juce::String valueText(size_t row);
    bool isChecked(size_t row);
    void press(size_t row);
    void chooseText(size_t row, const juce::String& text);
    double knobValue(size_t row);
    void setKnobValue(size_t row, double value);
    juce::AccessibilityValueInterface::AccessibleValueRange knobRange(size_t row);
    double pageStepOf(size_t row) const; // a knob's Page Up step (0 for the rest)
    bool isLiveRegion(size_t row) const; // the status line: its changes are spoken as they come
    bool keyPressedOn(size_t row, const juce::KeyPress& key);
    bool showsKeyboardFocus() const noexcept { return keyboardInUse; }
    // The focus ring shows from a key press until the next mouse click.
    void showKeyboardFocus(bool shown);

    // Everything that matters at once, as the state key speaks it.
    juce::String wholeState();

    // For tests: the stand-ins in order, the one over a control, and what was announced.
    const std::vector<std::unique_ptr<AccessibleStandIn>>& standIns() const noexcept { return stands; }
    AccessibleStandIn* standInFor(const juce::Component& control);
    const juce::StringArray& announcements() const noexcept { return announced; }

    static constexpr double eventIntervalMs = 250.0;
    // Speaks the whole state (Alt+Shift+S).
    static bool isStateKey(const juce::KeyPress& key);

private:
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    void mouseDown(const juce::MouseEvent&) override;

    juce::Component* targetOf(size_t row);
    bool isShown(size_t row);
    juce::Rectangle<int> areaOf(size_t row);
    Knob knobOf(size_t row) const;
    void tell(AccessibleStandIn& stand, bool asked);
    void announce(const juce::String& text);

    EditorView& editor;
    std::vector<std::unique_ptr<AccessibleGroup>> groups; // by section, around their stand-ins
    std::vector<std::unique_ptr<AccessibleStandIn>> stands;
    juce::StringArray announced;
    std::string lastStatus, lastLinkStatus;
    size_t lastFocused = (size_t)-1; // the stand-in that had the focus last
    bool keyboardInUse = false;
};
} // namespace nimbrale
