/*
 * Turns the live state of the audio engine into an XML tree and applies such a tree back to it.
 * Writing copies values out as they stand; the checking happens on reading, where helpers parse
 * each attribute, fall back to a default and clamp before anything reaches a processor. In
 * readEngine a missing section element leaves that part of the engine alone, while a missing
 * attribute inside a present element normally takes its default. The siren slots and the vinyl
 * settings have their own pairs of converters, separate from the engine tree. The rest picks file
 * names and keeps the list of recently used sessions.
 */
#include "persistence/SessionFile.h"

#include "engine/AudioEngine.h"
#include "dsp/EQBandTable.h"
#include "persistence/AppFolders.h"
#include "persistence/SettingsFile.h"

#include <cmath>

namespace vxm::session
{
// Reads a float that is certain to be finite. The fallback is returned for a missing attribute and
// also for a value that a float cannot hold, so callers need only clamp the range.
float real (const juce::XmlElement& e, const char* name, float fallback)
{
    if (! e.hasAttribute (name))
        return fallback;
    const double v = e.getDoubleAttribute (name, fallback);
    // NaN must be stopped here: it compares false against both bounds, so a later jlimit would
    // pass it straight through to the audio code. The limit of 3.0e38 sits just under the largest
    // float (about 3.4e38), which keeps the cast below from overflowing.
    if (! std::isfinite (v) || std::abs (v) > 3.0e38)
        return fallback;
    return (float) v;
}

// Parses whole numbers by hand so that oversized text has a defined result. Leading white space
// and one sign are accepted, and reading stops at the first character that is not a digit: "
// -12.7" gives -12. The fallback covers only a missing attribute; text that does not start with a
// number gives 0.
int integer (const juce::XmlElement& e, const char* name, int fallback)
{
    if (! e.hasAttribute (name))
        return fallback;
    const auto text = e.getStringAttribute (name);
    auto p = text.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;
    bool negative = false;
    // The sign is consumed whether it is plus or minus; only a minus is remembered.
    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance() == '-');
    // The sum is kept in 64 bits. With the cap at 2 to the power 40, the next step is at most
    // about 1.1e13, far inside the range, however many digits follow.
    juce::int64 value = 0;
    while (juce::CharacterFunctions::isDigit (*p))
    {
        // Saturates instead of overflowing; every caller clamps further.
        value = juce::jmin ((juce::int64) 1 << 40, value * 10 + (*p - '0'));
        ++p;
    }
    value = negative ? -value : value;
    // Brings the 64-bit value into int range before the cast: "5000000000" comes out as
    // 1000000000, and the same number with a minus as -1000000000.
    return (int) juce::jlimit ((juce::int64) -1000000000, (juce::int64) 1000000000, value);
}

// The fallback applies only when the attribute is absent. A present value is judged by its first
// visible character, so the 1 and 0 that setB writes read back as true and false, and unrecognised
// text counts as false.
bool flag (const juce::XmlElement& e, const char* name, bool fallback)
{
    return e.getBoolAttribute (name, fallback);
}

// Returns the first child with this tag, or null when there is none. The parent keeps ownership,
// so the pointer is good only while the parent lives.
const juce::XmlElement* child (const juce::XmlElement& parent, const char* tag)
{
    return parent.getChildByName (tag);
}

namespace
{
// Clamps after the fallback is chosen, so a default outside lo to hi would be clamped as well.
// Because real() has removed NaN, the result does lie within the bounds.
float ranged (const juce::XmlElement& e, const char* name, float fallback, float lo, float hi)
{
    return juce::jlimit (lo, hi, real (e, name, fallback));
}

int rangedInt (const juce::XmlElement& e, const char* name, int fallback, int lo, int hi)
{
    return juce::jlimit (lo, hi, integer (e, name, fallback));
}

void setD (juce::XmlElement& e, const char* name, float v) { e.setAttribute (name, (double) v); }
void setI (juce::XmlElement& e, const char* name, int v) { e.setAttribute (name, v); }
// Written as a number, not as a word, in the form that flag() reads back.
void setB (juce::XmlElement& e, const char* name, bool v) { e.setAttribute (name, v ? 1 : 0); }

// Attribute names and meanings must stay in step with readDelay. The per-deck levels send1Level
// and send2Level are not here: they are saved with the decks.
void writeDelay (juce::XmlElement& x, const DelayProcessor& d)
{
    setD (x, "delayMs", d.delayMs.load());
    setD (x, "feedback", d.feedback.load());
    setD (x, "mix", d.mix.load());
    setD (x, "hpFreq", d.hpFreq.load());
    setB (x, "hpOn", d.hpOn.load());
    setD (x, "damp", d.damp.load());
    setB (x, "sandHOn", d.sandHOn.load());
    setD (x, "sandHRate", d.sandHRate.load());
    setD (x, "sandHDepth", d.sandHDepth.load());
    setB (x, "enabled", d.enabled.load());
    // A constant, whatever the processor is doing at the moment; readDelay does not look at this
    // attribute.
    setB (x, "hold", false);
    setB (x, "send1", d.send1.load());
    setB (x, "send2", d.send2.load());
    setB (x, "bandLow", d.bandLow.load());
    setB (x, "bandMid", d.bandMid.load());
    setB (x, "bandTop", d.bandTop.load());
    setD (x, "wowRate", d.wowRate.load());
    setD (x, "wowDepth", d.wowDepth.load());
    setD (x, "flutterRate", d.flutterRate.load());
    setD (x, "flutterDepth", d.flutterDepth.load());
    setD (x, "saturation", d.saturation.load());
    setD (x, "tapeLPFreq", d.tapeLPFreq.load());
    setD (x, "output", d.output.load());
}

// Shared by the main, vinyl, siren and microphone echoes, so one pair of limits holds for them
// all. A stored 5000 ms becomes 2000, and 0 becomes 1.
void setEchoTime (DelayProcessor& d, float ms) { d.setTime (juce::jlimit (1.0f, 2000.0f, ms)); }
// The ceiling is deliberately not 1: feedback up to 1.15 survives a save and load, and only larger
// values are cut.
void setEchoFeedback (DelayProcessor& d, float fb) { d.setFeedback (juce::jlimit (0.0f, 1.15f, fb)); }

// Applies a saved delay to a processor that may be running. Values are stored first and the
// matching update call follows, so each recalculation runs with the loaded numbers in place; keep
// that order when adding fields. An empty element resets the settings read here to the defaults
// given.
void readDelay (DelayProcessor& d, const juce::XmlElement& x)
{
    setEchoTime (d, real (x, "delayMs", 375.0f));
    setEchoFeedback (d, real (x, "feedback", 0.31f));
    d.mix.store (ranged (x, "mix", 1.0f, 0.0f, 1.0f));
    d.hpFreq.store (ranged (x, "hpFreq", 280.0f, 20.0f, 8000.0f));
    d.updateHighPass();
    d.hpOn.store (flag (x, "hpOn", true));
    d.damp.store (ranged (x, "damp", 0.0f, 0.0f, 1.0f));
    d.updateToneFilter();
    d.sandHOn.store (flag (x, "sandHOn", false));
    // With this modulation off, its delay length is set to the current target, so no value from
    // before the load lingers. It reads targetDelaySamples, which is why the echo time is applied
    // at the top of the function.
    if (! d.sandHOn.load())
        d.sandHDelaySamples.store (d.targetDelaySamples.load());
    d.sandHRate.store (ranged (x, "sandHRate", 2.0f, 0.1f, 20.0f));
    d.sandHDepth.store (ranged (x, "sandHDepth", 100.0f, 0.0f, 500.0f));
    d.enabled.store (flag (x, "enabled", true));
    // The infinite hold never comes back from a file.
    if (d.hold.load())
        d.setHold (false);
    d.send1.store (flag (x, "send1", false));
    d.send2.store (flag (x, "send2", false));
    d.bandLow.store (flag (x, "bandLow", false));
    d.bandMid.store (flag (x, "bandMid", true));
    d.bandTop.store (flag (x, "bandTop", true));
    // Runs once, after all three band flags are stored, so it does not work from a mix of old and
    // new bands.
    d.updateBandFilters();
    d.wowRate.store (ranged (x, "wowRate", 0.5f, 0.0f, 3.0f));
    d.wowDepth.store (ranged (x, "wowDepth", 0.4f, 0.0f, 2.0f));
    d.flutterRate.store (ranged (x, "flutterRate", 6.0f, 0.0f, 15.0f));
    d.flutterDepth.store (ranged (x, "flutterDepth", 0.08f, 0.0f, 0.5f));
    d.saturation.store (ranged (x, "saturation", 1.5f, 0.0f, 4.0f));
    d.tapeLPFreq.store (ranged (x, "tapeLPFreq", 4500.0f, 1000.0f, 20000.0f));
    d.updateLowPass();
    d.output.store (ranged (x, "output", 1.0f, 0.0f, 1.0f));
}

// Only these five settings belong to the vinyl delay in a session. The other fields of the same
// class, such as its filters and tape settings, are not saved for it.
void writeVinylDelay (juce::XmlElement& x, const DelayProcessor& d)
{
    setD (x, "delayMs", d.delayMs.load());
    setD (x, "feedback", d.feedback.load());
    setD (x, "mix", d.mix.load());
    setD (x, "damp", d.damp.load());
    setD (x, "output", d.output.load());
}

// Leaves the fields that writeVinylDelay does not save as they were, instead of resetting them to
// the defaults that readDelay uses.
void readVinylDelay (DelayProcessor& d, const juce::XmlElement& x)
{
    setEchoTime (d, real (x, "delayMs", 375.0f));
    setEchoFeedback (d, real (x, "feedback", 0.31f));
    d.mix.store (ranged (x, "mix", 1.0f, 0.0f, 1.0f));
    d.damp.store (ranged (x, "damp", 0.0f, 0.0f, 1.0f));
    d.updateToneFilter();
    d.output.store (ranged (x, "output", 1.0f, 0.0f, 1.0f));
}

// The attribute names come from the caller, because the reverb's filter shares its element with
// other settings and needs its own prefix. What is saved is targetCutoff and targetQ.
void writeSweep (juce::XmlElement& x, const FilterSweepEffect& f, const char* on, const char* hp, const char* cut, const char* res)
{
    setB (x, on, f.enabled.load());
    setB (x, hp, f.highpass.load());
    setD (x, cut, f.targetCutoff.load());
    setD (x, res, f.targetQ.load());
}

// Decides whether the filter's old state must be dropped. A reset is requested when the filter
// type changes or when the filter goes from off to on; a filter that was already on with the same
// type carries on without one. The coefficients are marked dirty in either case.
void readSweepFlags (FilterSweepEffect& f, bool enabled, bool highPass)
{
    // Has to compare before the store below, or the change could no longer be seen. The same holds
    // for the enabled test.
    if (highPass != f.highpass.load())
        f.resetState.store (true);
    f.highpass.store (highPass);
    if (enabled && ! f.enabled.load())
        f.resetState.store (true);
    f.enabled.store (enabled);
    f.coeffsDirty.store (true);
}

// Clamps to 38 to 20000 for the cutoff and 0.1 to 10 for the resonance, then marks the
// coefficients dirty. It touches neither the flags nor resetState, so callers may run it before or
// after readSweepFlags.
void readSweepValues (FilterSweepEffect& f, float cutoff, float q)
{
    f.setCutoff (juce::jlimit (38.0f, 20000.0f, cutoff), true);
    f.setResonance (juce::jlimit (0.1f, 10.0f, q), true);
    f.coeffsDirty.store (true);
}
} // namespace

// Builds the whole session in memory and hands the tree to the caller; nothing is written to disk
// here. The child elements belong to the root, so the references taken below must not outlive it.
// Any attribute added here needs its counterpart in readEngine, with a default that suits files
// saved without it.
std::unique_ptr<juce::XmlElement> writeEngine (AudioEngine& engine)
{
    auto root = std::make_unique<juce::XmlElement> ("VexmoorSession");
    // readEngine does not check this number: compatibility rests on the per-attribute defaults
    // instead.
    root->setAttribute ("version", 1);

    setD (*root->createNewChildElement ("Master"), "gain", engine.masterVolume.load());
    writeDelay (*root->createNewChildElement ("Delay"), engine.mainDelay);
    writeVinylDelay (*root->createNewChildElement ("VinylDelay"), engine.vinylDelay);

    {
        auto& r = engine.reverb;
        auto& x = *root->createNewChildElement ("Reverb");
        setD (x, "roomSize", r.roomSize.load());
        setD (x, "damping", r.damping.load());
        setD (x, "wetLevel", r.wetLevel.load());
        setD (x, "width", r.width.load());
        setD (x, "dispersion", r.dispersion);
        setD (x, "dwell", r.dwell.load());
        setB (x, "enabled", r.enabled.load());
        setB (x, "send1", r.deck1SendOn.load());
        setB (x, "send2", r.deck2SendOn.load());
        setB (x, "bandLow", r.bandLow.load());
        setB (x, "bandMid", r.bandMid.load());
        setB (x, "bandTop", r.bandTop.load());
        writeSweep (x, r.returnFilter, "outFiltEnabled", "outFiltHighPass", "outFiltCutoff", "outFiltResonance");
    }
    {
        auto& eq = engine.eq;
        auto& x = *root->createNewChildElement ("EQ");
        setB (x, "enabled", eq.enabled.load());
        setB (x, "graphicMode", eq.graphicMode);
        // One attribute per band with the index in its name: geq0, geq1 and so on. Changing the
        // number of bands therefore leaves the lower names valid.
        for (int i = 0; i < EQProcessor::numGraphic; ++i)
            x.setAttribute ("geq" + juce::String (i), (double) eq.graphicGains[(size_t) i]);
        for (int b = 0; b < EQProcessor::numParametric; ++b)
        {
            // Parametric bands get an element each and carry their index, so readEngine can place
            // them without relying on their order.
            auto& band = *x.createNewChildElement ("Band");
            const auto& v = eq.bands[(size_t) b];
            setI (band, "index", b);
            setD (band, "freq", v.freqHz);
            setD (band, "gain", v.gainDb);
            setD (band, "q", v.q);
            setB (band, "enabled", v.enabled);
        }
    }
    {
        auto& c = engine.crossover;
        auto& x = *root->createNewChildElement ("Crossover");
        // Builds gain0, kill0, solo0, gain1 and so on; the split frequencies below are numbered
        // the same way but have their own count.
        for (int k = 0; k < CrossoverProcessor::numBands; ++k)
        {
            x.setAttribute ("gain" + juce::String (k), (double) c.bandGainDb[(size_t) k].load());
            x.setAttribute ("kill" + juce::String (k), c.bandKill[(size_t) k].load() ? 1 : 0);
            x.setAttribute ("solo" + juce::String (k), c.bandSolo[(size_t) k].load() ? 1 : 0);
        }
        for (int k = 0; k < CrossoverProcessor::numSplits; ++k)
            x.setAttribute ("freq" + juce::String (k), (double) c.splitHz[(size_t) k]);
        setB (x, "firMode", c.firMode.load());
    }
    {
        auto& s = engine.siren;
        auto& x = *root->createNewChildElement ("Siren");
        setD (x, "pitch", s.pitch.load());
        setD (x, "modRate", s.modRate.load());
        setD (x, "modDepth", s.modDepth.load());
        setD (x, "tone", s.tone.load());
        setD (x, "volume", s.volume.load());
        setI (x, "waveform", s.wave.load());
        setI (x, "modDestFlags", s.modDestFlags.load());
        setI (x, "mode", s.mode.load());
        setB (x, "dubFxOn", s.dubFxOn.load());
        setD (x, "tremRate", s.tremRate.load());
        setD (x, "tremDepth", s.tremDepth.load());
        setD (x, "porta", s.porta.load());
        setD (x, "decay", s.decay.load());
        setB (x, "subOn", s.subOn.load());
        setI (x, "lfoWave", s.lfoWave.load());
        setB (x, "lfo2On", s.lfo2On.load());
        setD (x, "lfo2Rate", s.lfo2Rate.load());
        setD (x, "lfo2Depth", s.lfo2Depth.load());
        setB (x, "lfoRetrig", s.lfoRetrig.load());
        setD (x, "lfoStartPh", s.lfoStartPh.load());
        // These two sends are members of the engine, not of the siren, though they are stored in
        // the siren's element.
        setD (x, "delaySend", engine.sirenDelaySend.load());
        setD (x, "reverbSend", engine.sirenReverbSend.load());
        setI (x, "engine", s.engine.load());
        // The zb names in the file stand for the transistor fields in code. The pairs do not all
        // match by word: zbPW is transistorShape. Renaming a field must not change the attribute,
        // or saved sessions would fall back to the default.
        setD (x, "zbPitch", s.transistorPitch.load());
        setD (x, "zbDepth", s.transistorDepth.load());
        setD (x, "zbRate", s.transistorRate.load());
        setD (x, "zbCharge", s.transistorCharge.load());
        setD (x, "zbFall", s.transistorFall.load());
        setD (x, "zbPW", s.transistorShape.load());
        setD (x, "zbTone", s.transistorTone.load());
        setD (x, "zbDrive", s.transistorDrive.load());
        setI (x, "zbRoute", s.transistorRoute.load());
    }
    {
        auto& in = engine.inputs;
        // Despite its tag, this element also carries both line inputs and the settings of the
        // siren and microphone echoes.
        auto& x = *root->createNewChildElement ("Mic");
        setD (x, "gain", in.micGain.load());
        // Recorded for this input and the two lines, but readEngine does not restore it: it
        // switches all three off.
        setB (x, "enabled", in.micOn.load());
        setB (x, "muted", in.micMute.load());
        setD (x, "lineGain", in.line1Gain.load());
        setB (x, "lineEnabled", in.line1On.load());
        setD (x, "line2Gain", in.line2Gain.load());
        setB (x, "line2Enabled", in.line2On.load());
        setI (x, "lineChL", in.line1LeftChannel.load());
        setI (x, "lineChR", in.line1RightChannel.load());
        setI (x, "micCh", in.micChannel.load());
        setI (x, "line2ChL", in.line2LeftChannel.load());
        setI (x, "line2ChR", in.line2RightChannel.load());
        setB (x, "gateEnabled", in.gateOn.load());
        setD (x, "gateThreshold", in.gateThreshold.load());
        setB (x, "hpfEnabled", in.hpfOn.load());
        setD (x, "hpfFreq", in.hpfHz.load());
        setD (x, "delaySend", in.micDelaySend.load());
        setD (x, "reverbSend", in.micReverbSend.load());
        setD (x, "sirenDelayMs", engine.sirenEcho.delayMs.load());
        setD (x, "sirenDelayFb", engine.sirenEcho.feedback.load());
        setB (x, "sirenDelayOn", engine.sirenEcho.enabled.load());
        setD (x, "micDelayMs", engine.micEcho.delayMs.load());
        setD (x, "micDelayFb", engine.micEcho.feedback.load());
        setB (x, "micDelayOn", engine.micEcho.enabled.load());
    }
    {
        // The file counts from 1 and the array from 0, so rate1 belongs to phaser[0].
        auto& x = *root->createNewChildElement ("Phaser");
        setB (x, "enabled1", engine.phaser[0].on.load());
        setD (x, "rate1", engine.phaser[0].rate.load());
        setB (x, "enabled2", engine.phaser[1].on.load());
        setD (x, "rate2", engine.phaser[1].rate.load());
    }
    {
        auto& x = *root->createNewChildElement ("FeedbackKiller");
        setB (x, "enabled", engine.feedbackKiller.enabled.load());
        setI (x, "sensitivity", engine.feedbackKiller.mode.load());
    }
    {
        auto& l = engine.limiter;
        auto& x = *root->createNewChildElement ("Limiter");
        setB (x, "enabled", l.enabled.load());
        setD (x, "ceiling", l.ceiling.load());
        setD (x, "attackMs", l.attackMs.load());
        setD (x, "releaseMs", l.releaseMs.load());
    }
    {
        auto& x = *root->createNewChildElement ("Samples");
        for (int i = 0; i < SamplePlayer::numPads; ++i)
        {
            const auto& pad = engine.samplePlayer.pads[(size_t) i];
            // An empty pad gets no element, so its volume, pitch and loop are not saved. On load
            // such a pad is simply not visited and keeps what it holds.
            if (pad.path.isEmpty())
                continue;
            auto& p = *x.createNewChildElement ("Pad");
            setI (p, "index", i);
            p.setAttribute ("path", pad.path);
            setD (p, "volume", pad.gain.load());
            setD (p, "pitch", pad.rate.load());
            setB (p, "loop", pad.loop.load());
        }
    }
    {
        auto& x = *root->createNewChildElement ("Decks");
        for (int d = 0; d < 2; ++d)
        {
            // The deck's settings are gathered from several owners: the player, the sweep filter
            // with the same index, and the send levels inside the main delay and the reverb.
            auto& player = engine.deckPlayer (d);
            auto& sweep = engine.filterSweep[d];
            auto& k = *x.createNewChildElement ("Deck");
            setI (k, "index", d);
            const auto file = player.getCurrentFile();
            // Written while the file is away too; the load skips it until it is back.
            if (player.isLoaded() && file != juce::File())
                k.setAttribute ("path", file.getFullPathName());
            setD (k, "gain", player.volume.load());
            setD (k, "trimGain", player.trimGain.load());
            setD (k, "filterCutoff", sweep.targetCutoff.load());
            setB (k, "filterHighPass", sweep.highpass.load());
            setB (k, "filterEnabled", sweep.enabled.load());
            setD (k, "filterResonance", sweep.targetQ.load());
            setD (k, "delaySend", d == 0 ? engine.mainDelay.send1Level.load() : engine.mainDelay.send2Level.load());
            setD (k, "reverbSend", d == 0 ? engine.reverb.deck1Send.load() : engine.reverb.deck2Send.load());
            // A loop flag left on an unloaded deck is saved as off.
            setB (k, "looping", player.isLoaded() && player.looping.load());
            setD (k, "pitchPercent", player.pitchPercent.load());
        }
    }
    {
        auto& x = *root->createNewChildElement ("Cue");
        setI (x, "mode", engine.cueMode.load());
        setB (x, "deck1", engine.cueDeck[0].load());
        setB (x, "deck2", engine.cueDeck[1].load());
        setB (x, "deckPL", engine.cuePreview.load());
        setD (x, "volume", engine.cueLevel.load());
    }

    // The capture device manager's input name is preferred; the main device manager is asked only
    // when that name is empty. If both are empty, an empty attribute is written and readEngine
    // leaves the device selection alone.
    auto device = engine.inputCapture.captureDeviceManager.getAudioDeviceSetup().inputDeviceName;
    if (device.isEmpty())
        device = engine.deviceManager.getAudioDeviceSetup().inputDeviceName;
    root->setAttribute ("inputDevice", device);
    return root;
}

// Accepts two root tags, although writeEngine produces only VexmoorSession. Both are then read by
// the same code.
bool isSessionRoot (const juce::XmlElement& root)
{
    return root.getTagName() == "VexmoorSession" || root.getTagName() == "VexmoorPreset";
}

// Returns the parsed tree, or null with the reason in why. The root tag is checked after parsing,
// so XML that is well formed but belongs to something else is turned down here, before readEngine
// can apply defaults from it.
std::unique_ptr<juce::XmlElement> readDocument (const juce::File& file, juce::String& why)
{
    auto root = readBoundedXml (file, bounds, why);
    if (root != nullptr && ! isSessionRoot (*root))
    {
        why = "It is not a Vexmoor session.";
        root.reset();
    }
    return root;
}

// Tests a file without touching the engine: it is read and parsed in full and the tree is thrown
// away. The result is empty when readDocument accepts the file, otherwise its reason.
juce::String problem (const juce::File& file)
{
    juce::String why;
    return readDocument (file, why) != nullptr ? juce::String() : why;
}

// Applies a tree straight to the engine, section by section. There is no undo and no error result,
// and the root tag is not examined, so the tree should have come through readDocument first.
// Sections absent from the tree keep their present values, which means that a partial session
// merges into the current state.
void readEngine (AudioEngine& engine, const juce::XmlElement& root)
{
    if (auto* x = child (root, "Master"))
        engine.masterVolume.store (ranged (*x, "gain", 1.0f, 0.0f, 1.0f));
    if (auto* x = child (root, "Delay"))
        readDelay (engine.mainDelay, *x);
    if (auto* x = child (root, "VinylDelay"))
        readVinylDelay (engine.vinylDelay, *x);

    if (auto* x = child (root, "Reverb"))
    {
        auto& r = engine.reverb;
        r.setRoomSize (ranged (*x, "roomSize", 0.5f, 0.0f, 1.0f));
        r.setDamping (ranged (*x, "damping", 0.5f, 0.0f, 1.0f));
        r.setWetLevel (ranged (*x, "wetLevel", 0.33f, 0.0f, 1.0f));
        r.setWidth (ranged (*x, "width", 0.9f, 0.0f, 1.0f));
        r.setDispersion (ranged (*x, "dispersion", 0.62f, 0.0f, 0.9f));
        r.setDwell (ranged (*x, "dwell", 0.35f, 0.0f, 1.0f));
        r.enabled.store (flag (*x, "enabled", true));
        r.deck1SendOn.store (flag (*x, "send1", false));
        r.deck2SendOn.store (flag (*x, "send2", false));
        r.bandLow.store (flag (*x, "bandLow", false));
        r.bandMid.store (flag (*x, "bandMid", true));
        r.bandTop.store (flag (*x, "bandTop", true));
        // Must follow the three band stores above, so that the new selection is the one applied.
        r.applyInputBands();
        readSweepFlags (r.returnFilter, flag (*x, "outFiltEnabled", false), flag (*x, "outFiltHighPass", false));
        readSweepValues (r.returnFilter, real (*x, "outFiltCutoff", 20000.0f), real (*x, "outFiltResonance", 0.707f));
    }

    if (auto* x = child (root, "EQ"))
    {
        auto& eq = engine.eq;
        eq.enabled.store (flag (*x, "enabled", true));
        // Decides between the two sets of bands, yet both sets are loaded below whatever its
        // value, so the mode not in use is ready too.
        eq.graphicMode = flag (*x, "graphicMode", false);
        for (int i = 0; i < EQProcessor::numGraphic; ++i)
        {
            const auto name = "geq" + juce::String (i);
            // The string is a named local because toRawUTF8 returns a pointer into it; it has to
            // live until real() returns. Coefficients are made per band, after that band's gain is
            // in place.
            eq.graphicGains[(size_t) i] = clampEqGainDb (real (*x, name.toRawUTF8(), 0.0f));
            eq.makeGraphicCoefficients (i);
        }
        // Visits the children whatever their tag and uses those with a valid index. Bands missing
        // from the file keep their settings; if an index occurs twice, the later element wins.
        for (const auto* band : x->getChildIterator())
        {
            if (! band->hasAttribute ("index"))
                continue;
            const int b = integer (*band, "index", -1);
            if (b < 0 || b >= EQProcessor::numParametric)
                continue;
            auto& v = eq.bands[(size_t) b];
            // The frequency clamp also takes the band number, so its limits can differ between
            // bands; gain and q share one rule for all of them.
            v.freqHz = clampEqFrequency (b, real (*band, "freq", 1000.0f));
            v.gainDb = clampEqGainDb (real (*band, "gain", 0.0f));
            v.q = clampEqQ (real (*band, "q", 0.707f));
            v.enabled = flag (*band, "enabled", true);
            eq.makeParametricCoefficients (b);
        }
    }

    if (auto* x = child (root, "Crossover"))
    {
        auto& c = engine.crossover;
        for (int k = 0; k < CrossoverProcessor::numBands; ++k)
        {
            const juce::String n (k);
            // The temporary string lasts until the end of the full statement, so the pointer from
            // toRawUTF8 stays valid during the call. Do not store that pointer in a variable.
            c.bandGainDb[(size_t) k].store (ranged (*x, ("gain" + n).toRawUTF8(), 0.0f, -24.0f, 12.0f));
            c.bandKill[(size_t) k].store (flag (*x, ("kill" + n).toRawUTF8(), false));
            c.bandSolo[(size_t) k].store (flag (*x, ("solo" + n).toRawUTF8(), false));
        }
        // One default per split. There must be at least numSplits entries, because the loop below
        // indexes this array with k.
        const float defaults[] = { 90.0f, 200.0f, 4500.0f };
        for (int k = 0; k < CrossoverProcessor::numSplits; ++k)
            c.setSplitFrequency (k, ranged (*x, ("freq" + juce::String (k)).toRawUTF8(), defaults[k], 20.0f, 20000.0f));
        c.firMode.store (flag (*x, "firMode", true));
    }

    if (auto* x = child (root, "Siren"))
    {
        auto& s = engine.siren;
        s.pitch.store (ranged (*x, "pitch", 280.0f, 30.0f, 3000.0f));
        s.modRate.store (ranged (*x, "modRate", 0.5f, 0.01f, 30.0f));
        s.modDepth.store (ranged (*x, "modDepth", 24.0f, 0.0f, 48.0f));
        s.tone.store (ranged (*x, "tone", 0.5f, 0.0f, 1.0f));
        s.volume.store (ranged (*x, "volume", 0.7f, 0.0f, 1.0f));
        s.wave.store (rangedInt (*x, "waveform", 3, 0, 3));
        s.modDestFlags.store (rangedInt (*x, "modDestFlags", 1, 0, 7));
        s.mode.store (rangedInt (*x, "mode", 0, 0, 7));
        // Called after the mode is stored, so the restart happens under the loaded mode and not
        // the previous one.
        s.restartSweep();
        s.dubFxOn.store (flag (*x, "dubFxOn", false));
        s.tremRate.store (ranged (*x, "tremRate", 0.0f, 0.0f, 30.0f));
        s.tremDepth.store (ranged (*x, "tremDepth", 0.0f, 0.0f, 1.0f));
        s.porta.store (ranged (*x, "porta", 0.08f, 0.0f, 5.0f));
        s.decay.store (ranged (*x, "decay", 0.3f, 0.01f, 5.0f));
        s.subOn.store (flag (*x, "subOn", false));
        s.lfoWave.store (rangedInt (*x, "lfoWave", 0, 0, 3));
        s.lfo2On.store (flag (*x, "lfo2On", true));
        s.lfo2Rate.store (ranged (*x, "lfo2Rate", 5.0f, 0.1f, 30.0f));
        s.lfo2Depth.store (ranged (*x, "lfo2Depth", 0.0f, 0.0f, 12.0f));
        s.lfoRetrig.store (flag (*x, "lfoRetrig", true));
        s.lfoStartPh.store (ranged (*x, "lfoStartPh", 0.0f, 0.0f, 2.0f));
        engine.sirenDelaySend.store (ranged (*x, "delaySend", 0.5f, 0.0f, 1.0f));
        engine.sirenReverbSend.store (ranged (*x, "reverbSend", 0.0f, 0.0f, 1.0f));
        s.transistorPitch.store (ranged (*x, "zbPitch", 250.0f, 40.0f, 2200.0f));
        s.transistorDepth.store (ranged (*x, "zbDepth", 17.5f, 0.0f, 44.0f));
        s.transistorRate.store (ranged (*x, "zbRate", 1.23f, 0.03f, 30.0f));
        s.transistorCharge.store (ranged (*x, "zbCharge", 100.0f, 5.0f, 12000.0f));
        s.transistorFall.store (ranged (*x, "zbFall", 440.0f, 5.0f, 12000.0f));
        s.transistorShape.store (ranged (*x, "zbPW", 0.47f, 0.08f, 0.97f));
        s.transistorTone.store (ranged (*x, "zbTone", 4000.0f, 500.0f, 8000.0f));
        s.transistorDrive.store (ranged (*x, "zbDrive", 0.5f, 0.5f, 8.0f));
        s.transistorRoute.store (rangedInt (*x, "zbRoute", 2, 0, 3));
        // The engine last: a switch clears the wail holds and the sounding flag.
        const int eng = integer (*x, "engine", 1) > 0 ? 1 : 0;
        // Compared before the store, so loading a session with the same engine leaves a sounding
        // siren alone. The value is reduced to two choices: anything above 0 becomes 1, zero and
        // negatives become 0, and a missing attribute means 1.
        if (eng != s.engine.load())
        {
            s.fastWailHeld.store (false);
            s.slowWailHeld.store (false);
            s.sounding.store (false);
        }
        s.engine.store (eng);
    }

    // The echoes are configured by this load, whatever the file holds.
    engine.inputs.sessionLoaded = true;
    if (auto* x = child (root, "Mic"))
    {
        auto& in = engine.inputs;
        in.micGain.store (ranged (*x, "gain", 1.0f, 0.0f, 4.0f));
        // The saved on/off state is ignored here and for both lines below: after this section is
        // loaded, the inputs have been told to switch off and the user turns them on again. Gains,
        // mute and routing do come from the file.
        engine.setMicEnabled (false);
        in.micMute.store (flag (*x, "muted", false));
        in.line1Gain.store (ranged (*x, "lineGain", 1.0f, 0.0f, 4.0f));
        engine.setLine1Enabled (false);
        in.line2Gain.store (ranged (*x, "line2Gain", 1.0f, 0.0f, 4.0f));
        engine.setLine2Enabled (false);
        // Channels are counted from 0, so this accepts 64 of them. It bounds only the stored
        // number and does not compare it with the channels of the current device.
        constexpr int maxChannel = 63;
        in.line1LeftChannel.store (rangedInt (*x, "lineChL", 0, 0, maxChannel));
        in.line1RightChannel.store (rangedInt (*x, "lineChR", 1, 0, maxChannel));
        in.micChannel.store (rangedInt (*x, "micCh", 0, 0, maxChannel));
        in.line2LeftChannel.store (rangedInt (*x, "line2ChL", 2, 0, maxChannel));
        in.line2RightChannel.store (rangedInt (*x, "line2ChR", 3, 0, maxChannel));
        in.gateOn.store (flag (*x, "gateEnabled", false));
        in.gateThreshold.store (ranged (*x, "gateThreshold", 0.02f, 0.0f, 1.0f));
        in.hpfOn.store (flag (*x, "hpfEnabled", false));
        engine.setMicHighPassHz (ranged (*x, "hpfFreq", 120.0f, 40.0f, 400.0f));
        in.micDelaySend.store (ranged (*x, "delaySend", 0.0f, 0.0f, 1.0f));
        in.micReverbSend.store (ranged (*x, "reverbSend", 0.0f, 0.0f, 1.0f));
        // Unlike the microphone echo below, the fallback is the current value: a file without
        // these two attributes leaves the siren echo's time and feedback as they are, apart from
        // the clamp.
        setEchoTime (engine.sirenEcho, real (*x, "sirenDelayMs", engine.sirenEcho.delayMs.load()));
        setEchoFeedback (engine.sirenEcho, real (*x, "sirenDelayFb", engine.sirenEcho.feedback.load()));
        engine.sirenEcho.enabled.store (flag (*x, "sirenDelayOn", true));
        setEchoTime (engine.micEcho, real (*x, "micDelayMs", 375.0f));
        setEchoFeedback (engine.micEcho, real (*x, "micDelayFb", 0.3f));
        engine.micEcho.enabled.store (flag (*x, "micDelayOn", false));
    }

    if (auto* x = child (root, "FeedbackKiller"))
    {
        engine.feedbackKiller.enabled.store (flag (*x, "enabled", true));
        // Matched as text rather than parsed: exactly "0" or "2" after trimming selects that mode,
        // and anything else, including a missing attribute or "02", gives 1.
        const auto text = x->getStringAttribute ("sensitivity").trim();
        engine.feedbackKiller.mode.store (text == "0" ? 0 : text == "2" ? 2 : 1);
    }
    if (auto* x = child (root, "Limiter"))
    {
        auto& l = engine.limiter;
        l.enabled.store (flag (*x, "enabled", true));
        l.ceiling.store (ranged (*x, "ceiling", 0.98f, 0.5f, 1.0f));
        l.setAttackMs (ranged (*x, "attackMs", 0.5f, 0.1f, 50.0f));
        l.setReleaseMs (ranged (*x, "releaseMs", 100.0f, 10.0f, 1000.0f));
    }
    if (auto* x = child (root, "Cue"))
    {
        // splitMode is derived from the mode and is not saved separately, so both must be stored
        // together: mode 1 means split, while 0 and 2 do not.
        const int mode = rangedInt (*x, "mode", 0, 0, 2);
        engine.cueMode.store (mode);
        engine.splitMode.store (mode == 1);
        engine.cueDeck[0].store (flag (*x, "deck1", false));
        engine.cueDeck[1].store (flag (*x, "deck2", false));
        engine.cuePreview.store (flag (*x, "deckPL", false));
        // One saved level feeds two places, the value that writeEngine reads back and the gain of
        // the cue output. Setting only one would let them drift apart.
        const float level = ranged (*x, "volume", 0.7f, 0.0f, 1.0f);
        engine.cueLevel.store (level);
        engine.cueOutput.gain.store (level);
    }

    const auto device = root.getStringAttribute ("inputDevice");
    // A device that is not in the present list is skipped, so a session made on another machine
    // does not disturb the current selection.
    if (device.isNotEmpty() && engine.inputCapture.getInputDeviceNames().contains (device))
        engine.selectInputDevice (device);

    if (auto* x = child (root, "Phaser"))
    {
        engine.phaser[0].on.store (flag (*x, "enabled1", false));
        engine.phaser[0].rate.store (ranged (*x, "rate1", 0.2f, 0.1f, 3.0f));
        engine.phaser[1].on.store (flag (*x, "enabled2", false));
        engine.phaser[1].rate.store (ranged (*x, "rate2", 0.2f, 0.1f, 3.0f));
    }

    // Only pads listed in the file are touched. An index outside the pad range is skipped before
    // it can reach the array.
    if (auto* x = child (root, "Samples"))
        for (const auto* p : x->getChildIterator())
        {
            if (! p->hasAttribute ("index"))
                continue;
            const int i = integer (*p, "index", -1);
            if (i < 0 || i >= SamplePlayer::numPads)
                continue;
            const auto path = p->getStringAttribute ("path");
            // The path test comes first because juce::File expects an absolute path. A missing
            // sample does not stop the load: the volume, pitch and loop below are applied to the
            // pad either way.
            if (juce::File::isAbsolutePath (path) && isRegularFile (juce::File (path)))
                engine.samplePlayer.loadFile (i, juce::File (path));
            auto& pad = engine.samplePlayer.pads[(size_t) i];
            pad.setGain (ranged (*p, "volume", 0.8f, 0.0f, 1.0f));
            pad.setRate (ranged (*p, "pitch", 1.0f, SamplePlayer::minRate, SamplePlayer::maxRate));
            pad.loop.store (flag (*p, "loop", false));
        }

    // Restores each listed deck. The track itself arrives later from a background load, whereas
    // volume, filter, sends and pitch are set at once, so they are already in force when the track
    // appears.
    if (auto* x = child (root, "Decks"))
        for (const auto* k : x->getChildIterator())
        {
            if (! k->hasAttribute ("index"))
                continue;
            const int d = integer (*k, "index", -1);
            // Everything below treats d as 0 or 1, both as an array index and in the choice of
            // send, so any other number is dropped here.
            if (d != 0 && d != 1)
                continue;
            auto& player = engine.deckPlayer (d);
            auto& sweep = engine.filterSweep[d];
            const bool looping = flag (*k, "looping", false);
            const auto path = k->getStringAttribute ("path");
            if (juce::File::isAbsolutePath (path) && isRegularFile (juce::File (path)))
            {
                // Decoded in the background: the window keeps answering; the
                // loop flag joins the track once it is in.
                const juce::File file (path);
                // The player may be destroyed while its file is still decoding; the weak reference
                // then turns null. The engine is held by a plain pointer and used only after that
                // check, so it has to stay alive as long as the player does. File and loop flag
                // are captured by value, because the XML may be gone by then.
                juce::WeakReference<AudioFilePlayer> weak (&player);
                auto* eng = &engine;
                player.loadFileAsync (file, [weak, eng, d, file, looping] (bool ok)
                {
                    // After a failed load neither the loop flag nor the notification is sent, so
                    // whatever listens on onDeckFileLoaded hears of successes only.
                    if (! ok || weak.get() == nullptr)
                        return;
                    weak->looping.store (looping);
                    if (eng->onDeckFileLoaded[(size_t) d])
                        eng->onDeckFileLoaded[(size_t) d] (file);
                });
            }
            else if (player.isLoaded())
            {
                // No usable path in the file: the track now on the deck stays and takes over the
                // saved loop flag. A deck with nothing loaded is left as it is.
                player.looping.store (looping);
            }
            player.volume.store (ranged (*k, "gain", 1.0f, 0.0f, 1.0f));
            player.trimGain.store (ranged (*k, "trimGain", 1.0f, 0.0f, 4.0f));
            readSweepValues (sweep, real (*k, "filterCutoff", 20000.0f), real (*k, "filterResonance", 0.707f));
            readSweepFlags (sweep, flag (*k, "filterEnabled", false), flag (*k, "filterHighPass", false));
            // The send levels live in the shared effects, one field per deck, so the deck number
            // picks the field. This mirrors the choice made in writeEngine.
            if (d == 0)
                engine.mainDelay.send1Level.store (ranged (*k, "delaySend", 1.0f, 0.0f, 1.0f));
            else
                engine.mainDelay.send2Level.store (ranged (*k, "delaySend", 1.0f, 0.0f, 1.0f));
            (d == 0 ? engine.reverb.deck1Send : engine.reverb.deck2Send).store (ranged (*k, "reverbSend", 1.0f, 0.0f, 1.0f));
            player.pitchPercent.store (ranged (*k, "pitchPercent", 0.0f, -18.0f, 18.0f));
        }
}

// Writes only assigned slots, each with its own index, so gaps survive: with slots 0 and 3 in use
// there are two elements, numbered 0 and 3. With none assigned, the result is an empty DeckSlots
// element.
std::unique_ptr<juce::XmlElement> slotsToXml (const std::array<SirenSlot, 4>& slots)
{
    auto x = std::make_unique<juce::XmlElement> ("DeckSlots");
    for (int k = 0; k < 4; ++k)
    {
        const auto& s = slots[(size_t) k];
        if (! s.assigned)
            continue;
        auto& e = *x->createNewChildElement ("Slot");
        setI (e, "index", k);
        setD (e, "pitch", s.pitch);
        setD (e, "rate", s.rate);
        setD (e, "depth", s.depth);
        setD (e, "tone", s.tone);
        setD (e, "porta", s.porta);
        setD (e, "decay", s.decay);
        setD (e, "delaySend", s.delaySend);
        setD (e, "reverbSend", s.reverbSend);
        setD (e, "volume", s.volume);
        setI (e, "modFlags", s.modFlags);
        setI (e, "wave", s.wave);
        setI (e, "lfoWave", s.lfoWave);
        setI (e, "mode", s.mode);
        setB (e, "subOn", s.subOn);
        setD (e, "tremRate", s.tremRate);
        setD (e, "tremDepth", s.tremDepth);
        setB (e, "lfo2On", s.lfo2On);
        setD (e, "lfo2Rate", s.lfo2Rate);
        setD (e, "lfo2Depth", s.lfo2Depth);
        setB (e, "lfoRetrig", s.lfoRetrig);
        setD (e, "lfoStartPh", s.lfoStartPh);
        setI (e, "engine", s.engine);
        setD (e, "zbPitch", s.zbPitch);
        setD (e, "zbDepth", s.zbDepth);
        setD (e, "zbRate", s.zbRate);
        setD (e, "zbCharge", s.zbCharge);
        setD (e, "zbFall", s.zbFall);
        setD (e, "zbPW", s.zbPW);
        setD (e, "zbTone", s.zbTone);
        setD (e, "zbDrive", s.zbDrive);
        setI (e, "zbRoute", s.zbRoute);
    }
    return x;
}

// Fills the slots named in the XML and leaves the others in the array untouched, so a caller that
// wants an exact copy must pass in cleared slots. Entries without an index from 0 to 3 are
// skipped, and a repeated index keeps the last one.
void slotsFromXml (const juce::XmlElement& x, std::array<SirenSlot, 4>& slots)
{
    for (const auto* e : x.getChildIterator())
    {
        if (! e->hasAttribute ("index"))
            continue;
        const int k = integer (*e, "index", -1);
        if (k < 0 || k > 3)
            continue;
        // Built in a local and copied over as a whole at the end, so no field of the slot's former
        // content remains. The numbers are read without limits at first, since the clamping is
        // done in one step below.
        SirenSlot s;
        s.pitch = real (*e, "pitch", 150.0f);
        s.rate = real (*e, "rate", 0.35f);
        s.depth = real (*e, "depth", 24.0f);
        s.tone = real (*e, "tone", 0.3f);
        s.porta = real (*e, "porta", 0.08f);
        s.decay = real (*e, "decay", 0.3f);
        s.delaySend = real (*e, "delaySend", 0.5f);
        s.reverbSend = real (*e, "reverbSend", 0.0f);
        s.volume = real (*e, "volume", 0.75f);
        s.modFlags = integer (*e, "modFlags", 1);
        s.wave = integer (*e, "wave", 3);
        s.lfoWave = integer (*e, "lfoWave", 1);
        s.mode = integer (*e, "mode", 2);
        s.subOn = flag (*e, "subOn", false);
        s.tremRate = real (*e, "tremRate", 0.0f);
        s.tremDepth = real (*e, "tremDepth", 0.0f);
        s.lfo2On = flag (*e, "lfo2On", true);
        s.lfo2Rate = real (*e, "lfo2Rate", 5.0f);
        s.lfo2Depth = real (*e, "lfo2Depth", 0.0f);
        s.lfoRetrig = flag (*e, "lfoRetrig", true);
        s.lfoStartPh = real (*e, "lfoStartPh", 0.0f);
        // The defaults here are not those of readEngine: a missing engine means 0 for a slot but 1
        // for the live siren, and pitch, drive and others differ too. Sharing one table would
        // change how incomplete files load.
        s.engine = integer (*e, "engine", 0);
        s.zbPitch = real (*e, "zbPitch", 250.0f);
        s.zbDepth = real (*e, "zbDepth", 17.5f);
        s.zbRate = real (*e, "zbRate", 1.23f);
        s.zbCharge = real (*e, "zbCharge", 100.0f);
        s.zbFall = real (*e, "zbFall", 440.0f);
        s.zbPW = real (*e, "zbPW", 0.47f);
        s.zbTone = real (*e, "zbTone", 4000.0f);
        s.zbDrive = real (*e, "zbDrive", 4.0f);
        s.zbRoute = integer (*e, "zbRoute", 2);
        // Kept in range here too: a recall then never meets a wild value.
        s = sanitisedSlot (s);
        // Set after the clamped copy has replaced s, so the flag does not depend on what that call
        // returns. It is not stored in the file: the presence of an element is what marks a slot
        // as assigned.
        s.assigned = true;
        slots[(size_t) k] = s;
    }
}

// The attribute names are matched one for one by vinylFromXml; a new setting has to be added in
// both.
std::unique_ptr<juce::XmlElement> vinylToXml (const Vinyl& v)
{
    auto x = std::make_unique<juce::XmlElement> ("VinylSettings");
    setB (*x, "stopMode", v.stopMode);
    setB (*x, "exclusivePlay", v.exclusivePlay);
    setI (*x, "stopSpeed", v.stopSpeed);
    setB (*x, "stopDelayOn", v.stopDelayOn);
    setB (*x, "rewindDelayOn", v.rewindDelayOn);
    setI (*x, "radioStation", v.radioStation);
    setB (*x, "filterStep1", v.filterStep1);
    setB (*x, "filterStep2", v.filterStep2);
    return x;
}

// Returns a complete set of settings even for an element without attributes. Both choices are
// limited to 0 to 2, so a stored stopSpeed of 9 becomes 2.
Vinyl vinylFromXml (const juce::XmlElement& x)
{
    Vinyl v;
    v.stopMode = flag (x, "stopMode", false);
    v.exclusivePlay = flag (x, "exclusivePlay", true);
    v.stopSpeed = rangedInt (x, "stopSpeed", 1, 0, 2);
    v.stopDelayOn = flag (x, "stopDelayOn", true);
    v.rewindDelayOn = flag (x, "rewindDelayOn", true);
    v.radioStation = rangedInt (x, "radioStation", 0, 0, 2);
    v.filterStep1 = flag (x, "filterStep1", false);
    v.filterStep2 = flag (x, "filterStep2", false);
    return v;
}

// Leaves the name alone if the extension already fits in any letter case, so "Set.VXM" is kept.
// Otherwise the extension is replaced, not appended: "Set.txt" becomes "Set.vxm".
juce::File withSessionExtension (const juce::File& f)
{
    if (f.getFileExtension().equalsIgnoreCase (".vxm"))
        return f;
    return f.withFileExtension ("vxm");
}

// Derives the name from the session's own, in the same folder: "Live.vxm" goes with
// "Live_midi.xml". Renaming a session without this file therefore breaks the link between them.
juce::File mappingFileFor (const juce::File& session)
{
    return session.getSiblingFile (session.getFileNameWithoutExtension() + "_midi.xml");
}

// Year first, so names sort by time. The hour and minute are joined by a hyphen because a colon is
// not allowed in Windows file names. Two proposals within the same minute are identical, so the
// name is not unique.
juce::String proposedName (const juce::Time& t)
{
    return "Session " + t.formatted ("%Y-%m-%d %H-%M") + ".vxm";
}

// Returns at most maxRecent paths in file order, newest first as addRecent writes them. A list
// that cannot be read, or is refused by the 256 KB limit, gives an empty result and no error, as
// on a first start.
juce::StringArray readRecent (const juce::File& listFile)
{
    juce::StringArray list;
    juce::String text, why;
    if (! readBoundedText (listFile, 256 * 1024, text, why))
        return list;
    juce::StringArray lines;
    lines.addLines (text);
    for (const auto& line : lines)
    {
        // Counts entries that were kept, not lines read, so stale lines at the top do not use up
        // places.
        if (list.size() >= maxRecent)
            break;
        // The cheap text checks run before the disk is asked. For a repeated path the first, and
        // so most recent, place is kept; the comparison is case sensitive.
        if (line.isEmpty() || ! juce::File::isAbsolutePath (line) || list.contains (line))
            continue;
        if (isRegularFile (juce::File (line)))
            list.add (line);
    }
    return list;
}

// Moves a path to the front of the list and saves it. Since it starts from readRecent, entries
// whose files are gone at this moment are dropped from the stored list for good. The result tells
// whether the write succeeded.
bool addRecent (const juce::File& listFile, const juce::String& path)
{
    listFile.getParentDirectory().createDirectory();
    auto list = readRecent (listFile);
    // Runs backwards so that a removal does not shift entries still to be checked.
    for (int i = list.size(); --i >= 0;)
        if (list[i] == path)
            list.remove (i);
    list.insert (0, path);
    // Trimmed after the insertion: a full list briefly holds one entry too many, and the oldest at
    // the end is the one to go.
    while (list.size() > maxRecent)
        list.remove (list.size() - 1);
    return writeFileAtomically (listFile, list.joinIntoString ("\r\n"));
}
} // namespace vxm::session
