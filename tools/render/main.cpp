// nimbrale-render: renders an audio file through the Nimbrale effect, offline.

#include "Options.h"

#include "PluginProcessor.h"
#include "editor/Presets.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <unistd.h>

namespace
{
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

int fail(int code, const juce::String& message)
{
    std::fprintf(stderr, "nimbrale-render: %s\n", message.toRawUTF8());
    return code;
}

class Progress
{
public:
    explicit Progress(juce::int64 total) : totalSamples(total), enabled(isatty(2) && total > 0) {}
    void update(juce::int64 done)
    {
        if (!enabled)
            return;
        const int percent = (int)(100 * done / totalSamples);
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        const int width = 40, filled = percent * width / 100;
        std::fprintf(stderr, "\r[%s%s] %3d%%", std::string((size_t)filled, '#').c_str(),
                     std::string((size_t)(width - filled), ' ').c_str(), percent);
        std::fflush(stderr);
    }
    void finish()
    {
        if (enabled)
            std::fprintf(stderr, "\n");
    }

private:
    juce::int64 totalSamples;
    bool enabled;
    int lastPercent = -1;
};
} // namespace

int main(int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));

    juce::String error;
    const auto options = render::parse(args, error);
    if (!options)
        return fail(2, error);
    if (options->help)
    {
        std::fputs(render::usage().toRawUTF8(), stdout);
        return 0;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto& in = options->input;
    const auto& out = options->output;
    if (!in.existsAsFile())
        return fail(2, "cannot read input '" + in.getFullPathName() + "': no such file");
    if (out == in || (out.exists() && out.getLinkedTarget() == in.getLinkedTarget()))
        return fail(2, "the output may not be the input file");
    if (out.isDirectory())
        return fail(2, "the output '" + out.getFullPathName() + "' is a directory");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(in));
    if (reader == nullptr)
        return fail(2,
                    "cannot read input '" + in.getFullPathName() + "': not an audio file in a known format");
    const int channels = (int)reader->numChannels;
    if (channels < 1 || channels > 2)
        return fail(2, "the input has " + juce::String(channels) +
                           " channels; only mono and stereo are supported");
    if (!(reader->sampleRate >= 8000.0 && reader->sampleRate <= 768000.0))
        return fail(2, "the input's sample rate " + juce::String(reader->sampleRate) + " is not supported");

    NimbraleAudioProcessor fx;
    TempoHead head(options->tempo);
    fx.setPlayHead(&head);
    if (channels == 1)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(juce::AudioChannelSet::mono());
        layout.outputBuses.add(juce::AudioChannelSet::mono());
        fx.setBusesLayout(layout);
    }
    fx.setRateAndBufferSizeDetails(reader->sampleRate, options->blockSize);
    fx.prepareToPlay(reader->sampleRate, options->blockSize);

    if (const auto* preset = nimbrale::findPreset(options->presetId))
        nimbrale::applyPresetToProcessor(fx, *preset);
    for (const auto& [id, value] : options->sets)
    {
        auto* param = fx.parameters.getParameter(id);
        param->setValueNotifyingHost(param->convertTo0to1(value));
    }
    fx.bypassed = options->bypass;
    fx.syncEnabled = options->sync;

    const double tail = options->tailSeconds.value_or(juce::jmin(120.0, fx.getTailLengthSeconds()));
    const auto inputLength = reader->lengthInSamples;
    const auto total = inputLength + (juce::int64)std::ceil(tail * reader->sampleRate);

    // Write beside the output, then rename: a failed render leaves nothing half-written.
    const auto temp =
        out.getSiblingFile("." + out.getFileName() + ".partial-" +
                           juce::String::toHexString(juce::Random::getSystemRandom().nextInt()));
    {
        std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream>(temp);
        if (!static_cast<juce::FileOutputStream*>(stream.get())->openedOk())
            return fail(1, "cannot write '" + temp.getFullPathName() + "'");
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), reader->sampleRate, (unsigned)channels, 32, {}, 0));
        if (writer == nullptr)
        {
            stream.reset();
            temp.deleteFile();
            return fail(1, "cannot create a WAV writer");
        }
        stream.release(); // owned by the writer now

        juce::AudioBuffer<float> buffer(channels, options->blockSize);
        juce::MidiBuffer midi;
        Progress progress(total);
        for (juce::int64 pos = 0; pos < total; pos += options->blockSize)
        {
            const int n = (int)juce::jmin<juce::int64>(options->blockSize, total - pos);
            buffer.setSize(channels, n, false, false, true);
            buffer.clear();
            if (pos < inputLength)
                reader->read(&buffer, 0, (int)juce::jmin<juce::int64>(n, inputLength - pos), pos, true,
                             channels > 1);
            fx.processBlock(buffer, midi);
            if (!writer->writeFromAudioSampleBuffer(buffer, 0, n))
            {
                writer.reset();
                temp.deleteFile();
                return fail(1, "writing '" + temp.getFullPathName() + "' failed");
            }
            progress.update(pos + n);
        }
        progress.finish();
        if (!writer->flush())
        {
            writer.reset();
            temp.deleteFile();
            return fail(1, "writing '" + temp.getFullPathName() + "' failed");
        }
    }
    if (!temp.moveFileTo(out))
    {
        temp.deleteFile();
        return fail(1, "cannot move the result to '" + out.getFullPathName() + "'");
    }
    std::fprintf(stderr, "nimbrale-render: wrote %s (%.2f s, %d channel%s, %.0f Hz)\n",
                 out.getFullPathName().toRawUTF8(), (double)total / reader->sampleRate, channels,
                 channels == 1 ? "" : "s", reader->sampleRate);
    return 0;
}
