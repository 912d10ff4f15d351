#include "main/registry/RegistryRows.h"
#include "main/registry/RegistryTestSupport.h"

#include <limits>

using namespace vxm::test;

// Values a broken controller or mapping file could bring: nothing that is not
// a number reaches a synth, delay or reverb field, and nothing breaks.
class RegistrySirenHostile : public RegistryFixture
{
protected:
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

TEST_F (RegistrySirenHostile, NonNumbersChangeNothingOnEitherEngine)
{
    for (const char* engineRow : { "siren_engine", "siren_engine2" })
    {
        SCOPED_TRACE (engineRow);
        set (engineRow, 1.0f);
        const bool inf = engine().sirenEcho.hold.load();
        for (const auto* rows : { &sirenRegistryRows(), &effectRegistryRows() })
            for (const auto& r : *rows)
                for (float x : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity() })
                    set (r.id, x);
        pumpMessages (20);
        EXPECT_TRUE (everythingFinite());
        EXPECT_EQ (engine().sirenEcho.hold.load(), inf) << "a switch is not flipped by a non-number";
        for (const auto* rows : { &sirenRegistryRows(), &effectRegistryRows() })
            for (const auto& r : *rows)
                EXPECT_TRUE (std::isfinite (get (r.id))) << r.id;
    }
}

TEST_F (RegistrySirenHostile, ValuesFarOutsideTheRangeStayInRange)
{
    for (const auto* rows : { &sirenRegistryRows(), &effectRegistryRows() })
        for (const auto& r : *rows)
            for (float x : { 1.0e9f, -1.0e9f })
                if (juce::String (r.id) != "reverb_mix" && juce::String (r.id) != "reverb_room"
                    && juce::String (r.id) != "reverb_damp" && juce::String (r.id) != "reverb_width")
                    set (r.id, x);
    pumpMessages (20);
    EXPECT_TRUE (everythingFinite());
    EXPECT_LE (delay().feedback.load(), 1.15f);
    EXPECT_GE (delay().delayMs.load(), 1.0f);
    EXPECT_LE (synth().pitch.load(), 3000.0f);
    EXPECT_LE (reverb().dispersion, 0.9f);

    // The stored reverb values are kept as given; what plays is held in range.
    set ("reverb_mix", 1.0e9f);
    set ("reverb_width", -1.0e9f);
    EXPECT_FLOAT_EQ (reverb().workingWet(), 1.0f);
    EXPECT_FLOAT_EQ (reverb().widthAmount.load(), 0.0f);
    EXPECT_GE (reverb().tankSpread.load(), 0.02);
    pump (0.05);
}
