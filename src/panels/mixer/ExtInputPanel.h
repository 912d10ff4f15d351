#pragma once

#include "engine/AudioEngine.h"
#include "look/KnobComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The live inputs' settings: the microphone chain (device, channel, gain,
// mute, gate, high-pass, feedback killer, its own echo and its sends) and two
// stereo line inputs. Every control writes an engine field on the message
// thread; the panel keeps no audio state of its own. A 16 ms timer animates
// the meters, follows the engine's flags and lists the open device's channels.
class ExtInputPanel : public juce::Component, public juce::Timer
{
public:
    // Which sections show: 0 both mic and line 1, 1 the mic page, 2 the line page.
    enum PanelMode : int { bothSections = 0, micPage = 1, linePage = 2 };

    explicit ExtInputPanel (AudioEngine& engine);
    ~ExtInputPanel() override;

    //==========================================================================
    // Stores the mode and shows the controls of its sections only.
    void setMode (int newMode);
    // Lists the input devices again, keeping the chosen one selected: an
    // interface plugged in since the last opening appears.
    void refreshDeviceList();

    void updateSectionEnablement();
    void updateModeButtons();
    void updateLineSections();
    // Laid over line 1's input while the device has no channels for it.
    static constexpr juce::uint32 unavailableShade = 0x660f0d0b;
    void setControlsDimmed (bool active, juce::Slider& gain, juce::Label& gainLabel, juce::ComboBox& left,
                            juce::ComboBox& right);

    // A press of TAP at a time on the panel's millisecond clock.
    void tapAt (double nowMs);

    // The millisecond clock of TAP and of the meters' fall (tests set it).
    std::function<double()> clock;

    //==========================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    int layoutMicSection (juce::Rectangle<int> area);
    // Line 1 or line 2, by the same rules.
    int layoutLineSection (juce::Rectangle<int> area, int line = 1);
    void fillChannelCombo (juce::ComboBox& box, int selectedChannel, const juce::String& prefix);

    //==========================================================================
    // Text helpers, shared with the tests.
    static juce::String micGainText (double gain);
    static juce::String echoTimeText (double ms);
    static juce::String percentText (double value);
    static juce::String thresholdText (double threshold);
    static juce::String frequencyText (double hz);
    static juce::String peakText (float level);
    // Lit segments of a meter for a linear level (0..24).
    static int litSegments (float level);
    // The colour of a segment counted 1..24 from the bottom.
    static juce::Colour segmentColour (int k);
    // The peak read-out's colour, before it is made readable on the card.
    static juce::Colour peakColour (float level, bool active, bool isMic);

    //==========================================================================
    PanelMode mode = bothSections;
    AudioEngine& engine;

    juce::TextButton infButton { "INF" }, tapButton { "TAP" };
    std::unique_ptr<KnobComponent> echoTimeKnob, echoFeedbackKnob;
    double lastTapMs = 0.0;
    double tapAverageMs = 0.0;
    std::unique_ptr<KnobComponent> echoLevelKnob, reverbLevelKnob;

    juce::Label deviceLabel;
    juce::ComboBox deviceBox;
    juce::ComboBox micChannelBox;
    juce::StringArray deviceNames;
    juce::Label micChannelLabel, micGainLabel;
    juce::TextButton micOnButton { "ON" }, muteButton { "MUTE" };
    juce::Slider micGainSlider;
    juce::TextButton gateButton { "GATE" }, hpfButton { "HPF" };
    juce::Slider gateThresholdSlider, hpfSlider;
    juce::TextButton delayButton { "DELAY" }, reverbButton { "REVERB" };

    juce::Label line1StatusLabel, line1GainLabel;
    juce::TextButton line1OnButton { "LINE 1 ON" };
    juce::Slider line1GainSlider;
    juce::Label line2StatusLabel, line2GainLabel;
    juce::TextButton line2OnButton { "LINE 2 ON" };
    juce::Slider line2GainSlider;
    juce::ComboBox line1LeftBox, line1RightBox, line2LeftBox, line2RightBox;
    int lastChannelCount = -1;

    juce::Label fbKillLabel, autoNotchLabel;
    juce::TextButton fbKillButton { "FB KILL" };
    int fbSensitivity = 1;
    juce::TextButton fbLowButton { "LOW" }, fbMedButton { "MED" }, fbHighButton { "HIGH" };

    // Display state, written by the layout and the timer.
    juce::Rectangle<float> micCard, line1Card;
    juce::Rectangle<float> micMeterArea, micPeakArea;
    juce::Rectangle<float> line1MeterLeftArea, line1MeterRightArea, line1PeakArea;
    float fxDividerX = 0.0f;
    juce::Rectangle<float> threshScreen, threshCaption, freqScreen, freqCaption;
    juce::Rectangle<float> gainHeadingArea, micHeadingArea;
    juce::Rectangle<float> line1NoticeArea;
    int dynamicsTop = 0, fxTop = 0, micInputTop = 0;
    int line1InputTop = 0, line1InputBottom = 0;
    juce::Rectangle<float> line2Card, line2MeterLeftArea, line2MeterRightArea, line2PeakArea, line2NoticeArea;
    int line2InputTop = 0, line2InputBottom = 0;
    float micLevel = 0.0f;
    float line1LevelLeft = 0.0f, line1LevelRight = 0.0f;
    bool line1Available = false;
    float line2LevelLeft = 0.0f, line2LevelRight = 0.0f;
    double lastTickMs = 0.0;
    bool line2Available = false;

    // A device that would not open, named under the device row until an
    // input opens or another device is chosen.
    juce::String deviceNotice;
    juce::Rectangle<float> deviceNoticeArea;

private:
    double nowMs() const;
    void deviceChosen();
    void switchLine (int line);
    // After an input was asked to go on: a device that refused is named.
    void noteOpenResult (bool inputCameOn);
    void setNotice (const juce::String& text);
    void applyLook();
    void refreshInk();

    void drawGroupBox (juce::Graphics&, float left, float right, float top, float bottom, const juce::String& title,
                       juce::Colour titleColour);
    void drawValueReadout (juce::Graphics&, const juce::String& caption, const juce::String& value,
                           juce::Rectangle<float> captionBox, juce::Rectangle<float> screenBox, bool on);
    void drawPeakText (juce::Graphics&, juce::Rectangle<float> box, float level, bool active, bool isMic,
                       juce::Colour ground);
    void drawMeter (juce::Graphics&, juce::Rectangle<float> area, float level);
    void drawNotice (juce::Graphics&, juce::Rectangle<float> area, const juce::String& title,
                     const juce::String& line);
    void drawLineSection (juce::Graphics&, int line);

    juce::uint32 inkPanel = 0, inkText = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExtInputPanel)
};
