#include "TailNotice.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "Vst3Interfaces.h"

namespace nimbrale
{
// The timer. It lives on its own, so that the message thread, where timers are called, is also
// where it is deleted: a timer deleted on another thread could still be called back.
class TailNotice::Checker : private juce::Timer
{
public:
    explicit Checker(std::shared_ptr<Link> l) : link(std::move(l)) { startTimer(checkIntervalMs); }
    ~Checker() override { stopTimer(); }

    static void dispose(Checker* c)
    {
        if (c == nullptr)
            return;
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        if (mm == nullptr || mm->isThisTheMessageThread() ||
            !juce::MessageManager::callAsync([c] { delete c; }))
            delete c;
    }

private:
    void timerCallback() override
    {
        const std::lock_guard<std::mutex> guard(link->lock);
        if (link->owner != nullptr)
            link->owner->check(juce::Time::getMillisecondCounterHiRes() / 1000.0);
    }

    std::shared_ptr<Link> link;
};

namespace
{
// Which notice each wrapped edit controller feeds (message and host threads only).
struct Bindings
{
    std::mutex lock;
    std::vector<std::pair<const void*, TailNotice*>> pairs;
};
Bindings& bindings()
{
    static Bindings b;
    return b;
}
thread_local const void* controllerBeingConnected = nullptr;
} // namespace

void TailNotice::connecting(const void* controller) noexcept
{
    controllerBeingConnected = controller;
}

void TailNotice::bindToConnectingController()
{
    if (controllerBeingConnected == nullptr)
        return;
    auto& b = bindings();
    const std::lock_guard<std::mutex> guard(b.lock);
    for (auto& pair : b.pairs)
        if (pair.first == controllerBeingConnected)
        {
            pair.second = this;
            return;
        }
    b.pairs.emplace_back(controllerBeingConnected, this);
}

void TailNotice::handlerGivenTo(const void* controller, Steinberg::FUnknown* handler)
{
    auto& b = bindings();
    const std::lock_guard<std::mutex> guard(b.lock);
    for (const auto& pair : b.pairs)
        if (pair.first == controller)
            pair.second->setComponentHandler(handler);
}

void TailNotice::controllerGone(const void* controller)
{
    auto& b = bindings();
    const std::lock_guard<std::mutex> guard(b.lock);
    // The handler came with the controller and goes with it: a host may free it then.
    for (const auto& pair : b.pairs)
        if (pair.first == controller)
            pair.second->setComponentHandler(nullptr);
    b.pairs.erase(std::remove_if(b.pairs.begin(), b.pairs.end(),
                                 [controller](const auto& pair) { return pair.first == controller; }),
                  b.pairs.end());
}

TailNotice::TailNotice(juce::AudioProcessor& owner, TailSource source)
    : processor(owner), tail(std::move(source)), link(std::make_shared<Link>())
{
    link->owner = this;
}

TailNotice::~TailNotice()
{
    {
        auto& b = bindings();
        const std::lock_guard<std::mutex> guard(b.lock);
        b.pairs.erase(std::remove_if(b.pairs.begin(), b.pairs.end(),
                                     [this](const auto& pair) { return pair.second == this; }),
                      b.pairs.end());
    }
    {
        const std::lock_guard<std::mutex> guard(link->lock);
        link->owner = nullptr;
    }
    Checker::dispose(checker);
    setComponentHandler(nullptr);
}

void TailNotice::setComponentHandler(Steinberg::FUnknown* handler)
{
    if (handler != nullptr)
    {
        handler->addRef();
        listening.store(true, std::memory_order_relaxed);
    }
    Steinberg::FUnknown* old = nullptr;
    {
        const std::lock_guard<std::recursive_mutex> guard(handlerLock);
        old = componentHandler;
        componentHandler = handler;
        // Only a VST3 wrapper hands a handler over: the checks start with the first one.
        if (handler != nullptr && checker == nullptr && link->owner != nullptr &&
            juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            checker = new Checker(link);
    }
    if (old != nullptr)
        old->release();
}

bool TailNotice::worthTelling(double told, double now) noexcept
{
    const double change = std::fabs(now - told);
    return change > 0.1 * std::fabs(told) || change > 1.0;
}

bool TailNotice::check(double nowSeconds)
{
    // Playing means: the last block said so, and blocks are still coming.
    const auto count = blocks.load(std::memory_order_relaxed);
    const bool processing = count != blocksAtLastCheck;
    blocksAtLastCheck = count;
    quietChecks = heardSinceCheck.exchange(false, std::memory_order_relaxed) ? 0 : quietChecks + 1;
    const double told = toldTail.load(std::memory_order_relaxed);
    if (told < 0.0)
        return false; // the host reads the tail when it activates the plug-in
    const double t = tail();
    if (!worthTelling(told, t) || nowSeconds - lastNoticeAt < minimumSecondsBetweenNotices)
        return false;
    if (processing && (playing.load(std::memory_order_relaxed) || quietChecks < quietChecksBeforeNotice))
        return false; // told when the transport has stopped and the output is quiet
    toldTail.store(t, std::memory_order_relaxed);
    lastNoticeAt = nowSeconds;
    tellHost();
    return true;
}

void TailNotice::tellHost()
{
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_VST3)
        return;
    static const Steinberg::TUID handlerIid = INLINE_UID(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
    // The call is made under the lock, so that a handler taken back on the host's thread (its
    // controller's terminate) has no call under way once it is taken back, and receives none
    // after. The lock is recursive: a host may answer by calling back into the plug-in on this
    // thread, even to give or take back a handler.
    const std::lock_guard<std::recursive_mutex> guard(handlerLock);
    Steinberg::Vst::IComponentHandler* handler = nullptr;
    if (componentHandler == nullptr ||
        componentHandler->queryInterface(handlerIid, reinterpret_cast<void**>(&handler)) !=
            Steinberg::kResultOk ||
        handler == nullptr)
        return;
    // A tail change is announced like a latency change: the host reads both again.
    handler->restartComponent(Steinberg::Vst::kLatencyChanged);
    handler->release();
}
} // namespace nimbrale
