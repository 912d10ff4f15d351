#include "engine/RadioStations.h"

const RadioStationTable& builtInRadioStations()
{
    static const RadioStationTable stations {
        RadioStation { "https://stream.alphaboysschoolradio.com/radio/8000/live.mp3",
                       "Alpha Boys School Radio",
                       "https://alphaboysschoolradio.com/donate",
                       ">>  You are listening to Alpha Boys School Radio  --  Kingston, Jamaica  --  Ska, Reggae, Jazz & Dub  --  24/7 Live          " },
        RadioStation { "https://stream.realrootsradio.com/live.aac",
                       "Real Roots Radio",
                       "https://realrootsradio.com/support",
                       ">>  You are listening to Real Roots Radio  --  Reggae, Dub, Ska, Roots & Culture  --  24/7 Live          " },
        RadioStation { "http://stream.scratchradio.net:8000/scratch.ogg",
                       "Scratch Radio",
                       "https://scratchradio.net/support",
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
    return failedName + " unavailable - switching to " + nextName;
}
