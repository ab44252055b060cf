#include "SavedState.h"

#include "StateXml.h"

#include <cmath>
#include <unordered_set>
#include <vector>

namespace nimbrale
{
std::unique_ptr<juce::XmlElement> usableParams(const juce::XmlElement& root,
                                               const juce::StringArray& knownIds)
{
    auto kept = std::make_unique<juce::XmlElement>(root.getTagName());
    for (int i = 0; i < root.getNumAttributes(); ++i)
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
            if (unknown == UsableParamLimits::maxUnknownIds ||
                id.length() > UsableParamLimits::maxUnknownTextLength ||
                value.length() > UsableParamLimits::maxUnknownTextLength)
                continue;
            ++unknown;
        }
        auto param = std::make_unique<juce::XmlElement>(child->getTagName());
        param->setAttribute("id", id);
        if (hasValue && value.length() > UsableParamLimits::maxValueTextLength)
            param->setAttribute("value", value.getDoubleValue());
        else if (hasValue)
            param->setAttribute("value", value);
        params.push_back(std::move(param));
    }
    adoptChildrenInOrder(*kept, params);
    return kept;
}

void dropNonFiniteValues(juce::XmlElement& root)
{
    for (auto* param : root.getChildWithTagNameIterator("PARAM"))
    {
        if (!param->hasAttribute("value"))
            continue;
        const auto text = param->getStringAttribute("value").trim().toLowerCase();
        const double v = text.getDoubleValue();
        const bool nonFinite = !std::isfinite(v) || text.contains("nan") || text.contains("inf");
        if (nonFinite)
            param->removeAttribute("value");
    }
}
} // namespace nimbrale
