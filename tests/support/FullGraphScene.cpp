#include "support/FullGraphScene.h"

#include "engine/DeckCompletions.h"
#include "engine/InputTestSupport.h"

#include <cmath>

namespace vxm::test
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
// The message thread's moves come on a 10 ms grid, like knob and timer traffic.
constexpr double tickSeconds = 0.01;

// A dub-ish loop: bass, a chord, an off-beat noise skank, at the file's own
// rate so the decks resample.
juce::AudioBuffer<float> makeTrack (double fileRate, double seconds, double root, int seed)
{
    const int n = (int) (fileRate * seconds);
    juce::AudioBuffer<float> b (2, n);
    juce::Random random (seed);
    const double beat = 60.0 / 75.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / fileRate;
        const double inBeat = std::fmod (t, beat) / beat;
        const double bass = 0.35 * std::sin (twoPi * root * t) * std::exp (-3.0 * inBeat);
        const double chord = 0.08 * (std::sin (twoPi * root * 4.0 * t) + std::sin (twoPi * root * 5.04 * t)
                                     + std::sin (twoPi * root * 6.0 * t));
        const double offBeat = std::fmod (inBeat + 0.5, 1.0);
        const double skank = 0.15 * (random.nextFloat() * 2.0f - 1.0f) * std::exp (-20.0 * offBeat);
        b.setSample (0, i, (float) (bass + chord + skank));
        b.setSample (1, i, (float) (bass + 0.9 * chord - skank));
    }
    return b;
}

// A pad sample: a decaying tone with a noisy attack.
juce::AudioBuffer<float> makeHit (double fileRate, double seconds, double pitch, int seed)
{
    const int n = (int) (fileRate * seconds);
    juce::AudioBuffer<float> b (2, n);
    juce::Random random (seed);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / fileRate;
        const double v = 0.4 * std::sin (twoPi * pitch * t) * std::exp (-2.0 * t)
                         + 0.2 * (random.nextFloat() * 2.0f - 1.0f) * std::exp (-40.0 * t);
        b.setSample (0, i, (float) v);
        b.setSample (1, i, (float) (0.8 * v));
    }
    return b;
}

// The input interface's eight channels: line 1 on 1-2, line 2 on 3-4, the
// microphone on 5 (a voice-like buzz through a moving formant, in phrases).
juce::AudioBuffer<float> makeInputs (double rate, double seconds)
{
    const int n = (int) (rate * seconds);
    juce::AudioBuffer<float> b (8, n);
    b.clear();
    auto line1 = makeTrack (rate, seconds, 73.4, 6), line2 = makeTrack (rate, seconds, 61.7, 7);
    for (int ch = 0; ch < 2; ++ch)
    {
        b.addFrom (ch, 0, line1, ch, 0, n, 0.6f);
        b.addFrom (2 + ch, 0, line2, ch, 0, n, 0.5f);
    }
    double formant = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const double phrase = std::fmod (t, 2.5) < 1.6 ? 1.0 : 0.02;
        const double buzz = std::fmod (t * 140.0, 1.0) - 0.5;
        const double target = std::sin (twoPi * (500.0 + 400.0 * std::sin (twoPi * 3.0 * t)) * t);
        formant += 0.2 * (target - formant);
        b.setSample (4, i, (float) (0.3 * phrase * (0.6 * buzz + 0.4 * formant)));
    }
    return b;
}

float wave (double seconds, double period, float lo, float hi)
{
    return lo + (hi - lo) * (float) (0.5 + 0.5 * std::sin (twoPi * seconds / period));
}
} // namespace

FullGraphScene::FullGraphScene (double sampleRate, int blockSize)
    : audio (std::make_unique<AudioEngine>()), rate (sampleRate), block (blockSize)
{
    trackA = folder.file ("a.wav");
    trackB = folder.file ("b.wav");
    preview = folder.file ("preview.wav");
    writeAudioFile (trackA, makeTrack (44100.0, 20.0, 55.0, 1), 44100.0, 16);
    writeAudioFile (trackB, makeTrack (48000.0, 17.0, 49.0, 2), 48000.0, 16);
    writeAudioFile (preview, makeTrack (44100.0, 9.0, 65.4, 3), 44100.0, 16);
    horn = folder.file ("horn.wav");
    loop = folder.file ("loop.wav");
    writeAudioFile (horn, makeHit (44100.0, 1.5, 440.0, 4), 44100.0, 16);
    writeAudioFile (loop, makeTrack (48000.0, 2.4, 82.4, 5), 48000.0, 16);
    inputAudio = makeInputs (sampleRate, 6.0);
    radioAudio = makeTrack (sampleRate, 4.0, 69.3, 8);

    // The input interface is a stand-in that delivers what the scene hands it.
    auto& inputType = installFakeInputs (audio->inputCapture.captureDeviceManager);

    audio->prepareToPlay (blockSize, sampleRate);
    switchEverythingOn();
    inputDevice = inputType.current;
}

FullGraphScene::~FullGraphScene() = default;

void FullGraphScene::switchEverythingOn()
{
    auto& e = *audio;

    // Both decks play at once, each through every deck effect and both sends.
    e.exclusivePlay.store (false);
    e.deck1Player.loadFile (trackA);
    e.deck2Player.loadFile (trackB);
    e.deck1Player.pitchPercent.store (2.5f);
    e.deck2Player.pitchPercent.store (-1.5f);
    e.playDeck1();
    e.playDeck2();
    for (int d = 0; d < 2; ++d)
    {
        e.filterSweep[d].enabled.store (true);
        e.filterSweep[d].setResonance (2.5f, true);
        e.phaser[d].on.store (true);
    }
    e.filterSweep[1].highpass.store (true);
    e.filterSweep[1].setCutoff (150.0f, true);

    e.mainDelay.send1.store (true);
    e.mainDelay.send1Level.store (0.5f);
    e.mainDelay.send2.store (true);
    e.mainDelay.send2Level.store (0.35f);
    e.mainDelay.damp.store (0.3f);
    e.mainDelay.updateToneFilter();
    e.mainDelay.sandHOn.store (true);
    e.mainDelay.sandHDepth.store (20.0f);

    e.reverb.deck1SendOn.store (true);
    e.reverb.deck1Send.store (0.4f);
    e.reverb.deck2SendOn.store (true);
    e.reverb.deck2Send.store (0.3f);
    e.reverb.setWetLevel (0.7f);
    e.sirenReverbSend.store (0.2f);

    e.crossover.firMode.store (true);
    const float bandGains[] = { -2.0f, 3.0f, 0.0f, -1.5f };
    for (size_t b = 0; b < 4; ++b)
        e.crossover.bandGainDb[b].store (bandGains[b]);

    // Every band of both EQ sections changes the sound, so every one runs.
    e.eq.enabled.store (true);
    for (int b = 0; b < EQProcessor::numParametric; ++b)
    {
        e.eq.bands[(size_t) b].gainDb = (b % 2 == 0 ? 2.0f : -2.5f);
        e.eq.makeParametricCoefficients (b);
    }
    for (int b = 0; b < EQProcessor::numGraphic; ++b)
    {
        e.eq.graphicGains[(size_t) b] = (b % 3 == 0 ? -1.0f : 1.5f);
        e.eq.makeGraphicCoefficients (b);
    }

    e.siren.trigger();

    // Pads: a loop that keeps going and hits fired over it, some re-pitched.
    for (int p = 0; p < SamplePlayer::numPads; ++p)
        e.samplePlayer.loadFile (p, p == 0 ? loop : horn);
    e.samplePlayer.pads[0].loop.store (true);
    e.samplePlayer.pads[3].setRate (1.5f);
    e.samplePlayer.pads[5].setRate (0.75f);
    e.samplePlayer.startPad (0);

    e.cuePreviewPlayer.loadFile (preview);
    e.cuePreviewPlayer.play();
    e.cueMode.store (2);
    e.cueDeck[0].store (true);
    e.cuePreview.store (true);

    // The microphone through everything it has, and both lines into deck 1.
    e.inputs.micChannel.store (4);
    e.inputs.gateOn.store (true);
    e.inputs.hpfOn.store (true);
    e.setMicHighPassHz (110.0f);
    e.feedbackKiller.enabled.store (true);
    e.micEcho.enabled.store (true);
    e.inputs.micDelaySendOn.store (true);
    e.inputs.micDelaySend.store (0.4f);
    e.inputs.micReverbSendOn.store (true);
    e.inputs.micReverbSend.store (0.3f);
    e.selectInputDevice ("Fake Eight");
    e.setMicEnabled (true);
    e.setLine1Enabled (true);
    e.setLine2Enabled (true);

    // The master, and the three stems, to files.
    e.masterRecorder.start (folder.file ("master.wav").getFullPathName(), 0, rate);
    for (int i = 0; i < 3; ++i)
        e.stemRecorders[i].start (folder.file ("stem" + juce::String (i) + ".wav").getFullPathName(), 0, rate);

    e.masterVolume.store (0.9f);
}

void FullGraphScene::deliverInput (int numSamples)
{
    if (inputDevice == nullptr)
        return;
    if (inputRead + numSamples > inputAudio.getNumSamples())
        inputRead = 0;
    inputDevice->deliver (inputAudio, inputRead, numSamples);
    inputRead += numSamples;
}

void FullGraphScene::feedRadio (int frames)
{
    // As the radio thread would: decoded frames into the ring, once three
    // seconds are buffered the deck may play them.
    RadioStreamer::Frame chunk[256];
    for (int done = 0; done < frames;)
    {
        const int n = juce::jmin (256, frames - done);
        for (int i = 0; i < n; ++i)
        {
            if (radioRead == radioAudio.getNumSamples())
                radioRead = 0;
            chunk[i] = { radioAudio.getSample (0, radioRead), radioAudio.getSample (1, radioRead) };
            ++radioRead;
        }
        audio->radio.ring.push (chunk, (size_t) n);
        done += n;
    }
}

void FullGraphScene::moveParameters (juce::int64 samplePosition)
{
    const double seconds = (double) samplePosition / rate;
    everyBlock (seconds);
    const int tick = (int) (seconds / tickSeconds);
    while (lastTick < tick)
    {
        ++lastTick;
        onTick (lastTick, lastTick * tickSeconds);
    }
}

void FullGraphScene::everyBlock (double s)
{
    auto& e = *audio;
    e.filterSweep[0].setCutoff (wave (s, 4.0, 200.0f, 8000.0f));
    e.filterSweep[1].setCutoff (wave (s, 6.0, 60.0f, 1500.0f));
    e.masterVolume.store (wave (s, 9.0, 0.7f, 1.0f));
}

void FullGraphScene::onTick (int tick, double s)
{
    auto& e = *audio;
    auto every = [tick] (double periodSeconds, double atSeconds = 0.0)
    {
        const int period = juce::jmax (1, (int) std::lround (periodSeconds / tickSeconds));
        const int at = (int) std::lround (atSeconds / tickSeconds);
        return tick % period == at % period;
    };

    // Knobs in motion.
    e.mainDelay.setFeedback (wave (s, 5.0, 0.45f, 0.85f));
    e.reverb.setDwell (wave (s, 7.0, 0.1f, 0.6f));
    e.reverb.setRoomSize (wave (s, 11.0, 0.6f, 0.95f));
    e.crossover.bandGainDb[1].store (wave (s, 3.0, -3.0f, 4.0f));
    e.siren.pitch.store (wave (s, 2.0, 220.0f, 600.0f));
    e.siren.transistorPitch.store (wave (s, 2.5, 200.0f, 500.0f));
    e.limiter.setReleaseMs (wave (s, 13.0, 60.0f, 300.0f));

    // The players' own 5 ms timer and the shell's 100 ms timer.
    for (auto* p : { &e.deck1Player, &e.deck2Player, &e.cuePreviewPlayer })
        p->timerCallback();
    if (every (0.1))
        vxm::completeDeckOperations (e);

    // Decks that ran off the end of their track start again.
    for (int d = 0; d < 2; ++d)
    {
        auto& p = e.deckPlayer (d);
        if (! p.isRunning() && ! e.spinActive[d].load() && ! e.stopActive[d].load())
        {
            p.setPosition (0.0);
            d == 0 ? e.playDeck1() : e.playDeck2();
        }
    }
    if (! e.cuePreviewPlayer.isRunning())
    {
        e.cuePreviewPlayer.setPosition (0.0);
        e.cuePreviewPlayer.play();
    }

    if (every (0.25))
    {
        const int b = (tick / 25) % EQProcessor::numParametric;
        e.eq.bands[(size_t) b].gainDb = wave (s, 4.0, -4.0f, 4.0f);
        e.eq.makeParametricCoefficients (b);
        const int g = (tick / 25) % EQProcessor::numGraphic;
        e.eq.graphicGains[(size_t) g] = wave (s, 5.0, -3.0f, 3.0f);
        e.eq.makeGraphicCoefficients (g);
    }

    // The siren sounds most of the time, alternating its two voices.
    if (every (2.0))
    {
        e.siren.engine.store ((tick / 200) % 2 == 0 ? DubSirenSynth::engineVx1 : DubSirenSynth::engineVx2);
        e.siren.trigger();
    }
    if (every (2.0, 1.6))
        e.siren.gate.store (false);

    if (every (0.4))
        e.samplePlayer.startPad (1 + (tick / 40) % (SamplePlayer::numPads - 1));
    if (every (15.0, 12.0))
        e.samplePlayer.stopPad (0);
    if (every (15.0, 13.0))
        e.samplePlayer.startPad (0);

    if (every (1.0))
        e.mainDelay.setTime (wave (s, 7.0, 250.0f, 600.0f));
    if (every (9.0, 6.0))
        e.mainDelay.setHold (true);
    if (every (9.0, 7.0))
        e.mainDelay.setHold (false);

    if (every (2.0, 0.5))
        e.reverb.throwActive.store (! e.reverb.throwActive.load());
    if (every (5.0, 2.5))
        e.reverb.strike (0.8f);
    if (every (10.0, 8.0))
        e.reverb.freeze.store (true);
    if (every (10.0, 9.0))
        e.reverb.freeze.store (false);

    // Kills, solos and a new split (new kernels) now and then.
    if (every (3.0, 1.0))
        e.crossover.bandKill[3].store (! e.crossover.bandKill[3].load());
    if (every (7.0, 3.5))
        e.crossover.bandSolo[0].store (! e.crossover.bandSolo[0].load());
    if (every (6.0, 5.0))
        e.crossover.setSplitFrequency (1, wave (s, 12.0, 160.0f, 260.0f));

    // A tape stop on deck 2 and a spin-back on deck 1, each finished by the
    // shell's timer and started again, feeding the vinyl echo on the way.
    if (every (8.0, 4.0))
        e.startTapeStop (1);
    if (every (8.0, 6.5))
        e.playDeck2();
    if (every (7.0, 3.0))
        e.startSpinBack (0);
    if (every (7.0, 3.6))
        e.releaseSpinBack (0);

    // A new track on deck 2 swaps the decoded audio under the callback.
    if (every (10.0, 9.0))
    {
        e.deck2Player.loadFile (trackB);
        e.playDeck2();
    }

    // Deck 1 turns to the radio for two seconds now and then.
    if (every (11.0, 8.0))
    {
        feedRadio ((int) (3.0 * rate));
        e.radio.audioStarted.store (true);
        e.radioMode.store (true);
    }
    if (e.radioMode.load())
        feedRadio ((int) (tickSeconds * rate));
    if (every (11.0, 10.0))
    {
        e.radioMode.store (false);
        e.radio.audioStarted.store (false);
    }

    if (every (12.0))
        e.cueMode.store (2);
    if (every (12.0, 6.0))
        e.cueMode.store (1);
}
} // namespace vxm::test
