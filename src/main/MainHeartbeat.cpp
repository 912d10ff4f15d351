#include "main/MainComponent.h"
#include "panels/compact/CompactPlayerComponent.h"

#include "engine/DeckCompletions.h"
#include "look/LearnOverlayState.h"
#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"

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

    updateOutputStatus();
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

namespace
{
// "system" (JACK): what the banner calls a device.
juce::String deviceWords (const AudioEngine::RunningOutput& device)
{
    auto words = "\"" + device.name + "\"";
    if (device.type.isNotEmpty())
        words << " (" << device.type << ")";
    return words;
}
} // namespace

void MainComponent::updateOutputStatus()
{
    const auto now = msClock ? msClock() : juce::Time::getMillisecondCounter();

    // Where in the take the output first went: nothing new comes while it is
    // away, so the take's length read meanwhile (its writer catching up) is that spot.
    const int lossesInTake = engine.getOutputLosses() - recordingLossesBefore;
    if (recordingFile.isNotEmpty() && lossesInTake > 0
        && (recordingFirstLossAt < 0.0 || (lossesInTake == 1 && engine.isOutputLost())))
    {
        const auto& counting = recordingStems ? engine.stemRecorders[0] : engine.masterRecorder;
        recordingFirstLossAt = counting.sampleRate > 0.0 ? (double) counting.totalFrames.load() / counting.sampleRate : 0.0;
    }

    const int events = engine.getOutputEvents();
    if (events != seenOutputEvents)
    {
        seenOutputEvents = events;
        const auto area = getOutputBannerArea();
        outputBannerLost = engine.isOutputLost();
        if (outputBannerLost)
        {
            outputBannerTitle = "AUDIO OUTPUT LOST";
            outputBannerText = deviceWords (engine.lostOutput()) + " stopped. Trying to open it again: "
                               "the decks and the recording go on when it is back.";
        }
        else
        {
            outputBannerTitle = "AUDIO OUTPUT BACK";
            outputBannerText = "Playing through " + deviceWords (engine.lastRunningOutput()) + " again.";
            outputBannerUntilMs = now + outputBackShownMs;
        }
        repaint (area.getUnion (getOutputBannerArea()));
        return;
    }

    if (! outputBannerLost && outputBannerTitle.isNotEmpty() && (juce::int32) (now - outputBannerUntilMs) >= 0)
    {
        const auto area = getOutputBannerArea();
        outputBannerTitle.clear();
        outputBannerText.clear();
        repaint (area);
    }
}

juce::Rectangle<int> MainComponent::getOutputBannerArea() const
{
    // Across the middle, over the deck's waveform below its title line, or
    // over the compact player's screen.
    const int width = juce::jmin (getWidth() - 32, 640);
    return { (getWidth() - width) / 2, compactMode ? 58 : 104, width, 62 };
}

void MainComponent::paintOutputBanner (juce::Graphics& g)
{
    if (outputBannerTitle.isEmpty())
        return;
    const auto& p = vxm::look::palette;
    const auto box = getOutputBannerArea().toFloat().reduced (1.0f);
    const auto edge = juce::Colour (outputBannerLost ? p.red : p.green);
    // The same dark box in every theme, so its light words always stand out.
    g.setColour (juce::Colour (0xf0101214));
    g.fillRoundedRectangle (box, 8.0f);
    g.setColour (edge);
    g.drawRoundedRectangle (box, 8.0f, 2.0f);
    g.fillRoundedRectangle (box.withWidth (8.0f), 4.0f);

    const auto text = getOutputBannerArea().reduced (20, 6).withTrimmedLeft (6);
    g.setFont (uiFont (15.0f, juce::Font::bold));
    g.setColour (edge.brighter (0.35f));
    g.drawText (outputBannerTitle, text.withHeight (20), juce::Justification::centredLeft, true);
    g.setFont (uiFont (13.0f));
    g.setColour (juce::Colour (0xffe8e8e8));
    g.drawFittedText (outputBannerText, text.withTrimmedTop (21), juce::Justification::topLeft, 2, 1.0f);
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
