/*
 * Holds the words a screen reader is given for the editor's controls, and builds the ordered list
 * of rows that stand for those controls. A row carries enum values rather than text, and namesOf()
 * looks its title and description up in the voice tables by those values, so the entries of each
 * table it uses must stay in the order of its enum. makeRows() runs once, on the first call of
 * rows(), and gives the same order to every later caller. The remaining functions turn capitals,
 * link modes and a knob's range into what is said or into key steps, and keep no state.
 */
#include "AccessibleRows.h"

#include "../controls/Routings.h"

#include <cmath>

namespace nimbrale::voices
{

// clang-format off
const std::array<KnobVoice, numKnobs> knobVoices{{
    {Knob::depth,           "Modulation depth",    "How far the chorus or flanger sweeps",           Says::percent},
    {Knob::mixMod,          "Modulation mix",      "How much chorus or flanger is heard",            Says::percent},
    {Knob::rateMod,         "Modulation rate",     "How fast the chorus or flanger sweeps",          Says::hertz},
    {Knob::feedbackMod,     "Modulation feedback", "How much of the chorus or flanger is fed back",  Says::percent},
    {Knob::balance,         "Delay balance",       "How the echoes are shared between the sides",    Says::percent},
    {Knob::delay,           "Delay time",          "The time between echoes",                        Says::seconds},
    {Knob::feedbackDelay,   "Delay feedback",      "How long the echoes go on",                      Says::percent},
    {Knob::mixDelay,        "Delay mix",           "How much of the echoes is heard",                Says::percent},
    {Knob::routing,         "Routing",             "Chorus or flanger, and its place beside the delay", Says::routing},
    {Knob::velocityAttack,  "Attack",              "How fast knobs that follow the input level rise", Says::ofHundred},
    {Knob::velocityRelease, "Release",             "How fast knobs that follow the input level fall back", Says::ofHundred},
    {Knob::lfoAmount,       "LFO amount",          "How high knobs that follow the LFO sweep",       Says::ofHundred},
    {Knob::lfoRate,         "LFO rate",            "How fast knobs that follow the LFO sweep",       Says::ofHundred},
}};
// clang-format on

// clang-format off
const std::array<ButtonVoice, (size_t)Press::count> buttonVoices{{
    {Press::site,     "Quillmoth web site", "Opens the maker's web site in the browser", Reports::nothing},
    {Press::sync,     "Tempo sync",      "Shows the delay time as a note length at the host's tempo", Reports::synced},
    {Press::previous, "Previous preset", "Chooses the preset before this one",         Reports::nothing},
    {Press::next,     "Next preset",     "Chooses the preset after this one",          Reports::nothing},
    {Press::bypass,   "Bypass",          "Lets the sound pass through untouched",      Reports::bypassed},
    {Press::videos,   "Videos",          "Opens the maker's videos in the browser",    Reports::nothing},
    {Press::help,     "Help",            "Shows or hides the help page",               Reports::helpShown},
    {Press::helpPage, "Close help",      "Closes the help page",                       Reports::nothing},
    {Press::controls, "Controls",        "Shows or hides the knobs",                   Reports::controlsShown},
}};
// clang-format on

const std::array<TextVoice, (size_t)Text::count> textVoices{{
    {Text::tempo, "Tempo", "The host's tempo"},
    {Text::version, "Version", "The plug-in's version"},
    {Text::status, "Status", "What the last change did"},
    {Text::routingName, "Routing name", "The routing in short"},
    {Text::helpText, "Help text", "How the controls work"},
    {Text::readout, "readout", "The value under the knob"},
}};

// Keep the entries in the order of Section. The array's size is fixed by Section::count, so an
// entry left out would still compile and leave null titles at the end.
const std::array<SectionVoice, (size_t)Section::count> sectionVoices{{
    {Section::topBar, "Top bar", "Presets, bypass, tempo and help"},
    {Section::modulation, "Chorus and flanger", "The modulation's knobs"},
    {Section::centre, "Routing, envelope and LFO", "Where the effects go, and what moves the linked knobs"},
    {Section::delay, "Delay", "The ping-pong delay's knobs"},
    {Section::footer, "Status and controls", "The status line, and the switch that shows the knobs"},
}};

namespace
{
constexpr Row knobRow(Knob k)
{
    return {Kind::knob, 0, k};
}
constexpr Row linkRow(Knob k)
{
    return {Kind::link, 0, k};
}
// Knob::count stands for "no knob" here, so the knob of such a row must not be used as an index
// into knobVoices.
constexpr Row textRow(Text t)
{
    return {Kind::text, (int)t, Knob::count};
}
// The kind follows from the button's table entry, so a button becomes a toggle by being given
// something to report: Press::sync reports synced and is a toggle, Press::next reports nothing and
// is a plain button.
constexpr Row pressRow(Press p)
{
    const auto reports = buttonVoices[(size_t)p].reports;
    return {reports == Reports::nothing ? Kind::button : Kind::toggle, (int)p, Knob::count};
}
constexpr Row presetRow{Kind::choice, 0, Knob::count};

// The order of Tab and of the screen reader: the top bar, the modulation, the centre, the delay,
// the footer; a section's controls as one reads them, each knob followed by its readout and dot.
std::vector<Row> makeRows()
{
    // These eleven rows are not given a section, because Row starts out with Section::topBar.
    std::vector<Row> rows{pressRow(Press::site),
                          textRow(Text::tempo),
                          pressRow(Press::sync),
                          pressRow(Press::previous),
                          presetRow,
                          pressRow(Press::next),
                          pressRow(Press::bypass),
                          pressRow(Press::videos),
                          textRow(Text::version),
                          pressRow(Press::help),
                          textRow(Text::helpText)};
    // Appends one section's knobs and then marks the rows it has added. The first call starts at
    // index 11, just after the top bar's rows 0 to 10.
    const auto section = [&rows](Section part, std::initializer_list<Knob> knobs)
    {
        const auto from = rows.size();
        for (Knob k : knobs)
        {
            rows.push_back(knobRow(k));
            // A knob carries its readout's value (the routing knob its routing's name): the
            // readouts are not said a second time.
            if ((int)k < numControls)
                rows.push_back(linkRow(k));
        }
        // Goes by index from the old size, which stays valid when push_back moves the vector's
        // storage. Without this pass the rows would count as part of the top bar.
        for (auto i = from; i < rows.size(); ++i)
            rows[i].section = part;
    };
    section(Section::modulation, {Knob::depth, Knob::rateMod, Knob::feedbackMod, Knob::mixMod});
    section(Section::centre,
            {Knob::velocityAttack, Knob::velocityRelease, Knob::routing, Knob::lfoAmount, Knob::lfoRate});
    section(Section::delay, {Knob::balance, Knob::delay, Knob::feedbackDelay, Knob::mixDelay});
    // Each row is taken by value because the elements of an initializer list are const, and the
    // section has to be changed before the row is stored.
    for (Row footer : {pressRow(Press::helpPage), textRow(Text::status), pressRow(Press::controls)})
    {
        footer.section = Section::footer;
        rows.push_back(footer);
    }
    return rows;
}

} // namespace

// The table is never changed after it is built, so row indices and references into it hold for as
// long as the program runs.
const std::vector<Row>& rows()
{
    static const std::vector<Row> table = makeRows();
    return table;
}

// The index is not checked: it must be below rows().size().
const Row& rowAt(size_t row)
{
    return rows()[row];
}

// "CHORUS GOING INTO DELAY" -> "Chorus going into delay".
juce::String sentence(const char* upper)
{
    // Abbreviations are lowered as well ("LFO" gives "Lfo"); spoken() is the one that restores
    // them. An empty text stays empty.
    auto s = juce::String(upper).toLowerCase();
    return s.substring(0, 1).toUpperCase() + s.substring(1);
}

// A message of the status line as a reader should say it: in sentence case (readers spell some short
// words in capitals), the abbreviations and names kept.
juce::String spoken(const std::string& upper)
{
    auto text = juce::String(upper).trimCharactersAtStart(". ").toLowerCase();
    juce::String out;
    bool start = true;
    for (auto c : text)
    {
        // A space leaves start as it is, so the capital waits for the next word. A point inside a
        // number does no harm: in "2.5 SEC" the 5 uses up the capital and the result is "2.5 sec".
        out << juce::String::charToString(start ? juce::CharacterFunctions::toUpperCase(c) : c);
        if (c == '.' || c == '!' || c == '?')
            start = true;
        else if (c != ' ')
            start = false;
    }
    // The loop above leaves a word either all lower case or with one capital, so both forms are
    // replaced: "..LFO ON" has become "Lfo on" and ends as "LFO on".
    for (const char* word : {"LFO", "BPM", "Nimbrale", "Quillmoth"})
        out = out.replace(juce::String(word).toLowerCase(), word)
                  .replace(juce::String(word).toLowerCase().substring(0, 1).toUpperCase() +
                               juce::String(word).toLowerCase().substring(1),
                           word);
    return out;
}

// Only a whole, exact match counts, capitals included, so compare the text before it goes through
// sentence() or spoken().
bool isRoutingDescription(const std::string& text)
{
    for (const auto& r : routingTable)
        if (text == r.description)
            return true;
    return false;
}

const char* modeWords(LinkMode mode)
{
    switch (mode)
    {
        case LinkMode::red:
            return "off";
        case LinkMode::pink:
            return "follows the input level";
        case LinkMode::yellow:
        case LinkMode::other:
            break;
    }
    return "follows the LFO";
}

// Steps are whole multiples of the interval, so a key never asks for a value between two the knob
// takes. A range of 1 to 100 with interval 1 gives 1, 1 and 10. With a range of 0 to 1 and
// interval 0.25 both quotients round to 0, and the lower limits give 0.25, 0.25 and 0.5, so a page
// key still moves further than an arrow. The interval must not be zero.
KnobSteps stepsOf(const KnobSpec& spec)
{
    const double travel = spec.maximum - spec.minimum;
    const double perStep = std::max(1.0, std::round(travel / 100.0 / spec.interval));
    const double perPage = std::max(2.0 * perStep, std::round(travel / 10.0 / spec.interval));
    return {spec.interval, spec.interval * perStep, spec.interval * perPage};
}

std::pair<juce::String, juce::String> namesOf(const Row& r)
{
    switch (r.kind)
    {
        case Kind::knob:
            return {knobVoices[(size_t)r.knob].title, knobVoices[(size_t)r.knob].description};
        case Kind::link:
            return {juce::String(knobVoices[(size_t)r.knob].title) + " link",
                    "Makes the knob follow the input level, the LFO, or neither; each press takes the next"};
        case Kind::toggle:
        case Kind::button:
            return {buttonVoices[(size_t)r.which].title, buttonVoices[(size_t)r.which].description};
        case Kind::choice:
            return {"Preset", "Chooses one of the ten presets"};
        case Kind::text:
            break;
    }
    const auto& text = textVoices[(size_t)r.which];
    // A readout is named after its knob, as in "Delay time readout", so its row needs a real knob
    // where other text rows carry Knob::count.
    if (text.text == Text::readout)
        return {juce::String(knobVoices[(size_t)r.knob].title) + " readout", text.description};
    return {text.title, text.description};
}
} // namespace nimbrale::voices
