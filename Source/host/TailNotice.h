#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace nimbrale
{
// Tells the host when the ring-out time has changed enough to matter, at most once a second,
// from the message thread. Only the VST3 format has a notice that hosts honour for a tail
// change (the restart flag that makes a host read the tail again); the other formats' hosts
// read the tail when they need it, and are sent nothing.
class TailNotice : private juce::Timer
{
public:
    using TailSource = std::function<double()>;

    TailNotice(juce::AudioProcessor& owner, TailSource source);
    ~TailNotice() override;

    // Called by the VST3 wrapper with the host's component handler (or null).
    void setComponentHandler(Steinberg::FUnknown* handler);

    // Whether a change of the tail from `told` to `now` seconds is worth a notice: more than
    // a tenth of the old tail, or more than a second.
    static bool worthTelling(double told, double now) noexcept;

    static constexpr int checkIntervalMs = 250;
    static constexpr double minimumSecondsBetweenNotices = 1.0;

private:
    // One check, as the timer makes it; `nowSeconds` is a monotonic clock. Returns whether a
    // notice went out.
    bool check(double nowSeconds);

    void timerCallback() override;
    void tellHost();

    juce::AudioProcessor& processor;
    TailSource tail;
    Steinberg::FUnknown* componentHandler = nullptr;
    double toldTail = -1.0;
    double lastNoticeAt = -1.0e9;
};
} // namespace nimbrale
