/*
 * Supplies the three-row station table and the two texts that announce a change of station.
 * RadioControl works on its own copy of the table and steps through it by index, so the row order
 * here is also the order of failover.
 */
#include "engine/RadioStations.h"

const RadioStationTable& builtInRadioStations()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers that hold on to it.
    static const RadioStationTable stations {
        RadioStation { "http://alphaboys-live.streamguys1.com/alphaboys.mp3",
                       "Alpha Boys School Radio",
                       "https://alphaboysschoolradio.com/",
                       ">>  You are listening to Alpha Boys School Radio  --  Kingston, Jamaica  --  Ska, Reggae, Jazz & Dub  --  24/7 Live          " },
        RadioStation { "https://streams.radio.co/s1df61e0af/listen",
                       "Real Roots Radio",
                       "https://realrootsradio.net/",
                       ">>  You are listening to Real Roots Radio  --  Reggae, Dub, Ska, Roots & Culture  --  24/7 Live          " },
        // No public stream address is known: the station is reported
        // unavailable and the next one takes over.
        RadioStation { "",
                       "Scratch Radio",
                       "",
                       ">>  You are listening to Scratch Radio  --  mento  |  ska  |  rocksteady  |  reggae  |  dub  --  24/7 Live          " },
    };
    return stations;
}

juce::String stationUnavailableMessage (const juce::String& failedName, const juce::String& nextName)
{
    return failedName + " is currently unavailable. We will automatically switch you to " + nextName
         + ". We apologize for the inconvenience.";
}

juce::String stationUnavailableShortMessage (const juce::String& failedName, const juce::String& nextName)
{
    // Names "A" and "B" give "A unavailable - switching to B".
    return failedName + " unavailable - switching to " + nextName;
}
