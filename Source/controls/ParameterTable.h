/*
 * Holds the parameters as constant data: an ID string for each, and one row per ID with its kind,
 * range and default. The knob and control tables borrow the ID constants, and code that has a knob
 * finds its row here by comparing ID text, as usableKnobValue() does. Row order differs from Knob
 * order, so a Knob must not index this table: Knob::balance is 4, but row 4 is depthInner.
 */
#pragma once

#include <array>

namespace nimbrale
{
// Every parameter the host sees, in host order. Nothing else in the code spells an ID.
namespace ParamID
{
inline constexpr const char* depth = "depth";
inline constexpr const char* mixMod = "mixMod";
inline constexpr const char* rateMod = "rateMod";
inline constexpr const char* feedbackMod = "feedbackMod";
// controlTable pairs each Inner ID with its control's own ID, as innerId beside paramId.
inline constexpr const char* depthInner = "depthInner";
inline constexpr const char* mixModInner = "mixModInner";
inline constexpr const char* rateModInner = "rateModInner";
inline constexpr const char* feedbackModInner = "feedbackModInner";
inline constexpr const char* balance = "balance";
inline constexpr const char* delay = "delay";
inline constexpr const char* feedbackDelay = "feedbackDelay";
inline constexpr const char* mixDelay = "mixDelay";
inline constexpr const char* balanceInner = "balanceInner";
inline constexpr const char* delayInner = "delayInner";
inline constexpr const char* feedbackDelayInner = "feedbackDelayInner";
inline constexpr const char* mixDelayInner = "mixDelayInner";
inline constexpr const char* routing = "routing";
inline constexpr const char* velocityAttack = "velocityAttack";
inline constexpr const char* velocityRelease = "velocityRelease";
inline constexpr const char* lfoAmount = "lfoAmount";
inline constexpr const char* lfoRate = "lfoRate";
inline constexpr const char* sync = "sync";
// The default 1 goes with the processor's bypassed being false, so the stored sense is the reverse
// of the member's.
inline constexpr const char* bypass = "bypass";
// At the default this is one higher than the processor's presetIndex: 2 here for index 1.
inline constexpr const char* presets = "presets";
} // namespace ParamID

enum class ParamKind
{
    floating,
    integer
};

struct ParamSpec
{
    // usableKnobValue() takes the first row whose text matches, so IDs must be unique and
    // non-null.
    const char* id;
    ParamKind kind;
    // The knob's own range can differ: balance starts at 0.01 here and at 0.1 in knobTable.
    float minimum;
    float maximum;
    // Also replaces a non-finite value from the host: a NaN delay becomes 0.4.
    float defaultValue;
};

// The one table of parameters. Defaults of the stored switches match the processor's
// construction-time control state, so a fresh instance comes up active, on preset 1,
// with its two default links in place.
inline constexpr std::array<ParamSpec, 24> parameterTable{{
    {ParamID::depth, ParamKind::floating, 0.01f, 1.0f, 0.25f},
    {ParamID::mixMod, ParamKind::floating, 0.01f, 1.0f, 0.35f},
    {ParamID::rateMod, ParamKind::floating, 0.1f, 20.0f, 4.0f},
    {ParamID::feedbackMod, ParamKind::floating, 0.01f, 0.98f, 0.1f},
    {ParamID::depthInner, ParamKind::integer, 3, 6, 3},
    {ParamID::mixModInner, ParamKind::integer, 3, 6, 3},
    {ParamID::rateModInner, ParamKind::integer, 3, 6, 3},
    {ParamID::feedbackModInner, ParamKind::integer, 3, 6, 4},
    {ParamID::balance, ParamKind::floating, 0.01f, 1.0f, 0.1f},
    {ParamID::delay, ParamKind::floating, 0.01f, 2.0f, 0.4f},
    {ParamID::feedbackDelay, ParamKind::floating, 0.01f, 0.9f, 0.7f},
    {ParamID::mixDelay, ParamKind::floating, 0.01f, 1.0f, 0.5f},
    {ParamID::balanceInner, ParamKind::integer, 3, 6, 5},
    {ParamID::delayInner, ParamKind::integer, 3, 6, 3},
    {ParamID::feedbackDelayInner, ParamKind::integer, 3, 6, 3},
    {ParamID::mixDelayInner, ParamKind::integer, 3, 6, 3},
    {ParamID::routing, ParamKind::integer, 1, 8, 8},
    {ParamID::velocityAttack, ParamKind::integer, 1, 100, 30},
    {ParamID::velocityRelease, ParamKind::integer, 1, 100, 15},
    {ParamID::lfoAmount, ParamKind::integer, 1, 100, 90},
    {ParamID::lfoRate, ParamKind::integer, 1, 100, 30},
    {ParamID::sync, ParamKind::integer, 0, 1, 0},
    {ParamID::bypass, ParamKind::integer, 0, 1, 1},
    {ParamID::presets, ParamKind::integer, 1, 10, 2},
}};
} // namespace nimbrale
