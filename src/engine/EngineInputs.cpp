#include "engine/AudioEngine.h"

#include "dsp/FastMath.h"

#include <cmath>
#include <cstring>

// The wide vectors stay inside the one wide function: the ABI note does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

// Microphone and line inputs: the switches that open and close the input
// device, and the three stages of the callback that treat what it captures.

//==============================================================================
void AudioEngine::setMicEnabled (bool on) { switchInput (inputs.micOn, on); }
void AudioEngine::setLine1Enabled (bool on) { switchInput (inputs.line1On, on); }
void AudioEngine::setLine2Enabled (bool on) { switchInput (inputs.line2On, on); }

void AudioEngine::switchInput (std::atomic<bool>& flag, bool on)
{
    if (on)
    {
        if (inputCapture.isOpen.load())
        {
            inputs.inputRunning.store (true);
        }
        else
        {
            // Nothing to open before a device is chosen.
            if (inputs.inputDeviceName.isEmpty())
                return;
            if (! inputCapture.startDevice (inputs.inputDeviceName))
            {
                inputs.inputRunning.store (false);
                return;
            }
            // False while the performer is still asked for permission.
            inputs.inputRunning.store (inputCapture.isOpen.load());
        }
    }

    flag.store (on);

    if (inputs.micOn.load() || inputs.line1On.load() || inputs.line2On.load())
        return;

    inputCapture.closeDevice();
    inputs.inputRunning.store (false);
}

void AudioEngine::selectInputDevice (const juce::String& name)
{
    const bool changed = name != inputs.inputDeviceName;
    inputs.inputDeviceName = name;

    if (! (inputs.micOn.load() || inputs.line1On.load() || inputs.line2On.load()))
    {
        inputCapture.closeDevice();
        inputs.inputRunning.store (false);
        return;
    }

    if (inputCapture.isOpen.load() && ! changed)
    {
        inputs.inputRunning.store (true);
        return;
    }

    if (name.isEmpty())
        return;

    // The inputs that are on move to the new device now.
    const bool ok = inputCapture.startDevice (name);
    inputs.inputRunning.store (ok && inputCapture.isOpen.load());
}

void AudioEngine::setMicHighPassHz (float hz)
{
    const float f = juce::jlimit (40.0f, 400.0f, hz);
    inputs.hpfHz.store (f);
    double rate = inputCapture.sampleRate.load();
    if (rate <= 0.0)
        rate = 48000.0;
    inputs.hpfPending.stage (ExternalInputs::designHighPass (f, rate));
}

void AudioEngine::prepareMicHighPass (double rate, int blockSize)
{
    auto& hp = inputs.micHighPass;
    // A stored cutoff outside the control's range would make the filter blow up.
    const auto c = ExternalInputs::designHighPass (juce::jlimit (40.0f, 400.0f, inputs.hpfHz.load()), rate);
    // A cutoff staged for the old rate no longer fits.
    ExternalInputs::HighPassCoefficients stale;
    inputs.hpfPending.tryTake (stale);

    juce::ignoreUnused (blockSize);
    if (hp.coefficients == nullptr || hp.coefficients->getFilterOrder() != 2)
        hp.coefficients = new juce::dsp::IIR::Coefficients<float> (c[0], c[1], c[2], 1.0f, c[3], c[4]);
    else
        std::copy (c.begin(), c.end(), hp.coefficients->getRawCoefficients());
    hp.reset();
}

//==============================================================================
namespace
{
void decay (std::atomic<float>& meter) noexcept
{
    meter.store (meter.load() * 0.9f);
}

void decayLine (std::atomic<float>& both, std::atomic<float>& left, std::atomic<float>& right) noexcept
{
    decay (both);
    decay (left);
    decay (right);
}

// x *= g over n samples, peak = the largest |x| after, as a running
// juce::jmax from peak would find it (the largest is the largest in any order).
void scaleAndPeak (float* x, int n, float g, float& peak) noexcept
{
    using Quad = float __attribute__ ((vector_size (16)));
    Quad lanes {};
    int i = 0;
    for (; i + 3 < n; i += 4)
    {
        Quad v;
        std::memcpy (&v, x + i, sizeof (v));
        v *= g;
        std::memcpy (x + i, &v, sizeof (v));
        const Quad a = v < 0.0f ? -v : v;
        lanes = lanes < a ? a : lanes;
    }
    float p = peak;
    for (int k = 0; k < 4; ++k)
        p = juce::jmax (p, lanes[k]);
    for (; i < n; ++i)
    {
        x[i] *= g;
        p = juce::jmax (p, std::abs (x[i]));
    }
    peak = p;
}

// A second-order section over x in place, step for step as the dsp
// module's IIR filter runs one.
void highPass (FeedbackKiller::LeadSection& s, float* x, int n) noexcept
{
    const float b0 = s.b0, b1 = s.b1, b2 = s.b2, a1 = s.a1, a2 = s.a2;
    float z1 = s.z1, z2 = s.z2;
    for (int i = 0; i < n; ++i)
    {
        const float input = x[i];
        const float output = input * b0 + z1;
        x[i] = output;
        z1 = input * b1 - output * a1 + z2;
        z2 = input * b2 - output * a2;
    }
    s.z1 = z1;
    s.z2 = z2;
}

// The microphone's soft clip, a vector of samples at a time.
template <typename Vector>
inline __attribute__ ((always_inline)) void clipLanes (float* x, int n) noexcept
{
    constexpr int width = (int) (sizeof (Vector) / sizeof (float));
    // Whole vectors move in one load and store; only the last, shorter one
    // goes through a padded copy.
    int i = 0;
    for (; i + width <= n; i += width)
    {
        Vector v;
        std::memcpy (&v, x + i, sizeof (v));
        v = 0.85f * vxm::fastTanhLanes (v);
        std::memcpy (x + i, &v, sizeof (v));
    }
    if (i < n)
    {
        const auto count = sizeof (float) * (size_t) (n - i);
        Vector v {};
        std::memcpy (&v, x + i, count);
        v = 0.85f * vxm::fastTanhLanes (v);
        std::memcpy (x + i, &v, count);
    }
}

// Eight at once where the processor has the wider registers; without fused
// multiply-adds, so every sample rounds as with four.
using Eight = float __attribute__ ((vector_size (32)));
__attribute__ ((target ("avx2"), flatten)) void clipWide (float* x, int n) noexcept
{
    clipLanes<Eight> (x, n);
}

const bool wideVectors = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();
} // namespace

void AudioEngine::readInputs (int n) noexcept
{
    auto& in = inputs;
    for (auto* b : { &in.micBuffer, &in.micStemBuffer, &in.line1Buffer, &in.line2Buffer })
        b->clear();

    const bool running = in.inputRunning.load();
    const bool open = inputCapture.isOpen.load();
    in.micActive = in.micOn.load() && running && open;
    in.line1Active = in.line1On.load() && running && open;
    in.line2Active = in.line2On.load() && running && open;

    // A meter whose input is not processed this block falls dark.
    if (! in.micActive)
        decay (in.micLevel);
    if (! in.line1Active)
        decayLine (in.line1Level, in.line1LevelLeft, in.line1LevelRight);
    if (! in.line2Active)
        decayLine (in.line2Level, in.line2LevelLeft, in.line2LevelRight);

    if (! (in.micActive || in.line1Active || in.line2Active))
        return;

    inputCapture.pullBlock (n);

    if (in.micActive)
    {
        auto* left = in.micBuffer.getWritePointer (0);

        if (inputCapture.hasNewData())
            inputCapture.readChannel (in.micChannel.load(), left, n);

        in.micGainRamp.setTargetValue (in.micGain.load());
        if (in.micGainRamp.isSmoothing())
        {
            for (int i = 0; i < n; ++i)
                left[i] *= in.micGainRamp.getNextValue();
        }
        else if (const float g = in.micGainRamp.getCurrentValue(); g != 1.0f)
        {
            juce::FloatVectorOperations::multiply (left, g, n);
        }

        ExternalInputs::HighPassCoefficients c;
        if (in.hpfPending.tryTake (c) && in.micHighPass.coefficients != nullptr
            && in.micHighPass.coefficients->getFilterOrder() == 2)
            std::copy (c.begin(), c.end(), in.micHighPass.coefficients->getRawCoefficients());

        const bool killing = feedbackKiller.enabled.load() && feedbackKiller.isReady();
        if (in.hpfOn.load() && in.micHighPass.coefficients != nullptr)
        {
            auto& hp = in.micHighPass;
            const float* k = hp.coefficients->getRawCoefficients();
            FeedbackKiller::LeadSection section { k[0], k[1], k[2], k[3], k[4], hp.z1, hp.z2 };
            // The high-pass rides in the feedback killer's pass where that runs.
            if (killing)
                feedbackKiller.process (left, n, &section);
            else
                highPass (section, left, n);
            // As the filter's own block processing leaves its state.
            juce::dsp::util::snapToZero (section.z1);
            juce::dsp::util::snapToZero (section.z2);
            hp.z1 = section.z1;
            hp.z2 = section.z2;
        }
        else if (killing)
        {
            feedbackKiller.process (left, n);
        }

        in.micBuffer.copyFrom (1, 0, left, n);
        in.micLevel.store (in.micBuffer.getMagnitude (0, 0, n));

        // The stem keeps the microphone before mute, gate and clip.
        in.micStemBuffer.copyFrom (0, 0, in.micBuffer, 0, 0, n);
        in.micStemBuffer.copyFrom (1, 0, in.micBuffer, 1, 0, n);
    }

    auto lineChain = [this, n] (juce::AudioBuffer<float>& buffer, vxm::LinearRamp& ramp, float gain,
                                int leftPick, int rightPick, std::atomic<float>& level,
                                std::atomic<float>& levelLeft, std::atomic<float>& levelRight)
    {
        // A mono interface's one channel also fills the second.
        int k = inputCapture.getNumActiveChannels();
        if (k == 1)
            k = 2;
        if (! (leftPick < k && rightPick < k))
        {
            decayLine (level, levelLeft, levelRight);
            return;
        }

        ramp.setTargetValue (gain);
        auto* l = buffer.getWritePointer (0);
        auto* r = buffer.getWritePointer (1);
        const bool gotLeft = inputCapture.readChannel (leftPick, l, n);
        const bool gotRight = inputCapture.readChannel (rightPick, r, n);
        if (! (gotLeft || gotRight))
        {
            decayLine (level, levelLeft, levelRight);
            return;
        }

        float peakL = 0.0f, peakR = 0.0f;
        if (ramp.isSmoothing())
        {
            for (int i = 0; i < n; ++i)
            {
                const float g = ramp.getNextValue();
                l[i] *= g;
                r[i] *= g;
                peakL = juce::jmax (peakL, std::abs (l[i]));
                peakR = juce::jmax (peakR, std::abs (r[i]));
            }
        }
        else
        {
            // A gain that holds still: the same products and peaks, a vector at a time.
            scaleAndPeak (l, n, ramp.getTargetValue(), peakL);
            scaleAndPeak (r, n, ramp.getTargetValue(), peakR);
        }
        level.store (juce::jmax (peakL, peakR));
        levelLeft.store (peakL);
        levelRight.store (peakR);
    };

    if (in.line1Active)
        lineChain (in.line1Buffer, in.line1GainRamp, in.line1Gain.load(), in.line1LeftChannel.load(),
                   in.line1RightChannel.load(), in.line1Level, in.line1LevelLeft, in.line1LevelRight);
    if (in.line2Active)
        lineChain (in.line2Buffer, in.line2GainRamp, in.line2Gain.load(), in.line2LeftChannel.load(),
                   in.line2RightChannel.load(), in.line2Level, in.line2LevelLeft, in.line2LevelRight);
}

void AudioEngine::addLinesToDeck1 (juce::AudioBuffer<float>& buffer, int start, int n) noexcept
{
    const int chans = juce::jmin (2, buffer.getNumChannels());
    if (chans == 0)
        return;

    for (auto [active, line] : { std::pair { inputs.line1Active, &inputs.line1Buffer },
                                 std::pair { inputs.line2Active, &inputs.line2Buffer } })
    {
        if (! active || line->hasBeenCleared())
            continue;
        for (int ch = 0; ch < chans; ++ch)
            buffer.addFrom (ch, start, *line, ch, 0, n);
    }
}

void AudioEngine::finishMicrophone (juce::AudioBuffer<float>& buffer, int start, int n) noexcept
{
    auto& in = inputs;
    in.micDelaySendRamp.setTargetValue (in.micDelaySendOn.load() ? in.micDelaySend.load() : 0.0f);
    in.micReverbSendRamp.setTargetValue (in.micReverbSendOn.load() ? in.micReverbSend.load() : 0.0f);

    if (! in.micActive || in.micMute.load())
    {
        in.micDelaySendRamp.skip (n);
        in.micReverbSendRamp.skip (n);
        return;
    }

    const float d = in.micDelaySendRamp.getNextValue();
    in.micDelaySendRamp.skip (n - 1);
    const float r = in.micReverbSendRamp.getNextValue();
    in.micReverbSendRamp.skip (n - 1);

    // The reverb hears the microphone before the gate and the clip.
    if (r > 0.01f)
        reverb.addToInput (in.micBuffer, n, r);

    auto* x = in.micBuffer.getWritePointer (0);
    const bool gate = in.gateOn.load();
    const float threshold = in.gateThreshold.load();
    const float inverse = 1.0f / juce::jmax (threshold, 0.0001f);
    // The envelope in the first lane of a vector, so that its rise or fall
    // is picked by a mask and not by a branch that a voice keeps fooling.
    using Lanes = float __attribute__ ((vector_size (16)));
    Lanes envelope { in.gateEnvelope };
    for (int i = 0; i < n; ++i)
    {
        const Lanes a { std::abs (x[i]) };
        const Lanes rising = 0.99f * envelope + 0.01f * a, falling = 0.9995f * envelope;
        envelope = a > envelope ? rising : falling;
        const float e = envelope[0];
        // Below the threshold the level falls with the square of the ratio.
        const float g = (! gate || e >= threshold) ? 1.0f : e * inverse;
        x[i] = 1.2f * x[i] * g * g;
    }
    // The clip apart from the envelope's serial chain.
    if (wideVectors)
        clipWide (x, n);
    else
        clipLanes<Lanes> (x, n);
    in.gateEnvelope = envelope[0];
    in.micBuffer.copyFrom (1, 0, x, n);

    const int chans = juce::jmin (2, buffer.getNumChannels());
    for (int ch = 0; ch < chans; ++ch)
        buffer.addFrom (ch, start, in.micBuffer, ch, 0, n);

    // The microphone's own echo, with the main delay's tape character.
    micEcho.takeTapeCharacterFrom (mainDelay, true);
    if (! micEcho.enabled.load())
        return;

    micEcho.renderEcho (in.micBuffer, in.micEchoBuffer, n);

    if (d != 0.0f && ! in.micEchoBuffer.hasBeenCleared())
        for (int ch = 0; ch < chans; ++ch)
            buffer.addFrom (ch, start, in.micEchoBuffer, ch, 0, n, d);
}
