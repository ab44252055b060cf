#include "PluginEditor.h"

#include "controls/Routings.h"
#include "editor/EditorLogic.h"

#include <BinaryData.h>

using namespace nimbrale;

namespace
{
struct Resource
{
    const char* data;
    int size;
};

juce::Image imageOf(Resource r)
{
    return juce::ImageCache::getFromMemory(r.data, r.size);
}

#define NIMBRALE_RESOURCE(name)                                                                              \
    Resource                                                                                                 \
    {                                                                                                        \
        BinaryData::name, BinaryData::name##Size                                                             \
    }

const Resource redDot = NIMBRALE_RESOURCE(redbutton14_png);
const Resource pinkDot = NIMBRALE_RESOURCE(pinkbutton14_png);
const Resource yellowDot = NIMBRALE_RESOURCE(yellowbutton14_png);

Resource dotFor(LinkMode mode)
{
    if (mode == LinkMode::red)
        return redDot;
    if (mode == LinkMode::pink)
        return pinkDot;
    return yellowDot;
}

void setButtonImage(juce::ImageButton& button, Resource r)
{
    const auto image = imageOf(r);
    button.setImages(false, false, true, image, 1.0f, juce::Colours::transparentBlack, {}, 1.0f,
                     juce::Colours::transparentBlack, {}, 1.0f, juce::Colours::transparentBlack, 0.0f);
}

// The knobs: their strips and the member each one is.
struct KnobRow
{
    Knob knob;
    FilmStripKnob NimbraleAudioProcessorEditor::*member;
    Resource strip;
    bool sliderListener;
};

const std::array<KnobRow, (size_t)Knob::count> knobRows{{
    {Knob::depth, &NimbraleAudioProcessorEditor::depthKnob, NIMBRALE_RESOURCE(Red_BiPolar_Knob_png), true},
    {Knob::mixMod, &NimbraleAudioProcessorEditor::mixModKnob, NIMBRALE_RESOURCE(Red_BiPolar_Knob_png), true},
    {Knob::rateMod, &NimbraleAudioProcessorEditor::rateModKnob, NIMBRALE_RESOURCE(Red_BiPolar_Knob_png),
     true},
    {Knob::feedbackMod, &NimbraleAudioProcessorEditor::feedbackModKnob,
     NIMBRALE_RESOURCE(Red_BiPolar_Knob_png), true},
    {Knob::balance, &NimbraleAudioProcessorEditor::balanceKnob, NIMBRALE_RESOURCE(Red_BiPolar_Knob_png),
     false},
    {Knob::delay, &NimbraleAudioProcessorEditor::delayKnob, NIMBRALE_RESOURCE(Red_BiPolar_Knob_png), false},
    {Knob::feedbackDelay, &NimbraleAudioProcessorEditor::feedbackDelayKnob,
     NIMBRALE_RESOURCE(Red_BiPolar_Knob_png), false},
    {Knob::mixDelay, &NimbraleAudioProcessorEditor::mixDelayKnob, NIMBRALE_RESOURCE(Red_BiPolar_Knob_png),
     false},
    {Knob::routing, &NimbraleAudioProcessorEditor::routingKnob, NIMBRALE_RESOURCE(Purple_BiPolar_Knob_png),
     false},
    {Knob::velocityAttack, &NimbraleAudioProcessorEditor::velocityAttackKnob,
     NIMBRALE_RESOURCE(Pink_BiPolar_Knob_png), false},
    {Knob::velocityRelease, &NimbraleAudioProcessorEditor::velocityReleaseKnob,
     NIMBRALE_RESOURCE(Pink_BiPolar_Knob_png), false},
    {Knob::lfoAmount, &NimbraleAudioProcessorEditor::lfoAmountKnob,
     NIMBRALE_RESOURCE(Yellow_BiPolar_Knob_png), false},
    {Knob::lfoRate, &NimbraleAudioProcessorEditor::lfoRateKnob, NIMBRALE_RESOURCE(Yellow_BiPolar_Knob_png),
     false},
}};

// The attachments are made in this order.
constexpr std::array<Knob, (size_t)Knob::count> attachmentOrder{
    Knob::depth,          Knob::mixMod,          Knob::rateMod,   Knob::feedbackMod, Knob::routing,
    Knob::velocityAttack, Knob::velocityRelease, Knob::lfoAmount, Knob::lfoRate,     Knob::balance,
    Knob::delay,          Knob::feedbackDelay,   Knob::mixDelay};

// Inner buttons of the linkable controls, by Control.
constexpr std::array<juce::ImageButton NimbraleAudioProcessorEditor::*, numControls> innerButtons{
    &NimbraleAudioProcessorEditor::depthInnerButton,
    &NimbraleAudioProcessorEditor::mixModInnerButton,
    &NimbraleAudioProcessorEditor::rateModInnerButton,
    &NimbraleAudioProcessorEditor::feedbackModInnerButton,
    &NimbraleAudioProcessorEditor::balanceInnerButton,
    &NimbraleAudioProcessorEditor::delayInnerButton,
    &NimbraleAudioProcessorEditor::feedbackDelayInnerButton,
    &NimbraleAudioProcessorEditor::mixDelayInnerButton};

} // namespace

FilmStripKnob& NimbraleAudioProcessorEditor::knob(Knob k)
{
    return this->*knobRows[(size_t)k].member;
}

juce::ImageButton& NimbraleAudioProcessorEditor::innerButton(Control c)
{
    return this->*innerButtons[(size_t)c];
}

NimbraleAudioProcessorEditor::NimbraleAudioProcessorEditor(NimbraleAudioProcessor& p)
    : AudioProcessorEditor(p), processor(p), depthKnob(imageOf(knobRows[0].strip), 201, false),
      mixModKnob(imageOf(knobRows[1].strip), 201, false), rateModKnob(imageOf(knobRows[2].strip), 201, false),
      feedbackModKnob(imageOf(knobRows[3].strip), 201, false),
      balanceKnob(imageOf(knobRows[4].strip), 201, false), delayKnob(imageOf(knobRows[5].strip), 201, false),
      feedbackDelayKnob(imageOf(knobRows[6].strip), 201, false),
      mixDelayKnob(imageOf(knobRows[7].strip), 201, false),
      routingKnob(imageOf(knobRows[8].strip), 201, false),
      velocityAttackKnob(imageOf(knobRows[9].strip), 201, false),
      velocityReleaseKnob(imageOf(knobRows[10].strip), 201, false),
      lfoAmountKnob(imageOf(knobRows[11].strip), 201, false),
      lfoRateKnob(imageOf(knobRows[12].strip), 201, false)
{
    auto& lf = getLookAndFeel();
    lf.setColour(juce::ResizableWindow::backgroundColourId, juce::Colours::black);
    setSize(640, 420);
    startTimer(41);
    processor.presetApplyArmed.store(false);

    for (Knob k : attachmentOrder)
        attachments[(size_t)k] =
            std::make_unique<Attachment>(processor.parameters, specOf(k).paramId, knob(k));

    presetBox.setColour(juce::ComboBox::focusedOutlineColourId, juce::Colours::black);
    presetBox.setColour(juce::ComboBox::textColourId, juce::Colours::red);
    presetBox.setColour(juce::ComboBox::backgroundColourId, juce::Colour(0x00000000));
    presetBox.setColour(juce::ComboBox::arrowColourId, juce::Colours::red);
    presetBox.setColour(juce::ComboBox::outlineColourId, juce::Colours::black);
    lf.setColour(juce::PopupMenu::backgroundColourId, juce::Colours::black);
    lf.setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(0x00000000));
    lf.setColour(juce::PopupMenu::textColourId, juce::Colours::red);
    lf.setColour(juce::PopupMenu::highlightedTextColourId, juce::Colour(0xffff00ff));

    presetBox.setTextWhenNothingSelected("Presets");
    for (const auto& preset : presetTable)
        presetBox.addItem(preset.name, preset.id);
    const int stored = processor.presetIndex.load();
    shownPresetIndex = stored;
    presetBox.setSelectedId(stored, juce::sendNotificationAsync);
    // A stored number that names no preset brings no notification to re-arm the box: arm it here,
    // so the user's first choice is applied.
    if (findPreset(stored) == nullptr)
        processor.presetApplyArmed.store(true);
    presetBox.addListener(this);
    addAndMakeVisible(presetBox);

    struct ButtonRow
    {
        juce::ImageButton* button;
        Resource image;
        bool listener;
    };
    const std::array<ButtonRow, 7> firstButtons{{
        {&makerLogoButton, NIMBRALE_RESOURCE(quillmothwhite_png), true},
        {&previousPresetButton, NIMBRALE_RESOURCE(arrowleft30_png), true},
        {&nextPresetButton, NIMBRALE_RESOURCE(arrowright30_png), true},
        {&helpIconButton, NIMBRALE_RESOURCE(help20_png), true},
        {&modulationPanel, NIMBRALE_RESOURCE(roundedrect60_png), false},
        {&delayPanel, NIMBRALE_RESOURCE(roundedrect60_png), false},
        {&centrePanel, NIMBRALE_RESOURCE(circle60_png), false},
    }};
    auto addButton = [this](const ButtonRow& row)
    {
        setButtonImage(*row.button, row.image);
        if (row.listener)
            row.button->addListener(this);
        addAndMakeVisible(*row.button);
    };
    auto addKnob = [this](Knob k)
    {
        const auto& row = knobRows[(size_t)k];
        auto& kn = knob(k);
        if (row.sliderListener)
            kn.addListener(this);
        kn.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        const auto& spec = specOf(k);
        // The knob's own range and interval replace the parameter's, without notifying anyone.
        kn.setRange(spec.minimum, spec.maximum, spec.interval);
        addAndMakeVisible(kn);
    };

    for (const auto& row : firstButtons)
        addButton(row);
    for (Knob k : {Knob::depth, Knob::mixMod, Knob::rateMod, Knob::feedbackMod})
        addKnob(k);
    addButton({&bypassButton, NIMBRALE_RESOURCE(bypassred_png), true});
    addButton({&syncButton, NIMBRALE_RESOURCE(syncred_png), true});
    for (Knob k : {Knob::balance, Knob::delay, Knob::feedbackDelay, Knob::mixDelay, Knob::routing,
                   Knob::velocityAttack, Knob::velocityRelease, Knob::lfoAmount, Knob::lfoRate})
        addKnob(k);
    addButton({&logoButton, NIMBRALE_RESOURCE(NimbraleLogo_png), false});
    addButton({&helpToggleButton, NIMBRALE_RESOURCE(CButton_png), true});
    addButton({&controlsToggleButton, NIMBRALE_RESOURCE(YButton_png), true});
    addButton({&videoButton, NIMBRALE_RESOURCE(youtubelogored_png), true});
    for (Control c : {Control::depth, Control::rateMod, Control::feedbackMod, Control::mixMod,
                      Control::feedbackDelay, Control::mixDelay, Control::delay, Control::balance})
    {
        const auto mode = processor.colourOf(c).get();
        addButton({&innerButton(c), dotFor(mode), true});
        shownDots[(size_t)c] = mode;
    }
    addButton({&helpPage, NIMBRALE_RESOURCE(NimbraleHelp_png), true});
    helpPage.setVisible(false);
    shownBypass = 0;
    shownSync = 0;
}

NimbraleAudioProcessorEditor::~NimbraleAudioProcessorEditor()
{
    for (auto& a : attachments)
        a.reset();
}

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
        {&depthKnob, {21, 131, 64, 64}},
        {&feedbackModKnob, {21, 217, 64, 64}},
        {&rateModKnob, {113, 131, 64, 64}},
        {&mixModKnob, {113, 217, 64, 64}},
        {&depthInnerButton, {46, 156, 14, 14}},
        {&rateModInnerButton, {138, 156, 14, 14}},
        {&feedbackModInnerButton, {46, 242, 14, 14}},
        {&mixModInnerButton, {138, 242, 14, 14}},
        {&balanceKnob, {460, 131, 64, 64}},
        {&delayKnob, {552, 131, 64, 64}},
        {&feedbackDelayKnob, {460, 217, 64, 64}},
        {&mixDelayKnob, {552, 217, 64, 64}},
        {&balanceInnerButton, {485, 156, 14, 14}},
        {&feedbackDelayInnerButton, {485, 242, 14, 14}},
        {&delayInnerButton, {577, 156, 14, 14}},
        {&mixDelayInnerButton, {577, 242, 14, 14}},
        {&velocityAttackKnob, {231, 116, 64, 64}},
        {&velocityReleaseKnob, {341, 116, 64, 64}},
        {&lfoAmountKnob, {231, 242, 64, 64}},
        {&lfoRateKnob, {341, 242, 64, 64}},
        {&routingKnob, {286, 178, 64, 64}},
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
}

void NimbraleAudioProcessorEditor::timerCallback()
{
    auto& bg = backgroundAnimation;
    bg.currentFrame += 1;
    if (bg.currentFrame >= bg.frameCount)
        bg.currentFrame = bg.loopStartFrame;
    tick();
    repaint();
}

// The editor's clock: once per timer tick, never per paint, so that links sweep at the rate the
// timer rule gives however often other repaints (hovering, clicks, moving knobs) happen.
void NimbraleAudioProcessorEditor::tick()
{
    const int interval = timerIntervalFor(processor.inputLevel.load(), processor.bypassed.load());
    if (interval != getTimerInterval())
        startTimer(interval);
    runLinkAnimation();
    refreshFromProcessor();
}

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
    velocityAttackKnob.setVisible(showEnvelope);
    velocityReleaseKnob.setVisible(showEnvelope);
    lfoAmountKnob.setVisible(showLfo);
    lfoRateKnob.setVisible(showLfo);
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &modulationPanel, &delayPanel, &depthKnob, &mixModKnob, &rateModKnob, &feedbackModKnob,
             &balanceKnob, &delayKnob, &feedbackDelayKnob, &mixDelayKnob, &routingKnob})
        c->setVisible(controlsVisible);
    centrePanel.setVisible(controlsVisible);
    for (const auto& info : controlTable)
        innerButton(info.control).setVisible(controlsVisible);

    // A preset number set from outside (a host, a restore) shows in the box; it applies nothing.
    const int presetNumber = processor.presetIndex.load();
    if (presetNumber != shownPresetIndex)
    {
        shownPresetIndex = presetNumber;
        if (findPreset(presetNumber) != nullptr && presetBox.getSelectedId() != presetNumber)
            presetBox.setSelectedId(presetNumber, juce::dontSendNotification);
    }

    refreshSwitchImages();
    refreshLinkDots();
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
        const int i = presetBox.getSelectedItemIndex();
        const int target = button == &previousPresetButton ? previousPresetIndex(i) : nextPresetIndex(i);
        presetBox.setSelectedId(presetBox.getItemId(target), juce::sendNotificationAsync);
    }
    for (const auto& info : controlTable)
        if (button == &innerButton(info.control))
            innerLinkClicked(info.control);
    if (button == &helpIconButton || button == &helpToggleButton)
        helpPage.setVisible(!helpPage.isVisible());
    refreshFromProcessor(); // a click shows at once, not at the next tick
}

void NimbraleAudioProcessorEditor::innerLinkClicked(Control c)
{
    processor.linkOf(c).base = (float)knob(knobOf(c)).getValue();
    const auto after = nextLinkMode(processor.colourOf(c).get());
    showLinkDot(c, after);
    processor.controls.setLinkMode(c, after);
    linkStatusText = linkMessage(c, after);
}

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
    if (processor.presetApplyArmed.load())
        if (const auto* preset = findPreset(box->getSelectedId()))
            applyPreset(*preset);
    processor.presetApplyArmed.store(true);
}

void NimbraleAudioProcessorEditor::applyPreset(const Preset& preset)
{
    for (Knob k : presetColumnOrder)
        if (const auto& v = preset.values[(size_t)k])
            knob(k).setValue((double)*v, juce::sendNotificationAsync);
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

    const float level = processor.inputLevel.load() * 600.0f;
    const double attack = velocityAttackKnob.getValue(), release = velocityReleaseKnob.getValue();
    for (Control c : animationOrder)
        if (processor.colourOf(c).get() == LinkMode::pink)
            if (const auto v = levelStep(processor.linkOf(c), infoOf(c), level, attack, release))
                knob(knobOf(c)).setValue((double)*v, juce::sendNotificationAsync);
}

void NimbraleAudioProcessorEditor::refreshSwitchImages()
{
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
        backgroundImage =
            juce::ImageCache::getFromMemory(BinaryData::timeBGstatic_png, BinaryData::timeBGstatic_pngSize);
        if (backgroundImage.isValid())
            g.drawImage(backgroundImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }
    backgroundAnimation.draw(g, getWidth(), getHeight());
    drawTexts(g);
}

void NimbraleAudioProcessorEditor::drawTexts(juce::Graphics& g)
{
    using J = juce::Justification;
    auto text = [&g](const std::string& s, int x, int y, int w, int h, J j)
    { g.drawText(juce::String(s), juce::Rectangle<int>(x, y, w, h), j, true); };
    auto readout = [this](Knob r, size_t n) { return cutText(processor.readoutText(r), n); };

    g.setColour(juce::Colours::red);
    g.setFont(resources->font(11.0f));
    text("BPM: " + processor.bpmText(), 84, 0, 70, 30, J::left);
    text("V1.0", 590, 0, 70, 30, J::left);

    const int routing = processor.routingMode.load();
    const auto& names = routingOf(routing);
    g.setColour(juce::Colour(names.colour));
    g.setFont(resources->font(9.0f));
    text(statusLineActive
             ? statusText + linkStatusText
             : "CLICK ON THE LOWER LEFT ICON FOR HELP, AND ON THE RIGHT ONE TO DISPLAY THE CONTROLS",
         statusLineArea.getX(), statusLineArea.getY(), statusLineArea.getWidth(), statusLineArea.getHeight(),
         J::centred);

    g.setColour(juce::Colours::white);
    g.setFont(resources->font(10.0f));
    // The readouts of the envelope and LFO panels, while their knobs are shown.
    struct Panel
    {
        const FilmStripKnob& left;
        const char* leftLabel;
        const char* rightLabel;
        Knob leftReadout, rightReadout;
        int y;
    };
    const Panel panels[] = {
        {velocityAttackKnob, "ATTACK: ", "RELEASE: ", Knob::velocityAttack, Knob::velocityRelease, 167},
        {lfoAmountKnob, "LFO TO: ", "LFO RATE: ", Knob::lfoAmount, Knob::lfoRate, 293},
    };
    for (const auto& panel : panels)
        if (panel.left.isVisible())
        {
            text(panel.leftLabel + readout(panel.leftReadout, 2), 223, panel.y, 80, 30, J::centred);
            text(panel.rightLabel + readout(panel.rightReadout, 2), 334, panel.y, 80, 30, J::centred);
        }

    if (controlsVisible)
    {
        struct Row
        {
            const char* label;
            Knob readout;
            int x, y;
        };
        static constexpr Row rows[] = {
            {"DEPTH: ", Knob::depth, 15, 183},        {"RATE: ", Knob::rateMod, 105, 183},
            {"MMIX: ", Knob::mixMod, 105, 269},       {"MFB: ", Knob::feedbackMod, 15, 269},
            {"BALANCE: ", Knob::balance, 453, 183},   {"DELAY: ", Knob::delay, 545, 183},
            {"DFB: ", Knob::feedbackDelay, 453, 269}, {"DMIX: ", Knob::mixDelay, 545, 269},
        };
        for (const auto& row : rows)
            text(row.label + readout(row.readout, 4), row.x, row.y, 80, 30, J::centred);
    }

    // A click's or a preset's message is drawn by the next paint that draws the status line, and
    // only then gives way to the routing description: a partial repaint (the clicked button's
    // own) leaves it alone.
    if (statusLineActive && g.getClipBounds().contains(statusLineArea))
        statusText = names.description;
    if (controlsVisible)
        text(names.label, 273, 229, 90, 30, J::centred);
}
