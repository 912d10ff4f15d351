/*
 * Switches the engine between the decks and internet radio, and moves on when a station fails.
 * startRadioStation ends the old stream before it sets up the new one; timerTick then judges the
 * streamer's flags, stops a failed station at once and starts the next after switchDelayMs. The
 * radio counts as on during that delay, so the timer still reaches the scheduled switch.
 */
#include "engine/RadioControl.h"

#include "engine/AudioEngine.h"

RadioControl::RadioControl (AudioEngine& engineToControl)
    : clock ([] { return juce::Time::getMillisecondCounterHiRes(); }),
      engine (engineToControl)
{
}

const RadioStation& RadioControl::station (int index) const
{
    return stations[(size_t) juce::jlimit (0, 2, index)];
}

bool RadioControl::stationHasNoAddress() const
{
    return radioOn && station (radioStation).streamUrl.trim().isEmpty();
}

void RadioControl::stopStreamer()
{
    auto& radio = engine.radio;
    // Never waits for the thread: it ends on its own and frees its own
    // stream, and nothing it still delivers reaches the ring or the title.
    radio.stopStreaming (0);
    // Comes after the stop, because only an ended generation can no longer write the flags and the
    // ring cleared here.
    radio.clearState();
    engine.radioMode.store (false);
}

void RadioControl::startRadioStation (int index)
{
    index = juce::jlimit (0, 2, index);

    bool recording = engine.masterRecorder.isRecording();
    for (auto& stem : engine.stemRecorders)
        recording = recording || stem.isRecording();
    if (recording && onEndRecordings)
        onEndRecordings();

    stopStreamer();

    const auto& row = station (index);
    engine.radio.setStation (row.streamUrl, row.webPage, row.name);

    radioStation = index;
    radioOn = true;
    radioSwitchPending = false;
    radioStartMs = clock();

    if (onStopDecks)
        onStopDecks();

    engine.radio.level.store (0.0f);
    engine.radioAutoGain.store (1.0f);
    engine.radioPeakEnvelope.store (0.0f);
    engine.radioMode.store (true);

    // A station without a stream address is reported unavailable at once,
    // without a network attempt (timerTick).
    if (row.streamUrl.trim().isNotEmpty())
        engine.radio.startStreaming();
}

void RadioControl::stopRadio()
{
    stopStreamer();
    radioOn = false;
    radioSwitchPending = false;
    radioStation = 0;
}

RadioControl::TickResult RadioControl::timerTick()
{
    if (! radioOn)
        return TickResult::nothing;

    const double now = clock();

    // While a switch waits, the failure checks below are skipped; the stopped streamer could
    // otherwise count as failed again and push the switch back.
    if (radioSwitchPending)
    {
        if (now < radioSwitchAtMs)
            return TickResult::nothing;
        radioSwitchPending = false;
        startRadioStation (radioSwitchStation);
        return TickResult::stationStarted;
    }

    const double elapsed = now - radioStartMs;
    const bool noAddress = stationHasNoAddress();
    if (elapsed < graceMs && ! noAddress)
        return TickResult::nothing;

    const auto& radio = engine.radio;
    const bool connected = radio.connected.load();
    // The failed flag counts as soon as the grace period is over, a missing connection only after
    // 25 s, and silence only once audio has started.
    const bool stationFailed = noAddress
                            || (! connected && elapsed > connectLimitMs)
                            || radio.failed.load()
                            || (connected && radio.audioStarted.load() && radio.silenceSeconds.load() >= silenceLimitSeconds);
    if (! stationFailed)
        return TickResult::nothing;

    // Wraps after the last row: station 2 gives (2 + 1) % 3 = 0.
    radioSwitchStation = (juce::jlimit (0, 2, radioStation) + 1) % 3;
    radioSwitchPending = true;
    radioSwitchAtMs = now + switchDelayMs;
    stopStreamer();
    return TickResult::stationFailed;
}
