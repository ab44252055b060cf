// nimbrale-demo-clip OUT.wav: synthesises a short stereo phrase (plucked strings over a soft
// pulse) to hear the effect on. Deterministic: the same file every time.

#include "AudioFile.h"
#include "Delivery.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// A plucked string: a noise burst circulating in a damped delay line.
void pluck(std::vector<float>& out, int start, double freq, double fs, float gain, juce::Random& rng)
{
    // The delay line holds one period of the note in whole samples: 48000 / 220 = 218.18 gives
    // 218. The lower bound keeps the modulo below valid when the frequency is close to or above
    // the sample rate.
    const int period = juce::jmax(2, (int)std::lround(fs / freq));
    std::vector<float> line((size_t)period);
    for (auto& s : line)
        s = rng.nextFloat() * 2.0f - 1.0f;
    const int length = (int)(fs * 1.6);
    float previous = 0.0f;
    // A note rings for 1.6 s while the next starts 0.25 s later, so notes overlap and are added to
    // the buffer, not stored over it. The second condition cuts a note off at the buffer's end.
    for (int i = 0; i < length && start + i < (int)out.size(); ++i)
    {
        const size_t k = (size_t)(i % period);
        const float s = line[k];
        // Averaging neighbouring samples on every pass makes the high partials die first, and
        // 0.996 makes the rest fade. With a factor of 1 a constant offset in the noise would
        // circulate undiminished.
        line[k] = 0.996f * 0.5f * (s + previous);
        previous = s;
        out[(size_t)(start + i)] += gain * s;
    }
}
} // namespace

int main(int argc, char** argv)
{
    const auto descriptors = tools::StartingDescriptors::take();
    // A reader that goes away is reported, not a silent death; a signal ends every wait.
    tools::catchInterruptions();
    const char* usage =
        "usage: nimbrale-demo-clip OUT.wav\n"
        "Writes the 6-second demo clip (a plucked arpeggio over a soft kick), a 32-bit float\n"
        "stereo WAV at 48 kHz, to OUT.wav ('-' for standard output).\n";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    {
        std::fputs(usage, stdout);
        return 0;
    }
    // A lone '-' passes as the name of standard output. Anything longer that begins with a dash
    // counts as an option, so a file called -x has to be given as ./-x.
    if (argc != 2 || (argv[1][0] == '-' && argv[1][1] != '\0'))
    {
        if (argc == 2)
            std::fprintf(stderr, "nimbrale-demo-clip: unknown option '%s'\n", argv[1]);
        std::fputs(usage, stderr);
        return 2;
    }
    if (const auto closed = descriptors.refusal(argv[1], false); !closed.empty())
    {
        std::fprintf(stderr, "nimbrale-demo-clip: cannot write '%s': %s\n", argv[1], closed.c_str());
        return 1;
    }
    const double fs = 48000.0;
    const int total = (int)(fs * 6.0);
    std::vector<float> left((size_t)total, 0.0f), right((size_t)total, 0.0f);
    // Both sides draw their noise from this one generator in turn, so they differ from each other
    // yet repeat on every run. Adding or reordering pluck() calls changes the notes that follow.
    juce::Random rng(1234);

    // A minor arpeggio, alternating slightly between the sides.
    const double notes[] = {220.0, 261.63, 329.63, 440.0, 392.0, 329.63, 261.63, 293.66};
    for (int n = 0; n < 16; ++n)
    {
        const int start = (int)(fs * 0.25 * n);
        const double f = notes[n % 8];
        pluck(left, start, f, fs, n % 2 ? 0.25f : 0.4f, rng);
        pluck(right, start, f, fs, n % 2 ? 0.4f : 0.25f, rng);
    }
    // A soft kick on every beat for the first four seconds.
    for (int beat = 0; beat < 8; ++beat)
        for (int i = 0; i < (int)(fs * 0.15); ++i)
        {
            // The pitch starts at 55 + 60 = 115 Hz and drops quickly towards 55 Hz while the level
            // decays, which gives the thump.
            const double t = i / fs;
            const float s = (float)(0.5 *
                                    std::sin(2.0 * juce::MathConstants<double>::pi *
                                             (55.0 + 60.0 * std::exp(-t * 40.0)) * t) *
                                    std::exp(-t * 18.0));
            // The last beat starts at sample 168000 and lasts 7200, well inside the 288000 of each
            // side, so the index needs no check. More beats or a shorter clip would need one.
            const size_t at = (size_t)(fs * 0.5 * beat) + (size_t)i;
            left[at] += s;
            right[at] += s;
        }

    // The floor keeps the division below defined even for silence. Both sides share one gain,
    // which preserves their balance: a peak of 1.4 gives 0.5, and the loudest sample lands at 0.7.
    float peak = 0.001f;
    for (size_t i = 0; i < (size_t)total; ++i)
        peak = juce::jmax(peak, std::fabs(left[i]), std::fabs(right[i]));
    const float gain = 0.7f / peak;
    std::vector<float> interleaved((size_t)total * 2);
    for (size_t i = 0; i < (size_t)total; ++i)
    {
        interleaved[2 * i] = gain * left[i];
        interleaved[2 * i + 1] = gain * right[i];
    }
    // Asked before prepare(), while there is no delivery to abandon.
    if (tools::interruption() != 0)
    {
        std::fputs("nimbrale-demo-clip: interrupted\n", stderr);
        return 130;
    }
    tools::Refusal refusal;
    auto delivery = tools::Delivery::prepare(argv[1], nullptr, refusal);
    if (delivery == nullptr)
    {
        std::fprintf(stderr, "nimbrale-demo-clip: cannot write '%s': %s\n", argv[1], refusal.reason.c_str());
        return refusal.exitCode;
    }
    const int work = delivery->workDescriptor();
    std::string error;
    auto writer = render::OutputFile::create(work, 2, (int)fs, error);
    bool ok = writer != nullptr;
    if (ok && !writer->write(interleaved.data(), total))
    {
        error = std::strerror(errno);
        ok = false;
    }
    if (writer != nullptr && !writer->close(error))
        ok = false;
    // The header is tidied through the same descriptor once the writer has closed, and before
    // deliver(), which is reached only if each step so far succeeded.
    if (ok && render::tidyFloatWavHeader(work) == render::HeaderTidy::failed)
    {
        error = std::strerror(errno);
        ok = false;
    }
    if (ok)
        ok = delivery->deliver(error);
    // A signal matters here only if a step failed: one that arrives after deliver() has succeeded
    // leaves the exit code at 0. 130 is the shell's customary code for SIGINT, 128 + 2, and is
    // returned for SIGTERM and SIGHUP too.
    if (!ok && tools::interruption() != 0)
    {
        delivery->abandon();
        std::fputs("nimbrale-demo-clip: interrupted\n", stderr);
        return 130;
    }
    if (!ok)
    {
        delivery->abandon();
        std::fprintf(stderr, "nimbrale-demo-clip: cannot write '%s': %s\n", argv[1],
                     error.empty() ? "the audio library gave no reason" : error.c_str());
        return 1;
    }
    return 0;
}
