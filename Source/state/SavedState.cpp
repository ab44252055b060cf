/*
 * Filters a parsed state tree before it replaces the live parameters. usableParams builds a new
 * tree in one pass, collecting the PARAM elements in a vector and linking them in at the end,
 * while one byte budget limits the unknown content it keeps. dropValuesThatAreNotNumbers then
 * edits that tree in place, and both use isFiniteNumberText as their test.
 */
#include "SavedState.h"

#include "StateXml.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

namespace nimbrale
{
std::unique_ptr<juce::XmlElement> usableParams(const juce::XmlElement& root,
                                               const juce::StringArray& knownIds)
{
    auto kept = std::make_unique<juce::XmlElement>(root.getTagName());
    // What this version does not know is kept while its written size fits the budget.
    size_t budget = (size_t)UsableParamLimits::maxKeptUnknownBytes;
    // Charges the budget only on acceptance, so an item that is too big is skipped and a smaller
    // one after it can still fit.
    const auto fits = [&budget](size_t bytes)
    {
        if (bytes > budget)
            return false;
        budget -= bytes;
        return true;
    };
    for (int i = 0; i < root.getNumAttributes(); ++i)
        if (fits(4 + writtenSizeBound(root.getAttributeName(i)) +
                 writtenSizeBound(root.getAttributeValue(i))))
            kept->setAttribute(root.getAttributeName(i), root.getAttributeValue(i));

    const std::unordered_set<juce::String> known(knownIds.begin(), knownIds.end());
    std::unordered_set<juce::String> seen;
    std::vector<std::unique_ptr<juce::XmlElement>> params;
    int unknown = 0;
    for (const auto* child : root.getChildIterator())
    {
        if (!child->getTagName().equalsIgnoreCase("PARAM"))
            continue;
        const auto id = child->getStringAttribute("id");
        if (!seen.insert(id).second)
            continue; // a later element of the same id: the first one wins
        const bool hasValue = child->hasAttribute("value");
        const auto value = child->getStringAttribute("value");
        if (known.count(id) == 0)
        {
            // The budget test comes last because it spends bytes: an id refused for count or
            // length costs nothing. Id "gain" with value "0.5" costs 24 + 4 + 8 = 36, the point
            // counting as 6.
            if (unknown == UsableParamLimits::maxUnknownIds ||
                id.length() > UsableParamLimits::maxUnknownTextLength ||
                value.length() > UsableParamLimits::maxUnknownTextLength ||
                !fits(24 + writtenSizeBound(id) + writtenSizeBound(value)))
                continue;
            ++unknown;
        }
        auto param = std::make_unique<juce::XmlElement>(child->getTagName());
        param->setAttribute("id", id);
        // Only known ids get here with a long value, since the test above has already skipped
        // unknown ones.
        if (hasValue && value.length() > UsableParamLimits::maxValueTextLength)
        {
            if (isFiniteNumberText(value))
                param->setAttribute("value", value.getDoubleValue());
            // otherwise no value: the parameter takes its default
        }
        else if (hasValue)
            param->setAttribute("value", value);
        params.push_back(std::move(param));
    }
    adoptChildrenInOrder(*kept, params);
    return kept;
}

void dropValuesThatAreNotNumbers(juce::XmlElement& root)
{
    for (auto* param : root.getChildWithTagNameIterator("PARAM"))
        if (param->hasAttribute("value") && !isFiniteNumberText(param->getStringAttribute("value")))
            param->removeAttribute("value");
}

bool isFiniteNumberText(const juce::String& text)
{
    const auto t = text.trim();
    // strtod would also accept "inf", "nan" and hexadecimal, so their letters are refused first.
    if (t.isEmpty() || !t.containsOnly("0123456789+-.eE"))
        return false;
    const std::string ascii = t.toStdString();
    char* end = nullptr;
    const double v = std::strtod(ascii.c_str(), &end);
    // The whole text must be consumed: "1-2" stops after the 1 and fails, while "1e999" is
    // consumed but overflows to infinity and fails too.
    return end == ascii.c_str() + ascii.size() && std::isfinite(v);
}

size_t writtenSizeBound(const juce::String& text)
{
    size_t bytes = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        // Counts whole characters, not UTF-8 bytes: the euro sign, code 8364, adds 3 + 4 = 7.
        const auto c = (juce::uint32)p.getAndAdvance();
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            bytes += 1;
        else if (c < 128)
            bytes += 6; // "&quot;", or "&#NN;" at most
        else
            bytes += 3 + (size_t)juce::String((int)c).length(); // "&#N;"
    }
    return bytes;
}
} // namespace nimbrale
