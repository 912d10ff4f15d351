#pragma once

#include "dsp/SirenSlot.h"
#include "persistence/UserFile.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

class AudioEngine;

// The session document ("*.vxm", root "VexmoorSession"): the engine's whole
// set-up, then the siren slots, the playlist and the vinyl settings. Every
// value read is clamped to what its control reaches; a NaN or infinite
// number reads as absent.
namespace vxm::session
{
// Sessions hold a few hundred elements and at most thousands of tracks.
inline constexpr XmlBounds bounds { 16 * 1024 * 1024, 200000, 8, 1000000 };
// Mapping documents beside a session.
inline constexpr XmlBounds mappingBounds { 4 * 1024 * 1024, 100000, 8, 400000 };

// Elements 1-14 and the root attributes, built from the engine's values now.
std::unique_ptr<juce::XmlElement> writeEngine (AudioEngine&);

// True for the roots a session may have ("VexmoorSession", the older
// "VexmoorPreset"), letter case included.
bool isSessionRoot (const juce::XmlElement&);

// The checked document of a session file, or null with the reason.
std::unique_ptr<juce::XmlElement> readDocument (const juce::File&, juce::String& why);
// Why a session file cannot be loaded; empty when it can.
juce::String problem (const juce::File&);

// Applies elements 1-14 and the input device of a checked document to the
// engine. Deck files load in the background; looping follows once loaded.
void readEngine (AudioEngine&, const juce::XmlElement& root);

// Number readers: NaN and infinity read as absent, text as 0, as the
// framework reads it.
float real (const juce::XmlElement&, const char* name, float fallback);
int integer (const juce::XmlElement&, const char* name, int fallback);
bool flag (const juce::XmlElement&, const char* name, bool fallback);

// Siren quick slots.
std::unique_ptr<juce::XmlElement> slotsToXml (const std::array<SirenSlot, 4>&);
// Fills the slots the element names (index 0..3) and marks them assigned.
void slotsFromXml (const juce::XmlElement& deckSlots, std::array<SirenSlot, 4>&);

// The main component's vinyl settings.
struct Vinyl
{
    bool stopMode = false, exclusivePlay = true;
    int stopSpeed = 1;
    bool stopDelayOn = true, rewindDelayOn = true;
    int radioStation = 0;
    bool filterStep1 = false, filterStep2 = false;
};
std::unique_ptr<juce::XmlElement> vinylToXml (const Vinyl&);
Vinyl vinylFromXml (const juce::XmlElement&);

// The first child whose tag matches ignoring case.
const juce::XmlElement* child (const juce::XmlElement&, const char* tag);

// "X.vxm" with any other extension replaced ("VXM" kept).
juce::File withSessionExtension (const juce::File&);
// "X_midi.xml" beside "X.vxm".
juce::File mappingFileFor (const juce::File& session);
// "Session %Y-%m-%d %H-%M.vxm".
juce::String proposedName (const juce::Time&);

// The recent-sessions list file: at most eight existing session paths, most
// recent first.
inline constexpr int maxRecent = 8;
juce::StringArray readRecent (const juce::File& listFile);
bool addRecent (const juce::File& listFile, const juce::String& path);
} // namespace vxm::session
