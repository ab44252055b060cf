#include "TailNotice.h"

#include <cmath>

#include <pluginterfaces/vst/ivsteditcontroller.h>

namespace nimbrale
{
TailNotice::TailNotice(juce::AudioProcessor& owner, TailSource source)
    : processor(owner), tail(std::move(source))
{
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer(checkIntervalMs);
}

TailNotice::~TailNotice()
{
    stopTimer();
    setComponentHandler(nullptr);
}

void TailNotice::setComponentHandler(Steinberg::FUnknown* handler)
{
    if (handler != nullptr)
        handler->addRef();
    if (componentHandler != nullptr)
        componentHandler->release();
    componentHandler = handler;
}

bool TailNotice::worthTelling(double told, double now) noexcept
{
    const double change = std::fabs(now - told);
    return change > 0.1 * std::fabs(told) || change > 1.0;
}

bool TailNotice::check(double nowSeconds)
{
    const double t = tail();
    if (toldTail < 0.0)
    {
        toldTail = t; // what the host read when it started
        return false;
    }
    if (!worthTelling(toldTail, t) || nowSeconds - lastNoticeAt < minimumSecondsBetweenNotices)
        return false;
    toldTail = t;
    lastNoticeAt = nowSeconds;
    tellHost();
    return true;
}

void TailNotice::timerCallback()
{
    check(juce::Time::getMillisecondCounterHiRes() / 1000.0);
}

void TailNotice::tellHost()
{
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_VST3 || componentHandler == nullptr)
        return;
    // A tail change is announced like a latency change: the host reads both again.
    Steinberg::Vst::IComponentHandler* handler = nullptr;
    static const Steinberg::TUID handlerIid = INLINE_UID(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
    if (componentHandler->queryInterface(handlerIid, reinterpret_cast<void**>(&handler)) ==
            Steinberg::kResultOk &&
        handler != nullptr)
    {
        handler->restartComponent(Steinberg::Vst::kLatencyChanged);
        handler->release();
    }
}
} // namespace nimbrale
