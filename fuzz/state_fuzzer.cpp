// Any bytes as a saved state: restore, prepare and process a block. The output must stay finite,
// and what is saved afterwards must restore to the same settings and save to the same bytes: a
// project that loads once loads again after it is saved.
#include "PluginProcessor.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 23)
        return 0;
    NimbraleAudioProcessor p;
    p.setStateInformation(data, (int)size);
    p.prepareToPlay(8000.0, 256); // a low rate keeps each run short: the lines are small
    juce::AudioBuffer<float> buffer(2, 256);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            buffer.setSample(c, i, std::sin((float)i * 0.05f));
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
        p.processBlock(buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            if (!std::isfinite(buffer.getSample(c, i)) || std::fabs(buffer.getSample(c, i)) > 1.0e6f)
                std::abort();
    juce::MemoryBlock saved;
    p.getStateInformation(saved);
    if (saved.getSize() < 9)
        std::abort();
    NimbraleAudioProcessor q;
    q.setStateInformation(saved.getData(), (int)saved.getSize());
    q.prepareToPlay(8000.0, 256);
    const auto& ps = p.getParameters();
    const auto& qs = q.getParameters();
    for (int i = 0; i < ps.size(); ++i)
        if (ps[i]->getValue() != qs[i]->getValue())
        {
            std::fprintf(stderr, "%s: %g restored as %g\n", ps[i]->getName(64).toRawUTF8(),
                         (double)ps[i]->getValue(), (double)qs[i]->getValue());
            std::abort();
        }
    juce::MemoryBlock again;
    q.getStateInformation(again);
    if (again != saved)
        std::abort();
    return 0;
}
