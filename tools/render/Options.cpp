/*
 * Turns the command line into an Options value and writes the usage text, both from one table, so
 * a row added to optionTable is accepted and documented at once. parse() walks the arguments,
 * finds each option's row and hands its value to the row's handler, which fills the Options or
 * refuses with a message. The handlers share strict number parsers, and badValue() and describe()
 * word the problems alike. Presets and parameters are only looked up and recorded here, not
 * applied to an effect, so --preset may stand before or after --set; repeated --set options keep
 * their order.
 */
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
    // The text has the form of a number but does not fit the type it is read into.
    outOfRange
};

// Blanks around the number are ignored. The character list shuts out forms that strtod would take,
// such as "inf", "nan" and "0x10"; the check of `end` then refuses text made of permitted
// characters that is not one number, such as "1-2" or "1e". `out` may be written even when the
// result is a problem.
NumberProblem parseNumber(const juce::String& text, double& out)
{
    const auto t = text.trim().toStdString();
    if (t.empty() || t.find_first_not_of("0123456789.-+eE") != std::string::npos)
        return NumberProblem::notANumber;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // make a good number look out of range.
    errno = 0;
    out = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size())
        return NumberProblem::notANumber;
    // "1e999" ends here: it is well formed but overflows a double.
    if (errno == ERANGE || !std::isfinite(out))
        return NumberProblem::outOfRange;
    return NumberProblem::none;
}

// The whole text must be a whole number that fits.
NumberProblem parseWhole(const juce::String& text, long long& out)
{
    const auto t = text.trim().toStdString();
    // Signs are refused as well, so "-5" counts as not a number rather than out of range, and so
    // does "12.5".
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos)
        return NumberProblem::notANumber;
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(t.c_str(), &end, 10);
    if (end != t.c_str() + t.size())
        return NumberProblem::notANumber;
    // On overflow strtoll returns the nearest limit, which looks like a normal result; only errno
    // tells the two apart.
    return errno == ERANGE ? NumberProblem::outOfRange : NumberProblem::none;
}

juce::String describe(NumberProblem p)
{
    return p == NumberProblem::outOfRange ? "out of range" : "not a number";
}

// "--flag: 'text' is not a number; hint", or "... is out of range; hint" for a number outside it.
juce::String badValue(const juce::String& flag, const juce::String& text, NumberProblem p, const char* hint)
{
    // Handlers also come here with `none`, when the number parsed well but lies outside the
    // option's own limits. That is why everything except notANumber reads as out of range:
    // --block-size 0 gives "--block-size: '0' is out of range; give a whole number from 1 to
    // 65536".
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

namespace
{
// What an option does with its value ("" for a flag); false with `error` filled when it refuses.
using Handler = bool (*)(Options&, const juce::String& flag, const juce::String& value, juce::String& error);

struct Option
{
    const char* name;
    const char* valueName; // nullptr: a flag, which takes no value
    const char* help;      // lines of the usage text, each after the first indented under it
    // A plain function pointer, so a lambda in the table must not capture anything. It can also be
    // compared, which optionsHelp() uses to find the --preset row.
    Handler handle;
    bool endsParsing = false; // answered at once, whatever else is given (--help, --list-parameters)
};

// Takes a number or a name. A text of digits alone is a number and is never tried as a name, even
// when it is too big to parse.
bool setPreset(Options& o, const juce::String&, const juce::String& v, juce::String& error)
{
    long long presetNumber = 0;
    const auto problem = parseWhole(v, presetNumber);
    const nimbrale::Preset* p = nullptr;
    // The range is tested on the long long, before the cast: 4294967297 cut down to a 32-bit int
    // would otherwise select preset 1.
    if (problem == NumberProblem::none)
        p = presetNumber >= 1 && presetNumber <= 10 ? nimbrale::findPreset((int)presetNumber) : nullptr;
    else if (!v.trim().containsOnly("0123456789"))
        p = nimbrale::findPreset(v.toRawUTF8());
    if (p == nullptr)
    {
        // True for a number outside 1 to 10 and for one too big to parse: "11" gives "unknown
        // preset '11': out of range" and the hint, while a misspelt name gets the hint alone.
        const bool numeric = problem != NumberProblem::notANumber;
        error = "unknown preset '" + v + "'" + (numeric ? juce::String(": out of range") : juce::String()) +
                " (use 1 to 10 or a preset name; see --help)";
        return false;
    }
    o.presetId = p->id;
    return true;
}

// Splits at the first '='. Without one the whole text is taken as the ID and the value is empty,
// so a known ID given alone is answered with an example that uses its default. The ID is checked
// first: an unknown one is reported whatever its value.
bool setParameter(Options& o, const juce::String&, const juce::String& v, juce::String& error)
{
    const auto id = v.upToFirstOccurrenceOf("=", false, false).trim();
    const auto valueText = v.fromFirstOccurrenceOf("=", false, false);
    const auto* spec = nimbrale::findParam(id.toStdString());
    if (spec == nullptr)
    {
        error = "unknown parameter ID '" + id + "'; valid IDs: " + validIds();
        return false;
    }
    double number = 0.0;
    const auto problem = v.containsChar('=') ? parseNumber(valueText, number) : NumberProblem::notANumber;
    if (problem != NumberProblem::none)
    {
        error = "--set " + id + ": '" + valueText + "' is " + describe(problem) + ", as in --set " + id +
                "=" + juce::String(spec->defaultValue);
        return false;
    }
    // The parameter holds a float: compare in float, so the documented ends are accepted.
    const float value = (float)number;
    // A minimum of 0.1f is about 0.1000000015 as a double, so a typed 0.1 compared as a double
    // would fall just below it. Written as a negation, the test would refuse a NaN too.
    if (!(value >= spec->minimum && value <= spec->maximum))
    {
        error = "--set " + id + ": " + valueText.trim() + " is out of range " + juce::String(spec->minimum) +
                " to " + juce::String(spec->maximum);
        return false;
    }
    // Tested on the double as typed: 3.0000000001 becomes exactly 3 as a float and would pass
    // there.
    if (spec->kind == nimbrale::ParamKind::integer && !std::equal_to<double>()(std::round(number), number))
    {
        error = "--set " + id + ": " + valueText.trim() + " is not a whole number";
        return false;
    }
    // A repeated ID is kept as a further entry, not merged with the earlier one.
    o.sets.emplace_back(id, value);
    return true;
}

// The rows appear in the help in this order. A handler returns true to accept; the flags' handlers
// return the value of their assignment, which is that true.
const Option optionTable[]{
    {"--preset", "N|NAME",
     "apply a preset first, as the editor applies it (knob ranges and steps):", &setPreset},
    {"--set", "ID=VALUE",
     "set a parameter, in its own range (repeatable; applied after --preset)\n"
     "bypass, sync and presets act as a host's values; the eight *Inner IDs only\n"
     "record a link (links move only while the editor is open)",
     &setParameter},
    {"--bypass", nullptr, "render with the effect bypassed (audio passes unchanged)",
     [](Options& o, const juce::String&, const juce::String&, juce::String&) { return o.bypass = true; }},
    {"--sync", nullptr, "switch tempo sync on (changes only the delay readout, not the sound)",
     [](Options& o, const juce::String&, const juce::String&, juce::String&) { return o.sync = true; }},
    {"--tempo", "BPM", "host tempo reported to the effect (default 120; changes only the readout)",
     [](Options& o, const juce::String& flag, const juce::String& v, juce::String& error)
     {
         // Parses straight into the result, so a refused value may already have replaced the
         // default. That does no harm because parse() drops the whole Options when a handler
         // refuses.
         const auto x = parseNumber(v, o.tempo);
         if (x == NumberProblem::none && o.tempo > 0.0 && o.tempo <= 1000.0)
             return true;
         error = badValue(flag, v, x, "give beats per minute, above 0 and at most 1000");
         return false;
     }},
    {"--mono", nullptr, "render a mono IN through the plug-in's mono layout, to a mono OUT",
     [](Options& o, const juce::String&, const juce::String&, juce::String&) { return o.mono = true; }},
    {"--block-size", "N", "samples per processing block, 1..65536 (default 512)",
     [](Options& o, const juce::String& flag, const juce::String& v, juce::String& error)
     {
         long long n = 0;
         const auto x = parseWhole(v, n);
         if (x == NumberProblem::none && n >= 1 && n <= 65536)
         {
             o.blockSize = (int)n;
             return true;
         }
         error = badValue(flag, v, x, "give a whole number from 1 to 65536");
         return false;
     }},
    {"--tail", "SECONDS",
     "silence rendered after the input so the echoes ring out\n"
     "(default: the effect's own ring-out time for the settings, at most 120 s)",
     [](Options& o, const juce::String& flag, const juce::String& v, juce::String& error)
     {
         // Parsed into a local so that tailSeconds stays empty unless a valid value was given.
         // main relies on the difference: 0 means no tail, empty means the effect's own ring-out
         // time.
         double seconds = 0.0;
         const auto x = parseNumber(v, seconds);
         if (x == NumberProblem::none && seconds >= 0.0 && seconds <= 3600.0)
         {
             o.tailSeconds = seconds;
             return true;
         }
         error = badValue(flag, v, x, "give seconds from 0 to 3600");
         return false;
     }},
    {"--list-parameters", nullptr, "print each parameter: ID MINIMUM MAXIMUM DEFAULT, one a line",
     [](Options& o, const juce::String&, const juce::String&, juce::String&)
     { return o.listParameters = true; },
     true},
    {"--help", nullptr, "show this text",
     [](Options& o, const juce::String&, const juce::String&, juce::String&) { return o.help = true; }, true},
};

// Matches whole arguments only, so "--tempo=120" is not found and parse() reports it as unknown.
// "-h" is looked up again under its long name and shares that row; the second call cannot recurse
// further.
const Option* findOption(const juce::String& arg)
{
    for (const auto& option : optionTable)
        if (arg == option.name)
            return &option;
    return arg == "-h" ? findOption("--help") : nullptr;
}

// The options' part of the usage text, from the table.
juce::String optionsHelp()
{
    // Width of the option column after its two leading spaces; continuation lines are indented by
    // 21 to match. The longest head, "--list-parameters", has 17 characters. padding does not
    // shorten, so a head of 19 or more would run into its help text.
    constexpr int column = 19;
    const juce::String indent = juce::String::repeatedString(" ", 2 + column);
    juce::String text;
    for (const auto& option : optionTable)
    {
        const juce::String head =
            juce::String(option.name) + (option.valueName ? juce::String(" ") + option.valueName : "");
        const auto lines = juce::StringArray::fromLines(option.help);
        text << "  " << head.paddedRight(' ', column) << lines[0] << "\n";
        for (int i = 1; i < lines.size(); ++i)
            text << indent << lines[i] << "\n";
        // The preset numbers and names are listed under their option from the same table that
        // presets are looked up in.
        if (option.handle == &setPreset)
            for (const auto& p : nimbrale::presetTable)
                text << "      " << p.id << "  " << p.name << "\n";
    }
    return text;
}
} // namespace

juce::String usage()
{
    return "Usage: nimbrale-render IN OUT [options]\n"
           "\n"
           "Renders the audio file IN through the Nimbrale effect and writes OUT as a 32-bit float WAV\n"
           "(RF64 past 4 GB). IN may be any mono or stereo file that libsndfile reads: WAV (16/24/32-bit,\n"
           "32/64-bit float), W64, RF64, AIFF, CAF, FLAC, Ogg Vorbis, Opus, MP3. Only the audio that is in\n"
           "the file is read, whatever its header claims; IN may be - for standard input. A mono IN is\n"
           "rendered as a DAW renders a mono track into a stereo insert: the channel feeds both inputs and\n"
           "OUT is stereo (see --mono).\n"
           "OUT may be - (standard output, written where it stands: >> appends) or a path. A link is\n"
           "followed to its target, and the link stays. A regular file is replaced by a complete new one\n"
           "with its permissions and owner; where that cannot keep it the same file to its users, it is\n"
           "written in place once the render is complete, with room reserved first. Pipes and devices\n"
           "are written into, and so are sockets given as descriptors (a socket's name is refused).\n"
           "What cannot be written is refused before the render, and an interrupted render leaves OUT\n"
           "as it was. A reader that closes OUT early is an error. OUT may not be IN, by any path. A\n"
           "closed standard stream named as IN or OUT is refused.\n"
           "\n"
           "Options:\n" +
           optionsHelp() +
           "\n"
           "Parameter IDs: " +
           validIds() +
           "\n"
           "\n"
           "Exit codes: 0 done, 2 bad arguments or unreadable input, 1 failure while writing,\n"
           "130 interrupted (SIGINT, SIGTERM or SIGHUP, also while waiting for a pipe; the temporary\n"
           "file is removed).\n";
}

// Options and the two paths may come in any order; the paths are told apart by their position
// among the arguments that are not options.
std::optional<Options> parse(const juce::StringArray& args, juce::String& error)
{
    Options o;
    juce::StringArray positional;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        if (const Option* option = findOption(a))
        {
            juce::String value;
            if (option->valueName != nullptr)
            {
                if (i + 1 >= args.size())
                {
                    error = a + " needs a value";
                    return std::nullopt;
                }
                // The next argument is taken as the value whatever it looks like, so a value may
                // begin with '-'. In "--tail --mono" the tail handler gets "--mono" and refuses it
                // as not a number.
                value = args[++i];
            }
            if (!option->handle(o, a, value, error))
                return std::nullopt;
            // Returns before the paths are counted, so --help works alone, and both paths may be
            // empty in the result. Arguments before it have already been handled: "--tempo x
            // --help" still fails on the tempo.
            if (option->endsParsing)
                return o;
        }
        else if (a.startsWith("-") && a.length() > 1)
        {
            // A lone "-" does not get here: it counts as a path and stands for a standard stream.
            // A file whose name begins with '-' has to be given as "./-name".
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
