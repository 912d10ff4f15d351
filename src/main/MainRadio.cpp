/*
 * Links the radio menu and the cue controls to their handlers, and switches a station on deck 1 on
 * or off. A menu choice arrives as an item id, becomes a station index and goes first to the radio
 * object, whose station entries then supply the texts for the deck panel. The deck panel may be
 * absent; the radio and its button work without it.
 */
#include "look/ThemePalette.h"
#include "main/MainComponent.h"

// The RADIO menu, and starting and stopping a station on deck 1.

namespace
{
// Clear of the station ids 1 to 3, and of 0, which a JUCE menu returns when it is dismissed.
constexpr int stopRadioId = 9;
constexpr juce::uint32 radioOnTextColour = 0xff44ff44;
} // namespace

juce::PopupMenu MainComponent::buildRadioMenu() const
{
    juce::PopupMenu menu;
    // Ids start at 1 because JUCE reserves 0 for no choice: station 0 gets id 1, station 2 gets id
    // 3.
    for (int k = 0; k < 3; ++k)
        menu.addItem (k + 1, radio.station (k).name, true, radio.radioOn && radio.radioStation == k);
    menu.addSeparator();
    menu.addItem (stopRadioId, "Stop Radio", radio.radioOn, false);
    return menu;
}

void MainComponent::radioMenuChosen (int id)
{
    // Undoes the menu's offset, so id 2 starts station 1. A dismissed menu gives 0 and falls
    // through both tests.
    if (id >= 1 && id <= 3)
        startRadioStation (id - 1);
    else if (id == stopRadioId)
        stopRadio();
}

void MainComponent::wireRadioAndCue()
{
    juce::Component::SafePointer<MainComponent> safe (this);
    radioButton.onClick = [safe]
    {
        if (safe == nullptr)
            return;
        // The menu answers later, so the component is checked again when the choice comes in.
        safe->buildRadioMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&safe->radioButton),
                                              [safe] (int id)
                                              {
                                                  if (safe != nullptr)
                                                      safe->radioMenuChosen (id);
                                              });
    };
    cueModeCombo.onChange = [safe]
    {
        if (safe != nullptr)
            safe->cueModeChanged();
    };
    cueDeviceButton.onClick = [safe]
    {
        if (safe != nullptr)
            safe->showCueDevicePicker();
    };
}

//==============================================================================
void MainComponent::startRadioStation (int index)
{
    // Held to the three station entries, so an index of 5 plays station 2.
    index = juce::jlimit (0, 2, index);
    radio.startRadioStation (index);

    radioButton.setToggleState (true, juce::dontSendNotification);
    if (radioButton.getButtonText() != "RADIO ON")
        radioButton.setButtonText ("RADIO ON");
    radioButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (vxm::look::palette.green));
    radioButton.setColour (juce::TextButton::textColourOnId, juce::Colour (radioOnTextColour));

    const auto& row = radio.station (index);
    if (deck1Panel != nullptr)
    {
        deck1Panel->setRadioMode (true, row.name, row.webPage, row.marquee);
        deck1Panel->setStreamTitle (row.name);
        // A station without a stream address says so now, not after a wait.
        if (radio.stationHasNoAddress())
            runStationFailover();
    }
    repaint();
}

// radioStation is the one that failed and radioSwitchStation the one the sentence names beside it,
// so both must be set before this runs.
void MainComponent::showStationUnavailable()
{
    if (deck1Panel == nullptr)
        return;
    const auto& failed = radio.station (radio.radioStation);
    const auto sentence = stationUnavailableMessage (failed.name, radio.station (radio.radioSwitchStation).name);
    // The marquee says what happens, alone: no station is being listened to.
    deck1Panel->setRadioMode (true, "STATION UNAVAILABLE", failed.webPage, sentence);
    // The support link still names the station whose page it opens.
    if (deck1Panel->waveform != nullptr)
        deck1Panel->waveform->supportName = failed.name;
    deck1Panel->setStreamTitle (sentence);
}

void MainComponent::stopRadio()
{
    radio.stopRadio();

    radioButton.setToggleState (false, juce::dontSendNotification);
    if (radioButton.getButtonText() != "RADIO")
        radioButton.setButtonText ("RADIO");

    if (deck1Panel != nullptr)
        deck1Panel->setRadioMode (false, {}, {}, {});
    repaint();
}
