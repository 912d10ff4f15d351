#pragma once

#include "engine/RadioStations.h"

#include <functional>

class AudioEngine;

// Starting and stopping the radio on deck 1 and moving to the next station when
// one fails, for the application shell (message thread only). The shell keeps
// its own buttons and deck panel in step and calls timerTick every 100 ms.
class RadioControl
{
public:
    explicit RadioControl (AudioEngine& engineToControl);

    RadioStationTable stations = builtInRadioStations();

    // High-resolution millisecond clock; tests put their own here.
    std::function<double()> clock;

    // Filled by the shell: end any recording without a summary (radio streams
    // are not recorded), and stop both decks, deck 1 first.
    std::function<void()> onEndRecordings;
    std::function<void()> onStopDecks;

    void startRadioStation (int index);
    void stopRadio();

    enum class TickResult
    {
        nothing,
        stationFailed, // a switch to radioSwitchStation is scheduled; show the unavailable texts
        stationStarted // the scheduled switch was made
    };

    // The failover step of the shell's 100 ms timer.
    TickResult timerTick();

    // The current station's row, index clamped to 0..2.
    const RadioStation& station (int index) const;

    // The radio is on a station that has no stream address: it never
    // connects, and counts as failed from the start.
    bool stationHasNoAddress() const;

    bool radioOn = false;
    int radioStation = 0;
    double radioStartMs = 0.0;
    bool radioSwitchPending = false;
    double radioSwitchAtMs = 0.0;
    int radioSwitchStation = 0;

    static constexpr double graceMs = 6000.0;
    static constexpr double connectLimitMs = 25000.0;
    static constexpr float silenceLimitSeconds = 15.0f;
    static constexpr double switchDelayMs = 6500.0;

private:
    void stopStreamer();

    AudioEngine& engine;
};
