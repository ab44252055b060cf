#include "AllocationCounter.h"
#include "BuiltPlugins.h"
#include "HostileStates.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>

namespace
{
const char* const parameterNames[] = {
    "Depth",         "MixMod",       "RateMod",          "FeedbackMod",     "DepthInner",
    "MixModInner",   "RateModInner", "FeedbackModInner", "Balance",         "Delay",
    "FeedbackDelay", "MixDelay",     "BalanceInner",     "DelayInner",      "FeedbackDelayInner",
    "MixDelayInner", "Routing",      "VelocityAttack",   "VelocityRelease", "LfoAmount",
    "LfoRate",       "Sync",         "Bypass",           "Presets"};

enum class Format
{
    vst3,
    lv2
};

std::string formatName(Format f)
{
    return f == Format::vst3 ? "VST3" : "LV2";
}

std::unique_ptr<juce::AudioPluginInstance> load(Format f, double fs = 48000.0, int block = 512)
{
    juce::String error;
    auto instance = loadBuiltPlugin(f == Format::vst3, fs, block, error);
    EXPECT_TRUE(error.isEmpty() || error == "not found") << error;
    return instance;
}

// The plug-in's own parameters (a wrapper may add one for the host's bypass).
juce::Array<juce::AudioProcessorParameter*> ownParameters(juce::AudioPluginInstance& p)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    for (auto* param : p.getParameters())
        if (param != p.getBypassParameter())
            result.add(param);
    return result;
}

juce::AudioBuffer<float> testSignal(int samples)
{
    juce::AudioBuffer<float> b(2, samples);
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    for (int i = 0; i < samples; ++i)
    {
        const float tone = 0.4f * std::sin((float)i * 0.031f) * (i % 9600 < 2400 ? 1.0f : 0.1f);
        b.setSample(0, i, tone + noise(rng));
        b.setSample(1, i, -0.5f * tone + noise(rng));
    }
    return b;
}

juce::AudioBuffer<float> readWav(const juce::File& file)
{
    juce::AudioFormatManager fm;
    fm.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> r(fm.createReaderFor(file));
    EXPECT_NE(r, nullptr) << file.getFullPathName();
    if (r == nullptr)
        return {};
    juce::AudioBuffer<float> b((int)r->numChannels, (int)r->lengthInSamples);
    r->read(&b, 0, (int)r->lengthInSamples, 0, true, true);
    return b;
}

juce::AudioProcessorParameter* byName(juce::AudioPluginInstance& p, const juce::String& name)
{
    for (auto* param : ownParameters(p))
        if (param->getName(100) == name)
            return param;
    ADD_FAILURE() << "no parameter " << name;
    return nullptr;
}

class Hosted : public ::testing::TestWithParam<Format>
{
};
} // namespace

TEST_P(Hosted, DawSeesTheIdentityParametersAndLayouts)
{
    auto p = load(GetParam());
    ASSERT_NE(p, nullptr) << formatName(GetParam());
    const auto desc = p->getPluginDescription();
    EXPECT_EQ(desc.name, "Nimbrale");
    EXPECT_EQ(desc.manufacturerName, "Quillmoth");
    EXPECT_FALSE(desc.isInstrument);

    const auto params = ownParameters(*p);
    ASSERT_EQ(params.size(), 24);
    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ(desc.version, "1.0.0");
        for (int i = 0; i < 24; ++i)
            EXPECT_EQ(params[i]->getName(100), parameterNames[i]) << i;
    }
    else
    {
        // JUCE's LV2 host lists parameters in the order of their URIs: compare the sets.
        juce::StringArray names, expected(parameterNames, 24);
        for (auto* param : params)
            names.add(param->getName(100));
        names.sort(false);
        expected.sort(false);
        EXPECT_EQ(names, expected);
    }

    juce::AudioProcessor::BusesLayout stereo, mono, mixed;
    stereo.inputBuses.add(juce::AudioChannelSet::stereo());
    stereo.outputBuses.add(juce::AudioChannelSet::stereo());
    mono.inputBuses.add(juce::AudioChannelSet::mono());
    mono.outputBuses.add(juce::AudioChannelSet::mono());
    mixed.inputBuses.add(juce::AudioChannelSet::mono());
    mixed.outputBuses.add(juce::AudioChannelSet::stereo());
    EXPECT_TRUE(p->checkBusesLayoutSupported(stereo));
    if (GetParam() == Format::vst3)
    {
        // An LV2 plug-in has one fixed port layout; VST3 negotiates.
        EXPECT_TRUE(p->checkBusesLayoutSupported(mono));
        EXPECT_FALSE(p->checkBusesLayoutSupported(mixed));
    }
}

TEST_P(Hosted, StateSavedByTheHostRestoresIntoAnotherInstance)
{
    auto a = load(GetParam());
    ASSERT_NE(a, nullptr);
    const auto params = ownParameters(*a);
    ASSERT_EQ(params.size(), 24);
    byName(*a, "Delay")->setValueNotifyingHost((1.5f - 0.01f) / 1.99f); // 1.5 s, on its grid
    byName(*a, "Routing")->setValueNotifyingHost(2.0f / 7.0f);          // routing 3
    a->prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> silence(2, 512);
    silence.clear();
    juce::MidiBuffer midi;
    a->processBlock(silence, midi);

    juce::MemoryBlock state;
    a->getStateInformation(state);
    ASSERT_GT(state.getSize(), 0u);

    auto b = load(GetParam());
    ASSERT_NE(b, nullptr);
    b->setStateInformation(state.getData(), (int)state.getSize());
    b->prepareToPlay(48000.0, 512);
    b->processBlock(silence, midi);
    for (const char* name : parameterNames)
        EXPECT_NEAR(byName(*b, name)->getValue(), byName(*a, name)->getValue(), 1e-4f) << name;
    EXPECT_EQ(byName(*b, "Routing")->getCurrentValueAsText(), "3");
    EXPECT_NEAR(byName(*b, "Delay")->getCurrentValueAsText().getDoubleValue(), 1.5, 1e-6);
}

// The offline renderer's output of the same input, written before these tests run
// (renders_for_hosts.sh; on Windows by the Linux build's renderer).
TEST_P(Hosted, OutputEqualsTheOfflineRendererForEveryRouting)
{
    const double fs = 48000.0;
    const int block = 512;
    const auto dir = builtFile(NIMBRALE_HOST_RENDERS_DIR);
    const auto input = readWav(dir.getChildFile("in.wav"));
    const int inputSamples = input.getNumSamples(), tailSamples = 24000;
    ASSERT_EQ(inputSamples, 48000);

    for (int routing = 1; routing <= 8; ++routing)
    {
        const auto expected = readWav(dir.getChildFile("out" + juce::String(routing) + ".wav"));
        ASSERT_EQ(expected.getNumSamples(), inputSamples + tailSamples);

        auto p = load(GetParam(), fs, block);
        ASSERT_NE(p, nullptr);
        byName(*p, "Routing")->setValueNotifyingHost((float)(routing - 1) / 7.0f);
        p->prepareToPlay(fs, block);
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        for (int pos = 0; pos < inputSamples + tailSamples; pos += block)
        {
            buffer.clear();
            for (int c = 0; c < 2; ++c)
                if (pos < inputSamples)
                    buffer.copyFrom(c, 0, input, c, pos, juce::jmin(block, inputSamples - pos));
            p->processBlock(buffer, midi);
            const int valid = juce::jmin(block, inputSamples + tailSamples - pos);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < valid; ++i)
                    ASSERT_EQ(buffer.getSample(c, i), expected.getSample(c, pos + i))
                        << formatName(GetParam()) << " routing " << routing << " channel " << c << " sample "
                        << pos + i;
        }
        p->releaseResources();
    }
}

namespace
{
// Whether the plug-in passes a block of noise through untouched (bypassed).
bool passesUntouched(juce::AudioPluginInstance& p, int block = 512)
{
    auto buffer = testSignal(block);
    const auto dry = buffer;
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            if (std::memcmp(buffer.getReadPointer(c) + i, dry.getReadPointer(c) + i, sizeof(float)) != 0)
                return false;
    return true;
}

float plainOf(juce::AudioPluginInstance& p, const char* name)
{
    return byName(p, name)->getCurrentValueAsText().getFloatValue();
}

void pumpMessages(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

struct ChangeCounter : juce::AudioProcessorParameter::Listener, juce::AudioProcessorListener
{
    std::atomic<int> valueChanges{0}, processorChanges{0};
    void parameterValueChanged(int, float) override { ++valueChanges; }
    void parameterGestureChanged(int, bool) override {}
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override { ++processorChanges; }
};
} // namespace

// What the host calls on its audio thread allocates nothing, in any routing, while the host
// moves the knobs between blocks.
TEST_P(Hosted, ProcessingAllocatesNothing)
{
    auto p = load(GetParam());
    ASSERT_NE(p, nullptr);
#if JUCE_WINDOWS
    ASSERT_TRUE(ScopedAllocationCount::watchLibrary("Nimbrale.vst3")) << "the module's allocators";
#endif
    if (!ScopedAllocationCount::available())
        GTEST_SKIP() << "allocations are not counted in this build";
    const int block = 512;
    p->prepareToPlay(48000.0, block);
    const auto input = testSignal(block);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    // The framework's VST3 host sizes its own channel lists in its first block (not counted: the
    // processor's first block is counted in the unit tests).
    buffer.makeCopyOf(input, true);
    p->processBlock(buffer, midi);
    for (int routing = 1; routing <= 8; ++routing)
    {
        byName(*p, "Routing")->setValueNotifyingHost((float)(routing - 1) / 7.0f);
        for (int b = 0; b < 8; ++b)
        {
            byName(*p, "Depth")->setValueNotifyingHost((float)b / 7.0f);
            byName(*p, "Delay")->setValueNotifyingHost((float)(7 - b) / 7.0f);
            buffer.makeCopyOf(input, true);
            ScopedAllocationCount count;
            p->processBlock(buffer, midi);
            ASSERT_EQ(count.count(), 0u)
                << formatName(GetParam()) << " routing " << routing << " block " << b;
        }
    }
    p->releaseResources();
}

TEST_P(Hosted, HostBypassTakesEffectAndSurvivesPreparation)
{
    auto p = load(GetParam());
    ASSERT_NE(p, nullptr);
    p->prepareToPlay(48000.0, 512);
    EXPECT_FALSE(passesUntouched(*p));
    byName(*p, "Bypass")->setValueNotifyingHost(0.0f); // the host's generic window: Bypass 0
    EXPECT_TRUE(passesUntouched(*p)) << formatName(GetParam());
    p->releaseResources();
    p->prepareToPlay(44100.0, 256); // new buffer size and rate
    EXPECT_TRUE(passesUntouched(*p, 256)) << formatName(GetParam());
    // What the host saves brings the bypass back in another instance.
    juce::MemoryBlock state;
    p->getStateInformation(state);
    auto q = load(GetParam());
    ASSERT_NE(q, nullptr);
    q->prepareToPlay(48000.0, 512);
    q->setStateInformation(state.getData(), (int)state.getSize());
    pumpMessages(50);
    EXPECT_TRUE(passesUntouched(*q)) << formatName(GetParam());
}

TEST_P(Hosted, StateRestoredWhilePreparedTakesEffectAndIsSavedAgain)
{
    // A project state with bypass 0, sync 1, depthInner 4 and mixDelayInner 5...
    auto a = load(GetParam());
    ASSERT_NE(a, nullptr);
    for (const auto& [name, normalised] : std::vector<std::pair<const char*, float>>{
             {"Bypass", 0.0f}, {"Sync", 1.0f}, {"DepthInner", 1.0f / 3.0f}, {"MixDelayInner", 2.0f / 3.0f}})
        byName(*a, name)->setValueNotifyingHost(normalised);
    a->prepareToPlay(48000.0, 512);
    passesUntouched(*a); // an LV2 host hands parameter values over with the audio
    juce::MemoryBlock state;
    a->getStateInformation(state);

    // ...loaded while another instance plays (a preset load, an undo).
    auto p = load(GetParam());
    ASSERT_NE(p, nullptr);
    p->prepareToPlay(48000.0, 512);
    EXPECT_FALSE(passesUntouched(*p));
    p->setStateInformation(state.getData(), (int)state.getSize());
    pumpMessages(50);
    EXPECT_TRUE(passesUntouched(*p)) << formatName(GetParam());

    // The next save keeps it: nothing is written back over it.
    juce::MemoryBlock saved;
    p->getStateInformation(saved);
    pumpMessages(50);
    for (const auto& [name, value] : std::vector<std::pair<const char*, float>>{
             {"Bypass", 0.0f}, {"Sync", 1.0f}, {"DepthInner", 4.0f}, {"MixDelayInner", 5.0f}})
        EXPECT_FLOAT_EQ(plainOf(*p, name), value) << formatName(GetParam()) << " " << name;
    auto q = load(GetParam());
    ASSERT_NE(q, nullptr);
    q->prepareToPlay(48000.0, 512);
    q->setStateInformation(saved.getData(), (int)saved.getSize());
    pumpMessages(50);
    EXPECT_TRUE(passesUntouched(*q)) << formatName(GetParam());
    EXPECT_FLOAT_EQ(plainOf(*q, "DepthInner"), 4.0f);
}

TEST_P(Hosted, SavingMovesNoParameter)
{
    auto p = load(GetParam());
    ASSERT_NE(p, nullptr);
    p->prepareToPlay(48000.0, 512);
    passesUntouched(*p);
    pumpMessages(50);
    std::vector<float> before;
    ChangeCounter counter;
    for (auto* param : ownParameters(*p))
    {
        before.push_back(param->getValue());
        param->addListener(&counter);
    }
    for (int save = 0; save < 2; ++save)
    {
        juce::MemoryBlock state;
        p->getStateInformation(state);
        pumpMessages(50);
        passesUntouched(*p); // the host takes the plug-in's edits with the audio
    }
    const auto params = ownParameters(*p);
    for (int i = 0; i < params.size(); ++i)
    {
        EXPECT_FLOAT_EQ(params[i]->getValue(), before[(size_t)i]) << params[i]->getName(100);
        params[i]->removeListener(&counter);
    }
    EXPECT_EQ(counter.valueChanges.load(), 0) << formatName(GetParam());
}

TEST(HostedVst3, HostHearsOfANewTail)
{
    auto p = load(Format::vst3);
    ASSERT_NE(p, nullptr);
    p->prepareToPlay(48000.0, 512);
    pumpMessages(1200); // the first check only notes the tail the host started with
    const double before = p->getTailLengthSeconds();
    ChangeCounter counter;
    p->addListener(&counter);
    byName(*p, "Delay")->setValueNotifyingHost(1.0f);         // 2 s
    byName(*p, "FeedbackDelay")->setValueNotifyingHost(1.0f); // 0.9
    pumpMessages(1500);
    p->removeListener(&counter);
    EXPECT_GE(counter.processorChanges.load(), 1);
    EXPECT_GT(p->getTailLengthSeconds(), before * 4.0);
}

#if JUCE_WINDOWS
// The editor in a host's window, as a DAW opens it: its size, and a while of its animation.
// NIMBRALE_EDITOR_SECONDS keeps it open longer (for a screenshot of the display). Windows only:
// on Linux the framework's host, with a framework of its own in the same process, fails in X11
// when it embeds the editor; the Linux editor is tested in the unit tests and the Standalone.
TEST(HostedVst3, EditorOpensInAHostWindow)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "no display";
    auto p = load(Format::vst3);
    ASSERT_NE(p, nullptr);
    p->prepareToPlay(48000.0, 512);
    juce::DocumentWindow window("Nimbrale", juce::Colours::black, juce::DocumentWindow::closeButton);
    std::unique_ptr<juce::AudioProcessorEditor> editor(p->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    window.setContentNonOwned(editor.get(), true);
    window.setTopLeftPosition(20, 20);
    window.setVisible(true);
    const char* seconds = std::getenv("NIMBRALE_EDITOR_SECONDS");
    pumpMessages(seconds != nullptr ? (int)(1000.0 * std::atof(seconds)) : 1000);
    EXPECT_EQ(editor->getWidth(), 640);
    EXPECT_EQ(editor->getHeight(), 420);
    window.clearContentComponent();
}
#endif

// The shapes of saved state that once froze a host, at the plug-in's size limit and at the size
// the old reader accepted, handed over as a VST3 host hands a project's state back: each restore
// is quick and the next save is small.
TEST(HostedVst3, HostileStatesRestorePromptlyAndSaveSmall)
{
    auto p = load(Format::vst3);
    ASSERT_NE(p, nullptr);
    p->prepareToPlay(48000.0, 512);
    juce::MemoryBlock normal;
    p->getStateInformation(normal);
    const auto host = juce::AudioProcessor::getXmlFromBinary(normal.getData(), (int)normal.getSize());
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->getChildByName("IComponent"), nullptr);
    const auto normalSize = normal.getSize();

    for (const auto& shape : hostile::shapes())
        for (const size_t bytes : {(size_t)64 << 10, ((size_t)4 << 20) - 16})
        {
            // The host's own wrapping, around the plug-in's bytes.
            auto wrapped = std::make_unique<juce::XmlElement>(*host);
            auto* component = wrapped->getChildByName("IComponent");
            component->deleteAllTextElements();
            component->addTextElement(hostile::stateBytes(shape.xml(bytes)).toBase64Encoding());
            juce::MemoryBlock state;
            juce::AudioProcessor::copyXmlToBinary(*wrapped, state);

            const auto start = std::chrono::steady_clock::now();
            p->setStateInformation(state.getData(), (int)state.getSize());
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EXPECT_LT(seconds, 1.0) << shape.name << ", " << bytes << " bytes";
            if (std::string(shape.name) == "longest value" && bytes == (size_t)64 << 10)
            {
                pumpMessages(50);
                EXPECT_FLOAT_EQ(plainOf(*p, "Delay"), 0.5f) << "the plug-in received the state";
            }
            juce::MemoryBlock saved;
            p->getStateInformation(saved);
            EXPECT_LT(saved.getSize(), normalSize + 4096) << shape.name << ", " << bytes << " bytes";
            std::printf("%-14s %8zu bytes: restored in %.4f s, next save %zu bytes\n", shape.name, bytes,
                        seconds, saved.getSize());
        }
}

namespace
{
const Format hostedFormats[] = {Format::vst3,
#if JUCE_PLUGINHOST_LV2
                                Format::lv2
#endif
};
} // namespace

INSTANTIATE_TEST_SUITE_P(Formats, Hosted, ::testing::ValuesIn(hostedFormats),
                         [](const auto& paramInfo) { return formatName(paramInfo.param); });
