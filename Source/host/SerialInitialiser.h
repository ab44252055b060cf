#pragma once

// The framework's count of its users (each instance, view and factory call of the VST3 client holds
// one) is a plain number, and its first user starts the framework and its last shuts it down. A
// host that makes and takes down instances on several threads at once would change the number,
// and start and stop the framework, at the same time. In the VST3 client every user of the
// framework is one of these: each start and end of a use goes through one lock. (Compiled into
// the mended client: cmake/FrameworkMends.cmake.)
#include <juce_events/juce_events.h>

#include <mutex>
#include <optional>

namespace nimbrale
{
class SerialJuceInitialiser
{
public:
    SerialJuceInitialiser()
    {
        const std::lock_guard<std::mutex> serial(lock());
        use.emplace();
    }
    ~SerialJuceInitialiser()
    {
        const std::lock_guard<std::mutex> serial(lock());
        use.reset();
    }
    SerialJuceInitialiser(const SerialJuceInitialiser&) = delete;
    SerialJuceInitialiser& operator=(const SerialJuceInitialiser&) = delete;

private:
    static std::mutex& lock()
    {
        static std::mutex m;
        return m;
    }
    std::optional<juce::ScopedJuceInitialiser_GUI> use;
};
} // namespace nimbrale
