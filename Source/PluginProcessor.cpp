/*
 * Joins the host to the effect engine. For a block, the knob parameters are copied into
 * blockValues, the play head gives the tempo, one settings value is built from them, the engine
 * runs on the buffer, and what it used is published for the editor in atomics and the readout
 * board. The text and tail methods read the parameters directly, so they also answer when no block
 * runs. Audio is processed only after prepareToPlay. A restored state is applied by whichever of
 * setStateInformation and prepareToPlay comes second, agreed through the bits of lifecycle.
 */
#include "PluginProcessor.h"

#include "PluginEditor.h"
#include "host/DesktopScale.h"
#include "host/LastCreated.h"
#include "controls/Routings.h"
#include "dsp/DivisionLabel.h"
#include "dsp/TailLength.h"
#include "state/ProcessorState.h"

using namespace nimbrale;

// The member controls is built by its initialiser in the class from parameters, the colours and
// several atomics, so these must stay declared before it.
NimbraleAudioProcessor::NimbraleAudioProcessor()
    : AudioProcessor(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, "Nimbrale", createParameterLayout())
{
    // The pointers are looked up by name once, here, so the audio thread only loads atomics.
    // knobTable has a row for every knob in order, which leaves no slot of raw null; readKnobs and
    // value dereference them unchecked.
    for (const auto& knob : knobTable)
        raw[(size_t)knob.knob] = parameters.getRawParameterValue(knob.paramId);
    lastProcessorCreatedOnThisThread() = this;
}

NimbraleAudioProcessor::~NimbraleAudioProcessor() = default;

namespace
{
// The one list of each control's members, by control.
struct ControlMembers
{
    Control control;
    // Pointers to members, not to objects: one constant table serves every instance, and this->*
    // picks the instance.
    LinkColour NimbraleAudioProcessor::*colour;
    InnerLink NimbraleAudioProcessor::*link;
};

using P = NimbraleAudioProcessor;
constexpr std::array<ControlMembers, numControls> controlMembers{{
    {Control::depth, &P::depthColour, &P::depthLink},
    {Control::mixMod, &P::mixModColour, &P::mixModLink},
    {Control::rateMod, &P::rateModColour, &P::rateModLink},
    {Control::feedbackMod, &P::feedbackModColour, &P::feedbackModLink},
    {Control::balance, &P::balanceColour, &P::balanceLink},
    {Control::delay, &P::delayColour, &P::delayLink},
    {Control::feedbackDelay, &P::feedbackDelayColour, &P::feedbackDelayLink},
    {Control::mixDelay, &P::mixDelayColour, &P::mixDelayLink},
}};
// colourOf and linkOf index the table by position, so a row out of order would silently return
// another control's members. This stops the build instead.
static_assert(keyedInOrder(controlMembers, &ControlMembers::control));
} // namespace

LinkColour& NimbraleAudioProcessor::colourOf(Control c) noexcept
{
    return this->*controlMembers[(size_t)c].colour;
}

InnerLink& NimbraleAudioProcessor::linkOf(Control c) noexcept
{
    return this->*controlMembers[(size_t)c].link;
}

// Runs while the object is still being constructed, to initialise controls. It only takes
// addresses of colours declared earlier and must not touch later members.
std::array<LinkColour*, numControls> NimbraleAudioProcessor::colours() noexcept
{
    std::array<LinkColour*, numControls> all{};
    for (const auto& m : controlMembers)
        all[(size_t)m.control] = &(this->*m.colour);
    return all;
}

bool NimbraleAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto out =
        layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    const auto in =
        layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.getMainInputChannelSet();
    // Mono to mono and stereo to stereo pass; mono to stereo fails, and so does a layout without
    // an input, since disabled never equals the accepted output.
    return in == out;
}

juce::AudioProcessorEditor* NimbraleAudioProcessor::createEditor()
{
    nimbrale::followDesktopScale(wrapperType);
    return new NimbraleAudioProcessorEditor(*this);
}

// ---------------------------------------------------------------------------------------------
// Preparation

void NimbraleAudioProcessor::prepareToPlay(double sampleRate, int)
{
    currentSampleRate = sampleRate;
    effect.prepare(sampleRate);
    // Set only after the engine is prepared, because processBlock and reset test it before they
    // touch the engine.
    prepared = true;
    // A preparation keeps the control state, unless a restore came before it.
    if ((lifecycle.fetch_or(preparedForRestore) & restoreWaiting) != 0)
    {
        // Example: a restore before preparation leaves lifecycle at 2. The fetch_or returns 2 and
        // makes it 3, this clears it to 1, and the restored state is applied once; a later
        // preparation finds no waiting bit.
        lifecycle.fetch_and(~restoreWaiting);
        restoreControlState();
    }
}

void NimbraleAudioProcessor::reset()
{
    if (prepared)
        effect.reset();
}

// ---------------------------------------------------------------------------------------------
// Block driver

void NimbraleAudioProcessor::readTransport() noexcept
{
    auto* head = getPlayHead();
    const auto position =
        head != nullptr ? head->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>{};
    transportPlaying = position.hasValue() && position->getIsPlaying();
    // Without a position the transport counts as stopped, but the tempo of earlier blocks is kept.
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
    // The buffer is scanned only when the notice asks for it, and the scan ends at the first
    // channel above the quiet level.
    if (tailNotice_.wantsToHearBlock())
        for (int ch = 0; ch < buffer.getNumChannels() && !audible; ++ch)
            audible = buffer.getMagnitude(ch, 0, buffer.getNumSamples()) > TailNotice::quietLevel;
    tailNotice_.blockProcessed(transportPlaying, audible);
}

void NimbraleAudioProcessor::runBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    readKnobs();
    readTransport();
    // The fraction is dropped, so 127.9 is published as 127; the limit in readTransport keeps the
    // value within an int.
    readouts.publishTempo((int)tempo);

    juce::ScopedNoDenormals noDenormals;

    const int numInputs = getTotalNumInputChannels();
    const int numSamples = buffer.getNumSamples();
    // Output channels without an input may hold leftover data, so they are silenced.
    for (int ch = numInputs; ch < buffer.getNumChannels(); ++ch)
        buffer.clear(ch, 0, numSamples);

    const auto settings = effectSettings(blockValues, bypassed.load(std::memory_order_relaxed));
    // Both counts limit the choice: two inputs with a one-channel buffer give 1 and take the mono
    // path, so no missing channel is addressed.
    const int channels = juce::jmin(numInputs, buffer.getNumChannels());
    if (channels >= 2)
        effect.process(buffer.getWritePointer(0), buffer.getWritePointer(1), numSamples, settings);
    else if (channels == 1)
        effect.processMono(buffer.getWritePointer(0), numSamples, settings);
    else
        effect.process(nullptr, nullptr, 0, settings); // no audio channel: the readouts still follow
    // The value is made finite before the cast, as converting a NaN to int is undefined.
    publish(settings, (int)usableKnobValue(Knob::routing, blockValues[(size_t)Knob::routing]));
}

void NimbraleAudioProcessor::publish(const Effect::Settings& s, int routing) noexcept
{
    routingMode.store(routing, std::memory_order_relaxed);
    const bool sync = syncEnabled.load(std::memory_order_relaxed);
    // Stands before the bypass return, so under sync the delay label follows the tempo and the
    // knob even while bypassed. The plain delay value further down does not.
    if (sync)
        readouts.publishDelayLabel(chooseDivisionLabel(s.delay.delaySeconds, wholeNoteSeconds(tempo)));
    if (s.bypassed)
        return; // the readouts keep what the engine last used
    chorusMode.store(s.modulation.chorusMode, std::memory_order_relaxed);
    modulationOnLeft.store(s.modulation.side == ModulationSide::left, std::memory_order_relaxed);
    modulationOnRight.store(s.modulation.side == ModulationSide::right, std::memory_order_relaxed);
    readouts.publish(Knob::depth, s.modulation.depth);
    readouts.publish(Knob::rateMod, s.modulation.rate);
    readouts.publish(Knob::feedbackMod, s.modulation.feedback);
    readouts.publish(Knob::mixMod, s.modulation.mix);
    readouts.publish(Knob::balance, s.delay.balance);
    readouts.publish(Knob::feedbackDelay, s.delay.feedback);
    readouts.publish(Knob::mixDelay, s.delay.mix);
    if (!sync)
        readouts.publishDelayValue(s.delay.delaySeconds);
    // These four knobs are not part of the engine's settings, so they come from the block's own
    // copy.
    for (const Knob k : {Knob::velocityAttack, Knob::velocityRelease, Knob::lfoAmount, Knob::lfoRate})
        readouts.publish(k, blockValues[(size_t)k]);
}

void NimbraleAudioProcessor::readKnobs() noexcept
{
    for (size_t k = 0; k < raw.size(); ++k)
        blockValues[k] = raw[k]->load(std::memory_order_relaxed);
}

std::string NimbraleAudioProcessor::readoutText(Knob r) const
{
    const auto count = readouts.blocks();
    const auto now = juce::Time::getMillisecondCounter();
    if (count != blocksSeen)
    {
        blocksSeen = count;
        blocksSeenAt = now;
    }
    // The unsigned subtraction survives the counter's wrap: seen at 4294967200 and now 100 gives
    // 196 ms, still under 250. The time runs from the call that noticed a new count, not from the
    // block itself.
    if (count != 0 && now - blocksSeenAt < idleAfterMs)
        return readouts.text(r);
    return settingText(r);
}

std::string NimbraleAudioProcessor::settingText(Knob r) const
{
    const float v = usableKnobValue(r, value(r));
    if (r != Knob::delay || !syncEnabled.load())
        return nimbrale::readoutText(v);
    // The tempo of the last block, or the engine's own before any.
    const int bpm = readouts.lastTempo();
    return nimbrale::readoutText(
        v, chooseDivisionLabel(v, wholeNoteSeconds(bpm == ReadoutBoard::noTempo ? 120.0 : bpm)));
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
    // Reads the live parameters rather than blockValues, which belongs to the audio thread and is
    // not filled before the first block.
    const auto now = [this](Knob k) { return usableKnobValue(k, value(k)); };
    return tailLengthSeconds(now(Knob::delay), now(Knob::feedbackDelay), now(Knob::feedbackMod),
                             routingOf((int)now(Knob::routing)).sided());
}

// ---------------------------------------------------------------------------------------------
// Saved state

void NimbraleAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    saveState(parameters, controls, (lifecycle.load() & restoreWaiting) == 0, destData);
}

void NimbraleAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // A failed restore leaves lifecycle alone, so no later preparation applies it.
    if (!nimbrale::restoreState(data, sizeInBytes, parameters, controls))
        return;

    // A prepared instance takes the restored control state at once; otherwise its preparation
    // does. A preparation running meanwhile either sees the waiting restore or is seen here.
    for (int state = lifecycle.load();;)
    {
        if ((state & preparedForRestore) != 0)
        {
            restoreControlState();
            break;
        }
        // On failure the exchange reloads state and the loop tests again. If preparation turns 0
        // into 1 in between, the exchange fails, the next pass sees the prepared bit, and the
        // restore is applied here.
        if (lifecycle.compare_exchange_weak(state, state | restoreWaiting))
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
