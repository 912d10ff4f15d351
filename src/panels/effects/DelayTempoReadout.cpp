/*
 * Turns a tempo and a note division into a delay time and a label. The update methods read the
 * tempo source and pass the result to the delay processor; syncedDelayMs() does the arithmetic and
 * touches no state.
 */
#include "panels/effects/DelayTempoReadout.h"

namespace
{
// Length of each division as a fraction of a whole note, ids 1..19.
constexpr float divisionFraction[DelayTempoReadout::numDivisions] = {
    1.0f, 3.0f / 2.0f, 2.0f / 3.0f, 3.0f / 4.0f, 1.0f / 2.0f, 3.0f / 4.0f, 1.0f / 3.0f,
    1.0f / 4.0f, 3.0f / 8.0f, 1.0f / 6.0f, 1.0f / 8.0f, 3.0f / 16.0f, 1.0f / 12.0f,
    1.0f / 16.0f, 3.0f / 32.0f, 1.0f / 24.0f, 1.0f / 32.0f, 3.0f / 64.0f, 1.0f / 48.0f
};
} // namespace

juce::String DelayTempoReadout::labelFor (double bpm)
{
    return bpm > 0.0 ? juce::String (bpm, 1) + " BPM" : juce::String ("-- BPM");
}

float DelayTempoReadout::syncedDelayMs (double bpm, int divisionId, bool dotted) noexcept
{
    // Written as a negated comparison so that a NaN tempo is turned away along with zero and
    // negatives.
    if (! (bpm > 0.0))
        return 0.0f;
    const int row = juce::jlimit (0, numDivisions - 1, divisionId - 1);
    // At 120 BPM a whole note lasts 2000 ms, so id 12 (3/16) gives 375 ms, or 562.5 ms dotted.
    double ms = (double) divisionFraction[row] * (60000.0 / bpm * 4.0);
    if (dotted)
        ms *= 1.5;
    return (float) juce::jlimit (1.0, 1000.0, ms);
}

void DelayTempoReadout::updateBpmLabel()
{
    labelText = labelFor (tempo.bpm);
    if (syncMode && tempo.bpm > 0.0)
        updateSyncedDelayTime();
}

void DelayTempoReadout::updateSyncedDelayTime()
{
    // Without a tempo the result would be 0, so the delay keeps its present time instead.
    if (! (tempo.bpm > 0.0))
        return;
    delay.setTime (syncedDelayMs (tempo.bpm, divisionId, dotted));
    labelText = labelFor (tempo.bpm);
}
