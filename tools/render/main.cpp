// nimbrale-render: renders an audio file through the Nimbrale effect, offline.

#include "Options.h"
#include "RenderLoop.h"

#include "PluginProcessor.h"

#include "AudioFile.h"
#include "Delivery.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include <string>

namespace
{
// Plays the host's part for the effect: each query gets the same tempo and a running transport,
// with no song position filled in.
struct TempoHead : juce::AudioPlayHead
{
    explicit TempoHead(double bpm) : tempo(bpm) {}
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(tempo);
        info.setIsPlaying(true);
        return info;
    }
    double tempo;
};

// Returns the code it was given, so that an error exit is a single return statement.
int fail(int code, const juce::String& message)
{
    std::fprintf(stderr, "nimbrale-render: %s\n", message.toRawUTF8());
    return code;
}

juce::String systemReason(int error)
{
    return juce::String::fromUTF8(std::strerror(error));
}
} // namespace

int main(int argc, char** argv)
{
    // Before anything is opened: a closed standard stream is neither taken over by a file nor
    // written as if it were that stream.
    const auto descriptors = tools::StartingDescriptors::take();
    tools::catchInterruptions();
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));

    juce::String error;
    const auto options = render::parse(args, error);
    if (!options)
        return fail(2, error);
    // This and --help have to be answered before the paths are used, because parse() returns early
    // for them and the paths may be empty.
    if (options->listParameters)
    {
        for (const auto& spec : nimbrale::parameterTable)
            std::printf("%s %g %g %g\n", spec.id, (double)spec.minimum, (double)spec.maximum,
                        (double)spec.defaultValue);
        return 0;
    }
    if (options->help)
    {
        std::fputs(render::usage().toRawUTF8(), stdout);
        return 0;
    }
    const auto inPath = options->inputPath.toStdString(), outPath = options->outputPath.toStdString();
    // An empty text means there is no objection. Trouble with the input exits with 2, with the
    // output 1, as the usage text promises.
    if (const auto closed = descriptors.refusal(inPath, true); !closed.empty())
        return fail(2, "cannot read input '" + options->inputPath + "': " + juce::String(closed));
    if (const auto closed = descriptors.refusal(outPath, false); !closed.empty())
        return fail(1, "cannot write '" + options->outputPath + "': " + juce::String(closed));
    // Where the result goes is settled before any work (and before the framework starts, which
    // opens descriptors of its own): what cannot be delivered is refused now.
    std::string reason;
    const auto source = tools::InputSource::open(inPath, reason);
    // A signal that arrives while the input is being opened also ends in a null source, so the
    // interruption is checked first to choose between 130 and 2.
    if (source == nullptr)
        return tools::interruption() != 0
                   ? fail(130, "interrupted")
                   : fail(2, "cannot read input '" + options->inputPath + "': " + juce::String(reason));
    tools::Refusal refusal;
    // Has to follow the opening of the input, because it takes the input's identity.
    auto delivery = tools::Delivery::prepare(outPath, &source->identity(), refusal);
    if (delivery == nullptr)
        return fail(refusal.exitCode,
                    "cannot write '" + options->outputPath + "': " + juce::String(refusal.reason));

    juce::ScopedJuceInitialiser_GUI juceInit;
    tools::catchInterruptions(); // after the framework, which installs a SIGINT handler of its own
    const auto reader = render::InputFile::openDescriptor(source->descriptor(), reason);
    if (reader == nullptr)
        return fail(2, "cannot read input '" + options->inputPath + "': " + juce::String(reason));
    const int channels = reader->channels();
    if (channels > 2)
        return fail(2, "the input has " + juce::String(channels) +
                           " channels; only mono and stereo are supported");
    // Written as a negated range so that a NaN rate is refused as well.
    if (!(reader->sampleRate() >= 8000.0 && reader->sampleRate() <= 768000.0))
        return fail(2,
                    "the input's sample rate " + juce::String(reader->sampleRate()) + " Hz is not supported");
    if (!reader->headerWarning().empty())
        std::fprintf(stderr,
                     "nimbrale-render: warning: the header of '%s' claims more audio than the file holds "
                     "(%s); rendering the %lld frames present\n",
                     options->inputPath.toRawUTF8(), reader->headerWarning().c_str(), reader->frames());
    if (reader->frames() <= 0)
        return fail(2, "the input '" + options->inputPath + "' holds no audio");

    // A mono file goes into both inputs of the stereo effect, as a DAW feeds a mono track into a
    // stereo insert; --mono keeps the plug-in's own mono layout.
    const bool monoLayout = channels == 1 && options->mono;
    // --mono has no effect on a stereo input: monoLayout needs a single input channel, so the
    // output keeps two.
    const int outChannels = monoLayout ? 1 : 2;
    const double rate = reader->sampleRate();

    NimbraleAudioProcessor fx;
    TempoHead head(options->tempo);
    // The processor keeps only a pointer, so `head` has to stay alive for the whole render.
    fx.setPlayHead(&head);
    // The bus layout has to be settled before prepareToPlay, since the processor prepares itself
    // for the channels it has at that point.
    if (monoLayout)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(juce::AudioChannelSet::mono());
        layout.outputBuses.add(juce::AudioChannelSet::mono());
        fx.setBusesLayout(layout);
    }
    // prepareToPlay does not store the rate and block size in the JUCE base class; without this
    // call getSampleRate() and getBlockSize() would not report them.
    fx.setRateAndBufferSizeDetails(rate, options->blockSize);
    fx.prepareToPlay(rate, options->blockSize);

    render::applyOptions(fx, *options);

    // Asked only after applyOptions, because the ring-out time depends on the settings. The limit
    // of 120 s holds for the effect's own answer, even an infinite one; an explicit --tail may go
    // up to 3600 s.
    const double tail = options->tailSeconds.value_or(juce::jmin(120.0, fx.getTailLengthSeconds()));
    const auto inputLength = (juce::int64)reader->frames();
    // Rounded up so that a part of a frame still counts: 0.00001 s at 48000 Hz is 0.48 frames and
    // adds one.
    const auto total = inputLength + (juce::int64)std::ceil(tail * rate);

    const int temp = delivery->workDescriptor();
    auto writer = render::OutputFile::create(temp, outChannels, (int)rate, reason);
    if (writer == nullptr)
    {
        delivery->abandon();
        return fail(1, "cannot write '" + options->outputPath + "': " + juce::String(reason));
    }
    // The way out for failures from here on: closes the writer if it still exists, then gives up
    // the delivery. An error from this close is dropped, because the message already names the
    // first failure.
    auto abandon = [&](int code, const juce::String& message)
    {
        std::string ignored;
        if (writer != nullptr)
            writer->close(ignored);
        delivery->abandon();
        return fail(code, message);
    };

    const render::Plan plan{channels, outChannels, options->blockSize, inputLength, total};
    switch (render::renderAll(fx, *reader, *writer, plan, tools::interruptionFlag()))
    {
        case render::Outcome::interrupted:
            return abandon(130, "interrupted");
        case render::Outcome::writeFailed:
            // errno is read while the arguments are built, before the close inside abandon can
            // change it.
            return abandon(1, "writing '" + options->outputPath + "' failed: " + systemReason(errno));
        case render::Outcome::done:
            break;
    }
    // A failure can show up as late as the close, so its result decides whether the render counts
    // as written.
    if (!writer->close(reason))
    {
        // Clears the pointer so that abandon does not close the writer a second time.
        writer.reset();
        return abandon(1, "writing '" + options->outputPath + "' failed: " + juce::String(reason));
    }
    writer.reset();
    // Works on the same descriptor as the writer did, so it comes after the writer is gone and
    // before the file is delivered.
    if (render::tidyFloatWavHeader(temp) == render::HeaderTidy::failed)
        return abandon(1, "writing '" + options->outputPath + "' failed: " + systemReason(errno));
    // Both conditions are needed for 130: if a signal came in but delivery failed for another
    // reason, that reason is reported with exit code 1.
    if (!delivery->deliver(reason))
        return tools::interruption() != 0 && reason == "interrupted"
                   ? abandon(130, "interrupted")
                   : abandon(1, "writing '" + options->outputPath + "' failed: " + juce::String(reason));
    // Goes to standard error because OUT may be standard output. The length includes the tail: 10
    // s of input and 2 s of tail print as 12.00 s.
    std::fprintf(stderr, "nimbrale-render: %s %s (%.2f s, %d channel%s, %.0f Hz)\n", delivery->verb(),
                 options->outputPath.toRawUTF8(), (double)total / rate, outChannels,
                 outChannels == 1 ? "" : "s", rate);
    return 0;
}
