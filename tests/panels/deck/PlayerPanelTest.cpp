/*
 * Builds a whole PlayerPanel on an EngineHarness, without a window, and pins down what it shows
 * and how it answers. LoneDeck makes the panel, and every test but the time format one makes its
 * own. The first test walks the panel's children against the childRows table, with kindOf and
 * captionOf turning each component into comparable strings. The others call the panel or its
 * buttons directly and read their members back. Engine changes show up only after the message loop
 * has run.
 */
#include "look/LookTestSupport.h"
#include "panels/deck/PlayerPanel.h"
#include "support/EngineHarness.h"
#include "support/PlayerHelpers.h"

#include <gtest/gtest.h>

using namespace vxm::test;

namespace
{
// A deck panel alone on an engine's objects.
struct LoneDeck
{
    // The index picks the deck player, tape stop, spin rewind and filter sweep, while the main
    // delay and the reverb are the same objects whichever deck is built. The initialiser reaches
    // through harness, so harness has to be declared before panel.
    explicit LoneDeck (int index, const juce::String& name)
        : panel (harness->deckPlayer (index), name, harness->mainDelay, harness->reverb, harness->tapeStop[index],
                 harness->spinRewind[index], harness->filterSweep[index])
    {
    }

    // Declared first and therefore destroyed last, after the panel and the engine are gone.
    LookStateGuard look;
    // The comma expression calls setTheme (0) while the members are being initialised, which puts
    // the theme in place before harness and panel are built. The bool exists only to hold that
    // call, so moving it below panel would let the panel start under whatever theme was set
    // before.
    bool themed = (HalvaneLookAndFeel::setTheme (0), true);
    EngineHarness harness;
    // Last member, so it is destroyed first, while the engine objects handed to it still exist.
    PlayerPanel panel;
};

// One expected child. The strings are compared exactly, so case and spaces count, as in " 0.0 dB"
// with its leading space.
struct ChildRow
{
    // One of the words returned by kindOf.
    const char* kind;
    const char* caption;
    // The juce component name, which can differ from the caption: the button reading "DUB IT" is
    // named "DUB".
    const char* name;
    const char* id;
    // Expected value of the child's "midiParam" property. A property that was not set reads as an
    // empty string, so "" covers children without one.
    const char* midiParam;
    char shown; // V shown, H hidden by design
};

// Every child in order. "dX_" stands for the deck's prefix.
const ChildRow childRows[] = {
    { "waveform", "", "", "", "", 'V' },
    { "label", "No file loaded", "", "", "", 'V' },
    { "button", "LOAD", "LOAD", "", "", 'V' },
    { "button", "CLEAR", "CLEAR", "", "", 'H' },
    { "button", "PLAY", "PLAY", "", "", 'V' },
    { "button", "RESTART", "RESTART", "", "dX_restart", 'V' },
    { "button", "CUE", "CUE", "", "dX_cue", 'V' },
    { "button", "MIC ON", "MIC ON", "mic_on", "", 'V' },
    { "button", "MIC SET", "MIC SET", "", "", 'V' },
    { "button", "LINE SET", "LINE SET", "", "", 'V' },
    { "button", "MUTE", "MUTE", "mic_mute", "", 'V' },
    { "button", "DELAY", "DELAY", "dX_delay_on", "", 'V' },
    { "button", "REVERB", "REVERB", "dX_reverb_on", "", 'V' },
    { "knob", "", "", "", "", 'V' },
    { "knob", "", "", "", "delay_feedback", 'V' },
    { "button", "FEEDBACK", "RATE", "knobTitleCream", "", 'V' },
    { "button", "KILL", "KILL", "", "xover_kill_mh", 'V' },
    { "button", "INF", "INF", "delay_hold", "", 'V' },
    { "button", "DUB IT", "DUB", "dX_dub", "", 'V' },
    { "button", "THROW", "", "dX_throw", "", 'V' },
    { "button", "DUB", "DUB", "", "", 'V' },
    { "knob", "", "", "", "", 'V' },
    { "knob", "", "", "sample_vol", "", 'V' },
    { "knob", "", "", "sample_delay", "", 'V' },
    { "button", "DELAY", "DELAY", "", "", 'V' },
    { "button", "VOLUME", "VOLUME", "knobTitleCream", "", 'V' },
    { "button", "NEXT", "NEXT", "", "dX_next", 'V' },
    { "button", "REWIND", "REWIND", "", "", 'V' },
    { "button", "LP", "LP", "", "dX_filter_lp", 'V' },
    { "button", "HP", "HP", "", "dX_filter_hp", 'V' },
    { "button", "MORPH", "MORPH", "", "", 'H' },
    { "button", "STEP", "STEP", "", "", 'V' },
    { "button", "ON", "ON", "", "", 'V' },
    { "button", "L", "L", "", "delay_band_low", 'V' },
    { "button", "M", "M", "", "delay_band_mid", 'V' },
    { "button", "H", "H", "", "delay_band_top", 'V' },
    { "button", "PHASER", "PHASER", "", "", 'V' },
    { "button", "PHASE", "", "dX_phase", "", 'V' },
    { "knob", "", "", "dX_phaser_rate", "", 'V' },
    { "knob", "", "", "", "", 'V' },
    { "knob", "Q", "", "", "", 'V' },
    { "slider", "", "", "", "", 'V' },
    { "button", "LOW", "LOW", "", "", 'V' },
    { "button", "MED", "MED", "", "", 'V' },
    { "button", "HIGH", "HIGH", "", "", 'V' },
    { "button", "S1", "SRN M", "siren_slot1", "", 'V' },
    { "button", "S2", "SRN F", "siren_slot2", "", 'V' },
    { "button", "S3", "SRN 3", "siren_slot3", "", 'V' },
    { "button", "S4", "SRN 4", "siren_slot4", "", 'V' },
    { "pad", "---", "", "sample_1", "", 'V' },
    { "pad", "---", "", "sample_2", "", 'V' },
    { "pad", "---", "", "sample_3", "", 'V' },
    { "pad", "---", "", "sample_4", "", 'V' },
    { "pad", "---", "", "sample_5", "", 'V' },
    { "pad", "---", "", "sample_6", "", 'V' },
    { "pad", "---", "", "sample_7", "", 'V' },
    { "pad", "---", "", "sample_8", "", 'V' },
    { "label", "20kHz", "fcl", "", "", 'V' },
    { "label", "Q:0.7", "frl", "", "", 'V' },
    { "slider", "", "", "dots", "", 'V' },
    { "knob", "", "", "", "", 'V' },
    { "label", "Trim", "", "", "", 'V' },
    { "label", "0.0 dB", "", "valueLabel", "", 'V' },
    { "label", "Q", "", "", "", 'V' },
    { "label", "0.71", "", "valueLabel", "", 'V' },
    { "label", "VOL", "", "", "", 'V' },
    { "label", " 0.0 dB", "", "valueLabel", "", 'V' },
    { "meter", "", "", "", "", 'V' },
    { "label", "00:00.000", "", "", "", 'V' },
    { "label", "/ 00:00.000", "", "", "", 'V' },
    { "slider", "", "", "", "dX_pitch", 'V' },
    { "label", "0%", "pvl", "valueLabel", "", 'V' },
    { "label", "PITCH", "ptl", "", "", 'V' },
    { "button", "+", "+", "", "", 'V' },
    { "button", "-", "-", "", "", 'V' },
};

// The first match wins, so the panel's own pad and knob types are tried before the general juce
// ones. A null pointer fails each cast and ends as "other", a word that no table row uses.
juce::String kindOf (juce::Component* c)
{
    if (dynamic_cast<WaveformDisplay*> (c) != nullptr) return "waveform";
    if (dynamic_cast<PlayerPanel::SamplePadButton*> (c) != nullptr) return "pad";
    if (dynamic_cast<KnobComponent*> (c) != nullptr) return "knob";
    if (dynamic_cast<juce::Button*> (c) != nullptr) return "button";
    if (dynamic_cast<juce::Slider*> (c) != nullptr) return "slider";
    if (dynamic_cast<juce::Label*> (c) != nullptr) return "label";
    if (dynamic_cast<VUMeter*> (c) != nullptr) return "meter";
    return "other";
}

// A knob answers with its title label and a pad with its sample name, which is why empty pads
// appear as "---" in the table. Waveform, plain sliders and the meter have no caption and give an
// empty string.
juce::String captionOf (juce::Component* c)
{
    if (auto* b = dynamic_cast<juce::Button*> (c)) return b->getButtonText();
    if (auto* l = dynamic_cast<juce::Label*> (c)) return l->getText();
    if (auto* k = dynamic_cast<KnobComponent*> (c)) return k->titleLabel.getText();
    if (auto* p = dynamic_cast<PlayerPanel::SamplePadButton*> (c)) return p->sampleName;
    return {};
}
} // namespace

// Adding, removing or reordering a child of the panel means changing childRows at the same
// position and the count of 75 used here. The whole table is run once for each deck.
TEST (DeckPanelChildren, SeventyFiveChildrenInOrderWithTheirCaptionsIdsAndParameters)
{
    for (const auto& [index, name, prefix] : { std::tuple { 0, "DECK 1", "d1_" }, std::tuple { 1, "DECK 2", "d2_" } })
    {
        SCOPED_TRACE (name);
        // Built inside the loop, so the first deck and its engine are gone before the second is
        // made.
        LoneDeck deck (index, name);
        auto& panel = deck.panel;
        EXPECT_EQ (panel.isDeck1, index == 0);
        // Both counts must hold before the loop: with fewer children getChildComponent would
        // return null and the calls on it would crash, and with fewer rows the table would be read
        // past its end.
        ASSERT_EQ (panel.getNumChildComponents(), 75);
        ASSERT_EQ ((int) std::size (childRows), 75);

        for (int i = 0; i < 75; ++i)
        {
            const auto& row = childRows[i];
            auto* child = panel.getChildComponent (i);
            // On deck 2 "dX_cue" becomes "d2_cue". Strings without the marker, such as
            // "delay_hold", pass through unchanged, so both decks must carry the same value there.
            const auto fill = [&] (const char* text) { return juce::String (text).replace ("dX_", prefix); };
            // Counts from 1, so "child 1" in a failure message is childRows[0].
            SCOPED_TRACE ("child " + juce::String (i + 1) + " " + row.caption);
            EXPECT_EQ (kindOf (child), row.kind);
            EXPECT_EQ (captionOf (child), juce::String (row.caption));
            EXPECT_EQ (child->getName(), juce::String (row.name));
            EXPECT_EQ (child->getComponentID(), fill (row.id));
            EXPECT_EQ (child->getProperties()["midiParam"].toString(), fill (row.midiParam));
            // isVisible reads the child's own flag. The panel is on no desktop here, so isShowing
            // would be false for all of them.
            EXPECT_EQ (child->isVisible(), row.shown == 'V');
        }

        // Never added.
        for (juce::Component* c : { (juce::Component*) &panel.loopButton, (juce::Component*) &panel.delaySendValueLabel,
                                    (juce::Component*) &panel.reverbSendValueLabel })
            EXPECT_EQ (c->getParentComponent(), nullptr);
    }
}

TEST (DeckPanelChildren, InitialStatesFlagsAndTooltips)
{
    LoneDeck deck (0, "DECK 1");
    auto& p = deck.panel;

    // The columns after the button are: toggles on click, fires on mouse down instead of on
    // release, and is lit at the start.
    struct Flags { juce::Button* b; bool toggles; bool onPress; bool on; };
    const Flags flags[] = {
        { &p.loadButton, false, true, false }, { &p.clearButton, false, true, false },
        { &p.playButton, true, true, false }, { &p.restartButton, false, true, false },
        { &p.cueButton, true, true, false }, { &p.nextButton, false, true, false },
        { &p.rewindButton, false, true, false }, { &p.echoLowButton, true, true, false },
        { &p.echoMidButton, true, true, true }, { &p.echoHighButton, true, true, true },
        { &p.delaySendButton, true, false, false }, { &p.padDelaySendButton, true, false, true },
        { &p.filterMorphButton, true, true, true }, { &p.filterStepButton, true, false, false },
    };
    for (const auto& f : flags)
    {
        SCOPED_TRACE (f.b->getButtonText());
        EXPECT_EQ (f.b->getClickingTogglesState(), f.toggles);
        EXPECT_EQ (f.b->getTriggeredOnMouseDown(), f.onPress);
        EXPECT_EQ (f.b->getToggleState(), f.on);
    }
    // juce keeps alpha in 8 bits, so 0.3 comes back as a nearby step of 1/255 and an exact
    // comparison would fail.
    EXPECT_NEAR (p.echoLowButton.getAlpha(), 0.3f, 0.01f);
    // juce switches off the other buttons of the same parent that share a nonzero group id, so the
    // id has to stay the same across the group.
    EXPECT_EQ (p.resonanceMedButton.getRadioGroupId(), 55);
    // Both start as true, so a false in self can only come from the call.
    bool self = true, children = true;
    p.intensityTitleButton.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);

    EXPECT_EQ (p.loadButton.getTooltip(), "Load an audio file into this deck.");
    EXPECT_EQ (p.restartButton.getTooltip(), "Restart: jump back to the start of the track.");
    EXPECT_EQ (p.nextButton.getTooltip(), "Load the next track from the playlist into this deck.");
    EXPECT_EQ (p.trimKnob->slider.getTooltip(), "Trim: -12 to +12 dB. Double-click to reset to 0 dB.");
    EXPECT_EQ (p.padButtons[2].getTooltip(), "Sample pad: click to trigger the sample. Ctrl+click and drag to set "
                                             "the pad volume. Right-click to load, clear or set volume.");

    // Percent texts truncate the value as set: 0.999 reads 99%, the
    // intensity maximum 115% as on the delay panel, 0.58 58%.
    p.delaySendKnob->slider.setValue (0.999, juce::dontSendNotification);
    // The formatter is handed the value directly. 0.999 is 99.9 percent, which rounding would turn
    // into 100%.
    EXPECT_EQ (p.delaySendKnob->formatter (0.999), "99%");
    // In doubles 1.15 * 100 and 0.58 * 100 both come out just below 115 and 58, so a plain cut to
    // int would read 114% and 57%. These two cases catch that.
    EXPECT_EQ (p.intensityKnob->formatter (1.15), "115%");
    EXPECT_EQ (p.intensityKnob->formatter (0.58), "58%");
    EXPECT_EQ (p.phaserRateKnob->formatter (0.5), "0.5 Hz");

    // Dimmed until the deferred look; then the send knobs follow the deck's delay send.
    EXPECT_TRUE ((bool) p.delaySendKnob->slider.getProperties()["ringDimmed"]);
    // The store only changes a flag in the delay. The message loop has to run before the panel can
    // notice it, hence the pump before the next checks.
    p.delay.send1.store (true);
    pumpMessages (120);
    EXPECT_TRUE (p.delaySendButton.getToggleState()) << "DELAY mirrors the send";
    EXPECT_FALSE ((bool) p.delaySendKnob->slider.getProperties()["ringDimmed"]);
    EXPECT_FALSE ((bool) p.intensityKnob->slider.getProperties()["ringDimmed"]);
    // The delay send lights its own knob and the intensity knob, but the reverb and filter knobs
    // stay dimmed because their effects are still off.
    EXPECT_TRUE ((bool) p.reverbSendKnob->slider.getProperties()["ringDimmed"]);
    EXPECT_TRUE ((bool) p.filterCutoffKnob->slider.getProperties()["ringDimmed"]);
    EXPECT_NEAR (HalvaneLookAndFeel::fadeOf (p.cutoffLabel), 0.32f, 0.01f);
    EXPECT_TRUE (p.isTimerRunning());
    EXPECT_EQ (p.getTimerInterval(), 33);
}

// Uses deck 2, so that "d2_vol" in the list of misses is the deck's own prefix and still finds
// nothing. The caller has to take the prefix off first.
TEST (DeckPanelMidiParams, SuffixesAreExactAndPrefixesAreNotStripped)
{
    LoneDeck deck (1, "DECK 2");
    auto& p = deck.panel;
    const std::pair<const char*, juce::Component*> found[] = {
        { "vol", &p.volumeSlider }, { "trim", p.trimKnob.get() }, { "playstop", &p.playButton },
        { "filter", p.filterCutoffKnob.get() }, { "filter_q", p.filterResonanceKnob.get() },
        { "delay_send", p.delaySendKnob.get() }, { "reverb_send", p.reverbSendKnob.get() },
        { "rewind", &p.rewindButton }, { "phaser", &p.phaserButton }, { "filter_on", &p.filterOnButton },
        { "filter_step", &p.filterStepButton }, { "send_delay", &p.delaySendButton },
        { "send_reverb", &p.reverbSendButton },
    };
    for (const auto& [suffix, component] : found)
        EXPECT_EQ (p.getComponentForMidiParam (suffix), component) << suffix;

    // These cover wrong case, either deck's prefix, a trailing space and the empty string. "pitch"
    // and "restart" are misses too, although the child table shows those controls carrying a
    // midiParam property.
    for (const char* missing : { "Vol", "PLAYSTOP", "d2_vol", "d1_playstop", "vol ", "", "pitch", "restart" })
        EXPECT_EQ (p.getComponentForMidiParam (missing), nullptr) << missing;
}

TEST (DeckPanelTime, FormatsMinutesSecondsAndTenths)
{
    const std::pair<double, const char*> cases[] = {
        { 75.37, "01:15.3" }, { 59.99, "00:59.9" }, { 3600.0, "60:00.0" }, { 0.0, "00:00.0" },
        { 0.05, "00:00.0" }, { std::nan (""), "00:00.0" }, { -3.0, "00:00.0" },
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ (PlayerPanel::formatTime (seconds), text) << seconds;
}

// The steps build on each other: enter radio mode, change station without leaving it, receive a
// stream title, then go back to files. The second step relies on the name left by the first.
TEST (DeckPanelRadio, EmptyStationNameKeepsTheLastAndLeavingRestoresFileMode)
{
    LoneDeck deck (0, "DECK 1");
    auto& p = deck.panel;
    auto& wave = *p.waveform;

    p.setRadioMode (true, "Roots Radio", "https://roots.example/support", "Roots all night");
    EXPECT_EQ (p.titleLabel.getText(), "Roots Radio");
    EXPECT_EQ (wave.supportName, "Roots Radio");
    EXPECT_EQ (p.restartButton.getTooltip(), "Previous radio station");
    EXPECT_EQ (p.nextButton.getTooltip(), "Next radio station");

    // With an empty name the title label falls back to "Radio" while the waveform keeps "Roots
    // Radio". The link and the stream title are replaced even when they come with no name, so the
    // old title is cleared.
    p.setRadioMode (true, "", "https://other.example", "");
    EXPECT_TRUE (p.radioMode);
    EXPECT_EQ (p.titleLabel.getText(), "Radio");
    EXPECT_EQ (wave.supportName, "Roots Radio") << "an empty name keeps the station shown before";
    EXPECT_TRUE (wave.radioMode);
    EXPECT_EQ (wave.radioTitle, "");
    EXPECT_EQ (wave.supportUrl, "https://other.example");

    // Reaches the waveform at once. The title label is left alone by this call and still reads
    // "Radio".
    p.setStreamTitle ("Dub Plate Special");
    EXPECT_EQ (wave.radioTitle, "Dub Plate Special");
    EXPECT_EQ (p.titleLabel.getText(), "Radio") << "the deck timer shows stream titles";

    // Leaving must undo the label and both tooltips, which go back to the texts that a new deck
    // starts with.
    p.setRadioMode (false, {}, {}, {});
    EXPECT_FALSE (p.radioMode);
    EXPECT_FALSE (wave.radioMode);
    EXPECT_EQ (p.titleLabel.getText(), "No file loaded");
    EXPECT_EQ (p.restartButton.getTooltip(), "Restart: jump back to the start of the track.");
    EXPECT_EQ (p.nextButton.getTooltip(), "Load the next track from the playlist into this deck.");

    // A title outside radio mode is only kept.
    p.setStreamTitle ("Later");
    EXPECT_EQ (p.streamTitle, "Later");
    EXPECT_FALSE (wave.radioMode);
}

// One usable path among several is enough, and an empty list is refused. The deck turns down .mp4,
// which a sample pad accepts, so the two extension lists are not interchangeable.
TEST (DeckPanelDrops, InterestFollowsTheExtensionWhateverItsCase)
{
    struct Case { juce::StringArray paths; bool wanted; };
    const Case cases[] = {
        { { "/tmp/a.txt", "/tmp/b.TXT" }, false },
        { { "/tmp/a.txt", "/tmp/B.WAV" }, true },
        { { "/tmp/x.m4a" }, true },
        { { "/tmp/x.mp4" }, false },
        { { "/tmp/x.Aiff", "/tmp/y.flac" }, true },
        { {}, false },
    };
    LoneDeck deck (0, "DECK 1");
    for (const auto& c : cases)
        EXPECT_EQ (deck.panel.isInterestedInFileDrag (c.paths), c.wanted) << c.paths.joinIntoString (",");
}

TEST (DeckPanelButtons, SlotPressesByRightButtonNeverPressTheButton)
{
    LoneDeck deck (0, "DECK 1");
    auto& slot = deck.panel.sirenSlot2Button;
    // Visible and with bounds around the event's point (5, 5), because a juce button goes down
    // only while it is visible and enabled.
    slot.setVisible (true);
    slot.setBounds (0, 0, 40, 20);
    int rightClicks = 0, clicks = 0;
    // Counts only events that still carry the right button, so it also proves that the original
    // event is handed on.
    slot.onRightClick = [&] (const juce::MouseEvent& e) { rightClicks += e.mods.isRightButtonDown() ? 1 : 0; };
    // Makes onClick fire inside mouseDown. Without it a click would wait for the release, and a
    // zero count after the right press would prove nothing.
    slot.setTriggeredOnMouseDown (true);
    slot.onClick = [&] { ++clicks; };

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    // Builds a single press without a drag, naming slot as its component. The THROW checks below
    // reuse it, since they depend on the modifiers alone.
    const auto event = [&] (juce::ModifierKeys mods)
    {
        return juce::MouseEvent (source, { 5.0f, 5.0f }, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &slot, &slot, now,
                                 { 5.0f, 5.0f }, now, 1, false);
    };
    slot.mouseDown (event (juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (rightClicks, 1);
    EXPECT_EQ (clicks, 0);
    // The left press shows that the button works, so the zero above came from the right button
    // being kept apart.
    slot.mouseDown (event (juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (clicks, 1);

    // THROW is lit while held and reports both edges.
    std::vector<bool> edges;
    auto& thr = deck.panel.throwButton;
    thr.setVisible (true);
    // Records each call in order, so a repeated or missing edge would fail the comparison with
    // exactly one down and one up.
    thr.onPressChange = [&] (bool down) { edges.push_back (down); };
    thr.mouseDown (event (juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (thr.getToggleState());
    thr.mouseUp (event ({}));
    EXPECT_FALSE (thr.getToggleState());
    EXPECT_EQ (edges, (std::vector<bool> { true, false }));
}
