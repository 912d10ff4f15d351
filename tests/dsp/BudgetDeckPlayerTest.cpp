#include "dsp/AudioFilePlayer.h"
#include "dsp/Interpolation.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

// The player reads both channels in one unchecked pass away from the track's
// ends; every sample, up to and through the end, must be what the checked
// reading of each channel on its own gives.
TEST (BudgetDeckPlayer, VarispeedReadsEverySampleAsTheCheckedPathDoes)
{
    vxm::test::TempFolder temp;
    const auto file = temp.file ("noise.wav");
    ASSERT_TRUE (vxm::test::writeAudioFile (file, vxm::test::makeNoise (30000, 0.5f, 2, 9), 44100.0));
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto track = AudioFilePlayer::decode (formats, file);
    ASSERT_NE (track, nullptr);
    const int length = track->audio.getNumSamples();

    AudioFilePlayer player;
    player.prepareToPlay (256, 48000.0);
    ASSERT_TRUE (player.loadFile (file));
    player.pitchPercent.store (7.0f);
    player.play();
    const double step = 44100.0 / 48000.0 * AudioFilePlayer::ratioForPitch (7.0f);

    juce::int64 fixed = 0;
    int rendered = 0;
    for (int call = 0; player.isRunning(); ++call)
    {
        const int n = 1 + (call * 53) % 700;
        juce::AudioBuffer<float> out (2, n);
        player.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, n));

        const double pos = (double) fixed / 1048576.0;
        int produced = 0;
        for (double p = pos; produced < n && p < (double) length; p += step)
            ++produced;
        // Once the 8 ms fade-in has run, the output is the reading itself.
        if (rendered > 1000)
            for (int ch = 0; ch < 2; ++ch)
            {
                const float* src = track->audio.getReadPointer (ch);
                auto at = [src, length] (int k) { return k >= 0 && k < length ? src[k] : 0.0f; };
                double p = pos;
                for (int i = 0; i < n; ++i, p += step)
                {
                    const int k = (int) p;
                    const float want = i < produced ? vxm::catmullRom (at (k - 1), src[k], at (k + 1), at (k + 2), (float) (p - (double) k)) : 0.0f;
                    ASSERT_EQ (out.getSample (ch, i), want) << "sample " << rendered + i << " channel " << ch;
                }
            }
        fixed = (juce::int64) (juce::jmin ((double) length, pos + step * produced) * 1048576.0);
        rendered += n;
        ASSERT_LT (call, 1000);
    }
    EXPECT_NEAR (rendered, length / step, 700.0);
}
