/*
 * Declares the plug-in's window, which is at once the listener for its own controls and the view
 * that the accessibility object reads. Settings live in the processor and are reached through its
 * atomics or its text functions, while the members here hold the controls, the current messages
 * and a record of what was last shown. That record is compared with the processor on each timer
 * tick, so a change made by the host appears without the processor having to call the window.
 * Declaration order matters, because members are destroyed from the bottom up.
 */
#pragma once

#include "editor/Accessibility.h"
#include "editor/BackgroundAnimation.h"
#include "editor/EditorView.h"
#include "editor/FilmStripKnob.h"
#include "editor/SharpImages.h"
#include "PluginProcessor.h"
#include "presets/Presets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Belongs to the message thread, where its timer, listener and paint callbacks run. It must not
// outlive the processor, to which it keeps a plain reference.
class NimbraleAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::Timer,
                                     public juce::Slider::Listener,
                                     public juce::Button::Listener,
                                     public juce::ComboBox::Listener,
                                     public nimbrale::EditorView
{
public:
    explicit NimbraleAudioProcessorEditor(NimbraleAudioProcessor& p);
    ~NimbraleAudioProcessorEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void focusGained(FocusChangeType cause) override;
    // Has to exist because the listener interface leaves it pure. The body is empty since the
    // attachments already carry the knobs' values to the parameters.
    void sliderValueChanged(juce::Slider*) override {}
    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* box) override;

    void innerKnobsBackToRed();

    // For tests and tools: the pieces a user sees and touches.
    FilmStripKnob& knob(nimbrale::Knob k) override;
    // The reference is to a member, so it is valid for as long as the editor is.
    nimbrale::SharpImageButton& innerButton(nimbrale::Control c);
    const std::string& getStatusText() const noexcept { return statusText; }
    const std::string& getLinkStatusText() const noexcept { return linkStatusText; }
    bool isStatusLineActive() const noexcept override { return statusLineActive; }
    bool areControlsVisible() const noexcept override { return controlsVisible; }
    BackgroundAnimation& getBackgroundAnimation() noexcept { return backgroundAnimation; }
    // Valid from the end of the constructor until the destructor begins; outside that span the
    // pointer is null.
    nimbrale::EditorAccessibility& getAccessibility() noexcept { return *accessibility; }

    // The texts the editor paints, and where: what a screen reader reads is the same text.
    std::string statusLine() const;
    std::string tempoLine() const;
    std::string routingName() const;
    std::string readoutLine(nimbrale::Knob k) const override; // empty for the routing knob, which has none
    juce::Rectangle<int> readoutArea(nimbrale::Knob k) const override;
    // Not const, because it reaches the knob through knob(), which hands out a reference that can
    // be changed.
    bool isReadoutShown(nimbrale::Knob k) override;
    // In the editor's own pixels, and shared by painting, repainting and areaOf, so a text is
    // redrawn exactly where it is read out. The status line starts at 400 and is 20 high, which
    // ends it on the window's lower edge at 420.
    inline static const juce::Rectangle<int> tempoArea{84, 0, 70, 30}, versionArea{590, 0, 70, 30},
        statusLineArea{20, 400, 600, 20}, routingNameArea{273, 229, 90, 30};
    static constexpr const char* versionText = "V1.0";

    juce::SharedResourcePointer<nimbrale::EditorResources> resources; // shared by every open editor
    BackgroundAnimation backgroundAnimation;
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wshadow-field" // the base's generic reference, typed here
#endif
    // Hides the base class's reference of the same name, so the processor's own members can be
    // used without a cast.
    NimbraleAudioProcessor& processor;
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    juce::Image backgroundImage;

    // The knobs and buttons are plain members and the window only refers to them as children, so
    // they are not deleted by it. They stand above the attachments so as to outlive them.
    FilmStripKnob depthKnob, mixModKnob, rateModKnob, feedbackModKnob;
    nimbrale::SharpImageButton depthInnerButton, mixModInnerButton, rateModInnerButton,
        feedbackModInnerButton;
    nimbrale::SharpImageButton helpPage;
    FilmStripKnob balanceKnob, delayKnob, feedbackDelayKnob, mixDelayKnob;
    nimbrale::SharpImageButton balanceInnerButton, delayInnerButton, feedbackDelayInnerButton,
        mixDelayInnerButton;
    FilmStripKnob routingKnob, velocityAttackKnob, velocityReleaseKnob, lfoAmountKnob, lfoRateKnob;
    juce::ComboBox presetBox;
    nimbrale::SharpImageButton makerLogoButton, videoButton, previousPresetButton, nextPresetButton,
        bypassButton, syncButton, logoButton, modulationPanel, delayPanel, centrePanel, helpToggleButton,
        controlsToggleButton, helpIconButton;

private:
    using Attachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    // The view that speaks for the editor reads (EditorView.h).
    juce::Component& whole() override
    {
        return *this;
    }
    juce::Button& button(nimbrale::EditorButton b) override;
    juce::Button& linkDot(nimbrale::Control c) override
    {
        return innerButton(c);
    }
    juce::ComboBox& presets() override
    {
        return presetBox;
    }
    juce::Component& helpPanel() override
    {
        return helpPage;
    }
    juce::Rectangle<int> areaOf(nimbrale::PaintedText t) const override;
    std::string version() const override
    {
        return versionText;
    }
    const std::string& statusMessage() const override
    {
        return statusText;
    }
    const std::string& linkStatusMessage() const override
    {
        return linkStatusText;
    }
    // Passes on the processor's wording of a setting; the painted readout uses readoutText
    // instead, which is then shortened.
    std::string settingText(nimbrale::Knob k) const override
    {
        return processor.settingText(k);
    }
    nimbrale::LinkMode linkModeOf(nimbrale::Control c) const override;
    std::string bpmText() const override
    {
        return processor.bpmText();
    }
    int routingMode() const override
    {
        return processor.routingMode.load();
    }
    bool isBypassed() const override
    {
        return processor.bypassed.load();
    }
    bool isSynced() const override
    {
        return processor.syncEnabled.load();
    }

    void innerLinkClicked(nimbrale::Control c);
    void applyPreset(const nimbrale::Preset& preset);
    void showLinkDot(nimbrale::Control c, nimbrale::LinkMode mode);
    void refreshLinkDots();
    void refreshSwitchImages();
    void runLinkAnimation();
    void tick();
    void refreshFromProcessor();
    void drawTexts(juce::Graphics& g);
    void repaintWhatChanged();
    // Every text the editor paints, where, and what it says now (empty while not shown).
    std::vector<std::pair<juce::Rectangle<int>, std::string>> paintedTexts();

    // Not painted until statusLineActive is set, as statusLine() has a fixed sentence for that
    // time. Afterwards it holds a click's or preset's message until that is drawn, and then the
    // routing's description.
    std::string statusText =
        "CLICK ON THE LOWER LEFT ICON FOR HELP, AND ON THE RIGHT ONE TO SHOW OR HIDE THE CONTROLS";
    // Follows statusText directly on the same line, without a separator added. Unlike statusText
    // it is not replaced after being drawn, so it stays until the next link, sync or preset
    // message.
    std::string linkStatusText;
    // Set by any button click and not cleared again while the window is open.
    bool statusLineActive = false;
    bool controlsVisible = true;

    // What the link dots and switches show now, so images change only when their state does.
    std::array<nimbrale::LinkMode, nimbrale::numControls> shownDots{};
    // The value -1 matches neither off (0) nor on (1), so it stands for "no picture chosen yet"
    // until the constructor stores 0.
    int shownBypass = -1, shownSync = -1;
    // The last number dealt with, which may be one that names no preset and so differs from the
    // box's selection.
    int shownPresetIndex = 0;
    std::vector<std::string> shownTexts; // what each painted text said when last repainted

    // Indexed by knob. Declared below the knobs, so they are destroyed first even without the
    // destructor's explicit reset.
    std::array<std::unique_ptr<Attachment>, (size_t)nimbrale::Knob::count> attachments;

    // Names, values, keys and speech for screen readers and the keyboard; made last, gone first.
    std::unique_ptr<nimbrale::EditorAccessibility> accessibility;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NimbraleAudioProcessorEditor)
};
