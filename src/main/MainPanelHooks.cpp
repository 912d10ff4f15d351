#include "main/MainComponent.h"
#include "dsp/EQBandTable.h"

#include <cmath>

namespace
{
constexpr float minSplitHz = 20.0f, maxSplitHz = 20000.0f;
// A crossover band is silent at its fader's floor; the EQ's trims reach +12 dB.
constexpr float minBandGainDb = -24.0f, maxBandGainDb = eqRange::maxGainDb;

// Sends and trims also arrive from preset files: out-of-range values are held
// to the range and a value that is no number at all changes nothing.
void storeHeld (std::atomic<float>& target, float value, float low, float high)
{
    if (std::isfinite (value))
        target.store (juce::jlimit (low, high, value));
}
} // namespace

//==============================================================================
// The collapsible rows below the decks

void MainComponent::setRowOpen (int row, bool open)
{
    sectionExpanded[(size_t) row] = open;
    if (open)
        lastOpenedRow = row;
    switch (row)
    {
        case 0:
            delayPanel->expanded = open;
            reverbPanel->expanded = open;
            break;
        case 1: eqPanel->expanded = open; break;
        case 2:
            samplePadPanel->expanded = open;
            sirenPanel->expanded = open;
            break;
        default: crossoverPanel->expanded = open; break;
    }
}

void MainComponent::setSectionExpanded (int row, bool open)
{
    setRowOpen (juce::jlimit (0, 3, row), open);
    resized();
    repaint();
}

void MainComponent::toggleSection (int row, bool expandedNow)
{
    if (row < 0 || row > 3)
        return;

    setRowOpen (row, expandedNow);

    if (expandedNow)
    {
        int total = 0;
        for (size_t i = 0; i < 4; ++i)
            total += sectionExpanded[i] ? rowOpenHeight[i] : rowClosedHeight[i];
        // A row that does not fit closes all the others.
        if (total > getHeight() - rowReserve)
        {
            for (int i : { 1, 2, 0, 3 })
                setRowOpen (i, false);
            setRowOpen (row, true);
        }
    }

    resized();
    repaint();
    // A panel whose size stays the same still redraws its header glyph and body.
    for (auto* panel : std::initializer_list<juce::Component*> { delayPanel.get(), reverbPanel.get(), eqPanel.get(),
                                                                 samplePadPanel.get(), sirenPanel.get(),
                                                                 crossoverPanel.get() })
    {
        panel->resized();
        panel->repaint();
    }
}

//==============================================================================
// Splits, trims, sends

void MainComponent::crossoverSplitChanged (int index, float hz)
{
    if ((index != 1 && index != 2) || ! std::isfinite (hz))
        return;
    storeHeld (index == 1 ? engine.mainDelay.bandSplitLow : engine.mainDelay.bandSplitHigh, hz, minSplitHz,
               maxSplitHz);
    engine.mainDelay.updateBandFilter();
}

void MainComponent::crossoverTrimChanged (int band, float db)
{
    if (band >= 0 && band < CrossoverProcessor::numBands)
        storeHeld (engine.crossover.bandGainDb[(size_t) band], db, minBandGainDb, maxBandGainDb);
    if (crossoverPanel != nullptr)
        crossoverPanel->refreshFromProcessor();
}

void MainComponent::wirePanelHooks()
{
    eqPanel->onCollapseToggled = [this] { toggleSection (1, eqPanel->expanded); };
    delayPanel->onCollapseToggled = [this] { toggleSection (0, delayPanel->expanded); };
    reverbPanel->onExpandedChanged = [this] { toggleSection (0, reverbPanel->expanded); };
    samplePadPanel->onExpandedChanged = [this] { toggleSection (2, samplePadPanel->expanded); };
    sirenPanel->onCollapseToggled = [this] { toggleSection (2, sirenPanel->expanded); };

    delayPanel->getOutputLevel = [this] { return engine.delayMeter.load(); };
    reverbPanel->getMeterLevel = [this] { return engine.reverbMeter.load(); };

    sirenPanel->onDelaySendChanged = [this] (float v) { storeHeld (engine.sirenDelaySend, v, 0.0f, 1.0f); };
    sirenPanel->onReverbSendChanged = [this] (float v) { storeHeld (engine.sirenReverbSend, v, 0.0f, 1.0f); };

    eqPanel->onTrimChanged = [this] (int band, float db) { crossoverTrimChanged (band, db); };

    samplePadPanel->onPadsChanged = [this] { saveSamplePads(); };

    crossoverPanel->expanded = false;
    crossoverPanel->onExpandedChanged = [this] { toggleSection (3, crossoverPanel->expanded); };
    crossoverPanel->onSplitFrequencyChanged = [this] (int index, float hz) { crossoverSplitChanged (index, hz); };

    // The echo bands start where the crossover splits BASS/MID and MID/HIGH.
    crossoverSplitChanged (1, engine.crossover.splitHz[1]);
    crossoverSplitChanged (2, engine.crossover.splitHz[2]);
}
