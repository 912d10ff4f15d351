#pragma once

#include "dsp/RealFft.h"
#include "dsp/Realtime.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// Three long FIR filters of one stereo signal with no added latency: uniformly
// partitioned overlap-save convolution in which the kernels share one input
// spectrum per channel. While the caller's weights hold still, the weighted sum
// of the three outputs is formed before the inverse transform, so it costs one
// inverse transform per channel instead of three. New kernels cross-fade in
// over 50 ms.
class LinearPhaseBank
{
public:
    static constexpr int numKernels = 3;
    static constexpr int maxChannels = 2;

    // Spectra of every kernel segment for one partition size, real parts then
    // imaginary parts: [kernel][segment][re | im] of partition + 1 bins each.
    struct Spectra
    {
        std::vector<float> data;
        int partition = 0;
        int segments = 0;
    };

    LinearPhaseBank();
    ~LinearPhaseBank();

    // Callback stopped: everything for blocks of up to maxBlock samples and
    // kernels of kernelLength taps; the history is cleared, the kernels kept
    // when the partition size stays.
    void prepare (double sampleRate, int maxBlock, int kernelLength);

    // Message thread: transforms the kernels for the prepared partition size
    // and stages them for the audio thread, which takes them at its next
    // partition boundary. False, with nothing staged, when memory cannot be had
    // or the bank is not prepared.
    bool stageKernels (const std::array<const float*, numKernels>& kernels);
    // Callback stopped: installs the staged kernels at once, without a fade.
    void installStagedNow() noexcept;
    bool hasKernels() const noexcept { return current.spectra.partition == partition && partition > 0; }
    // Samples of input after which nothing of the input before them is left
    // in the outputs: a bank that sat idle is clean again after this many.
    int settlingLength() const noexcept { return (segments + 1) * partition; }

    // Audio thread: filters n samples (any n; up to two channels). sum[ch] gets
    // the weighted sum of the three outputs; all-zero weights give silence.
    void processWeighted (const float* const* input, int numChannels, int n,
                          const std::array<float, numKernels>& weights, float* const* sum) noexcept;
    // Audio thread: the same, with each output apart: outputs[kernel][ch].
    void processSeparately (const float* const* input, int numChannels, int n, float* const* const* outputs) noexcept;

private:
    // One installed kernel set with the part of each output that the older
    // partitions contribute to the current one: [channel][kernel][re | im].
    struct Slot
    {
        Spectra spectra;
        std::vector<float> tails;
        // Tails owed since the last completed partition, worked out when a
        // render first needs them: kernels weighted zero (bands at one
        // gain) never do.
        std::array<std::array<bool, numKernels>, maxChannels> stale {};
    };

    void processPart (const float* const* input, int numChannels, int n, int offset, const float* weights,
                      float* const* const* outputs) noexcept;
    void renderSlot (Slot& slot, int ch, int n, const float* weights, float* const* out, int outOffset,
                     bool mixIn) noexcept;
    void completePartition (int numChannels) noexcept;
    void computeTails (Slot& slot, int numChannels) noexcept;
    void computeTail (Slot& slot, int ch, int kernel) noexcept;
    const float* freshTail (Slot& slot, int ch, int kernel) noexcept;
    void tryInstallStaged() noexcept;

    const float* segment (const Spectra& s, int kernel, int seg) const noexcept;
    float* tail (Slot& slot, int ch, int kernel) noexcept;
    const float* tail (const Slot& slot, int ch, int kernel) const noexcept;


    int partition = 0, bins = 0, segments = 0, taps = 0, filled = 0, newest = 0;
    vxm::RealFft fft; // 2 x partition points
    std::vector<float> fftScratch;

    std::vector<float> frames;       // [channel][previous partition | current partition]
    std::vector<float> history;      // [channel][older partition, newest first at `newest`][re | im]
    std::vector<float> inputSpectrum; // [channel][re | im]
    std::vector<float> mixedKernel, mixedSpectrum, fadeCurve, fadeScratch;

    Slot current, previous;
    bool fading = false;
    vxm::LinearRamp fade;
    vxm::TryOnceHandOver<Spectra> staging;

    JUCE_DECLARE_NON_COPYABLE (LinearPhaseBank)
};
