// nimbrale-editor-bench: what the editor costs. First open and reopen time, resident memory with
// one and with two editors, and at 1, 1.5 and 2 screen pixels per editor pixel (a dense screen's
// drawing scale): the time of one whole paint into an image, and the editor open in a real window
// (on the display, at that scale, its timer and the window system's repaints as in a host) with
// silent and with loud input: paints per second and the process's CPU (run under a display, e.g.
// Xvfb).

#include "PluginEditor.h"
#include "TestX11.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <thread>

namespace
{
double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double processCpu()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// A transparent layer over the editor that counts how often the window system paints under it.
struct PaintCounter : juce::Component
{
    PaintCounter() { setInterceptsMouseClicks(false, false); }
    void paint(juce::Graphics&) override { ++paints; }
    int paints = 0;
};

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
#if defined(__linux__)
    const testx11::Display atoms; // made before the framework connects
#endif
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
    // NIMBRALE_EDITOR_SCALE measures one scale alone (for a profile of it).
    const char* onlyScale = std::getenv("NIMBRALE_EDITOR_SCALE");
    for (const float scale : {1.0f, 1.5f, 2.0f})
    {
        if (onlyScale != nullptr && std::abs(std::atof(onlyScale) - (double)scale) > 0.01)
            continue;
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

        // Open in a window at this scale, as a host shows it: its own timer (41 ms when silent,
        // down to 10 ms when loud) and the window system's paints, the process's CPU share.
        juce::Desktop::getInstance().setGlobalScaleFactor(scale);
        PaintCounter counter;
        ed.addAndMakeVisible(counter);
        counter.setBounds(ed.getLocalBounds());
        ed.setOpaque(true);
        ed.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        ed.setVisible(true);
        FakeAudio audio(processor);
        for (auto [name, level] : {std::pair{"silent", 0.0f}, std::pair{"loud", 0.9f}})
        {
            audio.start(level);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(500);
            const int paints0 = counter.paints;
            const double cpu0 = processCpu(), wall0 = now();
            juce::MessageManager::getInstance()->runDispatchLoopUntil((int)(openSeconds * 1000.0));
            const double wall = now() - wall0;
            const double share = (processCpu() - cpu0) / wall;
            const int paints = counter.paints - paints0;
            audio.stop();
            std::printf("editor_paints_per_second_%s_at_%s %.1f\n", name, suffix.toRawUTF8(), paints / wall);
            std::printf("editor_cpu_percent_%s_at_%s %.1f\n", name, suffix.toRawUTF8(), share * 100.0);
        }
        ed.removeFromDesktop();
        ed.removeChildComponent(&counter);
        juce::Desktop::getInstance().setGlobalScaleFactor(1.0f);
    }
    first.reset();
    return 0;
}
