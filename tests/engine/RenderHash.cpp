// Renders a fixed table of settings through both sections and prints a hash of every output bit.
// Built twice, once with the engine's SSE2 paths and once with its plain C++ ones (the forms that
// processors without SSE2 build); the two must print the same hash.
#include "dsp/DelaySection.h"
#include "dsp/ModulationSection.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

using namespace nimbrale;

int main()
{
    std::uint64_t hash = 1469598103934665603ull; // FNV-1a over the output's bits
    const auto add = [&hash](const std::vector<float>& samples)
    {
        for (const float x : samples)
        {
            std::uint32_t bits;
            std::memcpy(&bits, &x, sizeof bits);
            hash = (hash ^ bits) * 1099511628211ull;
        }
    };
    for (const double fs : {44100.0, 48000.0, 96000.0, 8000.0})
        for (const bool chorus : {false, true})
            // No delay, a sub-sample one (both read on the write position), short and long ones.
            for (const float seconds : {0.0f, 1.5f / 48000.0f, 0.01f, 0.4f, 4.9f})
            {
                ModulationSection modulation;
                DelaySection delay;
                modulation.prepare(fs);
                delay.prepare(fs);
                std::mt19937 rng(3);
                std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
                const ModulationSection::Settings ms{0.8f, 7.3f, 0.4f, 0.6f, chorus, false, !chorus};
                const DelaySection::Settings ds{0.3f, seconds, 0.7f, 0.5f, chorus, false};
                for (int block = 0; block < 400; ++block)
                {
                    const int n = 1 + (block * 37) % 300; // every remainder of the runs of four and 64
                    std::vector<float> left((size_t)n), right((size_t)n);
                    for (int i = 0; i < n; ++i)
                    {
                        left[(size_t)i] = noise(rng);
                        right[(size_t)i] = noise(rng);
                    }
                    modulation.process(left.data(), right.data(), n, ms);
                    delay.process(left.data(), right.data(), n, ds);
                    add(left);
                    add(right);
                }
            }
    std::printf("%016llx\n", (unsigned long long)hash);
    return 0;
}
