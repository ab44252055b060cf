#pragma once

#include "ControlParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace nimbrale
{
// The saved state of an instance: its parameter tree, which carries the control state through
// its parameters. One call saves, one restores; the processor only decides when the control
// state is taken from the restored parameters.

// Writes the state. `controlsFirst`: the control state is written to its parameters first (not
// while a restore waits for its preparation: what it restored is already there, saved as it came).
void saveState(juce::AudioProcessorValueTreeState& parameters, ControlParameters& controls,
               bool controlsFirst, juce::MemoryBlock& destination);

// Restores a saved state into the parameter tree, as the reader accepts it (see StateXml.h and
// SavedState.h): values that are not finite numbers take their defaults, parameters the state
// does not mention keep theirs. Returns false, with nothing changed, for a state it refuses.
// The control state itself is read from the restored parameters by the caller.
bool restoreState(const void* data, int sizeInBytes, juce::AudioProcessorValueTreeState& parameters,
                  ControlParameters& controls);
} // namespace nimbrale
