// nimbrale-editor-bench: what the editor costs. First open and reopen time, resident memory with
// one and with two editors, and at 1, 1.5 and 2 screen pixels per editor pixel (a dense screen's
// drawing scale) the time of one paint and the message thread's CPU while an editor is painted at
// its timer's rate with silent and with loud input (run under a display, e.g. Xvfb).

#include "PluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace
{
double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double threadCpu()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

// Feeds the processor blocks of silence or of loud noise in real time, as a host would.
struct FakeAudio
{
    explicit FakeAudio(NimbraleAudioProcessor& p) : processor(p) {}
    void start(float level)
    {
        gain = level;
        running = true;
        thread = std::thread(
            [this]
            {
                juce::AudioBuffer<float> b(2, 480);
                juce::MidiBuffer midi;
                juce::Random rng(3);
                while (running)
                {
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < 480; ++i)
                            b.setSample(c, i, gain * (rng.nextFloat() * 2.0f - 1.0f));
                    processor.processBlock(b, midi);
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            });
    }
    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }
    NimbraleAudioProcessor& processor;
    std::atomic<bool> running{false};
    float gain = 0.0f;
    std::thread thread;
};
} // namespace

int main(int argc, char** argv)
{
    const double openSeconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    juce::ScopedJuceInitialiser_GUI init;
    NimbraleAudioProcessor processor;
    processor.prepareToPlay(48000.0, 480);

    const long rssBefore = residentKiB();
    double t = now();
    auto first = std::unique_ptr<juce::AudioProcessorEditor>(processor.createEditor());
    const double firstOpen = now() - t;
    const long rssOne = residentKiB();
    t = now();
    auto second = std::unique_ptr<juce::AudioProcessorEditor>(processor.createEditor());
    const double secondOpen = now() - t;
    const long rssTwo = residentKiB();
    second.reset();
    first.reset();
    t = now();
    first.reset(processor.createEditor());
    const double reopen = now() - t;

    std::printf("editor_first_open_ms %.2f\n", firstOpen * 1e3);
    std::printf("editor_second_open_ms %.2f\n", secondOpen * 1e3);
    std::printf("editor_reopen_ms %.2f\n", reopen * 1e3);
    std::printf("rss_one_editor_mib %.1f\n", (double)(rssOne - rssBefore) / 1024.0);
    std::printf("rss_two_editors_mib %.1f\n", (double)(rssTwo - rssBefore) / 1024.0);

    auto& ed = static_cast<NimbraleAudioProcessorEditor&>(*first);
    for (const float scale : {1.0f, 1.5f, 2.0f})
    {
        // The editor painted as a window on a screen of this density paints it: 640 x 420 editor
        // pixels on 640 x 420 times the scale screen pixels.
        juce::Image target(juce::Image::RGB, juce::roundToInt(640.0f * scale),
                           juce::roundToInt(420.0f * scale), true);
        const auto paintOnce = [&]
        {
            juce::Graphics g(target);
            g.addTransform(juce::AffineTransform::scale(scale));
            first->paintEntireComponent(g, true);
        };
        const auto suffix = juce::String(scale, 1).replace(".", "_");
        double paintBest = 1e9;
        for (int i = 0; i < 50; ++i)
        {
            ed.timerCallback();
            t = now();
            paintOnce();
            paintBest = std::min(paintBest, now() - t);
        }
        std::printf("paint_ms_at_%s %.3f\n", suffix.toRawUTF8(), paintBest * 1e3);

        // While open, the editor's timer repaints it at the interval its last paint chose (41 ms
        // when silent, down to 10 ms when loud). Run that clock for a while and measure the
        // message thread's CPU share: one tick (advance, full paint) per interval, as on screen.
        FakeAudio audio(processor);
        for (auto [name, level] : {std::pair{"silent", 0.0f}, std::pair{"loud", 0.9f}})
        {
            audio.start(level);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const double cpu0 = threadCpu(), wall0 = now();
            double next = wall0;
            int ticks = 0;
            while (now() - wall0 < openSeconds)
            {
                ed.timerCallback(); // advance the background (its repaint has no window to go to)
                paintOnce();
                ++ticks;
                next += ed.getTimerInterval() / 1000.0;
                const double wait = next - now();
                if (wait > 0)
                    std::this_thread::sleep_for(std::chrono::duration<double>(wait));
            }
            const double wall = now() - wall0;
            const double share = (threadCpu() - cpu0) / wall;
            audio.stop();
            std::printf("editor_paints_per_second_%s_at_%s %.1f\n", name, suffix.toRawUTF8(), ticks / wall);
            std::printf("editor_cpu_percent_%s_at_%s %.1f\n", name, suffix.toRawUTF8(), share * 100.0);
        }
    }
    first.reset();
    return 0;
}
