#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace nimbrale
{
// Tells a VST3 host when the ring-out time has changed enough to matter. The notice is the
// restart flag that makes a host read the tail again; a host that follows the contract to the
// letter deactivates and reactivates the plug-in for it, and the reactivation clears the lines.
// So a notice never goes out while anything would be cut: not while the host's transport plays,
// and not while the output still sounds with the transport stopped (live input passing through,
// echoes ringing after the user pressed stop). A change is told once the host has stopped
// processing, or once blocks come with the transport stopped and the output quiet at
// `quietChecksBeforeNotice` checks in a row. Other formats' hosts read the tail when they need it,
// and are sent nothing.
//
// Checks run every quarter second on the message thread, once the host has handed over its
// component handler (VST3 only), and compare the tail with what the host last read.
class TailNotice
{
public:
    using TailSource = std::function<double()>;

    TailNotice(juce::AudioProcessor& owner, TailSource source);
    ~TailNotice();

    // Called by the VST3 wrapper with the host's component handler (or null), on the host's
    // thread; safe against checks running on the framework's message thread: once it returns,
    // the handler it replaced has no call under way and receives none.
    void setComponentHandler(Steinberg::FUnknown* handler);

    // A host may hand the edit controller its component handler before or after it connects the
    // controller with the component; the framework's wrapper passes it on only at the connection.
    // So the plug-in's VST3 entry point wraps each edit controller: around a connection it names
    // the controller being connected on this thread, the processor binds its notice to that
    // controller when the framework installs it there (`bindToConnectingController`), and a
    // handler given to the controller later reaches the notice (`handlerGivenTo`).
    static void connecting(const void* controller) noexcept; // null when the connection is made
    void bindToConnectingController();
    static void handlerGivenTo(const void* controller, Steinberg::FUnknown* handler);
    // The controller is terminated or released: the handler it brought is released and never
    // called again.
    static void controllerGone(const void* controller);

    // The host has read the tail: what it knows now.
    void hostReadTail(double seconds) const noexcept { toldTail.store(seconds, std::memory_order_relaxed); }

    // From the audio thread, once a block: whether the host's transport is playing, and whether
    // the block's output was above `quietLevel` anywhere.
    // Whether the notice wants to know if the next block is audible: only once a host has handed
    // over its handler, and only until one block since the last check was. Measuring the output
    // costs the audio thread a pass over the block.
    bool wantsToHearBlock() const noexcept
    {
        return listening.load(std::memory_order_relaxed) && !heardSinceCheck.load(std::memory_order_relaxed);
    }
    void blockProcessed(bool transportPlaying, bool audible) noexcept
    {
        playing.store(transportPlaying, std::memory_order_relaxed);
        if (audible)
            heardSinceCheck.store(true, std::memory_order_relaxed);
        blocks.fetch_add(1, std::memory_order_relaxed);
    }

    // Whether a change of the tail from `told` to `now` seconds is worth a notice: more than
    // a tenth of the old tail, or more than a second.
    static bool worthTelling(double told, double now) noexcept;

    // One check, as the timer makes it; `nowSeconds` is a monotonic clock. Returns whether a
    // notice went out.
    bool check(double nowSeconds);

    static constexpr int checkIntervalMs = 250;
    static constexpr int quietChecksBeforeNotice = 2;
    static constexpr float quietLevel = 3.2e-5f; // -90 dB, where the tail estimate ends
    static constexpr double minimumSecondsBetweenNotices = 1.0;

private:
    class Checker;
    // What a running check and the destructor share: the check runs under the lock, and finds
    // no owner once the destructor has begun.
    struct Link
    {
        std::mutex lock;
        TailNotice* owner = nullptr;
    };

    void tellHost();

    juce::AudioProcessor& processor;
    TailSource tail;
    std::recursive_mutex handlerLock;                // held across every call to the handler
    Steinberg::FUnknown* componentHandler = nullptr; // guarded by handlerLock
    std::shared_ptr<Link> link;
    Checker* checker = nullptr; // created with the first handler; deleted on the message thread
    mutable std::atomic<double> toldTail{-1.0}; // below 0: the host has not read the tail yet
    std::atomic<bool> playing{false};
    std::atomic<bool> heardSinceCheck{false};
    std::atomic<bool> listening{false}; // a handler has been handed over
    int quietChecks = 0;
    std::atomic<juce::uint32> blocks{0};
    juce::uint32 blocksAtLastCheck = 0;
    double lastNoticeAt = -1.0e9;
};
} // namespace nimbrale
