/*
 * Feeds NaN, infinities and huge numbers through the setters of the siren, delay and reverb rows,
 * then reads the engine's fields directly to see what got through. The row list comes from the
 * live registry, so a newly added row is covered without touching this code. Non-numbers must be
 * ignored, while finite values must end up inside each control's range.
 */
#include "main/registry/RegistryTestSupport.h"

#include <limits>

using namespace vxm::test;

// Values a broken controller or mapping file could bring: nothing that is not
// a number reaches a synth, delay or reverb field, and nothing breaks.
class RegistrySirenHostile : public RegistryFixture
{
protected:
    // Reads the fields themselves, not the getters, because a getter could clamp or rescale a bad
    // value and hide it.
    bool everythingFinite()
    {
        auto& s = synth();
        auto& d = delay();
        auto& r = reverb();
        for (float v : { s.pitch.load(), s.modRate.load(), s.modDepth.load(), s.tone.load(), s.decay.load(),
                         s.volume.load(), s.lfo2Depth.load(), s.lfo2Rate.load(), s.porta.load(),
                         s.transistorPitch.load(), s.transistorDrive.load(), s.transistorCharge.load(),
                         d.feedback.load(), d.delayMs.load(), d.damp.load(), d.mix.load(), d.output.load(),
                         d.wowRate.load(), d.tapeLPFreq.load(), d.sandHDepth.load(), r.wetLevel.load(),
                         r.roomSize.load(), r.damping.load(), r.width.load(), r.dwell.load(), r.dispersion,
                         engine().sirenDelaySend.load(), engine().sirenEcho.feedback.load() })
            if (! std::isfinite (v))
                return false;
        return true;
    }
};

namespace
{
// Every siren, delay and reverb row the registry holds.
juce::StringArray sirenAndEffectRows (const MidiMapper& mapper)
{
    // The identifiers are copied out first, so no setter runs while the registry is being
    // iterated.
    juce::StringArray ids;
    for (const auto& [id, entry] : mapper.params)
        if (id.startsWith ("siren_") || id.startsWith ("delay_") || id.startsWith ("reverb_"))
            ids.add (id);
    return ids;
}
} // namespace

TEST_F (RegistrySirenHostile, NonNumbersChangeNothingOnEitherEngine)
{
    for (const char* engineRow : { "siren_engine", "siren_engine2" })
    {
        SCOPED_TRACE (engineRow);
        set (engineRow, 1.0f);
        // Taken after the engine is chosen and before the bad values, as the state the switch must
        // still have afterwards.
        const bool inf = engine().sirenEcho.hold.load();
        for (const auto& id : sirenAndEffectRows (mapper()))
            for (float x : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
                set (id, x);
        // Gives work that a setter may have left for the message thread time to run before the
        // fields are read.
        pumpMessages (20);
        EXPECT_TRUE (everythingFinite());
        EXPECT_EQ (engine().sirenEcho.hold.load(), inf) << "a switch is not flipped by a non-number";
        for (const auto& id : sirenAndEffectRows (mapper()))
            EXPECT_TRUE (std::isfinite (get (id))) << id;
    }
}

TEST_F (RegistrySirenHostile, ValuesFarOutsideTheRangeStayInRange)
{
    // Four reverb rows are left out because they store what they are given; the end of the test
    // checks them by their effect.
    for (const auto& id : sirenAndEffectRows (mapper()))
        for (float x : { 1.0e9f, -1.0e9f })
            if (id != "reverb_mix" && id != "reverb_room" && id != "reverb_damp" && id != "reverb_width")
                set (id, x);
    pumpMessages (20);
    EXPECT_TRUE (everythingFinite());
    EXPECT_LE (delay().feedback.load(), 1.15f);
    EXPECT_GE (delay().delayMs.load(), 1.0f);
    EXPECT_LE (synth().pitch.load(), 3000.0f);
    EXPECT_LE (reverb().dispersion, 0.9f);

    // The stored reverb values are kept as given; what plays is held in range.
    set ("reverb_mix", 1.0e9f);
    set ("reverb_width", -1.0e9f);
    // A stored mix of 1.0e9 plays as 1.0 and a width of -1.0e9 as 0.0, yet the tank spread keeps a
    // floor of 0.02.
    EXPECT_FLOAT_EQ (reverb().workingWet(), 1.0f);
    EXPECT_FLOAT_EQ (reverb().widthAmount.load(), 0.0f);
    EXPECT_GE (reverb().tankSpread.load(), 0.02);
    // Runs the audio with these extremes still stored.
    pump (0.05);
}
