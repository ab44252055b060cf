// nimbrale-peers: Nimbrale's LV2 against the chorus/flanger + delay chains a Linux user would
// pick instead, all through one lilv host, on the same signals and block sizes. Prints ns per
// stereo frame (median of several repetitions), the real-time factor and the ratios.

#include "../FloorDelay.h"
#include "Lv2Chain.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
// Used to generate the signals, to instantiate the plugins and to work out the real-time factor,
// so all three agree on how long a frame lasts.
constexpr double sampleRate = 48000.0;
// Also the prefix of the routing parameter's URI, which is built below by appending ":routing".
const char* const nimbraleUri = "https://quillmoth.example/plugins/nimbrale";

// Both channels must have the same length: the timing loop takes its bound from left alone.
struct Signal
{
    std::vector<float> left, right;
};

// Returns noise first, then music, each (int)(seconds * 48000) frames long. The generator's seed
// is fixed, so every chain and both block sizes are measured on the same samples.
std::vector<Signal> makeSignals(double seconds)
{
    const size_t n = (size_t)(seconds * sampleRate);
    Signal noise{std::vector<float>(n), std::vector<float>(n)};
    std::mt19937 rng(7);
    std::normal_distribution<float> gauss(0.0f, 0.15f);
    for (size_t i = 0; i < n; ++i)
    {
        noise.left[i] = gauss(rng);
        noise.right[i] = gauss(rng);
    }
    // Music-like: decaying harmonic notes on a beat, slightly different on each side.
    Signal music{std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)};
    const double notes[] = {110.0, 164.8, 220.0, 261.6, 329.6, 246.9, 196.0, 146.8};
    // A note starts every 12000 frames and lasts at most 28800, so up to three overlap and the
    // samples must be added, not assigned. The test on start + i cuts the last notes off at the
    // end of the buffer.
    for (size_t start = 0, k = 0; start < n; start += (size_t)(sampleRate * 0.25), ++k)
        for (size_t i = 0; i < (size_t)(sampleRate * 0.6) && start + i < n; ++i)
        {
            const double t = (double)i / sampleRate, f = notes[k % 8];
            // The envelope has fallen to exp(-3.6), about 0.03, when the note is cut at 0.6 s, so
            // the cut makes only a small step.
            const double v =
                std::exp(-t * 6.0) * (std::sin(6.283185307 * f * t) + 0.4 * std::sin(12.56637 * f * t) +
                                      0.2 * std::sin(18.84956 * f * t));
            music.left[start + i] += (float)(0.25 * v);
            music.right[start + i] += (float)(0.22 * v);
        }
    return {noise, music};
}

using Stage = std::function<void(const float*, const float*, float*, float*, int)>;

// An ordered series of stereo processors, each fed the output of the one before.
struct Chain
{
    std::string name;
    std::vector<Stage> stages;
    // Type-erased so that plug-ins and the floor delay fit in one list; shared_ptr<void> still
    // runs the deleter of the original type.
    std::vector<std::shared_ptr<void>> owners;
};

// Runs both signals through the chain once and returns the CPU cost per frame. The stages are not
// reset here, so what their delay lines hold carries over from one signal and repetition to the
// next.
double nsPerFrame(Chain& chain, const std::vector<Signal>& signals, int block)
{
    std::vector<float> aL((size_t)block), aR((size_t)block), bL((size_t)block), bR((size_t)block);
    size_t frames = 0;
    // CPU time of this thread: what the chain costs, whatever else the machine is doing.
    auto cpuSeconds = []
    {
        timespec ts{};
        // This clock counts the calling thread only; work that a stage handed to another thread
        // would not show up.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
    };
    const double start = cpuSeconds();
    for (const auto& s : signals)
        for (size_t pos = 0; pos + (size_t)block <= s.left.size(); pos += (size_t)block)
        {
            const float* inL = s.left.data() + pos;
            const float* inR = s.right.data() + pos;
            float *oL = aL.data(), *oR = aR.data();
            for (size_t k = 0; k < chain.stages.size(); ++k)
            {
                chain.stages[k](inL, inR, oL, oR, block);
                inL = oL;
                inR = oR;
                // The output just written becomes the next input, so the next output must be the
                // other pair. The stages write to a, b, a and so on, and the shared input signal
                // is never overwritten.
                oL = (oL == aL.data()) ? bL.data() : aL.data();
                oR = (oR == aR.data()) ? bR.data() : aR.data();
            }
            // Counts only whole blocks, as the loop drops a shorter remainder: 4 s gives 192000
            // frames per signal, which is 3000 blocks of 64 or 375 of 512.
            frames += (size_t)block;
        }
    const double seconds = cpuSeconds() - start;
    return seconds * 1e9 / (double)frames;
}

// Returns null when the URI is not installed. The plug-in belongs to the world and must not be
// freed by the caller; the node is only the lookup key.
const LilvPlugin* findPlugin(LilvWorld* world, const char* uri)
{
    LilvNode* node = lilv_new_uri(world, uri);
    const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), node);
    lilv_node_free(node);
    return p;
}
} // namespace

int main(int argc, char** argv)
{
    double seconds = 4.0;
    int reps = 5;
    const char* csvPath = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        // An option given last, without its value, fails this test and falls through to the usage
        // message.
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--reps") && i + 1 < argc)
            reps = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--csv") && i + 1 < argc)
            csvPath = argv[++i];
        else
        {
            std::fprintf(stderr, "usage: nimbrale-peers [--seconds S] [--reps N] [--csv FILE]\n");
            return 2;
        }
    }

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    peers::UridMap urids;
    const auto signals = makeSignals(seconds);
    FILE* csv = csvPath ? std::fopen(csvPath, "w") : nullptr;
    if (csv)
        std::fprintf(csv, "chain,block,ns_per_frame,realtime_factor\n");

    std::printf("%-44s %5s %12s %10s %10s\n", "chain", "block", "ns/frame", "RT factor", "vs Nimbrale");
    for (int block : {64, 512})
    {
        // Appends one plug-in to the chain as its next stage. On false the chain is unchanged, so
        // a caller that needs two plug-ins must check both calls.
        auto lv2 = [&](Chain& chain, const char* uri, std::function<void(peers::Lv2Plugin&)> setup = {})
        {
            const LilvPlugin* plugin = findPlugin(world, uri);
            if (plugin == nullptr)
                return false;
            auto p = std::make_shared<peers::Lv2Plugin>(world, plugin, sampleRate, block, urids);
            if (!p->ok())
                return false;
            // An empty setup leaves the plug-in as constructed; the peers are run this way.
            if (setup)
                setup(*p);
            chain.owners.push_back(p);
            chain.stages.push_back([p](const float* a, const float* b, float* c, float* d, int n)
                                   { p->run(a, b, c, d, n); });
            return true;
        };

        std::vector<Chain> chains;
        for (int routing = 1; routing <= 8; ++routing)
        {
            Chain c{"Nimbrale routing " + std::to_string(routing), {}, {}};
            if (lv2(c, nimbraleUri,
                    [routing](peers::Lv2Plugin& p)
                    { p.setPatchParameter(std::string(nimbraleUri) + ":routing", (float)routing); }))
                chains.push_back(std::move(c));
        }
        if (chains.empty())
        {
            std::fprintf(stderr,
                         "Nimbrale's LV2 was not found: set LV2_PATH to the folder holding Nimbrale.lv2\n");
            return 1;
        }
        struct PeerChain
        {
            const char* name;
            const char* first;
            const char* second;
        };
        const PeerChain peerChains[] = {
            {"Calf Multi Chorus -> Calf Vintage Delay", "http://calf.sourceforge.net/plugins/MultiChorus",
             "http://calf.sourceforge.net/plugins/VintageDelay"},
            {"Calf Flanger -> Calf Vintage Delay", "http://calf.sourceforge.net/plugins/Flanger",
             "http://calf.sourceforge.net/plugins/VintageDelay"},
            {"guitarix stereo chorus -> stereo delay",
             "http://guitarix.sourceforge.net/plugins/gx_chorus_stereo#_chorus_stereo",
             "http://guitarix.sourceforge.net/plugins/gx_delay_stereo#_delay_stereo"},
            {"TAP chorus/flanger -> TAP stereo echo", "http://moddevices.com/plugins/tap/chorusflanger",
             "http://moddevices.com/plugins/tap/echo"},
        };
        // Marks the layout used for the results: Nimbrale's chains come before this index, then
        // the peers, then the floor. With all plug-ins found that is 0 to 7, 8 to 11 and 12.
        const size_t firstPeer = chains.size();
        for (const auto& pc : peerChains)
        {
            // If either plug-in is missing, the half-built chain is dropped here. The notice is
            // printed for the first block size only, so it does not appear twice.
            Chain c{pc.name, {}, {}};
            if (lv2(c, pc.first) && lv2(c, pc.second))
                chains.push_back(std::move(c));
            else if (block == 64)
                std::printf("%-44s not installed as LV2 here: skipped\n", pc.name);
        }
        Chain floorChain{"floor: one interpolated read per channel", {}, {}};
        auto floorDelay = std::make_shared<FloorDelay>();
        floorChain.owners.push_back(floorDelay);
        floorChain.stages.push_back([floorDelay](const float* a, const float* b, float* c, float* d, int n)
                                    { floorDelay->run(a, b, c, d, n); });
        // The floor must be added last: median.back() and the peer loop's bound below rely on it.
        chains.push_back(std::move(floorChain));

        // Repetitions interleave the chains, so a busy moment hits all of them alike.
        std::vector<std::vector<double>> times(chains.size());
        for (int r = 0; r < reps; ++r)
            for (size_t c = 0; c < chains.size(); ++c)
                times[c].push_back(nsPerFrame(chains[c], signals, block));
        std::vector<double> median(chains.size());
        for (size_t c = 0; c < chains.size(); ++c)
        {
            auto t = times[c];
            std::sort(t.begin(), t.end());
            // With 5 repetitions this is the third smallest; with an even number, such as 4, the
            // larger of the middle two.
            median[c] = t[t.size() / 2];
        }
        // The slowest routing is the reference for all ratios. The range cannot be empty, because
        // a run without any Nimbrale chain has already returned.
        const double worstNimbrale = *std::max_element(median.begin(), median.begin() + (long)firstPeer);
        for (size_t c = 0; c < chains.size(); ++c)
        {
            // A frame lasts 1e9 / 48000, about 20833 ns, so a chain at 100 ns per frame has a
            // factor of about 208. A last column above 1 means dearer than Nimbrale's slowest
            // routing.
            std::printf("%-44s %5d %12.2f %10.0f %10.2f\n", chains[c].name.c_str(), block, median[c],
                        1e9 / sampleRate / median[c], median[c] / worstNimbrale);
            // Names are written unquoted, so a chain's name must not contain a comma.
            if (csv)
                std::fprintf(csv, "%s,%d,%.3f,%.1f\n", chains[c].name.c_str(), block, median[c],
                             1e9 / sampleRate / median[c]);
        }
        std::printf("Nimbrale (slowest routing) / floor at block %d: %.2f\n\n", block,
                    worstNimbrale / median.back());
        bool ahead = true;
        // Stops before the last entry, the floor, which is no peer. A tie counts as not ahead.
        for (size_t c = firstPeer; c + 1 < chains.size(); ++c)
            ahead = ahead && worstNimbrale < median[c];
        std::printf("Nimbrale %s every peer chain at block %d\n\n", ahead ? "is ahead of" : "is NOT ahead of",
                    block);
    }
    if (csv)
        std::fclose(csv);
    // The chains are local to the block loop, so every plug-in instance is gone before the world
    // it came from is freed.
    lilv_world_free(world);
    return 0;
}
