// Hosts load and unload plug-ins and shut their GUI framework down and up again within one
// process. Everything the editors share must be released with the last editor, while the
// framework still runs: nothing may be left for process exit. Run under AddressSanitizer.
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
int failures = 0;

void check(bool ok, const char* what)
{
    if (!ok)
    {
        std::fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

void oneSession(int round)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const int decodesBefore = DecodedAnimation::embeddedDecodeCount();
    {
        std::vector<std::unique_ptr<NimbraleAudioProcessor>> instances;
        std::vector<std::unique_ptr<juce::AudioProcessorEditor>> editors;
        for (int i = 0; i < 3; ++i)
        {
            instances.push_back(std::make_unique<NimbraleAudioProcessor>());
            instances.back()->prepareToPlay(48000.0, 256);
            editors.emplace_back(instances.back()->createEditor());
            juce::Image canvas(juce::Image::ARGB, 640, 420, true);
            juce::Graphics g(canvas);
            editors.back()->paintEntireComponent(g, false);
        }
        // Open editors share one decode.
        check(DecodedAnimation::embeddedDecodeCount() == decodesBefore + 1,
              "three open editors decoded once");
        editors.clear();
        // The last editor closed: the next one decodes again (the frames were released).
        editors.emplace_back(instances.front()->createEditor());
        check(DecodedAnimation::embeddedDecodeCount() == decodesBefore + 2,
              "resources released with the last editor");
        editors.clear();
        instances.clear();
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    std::fprintf(stderr, "round %d done\n", round);
}
} // namespace

int main()
{
    for (int round = 0; round < 3; ++round)
        oneSession(round); // the framework's GUI is shut down at the end of each round
    return failures == 0 ? 0 : 1;
}
