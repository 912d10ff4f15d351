/*
 * Shows the audio device setup and the MIDI ports, and lets the user change them. The rebuild
 * methods fill the controls from the device manager and the MIDI settings without notification;
 * the apply methods go the other way, turning a chosen item id or text into a new setup or MIDI
 * choice. Item ids are derived from list positions, so the filling and the reading side must agree
 * on the offsets. A change reported by the manager rebuilds all the lists. AudioSettingsWindow
 * frames this component, owns it together with the MIDI settings, and only hides when closed.
 */
#include "panels/mixer/AudioSettingsWindow.h"

#include "look/PanelDrawing.h"
#include "look/ThemePalette.h"

#include <cmath>

namespace
{
using juce::Colour;

// Captions end at 24 + 132 = 156, which leaves 16 pixels before the controls at 172.
constexpr int captionX = 24, captionW = 132, controlX = 172, controlH = 30;
// Shown under item id 1 in the input device and MIDI output boxes; the apply methods turn that id
// into an empty choice.
const juce::String noneText ("<< none >>");
const juce::String noInputsText ("(no MIDI inputs found)");

// The buffer sizes listed first, when the device offers any of them.
bool isPreferredSize (int size) noexcept
{
    // When a device offers at least one of these, rebuildDeviceLists leaves its other sizes out of
    // the box.
    return size == 256 || size == 512 || size == 1024;
}

juce::String bufferSizeText (int size, double sampleRate)
{
    // 512 samples at 48000 give 512 * 1000 / 48000, shown as 10.7 ms. The rate must not be zero;
    // callers put in 48000 when they have none.
    return juce::String (size) + " samples  (" + juce::String ((double) size * 1000.0 / sampleRate, 1) + " ms)";
}

// The type the device manager works with: its current one, else its first.
juce::AudioIODeviceType* currentType (juce::AudioDeviceManager& manager)
{
    const auto& types = manager.getAvailableDeviceTypes();
    const auto current = manager.getCurrentAudioDeviceType();
    for (auto* type : types)
        if (type != nullptr && type->getTypeName() == current)
            return type;
    // Null only when there are no types at all; callers test for it.
    return types.isEmpty() ? nullptr : types.getFirst();
}

// Error texts of the framework run over several lines; the window has one.
juce::String oneLine (const juce::String& text)
{
    // replaceCharacters swaps characters one for one by position, so both strings must keep the
    // same length. "Failed\r\nBusy" first gets two spaces in the middle, and the last replace
    // makes them one.
    return text.replaceCharacters ("\r\n\t", "   ").trim().replace ("   ", " ").replace ("  ", " ");
}
} // namespace

//==============================================================================
CustomAudioSettings::MidiToggleRow::MidiToggleRow (const juce::String& caption) : juce::Button (caption)
{
    setButtonText (caption);
    // The state flips before onClick runs, so the handler in rebuildMidiInputs reads the new
    // state, not the old one.
    setClickingTogglesState (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void CustomAudioSettings::MidiToggleRow::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto& p = vxm::look::palette;
    const int h = juce::jmax (4, getHeight());
    // Centres the 18 pixel box in the row: at a height of 30 it starts at (30 - 4) / 2 - 7 = 6 and
    // ends at 24. The floor of 4 on the height keeps h - 4 from going negative.
    const juce::Rectangle<float> box (2.0f, (float) ((h - 4) / 2 - 7), 18.0f, 18.0f);

    g.setColour (Colour (p.bg).brighter (0.22f));
    g.fillRoundedRectangle (box, 3.0f);

    if (getToggleState())
    {
        g.setColour (Colour (p.accent));
        g.drawRoundedRectangle (box, 3.0f, 1.7f);
        juce::Path tick;
        // The tick's corners are fractions of the box, so it keeps its shape if the box changes
        // size.
        tick.startNewSubPath (box.getX() + 0.24f * box.getWidth(), box.getY() + 0.53f * box.getHeight());
        tick.lineTo (box.getX() + 0.43f * box.getWidth(), box.getY() + 0.72f * box.getHeight());
        tick.lineTo (box.getX() + 0.78f * box.getWidth(), box.getY() + 0.28f * box.getHeight());
        g.strokePath (tick, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else
    {
        g.setColour (Colour (p.textdim).withAlpha (highlighted ? 1.0f : 0.9f));
        g.drawRoundedRectangle (box, 3.0f, 1.3f);
    }

    const auto textColour = isEnabled() ? Colour (p.text).withAlpha (highlighted ? 1.0f : 0.9f) : Colour (p.textdim);
    g.setColour (textColour);
    g.setFont (uiFont (13.5f));
    // The text starts 10 pixels right of the box, and a name too long for the row ends in an
    // ellipsis.
    g.drawText (getButtonText(), juce::Rectangle<int> (30, 2, getWidth() - 32, getHeight() - 4),
                juce::Justification::centredLeft, true);
}

//==============================================================================
CustomAudioSettings::CustomAudioSettings (juce::AudioDeviceManager& manager)
    : CustomAudioSettings (manager, MidiDeviceSettings::forDeviceManager (manager), nullptr)
{
}

// Only a reference to midiSettings is kept, so the caller must keep it alive longer than this
// component.
CustomAudioSettings::CustomAudioSettings (juce::AudioDeviceManager& manager, MidiDeviceSettings& midiSettings)
    : CustomAudioSettings (manager, nullptr, &midiSettings)
{
}

// The other constructors end here. One of own and external must be set: external wins, and without
// it midi refers to *ownMidi. That needs ownMidi to be initialised before midi, which follows
// their order in the class, not the order in this list.
CustomAudioSettings::CustomAudioSettings (juce::AudioDeviceManager& manager, std::unique_ptr<MidiDeviceSettings> own,
                                          MidiDeviceSettings* external)
    : deviceManager (manager), ownMidi (std::move (own)), midi (external != nullptr ? *external : *ownMidi)
{
    const std::pair<juce::Label*, const char*> captions[] {
        { &outputDeviceLabel, "Output device" }, { &inputDeviceLabel, "Input device" },
        { &outputChannelsLabel, "Output channels" }, { &sampleRateLabel, "Sample rate" },
        { &bufferSizeLabel, "Buffer size" }, { &midiInputsLabel, "MIDI inputs" }, { &midiOutputLabel, "MIDI output" } };
    for (const auto& [label, text] : captions)
    {
        label->setText (text, juce::dontSendNotification);
        label->setJustificationType (juce::Justification::centredRight);
        label->setFont (uiFont (13.5f));
        addAndMakeVisible (*label);
    }

    for (auto* box : { &outputDeviceBox, &inputDeviceBox, &outputChannelsBox, &sampleRateBox, &bufferSizeBox,
                       &midiOutputBox })
    {
        box->setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (*box);
    }

    testButton.setComponentID ("header");
    // Acts on the press rather than on the release.
    testButton.setTriggeredOnMouseDown (true);
    addAndMakeVisible (testButton);

    // False keeps the viewport from deleting the holder, which belongs to this object.
    midiInputsViewport.setViewedComponent (&midiInputsHolder, false);
    midiInputsViewport.setScrollBarsShown (true, false);
    addAndMakeVisible (midiInputsViewport);

    errorLabel.setJustificationType (juce::Justification::centredLeft);
    errorLabel.setFont (uiFont (13.0f));
    // Stops the label from squeezing long text; an error that does not fit is cut short instead.
    errorLabel.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (errorLabel);

    // These handlers are for the user's choices. The rebuild methods select items with
    // dontSendNotification, so filling a box never applies a setup.
    outputDeviceBox.onChange = [this] { applyDeviceSelection(); };
    inputDeviceBox.onChange = [this] { applyDeviceSelection(); };
    outputChannelsBox.onChange = [this] { applyOutputPair(); };
    sampleRateBox.onChange = [this] { applyRateAndBufferSelection(); };
    bufferSizeBox.onChange = [this] { applyRateAndBufferSelection(); };
    midiOutputBox.onChange = [this] { applyMidiOutput(); };
    testButton.onClick = [this] { playTestSound(); };

    applyThemeColours();
    deviceManager.addChangeListener (this);
    // The lists are filled before setSize, whose resized call then lays out the MIDI rows made
    // here.
    rebuildFromDevice();
    setSize (contentWidth, contentHeight);
}

void CustomAudioSettings::applyThemeColours()
{
    // The window stays open across a theme change: its colours follow at the next paint.
    const auto& p = vxm::look::palette;
    // paint calls this each time, and setColour can ask for another repaint. Returning early when
    // the palette is unchanged keeps one paint from leading to the next.
    if (coloursFrom == p)
        return;
    coloursFrom = p;

    for (auto* label : { &outputDeviceLabel, &inputDeviceLabel, &outputChannelsLabel, &sampleRateLabel,
                         &bufferSizeLabel, &midiInputsLabel, &midiOutputLabel })
        label->setColour (juce::Label::textColourId, Colour (p.text));
    for (auto* box : { &outputDeviceBox, &inputDeviceBox, &outputChannelsBox, &sampleRateBox, &bufferSizeBox,
                       &midiOutputBox })
    {
        box->setColour (juce::ComboBox::backgroundColourId, fieldColour());
        box->setColour (juce::ComboBox::textColourId, Colour (p.text));
        box->setColour (juce::ComboBox::outlineColourId, Colour (p.border));
        box->setColour (juce::ComboBox::arrowColourId, Colour (p.accent));
    }
    errorLabel.setColour (juce::Label::textColourId, Colour (p.red));
}

CustomAudioSettings::~CustomAudioSettings()
{
    // Both routes into rebuildFromDevice are closed first, the pending update and the manager's
    // change messages, so nothing refills the lists while they are emptied. The manager would
    // otherwise also keep a pointer to a deleted listener.
    cancelPendingUpdate();
    deviceManager.removeChangeListener (this);
    // The rows leave their parent before midiRows deletes them.
    midiInputsHolder.removeAllChildren();
    midiRows.clear();
    midiOutputIds.clear();
}

juce::Colour CustomAudioSettings::backgroundColour()
{
    // Derived from the palette so that it stands slightly apart from the main background; the
    // frame window takes the same colour when it is built.
    return Colour (vxm::look::palette.bg).contrasting (0.08f);
}

juce::Colour CustomAudioSettings::fieldColour()
{
    return Colour (vxm::look::palette.bg).darker (0.3f);
}

//==============================================================================
void CustomAudioSettings::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Setups accepted through applySetup come back this way too, which is how the rate, buffer and
    // channel handlers get fresh lists without rebuilding themselves.
    rebuildFromDevice();
}

void CustomAudioSettings::handleAsyncUpdate()
{
    // Requests made before this runs merge into a single rebuild.
    rebuildFromDevice();
}

// Deletes and remakes the MIDI rows, so it must not run inside a row's onClick; the rows go
// through triggerAsyncUpdate for that reason.
void CustomAudioSettings::rebuildFromDevice()
{
    rebuildDeviceLists();
    rebuildMidiInputs();
    rebuildMidiOutputs();
}

// The device boxes are filled from the current type even when no device runs. Rates, sizes and
// channels need a device, or the remembered values of a lost one.
void CustomAudioSettings::rebuildDeviceLists()
{
    auto* type = currentType (deviceManager);
    const auto setup = deviceManager.getAudioDeviceSetup();

    outputDeviceBox.clear (juce::dontSendNotification);
    inputDeviceBox.clear (juce::dontSendNotification);
    // Id 1 is taken by "none", so real inputs start at 2, while outputs start at 1. Id 0 is left
    // free because a ComboBox uses it for "nothing selected".
    inputDeviceBox.addItem (noneText, 1);

    if (type != nullptr)
    {
        const auto outputs = type->getDeviceNames (false);
        const auto inputs = type->getDeviceNames (true);
        // An empty name is skipped but still uses up its id: names A, empty, B give ids 1 and 3.
        // The selection below relies on id and index staying in step.
        for (int i = 0; i < outputs.size(); ++i)
            if (outputs[i].isNotEmpty())
                outputDeviceBox.addItem (outputs[i], i + 1);
        for (int i = 0; i < inputs.size(); ++i)
            if (inputs[i].isNotEmpty())
                inputDeviceBox.addItem (inputs[i], i + 2);

        // An unknown output selects nothing, whereas an unknown or empty input falls back to the
        // "none" item. Empty names are not looked up, since they could match an entry that was
        // skipped above.
        const int out = setup.outputDeviceName.isEmpty() ? -1 : outputs.indexOf (setup.outputDeviceName);
        outputDeviceBox.setSelectedId (out >= 0 ? out + 1 : 0, juce::dontSendNotification);
        const int in = setup.inputDeviceName.isEmpty() ? -1 : inputs.indexOf (setup.inputDeviceName);
        inputDeviceBox.setSelectedId (in >= 0 ? in + 2 : 1, juce::dontSendNotification);
    }

    sampleRateBox.clear (juce::dontSendNotification);
    bufferSizeBox.clear (juce::dontSendNotification);
    outputChannelsBox.clear (juce::dontSendNotification);

    auto* device = deviceManager.getCurrentAudioDevice();
    // The callback is optional; without it the name is empty and nothing counts as lost.
    const auto lost = lostOutput ? lostOutput() : LostOutput {};
    // An open device overrides the lost one, even if the callback still names it.
    const bool showLost = lost.name.isNotEmpty() && (device == nullptr || ! device->isOpen());
    // Also enables the boxes again on the first rebuild after a lost output is gone.
    for (auto* box : { &outputChannelsBox, &sampleRateBox, &bufferSizeBox })
        box->setEnabled (! showLost);
    if (showLost)
    {
        showLostOutput (lost);
        return;
    }
    if (lostShown)
    {
        // It is back (or another device runs): the words about it go.
        lostShown = false;
        // A non-empty errorText means a device failed to open, and that message stays.
        if (errorText.isEmpty())
            errorLabel.setText ({}, juce::dontSendNotification);
    }
    // The device boxes are filled by now, so one can still be picked; the other three stay empty.
    if (device == nullptr)
        return;

    const double currentRate = device->getCurrentSampleRate();
    const auto rates = device->getAvailableSampleRates();
    // The limits keep roundToInt within the range of an int. A skipped rate keeps its id unused,
    // because applyRateAndBufferSelection uses id - 1 as an index into the device's full list.
    for (int i = 0; i < rates.size(); ++i)
        if (std::isfinite (rates[i]) && rates[i] > 0.0 && rates[i] < 1.0e9)
            sampleRateBox.addItem (juce::String (juce::roundToInt (rates[i])) + " Hz", i + 1);
    // The tolerance lets a reported 44100.4 select the 44100 item.
    for (int i = 0; i < rates.size(); ++i)
        if (std::abs (rates[i] - currentRate) < 1.0)
            sampleRateBox.setSelectedId (i + 1, juce::dontSendNotification);

    // The fallback serves only the millisecond texts; it is not sent to the device.
    const double sr = currentRate > 0.0 && std::isfinite (currentRate) ? currentRate : 48000.0;
    const auto sizes = device->getAvailableBufferSizes();
    bool preferred = false;
    // With sizes 64, 128, 256 and 512, only 256 and 512 are listed, under ids 3 and 4. If no
    // preferred size is offered, the second loop lists them all.
    for (int i = 0; i < sizes.size(); ++i)
        if (isPreferredSize (sizes[i]))
        {
            bufferSizeBox.addItem (bufferSizeText (sizes[i], sr), i + 1);
            preferred = true;
        }
    if (! preferred)
        for (int i = 0; i < sizes.size(); ++i)
            bufferSizeBox.addItem (bufferSizeText (sizes[i], sr), i + 1);
    const int currentSize = device->getCurrentBufferSizeSamples();
    // A running size that was left out of the list, such as 64 beside 256, has no item, so the box
    // then shows no selection.
    for (int i = 0; i < sizes.size(); ++i)
        if (sizes[i] == currentSize && bufferSizeBox.indexOfItemId (i + 1) >= 0)
        {
            bufferSizeBox.setSelectedId (i + 1, juce::dontSendNotification);
            break;
        }

    const auto names = device->getOutputChannelNames();
    // Kept for applyOutputPair, which must know whether a pair's second channel exists.
    numOutputChannels = names.size();
    // findNextSetBit gives -1 when no channel is set, which counts as the first pair. With
    // channels 2 and 3 set, first is 2 and pair is 1, so item 2 is selected.
    const int first = setup.outputChannels.findNextSetBit (0);
    const int pair = first > 0 ? first / 2 : 0;
    // Item k names channels 2k - 2 and 2k - 1. An odd last channel gets no item: five names make
    // two pairs.
    if (names.size() >= 2)
        for (int k = 1; 2 * k - 1 < names.size(); ++k)
            outputChannelsBox.addItem (names[2 * k - 2] + " + " + names[2 * k - 1], k);
    outputChannelsBox.setSelectedId (pair + 1, juce::dontSendNotification);
    // If the setup's pair is not in the list, the first one is shown; this changes the display,
    // not the device.
    if (outputChannelsBox.getSelectedId() == 0 && outputChannelsBox.getNumItems() > 0)
        outputChannelsBox.setSelectedItemIndex (0, juce::dontSendNotification);
}

// Expects rebuildDeviceLists to have filled the output box and emptied the three boxes for
// channels, rate and size.
void CustomAudioSettings::showLostOutput (const LostOutput& lost)
{
    // The device stays named, so the performer sees what went and may pick
    // it again; what it ran with is shown but cannot be changed on nothing.
    int id = -1;
    for (int i = 0; i < outputDeviceBox.getNumItems(); ++i)
        if (outputDeviceBox.getItemText (i) == lost.name)
            id = outputDeviceBox.getItemId (i);
    // A device missing from the list gets its own item under lostItemId. Picking it still works
    // because applyDeviceSelection reads the output's text, not its id.
    if (id < 0)
    {
        id = lostItemId;
        outputDeviceBox.addItem (lost.name, id);
    }
    outputDeviceBox.setSelectedId (id, juce::dontSendNotification);

    // Each known value becomes the only item of its box, under id 1, and an unknown one leaves its
    // box empty. These ids are not list positions, which does no harm while the boxes are
    // disabled.
    if (lost.channels.isNotEmpty())
        outputChannelsBox.addItem (lost.channels, 1);
    if (lost.sampleRate > 0.0 && std::isfinite (lost.sampleRate))
        sampleRateBox.addItem (juce::String (juce::roundToInt (lost.sampleRate)) + " Hz", 1);
    if (lost.bufferSize > 0)
        bufferSizeBox.addItem (bufferSizeText (lost.bufferSize, lost.sampleRate > 0.0 ? lost.sampleRate : 48000.0), 1);
    for (auto* box : { &outputChannelsBox, &sampleRateBox, &bufferSizeBox })
        if (box->getNumItems() > 0)
            box->setSelectedId (1, juce::dontSendNotification);

    // Tells the next rebuild that finds no lost output to take the message away.
    lostShown = true;
    if (errorText.isEmpty())
        errorLabel.setText ("\"" + lost.name + "\" stopped. Trying to open it again; pick it or another device to try now.",
                            juce::dontSendNotification);
}

// Starts afresh on each call, since the ports may have changed: the old rows are detached, then
// deleted.
void CustomAudioSettings::rebuildMidiInputs()
{
    midiInputsHolder.removeAllChildren();
    midiRows.clear();

    const auto inputs = midi.availableInputs();
    if (inputs.isEmpty())
    {
        // A disabled row without onClick stands in for the empty list and is drawn in the dim
        // colour.
        auto* row = midiRows.add (std::make_unique<MidiToggleRow> (noInputsText));
        row->setEnabled (false);
    }
    for (const auto& input : inputs)
    {
        auto* row = midiRows.add (std::make_unique<MidiToggleRow> (input.name.isNotEmpty() ? input.name : input.identifier));
        row->setToggleState (midi.isInputEnabled (input.identifier), juce::dontSendNotification);
        // Copied because the handler outlives the local list of inputs.
        const auto identifier = input.identifier;
        row->onClick = [this, row, identifier]
        {
            midi.setInputEnabled (identifier, row->getToggleState());
            if (onMidiInputsChanged)
                onMidiInputsChanged();
            // The rows show what the settings hold after the switch; they are
            // rebuilt once this click is over.
            triggerAsyncUpdate();
        };
    }

    for (auto* row : midiRows)
        midiInputsHolder.addAndMakeVisible (row);
    // A rebuild need not be followed by resized, so the new rows are placed here.
    layoutMidiRows();
}

// midiOutputIds runs beside the box, with item id k belonging to slot k - 1. Slot 0 holds an empty
// identifier for "none"; the third output has i = 2, item id 4 and slot 3.
void CustomAudioSettings::rebuildMidiOutputs()
{
    midiOutputBox.clear (juce::dontSendNotification);
    midiOutputBox.addItem (noneText, 1);
    midiOutputIds.clear();
    midiOutputIds.add ({});

    const auto outputs = midi.availableOutputs();
    const auto chosen = midi.defaultOutput();
    for (int i = 0; i < outputs.size(); ++i)
    {
        const auto& output = outputs.getReference (i);
        const auto text = output.name.isNotEmpty() ? output.name : output.identifier;
        if (text.isNotEmpty())
            midiOutputBox.addItem (text, i + 2);
        // Added even when the output has no text and so no item, or the later slots would slip by
        // one.
        midiOutputIds.add (output.identifier);
        if (chosen.isNotEmpty() && output.identifier == chosen)
            midiOutputBox.setSelectedId (i + 2, juce::dontSendNotification);
    }
    // Without a chosen output, or with one that is no longer present, "none" is shown. The stored
    // choice is left as it is.
    if (midiOutputBox.getSelectedId() == 0)
        midiOutputBox.setSelectedId (1, juce::dontSendNotification);
}

//==============================================================================
void CustomAudioSettings::applySetup (const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    // True marks the setup as the user's own choice, which the manager then remembers. The result
    // is an empty string on success.
    const auto error = deviceManager.setAudioDeviceSetup (setup, true);
    if (error.isNotEmpty())
    {
        // The output is named first; the input's name is used only when no output is chosen.
        showError (setup.outputDeviceName.isNotEmpty() ? setup.outputDeviceName : setup.inputDeviceName, error);
        return;
    }
    // Cleared so that the lost output message may use the label again.
    errorText.clear();
    errorLabel.setText ({}, juce::dontSendNotification);
}

// errorText is kept beside the label because the label carries other messages too. While it is not
// empty, losing or regaining an output does not overwrite the error.
void CustomAudioSettings::showError (const juce::String& deviceName, const juce::String& error)
{
    errorText = (deviceName.isNotEmpty() ? "Could not open \"" + deviceName + "\": " : juce::String ("Could not open the device: "))
                + oneLine (error);
    errorLabel.setText (errorText, juce::dontSendNotification);
}

void CustomAudioSettings::applyDeviceSelection()
{
    // With nothing running the lists may be old: a server started again since
    // lists its devices anew.
    auto* running = deviceManager.getCurrentAudioDevice();
    if (running == nullptr || ! running->isOpen())
        if (auto* type = currentType (deviceManager))
            type->scanForDevices();

    auto setup = deviceManager.getAudioDeviceSetup();
    setup.outputDeviceName = outputDeviceBox.getText();
    // An empty name asks the manager for no input.
    setup.inputDeviceName = inputDeviceBox.getSelectedId() == 1 ? juce::String() : inputDeviceBox.getText();
    // The old channel choice may not fit the new device, so its defaults are used. Rate and buffer
    // size carry over from the previous setup.
    setup.useDefaultInputChannels = true;
    setup.useDefaultOutputChannels = true;
    applySetup (setup);
    // Runs after a failure as well, so the boxes return to what the manager really holds.
    rebuildFromDevice();
}

void CustomAudioSettings::applyOutputPair()
{
    // Id 0 means that no pair is selected.
    const int k = outputChannelsBox.getSelectedId();
    if (k <= 0)
        return;
    auto setup = deviceManager.getAudioDeviceSetup();
    // With the default flag on, the manager would choose the channels itself and pass over the
    // bits set below.
    setup.useDefaultOutputChannels = false;
    setup.outputChannels.clear();
    // Pair 2 sets bits 2 and 3. The second bit needs a channel behind it, but the floor of 2 gives
    // the first pair both bits even when the channel count is still 0.
    setup.outputChannels.setBit (2 * k - 2);
    if (2 * k - 1 < juce::jmax (numOutputChannels, 2))
        setup.outputChannels.setBit (2 * k - 1);
    applySetup (setup);
}

void CustomAudioSettings::applyRateAndBufferSelection()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return;
    auto setup = deviceManager.getAudioDeviceSetup();
    // The lists are read anew from the device, and the range tests guard against ids from a
    // longer, older list. An id outside the range leaves that part of the setup unchanged.
    const auto rates = device->getAvailableSampleRates();
    const auto sizes = device->getAvailableBufferSizes();
    const int rateId = sampleRateBox.getSelectedId();
    if (rateId >= 1 && rateId <= rates.size())
        setup.sampleRate = rates[rateId - 1];
    const int sizeId = bufferSizeBox.getSelectedId();
    if (sizeId >= 1 && sizeId <= sizes.size())
        setup.bufferSize = sizes[sizeId - 1];
    applySetup (setup);
}

void CustomAudioSettings::applyMidiOutput()
{
    const int k = midiOutputBox.getSelectedId();
    // Slot 0, or an id outside the list, gives an empty identifier, which clears the default
    // output.
    midi.setDefaultOutput (k >= 1 && k <= midiOutputIds.size() ? midiOutputIds[k - 1] : juce::String());
}

void CustomAudioSettings::playTestSound()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    // A device can be open without playing, and the tone would not be heard then either.
    if (device == nullptr || ! device->isOpen() || ! device->isPlaying())
    {
        // Said where the performer looks, rather than nothing at all.
        errorLabel.setText ("No output device runs: there is nothing to play the test tone on.",
                            juce::dontSendNotification);
        return;
    }
    deviceManager.playTestSound();
}

//==============================================================================
void CustomAudioSettings::resized()
{
    const int w = getWidth();
    const auto caption = [] (juce::Label& label, int y) { label.setBounds (captionX, y, captionW, controlH); };

    caption (outputDeviceLabel, 24);
    // Ends at w - 102, 8 pixels before the test button. The wider boxes below end at w - 24, as
    // the button does.
    outputDeviceBox.setBounds (controlX, 24, w - 274, controlH);
    testButton.setBounds (w - 94, 24, 70, controlH);
    caption (outputChannelsLabel, 68);
    outputChannelsBox.setBounds (controlX, 68, w - 196, controlH);
    caption (sampleRateLabel, 112);
    sampleRateBox.setBounds (controlX, 112, 160, controlH);
    caption (bufferSizeLabel, 156);
    bufferSizeBox.setBounds (controlX, 156, 160, controlH);
    caption (inputDeviceLabel, 200);
    inputDeviceBox.setBounds (controlX, 200, w - 196, controlH);
    // Kept for paint, which draws the line only once a layout has set it.
    separatorY = 248;
    caption (midiInputsLabel, 262);
    midiInputsViewport.setBounds (controlX, 262, w - 196, 116);
    caption (midiOutputLabel, 392);
    midiOutputBox.setBounds (controlX, 392, w - 196, controlH);
    errorLabel.setBounds (captionX, 440, w - 2 * captionX, 24);

    // Comes last because the rows take their width from the viewport's new bounds.
    layoutMidiRows();
}

void CustomAudioSettings::layoutMidiRows()
{
    // The height first: it decides whether the scroll bar takes its width.
    const int height = juce::jmax (rowHeight * midiRows.size(), midiInputsViewport.getHeight());
    // The old width is kept for now; this call lets the viewport settle whether it needs its
    // scroll bar, so the width read next is the one really left for the rows.
    midiInputsHolder.setSize (juce::jmax (40, midiInputsHolder.getWidth()), height);
    const int vw = juce::jmax (40, midiInputsViewport.getMaximumVisibleWidth());
    // Rows start 8 pixels in and stop 4 short of the visible width.
    for (int i = 0; i < midiRows.size(); ++i)
        midiRows[i]->setBounds (8, rowHeight * i, vw - 12, rowHeight);
    midiInputsHolder.setSize (vw, height);
}

void CustomAudioSettings::paint (juce::Graphics& g)
{
    // Done before drawing, so labels, boxes and background change theme in the same paint.
    applyThemeColours();
    const auto& p = vxm::look::palette;
    g.fillAll (backgroundColour());

    // The MIDI list's rounded field is painted here, beneath the viewport.
    const auto field = midiInputsViewport.getBounds().toFloat();
    g.setColour (fieldColour());
    g.fillRoundedRectangle (field, 4.0f);
    g.setColour (Colour (p.border));
    g.drawRoundedRectangle (field, 4.0f, 1.0f);

    if (separatorY > 0)
    {
        g.setColour (Colour (p.border).withAlpha ((juce::uint8) 0xcc));
        g.fillRect (24, separatorY, getWidth() - 48, 1);
    }
}

//==============================================================================
AudioSettingsWindow::AudioSettingsWindow (juce::AudioDeviceManager& manager)
    : AudioSettingsWindow (manager, MidiDeviceSettings::forDeviceManager (manager))
{
}

// The window keeps the MIDI settings and lends them to the content by reference.
AudioSettingsWindow::AudioSettingsWindow (juce::AudioDeviceManager& manager, std::unique_ptr<MidiDeviceSettings> midiSettings)
    : juce::DocumentWindow ("Audio Settings", CustomAudioSettings::backgroundColour(), juce::DocumentWindow::closeButton),
      midi (std::move (midiSettings))
{
    setUsingNativeTitleBar (false);
    setTitleBarTextCentred (true);
    setDropShadowEnabled (true);
    setResizable (false, false);

    content = std::make_unique<CustomAudioSettings> (manager, *midi);
    // Non-owned, because the content member already owns it; true fits the window to the size the
    // content gave itself in its constructor.
    setContentNonOwned (content.get(), true);

    centreWithSize (getWidth(), getHeight());
    setVisible (true);
    setAlwaysOnTop (true);
}

AudioSettingsWindow::~AudioSettingsWindow()
{
    // The window lets go of the content before it is deleted. Deleting it here, in the
    // destructor's body, also ends its use of the MIDI settings before that member is destroyed.
    clearContentComponent();
    content.reset();
}

void AudioSettingsWindow::closeButtonPressed()
{
    // The window and its content live on, still following device changes, until the owner deletes
    // them.
    setVisible (false);
}

void AudioSettingsWindow::paintOverChildren (juce::Graphics& g)
{
    // Drawn after the children, so the content's solid background cannot cover the frame; 0x66 is
    // 40 percent opacity.
    g.setColour (Colour (vxm::look::palette.accent).withAlpha ((juce::uint8) 0x66));
    g.drawRect (getLocalBounds(), 1);
}
