#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The built-in internet radio stations, in menu order.
struct RadioStation
{
    juce::String streamUrl; // handed to the radio streamer
    juce::String name;      // menus, and deck 1's title until the stream names a title
    juce::String webPage;   // the station's support page
    juce::String marquee;   // scrolling text of deck 1's waveform area in radio mode
};

using RadioStationTable = std::array<RadioStation, 3>;

const RadioStationTable& builtInRadioStations();

// Texts shown when a station fails and the next one takes over.
juce::String stationUnavailableMessage (const juce::String& failedName, const juce::String& nextName);
juce::String stationUnavailableShortMessage (const juce::String& failedName, const juce::String& nextName);
