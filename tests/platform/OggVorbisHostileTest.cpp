// Ogg Vorbis files with audio on the setup header's page (decoded through
// FFmpeg), cut short or with damaged bytes, on a deck and a pad: each is
// refused or plays finite, bounded audio.
#include "dsp/AudioFileGuard.h"
#include "dsp/AudioFilePlayer.h"
#include "dsp/SamplePlayer.h"
#include "platform/VorbisFixture.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

using namespace vxm::test;
namespace af = vxm::audiofile;

TEST (HostileOggFiles, CutAndDamagedFilesWithAudioOnTheSetupPageAreRefusedOrPlayFiniteAudio)
{
    TempFolder temp;
    const auto whole = temp.file ("whole.ogg");
    ASSERT_TRUE (writeVorbis (whole, attackThenTone (30000), true));
    juce::MemoryBlock original;
    ASSERT_TRUE (whole.loadFileAsData (original));
    const auto size = original.getSize();

    struct Damage
    {
        const char* what;
        size_t keep;      // bytes kept from the start
        size_t flipFrom;  // bytes from here on get scrambled, up to flipTo
        size_t flipTo;
    };
    const Damage cases[] = {
        { "cut in the setup page's header", 70, 0, 0 },
        { "cut inside the setup page", 400, 0, 0 },
        { "cut in the audio", size / 2, 0, 0 },
        { "setup header scrambled", size, 100, 1500 },
        { "first audio scrambled", size, 3500, 6000 },
        { "page headers of the audio scrambled", size, size / 3, size / 3 + 400 },
    };

    juce::Random random (11);
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryBlock data (original);
        auto* bytes = static_cast<juce::uint8*> (data.getData());
        for (size_t i = c.flipFrom; i < juce::jmin (c.flipTo, size); ++i)
            bytes[i] = (juce::uint8) random.nextInt (256);
        const auto file = temp.file ("damaged" + juce::String (index++) + ".ogg");
        ASSERT_TRUE (file.replaceWithData (data.getData(), juce::jmin (c.keep, size)));

        AudioFilePlayer deck;
        if (auto track = AudioFilePlayer::decode (deck.formatManager, file))
        {
            EXPECT_FALSE (hasNonFinite (track->audio));
            for (int ch = 0; ch < track->audio.getNumChannels(); ++ch)
                EXPECT_LE (peak (track->audio, ch), af::peakLimit);
        }

        SamplePlayer pads;
        pads.setSampleRate (48000.0);
        if (pads.loadFile (0, file))
        {
            pads.startPad (0);
            juce::AudioBuffer<float> bus (2, 512);
            for (int b = 0; b < 8; ++b)
            {
                pads.renderBlock (bus, 512);
                EXPECT_FALSE (hasNonFinite (bus));
            }
        }
    }
}
