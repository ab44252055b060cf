#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace nimbrale
{
// The processor most recently constructed on the calling thread: the LV2 entry point finds the
// instance that the framework's client has just made. Set by the processor's constructor.
juce::AudioProcessor*& lastProcessorCreatedOnThisThread() noexcept;
} // namespace nimbrale
