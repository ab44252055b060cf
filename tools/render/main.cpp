// nimbrale-render: renders an audio file through the Nimbrale effect, offline.

#include "Options.h"

#include "PluginProcessor.h"
#include "presets/Presets.h"

#include "AudioFile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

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
volatile std::sig_atomic_t interruptedBy = 0;

extern "C" void onSignal(int signal);
extern "C" void onSignal(int signal)
{
    interruptedBy = signal;
}

void catchInterruptions()
{
    struct sigaction action = {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    // A reader that goes away is an error to report, not a reason to die without cleaning up.
    std::signal(SIGPIPE, SIG_IGN);
}

// Writes a finished file into an output that is written in place: a pipe, a device, or a link
// (such as /dev/stdout) whose target is emptied first when it is a regular file.
bool copyInto(const std::string& from, const std::string& to, bool truncate)
{
    const int source = ::open(from.c_str(), O_RDONLY);
    if (source < 0)
        return false;
    const int sink = ::open(to.c_str(), O_WRONLY | (truncate ? O_TRUNC : 0));
    bool ok = sink >= 0;
    char chunk[1 << 16];
    while (ok && interruptedBy == 0)
    {
        const auto n = ::read(source, chunk, sizeof(chunk));
        if (n <= 0)
        {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;)
        {
            const auto w = ::write(sink, chunk + done, (size_t)(n - done));
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
    }
    int e = errno;
    ::close(source);
    if (sink >= 0 && ::close(sink) != 0 && ok)
    {
        ok = false;
        e = errno;
    }
    errno = e;
    return ok && interruptedBy == 0;
}

// A new file, only the renderer's (mode 600), from a template ending in XXXXXX.
bool makeTemporaryFile(std::string& path)
{
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return false;
    path = name.data();
    return ::close(fd) == 0;
}

std::string temporaryFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? std::string(tmp) : std::string("/tmp");
}

mode_t modeForNewFiles()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

juce::String systemReason(int error)
{
    return juce::String::fromUTF8(std::strerror(error));
}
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
    catchInterruptions(); // after the framework, which installs a SIGINT handler of its own
    const auto& in = options->input;
    const auto& out = options->output;
    const auto inPath = in.getFullPathName().toStdString();
    const auto outPath = out.getFullPathName().toStdString();

    struct stat inStat = {};
    if (::stat(inPath.c_str(), &inStat) != 0)
        return fail(2, "cannot read input '" + options->inputPath + "': " + systemReason(errno));
    if (S_ISDIR(inStat.st_mode))
        return fail(2, "cannot read input '" + options->inputPath + "': it is a folder");

    // The output: never a folder, never the input by any path, and where it exists but is not a
    // regular file (a pipe, a device), written in place rather than replaced.
    if (options->outputPath.endsWithChar('/'))
        return fail(2, "the output '" + options->outputPath + "' names a folder; give a file name");
    struct stat outStat = {};
    const bool outExists = ::stat(outPath.c_str(), &outStat) == 0;
    if (outExists && S_ISDIR(outStat.st_mode))
        return fail(2, "the output '" + options->outputPath + "' is a folder");
    if (outExists && outStat.st_dev == inStat.st_dev && outStat.st_ino == inStat.st_ino)
        return fail(2, "the output '" + options->outputPath + "' is the input file");
    // A link (such as /dev/stdout, /dev/fd/N) is written through, never replaced: replacing it
    // would break the link, or write beside a file that someone else holds open.
    struct stat outLink = {};
    const bool outIsLink = ::lstat(outPath.c_str(), &outLink) == 0 && S_ISLNK(outLink.st_mode);
    const bool writeInPlace = outExists && (!S_ISREG(outStat.st_mode) || outIsLink);
    if (!outExists)
    {
        const auto parent = out.getParentDirectory().getFullPathName().toStdString();
        struct stat parentStat = {};
        if (::stat(parent.c_str(), &parentStat) != 0)
            return fail(1, "cannot write '" + options->outputPath + "': " + systemReason(errno));
        if (!S_ISDIR(parentStat.st_mode))
            return fail(1, "cannot write '" + options->outputPath + "': " + systemReason(ENOTDIR));
    }

    std::string reason;
    const auto reader = render::InputFile::open(inPath, reason);
    if (reader == nullptr)
        return fail(2, "cannot read input '" + options->inputPath + "': " + juce::String(reason));
    const int channels = reader->channels();
    if (channels > 2)
        return fail(2, "the input has " + juce::String(channels) +
                           " channels; only mono and stereo are supported");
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
    const int outChannels = monoLayout ? 1 : 2;
    const double rate = reader->sampleRate();

    NimbraleAudioProcessor fx;
    TempoHead head(options->tempo);
    fx.setPlayHead(&head);
    if (monoLayout)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(juce::AudioChannelSet::mono());
        layout.outputBuses.add(juce::AudioChannelSet::mono());
        fx.setBusesLayout(layout);
    }
    fx.setRateAndBufferSizeDetails(rate, options->blockSize);
    fx.prepareToPlay(rate, options->blockSize);

    if (const auto* preset = nimbrale::findPreset(options->presetId))
        nimbrale::applyPresetToProcessor(fx, *preset);
    for (const auto& [id, value] : options->sets)
    {
        auto* param = fx.parameters.getParameter(id);
        param->setValueNotifyingHost(param->convertTo0to1(value));
        if (id.endsWith("Inner"))
            std::fprintf(stderr,
                         "nimbrale-render: note: %s=%g only records the link; links move knobs only while "
                         "the editor is open\n",
                         id.toRawUTF8(), (double)value);
    }
    if (options->bypass)
        fx.controls.setBypassed(true);
    if (options->sync)
        fx.controls.setSyncEnabled(true);

    const double tail = options->tailSeconds.value_or(juce::jmin(120.0, fx.getTailLengthSeconds()));
    const auto inputLength = (juce::int64)reader->frames();
    const auto total = inputLength + (juce::int64)std::ceil(tail * rate);

    // A regular output is written beside itself and renamed when complete, so a failed or
    // interrupted render leaves nothing half-written. An output written in place (a pipe, a
    // device, a link) gets the finished file copied into it from the temporary folder, where a
    // user can always write.
    std::string temp = writeInPlace ? temporaryFolder() + "/nimbrale-render-XXXXXX"
                                    : out.getParentDirectory().getFullPathName().toStdString() + "/." +
                                          out.getFileName().toStdString() + ".partial-XXXXXX";
    if (!makeTemporaryFile(temp))
        return fail(1, "cannot write '" + options->outputPath + "': cannot create a temporary file in '" +
                           juce::String(temp.substr(0, temp.find_last_of('/'))) +
                           "': " + systemReason(errno));
    auto writer = render::OutputFile::create(temp, outChannels, (int)rate, reason);
    if (writer == nullptr)
    {
        ::unlink(temp.c_str());
        return fail(1, "cannot write '" + options->outputPath + "': " + juce::String(reason));
    }
    auto abandon = [&](int code, const juce::String& message)
    {
        std::string ignored;
        if (writer != nullptr)
            writer->close(ignored);
        ::unlink(temp.c_str());
        return fail(code, message);
    };

    const int block = options->blockSize;
    juce::AudioBuffer<float> buffer(outChannels, block);
    std::vector<float> interleaved((size_t)(block * 2));
    juce::MidiBuffer midi;
    Progress progress(total);
    juce::int64 available = inputLength;
    for (juce::int64 pos = 0; pos < total; pos += block)
    {
        if (interruptedBy != 0)
            return abandon(130, "interrupted");
        const int n = (int)juce::jmin<juce::int64>(block, total - pos);
        buffer.setSize(outChannels, n, false, false, true);
        buffer.clear();
        if (pos < available)
        {
            const auto wanted = juce::jmin<juce::int64>(n, available - pos);
            const auto got = reader->read(interleaved.data(), wanted);
            if (got < wanted)
                available = pos + got; // the file ended early: the rest is silence
            for (int ch = 0; ch < outChannels; ++ch)
                for (int i = 0; i < (int)got; ++i)
                    buffer.setSample(ch, i,
                                     interleaved[(size_t)(i * channels + juce::jmin(ch, channels - 1))]);
        }
        fx.processBlock(buffer, midi);
        for (int ch = 0; ch < outChannels; ++ch)
            for (int i = 0; i < n; ++i)
                interleaved[(size_t)(i * outChannels + ch)] = buffer.getSample(ch, i);
        if (!writer->write(interleaved.data(), n))
            return abandon(1, "writing '" + options->outputPath + "' failed: " + systemReason(errno));
        progress.update(pos + n);
    }
    progress.finish();
    if (interruptedBy != 0)
        return abandon(130, "interrupted");
    if (!writer->close(reason))
    {
        writer.reset();
        return abandon(1, "writing '" + options->outputPath + "' failed: " + juce::String(reason));
    }
    writer.reset();
    if (render::tidyFloatWavHeader(temp) == render::HeaderTidy::failed)
        return abandon(1, "writing '" + options->outputPath + "' failed: " + systemReason(errno));
    if (writeInPlace)
    {
        if (!copyInto(temp, outPath, S_ISREG(outStat.st_mode)))
        {
            const int e = errno;
            if (interruptedBy != 0)
                return abandon(130, "interrupted");
            if (e == EPIPE)
                return abandon(1, "writing '" + options->outputPath +
                                      "' failed: its reader closed it before the end (" + systemReason(e) +
                                      ")");
            return abandon(1, "writing '" + options->outputPath + "' failed: " + systemReason(e));
        }
        if (::unlink(temp.c_str()) != 0)
            std::fprintf(stderr, "nimbrale-render: warning: cannot remove the temporary file '%s': %s\n",
                         temp.c_str(), std::strerror(errno));
    }
    else
    {
        // A replaced file keeps its permissions; a new one gets what the umask allows.
        const mode_t mode = outExists ? (outStat.st_mode & 07777) : modeForNewFiles();
        if (::chmod(temp.c_str(), mode) != 0)
            return abandon(1, "cannot give the result the permissions of '" + options->outputPath +
                                  "': " + systemReason(errno));
        if (std::rename(temp.c_str(), outPath.c_str()) != 0)
        {
            const int e = errno;
            return abandon(1, "cannot move the result to '" + options->outputPath + "': " + systemReason(e));
        }
    }
    std::fprintf(stderr, "nimbrale-render: %s %s (%.2f s, %d channel%s, %.0f Hz)\n",
                 writeInPlace ? "wrote into" : (outExists ? "replaced" : "wrote"),
                 options->outputPath.toRawUTF8(), (double)total / rate, outChannels,
                 outChannels == 1 ? "" : "s", rate);
    return 0;
}
