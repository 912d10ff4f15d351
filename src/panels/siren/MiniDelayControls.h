#pragma once

#include "dsp/BpmSync.h"
#include "dsp/DelayProcessor.h"
#include "look/KnobComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The siren echo's strip: ON, INF, a MS | SYNC switch, TIME and FDBK over one
// DelayProcessor. Message thread only.
class MiniDelayControls : public juce::Component, public juce::Timer
{
public:
    // tempo, when given, times the SYNC divisions while its bpm is above 0;
    // without one they use 120 BPM.
    MiniDelayControls (DelayProcessor& processor, const juce::String& name, const BpmSync* tempo = nullptr);
    ~MiniDelayControls() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    void setTimeSyncMode (bool sync);
    bool isSyncMode() const noexcept { return syncMode; }

    // Places TIME and FDBK on the processor's time and feedback (clamped to
    // the knobs' ranges), without writing anything back.
    void refreshFromProcessor();

    // Every 100 ms: ON and INF follow the processor; a synced time follows the tempo.
    void timerCallback() override;

    // The tempo synced times use now.
    double effectiveBpm() const noexcept;

    // Echo length of division id 1..9 at the current tempo, 20..2000 ms.
    double syncedTimeMs (int id) const noexcept;

    class ModeSwitch : public juce::Component
    {
    public:
        ModeSwitch() = default;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        bool state = false; // false "MS", true "SYNC"
        std::function<void (bool)> onChange;
    };

    DelayProcessor& processor;
    const juce::String name;
    juce::TextButton onButton { "ON" };
    juce::ComboBox divisionBox;
    std::unique_ptr<KnobComponent> timeKnob, feedbackKnob;
    juce::TextButton syncButton { "SYNC" };
    juce::TextButton infButton { "INF" };
    ModeSwitch modeSwitch;

private:
    void timeChanged();
    void divisionChanged();
    void applySyncedTime();
    void setMillisecondKnob();
    void freezeClicked();

    static juce::String millisecondText (double ms);
    juce::String divisionText (double value) const;

    const BpmSync* tempo;
    bool syncMode = false;
    double lastSyncedBpm = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MiniDelayControls)
};
