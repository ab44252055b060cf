#include "Options.h"

#include "Parameters.h"
#include "editor/Presets.h"

namespace render
{
namespace
{
bool parseNumber(const juce::String& text, double& out)
{
    const auto t = text.trim();
    if (t.isEmpty() || !t.containsOnly("0123456789.-+eE"))
        return false;
    out = t.getDoubleValue();
    return std::isfinite(out);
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
           "Renders the audio file IN through the Nimbrale effect and writes OUT as a 32-bit float WAV.\n"
           "IN may be WAV, AIFF, FLAC or Ogg Vorbis, mono or stereo. OUT is written to a temporary file\n"
           "first and renamed when complete; it may not be the input file.\n"
           "\n"
           "Options:\n"
           "  --preset N|NAME    apply a preset first, as the editor applies it (knob ranges and steps):\n" +
           presets +
           "  --set ID=VALUE     set a parameter, in its own range (repeatable; applied after --preset)\n"
           "  --bypass           render with the effect bypassed (audio passes unchanged)\n"
           "  --sync             switch tempo sync on (changes only the delay readout)\n"
           "  --tempo BPM        host tempo reported to the effect (default 120)\n"
           "  --block-size N     samples per processing block, 1..65536 (default 512)\n"
           "  --tail SECONDS     silence rendered after the input so the echoes ring out\n"
           "                     (default: the effect's own ring-out time for the settings, at most 120 s)\n"
           "  --help             show this text\n"
           "\n"
           "Parameter IDs: " +
           validIds() +
           "\n"
           "\n"
           "Exit codes: 0 done, 2 bad arguments or unreadable input, 1 failure while writing.\n";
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
        if (a == "--bypass")
            o.bypass = true;
        else if (a == "--sync")
            o.sync = true;
        else if (a == "--preset")
        {
            if (!needValue(i, a, v))
                return std::nullopt;
            const nimbrale::Preset* p = v.containsOnly("0123456789") ? nimbrale::findPreset(v.getIntValue())
                                                                     : nimbrale::findPreset(v.toRawUTF8());
            if (p == nullptr)
            {
                error = "unknown preset '" + v + "' (use 1 to 10 or a preset name; see --help)";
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
            if (!v.containsChar('=') || !parseNumber(valueText, number))
            {
                error = "--set " + id + " needs a number, as in --set " + id + "=" +
                        juce::String(spec->defaultValue);
                return std::nullopt;
            }
            if (number < spec->minimum || number > spec->maximum)
            {
                error = "value " + valueText.trim() + " for " + id + " is out of range " +
                        juce::String(spec->minimum) + " to " + juce::String(spec->maximum);
                return std::nullopt;
            }
            o.sets.emplace_back(id, (float)number);
        }
        else if (a == "--tempo")
        {
            if (!needValue(i, a, v))
                return std::nullopt;
            if (!parseNumber(v, number) || number <= 0.0 || number > 1000.0)
            {
                error = "--tempo needs a tempo in beats per minute, above 0 and at most 1000";
                return std::nullopt;
            }
            o.tempo = number;
        }
        else if (a == "--block-size")
        {
            if (!needValue(i, a, v))
                return std::nullopt;
            if (!v.trim().containsOnly("0123456789") || v.trim().isEmpty() || v.getIntValue() < 1 ||
                v.getIntValue() > 65536)
            {
                error = "--block-size needs a whole number from 1 to 65536";
                return std::nullopt;
            }
            o.blockSize = v.getIntValue();
        }
        else if (a == "--tail")
        {
            if (!needValue(i, a, v))
                return std::nullopt;
            if (!parseNumber(v, number) || number < 0.0 || number > 3600.0)
            {
                error = "--tail needs a number of seconds from 0 to 3600";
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
    o.input = juce::File::getCurrentWorkingDirectory().getChildFile(positional[0]);
    o.output = juce::File::getCurrentWorkingDirectory().getChildFile(positional[1]);
    return o;
}
} // namespace render
