#include "Options.h"

#include "Parameters.h"
#include "presets/Presets.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace render
{
namespace
{
// The whole text must be one finite decimal number.
enum class NumberProblem
{
    none,
    notANumber,
    outOfRange
};

NumberProblem parseNumber(const juce::String& text, double& out)
{
    const auto t = text.trim().toStdString();
    if (t.empty() || t.find_first_not_of("0123456789.-+eE") != std::string::npos)
        return NumberProblem::notANumber;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size())
        return NumberProblem::notANumber;
    if (errno == ERANGE || !std::isfinite(out))
        return NumberProblem::outOfRange;
    return NumberProblem::none;
}

// The whole text must be a whole number that fits.
NumberProblem parseWhole(const juce::String& text, long long& out)
{
    const auto t = text.trim().toStdString();
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos)
        return NumberProblem::notANumber;
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(t.c_str(), &end, 10);
    if (end != t.c_str() + t.size())
        return NumberProblem::notANumber;
    return errno == ERANGE ? NumberProblem::outOfRange : NumberProblem::none;
}

juce::String describe(NumberProblem p)
{
    return p == NumberProblem::outOfRange ? "out of range" : "not a number";
}

// "--flag: 'text' is not a number; hint", or "... is out of range; hint" for a number outside it.
juce::String badValue(const juce::String& flag, const juce::String& text, NumberProblem p, const char* hint)
{
    return flag + ": '" + text + "' is " +
           describe(p == NumberProblem::notANumber ? p : NumberProblem::outOfRange) + "; " + hint;
}

juce::String validIds()
{
    juce::StringArray ids;
    for (const auto& spec : nimbrale::parameterTable)
        ids.add(spec.id);
    return ids.joinIntoString(", ");
}
} // namespace

juce::String usage()
{
    juce::String presets;
    for (const auto& p : nimbrale::presetTable)
        presets << "      " << p.id << "  " << p.name << "\n";
    return "Usage: nimbrale-render IN OUT [options]\n"
           "\n"
           "Renders the audio file IN through the Nimbrale effect and writes OUT as a 32-bit float WAV\n"
           "(RF64 past 4 GB). IN may be any mono or stereo file that libsndfile reads: WAV (16/24/32-bit,\n"
           "32/64-bit float), W64, RF64, AIFF, CAF, FLAC, Ogg Vorbis, Opus, MP3. Only the audio that is in\n"
           "the file is read, whatever its header claims. A mono IN is rendered as a DAW renders a mono\n"
           "track into a stereo insert: the channel feeds both inputs and OUT is stereo (see --mono).\n"
           "A new or existing regular OUT is written to a temporary file beside it and renamed when\n"
           "complete (an interrupted render leaves nothing behind; a replaced file keeps its\n"
           "permissions). An existing OUT that is not a regular file (a pipe, a device) or is a link\n"
           "(such as /dev/stdout) is written into once the render is complete in $TMPDIR (or /tmp).\n"
           "A reader that closes OUT early is an error. OUT may not be IN, by any path.\n"
           "\n"
           "Options:\n"
           "  --preset N|NAME    apply a preset first, as the editor applies it (knob ranges and steps):\n" +
           presets +
           "  --set ID=VALUE     set a parameter, in its own range (repeatable; applied after --preset)\n"
           "                     bypass, sync and presets act as a host's values; the eight *Inner IDs only\n"
           "                     record a link (links move only while the editor is open)\n"
           "  --bypass           render with the effect bypassed (audio passes unchanged)\n"
           "  --sync             switch tempo sync on (changes only the delay readout, not the sound)\n"
           "  --tempo BPM        host tempo reported to the effect (default 120; changes only the readout)\n"
           "  --mono             render a mono IN through the plug-in's mono layout, to a mono OUT\n"
           "  --block-size N     samples per processing block, 1..65536 (default 512)\n"
           "  --tail SECONDS     silence rendered after the input so the echoes ring out\n"
           "                     (default: the effect's own ring-out time for the settings, at most 120 s)\n"
           "  --list-parameters  print each parameter: ID MINIMUM MAXIMUM DEFAULT, one a line\n"
           "  --help             show this text\n"
           "\n"
           "Parameter IDs: " +
           validIds() +
           "\n"
           "\n"
           "Exit codes: 0 done, 2 bad arguments or unreadable input, 1 failure while writing,\n"
           "130 interrupted (SIGINT, SIGTERM or SIGHUP; the temporary file is removed).\n";
}

std::optional<Options> parse(const juce::StringArray& args, juce::String& error)
{
    Options o;
    juce::StringArray positional;
    auto needValue = [&](int& i, const juce::String& flag, juce::String& value)
    {
        if (i + 1 >= args.size())
        {
            error = flag + " needs a value";
            return false;
        }
        value = args[++i];
        return true;
    };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        juce::String v;
        double number = 0.0;
        if (a == "--help" || a == "-h")
        {
            o.help = true;
            return o;
        }
        if (a == "--list-parameters")
        {
            o.listParameters = true;
            return o;
        }
        if (a == "--bypass")
            o.bypass = true;
        else if (a == "--sync")
            o.sync = true;
        else if (a == "--mono")
            o.mono = true;
        else if (a == "--preset")
        {
            if (!needValue(i, a, v))
                return std::nullopt;
            long long presetNumber = 0;
            const auto problem = parseWhole(v, presetNumber);
            const nimbrale::Preset* p = nullptr;
            if (problem == NumberProblem::none)
                p = presetNumber >= 1 && presetNumber <= 10 ? nimbrale::findPreset((int)presetNumber)
                                                            : nullptr;
            else if (!v.trim().containsOnly("0123456789"))
                p = nimbrale::findPreset(v.toRawUTF8());
            if (p == nullptr)
            {
                const bool numeric = problem != NumberProblem::notANumber;
                error = "unknown preset '" + v + "'" +
                        (numeric ? juce::String(": out of range") : juce::String()) +
                        " (use 1 to 10 or a preset name; see --help)";
                return std::nullopt;
            }
            o.presetId = p->id;
        }
        else if (a == "--set")
        {
            if (!needValue(i, a, v))
                return std::nullopt;
            const auto id = v.upToFirstOccurrenceOf("=", false, false).trim();
            const auto valueText = v.fromFirstOccurrenceOf("=", false, false);
            const auto* spec = nimbrale::findParam(id.toStdString());
            if (spec == nullptr)
            {
                error = "unknown parameter ID '" + id + "'; valid IDs: " + validIds();
                return std::nullopt;
            }
            const auto problem =
                v.containsChar('=') ? parseNumber(valueText, number) : NumberProblem::notANumber;
            if (problem != NumberProblem::none)
            {
                error = "--set " + id + ": '" + valueText + "' is " + describe(problem) + ", as in --set " +
                        id + "=" + juce::String(spec->defaultValue);
                return std::nullopt;
            }
            // The parameter holds a float: compare in float, so the documented ends are accepted.
            const float value = (float)number;
            if (!(value >= spec->minimum && value <= spec->maximum))
            {
                error = "--set " + id + ": " + valueText.trim() + " is out of range " +
                        juce::String(spec->minimum) + " to " + juce::String(spec->maximum);
                return std::nullopt;
            }
            if (spec->kind == nimbrale::ParamKind::integer &&
                !std::equal_to<double>()(std::round(number), number))
            {
                error = "--set " + id + ": " + valueText.trim() + " is not a whole number";
                return std::nullopt;
            }
            o.sets.emplace_back(id, value);
        }
        else if (a == "--tempo")
        {
            if (!needValue(i, a, v))
                return std::nullopt;
            const auto problem = parseNumber(v, number);
            if (problem != NumberProblem::none || number <= 0.0 || number > 1000.0)
            {
                error = badValue(a, v, problem, "give beats per minute, above 0 and at most 1000");
                return std::nullopt;
            }
            o.tempo = number;
        }
        else if (a == "--block-size")
        {
            if (!needValue(i, a, v))
                return std::nullopt;
            long long n = 0;
            const auto problem = parseWhole(v, n);
            if (problem != NumberProblem::none || n < 1 || n > 65536)
            {
                error = badValue(a, v, problem, "give a whole number from 1 to 65536");
                return std::nullopt;
            }
            o.blockSize = (int)n;
        }
        else if (a == "--tail")
        {
            if (!needValue(i, a, v))
                return std::nullopt;
            const auto problem = parseNumber(v, number);
            if (problem != NumberProblem::none || number < 0.0 || number > 3600.0)
            {
                error = badValue(a, v, problem, "give seconds from 0 to 3600");
                return std::nullopt;
            }
            o.tailSeconds = number;
        }
        else if (a.startsWith("-") && a.length() > 1)
        {
            error = "unknown option '" + a + "' (see --help)";
            return std::nullopt;
        }
        else
            positional.add(a);
    }

    if (positional.size() != 2)
    {
        error = positional.size() < 2 ? "missing arguments: nimbrale-render IN OUT [options] (see --help)"
                                      : "too many arguments: nimbrale-render IN OUT [options] (see --help)";
        return std::nullopt;
    }
    o.inputPath = positional[0];
    o.outputPath = positional[1];
    return o;
}
} // namespace render
