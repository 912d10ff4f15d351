/*
 * Provides the delay and reverb part of the registry as a constant table. Each row holds a
 * parameter ID, a display name and two flags, and the caller gets a reference to the one shared
 * vector. The delay rows come first and the reverb rows follow, 36 in total.
 */
#include "main/registry/RegistryRows.h"

namespace
{
// Shorthands for a row's third and fourth values, which are told apart by position alone. No row
// sets both: delay_sync is T, F, delay_tap is F, T, and a knob such as delay_mix is F, F.
constexpr bool T = true, F = false;
}

const std::vector<RegistryRow>& effectRegistryRows()
{
    // Built on the first call and kept until the program ends, which is what makes returning a
    // reference valid; a non-static local would leave the caller with a dangling one.
    static const std::vector<RegistryRow> rows {
        { "delay_feedback", "Delay Feedback", F, F },
        { "delay_time", "Delay Time", F, F },
        { "delay_sync", "Delay SYNC (BPM)", T, F },
        { "delay_tone", "Delay Tone (Damp)", F, F },
        { "delay_wow_rate", "Delay Wow Rate", F, F },
        { "delay_wow_depth", "Delay Wow Depth", F, F },
        { "delay_flutter_rate", "Delay Flutter Rate", F, F },
        { "delay_flutter_depth", "Delay Flutter Depth", F, F },
        { "delay_saturation", "Delay Saturation", F, F },
        { "delay_tape_lp", "Delay Tape LP", F, F },
        { "delay_sh_rate", "Delay S&H Rate", F, F },
        { "delay_sh_depth", "Delay S&H Depth", F, F },
        { "delay_band_low", "Delay Band LOW", T, F },
        { "delay_band_mid", "Delay Band MID", T, F },
        { "delay_band_top", "Delay Band HIGH", T, F },
        { "delay_mix", "Delay Mix", F, F },
        { "delay_output", "Delay Output", F, F },
        { "delay_tap", "Delay Tap Tempo", F, T },
        { "delay_preset_prev", "Delay Preset Prev", F, T },
        { "delay_preset_next", "Delay Preset Next", F, T },
        { "delay_on", "Delay On/Off", T, F },
        { "delay_hold", "Delay Hold (DUB IT)", T, F },

        { "reverb_disp", "Reverb BOING (dispersion)", F, F },
        { "reverb_filt", "Reverb Send Filter", F, F },
        { "reverb_filt_q", "Reverb Send Filter Q", F, F },
        { "reverb_filt_step", "Reverb Filter STEP", T, F },
        { "reverb_band_low", "Reverb Band LOW", T, F },
        { "reverb_band_mid", "Reverb Band MID", T, F },
        { "reverb_band_top", "Reverb Band HIGH", T, F },
        { "reverb_mix", "Reverb MIX (wet return)", F, F },
        { "reverb_room", "Reverb DECAY", F, F },
        { "reverb_damp", "Reverb TONE (inverted damping)", F, F },
        { "reverb_width", "Reverb WIDTH", F, F },
        { "reverb_dwell", "Reverb DWELL (drive)", F, F },
        { "reverb_crash", "Reverb CRASH (strike the tank)", F, T },
        { "reverb_on", "Reverb On/Off", T, F },
    };
    return rows;
}
