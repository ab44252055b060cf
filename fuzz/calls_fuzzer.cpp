// Reads its input as a sequence of host calls (prepare, release, restore, save, process, host
// parameter changes, editor open/close and clicks, presets) and checks after every step that:
// - the control state equals its parameters (outside a restore waiting for its preparation);
// - a save restored into a fresh instance reproduces the control state and the parameters;
// - every output sample is finite;
// - the audio thread allocates nothing (through the sanitizer's allocation hooks).
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/allocator_interface.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace nimbrale;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int*, char***);

namespace
{
// While this is true, an allocation on whichever thread adds to the count, so both are atomics. It
// is raised just around processBlock.
std::atomic<bool> countingAllocations{false};
std::atomic<long> allocations{0};

void onMalloc(const volatile void*, size_t)
{
    // The hook runs inside malloc itself, so it must not allocate: it touches two atomics and
    // nothing else. With the flag down, the harness's own allocations go uncounted.
    if (countingAllocations.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}
// Frees are not counted. The function exists because the hooks are installed as a pair.
void onFree(const volatile void*) {}

// Aborting is what makes libFuzzer keep the input as a failing case.
[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// The raw value is the parameter's plain value held as a float, not the normalised 0 to 1 one, so
// rounding gives the integer that the stored encodings use.
int plainOf(NimbraleAudioProcessor& p, const char* id)
{
    return juce::roundToInt(p.parameters.getRawParameterValue(id)->load());
}

// Called after each step of a run unless a restore is still waiting, since the parameters and the
// control state may differ until the preparation.
void checkInStep(NimbraleAudioProcessor& p)
{
    for (const auto& info : controlTable)
    {
        // A stored 6 is accepted with any colour. Any other stored value must be exactly the
        // encoding of the current colour.
        const int stored = plainOf(p, info.innerId);
        if (stored != 6 && stored != StoredEncoding::ofLinkMode(p.colourOf(info.control).get()))
            fail("a link colour differs from its inner parameter");
    }
    // This parameter is inverted: 0 means bypassed and 1 means not. Sync, below, is the straight
    // way round.
    if (plainOf(p, ParamID::bypass) != (p.bypassed.load() ? 0 : 1))
        fail("bypass differs from its parameter");
    if (plainOf(p, ParamID::sync) != (p.syncEnabled.load() ? 1 : 0))
        fail("sync differs from its parameter");
    // The index is compared through its stored encoding, because that is the form the parameter
    // holds.
    if (plainOf(p, ParamID::presets) != p.controls.storedForPresetIndex(p.presetIndex.load()))
        fail("the preset number differs from its parameter");
}

// Must not run while a restore is waiting in p: its controls and parameters might not agree yet,
// and the comparison would mean nothing.
void checkRoundTrip(NimbraleAudioProcessor& p)
{
    juce::MemoryBlock saved;
    p.getStateInformation(saved);
    NimbraleAudioProcessor fresh;
    fresh.setStateInformation(saved.getData(), (int)saved.getSize());
    // The fresh instance has never been prepared, so its restore may still be pending. Preparing
    // it completes the restore before anything is compared.
    fresh.prepareToPlay(8000.0, 64);
    // A colour of LinkMode::other is exempt from surviving. The parameters are still compared
    // below for it.
    for (int c = 0; c < numControls; ++c)
        if (fresh.colourOf((Control)c).get() != p.colourOf((Control)c).get() &&
            !(p.colourOf((Control)c).get() == LinkMode::other))
            fail("a link colour did not survive save and restore");
    if (fresh.bypassed.load() != p.bypassed.load() || fresh.syncEnabled.load() != p.syncEnabled.load())
        fail("bypass or sync did not survive save and restore");
    if (p.controls.storedForPresetIndex(fresh.presetIndex.load()) !=
        p.controls.storedForPresetIndex(p.presetIndex.load()))
        fail("the preset number did not survive save and restore");
    // Comparing bytes instead of values makes this a test of identical bits: a NaN equals itself,
    // and 0 differs from -0.
    for (const auto& spec : parameterTable)
        if (std::memcmp(fresh.parameters.getRawParameterValue(spec.id),
                        p.parameters.getRawParameterValue(spec.id), sizeof(float)) != 0)
            fail("a parameter did not survive save and restore");
}

// The saved-state fixtures, read once.
const std::vector<juce::MemoryBlock>& fixtureStates()
{
    // A file that can't be read is skipped, and a folder without matches gives an empty list.
    // Restores then have nothing to load until a step saves a state.
    static const std::vector<juce::MemoryBlock> states = []
    {
        std::vector<juce::MemoryBlock> result;
        for (const auto& f :
             juce::File(NIMBRALE_FIXTURES_DIR).findChildFiles(juce::File::findFiles, false, "*.bin"))
        {
            juce::MemoryBlock block;
            if (f.loadFileAsData(block))
                result.push_back(block);
        }
        return result;
    }();
    return states;
}

// What one input works on. The processor is declared before the editor, so that the editor, which
// refers to it, is destroyed first.
struct Session
{
    std::unique_ptr<NimbraleAudioProcessor> p = std::make_unique<NimbraleAudioProcessor>();
    std::unique_ptr<NimbraleAudioProcessorEditor> editor;
    std::vector<juce::MemoryBlock> states;
    bool everPrepared = false;
    // Set by a restore that comes before the first preparation and cleared by the next
    // preparation. The state checks are skipped meanwhile.
    bool restoreWaiting = false;
    // Both start at the largest block size, so the later resizes can reuse their memory.
    juce::AudioBuffer<float> buffer{2, 4096}, dry{2, 4096};
};

void process(Session& s, FuzzedDataProvider& in)
{
    // A release does not clear this flag, so blocks may also arrive after releaseResources.
    if (!s.everPrepared)
        return;
    // The block length is drawn independently of the size given to prepareToPlay, so a block can
    // be empty or longer than announced.
    const int n = in.ConsumeIntegralInRange<int>(0, 4096);
    const int content = in.ConsumeIntegralInRange<int>(0, 3);
    s.buffer.setSize(2, n, false, false, true);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
        {
            const float x = std::sin(0.01f * (float)i + (float)c);
            // The four contents are silence, a half-scale sine, a sine near the largest float
            // (about 3.4e38), where a small gain overflows, and a sine with NaN at every seventh
            // sample from 0.
            s.buffer.setSample(c, i,
                               content == 0   ? 0.0f
                               : content == 1 ? 0.5f * x
                               : content == 2 ? 3.0e38f * x
                                              : (i % 7 == 0 ? NAN : x));
        }
    s.dry.makeCopyOf(s.buffer, true);
    // Read before the block, so that the output is judged by the state the block started with.
    const bool bypassed = s.p->bypassed.load();
    juce::MidiBuffer midi;
    // The buffers and the MIDI buffer are ready by now, so whatever is counted between the two
    // stores happened during processBlock.
    allocations.store(0);
    countingAllocations.store(true);
    s.p->processBlock(s.buffer, midi);
    countingAllocations.store(false);
    if (allocations.load() != 0)
        fail("processBlock allocated");
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
        {
            // Bypassed, the audio passes untouched (whatever the host sent); otherwise every
            // sample that leaves is finite.
            const float out = s.buffer.getSample(c, i), sent = s.dry.getSample(c, i);
            // The bypass check compares bytes because the input may hold NaN, which never compares
            // equal to itself.
            if (bypassed ? std::memcmp(&out, &sent, sizeof(float)) != 0 : !std::isfinite(out))
                fail(bypassed ? "bypassed audio changed" : "non-finite output");
        }
}

// Runs one host call chosen by the input. Once the data runs out, FuzzedDataProvider returns the
// lowest value of a range, so a step cut short still completes with valid arguments.
void step(Session& s, FuzzedDataProvider& in)
{
    auto& p = *s.p;
    switch (in.ConsumeIntegralInRange<int>(0, 11))
    {
        case 0:
        {
            static const double rates[] = {8000.0, 22050.0, 44100.0, 48000.0, 96000.0};
            p.prepareToPlay(rates[in.ConsumeIntegralInRange<int>(0, 4)],
                            in.ConsumeIntegralInRange<int>(1, 4096));
            s.everPrepared = true;
            s.restoreWaiting = false;
            break;
        }
        case 1:
            p.releaseResources();
            break;
        case 2:
            if (!s.states.empty())
            {
                // The choice covers the fixtures and the states saved earlier in this run.
                const auto& state = s.states[in.ConsumeIntegralInRange<size_t>(0, s.states.size() - 1)];
                p.setStateInformation(state.getData(), (int)state.getSize());
                // After a first preparation, a restore is expected to take effect at once, so the
                // checks follow it directly.
                s.restoreWaiting = s.restoreWaiting || !s.everPrepared;
            }
            break;
        case 3:
        {
            juce::MemoryBlock saved;
            p.getStateInformation(saved);
            // The limit counts the fixtures too and bounds the memory of a run. The save itself is
            // still exercised when the list is full.
            if (s.states.size() < 32)
                s.states.push_back(saved);
            break;
        }
        // Two numbers lead here, which makes processing twice as likely as another call.
        case 4:
        case 5:
            process(s, in);
            break;
        case 6:
        {
            // The range needs a processor with at least 24 parameters. An index past the end of
            // the JUCE array would give a null pointer.
            auto* param = p.getParameters()[in.ConsumeIntegralInRange<int>(0, 23)];
            param->setValueNotifyingHost(in.ConsumeFloatingPointInRange<float>(0.0f, 1.0f));
            break;
        }
        case 7:
            if (s.editor == nullptr)
                s.editor = std::make_unique<NimbraleAudioProcessorEditor>(p);
            else
                s.editor.reset();
            break;
        case 8:
        {
            // With an editor open the change goes through its click handler, otherwise straight to
            // the controls. Both routes must leave the control and its parameter in step.
            const auto c = (Control)in.ConsumeIntegralInRange<int>(0, numControls - 1);
            if (s.editor != nullptr)
                s.editor->buttonClicked(&s.editor->innerButton(c));
            else
                p.controls.setLinkMode(c, (LinkMode)in.ConsumeIntegralInRange<int>(0, 2));
            break;
        }
        case 9:
            if (s.editor != nullptr)
                s.editor->buttonClicked(in.ConsumeBool() ? &s.editor->bypassButton : &s.editor->syncButton);
            else if (in.ConsumeBool())
                p.controls.setBypassed(!p.bypassed.load());
            else
                p.controls.setSyncEnabled(!p.syncEnabled.load());
            break;
        case 10:
            // A number without a preset gives null, and the step does nothing.
            if (const auto* preset = findPreset(in.ConsumeIntegralInRange<int>(1, 10)))
                applyPreset(p.parameters, p.controls, *preset);
            break;
        case 11:
            if (s.editor != nullptr)
            {
                juce::Image canvas(juce::Image::ARGB, 64, 64, true);
                juce::Graphics g(canvas);
                s.editor->paint(g); // a paint runs the link animation and refreshes the dots
            }
            break;
        default:
            break;
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The framework stays up for the whole run and is never shut down: its own function statics
    // would be gone before a static initialiser's destructor ran at exit.
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    // Held for the whole run, as an open editor would: editors opened by the inputs share one
    // decode of the background instead of decoding it each time.
    static auto* editorResources = new juce::SharedResourcePointer<nimbrale::EditorResources>();
    juce::ignoreUnused(gui, editorResources);
    // The hooks stay installed for the whole run. The flag decides what is counted.
    __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    Session s;
    // A copy, so states saved by this input do not reach the next one and a failure can be
    // replayed from its input alone.
    s.states = fixtureStates();
    // The cap of 64 steps bounds the time that a long input can take.
    for (int steps = 0; steps < 64 && in.remaining_bytes() > 0; ++steps)
    {
        step(s, in);
        if (!s.restoreWaiting)
            checkInStep(*s.p);
    }
    if (!s.restoreWaiting)
        checkRoundTrip(*s.p);
    s.editor.reset();
    return 0;
}
