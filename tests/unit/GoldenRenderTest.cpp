/*
 * Guards the sound of the audio engine by hashing its output and comparing the hashes with a
 * stored text file. Each Case names a routing, sample rate, block size and channel layout;
 * renderHash plays a reproducible signal through a new processor in that setup and folds each
 * output sample into one number. The test either compares those numbers with the file or, in
 * regenerate mode, writes them. Input signal, parameter values and call order all feed the hash,
 * so changing any of them here can invalidate the stored values.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

using namespace nimbrale;
using namespace testutil;

// Renders through every routing must stay bit-identical: whatever is done to make the engine
// faster, a user's saved project sounds the same. NIMBRALE_REGENERATE_GOLDEN=1 rewrites the file
// (only when the sound is meant to change).
namespace
{
std::uint64_t renderHash(int routing, double fs, int block, bool mono)
{
    NimbraleAudioProcessor p;
    // The layout is chosen before prepareToPlay, so the processor is prepared for the channel
    // count it will run with.
    if (mono)
    {
        useMonoLayout(p);
    }
    p.prepareToPlay(fs, block);
    setValue(p, ParamID::routing, (float)routing);
    setValue(p, ParamID::depth, 0.8f);
    setValue(p, ParamID::feedbackMod, 0.6f);
    setValue(p, ParamID::delay, 0.05f);
    const int channels = mono ? 1 : 2;
    juce::AudioBuffer<float> buffer(channels, block);
    juce::MidiBuffer midi;
    std::uint32_t seed = 12345u;
    std::uint64_t hash = 1469598103934665603ull;
    // Only whole blocks are rendered: 1.5 s at 48000 Hz is 72000 samples, which takes 141 blocks
    // of 512, or 72192 samples.
    for (int pos = 0; pos < (int)(fs * 1.5); pos += block)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < block; ++i)
            {
                // The generator runs on through channel 0's block and then channel 1's, so the
                // channels get different noise, and the input depends on block size and channel
                // count.
                seed = seed * 1664525u + 1013904223u;
                // The top 24 bits fit a float exactly and give noise from -0.5 up to just under
                // 0.5.
                const float noise = (float)(seed >> 8) / 16777216.0f - 0.5f;
                buffer.setSample(c, i, 0.5f * noise + 0.4f * std::sin((float)(pos + i) * 0.01f));
            }
        p.processBlock(buffer, midi);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < block; ++i)
            {
                std::uint32_t bits;
                const float x = buffer.getSample(c, i);
                // Hashing the bit pattern tells apart even values that compare equal, such as 0.0
                // and -0.0.
                std::memcpy(&bits, &x, 4);
                hash = (hash ^ bits) * 1099511628211ull;
            }
    }
    return hash;
}

struct Case
{
    int routing;
    double fs;
    int block;
    bool mono;
    // Gives, for example, 7/96000/333/stereo. It must contain no space, because the reader splits
    // the file at whitespace.
    std::string key() const
    {
        return std::to_string(routing) + "/" + std::to_string((int)fs) + "/" + std::to_string(block) +
               (mono ? "/mono" : "/stereo");
    }
};
} // namespace

TEST(GoldenRenders, EveryRoutingStaysBitIdentical)
{
    std::vector<Case> cases;
    for (int routing = 1; routing <= 8; ++routing)
        cases.push_back({routing, 48000.0, 512, false});
    cases.push_back({2, 44100.0, 64, false});
    cases.push_back({7, 96000.0, 333, false});
    cases.push_back({5, 48000.0, 4096, true});

    const auto path =
        juce::File(NIMBRALE_FIXTURES_DIR).getChildFile("golden-renders.txt").getFullPathName().toStdString();
    if (std::getenv("NIMBRALE_REGENERATE_GOLDEN") != nullptr)
    {
        std::ofstream out(path);
        for (const auto& c : cases)
            out << c.key() << " " << renderHash(c.routing, c.fs, c.block, c.mono) << "\n";
        // Skipping keeps a regenerating run from counting as a passed comparison.
        GTEST_SKIP() << "regenerated " << path;
    }
    std::map<std::string, std::uint64_t> golden;
    std::ifstream in(path);
    std::string key;
    std::uint64_t value = 0;
    while (in >> key >> value)
        golden[key] = value;
    // A missing or cut-off file gives too few entries and stops here. A key that is absent despite
    // a matching count reads as 0 below and fails its own comparison.
    ASSERT_EQ(golden.size(), cases.size()) << "missing " << path;
    for (const auto& c : cases)
        EXPECT_EQ(renderHash(c.routing, c.fs, c.block, c.mono), golden[c.key()]) << c.key();
}
