/*
 * Holds one row of fixed data for each control: its key, two parameter ids, a name in capitals and
 * four numbers, which the editor walks whenever it must visit all the controls.
 */
#include "ControlState.h"

#include "Parameters.h"

namespace nimbrale
{
// The size is fixed by numControls, so an extra row fails to compile, while a missing one would
// leave a value-initialised row at the end.
const std::array<ControlInfo, numControls> controlTable{{
    {Control::depth, ParamID::depth, ParamID::depthInner, "MODULATION DEPTH", 100.0f, 1.0f, 1.0f, 1.0f},
    {Control::mixMod, ParamID::mixMod, ParamID::mixModInner, "MODULATION MIX", 100.0f, 1.0f, 1.0f, 1.0f},
    {Control::rateMod, ParamID::rateMod, ParamID::rateModInner, "MODULATION RATE", 5.0f, 5.0f, 5.0f, 5.0f},
    {Control::feedbackMod, ParamID::feedbackMod, ParamID::feedbackModInner, "MODULATION FEEDBACK", 100.0f,
     1.0f, 1.0f, 1.0f},
    {Control::balance, ParamID::balance, ParamID::balanceInner, "DELAY BALANCE", 100.0f, 1.0f, 1.0f, 1.0f},
    {Control::delay, ParamID::delay, ParamID::delayInner, "DELAY", 50.0f, 2.0f, 0.5f, 1.0f},
    {Control::feedbackDelay, ParamID::feedbackDelay, ParamID::feedbackDelayInner, "DELAY FEEDBACK", 100.0f,
     1.0f, 1.0f, 1.0f},
    {Control::mixDelay, ParamID::mixDelay, ParamID::mixDelayInner, "DELAY MIX", 100.0f, 1.0f, 1.0f, 1.0f},
}};
} // namespace nimbrale
