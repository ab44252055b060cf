/*
 * Two long runs of the processor. The first feeds random audio, settings and block sizes through
 * it at seven sample rates, watching for non-finite samples, excessive level, heap allocations and
 * growing memory. The second compares the CPU time of silent blocks on an instance whose loud tail
 * has decayed with that on one that never received sound.
 */
#include "AllocationCounter.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <random>

using namespace nimbrale;
using namespace testutil;

namespace
{
// Resident memory of this process. The first number in statm is the total size and the second the
// resident part, both in pages; the factor takes a page as 4 KiB, so 5000 pages give 20000. If the
// file cannot be read, the result is 0.
long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

// Every parameter to a random value, often the ends of its range.
void randomiseParameters(NimbraleAudioProcessor& p, std::mt19937& rng)
{
    for (auto* param : p.getParameters())
    {
        // Two of the four outcomes pick an end, so about half of all values are exactly 0 or 1.
        // These are normalised values, which the parameter maps to its own range.
        const int pick = (int)(rng() % 4);
        const float v = pick == 0   ? 0.0f
                        : pick == 1 ? 1.0f
                                    : std::uniform_real_distribution<float>(0, 1)(rng);
        param->setValueNotifyingHost(v);
    }
}
} // namespace

TEST(Soak, MinutesOfAutomatedAudioStayFiniteBoundedAndAllocationFree)
{
    // A fixed seed, so a failing run can be repeated with the same sequence.
    std::mt19937 rng(2026);
    const double rates[] = {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0};
    const int sizes[] = {0, 1, 7, 64, 511, 4096, 8192};
    double secondsProcessed = 0.0;
    float loudest = 0.0f;
    long allocations = 0;
    long rssAfterFirstRound = 0;

    for (int round = 0; round < 4; ++round)
        for (bool mono : {false, true})
        {
            NimbraleAudioProcessor p;
            if (mono)
            {
                ASSERT_TRUE(useMonoLayout(p));
            }
            const int channels = mono ? 1 : 2;
            juce::AudioBuffer<float> buffer(channels, 8192);
            juce::MidiBuffer midi;
            for (double fs : rates)
            {
                // The same instance is prepared again for each rate, so it also has to cope with
                // what the previous rate left behind.
                p.prepareToPlay(fs, 8192);
                const long frames = (long)(fs * 4.0); // four seconds at each rate
                for (long done = 0; done < frames;)
                {
                    // One block in five takes a size from the list, with its empty and largest
                    // blocks; the others take any length from 0 to 8192.
                    const int n = (rng() % 5 == 0) ? sizes[rng() % 7] : (int)(rng() % 8193);
                    randomiseParameters(p, rng);
                    p.bypassed = rng() % 10 == 0;
                    p.syncEnabled = rng() % 2 == 0;
                    juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), channels, 0, n);
                    // About a third of the blocks are silent, so tails also run without new input.
                    const float gain = rng() % 3 == 0 ? 0.0f : 1.0f;
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < n; ++i)
                            block.setSample(c, i, gain * std::uniform_real_distribution<float>(-1, 1)(rng));
                    {
                        // The inner braces limit the counter to processBlock. Parameter changes,
                        // the sample checks and the save and restore below may allocate freely.
                        ScopedAllocationCount count;
                        p.processBlock(block, midi);
                        allocations += (long)count.count();
                    }
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < n; ++i)
                        {
                            const float x = block.getSample(c, i);
                            ASSERT_TRUE(std::isfinite(x)) << fs << " " << n;
                            loudest = std::max(loudest, std::fabs(x));
                        }
                    // An empty block counts as one frame here, so every pass moves the loop
                    // forward; secondsProcessed still adds its true length of zero.
                    done += std::max(n, 1);
                    secondsProcessed += n / fs;
                    if (rng() % 50 == 0)
                        restore(p, save(p)); // save and restore in between
                }
            }
            // The baseline is taken once both layouts have run through every rate, so that memory
            // claimed on first use is not mistaken for growth.
            if (round == 0 && mono)
                rssAfterFirstRound = residentKiB();
        }
    if (ScopedAllocationCount::available())
    {
        EXPECT_EQ(allocations, 0);
    }
    // The input stays within -1 and 1, so this bounds how far feedback may build up.
    EXPECT_LT(loudest, 200.0f);
    // The plan is 4 rounds x 2 layouts x 7 rates x 4 s = 224 s, so a run that fell well short
    // would fail here.
    EXPECT_GT(secondsProcessed, 180.0);
#ifndef NIMBRALE_SANITIZED // a sanitizer keeps freed memory in quarantine
    EXPECT_LT(residentKiB() - rssAfterFirstRound, 20 * 1024) << "resident memory grew";
#else
    (void)rssAfterFirstRound;
#endif
    std::printf("soak: %.0f s of audio, loudest sample %.2f\n", secondsProcessed, loudest);
}

TEST(Soak, SilenceAfterALoudTailCostsNoMore)
{
#ifdef NIMBRALE_SANITIZED
    GTEST_SKIP() << "timing means nothing under a sanitizer";
#else
    // Returns the shortest of five timings, each over 400 blocks of 512 samples, about 4.3 s of
    // audio at 48 kHz. Outside disturbance mostly adds time, so the minimum is steadier than a
    // mean.
    auto timeSilence = [](NimbraleAudioProcessor& p)
    {
        juce::AudioBuffer<float> b(2, 512);
        juce::MidiBuffer midi;
        double best = 1e9;
        for (int rep = 0; rep < 5; ++rep)
        {
            // This thread's CPU time: another test running beside this one does not count.
            auto cpu = []
            {
                timespec ts{};
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
                return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
            };
            const double start = cpu();
            for (int k = 0; k < 400; ++k)
            {
                // Cleared on every pass because processBlock writes its output into the same
                // buffer, which would otherwise become the next input.
                b.clear();
                p.processBlock(b, midi);
            }
            best = std::min(best, cpu() - start);
        }
        return best;
    };
    NimbraleAudioProcessor fresh, ringing;
    for (auto* p : {&fresh, &ringing})
    {
        p->prepareToPlay(48000.0, 512);
        // Both instances get the same settings, so the only difference left is the sound one of
        // them has processed.
        setValue(*p, ParamID::feedbackDelay, 0.9f);
        setValue(*p, ParamID::feedbackMod, 0.98f);
    }
    juce::AudioBuffer<float> loud(2, 512);
    juce::MidiBuffer midi;
    for (int k = 0; k < 200; ++k)
    {
        // A repeatable noise-like pattern from -1 to 0.99. In channel 0 with k = 0, sample 0 gives
        // -1, and sample 1 gives 7919 % 200 = 119, hence 0.19.
        for (int i = 0; i < 512; ++i)
            for (int c = 0; c < 2; ++c)
                loud.setSample(c, i, (float)(((i + k) * 7919 + c * 31) % 200) / 100.0f - 1.0f);
        ringing.processBlock(loud, midi);
    }
    // Let the tail decay towards the denormal range, then compare with an instance that never rang.
    for (int k = 0; k < 3000; ++k)
    {
        loud.clear();
        // 3000 blocks of 512 samples are 32 s of silence, after about 2 s of loud input.
        ringing.processBlock(loud, midi);
    }
    const double quiet = timeSilence(fresh), afterTail = timeSilence(ringing);
    // Arithmetic on denormal numbers can be many times slower on some processors; the factor of 3
    // leaves room for ordinary timing noise.
    EXPECT_LT(afterTail, quiet * 3.0) << afterTail << " vs " << quiet;
#endif
}
