#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Siren preset files (".vxsiren", root "SirenPreset"): the VX 2 voice and the
// two sends. No engine choice and no VX 1 value.
namespace vxm::siren
{
inline constexpr const char* presetExtension = "vxsiren";
inline constexpr const char* presetRoot = "SirenPreset";

// A preset's values. Read from a file, every one is finite and inside the
// range of the control it reaches.
struct SirenPresetValues
{
    float pitch = 280.0f;
    float modRate = 0.5f;
    float modDepth = 24.0f;
    float tone = 0.5f;
    float porta = 0.08f;
    float decay = 0.3f;
    float volume = 0.7f;
    int modDestFlags = 1;
    int mode = 2;
    int wave = 3;
    bool subOn = false;
    int lfoWave = 0;
    float tremRate = 0.0f;
    float tremDepth = 0.0f;
    bool lfo2On = true;
    float lfo2Rate = 5.0f;
    float lfo2Depth = 0.0f;
    bool lfoRetrig = true;
    float lfoStartPh = 0.0f;
    float delaySend = 0.0f;  // "dly"
    float reverbSend = 0.0f; // "rvb"
};

// The document's values, a missing or unreadable one taking its default
// ("mode" defaults to currentMode), or nothing when the root is not
// "SirenPreset" (in any case).
std::optional<SirenPresetValues> readPresetXml (const juce::XmlElement& root, int currentMode);
// The same from a file; nothing when it cannot be read or parsed.
std::optional<SirenPresetValues> readPresetFile (const juce::File& file, int currentMode);

// The root element with the 21 attributes in file order.
std::unique_ptr<juce::XmlElement> makePresetXml (const SirenPresetValues& values);
// Writes the document through a temporary sibling; false when it failed.
bool writePresetFile (const juce::File& file, const SirenPresetValues& values);
} // namespace vxm::siren
