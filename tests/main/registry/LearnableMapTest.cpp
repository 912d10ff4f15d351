/*
 * Checks how an on-screen component resolves to a parameter ID. The learnable map is consulted
 * first, as last rebuilt, then the control's midiParam property, then a component ID with an
 * accepted prefix; a control with none of these can take its parent's answer. Because the map is a
 * snapshot, tests call rebuilt() before they rely on its entries. The last test leaves the map
 * aside and checks the static lookups that find a panel's control by short name.
 */
#include "panels/deck/DeckTestSupport.h"

using namespace vxm::test;

// The map from on-screen controls to parameters that MIDI learn, key assign,
// the highlights and the audit share, on a main component without a window.
class LearnableMap : public MainFixture
{
protected:
    // Returns a reference to the main component's own map, so a caller that wants to compare
    // across rebuilds has to take a copy.
    const std::map<juce::Component*, juce::String>& rebuilt()
    {
        main->rebuildLearnableControlMap();
        return main->getLearnableControls();
    }
    juce::String idOf (const juce::Component* c) { return main->getMidiParamForComponent (c); }
    // Counts map entries by the start of their ID without rebuilding, so the result describes the
    // last rebuild. The prefix is matched from the first character: "delay_" does not count
    // "d1_delay_send".
    int countWithPrefix (const juce::String& prefix)
    {
        int n = 0;
        for (const auto& [c, id] : main->getLearnableControls())
            n += id.startsWith (prefix) ? 1 : 0;
        return n;
    }
};

// The limiter panel appears with the master drawer and brings 8 entries, 7 limiter_ and 1 master_,
// which takes the map from 136 to 144.
TEST_F (LearnableMap, EveryPanelGivesItsEntriesAndTheLimiterComesWithItsDrawer)
{
    const auto before = rebuilt();
    EXPECT_EQ (before.size(), 136u) << "everything but the limiter panel";
    EXPECT_EQ (countWithPrefix ("limiter_"), 0);
    EXPECT_EQ (countWithPrefix ("master_"), 0);

    main->toggleMasterDrawer();
    // An assertion rather than an expectation, because the panel is dereferenced further down.
    ASSERT_NE (main->getLimiterPanel(), nullptr);
    EXPECT_EQ (main->getLearnableControls().size(), 136u) << "the map waits for its next rebuild";

    const auto& all = rebuilt();
    EXPECT_EQ (all.size(), 144u);
    // The counts add up to 144, the size of the whole map, so an entry outside these families
    // would break one of the two checks. The 64 eq_ entries are 31 graphic sliders, four controls
    // on each of 8 bands, and the power button.
    const std::pair<const char*, int> families[] { { "d1_", 13 },     { "d2_", 13 },    { "delay_", 9 },
                                                   { "reverb_", 13 }, { "eq_", 64 },    { "limiter_", 7 },
                                                   { "xover_", 20 },  { "master_", 1 }, { "siren_echo_", 4 } };
    for (auto [prefix, count] : families)
        EXPECT_EQ (countWithPrefix (prefix), count) << prefix;

    // A copy, since all refers to the map that the next rebuild rewrites; comparing through the
    // reference would set the map against itself and pass whatever happened.
    const auto again = all;
    EXPECT_EQ (rebuilt(), again) << "two rebuilds give the same map";

    auto& limiter = *main->getLimiterPanel();
    EXPECT_EQ (idOf (&limiter.masterSlider), "master_gain");
    EXPECT_EQ (idOf (&limiter.releaseSlider), "limiter_release");
    EXPECT_EQ (idOf (&limiter.limiterButton), "limiter_on");
    EXPECT_EQ (idOf (&limiter.mediumButton), "limiter_medium");
}

TEST_F (LearnableMap, ControlsResolveToTheirParameters)
{
    // Needed before the lookups, as idOf reads the map and does not refresh it.
    rebuilt();
    auto& reverb = *main->getReverbPanel();
    auto& delay = *main->getDelayPanel();
    auto& eq = *main->getEqPanel();
    auto& echo = *main->getSirenPanel()->echoStrip;
    // The rows mix the routes to an ID: map entry, property, component ID and parent. IDs such as
    // sample_vol, pl_drop1 and view_2decks belong to none of the map's families, so they have to
    // come from a property or a component ID.
    const std::pair<const juce::Component*, const char*> cases[] {
        { reverb.qKnob.get(), "reverb_filt_q" },          // asked as "filtq"
        { &reverb.qKnob->slider, "reverb_filt_q" },       // the knob's inner slider, through its parent
        { reverb.decayKnob.get(), "reverb_room" },
        { reverb.toneKnob.get(), "reverb_damp" },
        { reverb.boingKnob.get(), "reverb_disp" },
        { &reverb.stepButton, "reverb_filt_step" },
        { &reverb.crashButton, "reverb_crash" },          // map entry and property agree
        { delay.wetKnob.get(), "delay_mix" },
        { &delay.syncButton, "delay_sync" },
        { &delay.bandTopButton, "delay_band_top" },
        { &delay.tapButton, "delay_tap" },                // by its component ID only
        { deck (0).delaySendKnob.get(), "d1_delay_send" },
        { &deck (0).delaySendButton, "d1_delay_on" },
        { &deck (1).reverbSendButton, "d2_reverb_on" },
        { &deck (1).filterStepButton, "d2_filter_step" },
        { &deck (0).pitchSlider, "d1_pitch" },            // by its property
        { deck (0).padVolumeKnob.get(), "sample_vol" },  // by its component ID
        { &eq.powerButton, "eq_on" },
        { &eq.bands[7].onButton, "eq_ben_7" },
        { &eq.bands[2].qSlider, "eq_q_2" },
        { eq.graphicSliders[30].get(), "eq_geq_30" },
        { echo.feedbackKnob.get(), "siren_echo_fb" },
        { &echo.modeSwitch, "siren_echo_sync" },
        { &main->getPlaylistPanel()->dropButton, "pl_drop1" },
        { main->getHeaderControl ("2 DECKS"), "view_2decks" },
    };
    for (auto [control, id] : cases)
        EXPECT_EQ (idOf (control), juce::String (id)) << id;

    // Five controls on each of four bands give the 20 xover_ entries. Three of the five share one
    // ID, so several components may map to the same parameter.
    for (int b = 0; b < 4; ++b)
    {
        // Adds the band number to a failure message, which would otherwise not tell the four
        // passes apart.
        SCOPED_TRACE (b);
        auto& band = main->getCrossoverPanel()->bands[(size_t) b];
        const auto gain = "xover_gain_" + juce::String (b);
        EXPECT_EQ (idOf (band.nameLabel.get()), gain) << "the band's name learns its gain";
        EXPECT_EQ (idOf (band.gainLabel.get()), gain);
        EXPECT_EQ (idOf (band.gainSlider.get()), gain);
        EXPECT_EQ (idOf (band.killButton.get()), "xover_kill_" + juce::String (b));
        EXPECT_EQ (idOf (band.soloButton.get()), "xover_solo_" + juce::String (b));
        EXPECT_EQ (main->getLearnableControls().count (band.rangeLabel.get()), 0u) << "the range has no entry";
        // Without an entry of its own the range label yields whatever its parent resolves to, so
        // the two answers are compared with each other instead of with a fixed ID.
        EXPECT_EQ (idOf (band.rangeLabel.get()), idOf (band.rangeLabel->getParentComponent()));
    }
}

TEST_F (LearnableMap, LookupOrderAndControlsWithNothing)
{
    // Adding a child does not transfer ownership. The parents are declared first, so the children
    // are destroyed before them.
    juce::Component outer, inner;
    juce::TextButton control ("X");
    outer.addAndMakeVisible (inner);
    inner.addAndMakeVisible (control);
    EXPECT_EQ (idOf (nullptr), juce::String());
    EXPECT_EQ (idOf (&control), juce::String()) << "no source anywhere: nothing";

    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        const char* expected;
    };
    // These components are not part of the main component, so no map entry can answer for them and
    // only properties and component IDs decide. An ID that is accepted comes back unchanged, as
    // limiterX shows; one that is refused gives an empty string.
    const Case cases[] {
        { "an ID with a parameter prefix", [&] { control.setComponentID ("delay_on"); }, "delay_on" },
        { "\"limiter\" has no underscore", [&] { control.setComponentID ("limiterX"); }, "limiterX" },
        { "\"eq_\" is not an ID prefix", [&] { control.setComponentID ("eq_on"); }, "" },
        { "\"view_\" is not either", [&] { control.setComponentID ("view_1deck"); }, "" },
        { "prefixes are case-sensitive", [&] { control.setComponentID ("Delay_on"); }, "" },
        { "the parent's property", [&] { inner.getProperties().set ("midiParam", "pl_load1"); }, "pl_load1" },
        { "the property before the ID",
          [&] { control.setComponentID ("delay_on"); control.getProperties().set ("midiParam", "d2_cue"); }, "d2_cue" },
    };
    for (const auto& c : cases)
    {
        // Clears what the previous case left on the control and its parent, so that each result
        // comes from its own arrange step. Otherwise a leftover property could win over the ID
        // being tested.
        control.setComponentID ({});
        control.getProperties().clear();
        inner.getProperties().clear();
        c.arrange();
        EXPECT_EQ (idOf (&control), juce::String (c.expected)) << c.what;
    }

    // The map comes first, and is read as last rebuilt.
    auto& crash = main->getReverbPanel()->crashButton;
    // The property stays set through both checks. It answers while the map has no entry for the
    // button, and loses to the map's reverb_crash once the rebuild has added one.
    crash.getProperties().set ("midiParam", "reverb_other");
    EXPECT_EQ (idOf (&crash), "reverb_other") << "no rebuild yet";
    rebuilt();
    EXPECT_EQ (idOf (&crash), "reverb_crash");
}

TEST_F (LearnableMap, PanelLookupsByShortName)
{
    auto& eq = *main->getEqPanel();
    // Names are exact and case-sensitive up to the index, which is read from the leading digits:
    // "freq_03" gives 3 and "ben_1x" gives 1. Valid indices are 0 to 7 for the bands and 0 to 30
    // for the graphic sliders; anything beyond, including a number too large for an int, has to
    // give null rather than reach past the array.
    const std::pair<const char*, juce::Component*> eqNames[] {
        { "enable", &eq.powerButton },
        { "gain_7", &eq.bands[7].gainSlider },
        { "gain_8", nullptr },
        { "gain_", &eq.bands[0].gainSlider }, // no digits reads 0
        { "freq_03", &eq.bands[3].freqSlider },
        { "q_4", &eq.bands[4].qSlider },
        { "ben_1x", &eq.bands[1].onButton },  // leading digits
        { "geq_30", eq.graphicSliders[30].get() },
        { "geq_31", nullptr },
        { "geq_99999999999", nullptr },
        { "Gain_1", nullptr },
        { "enablex", nullptr },
        { "", nullptr },
    };
    for (auto [name, control] : eqNames)
        EXPECT_EQ (MainComponent::findEqControl (eq, name), control) << name;

    // Short names need not equal the parameter ID without its prefix: the knob for reverb_filt_q
    // answers to "filtq" and not to "filt_q".
    auto& reverb = *main->getReverbPanel();
    EXPECT_EQ (MainComponent::findReverbControl (reverb, "filtq"), reverb.qKnob.get());
    EXPECT_EQ (MainComponent::findReverbControl (reverb, "filt_q"), nullptr);
    EXPECT_EQ (MainComponent::findReverbControl (reverb, "MIX"), nullptr);
    auto& delay = *main->getDelayPanel();
    EXPECT_EQ (MainComponent::findDelayControl (delay, "output"), delay.outputKnob.get());
    // The tap button has no short name here, although it resolves to delay_tap through its
    // component ID.
    EXPECT_EQ (MainComponent::findDelayControl (delay, "tap"), nullptr);

    // Opens the drawer first, because the limiter panel comes with it and is dereferenced on the
    // next line.
    main->toggleMasterDrawer();
    auto& limiter = *main->getLimiterPanel();
    EXPECT_EQ (MainComponent::findLimiterControl (limiter, "hard"), &limiter.hardButton);
    EXPECT_EQ (MainComponent::findLimiterControl (limiter, "master"), nullptr);
}
