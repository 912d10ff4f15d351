/*
 * Builds the table of siren parameters for the registry tests, one row per parameter with its
 * identifier, its display name and two flags. The rows sit in one list that lives inside the
 * accessor function and is handed out by const reference, so callers share the same data. No row
 * sets both flags; a row with neither is a plain continuous control such as the pitch.
 */
#include "main/registry/RegistryRows.h"

namespace
{
// One-letter names keep the flag columns narrow enough to compare down the table; the unnamed
// namespace keeps them out of other sources.
constexpr bool T = true, F = false;
}

const std::vector<RegistryRow>& sirenRegistryRows()
{
    // Built on the first call and kept until the program exits, so the returned reference stays
    // valid between tests. Identifiers tell rows apart, display names do not: "Siren Delay Send"
    // belongs to both siren_delaysend and siren_dly_send, with different flags. The arrow is spelt
    // as UTF-8 bytes, and the literal before Amp is split because a hex escape would take in the A
    // as a further digit; the P of Pitch is no hex digit.
    static const std::vector<RegistryRow> rows {
        // Voice, modulation and echo.
        { "siren_trigger", "Siren Trigger", F, T },
        { "siren_pitch", "Siren Pitch", F, F },
        { "siren_rate", "Siren Rate", F, F },
        { "siren_volume", "Siren Volume", F, F },
        { "siren_mod_depth", "Siren Mod Depth", F, F },
        { "siren_tone", "Siren Tone", F, F },
        { "siren_decay", "Siren Decay", F, F },
        { "siren_wobble", "Siren Wobble Depth", F, F },
        { "siren_manual", "Siren Manual Mode", T, F },
        { "siren_bend", "Siren Bend (momentary)", F, T },
        { "siren_spin", "Siren Spin (momentary)", F, T },
        { "siren_delaysend", "Siren Delay Send", T, F },
        { "siren_reverbsend", "Siren Reverb Send", T, F },
        { "siren_sub", "Siren Sub On/Off", T, F },
        { "siren_hold", "Siren Hold", T, F },
        { "siren_retrig", "Siren LFO Retrig", T, F },
        { "siren_glide", "Siren Glide", F, F },
        { "siren_wob_rate", "Siren Wobble Rate", F, F },
        { "siren_dly_send", "Siren Delay Send", F, F },
        { "siren_rvb_send", "Siren Reverb Send", F, F },
        { "siren_echo_time", "Siren Echo Time", F, F },
        { "siren_echo_fb", "Siren Echo Feedback", F, F },
        { "siren_echo_inf", "Siren Echo INF", T, F },
        { "siren_echo_sync", "Siren Echo Sync", T, F },
        { "siren_mod_pitch", "Siren Mod\xe2\x86\x92Pitch", T, F },
        { "siren_mod_amp", "Siren Mod\xe2\x86\x92" "Amp", T, F },
        { "siren_wave_sine", "Siren Wave: Sine", T, F },
        { "siren_wave_tri", "Siren Wave: Triangle", T, F },
        { "siren_wave_saw", "Siren Wave: Saw", T, F },
        { "siren_wave_pulse", "Siren Wave: Pulse", T, F },
        { "siren_lfo_sine", "Siren LFO: Sine", T, F },
        { "siren_lfo_tri", "Siren LFO: Triangle", T, F },
        { "siren_lfo_saw", "Siren LFO: Saw", T, F },
        { "siren_lfo_pulse", "Siren LFO: Pulse", T, F },
        // Engine, VX 1 voice, gestures, presets and slots.
        { "siren_preset_prev", "Siren Preset Prev", F, T },
        { "siren_preset_next", "Siren Preset Next", F, T },
        { "siren_engine", "Siren Engine VX 1 (transistor)", F, T },
        { "siren_engine2", "Siren Engine VX 2 (original)", F, T },
        { "siren_wailf", "Siren Wail Fast (hold)", F, T },
        { "siren_wails", "Siren Wail Slow (hold)", F, T },
        { "siren_rise", "Siren Rise / hand-ride up (hold)", F, T },
        { "siren_dive", "Siren Dive / hand-ride down (hold)", F, T },
        { "siren_route", "Siren Mod Route (VX 1)", F, F },
        { "siren_drive", "Siren Drive (VX 1)", F, F },
        { "siren_charge", "Siren Charge / Rise (VX 1)", F, F },
        { "siren_fall", "Siren Fall (VX 1)", F, F },
        { "siren_shape", "Siren Shape / Pulse Width (VX 1)", F, F },
        { "siren_slot1", "Siren Slot 1 (Srn1)", F, T },
        { "siren_slot2", "Siren Slot 2 (Srn2)", F, T },
        { "siren_slot3", "Siren Slot 3 (Srn3)", F, T },
        { "siren_slot4", "Siren Slot 4 (Srn4)", F, T },
    };
    return rows;
}
