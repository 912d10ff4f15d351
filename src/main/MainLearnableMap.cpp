/*
 * Fills learnableControls, which maps a component to the id of its parameter. The find functions
 * turn a short control name into a component of one panel, and rebuildLearnableControlMap stores
 * that component under the full id; deck panels look up their own names instead. The map is
 * emptied first and panels that are null are skipped, so it has to be rebuilt after a panel is
 * created or replaced.
 */
#include "main/MainComponent.h"

// The learnable-control map: which on-screen control stands for which
// parameter, for the controls that do not name their parameter themselves.
// Rebuilt from the panels whenever MIDI learn, key assign or the audit is
// about to use it. Message thread only.

namespace
{
// Rows borrow their control and never own it. The control is null when the panel's own pointer to
// it is empty.
struct Named
{
    const char* name;
    juce::Component* control;
};

// N is deduced from the array, so a table can grow without a count to update. The comparison is
// exact and case-sensitive. An unknown name and a row with a null control both give null, and
// callers treat them alike.
template <size_t N>
juce::Component* findIn (const Named (&table)[N], const juce::String& name)
{
    for (const auto& row : table)
        if (name == row.name)
            return row.control;
    return nullptr;
}

// The number after a prefix: its leading digits, 0 when there are none.
int indexAfter (const juce::String& name, int prefixLength)
{
    // The name must be at least prefixLength characters long; the band lambda makes sure of that
    // with startsWith before it calls.
    int value = 0;
    for (auto p = name.getCharPointer() + prefixLength; p.isNotEmpty() && juce::CharacterFunctions::isDigit (*p); ++p)
    {
        value = value * 10 + (int) (*p - '0');
        // Stopping here keeps a long run of digits from overflowing the int: the largest value
        // that can leave is 1000 * 10 + 9 = 10009.
        if (value > 1000)
            return value; // out of every range already
    }
    return value;
}
} // namespace

juce::Component* MainComponent::findDelayControl (DelayPanel& panel, const juce::String& name)
{
    // Built on each call because the rows hold this panel's current pointers; a static table would
    // keep those of the first panel it saw.
    const Named table[] {
        { "time", panel.timeKnob.get() },        { "feedback", panel.feedbackKnob.get() },
        { "mix", panel.wetKnob.get() },          { "output", panel.outputKnob.get() },
        { "tone", panel.toneKnob.get() },        { "band_low", &panel.bandLowButton },
        { "band_mid", &panel.bandMidButton },    { "band_top", &panel.bandTopButton },
        { "sync", &panel.syncButton },
    };
    return findIn (table, name);
}

juce::Component* MainComponent::findReverbControl (ReverbPanel& panel, const juce::String& name)
{
    // Several names differ from the member they reach: "room" is decayKnob, "damp" is toneKnob and
    // "disp" is boingKnob. Go by this table when a knob is renamed or moved.
    const Named table[] {
        { "mix", panel.mixKnob.get() },         { "room", panel.decayKnob.get() },
        { "damp", panel.toneKnob.get() },       { "width", panel.widthKnob.get() },
        { "disp", panel.boingKnob.get() },      { "filt", panel.filterKnob.get() },
        { "filtq", panel.qKnob.get() },         { "band_low", &panel.bandLowButton },
        { "band_mid", &panel.bandMidButton },   { "band_top", &panel.bandTopButton },
        { "filt_step", &panel.stepButton },     { "dwell", panel.dwellKnob.get() },
        { "crash", &panel.crashButton },
    };
    return findIn (table, name);
}

juce::Component* MainComponent::findEqControl (EQPanel& panel, const juce::String& name)
{
    if (name == "enable")
        return &panel.powerButton;

    // Gives -2 when the name lacks the prefix, -1 when the number is too high, otherwise the
    // index. With 8 bands, "gain_3" gives 3 and "gain_9" gives -1; a bare "gain_" gives 0, the
    // first band.
    const auto band = [&name] (const char* prefix, int count) -> int
    {
        const juce::String p (prefix);
        if (! name.startsWith (p))
            return -2;
        const int i = indexAfter (name, p.length());
        return i < count ? i : -1;
    };
    constexpr int bands = EQProcessor::numParametric, sliders = EQProcessor::numGraphic;

    // Anything but -2 settles the search, so a known prefix with a bad index returns null at once
    // and never reaches the array.
    if (const int b = band ("gain_", bands); b != -2)
        return b < 0 ? nullptr : &panel.bands[(size_t) b].gainSlider;
    if (const int b = band ("freq_", bands); b != -2)
        return b < 0 ? nullptr : &panel.bands[(size_t) b].freqSlider;
    if (const int b = band ("ben_", bands); b != -2)
        return b < 0 ? nullptr : &panel.bands[(size_t) b].onButton;
    if (const int b = band ("q_", bands); b != -2)
        return b < 0 ? nullptr : &panel.bands[(size_t) b].qSlider;
    // The graphic sliders are held by pointer, so a valid index can still give null; the band
    // controls above are direct members and cannot.
    if (const int g = band ("geq_", sliders); g != -2)
        return g < 0 ? nullptr : panel.graphicSliders[(size_t) g].get();
    return nullptr;
}

juce::Component* MainComponent::findLimiterControl (MasterLimiterPanel& panel, const juce::String& name)
{
    const Named table[] {
        { "ceiling", &panel.ceilingSlider }, { "attack", &panel.attackSlider }, { "release", &panel.releaseSlider },
        { "on", &panel.limiterButton },      { "soft", &panel.softButton },     { "medium", &panel.mediumButton },
        { "hard", &panel.hardButton },
    };
    return findIn (table, name);
}

void MainComponent::mapDeckControls (PlayerPanel* panel, const juce::String& prefix)
{
    if (panel == nullptr)
        return;
    // The name asked of the panel is also the tail of the id, so "vol" on the first deck is stored
    // as "d1_vol". Names the panel has no component for are left out.
    for (auto* name : { "vol", "trim", "playstop", "filter", "filter_q", "delay_send", "reverb_send", "rewind", "phaser",
                        "filter_on", "filter_step" })
        if (auto* c = panel->getComponentForMidiParam (name))
            learnableControls[c] = prefix + name;
}

void MainComponent::rebuildLearnableControlMap()
{
    learnableControls.clear();
    // Keeps null out of the keys. Putting the same component twice leaves the later id.
    const auto put = [this] (juce::Component* c, const juce::String& id)
    {
        if (c != nullptr)
            learnableControls[c] = id;
    };

    mapDeckControls (deck1Panel.get(), "d1_");
    mapDeckControls (deck2Panel.get(), "d2_");
    // The send switches are asked under names of their own.
    for (auto [panel, prefix] : { std::pair<PlayerPanel*, const char*> { deck1Panel.get(), "d1_" },
                                  std::pair<PlayerPanel*, const char*> { deck2Panel.get(), "d2_" } })
        if (panel != nullptr)
        {
            // Here the name asked and the id differ: "send_delay" is stored as "d1_delay_on". The
            // loop in mapDeckControls uses one name for both, so it cannot cover these.
            put (panel->getComponentForMidiParam ("send_delay"), juce::String (prefix) + "delay_on");
            put (panel->getComponentForMidiParam ("send_reverb"), juce::String (prefix) + "reverb_on");
        }

    if (delayPanel != nullptr)
        for (auto* name : { "time", "feedback", "mix", "output", "sync", "tone", "band_low", "band_mid", "band_top" })
            put (findDelayControl (*delayPanel, name), juce::String ("delay_") + name);

    if (reverbPanel != nullptr)
    {
        // Spelled out in pairs because the id is not always prefix plus name: "filtq" becomes
        // "reverb_filt_q". The rows hold only literals, so they can stay static across panel
        // rebuilds.
        static const std::pair<const char*, const char*> rows[] {
            { "mix", "reverb_mix" },           { "room", "reverb_room" },         { "damp", "reverb_damp" },
            { "width", "reverb_width" },       { "disp", "reverb_disp" },         { "filt", "reverb_filt" },
            { "filtq", "reverb_filt_q" },      { "filt_step", "reverb_filt_step" }, { "dwell", "reverb_dwell" },
            { "crash", "reverb_crash" },       { "band_low", "reverb_band_low" }, { "band_mid", "reverb_band_mid" },
            { "band_top", "reverb_band_top" },
        };
        for (const auto& [name, id] : rows)
            put (findReverbControl (*reverbPanel, name), id);
    }

    if (eqPanel != nullptr)
    {
        put (findEqControl (*eqPanel, "enable"), "eq_on");
        // The lookup name gains "eq_" to form the id, so band 2 is found as "q_2" and stored as
        // "eq_q_2".
        for (int b = 0; b < EQProcessor::numParametric; ++b)
            for (auto* name : { "gain_", "freq_", "q_", "ben_" })
                put (findEqControl (*eqPanel, name + juce::String (b)), "eq_" + juce::String (name) + juce::String (b));
        for (int g = 0; g < EQProcessor::numGraphic; ++g)
            put (findEqControl (*eqPanel, "geq_" + juce::String (g)), "eq_geq_" + juce::String (g));
    }

    // The limiter panel exists once the master drawer has been opened.
    if (limiterPanelView != nullptr)
        for (auto* name : { "ceiling", "attack", "release", "on", "soft", "medium", "hard" })
            put (findLimiterControl (*limiterPanelView, name), juce::String ("limiter_") + name);

    if (crossoverPanel != nullptr)
        for (int b = 0; b < CrossoverProcessor::numBands; ++b)
        {
            const auto& band = crossoverPanel->bands[(size_t) b];
            // One id under three components works because the map runs from component to id, not
            // the other way.
            const auto gain = "xover_gain_" + juce::String (b);
            // A press on the band's name or its dB read-out learns its gain too.
            put (band.gainSlider.get(), gain);
            put (band.nameLabel.get(), gain);
            put (band.gainLabel.get(), gain);
            put (band.killButton.get(), "xover_kill_" + juce::String (b));
            put (band.soloButton.get(), "xover_solo_" + juce::String (b));
        }

    // This slider sits on the limiter panel, but its id has no "limiter_" prefix, so it is stored
    // directly instead of through findLimiterControl.
    if (limiterPanelView != nullptr)
        put (&limiterPanelView->masterSlider, "master_gain");

    // The strip is tested as well as the panel, since it is dereferenced just below.
    if (sirenPanel != nullptr && sirenPanel->echoStrip != nullptr)
    {
        auto& echo = *sirenPanel->echoStrip;
        put (echo.timeKnob.get(), "siren_echo_time");
        put (echo.feedbackKnob.get(), "siren_echo_fb");
        put (&echo.infButton, "siren_echo_inf");
        put (&echo.modeSwitch, "siren_echo_sync");
    }
}
