/*
 * Converts the siren's preset values to and from an XML element whose attributes hold one value
 * each. Reading checks the root name, then bounds each number and lets a missing attribute fall
 * back to a default; reading from a file parses it first and hands its root to the same code.
 * Writing builds the element from the values as they are given, so range checks happen on the way
 * in, not on the way out. The attribute names must match in both directions, since a name changed
 * on one side would read back as a default.
 */
#include "panels/siren/SirenPresetFile.h"

#include "panels/effects/EffectPresetBar.h"
#include "persistence/PresetFolder.h"


namespace vxm::siren
{
namespace
{
// A number attribute inside lo..hi; missing, unreadable or not finite reads
// as the default.
float number (const juce::XmlElement& e, const char* name, float fallback, float lo, float hi)
{
    // The limit is applied in double and the result narrowed afterwards. As lo and hi are floats,
    // rounding to float cannot carry the result past either end.
    return (float) juce::jlimit ((double) lo, (double) hi, vxm::presetNumber (e, name, (double) fallback));
}

int integer (const juce::XmlElement& e, const char* name, int fallback, int lo, int hi)
{
    // The fallback passes through the limit as well. A mode of 9 in a file becomes 7, the nearer
    // end.
    return juce::jlimit (lo, hi, e.getIntAttribute (name, fallback));
}
} // namespace

std::optional<SirenPresetValues> readPresetXml (const juce::XmlElement& root, int currentMode)
{
    if (! root.getTagName().equalsIgnoreCase (presetRoot))
        return std::nullopt;

    // A default-constructed set supplies the fallbacks, so the header's initialisers are the place
    // to change a default.
    const SirenPresetValues d;
    SirenPresetValues v;
    v.pitch = number (root, "pitch", d.pitch, 30.0f, 3000.0f);
    v.modRate = number (root, "modRate", d.modRate, 0.01f, 30.0f);
    v.modDepth = number (root, "modDepth", d.modDepth, 0.0f, 48.0f);
    v.tone = number (root, "tone", d.tone, 0.0f, 1.0f);
    v.porta = number (root, "porta", d.porta, 0.0f, 0.5f);
    v.decay = number (root, "decay", d.decay, 0.01f, 5.0f);
    v.volume = number (root, "volume", d.volume, 0.0f, 1.0f);
    // Only the synth's three target bits; no target at all means pitch.
    v.modDestFlags = root.getIntAttribute ("modDestFlags", d.modDestFlags) & 7;
    // The mask can leave nothing: 8 & 7 is 0 and becomes 1, while 13 & 7 is 5 and stays.
    if (v.modDestFlags == 0)
        v.modDestFlags = 1;
    // A file without a mode keeps the caller's mode instead of the struct's 2, so loading it does
    // not switch the siren's behaviour.
    v.mode = integer (root, "mode", juce::jlimit (1, 7, currentMode), 1, 7);
    v.wave = integer (root, "wave", d.wave, 0, 3);
    v.subOn = vxm::presets::presetFlag (root, "subOn", d.subOn);
    v.lfoWave = integer (root, "lfoWave", d.lfoWave, 0, 3);
    v.tremRate = number (root, "tremRate", d.tremRate, 0.0f, 30.0f);
    v.tremDepth = number (root, "tremDepth", d.tremDepth, 0.0f, 1.0f);
    v.lfo2On = vxm::presets::presetFlag (root, "lfo2On", d.lfo2On);
    v.lfo2Rate = number (root, "lfo2Rate", d.lfo2Rate, 0.1f, 30.0f);
    v.lfo2Depth = number (root, "lfo2Depth", d.lfo2Depth, 0.0f, 12.0f);
    v.lfoRetrig = vxm::presets::presetFlag (root, "lfoRetrig", d.lfoRetrig);
    v.lfoStartPh = number (root, "lfoStartPh", d.lfoStartPh, 0.0f, 2.0f);
    v.delaySend = number (root, "dly", d.delaySend, 0.0f, 1.0f);
    v.reverbSend = number (root, "rvb", d.reverbSend, 0.0f, 1.0f);
    return v;
}

std::optional<SirenPresetValues> readPresetFile (const juce::File& file, int currentMode)
{
    const auto xml = vxm::readPresetXml (file, presetRoot);
    if (xml == nullptr)
        return std::nullopt;
    return readPresetXml (*xml, currentMode);
}

std::unique_ptr<juce::XmlElement> makePresetXml (const SirenPresetValues& v)
{
    auto xml = std::make_unique<juce::XmlElement> (presetRoot);
    xml->setAttribute ("pitch", (double) v.pitch);
    xml->setAttribute ("modRate", (double) v.modRate);
    xml->setAttribute ("modDepth", (double) v.modDepth);
    xml->setAttribute ("tone", (double) v.tone);
    xml->setAttribute ("porta", (double) v.porta);
    xml->setAttribute ("decay", (double) v.decay);
    xml->setAttribute ("volume", (double) v.volume);
    xml->setAttribute ("modDestFlags", v.modDestFlags);
    xml->setAttribute ("mode", v.mode);
    xml->setAttribute ("wave", v.wave);
    // Flags are written as 1 or 0.
    xml->setAttribute ("subOn", v.subOn ? 1 : 0);
    xml->setAttribute ("lfoWave", v.lfoWave);
    xml->setAttribute ("tremRate", (double) v.tremRate);
    xml->setAttribute ("tremDepth", (double) v.tremDepth);
    xml->setAttribute ("lfo2On", v.lfo2On ? 1 : 0);
    xml->setAttribute ("lfo2Rate", (double) v.lfo2Rate);
    xml->setAttribute ("lfo2Depth", (double) v.lfo2Depth);
    xml->setAttribute ("lfoRetrig", v.lfoRetrig ? 1 : 0);
    xml->setAttribute ("lfoStartPh", (double) v.lfoStartPh);
    xml->setAttribute ("dly", (double) v.delaySend);
    xml->setAttribute ("rvb", (double) v.reverbSend);
    return xml;
}

bool writePresetFile (const juce::File& file, const SirenPresetValues& values)
{
    // The temporary element lives until the end of this full expression, so it outlasts the write.
    return vxm::writePresetXml (file, *makePresetXml (values));
}
} // namespace vxm::siren
