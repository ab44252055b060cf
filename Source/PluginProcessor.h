#pragma once

#include "ControlState.h"
#include "Parameters.h"
#include "controls/EffectSettings.h"
#include "dsp/Effect.h"
#include "controls/Readouts.h"
#include "host/TailNotice.h"
#include "state/ControlParameters.h"
#include "state/StoredEncoding.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// The VST3 extension only hands the processor the host's component handler, through which a
// changed tail is announced.
class NimbraleAudioProcessor : public juce::AudioProcessor, public juce::VST3ClientExtensions
{
public:
    NimbraleAudioProcessor();
    ~NimbraleAudioProcessor() override;

    const juce::String getName() const override { return "Nimbrale"; }
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    // After a seek or a stop: the lines fall silent.
    void reset() override;
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    // The one program has a name: a host's program list may not hold a nameless one.
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    // Called when the framework installs the processor into its edit controller.
    void setIComponentHandler(Steinberg::FUnknown* handler) override
    {
        tailNotice_.setComponentHandler(handler);
        tailNotice_.bindToConnectingController();
    }

    // --- control state, shared with the editor -------------------------------------------
    // Each link starts as its parameter's default.
    nimbrale::LinkColour depthColour{defaultLink(nimbrale::Control::depth)};
    nimbrale::LinkColour mixModColour{defaultLink(nimbrale::Control::mixMod)};
    nimbrale::LinkColour rateModColour{defaultLink(nimbrale::Control::rateMod)};
    nimbrale::LinkColour feedbackModColour{defaultLink(nimbrale::Control::feedbackMod)};
    nimbrale::LinkColour balanceColour{defaultLink(nimbrale::Control::balance)};
    nimbrale::LinkColour delayColour{defaultLink(nimbrale::Control::delay)};
    nimbrale::LinkColour feedbackDelayColour{defaultLink(nimbrale::Control::feedbackDelay)};
    nimbrale::LinkColour mixDelayColour{defaultLink(nimbrale::Control::mixDelay)};
    std::atomic<bool> bypassed{false};
    std::atomic<bool> chorusMode{true};
    std::atomic<bool> modulationOnLeft{false};
    std::atomic<bool> modulationOnRight{false};
    std::atomic<int> presetIndex{1};
    std::atomic<bool> presetApplyArmed{true};

    // Link animation records (message thread only).
    nimbrale::InnerLink depthLink{0.25f, 0.25f};
    nimbrale::InnerLink feedbackModLink{0.5f, 0.5f};
    nimbrale::InnerLink rateModLink{4.5f, 4.5f};
    nimbrale::InnerLink mixModLink{0.35f, 0.35f};
    nimbrale::InnerLink balanceLink{0.5f, 0.5f};
    nimbrale::InnerLink feedbackDelayLink{0.5f, 0.5f};
    nimbrale::InnerLink delayLink{0.4f, 0.4f};
    nimbrale::InnerLink mixDelayLink{0.5f, 0.5f};

    // The engine, and what it publishes for the editor.
    nimbrale::Effect effect;
    const nimbrale::InputMeter& meter = effect.meter;
    std::atomic<float>& inputLevel = effect.meter.inputLevel;
    nimbrale::ReadoutBoard readouts;

    juce::AudioProcessorValueTreeState parameters;

    std::atomic<bool> syncEnabled{false};
    std::atomic<int> routingMode{8};

    // The control state's parameters follow it, and it follows them (see ControlParameters).
    nimbrale::ControlParameters controls{parameters, {colours(), bypassed, syncEnabled, presetIndex}};

    // A control's link colour and animation record (see controlMembers).
    nimbrale::LinkColour& colourOf(nimbrale::Control c) noexcept;
    nimbrale::InnerLink& linkOf(nimbrale::Control c) noexcept;

    std::string bpmText() const { return readouts.bpmText(); }
    // Message thread: what the engine used while blocks are processed; the knob's own value, in
    // the same format, when none has been for a while (never started, suspended, stopped).
    std::string readoutText(nimbrale::Knob r) const;
    // Message thread: the knob's parameter value now, in the readout's format (the division label
    // of the delay under tempo sync).
    std::string settingText(nimbrale::Knob r) const;
    static constexpr juce::uint32 idleAfterMs = 250;

    // Engine state, for tests and tools.
    const nimbrale::ModulationSection& modulation() const noexcept { return effect.modulation(); }
    const nimbrale::DelaySection& delayEngine() const noexcept { return effect.delay(); }
    double currentTempo() const noexcept { return tempo; }
    nimbrale::TailNotice& tailNotice() noexcept { return tailNotice_; }

private:
    static constexpr nimbrale::LinkMode defaultLink(nimbrale::Control c) noexcept
    {
        return nimbrale::StoredEncoding::defaultLinkMode(c);
    }
    // Every control's link colour, by control.
    std::array<nimbrale::LinkColour*, nimbrale::numControls> colours() noexcept;

    void restoreControlState();
    // A knob's parameter value now.
    float value(nimbrale::Knob k) const noexcept { return raw[(size_t)k]->load(std::memory_order_relaxed); }
    // Audio thread: every knob's value, read together at the start of a block (the parameters
    // live apart from each other; read at once, their cache misses overlap), and a knob's value
    // for the block in progress.
    void readKnobs() noexcept;
    // What the editor reads of a block: the routing's facts and the readouts.
    void publish(const nimbrale::Effect::Settings& s, int routing) noexcept;
    void readTransport() noexcept;
    void runBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&);
    double currentTailSeconds() const noexcept;

    // Each knob's parameter value, by knob.
    std::array<std::atomic<float>*, nimbrale::numKnobs> raw{};
    nimbrale::KnobValues blockValues{};
    // Message thread: the block count last seen by the readouts, and when it changed.
    mutable unsigned blocksSeen = 0;
    mutable juce::uint32 blocksSeenAt = 0;

    double tempo = 120.0;
    bool transportPlaying = false;
    double currentSampleRate = 0.0;
    std::atomic<bool> prepared{false};

    // Whether the instance has been prepared, and whether a restore that arrived before that
    // waits for it, in one word: a restore and a preparation on two threads agree on which of
    // them applies the restored control state.
    enum : int
    {
        preparedForRestore = 1,
        restoreWaiting = 2
    };
    std::atomic<int> lifecycle{0};

    nimbrale::TailNotice tailNotice_{*this, [this] { return currentTailSeconds(); }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NimbraleAudioProcessor)
};
