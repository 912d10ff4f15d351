/*
 * Checks that a row's setter, the state behind it and its getter agree, both for values scaled
 * from 0..1 into real units and for switches where 0.5 counts as off. Rows are called through
 * entry(), while key presses go through the mapper's timer callback with a faked keyboard. The
 * playlist tests extend the same fixture with generated tone files as tracks. Effects that are
 * posted, such as track loads and some knob moves, need the message loop pumped before they can be
 * checked.
 */
#include "panels/deck/DeckTestSupport.h"

#include "support/RealtimeGuard.h"

#include <cmath>

using namespace vxm::test;

// The EQ, limiter, mic, pad, playlist and view rows driven through the
// registry of a main component built without a window.
class RegistryMixer : public MainFixture
{
protected:
    MidiMapper& mapper() { return main->getMidiMapper(); }
    // An unknown identifier fails the test but still returns a usable entry, whose setter does
    // nothing and whose getter reads -1, so set and get have something to call. A found entry is
    // returned by reference into the mapper's map, so it must not be kept past a change that
    // removes the row.
    const MidiMapper::ParamEntry& entry (const juce::String& id)
    {
        const auto it = mapper().params.find (id);
        if (it == mapper().params.end())
        {
            ADD_FAILURE() << "not registered: " << id;
            static const MidiMapper::ParamEntry none { {}, [] (float) {}, [] { return -1.0f; }, false, false };
            return none;
        }
        return it->second;
    }
    void set (const juce::String& id, float x) { entry (id).setter (x); }
    float get (const juce::String& id) { return entry (id).getter(); }

    // A key held down and let go as the mapper's 16 ms polling sees it.
    void tapKey (int code)
    {
        // The three hooks stand in for the real focus and keyboard state and stay installed after
        // the call. The key hook therefore reads the keyDown member and holds its own copy of the
        // code; a reference to a local would dangle.
        mapper().environment.isForeground = [] { return true; };
        mapper().environment.isTextFieldFocused = [] { return false; };
        mapper().environment.isKeyDown = [this, code] (int c) { return c == code && keyDown; };
        keyDown = true;
        mapper().timerCallback();
        keyDown = false;
        // The second poll sees the key up. Without it the key would still count as held, and the
        // next tapKey would not be a new press.
        mapper().timerCallback();
    }
    bool keyDown = false;
    float benchmarkSink = 0.0f;

    MasterLimiterPanel& openLimiterPanel()
    {
        // This toggles the drawer, so call it once per test: a second call would toggle it again.
        // The check is an EXPECT because GoogleTest's ASSERT macros cannot be used in a function
        // that returns a value.
        main->toggleMasterDrawer();
        auto* panel = main->getLimiterPanel();
        EXPECT_NE (panel, nullptr);
        return *panel;
    }
};

//==============================================================================
TEST_F (RegistryMixer, EqRowsWriteTheProcessorAndThePanelFollows)
{
    auto& eq = engine().eq;
    auto& panel = *main->getEqPanel();
    // The stored value is read through a function, since it has to be fetched after the row is
    // set. The readBack field is separate from x because a panel limit can make the getter differ
    // from what was sent.
    struct Case
    {
        const char* id;
        float x;
        std::function<float()> stored;
        float expected;
        float readBack;
    };
    // Frequencies follow 20 * 1000^x Hz, so 0.5 gives 20 * sqrt(1000) = 632.456. Band 3 stops at
    // 250 Hz and reads back ln(12.5) / ln(1000), about 0.366, instead of the 1 that was sent.
    // Gains follow -12 + 24x dB, which puts graphic band 30 at -6 for 0.25.
    const Case cases[] {
        { "eq_freq_5", 0.5f, [&] { return eq.bands[5].freqHz; }, 632.456f, 0.5f },
        { "eq_freq_0", 0.0f, [&] { return eq.bands[0].freqHz; }, 20.0f, 0.0f },
        { "eq_freq_7", 1.0f, [&] { return eq.bands[7].freqHz; }, 20000.0f, 1.0f },
        // The panel holds each band to its own knob's span: BASS 2 ends at 250 Hz.
        { "eq_freq_3", 1.0f, [&] { return eq.bands[3].freqHz; }, 250.0f, (float) (std::log (12.5) / std::log (1000.0)) },
        { "eq_gain_0", 0.5f, [&] { return eq.bands[0].gainDb; }, 0.0f, 0.5f },
        { "eq_gain_7", 1.0f, [&] { return eq.bands[7].gainDb; }, 12.0f, 1.0f },
        { "eq_q_5", 1.0f, [&] { return eq.bands[5].q; }, 10.0f, 1.0f },
        { "eq_q_5", 0.0f, [&] { return eq.bands[5].q; }, 0.1f, 0.0f },
        { "eq_geq_30", 0.25f, [&] { return eq.graphicGains[30]; }, -6.0f, 0.25f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.x));
        set (c.id, c.x);
        // The tolerance is relative, 2 Hz at 20000 Hz, plus a fixed 1.0e-4 that still leaves some
        // room where the expected value is 0 dB.
        EXPECT_NEAR (c.stored(), c.expected, std::abs (c.expected) * 1.0e-4f + 1.0e-4f);
        EXPECT_NEAR (get (c.id), c.readBack, 1.0e-4f);
    }
    // At 20 kHz the stored frequency stays, and the panel shows what is stored.
    EXPECT_FLOAT_EQ ((float) panel.bands[7].freqSlider.getValue(), 20000.0f);
    EXPECT_FLOAT_EQ ((float) panel.bands[3].freqSlider.getValue(), eq.bands[3].freqHz);
    EXPECT_FLOAT_EQ ((float) panel.bands[7].gainSlider.getValue(), 12.0f);
    EXPECT_FLOAT_EQ ((float) panel.graphicSliders[30]->getValue(), -6.0f);

    // Graphic and parametric rows leave the mode alone.
    EXPECT_FALSE (eq.graphicMode);
    // Graphic bands are numbered after the parametric ones here, so graphic band 30 is
    // numParametric + 30.
    EXPECT_TRUE (eq.isBandActive (EQProcessor::numParametric + 30)) << "a cut graphic band sounds";
}

TEST_F (RegistryMixer, ABandSwitchedOnWhileFlatStaysInactive)
{
    auto& eq = engine().eq;
    auto& panel = *main->getEqPanel();
    // The band is switched off first, so that switching it on below is a change and not a repeat.
    set ("eq_ben_2", 0.0f);
    set ("eq_gain_2", 0.501f); // +0.024 dB
    ASSERT_LT (std::abs (eq.bands[2].gainDb), 0.05f);

    set ("eq_ben_2", 1.0f);
    EXPECT_TRUE (eq.bands[2].enabled);
    EXPECT_FALSE (eq.isBandActive (2)) << "under 0.05 dB the band costs nothing";
    EXPECT_EQ (get ("eq_ben_2"), 1.0f);
    EXPECT_TRUE (panel.bands[2].onButton.getToggleState());

    // A value of 0.75 is +6 dB, well past the 0.05 dB limit, so the enabled band now becomes
    // active without being switched again.
    set ("eq_gain_2", 0.75f);
    EXPECT_TRUE (eq.isBandActive (2));
    // The +6 dB stays in place, so the band can go inactive here through its switch alone.
    set ("eq_ben_2", 0.5f);
    EXPECT_FALSE (eq.bands[2].enabled) << "0.5 is off";
    EXPECT_FALSE (eq.isBandActive (2));
    EXPECT_EQ (get ("eq_ben_2"), 0.0f);

    set ("eq_on", 0.5f);
    EXPECT_FALSE (eq.enabled.load());
    EXPECT_FALSE (panel.powerButton.getToggleState());
    EXPECT_EQ (get ("eq_on"), 0.0f);
    // Just past the half is on: the switch needs more than 0.5, not a full 1.
    set ("eq_on", 0.51f);
    EXPECT_TRUE (eq.enabled.load());
    EXPECT_EQ (get ("eq_on"), 1.0f);
}

//==============================================================================
TEST_F (RegistryMixer, LimiterBeforeTheMasterDrawerEverOpened)
{
    auto& limiter = engine().limiter;
    ASSERT_EQ (main->getLimiterPanel(), nullptr);
    // Both values are kept because a mode sets ceiling and attack together; either one moving
    // would show that a mode got through without its button.
    const float ceiling = limiter.ceiling.load(), attack = limiter.attackMs.load();

    for (auto* id : { "limiter_soft", "limiter_medium", "limiter_hard" })
    {
        SCOPED_TRACE (id);
        set (id, 1.0f);
        EXPECT_EQ (get (id), 0.0f);
        EXPECT_EQ (limiter.ceiling.load(), ceiling) << "nothing to press";
        EXPECT_EQ (limiter.attackMs.load(), attack);
    }
    EXPECT_EQ (main->getLimiterPanel(), nullptr) << "a mode row never opens the drawer";

    set ("limiter_release", 0.5f);
    EXPECT_FLOAT_EQ (limiter.releaseMs.load(), 505.0f);
    // The release time becomes a per-sample decay, exp(-1 / samples), where 505 ms is 505 * rate *
    // 0.001 samples. Writing the time alone would leave the old coefficient running, so the row
    // has to update both.
    EXPECT_NEAR (limiter.releaseCoef.load(), std::exp (-1.0 / (505.0 * rate * 0.001)), 1.0e-6);
    EXPECT_NEAR (get ("limiter_release"), 0.5f, 1.0e-6f);

    // The ceiling is 0.5 + 0.5x, so 1.2 stores 1.1. Working back from 1.1 gives 1.2 again, but the
    // getter holds its answer to 1.
    set ("limiter_ceiling", 1.2f);
    EXPECT_FLOAT_EQ (limiter.ceiling.load(), 1.1f) << "the ceiling row does not clamp";
    EXPECT_EQ (get ("limiter_ceiling"), 1.0f);

    // Attack, unlike the ceiling, is held to its range: 2.0 ends at the same 50 ms as 1 would, and
    // 0 gives 0.1 ms.
    set ("limiter_attack", 2.0f);
    EXPECT_FLOAT_EQ (limiter.attackMs.load(), 50.0f);
    set ("limiter_attack", 0.0f);
    EXPECT_FLOAT_EQ (limiter.attackMs.load(), 0.1f);
    EXPECT_EQ (get ("limiter_attack"), 0.0f);

    set ("limiter_on", 0.5f);
    EXPECT_FALSE (limiter.enabled.load());
    EXPECT_EQ (get ("limiter_on"), 0.0f);
    set ("limiter_on", 1.0f);
    EXPECT_TRUE (limiter.enabled.load());
}

TEST_F (RegistryMixer, LimiterModesPressThePanelsButtons)
{
    auto& limiter = engine().limiter;
    auto& panel = openLimiterPanel();

    set ("limiter_soft", 1.0f);
    EXPECT_TRUE (panel.softButton.getToggleState());
    EXPECT_EQ (get ("limiter_soft"), 1.0f);
    EXPECT_FLOAT_EQ (limiter.ceiling.load(), 0.944f);

    set ("limiter_hard", 1.0f);
    EXPECT_FALSE (panel.softButton.getToggleState()) << "HARD switches SOFT off";
    EXPECT_TRUE (panel.hardButton.getToggleState());
    EXPECT_EQ (get ("limiter_soft"), 0.0f);
    EXPECT_FLOAT_EQ (limiter.ceiling.load(), 0.794f);
    EXPECT_FLOAT_EQ (limiter.attackMs.load(), 0.5f);
    EXPECT_FLOAT_EQ (limiter.releaseMs.load(), 60.0f);
    EXPECT_NEAR (limiter.releaseCoef.load(), std::exp (-1.0 / (60.0 * rate * 0.001)), 1.0e-6);
    EXPECT_FLOAT_EQ ((float) panel.ceilingSlider.getValue(), 0.794f);

    // Pressed again while lit, and off values: nothing changes.
    limiter.ceiling.store (0.9f);
    // HARD would store 0.794, so the 0.9 put in by hand survives only if the second press does not
    // run the button's handler.
    set ("limiter_hard", 1.0f);
    EXPECT_FLOAT_EQ (limiter.ceiling.load(), 0.9f);
    set ("limiter_hard", 0.5f);
    set ("limiter_hard", 0.0f);
    EXPECT_TRUE (panel.hardButton.getToggleState()) << "a mode is left only for another";

    // The continuous rows refresh the panel: a mode stays lit only while its
    // values run.
    set ("limiter_ceiling", 0.5f);
    // Half way is 0.5 + 0.5 * 0.5 = 0.75. That is no longer HARD's 0.794, so its light goes out
    // although attack and release still match.
    EXPECT_FLOAT_EQ ((float) panel.ceilingSlider.getValue(), 0.75f);
    EXPECT_FALSE (panel.hardButton.getToggleState());
    limiter.ceiling.store (0.794f);
    // The ceiling was put back in the engine without telling the panel. Setting this row refreshes
    // the panel, which finds HARD's three values again and lights the button.
    set ("limiter_on", 1.0f);
    EXPECT_TRUE (panel.hardButton.getToggleState());
    set ("limiter_on", 0.0f);
    EXPECT_FALSE (panel.limiterButton.getToggleState());
}

//==============================================================================
TEST_F (RegistryMixer, Microphone)
{
    auto& in = engine().inputs;
    // The gain is four times x after x is held to 0..1, so 0.25 is unity, -1 gives silence and 3
    // gives the same 4 as 1 does.
    const std::pair<float, float> gains[] { { 0.25f, 1.0f }, { 1.0f, 4.0f }, { 0.5f, 2.0f }, { -1.0f, 0.0f }, { 3.0f, 4.0f } };
    for (auto [x, gain] : gains)
    {
        set ("mic_gain", x);
        EXPECT_FLOAT_EQ (in.micGain.load(), gain) << x;
    }
    in.micGain.store (2.0f);
    EXPECT_FLOAT_EQ (get ("mic_gain"), 0.5f);

    // A key mutes on one press and unmutes on the next.
    mapper().keyMappings['m'] = "mic_mute";
    // A key on a switch row sends the opposite of what its getter reports, so the getter has to
    // follow the engine's mute for the second tap to undo the first.
    tapKey ('m');
    EXPECT_TRUE (in.micMute.load());
    EXPECT_EQ (get ("mic_mute"), 1.0f);
    tapKey ('m');
    EXPECT_FALSE (in.micMute.load());
    set ("mic_mute", 1.0f);
    set ("mic_mute", 0.5f);
    EXPECT_FALSE (in.micMute.load()) << "0.5 unmutes";

    // No input device chosen: switching on opens nothing and the light stays dark.
    set ("mic_on", 1.0f);
    EXPECT_FALSE (in.micOn.load());
    EXPECT_EQ (get ("mic_on"), 0.0f);
    // The flag is stored by hand because the row cannot switch on without a device, and switching
    // off needs something that is on.
    in.micOn.store (true);
    set ("mic_on", 0.5f);
    EXPECT_FALSE (in.micOn.load()) << "0.5 switches off";
}

//==============================================================================
TEST_F (RegistryMixer, PadMasterAndDelaySendMoveBothDecksKnobs)
{
    set ("sample_vol", 1.3f);
    EXPECT_EQ (engine().samplePlayer.volume.load(), 1.0f);
    EXPECT_EQ (get ("sample_vol"), 1.0f);
    // The engine has its value at once, but the knobs on the two decks follow through the message
    // loop, so they have to be waited for.
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        return deck (0).padVolumeKnob->slider.getValue() == deck (0).padVolumeKnob->slider.getMaximum()
            && deck (1).padVolumeKnob->slider.getValue() == deck (1).padVolumeKnob->slider.getMaximum();
    }));
    // The volume is read again after the knobs have moved, because their handlers write it a
    // second time and could change it.
    EXPECT_EQ (engine().samplePlayer.volume.load(), 1.0f) << "the knobs' handlers store the same";

    set ("sample_vol", -0.2f);
    EXPECT_EQ (engine().samplePlayer.volume.load(), 0.0f);

    set ("sample_delay", 0.3f);
    EXPECT_FLOAT_EQ (engine().padDelaySend.load(), 0.3f);
    EXPECT_FLOAT_EQ (get ("sample_delay"), 0.3f);
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        return std::abs (deck (0).padDelaySendKnob->slider.getValue() - 0.3) < 1.0e-3
            && std::abs (deck (1).padDelaySendKnob->slider.getValue() - 0.3) < 1.0e-3;
    }));
}

TEST_F (RegistryMixer, APadRowRestartsALoadedPadAndIgnoresAnEmptyOne)
{
    auto& pads = engine().samplePlayer;
    // The rows count pads from 1 and the player from 0, so sample_2 is pads[1].
    set ("sample_2", 1.0f);
    EXPECT_FALSE (pads.pads[1].playing.load()) << "an empty pad does nothing";

    // The tone lasts 3 s, long enough that the pad is still playing through every step below.
    ASSERT_TRUE (pads.loadFile (0, tone ("pad.wav", 330.0, 3.0)));
    set ("sample_1", 1.0f);
    renderPeak (0.5);
    const int later = pads.pads[0].position.load();
    // Half a second was rendered and 0.4 s is asked for, which leaves slack for rounding to whole
    // blocks and still puts the position far from the start.
    ASSERT_GT (later, (int) (0.4 * rate));

    set ("sample_1", 0.5f);
    renderPeak (0.01);
    // The position moved on from where it was; a restart would have put it near 0.
    EXPECT_GT (pads.pads[0].position.load(), later) << "0.5 fires nothing";

    set ("sample_1", 1.0f);
    EXPECT_TRUE (pads.pads[0].playing.load());
    renderPeak (0.005); // one block
    EXPECT_LE (pads.pads[0].position.load(), block) << "playback jumps to the start";
    EXPECT_EQ (get ("sample_1"), 0.0f) << "a key fires it on every press";
}

//==============================================================================
class RegistryPlaylist : public RegistryMixer
{
protected:
    RegistryPlaylist()
    {
        playlist().stopTicks();
    }
    PlaylistPanel& playlist() { return *main->getPlaylistPanel(); }

    // The numbers are padded to two digits, so t02 comes before t10 by name as well as by order of
    // adding. The ASSERT leaves this helper alone, and the calling test goes on after a failure.
    void addTracks (int count)
    {
        juce::StringArray paths;
        for (int i = 0; i < count; ++i)
            paths.add (tone ("t" + juce::String (i).paddedLeft ('0', 2) + ".wav", 220.0, 0.2).getFullPathName());
        playlist().addFiles (paths);
        ASSERT_EQ (playlist().getNumRows(), count);
    }
    // Anything but exactly one selected row gives -99, which no test expects, so an empty or
    // multiple selection cannot pass for row 0.
    int selected() { return playlist().table.getNumSelectedRows() == 1 ? playlist().table.getSelectedRow (0) : -99; }
};

TEST_F (RegistryPlaylist, SelectionStepsAndPages)
{
    for (auto* id : { "pl_sel_up", "pl_sel_down", "pl_page_up", "pl_page_down", "pl_scroll" })
        set (id, 1.0f); // an empty list: nothing to select
    EXPECT_EQ (playlist().table.getNumSelectedRows(), 0);

    addTracks (11);
    auto& table = playlist().table;
    // Row height and table size decide how far a page goes. At these sizes it is five rows: 0 to
    // 5, and 7 back to 2.
    table.setRowHeight (20);
    table.setSize (300, 130);

    struct Step
    {
        const char* id;
        float x;
        int from, to; // from -1: nothing selected
    };
    // With 11 rows the scroll row picks x * 10, rounded: 0.25 gives 2.5 and lands on 3, and 0.33
    // lands on 3 as well. Values outside 0..1 stop at the first or last row. With nothing
    // selected, a step in either direction starts at row 0.
    const Step steps[] {
        { "pl_sel_down", 1.0f, -1, 0 }, { "pl_sel_up", 1.0f, -1, 0 },    { "pl_sel_down", 1.0f, 3, 4 },
        { "pl_sel_down", 1.0f, 10, 10 }, { "pl_sel_up", 1.0f, 0, 0 },    { "pl_sel_up", 1.0f, 4, 3 },
        { "pl_sel_down", 0.5f, 3, 3 },  { "pl_page_down", 1.0f, 0, 5 },  { "pl_page_down", 1.0f, 8, 10 },
        { "pl_page_up", 1.0f, 7, 2 },   { "pl_page_up", 1.0f, 3, 0 },    { "pl_page_up", 1.0f, -1, 0 },
        { "pl_page_down", 0.5f, 3, 3 }, { "pl_scroll", 0.25f, 7, 3 },    { "pl_scroll", 0.375f, 0, 4 },
        { "pl_scroll", 0.33f, 0, 3 },   { "pl_scroll", -2.0f, 5, 0 },    { "pl_scroll", 1.5f, 5, 10 },
        { "pl_scroll", 0.5f, -1, 5 },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.id) + " at " + juce::String (s.x) + " from " + juce::String (s.from));
        if (s.from < 0)
            table.deselectAllRows();
        else
            table.selectRow (s.from);
        set (s.id, s.x);
        EXPECT_EQ (selected(), s.to);
    }

    // A short table pages one row at a time.
    table.setSize (300, 50);
    table.selectRow (2);
    set ("pl_page_down", 1.0f);
    EXPECT_EQ (selected(), 3);

    table.selectRow (5);
    // The getter is the selected row over the last one, 5 / 10. With no selection it reads 0, the
    // same as for row 0.
    EXPECT_FLOAT_EQ (get ("pl_scroll"), 0.5f);
    table.deselectAllRows();
    EXPECT_EQ (get ("pl_scroll"), 0.0f);
}

TEST_F (RegistryPlaylist, ScrollOnAOneRowList)
{
    addTracks (1);
    for (float x : { 0.0f, 0.7f, 1.0f })
    {
        set ("pl_scroll", x);
        EXPECT_EQ (selected(), 0);
        // With one row the last index is 0, so dividing by it has to be avoided; the getter
        // answers 0 instead.
        EXPECT_EQ (get ("pl_scroll"), 0.0f);
    }
}

TEST_F (RegistryPlaylist, LoadUnderASearchTakesTheTrackShownInTheRow)
{
    juce::StringArray paths;
    for (auto* name : { "alpha.wav", "brand.wav", "bravo.wav", "charlie.wav" })
        paths.add (tone (name, 220.0, 0.2).getFullPathName());
    playlist().addFiles (paths);
    // The search leaves brand and bravo, so shown row 1 is track 2, while track 1 is brand. Using
    // the row number as a track number would load the wrong file in both loads below.
    playlist().searchBox.setText ("bra", true);
    // The filter is applied some time after the text is set, so rows must not be selected before
    // the list has shrunk.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return playlist().getNumRows() == 2; }));
    ASSERT_EQ (playlist().trackForRow (1), 2);

    set ("pl_load2", 1.0f);
    set ("pl_load1", 1.0f);
    // Loads arrive late, so a check that nothing loaded means something only after they have had
    // time to arrive.
    pumpMessages (100);
    EXPECT_TRUE (engine().deckPlayer (0).getCurrentFile() == juce::File()) << "nothing selected: nothing loads";

    playlist().table.selectRow (1);
    set ("pl_load1", 0.5f);
    pumpMessages (100);
    EXPECT_TRUE (engine().deckPlayer (0).getCurrentFile() == juce::File());

    set ("pl_load1", 1.0f);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return engine().deckPlayer (0).getCurrentFile().getFileName() == "bravo.wav"; }))
        << engine().deckPlayer (0).getCurrentFile().getFileName();

    playlist().table.selectRow (0);
    set ("pl_load2", 1.0f);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return engine().deckPlayer (1).getCurrentFile().getFileName() == "brand.wav"; }));
    EXPECT_EQ (get ("pl_load1"), 0.0f);
}

TEST_F (RegistryPlaylist, PlayButtonsActOnlyOnAChangeAndPlayNextIsPosted)
{
    auto& pl = playlist();
    int plays = 0, stops = 0, next = 0;
    // Counters replace the panel's callbacks, so no deck really starts or stops and a press of the
    // button shows as one count.
    pl.onPlayDeck2 = [&] { ++plays; };
    pl.onStopDeck2 = [&] { ++stops; };
    pl.onPlayNext = [&] { ++next; };

    set ("pl_play2", 1.0f);
    EXPECT_EQ (plays, 1);
    EXPECT_EQ (get ("pl_play2"), 1.0f);
    set ("pl_play2", 1.0f);
    EXPECT_EQ (plays, 1) << "a lit deck is not started again";
    set ("pl_play2", 0.5f);
    EXPECT_EQ (stops, 1) << "0.5 stops it through its button";
    EXPECT_EQ (get ("pl_play2"), 0.0f);
    set ("pl_play2", 0.0f);
    EXPECT_EQ (stops, 1);

    set ("pl_playnext", 0.5f);
    set ("pl_playnext", 1.0f);
    EXPECT_EQ (next, 0) << "the click is posted";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return next == 1; }));
    // The extra wait would catch a second click, for instance one posted by the 0.5 above.
    pumpMessages (50);
    EXPECT_EQ (next, 1);
    EXPECT_EQ (get ("pl_playnext"), 0.0f);
}

TEST_F (RegistryPlaylist, DropAndLoadNextGoThroughThePanel)
{
    addTracks (3);
    juce::File dropped;
    playlist().onDropToDeck1 = [&] (const juce::File& f) { dropped = f; };
    set ("pl_drop1", 1.0f);
    EXPECT_EQ (dropped, juce::File()) << "nothing selected";
    playlist().table.selectRow (2);
    set ("pl_drop1", 0.5f);
    EXPECT_EQ (dropped, juce::File());
    set ("pl_drop1", 1.0f);
    // Tracks are numbered from 0, so selected row 2 is t02.wav.
    EXPECT_EQ (dropped.getFileName(), "t02.wav");

    set ("pl_load_next", 0.5f);
    pumpMessages (100);
    EXPECT_TRUE (engine().deckPlayer (0).getCurrentFile() == juce::File());
    set ("pl_load_next", 1.0f);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return engine().deckPlayer (0).getCurrentFile() != juce::File(); }));
}

//==============================================================================
TEST_F (RegistryMixer, ViewRowsSwitchTheDeckViewAndLightTheHeader)
{
    auto& one = *dynamic_cast<juce::Button*> (main->getHeaderControl ("1 DECK"));
    auto& two = *dynamic_cast<juce::Button*> (main->getHeaderControl ("2 DECKS"));
    EXPECT_EQ (get ("view_1deck"), 1.0f) << "the window opens on one deck";
    EXPECT_EQ (get ("view_2decks"), 0.0f);

    // The view starts on one deck, so 0.5 on this row must not switch to two.
    set ("view_2decks", 0.5f);
    EXPECT_TRUE (main->singleDeckView);
    set ("view_2decks", 1.0f);
    EXPECT_FALSE (main->singleDeckView);
    EXPECT_TRUE (two.getToggleState());
    EXPECT_FALSE (one.getToggleState()) << "one radio group";
    EXPECT_TRUE (main->getDeck2Panel()->isVisible());
    EXPECT_EQ (get ("view_2decks"), 1.0f);

    // A key on "view_2decks" in the two-deck view passes 0: nothing changes.
    mapper().keyMappings['2'] = "view_2decks";
    tapKey ('2');
    EXPECT_FALSE (main->singleDeckView);

    // The two-deck view is showing, so this row reads 0 and the key sends 1.
    mapper().keyMappings['1'] = "view_1deck";
    tapKey ('1');
    EXPECT_TRUE (main->singleDeckView);
    EXPECT_TRUE (one.getToggleState());
    EXPECT_FALSE (two.getToggleState());
    EXPECT_FALSE (main->getDeck2Panel()->isVisible());
}

TEST_F (RegistryMixer, ViewPlaylistCreatesTheDrawerAndAKeyTogglesIt)
{
    auto& button = main->getPlaylistButton();
    EXPECT_EQ (get ("view_playlist"), 0.0f);
    // The button is lit without a notification, so its handler does not run and open the drawer;
    // the test then has a light to see go out.
    button.setToggleState (true, juce::dontSendNotification);
    set ("view_playlist", 0.3f);
    EXPECT_EQ (main->getPlaylistDrawer(), nullptr) << "off makes no drawer";
    EXPECT_FALSE (button.getToggleState()) << "it only darkens the button";

    set ("view_playlist", 1.0f);
    ASSERT_NE (main->getPlaylistDrawer(), nullptr);
    EXPECT_TRUE (main->getPlaylistDrawer()->isOpen());
    EXPECT_TRUE (button.getToggleState());
    set ("view_playlist", 1.0f);
    EXPECT_TRUE (main->getPlaylistDrawer()->isOpen()) << "open stays open";

    set ("view_playlist", 0.5f);
    EXPECT_FALSE (main->getPlaylistDrawer()->isOpen());
    EXPECT_FALSE (button.getToggleState());

    mapper().keyMappings['p'] = "view_playlist";
    // The drawer is closed when the loop starts, so the first tap opens it. The getter has to
    // follow each change, or the key would send the same value twice.
    for (bool open : { true, false, true, false })
    {
        pumpMessages (50);
        tapKey ('p');
        EXPECT_EQ (main->getPlaylistDrawer()->isOpen(), open);
        EXPECT_EQ (button.getToggleState(), open);
    }
}

// At exactly 0.5 the switches go off and the actions do nothing.
TEST_F (RegistryPlaylist, HalfIsOffForEverySwitchAndNothingForEveryAction)
{
    // Three tracks with the middle one selected give the actions something to do: a step would
    // move the selection either way, and a load would fill a deck.
    addTracks (3);
    playlist().table.selectRow (1);
    // These are switched on in the engine first, so that 0.5 has to turn them off and does not
    // just find them off.
    engine().inputs.micMute.store (true);
    engine().eq.enabled.store (true);
    engine().limiter.enabled.store (true);
    for (auto* id : { "mic_mute", "mic_on", "eq_on", "limiter_on", "eq_ben_0" })
    {
        set (id, 0.5f);
        EXPECT_EQ (get (id), 0.0f) << id;
    }
    for (auto* id : { "sample_1", "pl_load_next", "pl_playnext", "pl_load1", "pl_load2", "pl_drop1", "pl_sel_up",
                      "pl_sel_down", "pl_page_up", "pl_page_down", "view_1deck", "view_2decks" })
        set (id, 0.5f);
    // Clicks and loads are posted, so an action wrongly fired by 0.5 gets time to take effect
    // before the checks.
    pumpMessages (100);
    EXPECT_EQ (selected(), 1);
    EXPECT_TRUE (main->singleDeckView);
    EXPECT_TRUE (engine().deckPlayer (0).getCurrentFile() == juce::File());
    EXPECT_TRUE (engine().deckPlayer (1).getCurrentFile() == juce::File());
}

// The lights read every getter each 16 ms: none may allocate or lock.
TEST_F (RegistryPlaylist, GettersAllocateNothing)
{
    addTracks (3);
    playlist().table.selectRow (1);
    // The limiter panel and the popped-out playlist are set up first, so the getters are measured
    // with those parts present and not on their fallbacks.
    main->toggleMasterDrawer();
    main->popOutPlaylist();
    ASSERT_NE (main->getLimiterPanel(), nullptr);

    for (const auto& [id, e] : mapper().params)
    {
        // A new guard for each row starts its counts afresh, so a failure names the row that
        // caused it.
        RealtimeGuard guard;
        // The sum goes into a member, so the getter's result is used and the call is not dropped
        // as having no effect.
        benchmarkSink += e.getter();
        EXPECT_EQ (guard.allocations(), 0u) << id;
        EXPECT_EQ (guard.locks(), 0u) << id;
    }
}
