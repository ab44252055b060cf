/*
 * Declares the id lookup, display names and layout built from the parameter table.
 */
#pragma once

#include "controls/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string_view>

namespace nimbrale
{
// Gives null for an unknown id.
const ParamSpec* findParam(std::string_view id) noexcept;

// "feedbackDelay" -> "FeedbackDelay"
juce::String displayNameFor(const char* id);

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

} // namespace nimbrale
