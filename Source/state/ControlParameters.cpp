#include "ControlParameters.h"

#include "../Parameters.h"
#include "SavedState.h"

namespace nimbrale
{
ControlParameters::ControlParameters(juce::AudioProcessorValueTreeState& parameters, Members m) : members(m)
{
    auto param = [&](const char* id)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(parameters.getParameter(id));
        jassert(p != nullptr);
        return p;
    };
    size_t i = 0;
    for (const auto& info : controlTable)
        entries[i++] = {param(info.innerId), Slot::inner, info.control};
    entries[i++] = {param(ParamID::bypass), Slot::bypass, Control::depth};
    entries[i++] = {param(ParamID::sync), Slot::sync, Control::depth};
    entries[i++] = {param(ParamID::presets), Slot::presets, Control::depth};
    for (auto& e : entries)
        e.param->addListener(this);
}

ControlParameters::~ControlParameters()
{
    for (auto& e : entries)
        e.param->removeListener(this);
}

int ControlParameters::plainOf(const juce::RangedAudioParameter& p, float normalised) noexcept
{
    return juce::roundToInt(p.convertFrom0to1(normalised));
}

int ControlParameters::storedForPresetIndex(int index) const noexcept
{
    const auto& presets = *entries.back().param;
    return plainOf(presets, (float)StoredEncoding::normalisedOfPresetIndex(index));
}

int ControlParameters::storedFor(const Entry& e) const noexcept
{
    switch (e.slot)
    {
        case Slot::inner:
            return StoredEncoding::ofLinkMode(members.colours[(size_t)e.control]->get());
        case Slot::bypass:
            return StoredEncoding::ofBypassed(members.bypassed.load());
        case Slot::sync:
            return StoredEncoding::ofSync(members.syncEnabled.load());
        case Slot::presets:
            break;
    }
    return storedForPresetIndex(members.presetIndex.load());
}

void ControlParameters::publish(juce::RangedAudioParameter& p, int plain)
{
    if (plainOf(p, p.getValue()) == plain)
        return;
    p.beginChangeGesture();
    p.setValueNotifyingHost(p.convertTo0to1((float)plain));
    p.endChangeGesture();
}

void ControlParameters::setBypassed(bool b)
{
    members.bypassed.store(b);
    publish(*entries[numControls].param, StoredEncoding::ofBypassed(b));
}

void ControlParameters::setSyncEnabled(bool s)
{
    members.syncEnabled.store(s);
    publish(*entries[numControls + 1].param, StoredEncoding::ofSync(s));
}

void ControlParameters::setLinkMode(Control c, LinkMode mode)
{
    members.colours[(size_t)c]->set(mode);
    publish(*entries[(size_t)c].param, StoredEncoding::ofLinkMode(mode));
}

void ControlParameters::setPresetIndex(int index)
{
    members.presetIndex.store(index);
    publish(*entries[numControls + 2].param, storedForPresetIndex(index));
}

void ControlParameters::writeToParameters()
{
    for (const auto& e : entries)
        publish(*e.param, storedFor(e));
}

void ControlParameters::readFromParameters()
{
    // Host automation may land while this runs, as with any change the host makes.
    for (const auto& e : entries)
        follow(e);
}

void ControlParameters::apply(const Entry& e, int plain) noexcept
{
    switch (e.slot)
    {
        case Slot::inner:
            // 3, 4 and 5 name a colour; anything else leaves the colour as it is.
            if (const auto mode = StoredEncoding::linkModeOf(plain); mode && storedFor(e) != plain)
                members.colours[(size_t)e.control]->set(*mode);
            break;
        case Slot::bypass:
            members.bypassed.store(StoredEncoding::bypassedOf(plain));
            break;
        case Slot::sync:
            members.syncEnabled.store(StoredEncoding::syncOf(plain));
            break;
        case Slot::presets:
            // The shown number changes only when the parameter no longer matches it: preset 5 is
            // stored as 6 and must not turn into 6 when its own value comes back.
            if (storedFor(e) != plain)
                members.presetIndex.store(StoredEncoding::presetIndexOf(plain));
            break;
    }
}

void ControlParameters::parameterValueChanged(int parameterIndex, float)
{
    if (restoring.load())
        return;
    for (const auto& e : entries)
        if (e.param->getParameterIndex() == parameterIndex)
            follow(e);
}

// Two threads may write one parameter at once (a host's automation on the audio thread, a save or
// a click elsewhere), and their notifications may arrive in either order. So the member follows the
// parameter's current value, not the notified one, and checks that it did not change meanwhile:
// whichever notification ends last leaves the member matching the final value. Bounded, so the
// audio thread never spins.
void ControlParameters::follow(const Entry& e) noexcept
{
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const int plain = plainOf(*e.param, e.param->getValue());
        apply(e, plain);
        if (plainOf(*e.param, e.param->getValue()) == plain)
            return;
    }
}
} // namespace nimbrale
