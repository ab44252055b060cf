/*
 * Builds and runs the plug-in's window from tables of knobs and buttons, while the processor holds
 * the state they show. A timer drives what moves: timerCallback advances the background, tick
 * moves the linked knobs and copies the processor's state into the controls, and
 * repaintWhatChanged then marks the areas to redraw. Clicks and preset choices write to the
 * processor, and the controls catch up through the same refresh. What is on display is remembered
 * in members, so pictures and texts are replaced when they differ from it. The tables are indexed
 * by enum value, so their rows must follow the enums' order.
 */
#include "PluginEditor.h"

#include "controls/Routings.h"
#include "editor/EditorLogic.h"

#include <BinaryData.h>

using namespace nimbrale;

namespace
{
// Points at an embedded picture without owning it. The bytes are static data of the program, so
// copies of this struct stay valid for as long as it runs.
struct Resource
{
    // The address is also the picture's identity: the image cache and sharpVersionOf both look it
    // up by this pointer.
    const char* data;
    int size;
};

// The cache decodes a picture once and hands out the same shared pixels while it keeps them, so
// the two panels that use roundedrect60_png share one image. Bytes that cannot be decoded give an
// invalid image.
juce::Image imageOf(Resource r)
{
    return juce::ImageCache::getFromMemory(r.data, r.size);
}

// Pastes Size onto the resource's name to find its length, so the address and the byte count
// cannot come from two different resources.
#define NIMBRALE_RESOURCE(name)                                                                              \
    Resource                                                                                                 \
    {                                                                                                        \
        BinaryData::name, BinaryData::name##Size                                                             \
    }

const Resource redDot = NIMBRALE_RESOURCE(redbutton14_png);
const Resource pinkDot = NIMBRALE_RESOURCE(pinkbutton14_png);
const Resource yellowDot = NIMBRALE_RESOURCE(yellowbutton14_png);

// The mode "other" has no picture of its own and falls through to yellow. refreshLinkDots relies
// on this when it treats the two modes as one picture.
Resource dotFor(LinkMode mode)
{
    if (mode == LinkMode::red)
        return redDot;
    if (mode == LinkMode::pink)
        return pinkDot;
    return yellowDot;
}

// Sets the ordinary picture and its sharp version together, so that a change of state cannot leave
// one of them showing the old state.
void setButtonImage(SharpImageButton& button, Resource r)
{
    const auto image = imageOf(r);
    // The first false keeps the button from resizing itself to the picture, which would undo the
    // bounds that resized() has already given it. The empty images for hovering and pressing make
    // the button fall back to the normal one, and the final threshold of 0 makes the whole
    // rectangle clickable, transparent corners included.
    button.setImages(false, false, true, image, 1.0f, juce::Colours::transparentBlack, {}, 1.0f,
                     juce::Colours::transparentBlack, {}, 1.0f, juce::Colours::transparentBlack, 0.0f);
    button.setSharpImage(sharpVersionOf(r.data));
}

using Editor = NimbraleAudioProcessorEditor;

// What shows a knob: the controls switch, or a link that follows the input (the envelope's
// knobs) or the LFO (the LFO's knobs).
enum class ShownBy
{
    controls,
    // Visible while at least one control's link is pink and the controls are switched on.
    envelopeLink,
    // Visible while at least one control's link is yellow and the controls are switched on.
    lfoLink
};

// Every knob of the editor, by knob (the order of the knob list): the member it is, its strip,
// whether the editor listens to it, where its 64 x 64 square sits, what shows it, and the label
// and place of its readout (none for the routing knob, which shows its routing's name).
struct KnobFace
{
    // Must equal the row's own position, because knob() and the readout methods use the enum value
    // as the index.
    Knob knob;
    // A pointer to member rather than to an object, so one constant table serves every open
    // editor; knob() applies it to the editor at hand.
    FilmStripKnob Editor::*member;
    Resource strip;
    bool sliderListener;
    juce::Point<int> at;
    ShownBy shownBy;
    // Null means that the knob has no readout. Code that joins this to a string must test it
    // first, since adding a null pointer to a string is undefined.
    const char* readoutLabel;
    // Top left corner of the readout; readoutArea supplies the fixed size.
    juce::Point<int> readoutAt;
};

const Resource red = NIMBRALE_RESOURCE(Red_BiPolar_Knob_png),
               purple = NIMBRALE_RESOURCE(Purple_BiPolar_Knob_png),
               pink = NIMBRALE_RESOURCE(Pink_BiPolar_Knob_png),
               yellow = NIMBRALE_RESOURCE(Yellow_BiPolar_Knob_png);
constexpr auto controls = ShownBy::controls, envelope = ShownBy::envelopeLink, lfo = ShownBy::lfoLink;

// clang-format off
const std::array<KnobFace, (size_t)Knob::count> knobFaces{{
    {Knob::depth,           &Editor::depthKnob,           red,    true,  {21, 131},  controls, "DEPTH: ",   {15, 183}},
    {Knob::mixMod,          &Editor::mixModKnob,          red,    true,  {113, 217}, controls, "MMIX: ",    {105, 269}},
    {Knob::rateMod,         &Editor::rateModKnob,         red,    true,  {113, 131}, controls, "RATE: ",    {105, 183}},
    {Knob::feedbackMod,     &Editor::feedbackModKnob,     red,    true,  {21, 217},  controls, "MFB: ",     {15, 269}},
    {Knob::balance,         &Editor::balanceKnob,         red,    false, {460, 131}, controls, "BALANCE: ", {453, 183}},
    {Knob::delay,           &Editor::delayKnob,           red,    false, {552, 131}, controls, "DELAY: ",   {545, 183}},
    {Knob::feedbackDelay,   &Editor::feedbackDelayKnob,   red,    false, {460, 217}, controls, "DFB: ",     {453, 269}},
    {Knob::mixDelay,        &Editor::mixDelayKnob,        red,    false, {552, 217}, controls, "DMIX: ",    {545, 269}},
    {Knob::routing,         &Editor::routingKnob,         purple, false, {286, 178}, controls, nullptr,     {}},
    {Knob::velocityAttack,  &Editor::velocityAttackKnob,  pink,   false, {231, 116}, envelope, "ATTACK: ",  {223, 167}},
    {Knob::velocityRelease, &Editor::velocityReleaseKnob, pink,   false, {341, 116}, envelope, "RELEASE: ", {334, 167}},
    {Knob::lfoAmount,       &Editor::lfoAmountKnob,       yellow, false, {231, 242}, lfo,      "LFO TO: ",  {223, 293}},
    {Knob::lfoRate,         &Editor::lfoRateKnob,         yellow, false, {341, 242}, lfo,      "LFO RATE: ", {334, 293}},
}};
// clang-format on

constexpr int knobSize = 64, dotSize = 14;

// The inner-link dot of each control, by control: it sits at the centre of the control's knob.
constexpr std::array<SharpImageButton Editor::*, numControls> innerButtons{
    &Editor::depthInnerButton,         &Editor::mixModInnerButton,  &Editor::rateModInnerButton,
    &Editor::feedbackModInnerButton,   &Editor::balanceInnerButton, &Editor::delayInnerButton,
    &Editor::feedbackDelayInnerButton, &Editor::mixDelayInnerButton};

juce::Rectangle<int> knobBounds(const KnobFace& face)
{
    return {face.at.x, face.at.y, knobSize, knobSize};
}

// Halves the difference in size on each side: the depth knob at (21, 131) leaves (64 - 14) / 2 =
// 25 pixels around its dot, which lands at (46, 156).
juce::Rectangle<int> dotBounds(const KnobFace& face)
{
    return knobBounds(face).withSizeKeepingCentre(dotSize, dotSize);
}

} // namespace

// Takes real knobs only: Knob::count would index one past the end of the table.
FilmStripKnob& NimbraleAudioProcessorEditor::knob(Knob k)
{
    return this->*knobFaces[(size_t)k].member;
}

// The switch names every case and has no default, so a compiler can warn when a new button is
// added. The controls button shares the final return with count, which is no button but still
// needs a reference to return.
juce::Button& NimbraleAudioProcessorEditor::button(EditorButton b)
{
    switch (b)
    {
        case EditorButton::site:
            return makerLogoButton;
        case EditorButton::sync:
            return syncButton;
        case EditorButton::previous:
            return previousPresetButton;
        case EditorButton::next:
            return nextPresetButton;
        case EditorButton::bypass:
            return bypassButton;
        case EditorButton::videos:
            return videoButton;
        case EditorButton::help:
            return helpIconButton;
        case EditorButton::helpPage:
            return helpToggleButton;
        case EditorButton::controls:
        case EditorButton::count:
            break;
    }
    return controlsToggleButton;
}

juce::Rectangle<int> NimbraleAudioProcessorEditor::areaOf(PaintedText t) const
{
    switch (t)
    {
        case PaintedText::tempo:
            return tempoArea;
        case PaintedText::version:
            return versionArea;
        case PaintedText::status:
            return statusLineArea;
        case PaintedText::routingName:
            break;
    }
    return routingNameArea;
}

LinkMode NimbraleAudioProcessorEditor::linkModeOf(Control c) const
{
    return processor.colourOf(c).get();
}

// The enum value picks the row, so innerButtons has to list the dots in the order of Control.
SharpImageButton& NimbraleAudioProcessorEditor::innerButton(Control c)
{
    return this->*innerButtons[(size_t)c];
}

// The order of the steps matters here. Strips, size and attachments come before the children are
// added, the children are added from back to front, and the accessibility object comes last
// because it is handed an editor that must be complete.
NimbraleAudioProcessorEditor::NimbraleAudioProcessorEditor(NimbraleAudioProcessor& p)
    : AudioProcessorEditor(p), processor(p)
{
    // Checked in debug builds before the first call of knob(), which would return the wrong member
    // if a row were out of place.
    jassert(keyedInOrder(knobFaces, &KnobFace::knob));
    for (const auto& face : knobFaces)
        knob(face.knob).setStrip(imageOf(face.strip), sharpVersionOf(face.strip.data));
    auto& lf = getLookAndFeel();
    lf.setColour(juce::ResizableWindow::backgroundColourId, juce::Colours::black);
    // This calls resized() at once, before any child has been added. That works because the
    // children are members and already exist, and they keep the bounds they get here.
    setSize(640, 420);
    // 41 ms gives about 24 ticks a second to begin with; tick() then picks the interval from the
    // input level and the bypass state.
    startTimer(41);
    // Disarmed before the stored preset is selected below. That selection notifies comboBoxChanged
    // later, and if it were armed, opening the window would apply the preset again over any
    // settings changed since.
    processor.presetApplyArmed.store(false);

    // Creating an attachment moves its knob to the parameter's present value, and from then on
    // each follows the other. It also gives the knob the parameter's range, so the ranges set
    // further down have to come after this loop.
    for (const auto& spec : knobTable)
        attachments[(size_t)spec.knob] =
            std::make_unique<Attachment>(processor.parameters, spec.paramId, knob(spec.knob));

    presetBox.setColour(juce::ComboBox::focusedOutlineColourId, juce::Colours::black);
    presetBox.setColour(juce::ComboBox::textColourId, juce::Colours::red);
    presetBox.setColour(juce::ComboBox::backgroundColourId, juce::Colour(0x00000000));
    presetBox.setColour(juce::ComboBox::arrowColourId, juce::Colours::red);
    presetBox.setColour(juce::ComboBox::outlineColourId, juce::Colours::black);
    // The list that drops from the box is a component of its own and takes its colours from the
    // look-and-feel, so setting them on the box would not reach it.
    lf.setColour(juce::PopupMenu::backgroundColourId, juce::Colours::black);
    lf.setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(0x00000000));
    lf.setColour(juce::PopupMenu::textColourId, juce::Colours::red);
    lf.setColour(juce::PopupMenu::highlightedTextColourId, juce::Colour(0xffff00ff));

    presetBox.setTextWhenNothingSelected("Presets");
    // The preset's own id becomes the item's id, so the box's selection can be passed straight to
    // findPreset. Ids must be distinct and not 0, which the box uses for "nothing selected".
    for (const auto& preset : presetTable)
        presetBox.addItem(preset.name, preset.id);
    const int stored = processor.presetIndex.load();
    // Recorded as already shown, so the first refresh does not take the stored number for a change
    // from outside.
    shownPresetIndex = stored;
    // The notification is delivered after the constructor has returned, so it still reaches the
    // listener that is added a few lines below.
    presetBox.setSelectedId(stored, juce::sendNotificationAsync);
    // A stored number that names no preset brings no notification to re-arm the box: arm it here,
    // so the user's first choice is applied.
    if (findPreset(stored) == nullptr)
        processor.presetApplyArmed.store(true);
    presetBox.addListener(this);
    addAndMakeVisible(presetBox);

    struct ButtonRow
    {
        SharpImageButton* button;
        Resource image;
        bool listener;
    };
    // These go in first and so lie at the back. The three panels must be behind the knobs, or they
    // would take the clicks meant for them.
    const std::array<ButtonRow, 7> firstButtons{{
        {&makerLogoButton, NIMBRALE_RESOURCE(quillmothwhite_png), true},
        {&previousPresetButton, NIMBRALE_RESOURCE(arrowleft30_png), true},
        {&nextPresetButton, NIMBRALE_RESOURCE(arrowright30_png), true},
        {&helpIconButton, NIMBRALE_RESOURCE(help20_png), true},
        {&modulationPanel, NIMBRALE_RESOURCE(roundedrect60_png), false},
        {&delayPanel, NIMBRALE_RESOURCE(roundedrect60_png), false},
        {&centrePanel, NIMBRALE_RESOURCE(circle60_png), false},
    }};
    // Each call puts its button in front of everything added before it, so the order of the calls
    // is the stacking order.
    auto addButton = [this](const ButtonRow& row)
    {
        setButtonImage(*row.button, row.image);
        if (row.listener)
            row.button->addListener(this);
        addAndMakeVisible(*row.button);
    };
    for (const auto& row : firstButtons)
        addButton(row);
    // The knobs in the knob list's order, which is also the order they lie in; the switches go in
    // after the modulation's knobs.
    for (const auto& face : knobFaces)
    {
        if (face.knob == Knob::balance)
        {
            addButton({&bypassButton, NIMBRALE_RESOURCE(bypassred_png), true});
            addButton({&syncButton, NIMBRALE_RESOURCE(syncred_png), true});
        }
        auto& kn = knob(face.knob);
        if (face.sliderListener)
            kn.addListener(this);
        kn.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        const auto& spec = specOf(face.knob);
        // The knob's own range and interval replace the parameter's, without notifying anyone.
        kn.setRange(spec.minimum, spec.maximum, spec.interval);
        addAndMakeVisible(kn);
    }
    addButton({&logoButton, NIMBRALE_RESOURCE(NimbraleLogo_png), false});
    addButton({&helpToggleButton, NIMBRALE_RESOURCE(CButton_png), true});
    addButton({&controlsToggleButton, NIMBRALE_RESOURCE(YButton_png), true});
    addButton({&videoButton, NIMBRALE_RESOURCE(youtubelogored_png), true});
    // The dots are added after the knobs because each sits in the middle of one; behind it, the
    // dot could be neither seen nor clicked.
    for (const auto& info : controlTable)
    {
        const auto mode = processor.colourOf(info.control).get();
        addButton({&innerButton(info.control), dotFor(mode), true});
        // Kept in step with the picture just set, so refreshLinkDots does not set it again on the
        // first tick.
        shownDots[(size_t)info.control] = mode;
    }
    // Added last so that it covers the knobs and dots within its bounds when it is opened.
    addButton({&helpPage, NIMBRALE_RESOURCE(NimbraleHelp_png), true});
    helpPage.setVisible(false);
    // Both switches were given their red "off" pictures above, and 0 records that. If the
    // processor is already bypassed or synced, the first refresh sees 1 against 0 and swaps in the
    // pink picture.
    shownBypass = 0;
    shownSync = 0;
    accessibility = std::make_unique<EditorAccessibility>(*this);
}

NimbraleAudioProcessorEditor::~NimbraleAudioProcessorEditor()
{
    // Goes first, since it was built on this editor and its controls. The attachments follow while
    // the knobs still exist, because each one has to unregister itself from its knob.
    accessibility.reset();
    for (auto& a : attachments)
        a.reset();
}

// Places are in pixels of the 640 by 420 window. Those written with w / 2 follow the centre: the
// logo is 316 wide and starts at 320 - 158 = 162, which leaves 162 on the right as well.
void NimbraleAudioProcessorEditor::resized()
{
    const int w = getWidth();
    struct Place
    {
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };
    const Place places[] = {
        {&logoButton, {w / 2 - 158, 375, 316, 28}},
        {&modulationPanel, {15, 125, 170, 170}},
        {&delayPanel, {454, 125, 170, 170}},
        {&centrePanel, {w / 2 - 125, 92, 250, 250}},
        {&helpToggleButton, {4, 355, 60, 60}},
        {&controlsToggleButton, {576, 355, 60, 60}},
        {&helpPage, {36, 68, 567, 283}},
        {&presetBox, {w / 2 - 71, 0, 140, 30}},
        {&makerLogoButton, {-7, -3, 100, 30}},
        {&previousPresetButton, {225, 5, 20, 20}},
        {&nextPresetButton, {395, 5, 20, 20}},
        {&helpIconButton, {617, 5, 20, 20}},
        {&bypassButton, {501, 3, 60, 19}},
        {&syncButton, {131, 3, 45, 19}},
        {&videoButton, {564, 6, 20, 14}},
    };
    for (const auto& place : places)
        place.component->setBounds(place.bounds);
    for (const auto& face : knobFaces)
        knob(face.knob).setBounds(knobBounds(face));
    // A dot takes its place from its knob's row, so moving a knob in the table moves its dot too.
    for (const auto& info : controlTable)
        innerButton(info.control).setBounds(dotBounds(knobFaces[(size_t)knobOf(info.control)]));
}

// Tests the pointer because focus can arrive while the accessibility object does not exist, before
// the constructor's last line or after the destructor's first.
void NimbraleAudioProcessorEditor::focusGained(FocusChangeType)
{
    if (accessibility != nullptr)
        accessibility->focusEntered();
}

void NimbraleAudioProcessorEditor::timerCallback()
{
    auto& bg = backgroundAnimation;
    bg.currentFrame += 1;
    // Wraps to the loop's start and not to frame 0, so an introduction before that frame is not
    // repeated. With 10 frames and a loop start of 4, frame 9 is followed by 4.
    if (bg.currentFrame >= bg.frameCount)
        bg.currentFrame = bg.loopStartFrame;
    // The state moves first and the comparison follows, so a text changed by this tick is
    // repainted in this tick and not one later.
    tick();
    repaintWhatChanged();
}

// Each tick repaints what it changed: the background's due frames, and the texts whose words
// changed (or that appeared or went). The controls repaint themselves when they change. A tick
// always has a frame due, so the editor is painted once per tick, as often as before, at a cost
// that follows the few pixels that change rather than the screen's density.
void NimbraleAudioProcessorEditor::repaintWhatChanged()
{
    repaint(backgroundAnimation.dueArea(getWidth(), getHeight()));
    const auto texts = paintedTexts();
    // Happens on the first call, when nothing is remembered yet. The blanks then differ from every
    // text that is not empty, so all of those are repainted.
    if (shownTexts.size() != texts.size())
        shownTexts.assign(texts.size(), {});
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i].second != shownTexts[i])
        {
            shownTexts[i] = texts[i].second;
            // The extra pixel on each side catches the soft edges of letters that reach just
            // outside their box.
            repaint(texts[i].first.expanded(1));
        }
}

// The list keeps the same length and order on every call, because repaintWhatChanged compares
// entries by position. A hidden text stays in as an empty string, which also makes its
// disappearance count as a change. There are 16 entries: four fixed texts and the twelve knobs
// that have a label.
std::vector<std::pair<juce::Rectangle<int>, std::string>> NimbraleAudioProcessorEditor::paintedTexts()
{
    std::vector<std::pair<juce::Rectangle<int>, std::string>> texts{
        {tempoArea, tempoLine()},
        {versionArea, versionText},
        {statusLineArea, statusLine()},
        {routingNameArea, controlsVisible ? routingName() : std::string()}};
    for (const auto& face : knobFaces)
        if (face.readoutLabel != nullptr)
            texts.push_back(
                {readoutArea(face.knob), isReadoutShown(face.knob) ? readoutLine(face.knob) : ""});
    return texts;
}

// The editor's clock: once per timer tick, never per paint, so that links sweep at the rate the
// timer rule gives however often other repaints (hovering, clicks, moving knobs) happen.
void NimbraleAudioProcessorEditor::tick()
{
    const int interval = timerIntervalFor(processor.inputLevel.load(), processor.bypassed.load());
    // Starting a running timer begins its wait again, so it is left alone unless the interval
    // really differs.
    if (interval != getTimerInterval())
        startTimer(interval);
    // Knobs are moved before the refresh, so what the refresh passes on to the accessibility
    // object includes this tick's movement.
    runLinkAnimation();
    refreshFromProcessor();
}

// Brings the controls into line with the processor, whoever changed it. It runs on every tick and
// after every click, so each step either compares with what is shown or costs nothing when
// repeated, as setting an unchanged visibility does.
void NimbraleAudioProcessorEditor::refreshFromProcessor()
{
    bool anyPink = false, anyYellow = false;
    for (const auto& info : controlTable)
    {
        const auto mode = processor.colourOf(info.control).get();
        anyPink = anyPink || mode == LinkMode::pink;
        anyYellow = anyYellow || mode == LinkMode::yellow;
    }
    // The envelope knobs show while a link follows the input, the LFO knobs while one follows the LFO.
    const bool showEnvelope = controlsVisible && anyPink, showLfo = controlsVisible && anyYellow;
    for (const auto& face : knobFaces)
        knob(face.knob).setVisible(face.shownBy == ShownBy::controls       ? controlsVisible
                                   : face.shownBy == ShownBy::envelopeLink ? showEnvelope
                                                                           : showLfo);
    for (juce::Component* c : {&modulationPanel, &delayPanel, &centrePanel})
        c->setVisible(controlsVisible);
    for (const auto& info : controlTable)
        innerButton(info.control).setVisible(controlsVisible);

    // A preset number set from outside (a host, a restore) shows in the box; it applies nothing.
    const int presetNumber = processor.presetIndex.load();
    if (presetNumber != shownPresetIndex)
    {
        // Remembered even when the number names no preset, so an unknown number is looked at once
        // and not on every tick. The box then keeps its previous selection.
        shownPresetIndex = presetNumber;
        // Without a notification comboBoxChanged is not called, so the values that came with the
        // number are not overwritten by the preset's own.
        if (findPreset(presetNumber) != nullptr && presetBox.getSelectedId() != presetNumber)
            presetBox.setSelectedId(presetNumber, juce::dontSendNotification);
    }

    refreshSwitchImages();
    refreshLinkDots();
    if (accessibility != nullptr)
        accessibility->refresh();
}

// ---------------------------------------------------------------------------------------------
// Clicks

void NimbraleAudioProcessorEditor::buttonClicked(juce::Button* button)
{
    statusLineActive = true;
    if (button == &controlsToggleButton)
        controlsVisible = !controlsVisible;
    if (button == &bypassButton)
    {
        // The new state is worked out from the processor and not from the picture, which may be a
        // tick behind after a change from the host.
        const bool nowBypassed = !processor.bypassed.load();
        processor.controls.setBypassed(nowBypassed);
        if (nowBypassed)
            statusText = "NIMBRALE IS CURRENTLY BYPASSED";
    }
    if (button == &syncButton)
    {
        const bool nowSynced = !processor.syncEnabled.load();
        processor.controls.setSyncEnabled(nowSynced);
        if (nowSynced)
            linkStatusText = ". DELAY SYNCED TO BPM.";
    }
    if (button == &videoButton)
        WebPages::open(WebPages::videos);
    if (button == &makerLogoButton)
        WebPages::open(WebPages::site);
    if (button == &previousPresetButton || button == &nextPresetButton)
    {
        // The index is -1 while nothing is selected, so the two stepping functions are given that
        // value as well.
        const int i = presetBox.getSelectedItemIndex();
        const int target = button == &previousPresetButton ? previousPresetIndex(i) : nextPresetIndex(i);
        // Goes through the box instead of applying the preset here, so the arrows and a choice
        // from the list share the path through comboBoxChanged.
        presetBox.setSelectedId(presetBox.getItemId(target), juce::sendNotificationAsync);
    }
    for (const auto& info : controlTable)
        if (button == &innerButton(info.control))
            innerLinkClicked(info.control);
    if (button == &helpIconButton || button == &helpToggleButton)
        helpPage.setVisible(!helpPage.isVisible());
    refreshFromProcessor(); // a click shows at once, not at the next tick
}

// Moves the link on to its next mode. The knob's position is saved as the link's base before the
// mode changes, so the base is in place when the animation first runs for the new mode.
void NimbraleAudioProcessorEditor::innerLinkClicked(Control c)
{
    processor.linkOf(c).base = (float)knob(knobOf(c)).getValue();
    const auto after = nextLinkMode(processor.colourOf(c).get());
    showLinkDot(c, after);
    processor.controls.setLinkMode(c, after);
    linkStatusText = linkMessage(c, after);
}

// The one place where a dot's picture changes after construction; it records the mode so that
// refreshLinkDots finds nothing left to do.
void NimbraleAudioProcessorEditor::showLinkDot(Control c, LinkMode mode)
{
    setButtonImage(innerButton(c), dotFor(mode));
    shownDots[(size_t)c] = mode;
}

void NimbraleAudioProcessorEditor::refreshLinkDots()
{
    for (const auto& info : controlTable)
    {
        const auto mode = processor.colourOf(info.control).get();
        // "other" shows the yellow dot, as does "yellow".
        const auto shownAs = [](LinkMode m) { return m == LinkMode::other ? LinkMode::yellow : m; };
        // Compares pictures, not modes: going from yellow to "other" replaces nothing, while going
        // from either to red does.
        if (shownAs(mode) != shownAs(shownDots[(size_t)info.control]))
            showLinkDot(info.control, mode);
    }
}

void NimbraleAudioProcessorEditor::innerKnobsBackToRed()
{
    for (Control c : {Control::feedbackMod, Control::feedbackDelay, Control::delay, Control::balance,
                      Control::rateMod, Control::depth, Control::mixMod, Control::mixDelay})
        processor.controls.setLinkMode(c, LinkMode::red);
    for (const auto& info : controlTable)
        showLinkDot(info.control, LinkMode::red);
}

// ---------------------------------------------------------------------------------------------
// Presets

void NimbraleAudioProcessorEditor::comboBoxChanged(juce::ComboBox* box)
{
    // The notification caused by the constructor's selection arrives unarmed: it applies nothing
    // and arms the box for the next one. An id that names no preset is ignored.
    if (processor.presetApplyArmed.load())
        if (const auto* preset = findPreset(box->getSelectedId()))
            applyPreset(*preset);
    processor.presetApplyArmed.store(true);
}

void NimbraleAudioProcessorEditor::applyPreset(const Preset& preset)
{
    // A preset may leave a knob without a value, and that knob then stays where it is. The
    // attachments pass the new values on to the parameters when the notifications are delivered.
    for (Knob k : presetColumnOrder)
        if (const auto& v = preset.values[(size_t)k])
            knob(k).setValue((double)*v, juce::sendNotificationAsync);
    // All links return to red first, because the preset lists just the ones it sets; otherwise a
    // link left from before would go on moving a knob the preset has placed.
    innerKnobsBackToRed();
    for (const auto& link : preset.links)
    {
        processor.controls.setLinkMode(link.control, link.mode);
        showLinkDot(link.control, link.mode);
    }
    statusText = preset.statusText;
    linkStatusText = preset.linkStatusText;
    processor.controls.setPresetIndex(preset.id);
    shownPresetIndex = preset.id; // the box shows it already
}

// ---------------------------------------------------------------------------------------------
// Painting

void NimbraleAudioProcessorEditor::runLinkAnimation()
{
    const double amount = lfoAmountKnob.getValue(), rate = lfoRateKnob.getValue();
    for (Control c : animationOrder)
        if (processor.colourOf(c).get() == LinkMode::yellow)
            if (const auto v = lfoStep(processor.linkOf(c), infoOf(c), amount, rate))
                knob(knobOf(c)).setValue((double)*v, juce::sendNotificationAsync);

    // Scales the level to the range levelStep works in: a level of 0.25 becomes 150. It is read
    // once, so every control in this pass follows the same level.
    const float level = processor.inputLevel.load() * 600.0f;
    const double attack = velocityAttackKnob.getValue(), release = velocityReleaseKnob.getValue();
    for (Control c : animationOrder)
        if (processor.colourOf(c).get() == LinkMode::pink)
            if (const auto v = levelStep(processor.linkOf(c), infoOf(c), level, attack, release))
                knob(knobOf(c)).setValue((double)*v, juce::sendNotificationAsync);
}

void NimbraleAudioProcessorEditor::refreshSwitchImages()
{
    // Each flag is read once into a local, so the picture chosen and the state remembered below
    // agree even if the processor changes in between.
    const int bypass = processor.bypassed.load() ? 1 : 0, sync = processor.syncEnabled.load() ? 1 : 0;
    if (bypass != shownBypass)
        setButtonImage(bypassButton,
                       bypass ? NIMBRALE_RESOURCE(bypasspink_png) : NIMBRALE_RESOURCE(bypassred_png));
    if (sync != shownSync)
        setButtonImage(syncButton, sync ? NIMBRALE_RESOURCE(syncpink_png) : NIMBRALE_RESOURCE(syncred_png));
    shownBypass = bypass;
    shownSync = sync;
}

void NimbraleAudioProcessorEditor::paint(juce::Graphics& g)
{
    // The fill and the still picture lie under the animation's opaque canvas when it has one:
    // drawing them then changes no pixel, so they are drawn only when they can be seen.
    if (!backgroundAnimation.coversArea())
    {
        g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
        // Cheap on repeated paints, since the cache returns the decoded picture. Keeping it in a
        // member holds a reference, which stops the cache from discarding it as unused.
        backgroundImage =
            juce::ImageCache::getFromMemory(BinaryData::timeBGstatic_png, BinaryData::timeBGstatic_pngSize);
        if (backgroundImage.isValid())
            g.drawImage(backgroundImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }
    // The texts come after the background, or an opaque frame would cover them.
    backgroundAnimation.draw(g, getWidth(), getHeight());
    drawTexts(g);
}

std::string NimbraleAudioProcessorEditor::statusLine() const
{
    return statusLineActive
               ? statusText + linkStatusText
               : "CLICK ON THE LOWER LEFT ICON FOR HELP, AND ON THE RIGHT ONE TO DISPLAY THE CONTROLS";
}

std::string NimbraleAudioProcessorEditor::tempoLine() const
{
    return "BPM: " + processor.bpmText();
}

std::string NimbraleAudioProcessorEditor::routingName() const
{
    return routingOf(processor.routingMode.load()).label;
}

// The controls' readouts with four characters of value, the envelope's and the LFO's with two.
std::string NimbraleAudioProcessorEditor::readoutLine(Knob k) const
{
    const auto& face = knobFaces[(size_t)k];
    // Answers the routing knob before its null label can reach the addition below.
    if (face.readoutLabel == nullptr)
        return {};
    return face.readoutLabel + cutText(processor.readoutText(k), face.shownBy == ShownBy::controls ? 4 : 2);
}

// For the routing knob this gives a box at the window's corner, so callers ask isReadoutShown or
// test the label first.
juce::Rectangle<int> NimbraleAudioProcessorEditor::readoutArea(Knob k) const
{
    const auto& face = knobFaces[(size_t)k];
    return {face.readoutAt.x, face.readoutAt.y, 80, 30};
}

// Each knob's readout is drawn under it while it is shown.
bool NimbraleAudioProcessorEditor::isReadoutShown(Knob k)
{
    const auto& face = knobFaces[(size_t)k];
    // The envelope and LFO knobs are asked directly, since refreshFromProcessor has already
    // combined the controls switch with their links in their visibility.
    return face.readoutLabel != nullptr &&
           (face.shownBy == ShownBy::controls ? controlsVisible : knob(face.knob).isVisible());
}

void NimbraleAudioProcessorEditor::drawTexts(juce::Graphics& g)
{
    using J = juce::Justification;
    // The final true shortens a text that is too wide with an ellipsis instead of cutting through
    // a letter.
    auto text = [&g](const std::string& s, juce::Rectangle<int> area, J j)
    { g.drawText(juce::String(s), area, j, true); };

    g.setColour(juce::Colours::red);
    g.setFont(resources->font(11.0f));
    text(tempoLine(), tempoArea, J::left);
    text(versionText, versionArea, J::left);

    // Read once, so the colour, the description and the name drawn in this pass belong to one
    // routing even if the host changes it meanwhile.
    const int routing = processor.routingMode.load();
    const auto& names = routingOf(routing);
    g.setColour(juce::Colour(names.colour));
    g.setFont(resources->font(9.0f));
    text(statusLine(), statusLineArea, J::centred);

    g.setColour(juce::Colours::white);
    g.setFont(resources->font(10.0f));
    for (const auto& face : knobFaces)
        if (isReadoutShown(face.knob))
            text(readoutLine(face.knob), readoutArea(face.knob), J::centred);

    // A click's or a preset's message is drawn by the next paint that draws the status line, and
    // only then gives way to the routing description: a partial repaint (the clicked button's
    // own) leaves it alone.
    if (statusLineActive && g.getClipBounds().contains(statusLineArea))
        statusText = names.description;
    // Uses the same condition as paintedTexts, which has to hold for the name to be repainted when
    // it appears or goes.
    if (controlsVisible)
        text(names.label, routingNameArea, J::centred);
}
