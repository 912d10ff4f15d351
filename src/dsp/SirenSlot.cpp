/*
 * Brings a siren slot record of unknown content within fixed limits. It works on a copy: floats
 * pass through a helper that limits or replaces them, integers are clamped, masked or reduced to
 * two choices, and the argument stays as it was.
 */
#include "dsp/SirenSlot.h"

#include <algorithm>
#include <cmath>

namespace
{
float within (float value, float lo, float hi, float missing) noexcept
{
    // The finite test is needed because NaN compares false with both limits, so clamp would hand
    // it back. A pitch of 5000 becomes 3000, but an infinite one becomes the default 150.
    return std::isfinite (value) ? std::clamp (value, lo, hi) : missing;
}
} // namespace

SirenSlot sanitisedSlot (const SirenSlot& s) noexcept
{
    const SirenSlot fresh;
    // The copy carries over the on/off fields, which get no check below.
    SirenSlot r = s;
    r.pitch = within (s.pitch, 30.0f, 3000.0f, fresh.pitch);
    r.rate = within (s.rate, 0.01f, 30.0f, fresh.rate);
    r.depth = within (s.depth, 0.0f, 48.0f, fresh.depth);
    r.tone = within (s.tone, 0.0f, 1.0f, fresh.tone);
    r.porta = within (s.porta, 0.0f, 0.5f, fresh.porta);
    r.decay = within (s.decay, 0.01f, 5.0f, fresh.decay);
    r.delaySend = within (s.delaySend, 0.0f, 1.0f, fresh.delaySend);
    r.reverbSend = within (s.reverbSend, 0.0f, 1.0f, fresh.reverbSend);
    r.volume = within (s.volume, 0.0f, 1.0f, fresh.volume);
    r.tremRate = within (s.tremRate, 0.0f, 30.0f, fresh.tremRate);
    r.tremDepth = within (s.tremDepth, 0.0f, 1.0f, fresh.tremDepth);
    // Only the synth's three target bits; no target at all means pitch.
    r.modFlags = s.modFlags & 7;
    // For example, 8 masks to 0 and becomes 1, while 12 masks to 4 and stays 4.
    if (r.modFlags == 0)
        r.modFlags = 1;
    // Integers move to the nearest limit, not the default: a mode of 0 becomes 1, though a fresh
    // record has 2.
    r.wave = std::clamp (s.wave, 0, 3);
    r.lfoWave = std::clamp (s.lfoWave, 0, 3);
    r.mode = std::clamp (s.mode, 1, 7);
    r.lfo2Rate = within (s.lfo2Rate, 0.1f, 30.0f, fresh.lfo2Rate);
    r.lfo2Depth = within (s.lfo2Depth, 0.0f, 12.0f, fresh.lfo2Depth);
    r.lfoStartPh = within (s.lfoStartPh, 0.0f, 2.0f, fresh.lfoStartPh);
    r.engine = s.engine > 0 ? 1 : 0;

    r.zbPitch = within (s.zbPitch, 40.0f, 2200.0f, fresh.zbPitch);
    r.zbDepth = within (s.zbDepth, 0.0f, 44.0f, fresh.zbDepth);
    r.zbRate = within (s.zbRate, 0.03f, 30.0f, fresh.zbRate);
    r.zbCharge = within (s.zbCharge, 5.0f, 12000.0f, fresh.zbCharge);
    r.zbFall = within (s.zbFall, 5.0f, 12000.0f, fresh.zbFall);
    r.zbPW = within (s.zbPW, 0.08f, 0.97f, fresh.zbPW);
    r.zbTone = within (s.zbTone, 500.0f, 8000.0f, fresh.zbTone);
    r.zbDrive = within (s.zbDrive, 1.0f, 8.0f, fresh.zbDrive);
    r.zbRoute = std::clamp (s.zbRoute, 0, 3);
    return r;
}
