// The table of renders that every build of the engine must agree on, bit for bit: each routing's
// sections in its order, at several rates, delays and settings, in blocks of every size up to 300
// (every remainder of the runs of four and 64), with inputs that the meter has to limit.
#include "EngineCases.h"

#include "controls/Routings.h"
#include "dsp/Effect.h"

#include <cstring>
#include <limits>
#include <random>

namespace nimbrale
{
namespace
{
struct Settings
{
    const char* name;
    float depth, rate, feedbackMod, mixMod;
    float balance, feedbackDelay, mixDelay;
};

constexpr Settings settingsTable[]{
    {"moderate", 0.8f, 7.3f, 0.4f, 0.6f, 0.3f, 0.7f, 0.5f},
    {"extreme", 1.0f, 10.0f, 0.99f, 1.0f, 1.0f, 0.99f, 1.0f},
};

std::uint64_t mix(std::uint64_t hash, float x) noexcept
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (hash ^ bits) * 1099511628211ull; // FNV-1a
}

engine_cases::Case render(const Routing& routing, double fs, float seconds, const Settings& settings)
{
    engine_cases::Case c;
    c.name = std::string("routing ") + std::to_string(routing.value) + " (" + routing.label + "), " +
             std::to_string((int)fs) + " Hz, delay " + std::to_string(seconds) + " s, " + settings.name +
             " settings";
    Effect effect;
    effect.prepare(fs);
    const Effect::Settings s{
        {settings.depth, settings.rate, settings.feedbackMod, settings.mixMod, routing.chorus, routing.side},
        {settings.balance, seconds, settings.feedbackDelay, settings.mixDelay, routing.side},
        routing.modulationFirst,
        false};
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::uint64_t hash = 1469598103934665603ull;
    for (int block = 0; block < 400; ++block)
    {
        const int n = 1 + (block * 37) % 300;
        std::vector<float> left((size_t)n), right((size_t)n);
        for (int i = 0; i < n; ++i)
        {
            left[(size_t)i] = noise(rng);
            right[(size_t)i] = noise(rng);
        }
        // Now and then what the meter must replace or limit.
        if (block % 7 == 3)
        {
            left[(size_t)(n / 2)] = std::numeric_limits<float>::quiet_NaN();
            right[(size_t)(n - 1)] = block % 2 == 0 ? 5000.0f : -std::numeric_limits<float>::infinity();
        }
        effect.process(left.data(), right.data(), n, s);
        for (int i = 0; i < n; ++i)
            hash = mix(mix(hash, left[(size_t)i]), right[(size_t)i]);
        hash = mix(hash, effect.meter.level());
        c.blockSizes.push_back(n);
        c.hash.push_back(hash);
    }
    return c;
}
} // namespace

std::vector<engine_cases::Case> renderEngineCases()
{
    std::vector<engine_cases::Case> cases;
    for (const Routing& routing : routingTable)
        for (const double fs : {44100.0, 48000.0, 96000.0, 8000.0})
            // No delay, a sub-sample one (both read on the write position), short and long ones.
            for (const float seconds : {0.0f, 1.5f / 48000.0f, 0.01f, 0.4f, 4.9f})
                for (const Settings& settings : settingsTable)
                    cases.push_back(render(routing, fs, seconds, settings));
    return cases;
}
} // namespace nimbrale
