/*
 * Registers the master gain and crossover rows with the MIDI mapper. Each row pairs a setter, fed
 * a controller value of nominally 0..1, with a getter that turns the present state back into that
 * scale. Master gain, kills, solos and splits are written to the engine and the panels then
 * brought in line, while band gains go through the crossover panel's sliders and trims through the
 * EQ panel's knobs when that panel exists. The callbacks outlive this call, so they hold a guarded
 * pointer to the component and test it before use.
 */
#include "main/MainComponent.h"

#include <cmath>

// Master gain and the crossover rows. Kills and solos are stored as asked,
// without the crossover panel's own rules (a kill clearing the solo, the
// exclusive solo, linked bands): a controller sets exactly what it names.

namespace
{
constexpr int numBands = CrossoverProcessor::numBands;
constexpr int midBand = 2, highBand = 3;
constexpr float gainSpanDb = 24.0f;
constexpr float trimSpanDb = 24.0f, trimHalfDb = 12.0f;

// What each split's controller travel spans, on a log scale.
struct SplitRange
{
    const char* name;
    // Both ends must be above zero and hi above lo: the split rows divide by log (hi / lo), which
    // is zero for equal ends.
    float lo, hi;
};
constexpr std::array<SplitRange, CrossoverProcessor::numSplits> splitRanges { {
    { "Sub/Bass Freq", 40.0f, 400.0f },
    { "Bass/Mid Freq", 200.0f, 2000.0f },
    { "Mid/Tops Freq", 800.0f, 8000.0f },
} };

constexpr std::array<const char*, numBands> bandWords { "Sub", "Bass", "Mids", "Tops" };
constexpr std::array<const char*, numBands> trimWords { "Sub", "Bass", "Mid", "High" };

using vxm::midi::onOff;
} // namespace

void MainComponent::registerMasterMidiParams()
{
    // A SafePointer turns null when the component is deleted, so a row called after that returns
    // early instead of touching freed memory.
    juce::Component::SafePointer<MainComponent> safe (this);
    auto& mapper = midiMapper;

    mapper.registerParam ("master_gain", "Master Gain",
        [safe] (float x)
        {
            if (safe == nullptr)
                return;
            const float gain = juce::jlimit (0.0f, 1.0f, x);
            safe->engine.masterVolume.store (gain);
            // The engine already holds the gain, so the slider is moved silently; a notification
            // would run its listeners for a change already made.
            if (auto* limiter = safe->getLimiterPanel())
                limiter->masterSlider.setValue (gain, juce::dontSendNotification);
        },
        [safe] { return safe == nullptr ? 0.0f : juce::jlimit (0.0f, 1.0f, safe->engine.masterVolume.load()); },
        false, false);

    // The crossover panel shows the processor again, when it is there.
    const auto refreshCrossover = [safe]
    {
        if (safe != nullptr && safe->crossoverPanel != nullptr)
            safe->crossoverPanel->refreshFromProcessor();
    };

    for (int i = 0; i < numBands; ++i)
    {
        const auto index = juce::String (i);
        const auto band = (size_t) i;

        mapper.registerParam ("xover_gain_" + index, juce::String ("Crossover ") + bandWords[band] + " Gain",
            [safe, i] (float x)
            {
                if (safe == nullptr || safe->crossoverPanel == nullptr || ! juce::isPositiveAndBelow (i, numBands))
                    return;
                // The gain travels through the slider, whose listeners run before setValue
                // returns. 0.75 gives 0.75 * 24 - 24 = -6 dB, and 1 gives 0 dB.
                if (auto& slider = safe->crossoverPanel->bands[(size_t) i].gainSlider)
                    slider->setValue (juce::jlimit (0.0f, 1.0f, x) * gainSpanDb - gainSpanDb, juce::sendNotificationSync);
            },
            [safe, i]
            {
                if (safe == nullptr || safe->crossoverPanel == nullptr)
                    return 0.0f;
                const auto& slider = safe->crossoverPanel->bands[(size_t) i].gainSlider;
                // Inverse of the setter: -6 dB reads (-6 + 24) / 24 = 0.75.
                return slider == nullptr ? 0.0f
                                         : juce::jlimit (0.0f, 1.0f, ((float) slider->getValue() + gainSpanDb) / gainSpanDb);
            },
            false, false);

        mapper.registerParam ("xover_kill_" + index, juce::String ("Kill ") + bandWords[band],
            [safe, i, refreshCrossover] (float x)
            {
                if (safe == nullptr || ! juce::isPositiveAndBelow (i, numBands))
                    return;
                safe->engine.crossover.bandKill[(size_t) i].store (x > 0.5f);
                refreshCrossover();
            },
            [safe, band] { return onOff (safe != nullptr && safe->engine.crossover.bandKill[band].load()); },
            true, false);

        mapper.registerParam ("xover_solo_" + index, juce::String ("Solo ") + bandWords[band],
            [safe, i, refreshCrossover] (float x)
            {
                if (safe == nullptr || ! juce::isPositiveAndBelow (i, numBands))
                    return;
                safe->engine.crossover.bandSolo[(size_t) i].store (x > 0.5f);
                refreshCrossover();
            },
            [safe, band] { return onOff (safe != nullptr && safe->engine.crossover.bandSolo[band].load()); },
            true, false);

        // The EQ panel's trim of the band reaches past the crossover fader's
        // -24..0 dB, up to +12 dB.
        mapper.registerParam ("xover_trim_" + index, juce::String ("EQ XOver ") + trimWords[band] + " Trim",
            [safe, i, refreshCrossover] (float x)
            {
                if (safe == nullptr || ! juce::isPositiveAndBelow (i, numBands))
                    return;
                // Flat sits in the middle: 0.5 gives 0.5 * 24 - 12 = 0 dB, and 0.75 gives +6 dB.
                const float db = x * trimSpanDb - trimHalfDb;
                if (safe->eqPanel != nullptr)
                {
                    // With the panel present the knob carries the change, and its listeners run
                    // later from the message queue; the branch without a panel passes the same dB
                    // value on directly.
                    if (auto& knob = safe->eqPanel->trimKnobs[(size_t) i])
                        knob->slider.setValue (db, juce::sendNotificationAsync);
                }
                else
                {
                    safe->crossoverTrimChanged (i, db);
                }
                refreshCrossover();
            },
            [safe, i]
            {
                // 0.5 is the 0 dB position, so a missing panel reads as a flat trim; 0 would mean
                // -12 dB.
                if (safe == nullptr || safe->eqPanel == nullptr)
                    return 0.5f;
                const auto& knob = safe->eqPanel->trimKnobs[(size_t) i];
                return knob == nullptr ? 0.5f
                                       : juce::jlimit (0.0f, 1.0f, ((float) knob->slider.getValue() + trimHalfDb) / trimSpanDb);
            },
            false, false);
    }

    for (int i = 0; i < CrossoverProcessor::numSplits; ++i)
    {
        const auto range = splitRanges[(size_t) i];
        mapper.registerParam ("xover_freq_" + juce::String (i), range.name,
            [safe, i, range] (float x)
            {
                if (safe == nullptr)
                    return;
                // Equal controller steps multiply the frequency by equal ratios: for Sub/Bass, 0.5
                // gives 40 * sqrt (10), about 126.5 Hz. The outer limit bounds the result when x
                // lies outside 0..1.
                const float hz = juce::jlimit (20.0f, 20000.0f, range.lo * std::pow (range.hi / range.lo, x));
                // The splits may cross: each is set as asked.
                safe->engine.crossover.setSplitFrequency (i, hz);
                safe->crossoverSplitChanged (i, hz);
                if (auto* panel = safe->crossoverPanel.get())
                {
                    // The cast drops the fraction, so 126.5 Hz is shown as 126 while the processor
                    // was given the full value.
                    panel->splitFields[(size_t) i].setText (juce::String ((juce::int64) hz), juce::dontSendNotification);
                    panel->repaint();
                }
            },
            [safe, i, range]
            {
                if (safe == nullptr)
                    return 0.0f;
                // Held to the row's own range first, so a split set beyond it reads as 0 or 1 and
                // the logarithm gets a positive number.
                const float hz = juce::jlimit (range.lo, range.hi, safe->engine.crossover.splitHz[(size_t) i]);
                return std::log (hz / range.lo) / std::log (range.hi / range.lo);
            },
            false, false);
    }

    mapper.registerParam ("xover_kill_mh", "Kill Mid+High (deck KILL)",
        [safe, refreshCrossover] (float x)
        {
            if (safe == nullptr)
                return;
            // A deck whose KILL already matches this state is skipped, so its handlers run on a
            // real change only.
            const bool on = x > 0.5f;
            // Both decks' KILL as a click, so their own handlers run.
            for (auto* deck : { safe->deck1Panel.get(), safe->deck2Panel.get() })
                if (deck != nullptr && deck->killButton.getToggleState() != on)
                    deck->killButton.setToggleState (on, juce::sendNotificationSync);
            // The deck handlers have just run inside this call, so the component is tested again
            // before it is used.
            if (safe == nullptr)
                return;
            // Written after the deck handlers, so both band flags end in the asked state whatever
            // those handlers stored.
            safe->engine.crossover.bandKill[midBand].store (on);
            safe->engine.crossover.bandKill[highBand].store (on);
            refreshCrossover();
        },
        [safe]
        {
            // Lit only while both bands are killed; one of them alone reads as off.
            return onOff (safe != nullptr && safe->engine.crossover.bandKill[midBand].load()
                          && safe->engine.crossover.bandKill[highBand].load());
        },
        true, false);
}
