#pragma once

// What each element that speaks for the editor is called, what it does and how its value is said:
// one table per kind of control, the rows in the order of Tab and of the screen reader, and the
// words they are said in. What the stand-ins do with them is Accessibility.cpp.
#include "Accessibility.h"
#include "EditorView.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace nimbrale::voices
{
using Kind = EditorAccessibility::Kind;

// How a knob's value is said: its readout's number with the unit in words, an amount of 0 to 1 as
// a percentage (readers say "0.25" as "zero point two five"; a hundredth of the travel is one
// percent, the knob's own step), a speed or ceiling of 1 to 100 as "30 of 100".
enum class Says
{
    percent,
    hertz,
    seconds,
    ofHundred,
    routing
};

// What each knob is called, what it does, and how its value is said, by knob.
struct KnobVoice
{
    Knob knob;
    const char* title;
    const char* description;
    Says says;
};
extern const std::array<KnobVoice, numKnobs> knobVoices;

// What a switch reports as its checked state.
enum class Reports
{
    nothing,
    bypassed,
    synced,
    helpShown,
    controlsShown
};

using Press = EditorButton;

struct ButtonVoice
{
    Press press;
    const char* title;
    const char* description;
    Reports reports;
};
extern const std::array<ButtonVoice, (size_t)Press::count> buttonVoices;

enum class Text : int
{
    tempo,
    version,
    status,
    routingName,
    helpText,
    readout, // one per knob with a readout
    count
};

struct TextVoice
{
    Text text;
    const char* title;
    const char* description;
};
extern const std::array<TextVoice, (size_t)Text::count> textVoices;

// The parts of the editor as a sighted user sees them grouped; each is a named group around its
// stand-ins, so that a reader gives a control its context ("Attack" in "Routing, envelope and LFO").
enum class Section : int
{
    topBar,
    modulation,
    centre,
    delay,
    footer,
    count
};

struct SectionVoice
{
    Section section;
    const char* title;
    const char* description;
};
extern const std::array<SectionVoice, (size_t)Section::count> sectionVoices;

// One stand-in: what it is, and which knob, button or text it speaks for.
struct Row
{
    Kind kind;
    int which; // a Press, a Text, or unused
    Knob knob; // for knobs, links and readouts
    Section section = Section::topBar;
};

// The stand-ins in the order of Tab and of the screen reader.
const std::vector<Row>& rows();
const Row& rowAt(size_t row);
// What a row is called, and what it does.
std::pair<juce::String, juce::String> namesOf(const Row& r);

// "CHORUS GOING INTO DELAY" -> "Chorus going into delay".
juce::String sentence(const char* upper);
// A message of the status line as a reader should say it.
juce::String spoken(const std::string& upper);
bool isRoutingDescription(const std::string& text);
const char* modeWords(LinkMode mode);

// A knob's keys move it by these amounts: Shift with an arrow by its own interval (the finest it
// takes), an arrow by about a hundredth of its travel, a page key by about a tenth.
struct KnobSteps
{
    double fine, step, coarse;
};
KnobSteps stepsOf(const KnobSpec& spec);
} // namespace nimbrale::voices
