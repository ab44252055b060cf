#include "PluginProcessor.h"

#include "PluginEditor.h"
#include "controls/Routings.h"
#include "dsp/DivisionLabel.h"
#include "dsp/TailLength.h"
#include "state/SavedState.h"
#include "state/StateXml.h"

using namespace nimbrale;

NimbraleAudioProcessor::NimbraleAudioProcessor()
    : AudioProcessor(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, "Nimbrale", createParameterLayout())
{
    for (const auto& knob : knobTable)
        raw[(size_t)knob.knob] = parameters.getRawParameterValue(knob.paramId);
    lastCreatedOnThisThread() = this;
}

NimbraleAudioProcessor*& NimbraleAudioProcessor::lastCreatedOnThisThread() noexcept
{
    thread_local NimbraleAudioProcessor* last = nullptr;
    return last;
}

NimbraleAudioProcessor::~NimbraleAudioProcessor() = default;

LinkColour& NimbraleAudioProcessor::colourOf(Control c) noexcept
{
    static constexpr std::array<LinkColour NimbraleAudioProcessor::*, numControls> members{
        &NimbraleAudioProcessor::depthColour,         &NimbraleAudioProcessor::mixModColour,
        &NimbraleAudioProcessor::rateModColour,       &NimbraleAudioProcessor::feedbackModColour,
        &NimbraleAudioProcessor::balanceColour,       &NimbraleAudioProcessor::delayColour,
        &NimbraleAudioProcessor::feedbackDelayColour, &NimbraleAudioProcessor::mixDelayColour};
    return this->*members[(size_t)c];
}

InnerLink& NimbraleAudioProcessor::linkOf(Control c) noexcept
{
    static constexpr std::array<InnerLink NimbraleAudioProcessor::*, numControls> members{
        &NimbraleAudioProcessor::depthLink,         &NimbraleAudioProcessor::mixModLink,
        &NimbraleAudioProcessor::rateModLink,       &NimbraleAudioProcessor::feedbackModLink,
        &NimbraleAudioProcessor::balanceLink,       &NimbraleAudioProcessor::delayLink,
        &NimbraleAudioProcessor::feedbackDelayLink, &NimbraleAudioProcessor::mixDelayLink};
    return this->*members[(size_t)c];
}

bool NimbraleAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto out =
        layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    const auto in =
        layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.getMainInputChannelSet();
    return in == out;
}

juce::AudioProcessorEditor* NimbraleAudioProcessor::createEditor()
{
    return new NimbraleAudioProcessorEditor(*this);
}

// ---------------------------------------------------------------------------------------------
// Preparation

void NimbraleAudioProcessor::prepareToPlay(double sampleRate, int)
{
    currentSampleRate = sampleRate;
    modulationEngine.prepare(sampleRate);
    delayEngine_.prepare(sampleRate);
    scratchLeft.assign((size_t)scratchSize, 0.0f);
    scratchRight.assign((size_t)scratchSize, 0.0f);
    prepared = true;
    // A preparation keeps the control state, unless a restore came before it.
    if ((restoreState.fetch_or(preparedForRestore) & restoreWaiting) != 0)
    {
        restoreState.fetch_and(~restoreWaiting);
        restoreControlState();
    }
}

// ---------------------------------------------------------------------------------------------
// Block driver

void NimbraleAudioProcessor::readTransport() noexcept
{
    auto* head = getPlayHead();
    const auto position =
        head != nullptr ? head->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>{};
    transportPlaying = position.hasValue() && position->getIsPlaying();
    if (!position.hasValue())
        return;
    // A position without a tempo means the default 120; a tempo that is not a number or
    // is absurd is ignored like a missing position.
    const double bpm = position->getBpm().orFallback(120.0);
    if (std::isfinite(bpm) && bpm >= 0.0 && bpm <= 100000.0)
        tempo = bpm;
}

void NimbraleAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (!prepared)
        return;
    runBlock(buffer, midi);
    // The tail notice waits for a quiet output as well as a stopped transport.
    bool audible = false;
    for (int ch = 0; ch < buffer.getNumChannels() && !audible; ++ch)
        audible = buffer.getMagnitude(ch, 0, buffer.getNumSamples()) > TailNotice::quietLevel;
    tailNotice_.blockProcessed(transportPlaying, audible);
}

void NimbraleAudioProcessor::runBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    readKnobs();
    readTransport();
    readouts.publishTempo((int)tempo);
    const float wholeNote = wholeNoteSeconds(tempo);

    juce::ScopedNoDenormals noDenormals;

    const int numInputs = getTotalNumInputChannels();
    const int numSamples = buffer.getNumSamples();
    for (int ch = numInputs; ch < buffer.getNumChannels(); ++ch)
        buffer.clear(ch, 0, numSamples);

    const int routing = (int)engineValue(Knob::routing);
    routingMode.store(routing, std::memory_order_relaxed);

    if (syncEnabled.load(std::memory_order_relaxed))
        readouts.publishDelayLabel(chooseDivisionLabel(engineValue(Knob::delay), wholeNote));

    if (bypassed.load(std::memory_order_relaxed))
    {
        meter.silence();
        return;
    }

    const int channels = juce::jmin(numInputs, buffer.getNumChannels());
    for (int ch = 0; ch < channels; ++ch)
        meter.meterAndSanitise(buffer.getWritePointer(ch), numSamples);

    const Routing& facts = routingOf(routing);
    chorusMode.store(facts.chorus, std::memory_order_relaxed);
    modulationOnLeft.store(facts.modulationOnLeft, std::memory_order_relaxed);
    modulationOnRight.store(facts.modulationOnRight, std::memory_order_relaxed);

    if (channels >= 2)
    {
        runSections(buffer.getWritePointer(0), buffer.getWritePointer(1), numSamples);
    }
    else if (channels == 1)
    {
        // One channel feeds both sides of the stereo engine; the output is their mean.
        float* mono = buffer.getWritePointer(0);
        for (int start = 0; start < numSamples; start += scratchSize)
        {
            const int n = juce::jmin(scratchSize, numSamples - start);
            std::copy(mono + start, mono + start + n, scratchLeft.data());
            std::copy(mono + start, mono + start + n, scratchRight.data());
            runSections(scratchLeft.data(), scratchRight.data(), n);
            for (int i = 0; i < n; ++i)
                mono[start + i] = 0.5f * (scratchLeft[(size_t)i] + scratchRight[(size_t)i]);
        }
    }
    else
    {
        // No audio channel: the sections still refresh their readouts.
        runSections(nullptr, nullptr, 0);
    }

    readouts.publish(Knob::velocityAttack, blockValues[(size_t)Knob::velocityAttack]);
    readouts.publish(Knob::velocityRelease, blockValues[(size_t)Knob::velocityRelease]);
    readouts.publish(Knob::lfoAmount, blockValues[(size_t)Knob::lfoAmount]);
    readouts.publish(Knob::lfoRate, blockValues[(size_t)Knob::lfoRate]);
}

void NimbraleAudioProcessor::readKnobs() noexcept
{
    for (size_t k = 0; k < raw.size(); ++k)
        blockValues[k] = raw[k]->load(std::memory_order_relaxed);
}

float NimbraleAudioProcessor::usable(Knob k, float v) noexcept
{
    if (std::isfinite(v))
        return v;
    const auto* spec = findParam(specOf(k).paramId);
    return spec != nullptr ? spec->defaultValue : 0.0f;
}

void NimbraleAudioProcessor::runSections(float* left, float* right, int n) noexcept
{
    if (routingOf(routingMode.load(std::memory_order_relaxed)).modulationFirst)
    {
        modulationEngine.process(left, right, n, modulationSettings());
        delayEngine_.process(left, right, n, delaySettings());
    }
    else
    {
        delayEngine_.process(left, right, n, delaySettings());
        modulationEngine.process(left, right, n, modulationSettings());
    }
}

ModulationSection::Settings NimbraleAudioProcessor::modulationSettings() noexcept
{
    const ModulationSection::Settings s{engineValue(Knob::depth),
                                        engineValue(Knob::rateMod),
                                        engineValue(Knob::feedbackMod),
                                        engineValue(Knob::mixMod),
                                        chorusMode.load(std::memory_order_relaxed),
                                        modulationOnLeft.load(std::memory_order_relaxed),
                                        modulationOnRight.load(std::memory_order_relaxed)};
    readouts.publish(Knob::depth, s.depth);
    readouts.publish(Knob::rateMod, s.rate);
    readouts.publish(Knob::feedbackMod, s.feedback);
    readouts.publish(Knob::mixMod, s.mix);
    return s;
}

DelaySection::Settings NimbraleAudioProcessor::delaySettings() noexcept
{
    const DelaySection::Settings s{engineValue(Knob::balance),
                                   engineValue(Knob::delay),
                                   engineValue(Knob::feedbackDelay),
                                   engineValue(Knob::mixDelay),
                                   modulationOnLeft.load(std::memory_order_relaxed),
                                   modulationOnRight.load(std::memory_order_relaxed)};
    readouts.publish(Knob::balance, s.balance);
    readouts.publish(Knob::feedbackDelay, s.feedback);
    readouts.publish(Knob::mixDelay, s.mix);
    if (!syncEnabled.load(std::memory_order_relaxed))
        readouts.publishDelayValue(s.delaySeconds);
    return s;
}

void NimbraleAudioProcessor::modSection(juce::AudioBuffer<float>& buffer)
{
    const auto s = modulationSettings();
    if (buffer.getNumChannels() >= 2)
        modulationEngine.process(buffer.getWritePointer(0), buffer.getWritePointer(1), buffer.getNumSamples(),
                                 s);
}

void NimbraleAudioProcessor::delaySection(juce::AudioBuffer<float>& buffer)
{
    const auto s = delaySettings();
    if (buffer.getNumChannels() >= 2)
        delayEngine_.process(buffer.getWritePointer(0), buffer.getWritePointer(1), buffer.getNumSamples(), s);
}

// What the host reads is what it knows: the tail notice compares later changes with it.
double NimbraleAudioProcessor::getTailLengthSeconds() const
{
    const double seconds = currentTailSeconds();
    tailNotice_.hostReadTail(seconds);
    return seconds;
}

double NimbraleAudioProcessor::currentTailSeconds() const noexcept
{
    const auto now = [this](Knob k) { return usable(k, value(k)); };
    return tailLengthSeconds(now(Knob::delay), now(Knob::feedbackDelay), now(Knob::feedbackMod),
                             routingOf((int)now(Knob::routing)).sided());
}

// ---------------------------------------------------------------------------------------------
// Saved state

void NimbraleAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    // The control state travels through its parameters. A restore still waiting for its
    // preparation is already in them, and is saved as it came.
    if ((restoreState.load() & restoreWaiting) == 0)
        controls.writeToParameters();

    const auto state = parameters.copyState();
    if (const auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

void NimbraleAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto read = readStateXml(data, sizeInBytes);
    if (read == nullptr || !read->hasTagName(parameters.state.getType()))
        return;
    juce::StringArray ids;
    for (const auto& spec : parameterTable)
        ids.add(spec.id);
    const auto xml = usableParams(*read, ids);
    dropValuesThatAreNotNumbers(*xml);
    keepValuesOfMissingParams(*xml, ids,
                              [this](const juce::String& id)
                              { return (double)parameters.getRawParameterValue(id)->load(); });
    controls.beginRestore();
    parameters.replaceState(juce::ValueTree::fromXml(*xml));
    controls.endRestore();

    // A prepared instance takes the restored control state at once; otherwise its preparation
    // does. A preparation running meanwhile either sees the waiting restore or is seen here.
    for (int state = restoreState.load();;)
    {
        if ((state & preparedForRestore) != 0)
        {
            restoreControlState();
            break;
        }
        if (restoreState.compare_exchange_weak(state, state | restoreWaiting))
            break;
    }
}

void NimbraleAudioProcessor::restoreControlState()
{
    controls.readFromParameters();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new NimbraleAudioProcessor();
}
