/*
 * Registers the limiter, EQ, microphone, sample pad, playlist and deck view rows with the MIDI
 * mapper. A setter turns a controller value of nominally 0..1 into the unit of its target, and the
 * getter of a continuous row applies the inverse; rows that merely fire an action read as 0.
 * Limiter and EQ settings are stored in the engine first and the panel is refreshed from there,
 * while limiter modes and playlist rows work through their panel and do nothing without it. Small
 * helper lambdas build groups of similar rows, and the registered callbacks capture what they need
 * by copy.
 */
#include "main/MainComponent.h"

#include <cmath>

// EQ, limiter, mic, sample pad, playlist and view rows.
// Panels are looked up when a row runs: the limiter panel and the playlist
// drawer only exist once the performer has opened them.

namespace
{
// A band with less than 0.05 dB of boost or cut counts as flat in the band on/off row below.
constexpr float flatGainDb = 0.05f;

float unit (float v) noexcept
{
    // Used mostly in getters, where a setting made elsewhere may lie outside the span a controller
    // can reach; such a value reads as 0 or 1.
    return juce::jlimit (0.0f, 1.0f, v);
}

using vxm::midi::onOff;
} // namespace

void MainComponent::registerMixerMidiParams()
{
    juce::Component::SafePointer<MainComponent> safe (this);
    auto& mapper = midiMapper;

    //==========================================================================
    // Limiter. The continuous rows write the limiter and refresh its panel;
    // the mode rows press the panel's buttons and need the panel.
    const auto refreshLimiter = [] (MainComponent& m)
    {
        // The helper takes a reference, so a caller has to test its safe pointer before calling.
        // The setting must be stored before this runs, or the panel would show the old one.
        if (m.limiterPanelView != nullptr)
            m.limiterPanelView->refreshFromEngine();
    };

    mapper.registerParam ("limiter_on", "Limiter On/Off",
        [safe, refreshLimiter] (float x)
        {
            if (safe == nullptr)
                return;
            safe->engine.limiter.enabled.store (x > 0.5f);
            refreshLimiter (*safe);
        },
        [safe] { return safe != nullptr && safe->engine.limiter.enabled.load() ? 1.0f : 0.0f; },
        true, false);

    struct ModeRow
    {
        const char* id;
        const char* name;
        // A pointer to member names the button without needing a panel, so the table can be built
        // before one exists and is applied to whichever panel is there when the row runs.
        juce::TextButton MasterLimiterPanel::*button;
    };
    const ModeRow modes[] {
        { "limiter_soft", "Limiter Knee: SOFT", &MasterLimiterPanel::softButton },
        { "limiter_medium", "Limiter Knee: MEDIUM", &MasterLimiterPanel::mediumButton },
        { "limiter_hard", "Limiter Knee: HARD", &MasterLimiterPanel::hardButton },
    };
    for (const auto& mode : modes)
    {
        // Copied out of the table, because the table is gone when this function returns while the
        // callbacks stay registered.
        const auto button = mode.button;
        mapper.registerParam (mode.id, mode.name,
            [safe, button] (float x)
            {
                // A mode is left only by choosing another one.
                if (x <= 0.5f || safe == nullptr || safe->limiterPanelView == nullptr)
                    return;
                (safe->limiterPanelView->*button).setToggleState (true, juce::sendNotificationSync);
            },
            [safe, button]
            {
                // Without a panel all three knee rows read as off, since the choice is read from
                // the buttons and not from the limiter.
                return safe != nullptr && safe->limiterPanelView != nullptr
                               && (safe->limiterPanelView->*button).getToggleState()
                           ? 1.0f
                           : 0.0f;
            },
            true, false);
    }

    mapper.registerParam ("limiter_ceiling", "Limiter Ceiling",
        [safe, refreshLimiter] (float x)
        {
            if (safe == nullptr)
                return;
            // The ceiling runs from 0.5 to 1: an input of 0.5 stores 0.75, and the getter turns
            // that back into (0.75 - 0.5) * 2 = 0.5.
            safe->engine.limiter.ceiling.store (0.5f * x + 0.5f);
            refreshLimiter (*safe);
        },
        [safe] { return safe == nullptr ? 0.0f : unit ((safe->engine.limiter.ceiling.load() - 0.5f) * 2.0f); },
        false, false);

    mapper.registerParam ("limiter_attack", "Limiter Attack",
        [safe, refreshLimiter] (float x)
        {
            if (safe == nullptr)
                return;
            // Linear over 0.1 to 50 ms: 0.5 gives 49.9 * 0.5 + 0.1 = 25.05 ms. The lower limit
            // keeps the time above zero even for a negative input.
            safe->engine.limiter.setAttackMs (juce::jlimit (0.1f, 50.0f, 49.9f * x + 0.1f));
            refreshLimiter (*safe);
        },
        [safe] { return safe == nullptr ? 0.0f : unit ((safe->engine.limiter.attackMs.load() - 0.1f) / 49.9f); },
        false, false);

    // Linear over 10 to 1000 ms: 0.5 sets 990 * 0.5 + 10 = 505 ms, which reads back as (505 - 10)
    // / 990 = 0.5.
    mapper.registerParam ("limiter_release", "Limiter Release",
        [safe, refreshLimiter] (float x)
        {
            if (safe == nullptr)
                return;
            // The limiter works out its per-sample release factor from the rate.
            safe->engine.limiter.setReleaseMs (juce::jlimit (10.0f, 1000.0f, 990.0f * x + 10.0f));
            refreshLimiter (*safe);
        },
        [safe] { return safe == nullptr ? 0.0f : unit ((safe->engine.limiter.releaseMs.load() - 10.0f) / 990.0f); },
        false, false);

    //==========================================================================
    // EQ: written straight into the processor, then the panel is brought in line.
    const auto refreshEq = [] (MainComponent& m)
    {
        if (m.eqPanel != nullptr)
            m.eqPanel->updateFromProcessor();
    };

    mapper.registerParam ("eq_on", "EQ On/Off",
        [safe, refreshEq] (float x)
        {
            if (safe == nullptr)
                return;
            safe->engine.eq.enabled.store (x > 0.5f);
            refreshEq (*safe);
        },
        [safe] { return safe != nullptr && safe->engine.eq.enabled.load() ? 1.0f : 0.0f; },
        true, false);

    for (int i = 0; i < EQProcessor::numParametric; ++i)
    {
        // Labels count from 1 and ids from 0, so "eq_gain_0" is shown as "EQ Band 1 Gain".
        const juce::String n (i + 1), index (i);
        const auto band = [safe, i]() -> EqBand* { return safe == nullptr ? nullptr : &safe->engine.eq.bands[(size_t) i]; };
        // Stores one field of band i, then designs the band again.
        const auto redesign = [safe, i, refreshEq] (float EqBand::*field, float value)
        {
            if (safe == nullptr)
                return;
            auto& eq = safe->engine.eq;
            // The field goes in before the coefficients are made, so that the new design can use
            // it, and the panel is refreshed last, when the band is complete.
            eq.bands[(size_t) i].*field = value;
            eq.makeParametricCoefficients (i);
            refreshEq (*safe);
        };

        // Spans -12 to +12 dB with flat in the middle: 0.75 gives 24 * 0.75 - 12 = 6 dB.
        mapper.registerParam ("eq_gain_" + index, "EQ Band " + n + " Gain",
            [redesign] (float x) { redesign (&EqBand::gainDb, 24.0f * x - 12.0f); },
            [band] { auto* b = band(); return b == nullptr ? 0.0f : unit ((b->gainDb + 12.0f) / 24.0f); },
            false, false);

        // Three decades from 20 Hz to 20 kHz on a log scale: 0.5 gives 20 * sqrt (1000), about 632
        // Hz. The getter takes the logarithm to the same base to get x back.
        mapper.registerParam ("eq_freq_" + index, "EQ Band " + n + " Freq",
            [redesign] (float x) { redesign (&EqBand::freqHz, 20.0f * std::pow (1000.0f, x)); },
            [band]
            {
                auto* b = band();
                // The negated comparison catches NaN along with zero and negative frequencies,
                // none of which has a usable logarithm.
                return b == nullptr || ! (b->freqHz > 0.0f) ? 0.0f : unit (std::log (b->freqHz / 20.0f) / std::log (1000.0f));
            },
            false, false);

        // Linear from 0.1 to 10, so 0.5 sets a Q of 5.05; the offset of 0.1 keeps Q above zero at
        // the bottom of the travel.
        mapper.registerParam ("eq_q_" + index, "EQ Band " + n + " Q",
            [redesign] (float x) { redesign (&EqBand::q, 9.9f * x + 0.1f); },
            [band] { auto* b = band(); return b == nullptr ? 0.0f : unit ((b->q - 0.1f) / 9.9f); },
            false, false);

        mapper.registerParam ("eq_ben_" + index, "EQ Band " + n + " On/Off",
            [safe, i, refreshEq] (float x)
            {
                if (safe == nullptr)
                    return;
                auto& eq = safe->engine.eq;
                auto& b = eq.bands[(size_t) i];
                const bool on = x > 0.5f;
                // The switch is kept apart from the active flag: a band switched on at 0 dB is
                // enabled, and its row lit, yet it stays inactive. The size of the gain is
                // compared without its sign, so a cut of -3 dB makes a band active just as a boost
                // does.
                b.enabled = on;
                // A flat band costs the audio thread nothing, switched on or not.
                eq.active[(size_t) i].store (on && std::abs (b.gainDb) >= flatGainDb);
                refreshEq (*safe);
            },
            [band] { auto* b = band(); return b != nullptr && b->enabled ? 1.0f : 0.0f; },
            true, false);
    }

    for (int g = 0; g < EQProcessor::numGraphic; ++g)
    {
        // The cast drops any fraction for the label; the id is built from the band number instead
        // and does not depend on the frequency table.
        const auto hz = juce::String ((int) graphicEqFrequencies[(size_t) g]);
        mapper.registerParam ("eq_geq_" + juce::String (g), "EQ Graphic " + hz + "Hz",
            [safe, g, refreshEq] (float x)
            {
                if (safe == nullptr)
                    return;
                auto& eq = safe->engine.eq;
                // Same -12 to +12 dB span as the parametric gains. The gain is stored before the
                // coefficients are made again, for band g alone.
                eq.graphicGains[(size_t) g] = 24.0f * x - 12.0f;
                eq.makeGraphicCoefficients (g);
                refreshEq (*safe);
            },
            [safe, g] { return safe == nullptr ? 0.0f : unit ((safe->engine.eq.graphicGains[(size_t) g] + 12.0f) / 24.0f); },
            false, false);
    }

    //==========================================================================
    // Microphone.
    mapper.registerParam ("mic_gain", "Mic Gain",
        [safe] (float x)
        {
            // The gain reaches 4, so unity sits at a quarter of the travel: 0.25 stores 1.0, and
            // the getter multiplies by 0.25 to return it.
            if (safe != nullptr)
                safe->engine.inputs.micGain.store (juce::jlimit (0.0f, 4.0f, 4.0f * x));
        },
        [safe] { return safe == nullptr ? 0.0f : unit (safe->engine.inputs.micGain.load() * 0.25f); },
        false, false);

    mapper.registerParam ("mic_mute", "Mic Mute (toggle)",
        [safe] (float x)
        {
            if (safe != nullptr)
                safe->engine.inputs.micMute.store (x > 0.5f);
        },
        [safe] { return safe != nullptr && safe->engine.inputs.micMute.load() ? 1.0f : 0.0f; },
        true, false);

    mapper.registerParam ("mic_on", "Mic On/Off",
        [safe] (float x)
        {
            // Asks the engine instead of storing micOn here, since the input has to start as well;
            // whether it did is what the getter reports.
            if (safe != nullptr)
                safe->engine.setMicEnabled (x > 0.5f);
        },
        [safe]
        {
            // Lit only when the input really runs: no device, a failed one or
            // a refused permission leave it dark, and the next press tries again.
            if (safe == nullptr)
                return 0.0f;
            const auto& in = safe->engine.inputs;
            return onOff (in.micOn.load() && in.inputRunning.load());
        },
        true, false);

    //==========================================================================
    // Sample pads.
    for (int i = 0; i < SamplePlayer::numPads; ++i)
    {
        // Pad ids count from 1, unlike the EQ ids: "sample_1" starts pad 0.
        const juce::String n (i + 1);
        mapper.registerParam ("sample_" + n, "Sample Pad " + n,
            [safe, i] (float x)
            {
                // An empty pad ignores the press; a sounding one starts over
                // (the audio thread takes the request and plays from 0).
                if (x > 0.5f && safe != nullptr)
                    safe->engine.samplePlayer.startPad (i);
            },
            [] { return 0.0f; },
            true, false);
    }

    const auto padKnobsTo = [] (MainComponent& m, std::unique_ptr<KnobComponent> PlayerPanel::*knob, float x)
    {
        // Both decks have this knob, so both are moved to keep them in agreement. Their listeners
        // are told later, from the message queue.
        for (auto* panel : { m.deck1Panel.get(), m.deck2Panel.get() })
            if (panel != nullptr && (panel->*knob) != nullptr)
                (panel->*knob)->slider.setValue (x, juce::sendNotificationAsync);
    };

    mapper.registerParam ("sample_vol", "Sample Master Volume",
        [safe, padKnobsTo] (float x)
        {
            if (safe == nullptr)
                return;
            // Stored directly as well as through the knobs, so the volume changes at once and also
            // when neither deck panel exists.
            safe->engine.samplePlayer.volume.store (unit (x));
            padKnobsTo (*safe, &PlayerPanel::padVolumeKnob, x);
        },
        [safe] { return safe == nullptr ? 0.0f : safe->engine.samplePlayer.volume.load(); },
        false, false);

    mapper.registerParam ("sample_delay", "Sample Delay Send",
        [safe, padKnobsTo] (float x)
        {
            if (safe == nullptr)
                return;
            safe->engine.padDelaySend.store (unit (x));
            padKnobsTo (*safe, &PlayerPanel::padDelaySendKnob, x);
        },
        [safe] { return safe == nullptr ? 0.0f : safe->engine.padDelaySend.load(); },
        false, false);

    //==========================================================================
    // Playlist. Rows are the table's visible rows (after the search filter).
    const auto playlistOf = [safe]() -> PlaylistPanel* { return safe == nullptr ? nullptr : safe->playlistPanel.get(); };
    const auto lowestSelected = [] (PlaylistPanel& p)
    {
        // JUCE keeps the selected rows in ascending order, so index 0 gives the lowest row of a
        // multiple selection. -1 stands for no selection, and callers have to test for it.
        return p.table.getNumSelectedRows() > 0 ? p.table.getSelectedRow (0) : -1;
    };
    const auto selectRow = [] (PlaylistPanel& p, int row)
    {
        // The false lets the table scroll the row into view, and the true drops the earlier
        // selection so that one row remains.
        p.table.selectRow (row, false, true);
    };

    const auto action = [playlistOf] (const char* id, const char* name, std::function<void (PlaylistPanel&)> run,
                                      MidiMapper& m)
    {
        m.registerParam (id, name,
            [playlistOf, run] (float x)
            {
                // A button's release arrives as a low value and must not run the action a second
                // time. NaN passes this test, as it compares false.
                if (x <= 0.5f)
                    return;
                if (auto* p = playlistOf())
                    run (*p);
            },
            [] { return 0.0f; },
            true, false);
    };

    action ("pl_load_next", "Load Next Track to Idle Deck", [] (PlaylistPanel& p) { p.loadNextToIdleDeck(); }, mapper);

    const auto playButtonRow = [playlistOf] (const char* id, const char* name, juce::TextButton PlaylistPanel::*button,
                                             MidiMapper& m)
    {
        // These rows follow a button that stays lit, so unlike the one-shot actions they pass on
        // the release too and read the button's state back.
        m.registerParam (id, name,
            [playlistOf, button] (float x)
            {
                // The button acts only when its state changes: a lit deck is not restarted.
                if (auto* p = playlistOf())
                    (p->*button).setToggleState (x > 0.5f, juce::sendNotificationSync);
            },
            [playlistOf, button] { auto* p = playlistOf(); return p != nullptr && (p->*button).getToggleState() ? 1.0f : 0.0f; },
            true, false);
    };
    playButtonRow ("pl_play1", "Playlist: Play to Deck 1", &PlaylistPanel::play1Button, mapper);
    playButtonRow ("pl_play2", "Playlist: Play to Deck 2", &PlaylistPanel::play2Button, mapper);

    // triggerClick posts the click to the message queue, so the button's handler runs after this
    // callback has returned.
    action ("pl_playnext", "Playlist: Play Next", [] (PlaylistPanel& p) { p.playNextButton.triggerClick(); }, mapper);

    const auto loadSelected = [lowestSelected] (PlaylistPanel& p, int deck)
    {
        // The row on screen, translated through the search as LOAD 1 and LOAD 2 do.
        const int row = lowestSelected (p);
        // No selection gives -1, which must not reach trackForRow.
        if (row < 0)
            return;
        // Under a search, visible row 2 may be track 40, so a row number must not be passed to
        // loadToDeck. A negative track loads nothing.
        const int track = p.trackForRow (row);
        if (track >= 0)
            p.loadToDeck (track, deck, false);
    };
    action ("pl_load1", "Playlist: Load Selected to Deck 1", [loadSelected] (PlaylistPanel& p) { loadSelected (p, 0); }, mapper);
    action ("pl_load2", "Playlist: Load Selected to Deck 2", [loadSelected] (PlaylistPanel& p) { loadSelected (p, 1); }, mapper);
    action ("pl_drop1", "Playlist: Drop Selected to Deck 1 (vinyl)", [] (PlaylistPanel& p) { p.dropSelectedToDeck1(); },
            mapper);

    // The selection steps; with nothing selected each lands on row 0.
    const auto step = [lowestSelected, selectRow] (PlaylistPanel& p, int delta)
    {
        // An empty list has nothing to select, and it would turn the upper limit n - 1 below into
        // -1.
        const int n = p.getNumRows();
        if (n <= 0)
            return;
        const int lowest = lowestSelected (p);
        if (lowest < 0)
        {
            selectRow (p, 0);
            return;
        }
        // Stops at the ends instead of wrapping: with 10 rows, a step of 8 from row 5 lands on row
        // 9. A multiple selection steps from its lowest row, also on the way down, and shrinks to
        // the one row reached.
        selectRow (p, juce::jlimit (0, n - 1, lowest + delta));
    };
    const auto pageStep = [] (PlaylistPanel& p)
    {
        const int h = p.table.getRowHeight();
        // The number of whole rows that fit, less one: 300 pixels at 30 a row gives 9. The jmax
        // keeps the step at 1 or more in a very short table, and 8 stands in when the row height
        // is below one pixel, which also avoids dividing by zero.
        return h < 1 ? 8 : juce::jmax (2, p.table.getHeight() / h) - 1;
    };
    action ("pl_sel_up", "Playlist: Selection Up", [step] (PlaylistPanel& p) { step (p, -1); }, mapper);
    action ("pl_sel_down", "Playlist: Selection Down", [step] (PlaylistPanel& p) { step (p, 1); }, mapper);
    action ("pl_page_up", "Playlist: Page Up", [step, pageStep] (PlaylistPanel& p) { step (p, -pageStep (p)); }, mapper);
    action ("pl_page_down", "Playlist: Page Down", [step, pageStep] (PlaylistPanel& p) { step (p, pageStep (p)); },
            mapper);

    mapper.registerParam ("pl_scroll", "Playlist: Scroll Selection",
        [playlistOf, selectRow] (float x)
        {
            auto* p = playlistOf();
            if (p == nullptr)
                return;
            const int n = p->getNumRows();
            // NaN has to be refused before the cast to int below, which is undefined for it; the
            // limits alone would not catch it.
            if (n <= 0 || ! std::isfinite (x))
                return;
            // Limited before the cast, so values far outside 0..1 stay defined.
            const double wanted = juce::jlimit (0.0, (double) (n - 1), (double) (n - 1) * (double) x + 0.5);
            // The 0.5 added above makes the cast round to the nearest row: with 11 rows, 0.52
            // becomes 5.7 and picks row 5, while 0.56 becomes 6.1 and picks row 6.
            selectRow (*p, juce::jlimit (0, n - 1, (int) wanted));
        },
        [playlistOf, lowestSelected]
        {
            auto* p = playlistOf();
            if (p == nullptr)
                return 0.0f;
            const int n = p->getNumRows();
            const int lowest = lowestSelected (*p);
            // A single row would make n - 1 zero, so the division below needs at least two rows.
            if (n < 2 || lowest < 0)
                return 0.0f;
            // Row 5 of 11 reads 5 / 10 = 0.5, which the setter maps back to row 5.
            return unit ((float) lowest / (float) (n - 1));
        },
        false, false);

    //==========================================================================
    // View: what the header buttons do, with the button lit to match.
    mapper.registerParam ("view_1deck", "View: Single Deck",
        [safe] (float x)
        {
            // A release is ignored: this view is left by choosing the other one.
            if (x <= 0.5f || safe == nullptr)
                return;
            // The flag is set before the layout is applied, so the layout can go by the new
            // choice. The button is lit silently, so its own handler does not run on top of this.
            safe->singleDeckView = true;
            safe->oneDeckButton.setToggleState (true, juce::dontSendNotification);
            safe->applyDeckLayout();
        },
        [safe] { return safe != nullptr && safe->singleDeckView ? 1.0f : 0.0f; },
        true, false);

    mapper.registerParam ("view_2decks", "View: Two Decks",
        [safe] (float x)
        {
            if (x <= 0.5f || safe == nullptr)
                return;
            // Both view rows read this one flag, so exactly one of them is lit while the component
            // exists.
            safe->singleDeckView = false;
            safe->twoDecksButton.setToggleState (true, juce::dontSendNotification);
            safe->applyDeckLayout();
        },
        [safe] { return safe != nullptr && ! safe->singleDeckView ? 1.0f : 0.0f; },
        true, false);

    mapper.registerParam ("view_playlist", "View: Toggle Playlist",
        [safe] (float x)
        {
            if (safe == nullptr)
                return;
            const bool wanted = x > 0.5f;
            // A drawer that has not been created yet counts as closed.
            const bool open = safe->playlistDrawer != nullptr && safe->playlistDrawer->isOpen();
            // Called only when the drawer differs from the wanted state, so a controller repeating
            // the same value leaves it alone.
            if (open != wanted)
                safe->popOutPlaylist();
            // Done whether or not the drawer had to move, so a button that had fallen out of step
            // is corrected too.
            safe->playlistButton.setToggleState (wanted, juce::dontSendNotification);
        },
        [safe] { return safe != nullptr && safe->playlistDrawer != nullptr && safe->playlistDrawer->isOpen() ? 1.0f : 0.0f; },
        true, false);
}
