#include "main/MainComponent.h"
#include "panels/compact/CompactPlayerComponent.h"

#include "engine/DeckCompletions.h"
#include "look/LearnOverlayState.h"

#include <cmath>

// The 100 ms heartbeat: picks up what the audio and radio threads signalled
// and refreshes the time-based displays.

namespace
{
constexpr float limiterActiveAbove = 0.035f, limiterHardAbove = 0.11f, limiterVisibleChange = 0.01f;
constexpr int limiterRepaintMargin = 28;
} // namespace

juce::Rectangle<int> MainComponent::limiterRepaintArea (const PlayerPanel& panel)
{
    const auto lamp = panel.limiterLampArea;
    if (lamp.getWidth() < 1 || lamp.getHeight() < 1)
        return panel.getLocalBounds();
    return lamp.expanded (limiterRepaintMargin).getIntersection (panel.getLocalBounds());
}

void MainComponent::heartbeat()
{
    const auto now = msClock ? msClock() : juce::Time::getMillisecondCounter();
    bool repaintAll = false;

    // 1. Stops, queued loads and spin-backs the audio thread finished. A
    // queued load that fails leaves the deck showing what it still holds.
    juce::Component::SafePointer<MainComponent> safe (this);
    vxm::completeDeckOperations (engine, [safe] (int d, const juce::File&)
    {
        if (safe == nullptr)
            return;
        auto& panel = d == 0 ? *safe->deck1Panel : *safe->deck2Panel;
        const auto& player = safe->engine.deckPlayer (d);
        if (player.isLoaded())
        {
            panel.setLoadedFileName (player.getCurrentFile());
        }
        else
        {
            panel.loadedName.clear();
            if (! panel.radioMode)
                panel.titleLabel.setText ("No file loaded", juce::dontSendNotification);
        }
    });

    // 2. Learn modes and a fresh learn confirmation keep the window repainting.
    if (midiLearnActive || keyAssignActive || now < learnFlashUntilMs || now < learnMessageUntilMs)
        repaintAll = true;

    updateLimiterIndicator();
    updateRecordingTime();
    checkRecorderFailure();

    if (radio.radioOn && deck1Panel != nullptr)
    {
        if (! radio.radioSwitchPending)
            updateRadioDisplay();
        runStationFailover();
    }

    // 7. The look-and-feel's learn overlay.
    if (LearnOverlayState::anyLearnActive())
        repaintAll = true;

    if (repaintAll)
    {
        ++heartbeatRepaints;
        repaint();
    }
}

void MainComponent::updateLimiterIndicator()
{
    float g = engine.limiter.gainReduction.load();
    if (! std::isfinite (g))
        g = 0.0f; // read as no reduction, never drawn
    limiterHard = g > limiterHardAbove;
    limiterActive = g > limiterActiveAbove;

    for (int d = 0; d < 2; ++d)
    {
        auto* panel = d == 0 ? deck1Panel.get() : deck2Panel.get();
        if (panel == nullptr)
            continue;
        const bool changed = panel->limiterActive != limiterActive || panel->limiterHard != limiterHard
                          || (limiterActive && std::abs (panel->limiterReduction - g) > limiterVisibleChange);
        if (! changed)
            continue;
        panel->limiterActive = limiterActive;
        panel->limiterHard = limiterHard;
        panel->limiterReduction = g;
        const auto area = limiterRepaintArea (*panel);
        ++limiterRepaints[(size_t) d];
        lastLimiterRepaint[(size_t) d] = area;
        panel->repaint (area);
    }
}

void MainComponent::updateRecordingTime()
{
    // A stem take counts on its master stem.
    const SessionRecorder* counting = nullptr;
    if (engine.masterRecorder.isRecording())
        counting = &engine.masterRecorder;
    else if (engine.stemRecorders[0].isRecording())
        counting = &engine.stemRecorders[0];
    if (counting == nullptr)
        return;

    const double rate = counting->sampleRate;
    const auto seconds = rate > 0.0 ? (juce::int64) ((double) counting->totalFrames.load() / rate) : (juce::int64) 0;
    recTimeLabel.setText (juce::String::formatted ("%02d:%02d", (int) (seconds / 60), (int) (seconds % 60)),
                          juce::dontSendNotification);
}

void MainComponent::updateRadioDisplay()
{
    // Only a new title repaints the deck.
    const auto title = engine.radio.getStatusText();
    if (title != deck1Panel->streamTitle)
        deck1Panel->setStreamTitle (title);
    deck1Panel->radioLevel = engine.radioDisplayLevel.load();
}

void MainComponent::runStationFailover()
{
    const auto result = radio.timerTick();
    if (result == RadioControl::TickResult::stationStarted)
    {
        // The next station took over: deck 1 names it.
        const auto& row = radio.station (radio.radioStation);
        deck1Panel->setRadioMode (true, row.name, row.webPage, row.marquee);
        deck1Panel->setStreamTitle (row.name);
        ++heartbeatRepaints;
        repaint();
        // A station without a stream address says so now, not a tick later.
        if (radio.stationHasNoAddress())
            runStationFailover();
        return;
    }
    if (result != RadioControl::TickResult::stationFailed)
        return;

    const auto& failed = radio.station (radio.radioStation);
    const auto& next = radio.station (radio.radioSwitchStation);
    showStationUnavailable();
    if (compactPlayer != nullptr)
    {
        compactPlayer->timedStatusText = failed.name + " unavailable - switching to " + next.name;
        compactPlayer->timedStatusUntilMs = compactPlayer->hiResClock() + 6500.0;
        compactPlayer->repaint();
    }
    ++heartbeatRepaints;
    repaint();
}
