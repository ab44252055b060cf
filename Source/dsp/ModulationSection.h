#pragma once

#include <vector>

namespace nimbrale
{
// Stereo modulated delay: a chorus or a flanger depending on the delay range. One sine sweeps
// both lines together; each line feeds back into itself.
class ModulationSection
{
public:
    struct Settings
    {
        float depth;
        float rate; // Hz
        float feedback;
        float mix;
        bool chorusMode;
        bool modulationOnLeft;
        bool modulationOnRight;
    };

    // Sizes the lines for two seconds and clears them. Allocates; never call on the audio path.
    void prepare(double sampleRate);

    // Processes n samples in place. Requires prepare() to have been called.
    void process(float* left, float* right, int n, const Settings& s) noexcept;

    int lineLength() const noexcept { return modLineLength; }
    int writePosition() const noexcept { return modWritePos; }
    float phase() const noexcept { return modPhase; }
    const std::vector<float>& leftLine() const noexcept { return modLineLeft; }
    const std::vector<float>& rightLine() const noexcept { return modLineRight; }

    // Where a delay of `delay` samples reads from a line of n samples written at w.
    struct Tap
    {
        int k, k1;
        float f;
    };
    static Tap tapFor(int w, float delay, int n) noexcept;

    // Delay in samples for a sine value s: exposed so tests can check the resting delays.
    static float delaySamples(float depth, float sine, bool chorusMode, double sampleRate) noexcept;

private:
    std::vector<float> modLineLeft, modLineRight;
    int modLineLength = 0;
    int modWritePos = 0;
    float modPhase = 0.0f;
    float modFeedbackLeft = 0.0f, modFeedbackRight = 0.0f;
    double sampleRate = 0.0;
};
} // namespace nimbrale
