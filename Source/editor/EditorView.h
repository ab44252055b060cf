#pragma once

#include "../controls/Knobs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

// The editor as what it shows and what can be pressed in it: its controls, the texts it paints
// and where, and the plug-in's state those show. What speaks for the editor (Accessibility.h)
// reads it and acts on it through this view alone; the plug-in's editor is what implements it.
namespace nimbrale
{
// The editor's buttons and switches.
enum class EditorButton : int
{
    site,
    sync,
    previous,
    next,
    bypass,
    videos,
    help,
    helpPage, // the help page's own switch, which closes it
    controls,
    count
};

// The texts the editor paints at a place of their own.
enum class PaintedText : int
{
    tempo,
    version,
    status,
    routingName
};

class EditorView
{
public:
    virtual ~EditorView() = default;

    // The editor itself, and its controls.
    virtual juce::Component& whole() = 0;
    virtual juce::Button& button(EditorButton b) = 0;
    virtual juce::Slider& knob(Knob k) = 0;
    virtual juce::Button& linkDot(Control c) = 0;
    virtual juce::ComboBox& presets() = 0;
    virtual juce::Component& helpPanel() = 0;

    // What it shows.
    virtual bool areControlsVisible() const = 0;
    virtual bool isReadoutShown(Knob k) = 0;
    virtual juce::Rectangle<int> readoutArea(Knob k) const = 0;
    virtual std::string readoutLine(Knob k) const = 0;
    virtual juce::Rectangle<int> areaOf(PaintedText t) const = 0;
    virtual std::string version() const = 0;
    // The status line: whether it shows a message yet (before the first click it shows the hint),
    // the message, and the link's message after it.
    virtual bool isStatusLineActive() const = 0;
    virtual const std::string& statusMessage() const = 0;
    virtual const std::string& linkStatusMessage() const = 0;

    // The plug-in's state that it shows.
    virtual std::string settingText(Knob k) const = 0;
    virtual LinkMode linkModeOf(Control c) const = 0;
    virtual std::string bpmText() const = 0;
    virtual int routingMode() const = 0;
    virtual bool isBypassed() const = 0;
    virtual bool isSynced() const = 0;
};
} // namespace nimbrale
