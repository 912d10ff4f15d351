/*
 * Checks what the device, rate, size and channel lists show for scripted devices, and what a
 * choice in them does to the device manager. ScriptedDeviceLayout describes a device, ScriptedRig
 * opens it, and the lists are compared as texts and ids. A choice in a list acts synchronously,
 * while a change made directly on the manager reaches the lists through a message, so such a test
 * pumps or calls rebuildFromDevice. The later tests cover having no device, no type, or a device
 * that fails to open.
 */
#include "panels/mixer/AudioSettingsTestSupport.h"

#include <gtest/gtest.h>

using namespace vxm::test;

namespace
{
// Bits count from 0, so channels ({ 2, 3 }) means the third and fourth channel.
juce::BigInteger channels (std::initializer_list<int> bits)
{
    juce::BigInteger b;
    for (int bit : bits)
        b.setBit (bit);
    return b;
}

// What a device offers and how it is open, and what the lists show for it.
struct ListCase
{
    const char* what;
    ScriptedDeviceLayout device;
    // The rate and size the device is opened with, which need not be among those the list offers.
    double rate;
    int size;
    // Left empty, the device opens with its default channels, and the first pair is the one shown.
    juce::BigInteger outputs;
    juce::StringArray rateItems;
    juce::String rateShown;
    juce::StringArray sizeItems;
    // Empty means that no item is selected, which is checked by id as well as by text.
    juce::String sizeShown;
    juce::StringArray pairItems;
    juce::String pairShown;
};

// Each layout is called Desk, so a test with two devices has to rename one. The open error is left
// at its default; a test that wants a failing device sets it afterwards.
ScriptedDeviceLayout layout (juce::StringArray outs, juce::Array<double> rates, juce::Array<int> sizes)
{
    ScriptedDeviceLayout s;
    s.name = "Desk";
    s.outputChannels = std::move (outs);
    s.rates = std::move (rates);
    s.sizes = std::move (sizes);
    return s;
}

const juce::StringArray stereo { "Out 1", "Out 2" };
const juce::StringArray four { "Left", "Right", "Rear L", "Rear R" };
const juce::Array<int> allSizes { 64, 128, 256, 512, 1024 };

std::vector<ListCase> listCases()
{
    return {
        { "rates are rounded, never printed with decimals",
          layout (stereo, { 22050.4, 44100.0, 48000.0 }, { 512 }), 44100.0, 512, {},
          { "22050 Hz", "44100 Hz", "48000 Hz" }, "44100 Hz",
          { "512 samples  (11.6 ms)" }, "512 samples  (11.6 ms)", { "Out 1 + Out 2" }, "Out 1 + Out 2" },
        { "of 64 to 1024 samples only 256, 512 and 1024 are offered",
          layout (stereo, { 48000.0 }, allSizes), 48000.0, 512, {},
          { "48000 Hz" }, "48000 Hz",
          { "256 samples  (5.3 ms)", "512 samples  (10.7 ms)", "1024 samples  (21.3 ms)" }, "512 samples  (10.7 ms)",
          { "Out 1 + Out 2" }, "Out 1 + Out 2" },
        { "a device with only small sizes offers them all",
          layout (stereo, { 48000.0 }, { 64, 128 }), 48000.0, 128, {},
          { "48000 Hz" }, "48000 Hz", { "64 samples  (1.3 ms)", "128 samples  (2.7 ms)" }, "128 samples  (2.7 ms)",
          { "Out 1 + Out 2" }, "Out 1 + Out 2" },
        { "a current size that is not offered leaves the list without a selection",
          layout (stereo, { 48000.0 }, allSizes), 48000.0, 128, {},
          { "48000 Hz" }, "48000 Hz",
          { "256 samples  (5.3 ms)", "512 samples  (10.7 ms)", "1024 samples  (21.3 ms)" }, "",
          { "Out 1 + Out 2" }, "Out 1 + Out 2" },
        { "three output channels offer only the pair of channels 1 and 2",
          layout ({ "A", "B", "C" }, { 48000.0 }, { 512 }), 48000.0, 512, {},
          { "48000 Hz" }, "48000 Hz", { "512 samples  (10.7 ms)" }, "512 samples  (10.7 ms)", { "A + B" }, "A + B" },
        { "pairs of named channels; the pair shown follows the setup's lowest channel",
          layout (four, { 48000.0 }, { 512 }), 48000.0, 512, channels ({ 2, 3 }),
          { "48000 Hz" }, "48000 Hz", { "512 samples  (10.7 ms)" }, "512 samples  (10.7 ms)",
          { "Left + Right", "Rear L + Rear R" }, "Rear L + Rear R" },
        { "one output channel: no pair at all",
          layout ({ "Mono" }, { 48000.0 }, { 512 }), 48000.0, 512, channels ({ 0 }),
          { "48000 Hz" }, "48000 Hz", { "512 samples  (10.7 ms)" }, "512 samples  (10.7 ms)", {}, "" },
        { "a device offering no rates and no sizes: those lists stay empty",
          layout (stereo, {}, {}), 48000.0, 512, {}, {}, "", {}, "", { "Out 1 + Out 2" }, "Out 1 + Out 2" },
    };
}
} // namespace

TEST (AudioSettingsLists, ShowWhatTheOpenDeviceOffers)
{
    for (const auto& c : listCases())
    {
        SCOPED_TRACE (c.what);
        ScriptedRig rig ({ c.device });
        rig.open ({}, c.rate, c.size, c.outputs);
        ASSERT_NE (rig.device(), nullptr);
        auto& s = *rig.settings;

        EXPECT_EQ (itemTexts (s.sampleRateBox), c.rateItems);
        EXPECT_EQ (s.sampleRateBox.getText(), c.rateShown);
        EXPECT_EQ (itemTexts (s.bufferSizeBox), c.sizeItems);
        EXPECT_EQ (s.bufferSizeBox.getText(), c.sizeShown);
        // A combo box may show no text for other reasons, so id 0 confirms that nothing is
        // selected.
        if (c.sizeShown.isEmpty())
            EXPECT_EQ (s.bufferSizeBox.getSelectedId(), 0);
        EXPECT_EQ (itemTexts (s.outputChannelsBox), c.pairItems);
        EXPECT_EQ (s.outputChannelsBox.getText(), c.pairShown);
        // Counts all channels of the device, including one that belongs to no pair: three for A, B
        // and C.
        EXPECT_EQ (s.numOutputChannels, c.device.outputChannels.size());
    }
}

TEST (AudioSettingsLists, DevicesOfTheTypeWithTheOpenOneSelected)
{
    // The lambda renames its own copy, since two devices called Desk could not be told apart by
    // name.
    ScriptedRig rig ({ layout (stereo, { 48000.0 }, { 512 }), [] { auto s = layout (four, { 48000.0 }, { 512 }); s.name = "Studio"; return s; }() },
                     { "Mic In", "Line In" });
    rig.open ("Studio");
    auto& s = *rig.settings;

    EXPECT_EQ (itemTexts (s.outputDeviceBox), juce::StringArray ({ "Desk", "Studio" }));
    // Item ids start at 1 because a combo box keeps 0 for no selection, so the second device has
    // id 2.
    EXPECT_EQ (s.outputDeviceBox.getSelectedId(), 2);
    EXPECT_EQ (itemTexts (s.inputDeviceBox), juce::StringArray ({ "<< none >>", "Mic In", "Line In" }));
    // The entry for no input takes id 1 and moves the input devices up by one: the first of them
    // has id 2.
    EXPECT_EQ (s.inputDeviceBox.getItemId (1), 2);
    EXPECT_EQ (s.inputDeviceBox.getSelectedId(), 1) << "no input open: << none >>";
    EXPECT_EQ (s.sampleRateBox.getItemId (0), 1);
}

TEST (AudioSettingsLists, ChoicesGoToTheDeviceManager)
{
    auto studio = layout (four, { 44100.0, 48000.0 }, { 256, 512, 1024 });
    studio.name = "Studio";
    ScriptedRig rig ({ layout (stereo, { 44100.0, 48000.0 }, { 256, 512 }), studio }, { "Mic In" });
    rig.open ("Studio", 48000.0, 512);
    auto& s = *rig.settings;
    auto& m = rig.manager;

    // The second pair of the four channels.
    s.outputChannelsBox.setSelectedId (2, juce::sendNotificationSync);
    auto setup = m.getAudioDeviceSetup();
    EXPECT_FALSE (setup.useDefaultOutputChannels);
    EXPECT_EQ (setup.outputChannels, channels ({ 2, 3 }));
    // Lets the manager's change message through, to show that the rebuild it causes keeps the
    // chosen pair.
    pumpMessages (20);
    EXPECT_EQ (s.outputChannelsBox.getText(), "Rear L + Rear R");

    // Rate and size: the device's own values by the ids of the lists.
    s.sampleRateBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (m.getCurrentAudioDevice()->getCurrentSampleRate(), 44100.0);
    // All three sizes of Studio are 256 or more, so none is hidden and id 3 is 1024.
    s.bufferSizeBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (m.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 1024);
    pumpMessages (20);
    EXPECT_EQ (s.sampleRateBox.getText(), "44100 Hz");
    // The time follows the new rate as well: 1024 / 44100 is 23.2 ms, where 48000 Hz would give
    // 21.3.
    EXPECT_EQ (s.bufferSizeBox.getText(), "1024 samples  (23.2 ms)");

    // Another output device: the default pair, which a later return does not undo.
    s.outputDeviceBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (m.getCurrentAudioDevice()->getName(), "Desk");
    setup = m.getAudioDeviceSetup();
    EXPECT_TRUE (setup.useDefaultOutputChannels);
    EXPECT_EQ (setup.outputChannels, channels ({ 0, 1 }));
    EXPECT_EQ (s.outputDeviceBox.getText(), "Desk") << "rebuilt at once";
    s.outputDeviceBox.setSelectedId (2, juce::sendNotificationSync);
    // Channels 2 and 3 were chosen on Studio before, yet coming back gives the first pair.
    EXPECT_EQ (m.getAudioDeviceSetup().outputChannels, channels ({ 0, 1 }));
    EXPECT_EQ (s.outputChannelsBox.getText(), "Left + Right") << "the pair must be chosen again";

    // An input device, then << none >>: an empty input name.
    s.inputDeviceBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (m.getAudioDeviceSetup().inputDeviceName, "Mic In");
    EXPECT_EQ (s.inputDeviceBox.getText(), "Mic In");
    s.inputDeviceBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (m.getAudioDeviceSetup().inputDeviceName, "");
    // Dropping the input must not close or replace the output device.
    EXPECT_EQ (m.getCurrentAudioDevice()->getName(), "Studio");
    EXPECT_TRUE (s.getErrorText().isEmpty());
}

TEST (AudioSettingsLists, WithoutDeviceOrTypeTheListsAreEmptyAndNothingFails)
{
    // No device type at all.
    {
        TypelessDeviceManager manager;
        ScriptedMidi midi;
        CustomAudioSettings s (manager, midi);
        EXPECT_EQ (s.outputDeviceBox.getNumItems(), 0);
        EXPECT_EQ (itemTexts (s.inputDeviceBox), juce::StringArray ({ "<< none >>" }));
        EXPECT_EQ (s.outputDeviceBox.getSelectedId(), 0);
        // The entry for no input is listed but not selected here, unlike with an open device that
        // has no input, where id 1 is selected.
        EXPECT_EQ (s.inputDeviceBox.getSelectedId(), 0);
        for (auto* box : { &s.sampleRateBox, &s.bufferSizeBox, &s.outputChannelsBox })
            EXPECT_EQ (box->getNumItems(), 0);
        // The handlers run even with nothing to act on, so choosing an input and pressing TEST
        // must leave the manager without a device and the error empty.
        s.inputDeviceBox.setSelectedId (1, juce::sendNotificationSync);
        s.testButton.onClick();
        EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
        EXPECT_TRUE (s.getErrorText().isEmpty());
    }

    // A type whose device is closed: the devices are listed, the rest is empty.
    {
        ScriptedRig rig ({ layout (stereo, { 48000.0 }, { 512 }) });
        rig.open();
        rig.manager.closeAudioDevice();
        // Called directly so that the lists reflect the closed device without waiting for its
        // message.
        rig.settings->rebuildFromDevice();
        auto& s = *rig.settings;
        EXPECT_EQ (itemTexts (s.outputDeviceBox), juce::StringArray ({ "Desk" }));
        for (auto* box : { &s.sampleRateBox, &s.bufferSizeBox, &s.outputChannelsBox })
            EXPECT_EQ (box->getNumItems(), 0);
        s.testButton.onClick();
        EXPECT_EQ (rig.manager.getCurrentAudioDevice(), nullptr) << "rate, size and TEST need a device";
    }
}

TEST (AudioSettingsLists, FollowEveryChangeOfTheDeviceManager)
{
    auto studio = layout (four, { 48000.0, 96000.0 }, { 512 });
    studio.name = "Studio";
    ScriptedRig rig ({ layout (stereo, { 48000.0 }, { 512 }), studio });
    rig.open();
    auto setup = rig.manager.getAudioDeviceSetup();
    setup.outputDeviceName = "Studio";
    // Desk offers just 48000 Hz, so seeing 96000 in the list later proves that it was rebuilt for
    // Studio.
    setup.sampleRate = 96000.0;
    // setAudioDeviceSetup returns an error text, and an empty one means success.
    ASSERT_TRUE (rig.manager.setAudioDeviceSetup (setup, true).isEmpty());

    // Changed behind the window's back: its change message rebuilds the lists.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return rig.settings->outputDeviceBox.getText() == "Studio"; }));
    EXPECT_EQ (rig.settings->sampleRateBox.getText(), "96000 Hz");
    EXPECT_EQ (itemTexts (rig.settings->outputChannelsBox), juce::StringArray ({ "Left + Right", "Rear L + Rear R" }));
}

//==============================================================================
// A chosen output that will not open.
TEST (AudioSettingsLists, ADeviceThatWillNotOpenIsNamedUntilAChangeWorks)
{
    auto broken = layout (stereo, { 48000.0 }, { 256, 512 });
    broken.name = "Broken";
    // This text makes the scripted device refuse to open and comes back as the end of the message
    // shown.
    broken.openError = "The device does not answer";
    ScriptedRig rig ({ layout (stereo, { 44100.0, 48000.0 }, { 256, 512 }), broken });
    rig.open ("Desk", 48000.0, 512);
    auto& s = *rig.settings;

    s.outputDeviceBox.setSelectedId (2, juce::sendNotificationSync);
    // The rig's manager has no engine listening to it, so nothing falls back to Desk and the
    // device stays closed.
    EXPECT_EQ (rig.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (s.getErrorText(), "Could not open \"Broken\": The device does not answer");
    EXPECT_EQ (s.errorLabel.getText(), s.getErrorText());
    EXPECT_TRUE (s.errorLabel.isVisible());
    EXPECT_EQ (s.outputDeviceBox.getSelectedId(), 0) << "the list shows what is open: nothing";
    // The rates come from the open device, so the list is empty although Broken has a rate in its
    // layout.
    EXPECT_EQ (s.sampleRateBox.getNumItems(), 0);

    // Back on a device that opens: the text goes.
    s.outputDeviceBox.setSelectedId (1, juce::sendNotificationSync);
    ASSERT_NE (rig.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (s.getErrorText().isEmpty());
    EXPECT_TRUE (s.errorLabel.getText().isEmpty());
}
