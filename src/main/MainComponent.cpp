#include "main/MainComponent.h"

#include "panels/compact/CompactPlayerComponent.h"

#include "look/WaveformLogo.h"
#include "panels/mixer/AudioSettingsWindow.h"
#include "persistence/AppFolders.h"
#include "persistence/LookSettings.h"
#include "persistence/SettingsFile.h"

namespace
{
// The framework's one-shot timers can fire early by as long as their thread
// last slept; the deadline is checked and the rest waited for again.
void callAtDeadline (juce::uint32 deadlineMs, std::function<void()> action)
{
    const auto left = (juce::int32) (deadlineMs - juce::Time::getMillisecondCounter());
    if (left <= 0)
    {
        action();
        return;
    }
    juce::Timer::callAfterDelay ((int) left, [deadlineMs, action = std::move (action)]
    {
        callAtDeadline (deadlineMs, action);
    });
}
} // namespace

void markButtonsRecursively (juce::Component& root)
{
    if (auto* button = dynamic_cast<juce::Button*> (&root))
        button->setTriggeredOnMouseDown (true);
    for (auto* child : root.getChildren())
        markButtonsRecursively (*child);
}

MainComponent::MainComponent()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    // Its gradients cover it whole: nothing beneath is drawn for it.
    setOpaque (true);

    // The theme comes before any panel, so every panel is built in it.
    vxm::settings::restoreLook();

    // Panels.
    deck1Panel = std::make_unique<PlayerPanel> (engine.deck1Player, "DECK 1", engine.mainDelay, engine.reverb,
                                                engine.tapeStop[0], engine.spinRewind[0], engine.filterSweep[0]);
    deck2Panel = std::make_unique<PlayerPanel> (engine.deck2Player, "DECK 2", engine.mainDelay, engine.reverb,
                                                engine.tapeStop[1], engine.spinRewind[1], engine.filterSweep[1]);
    deckContainer = std::make_unique<DeckContainer> (deck1Panel.get(), deck2Panel.get());
    eqPanel = std::make_unique<EQPanel> (engine.eq);
    reverbPanel = std::make_unique<ReverbPanel> (engine.reverb);
    delayPanel = std::make_unique<DelayPanel> (engine.mainDelay, engine.bpmSync);
    samplePadPanel = std::make_unique<SamplePadPanel> (engine.samplePlayer);
    crossoverPanel = std::make_unique<CrossoverPanel> (engine.crossover);
    sirenPanel = std::make_unique<SirenPanel> (engine.siren, engine);
    // The four quick slots hold their sounds from the start, as after a reset.
    sirenPanel->initDefaultSlots();
    playlistPanel = std::make_unique<PlaylistPanel> (engine.deck1Player, engine.deck2Player);

    addAndMakeVisible (*deckContainer);
    addAndMakeVisible (*eqPanel);
    addAndMakeVisible (*reverbPanel);
    addAndMakeVisible (*delayPanel);

    wireEffectPanels();

    addAndMakeVisible (*samplePadPanel);
    addAndMakeVisible (*crossoverPanel);
    addAndMakeVisible (*playlistPanel);
    addAndMakeVisible (*sirenPanel);

    wireDecks();
    wireEngine();
    wireDubGestures();
    wirePlaylist();
    playlistForCompact = playlistPanel.get();

    setUpHeader();
    setUpSessions();
    setUpDrawersMenusAndKeys();

    loadSavedSamplePads();
    setUpMidi();

    logoImage = makeHeaderLogo();
    addAndMakeVisible (logoLink);
    logoLink.setTooltip (logoTooltip());
    logoLink.onClick = []
    {
        const auto address = productWebAddress();
        if (address.isNotEmpty() && openWebPage)
            openWebPage (address);
    };

    setSize (1440, 800);
    setWantsKeyboardFocus (true);
    deck1Panel->selected = true;
    deck1Panel->repaint();

    startTimer (heartbeatPeriodMs);

    // No click reaches the window until the start-up settles.
    setInterceptsMouseClicks (false, false);
    scheduleDeferredActions();

    markButtonsRecursively (*this);
}

MainComponent::~MainComponent()
{
    // No controller or key reaches a panel that is going.
    midiMapper.shutDown();

    // The compact player holds the playlist and deck 1's panel; it goes first.
    compactPlayer.reset();
    // Nothing from outside may reach this component once it starts going.
    removeKeyListener (&keyForwarder);
    removeGlobalMouseListeners();

    // Remember the device for the next start: the one that last ran, at the
    // rate and buffer size it ran with. A device that stopped under the engine
    // reads 0 for both, and one that never ran leaves the file as it was.
    engine.rememberRunningOutput();
    if (const auto& ran = engine.lastRunningOutput(); ran.name.isNotEmpty())
    {
        const auto name = ran.name;
        const auto rate = ran.setup.sampleRate;
        const auto size = ran.setup.bufferSize;
        vxm::settings::update ([&] (juce::XmlElement& xml)
        {
            xml.setAttribute ("audioOutputDevice", name);
            xml.setAttribute ("audioSampleRate", rate);
            xml.setAttribute ("audioBufferSize", size);
        });
    }

    // A master take still running is finished, not lost.
    if (engine.masterRecorder.isRecording())
        engine.stopMasterRecording();

    stopTimer();

    // Nothing may keep pointing at our look-and-feel once it is gone.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

//==============================================================================
// Wiring: one place per group; each row fills a panel's callback member.

void MainComponent::wireEffectPanels()
{
    // Delay, reverb, EQ, sample pad, siren and crossover panel hooks.
    wirePanelHooks();
}

void MainComponent::wireDecks()
{
    // Deck panel hooks: transport, selection, effects, pads and inputs.
    for (auto* deck : { deck1Panel.get(), deck2Panel.get() })
    {
        deck->samplePlayer = &engine.samplePlayer;
        deck->refreshSamplePadButtons();
    }

    wirePads();
    wireTransport();
    wireDeckEffects();
    wireDeckHooks();
}

void MainComponent::wireEngine()
{
    // Nothing listens to the players' change broadcasts.
    engine.deck1Player.onChange = [] {};
    engine.deck2Player.onChange = [] {};

    // Files the engine loads by its own paths are shown on their decks.
    juce::Component::SafePointer<MainComponent> safe (this);
    engine.onDeckFileLoaded[0] = [safe] (const juce::File& file)
    {
        if (safe != nullptr)
            safe->deck1Panel->setLoadedFileName (file);
    };
    engine.onDeckFileLoaded[1] = [safe] (const juce::File& file)
    {
        if (safe != nullptr)
            safe->deck2Panel->setLoadedFileName (file);
    };
}

void MainComponent::scheduleDeferredActions()
{
    juce::Component::SafePointer<MainComponent> safe (this);
    const auto now = juce::Time::getMillisecondCounter();
    callAtDeadline (now + (juce::uint32) clickDelayMs, [safe]
    {
        if (safe != nullptr)
            safe->setInterceptsMouseClicks (true, true);
    });
    callAtDeadline (now + (juce::uint32) focusDelayMs, [safe]
    {
        if (safe != nullptr && safe->isShowing())
            safe->grabKeyboardFocus();
    });
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, tooltipDelayMs);
}

//==============================================================================
void MainComponent::applyDeckLayout()
{
    deckContainer->singleDeck = singleDeckView;
    deckContainer->resized();
    deckContainer->repaint();

    deck1Panel->showCueButton = ! singleDeckView;
    deck1Panel->resized();
    deck2Panel->showCueButton = true;
    deck2Panel->resized();

    if (radio.radioOn && radio.radioSwitchPending)
    {
        showStationUnavailable();
    }
    else if (radio.radioOn)
    {
        juce::String name, page;
        {
            const juce::ScopedLock sl (engine.radio.lock);
            name = engine.radio.stationName;
            page = engine.radio.pageUrl;
        }
        deck1Panel->setRadioMode (true, name, page, radio.station (radio.radioStation).marquee);
    }
    else
    {
        deck1Panel->setRadioMode (false, {}, {}, {});
    }

    resized();
    repaint();
}

void MainComponent::timerCallback()
{
    heartbeat();
}

