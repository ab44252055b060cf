/*
 * Holds one processor pointer per thread, null until a caller assigns it.
 */
#include "LastCreated.h"

namespace nimbrale
{
juce::AudioProcessor*& lastProcessorCreatedOnThisThread() noexcept
{
    thread_local juce::AudioProcessor* last = nullptr;
    return last;
}
} // namespace nimbrale
