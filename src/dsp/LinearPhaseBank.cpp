/*
 * Convolves up to two channels with three kernels in the frequency domain, each kernel cut into
 * segments one partition long. Calls are split at partition boundaries; each piece transforms the
 * input gathered so far, multiplies it by the first kernel segments, adds a tail from older input
 * and transforms back just the new samples. A filled partition's spectrum moves into a ring of
 * past spectra, from which the tails are summed when a render needs them. A second slot keeps the
 * outgoing kernels during a fade and reads the same ring. prepare comes first, since it fixes the
 * sizes that the other methods index by.
 */
#include "dsp/LinearPhaseBank.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace
{
using Quad = float __attribute__ ((vector_size (16)));

using Octo = float __attribute__ ((vector_size (32)));

// Chunks of U vectors of bins from bin b: per bin, the sum over s = 1 ..
// segments - 1 of x[ring (s)] h[s], the ring walking back from the newest
// partition; the sums stay in registers and add up in segment order. Several
// chunks share one walk and keep independent sums in flight.
template <typename Vector, int U>
inline __attribute__ ((always_inline)) void tailChunks (float* __restrict tr, float* __restrict ti, const float* xs,
                                                         const float* h1, size_t stride, int bins, int segments,
                                                         int newest, int b) noexcept
{
    constexpr int width = (int) (sizeof (Vector) / sizeof (float));
    const int older = segments - 1;
    // The sums start at zero and are stored once after the walk, so the output is overwritten and
    // needs no clearing beforehand.
    Vector ar[(size_t) U] {}, ai[(size_t) U] {};
    int r = newest;
    const float* h = h1;
    for (int s = 1; s < segments; ++s, h += stride)
    {
        // The kernel pointer moves forward one segment per step while the input slot moves back
        // one partition, so later segments meet older input.
        const float* x = xs + (size_t) r * stride;
#pragma GCC unroll 8
        for (int u = 0; u < U; ++u)
        {
            const int at = b + u * width;
            Vector xr, xi, hr, hi;
            // Copying through memcpy lets the arrays sit at any float address; dereferencing a
            // vector pointer would demand its alignment.
            std::memcpy (&xr, x + at, sizeof (Vector));
            std::memcpy (&xi, x + bins + at, sizeof (Vector));
            std::memcpy (&hr, h + at, sizeof (Vector));
            std::memcpy (&hi, h + bins + at, sizeof (Vector));
            ar[u] += xr * hr - xi * hi;
            ai[u] += xr * hi + xi * hr;
        }
        // With 4 segments the ring has 3 slots: from newest = 0, segments 1, 2 and 3 read slots 0,
        // 2 and 1.
        r = r == 0 ? older - 1 : r - 1;
    }
#pragma GCC unroll 8
    for (int u = 0; u < U; ++u)
    {
        std::memcpy (tr + b + u * width, &ar[u], sizeof (Vector));
        std::memcpy (ti + b + u * width, &ai[u], sizeof (Vector));
    }
}

// One tail, every bin.
template <typename Vector>
inline __attribute__ ((always_inline)) void tailSums (float* __restrict tr, float* __restrict ti, const float* xs,
                                                       const float* h1, size_t stride, int bins, int segments,
                                                       int newest) noexcept
{
    constexpr int width = (int) (sizeof (Vector) / sizeof (float));
    constexpr int group = 4;
    int b = 0;
    // For 257 bins and eight-wide vectors, eight groups of 32 cover bins 0 to 255. Bin 256 is left
    // for the overlapping chunk below, which starts at bin 249.
    for (; b + group * width <= bins; b += group * width)
        tailChunks<Vector, group> (tr, ti, xs, h1, stride, bins, segments, newest, b);
    for (; b + width <= bins; b += width)
        tailChunks<Vector, 1> (tr, ti, xs, h1, stride, bins, segments, newest, b);
    if (b < bins && bins >= width)
    {
        // The last bins in one more chunk that overlaps the one before: its
        // bins come out exactly as they did there.
        tailChunks<Vector, 1> (tr, ti, xs, h1, stride, bins, segments, newest, bins - width);
        return;
    }
    const int older = segments - 1;
    // Has work only when there are fewer bins than one vector holds; it adds in the same segment
    // order as the chunks.
    for (; b < bins; ++b)
    {
        float ar = 0.0f, ai = 0.0f;
        int r = newest;
        const float* h = h1;
        for (int s = 1; s < segments; ++s, h += stride)
        {
            const float* x = xs + (size_t) r * stride;
            ar += x[b] * h[b] - x[bins + b] * h[bins + b];
            ai += x[b] * h[bins + b] + x[bins + b] * h[b];
            r = r == 0 ? older - 1 : r - 1;
        }
        tr[b] = ar;
        ti[b] = ai;
    }
}

void tailSumsNarrow (float* tr, float* ti, const float* xs, const float* h1, size_t stride, int bins, int segments,
                     int newest) noexcept
{
    tailSums<Quad> (tr, ti, xs, h1, stride, bins, segments, newest);
}

// Eight bins at once where the processor has the wider registers; without
// fused multiply-adds, so every bin rounds as before.
__attribute__ ((target ("avx2"))) void tailSumsWide (float* tr, float* ti, const float* xs, const float* h1,
                                                    size_t stride, int bins, int segments, int newest) noexcept
{
    // The template is forced inline, so its body is compiled with this function's instruction set.
    // The attribute must stay off the narrow version, which runs where that set is missing.
    tailSums<Octo> (tr, ti, xs, h1, stride, bins, segments, newest);
}

// Worked out once during static initialisation, so choosing a path in computeTail costs one test
// of a bool.
const bool wideVectors = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();

// a += x h over n bins, split complex.
void multiplyAdd (const float* __restrict xr, const float* __restrict xi, const float* __restrict hr,
                  const float* __restrict hi, float* __restrict ar, float* __restrict ai, int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        ar[k] += xr[k] * hr[k] - xi[k] * hi[k];
        ai[k] += xr[k] * hi[k] + xi[k] * hr[k];
    }
}

// y = t + x h over n bins, split complex: multiplyAdd on a copy of t, in one pass.
void tailPlusProduct (const float* __restrict tr, const float* __restrict ti, const float* __restrict xr,
                      const float* __restrict xi, const float* __restrict hr, const float* __restrict hi,
                      float* __restrict yr, float* __restrict yi, int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        // The product is formed before the tail is added, the same order as in multiplyAdd.
        yr[k] = tr[k] + (xr[k] * hr[k] - xi[k] * hi[k]);
        yi[k] = ti[k] + (xr[k] * hi[k] + xi[k] * hr[k]);
    }
}
} // namespace

//==============================================================================
LinearPhaseBank::LinearPhaseBank() = default;
LinearPhaseBank::~LinearPhaseBank() = default;

void LinearPhaseBank::prepare (double sampleRate, int maxBlock, int kernelLength)
{
    // The transform needs a power of two: blocks of 480 give partitions of 512, and blocks of 32
    // or fewer give 32. A longer block still works, because the process calls split it.
    const int P = juce::jmax (32, juce::nextPowerOfTwo (juce::jmax (1, maxBlock)));
    // Rounded up so that the last taps get a segment of their own: 1000 taps in partitions of 256
    // make 4 segments. A length of zero still gives one.
    const int S = juce::jmax (1, (kernelLength + P - 1) / P);
    partition = P;
    bins = P + 1;
    segments = S;
    taps = juce::jmax (1, kernelLength);

    fft.prepare (2 * P);
    // The inverse transform works in four runs of P floats; the forward one needs two.
    fftScratch.assign ((size_t) (4 * P), 0.0f);
    frames.assign ((size_t) (maxChannels * 2 * P), 0.0f);
    // One slot fewer than there are segments, since the first segment is applied to the partition
    // still being filled. With a single segment this is empty.
    history.assign ((size_t) (maxChannels * (S - 1) * 2 * bins), 0.0f);
    inputSpectrum.assign ((size_t) (maxChannels * 2 * bins), 0.0f);
    mixedKernel.assign ((size_t) (2 * bins), 0.0f);
    mixedSpectrum.assign ((size_t) (2 * bins), 0.0f);
    fadeCurve.assign ((size_t) P, 0.0f);
    fadeScratch.assign ((size_t) P, 0.0f);
    for (auto* slot : { &current, &previous })
    {
        slot->tails.assign ((size_t) (maxChannels * numKernels * 2 * bins), 0.0f);
        // Zero tails are already correct for the cleared history, so none is owed.
        slot->stale = {};
        // Spectra laid out for other sizes would be read at wrong offsets. Emptied, their
        // partition of 0 makes hasKernels false and the outputs silent until new kernels are
        // installed.
        if (slot->spectra.partition != P || slot->spectra.segments != S)
            slot->spectra = Spectra();
    }

    filled = 0;
    newest = 0;
    // A fade cut short by prepare is dropped, and the current kernels play at full level from the
    // first sample.
    fading = false;
    vxm::prepareRamp (fade, vxm::rampLengthSamples (50.0, sampleRate), 1.0f);
}

//==============================================================================
bool LinearPhaseBank::stageKernels (const std::array<const float*, numKernels>& kernels)
{
    const int P = partition;
    if (P <= 0)
        return false;

    // Built apart from the staging slot, so an allocation that fails halfway leaves whatever was
    // staged before untouched.
    Spectra fresh;
    try
    {
        // The transform is shared with the audio thread; the arrays are not.
        std::vector<float> scratch ((size_t) (4 * P));
        std::vector<float> time ((size_t) (2 * P));
        fresh.data.assign ((size_t) (numKernels * segments * 2 * bins), 0.0f);

        for (int k = 0; k < numKernels; ++k)
            for (int s = 0; s < segments; ++s)
            {
                // The second half must stay zero: a segment of P taps in a 2P transform then wraps
                // only into the first half of the result, which is never read. Clearing each time
                // also pads a short last segment.
                std::fill (time.begin(), time.end(), 0.0f);
                const int first = s * P;
                // With 1000 taps and P = 256 the last segment starts at tap 768 and copies 232, so
                // nothing is read past the kernel's end.
                const int count = juce::jmin (P, taps - first);
                std::copy (kernels[(size_t) k] + first, kernels[(size_t) k] + first + count, time.begin());
                float* spectrum = fresh.data.data() + (size_t) ((k * segments + s) * 2 * bins);
                fft.forward (time.data(), spectrum, scratch.data());
            }
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    // These tags let the installing side recognise spectra made before a later prepare changed the
    // sizes.
    fresh.partition = P;
    fresh.segments = segments;

    // What the audio thread handed back, or never took, is freed here.
    staging.update ([&fresh] (Spectra& staged) { std::swap (staged, fresh); });
    return true;
}

void LinearPhaseBank::installStagedNow() noexcept
{
    staging.consume ([this] (Spectra& staged)
    {
        // A set made for other sizes is passed over and the current kernels stay.
        if (staged.partition != partition || staged.segments != segments)
            return;
        std::swap (current.spectra, staged);
        // The tails depend on the kernels as well as the history, so the old ones cannot serve the
        // new set.
        computeTails (current, maxChannels);
        fading = false;
    });
}

void LinearPhaseBank::tryInstallStaged() noexcept
{
    // The previous slot is still sounding during a fade, and a swap now would cut it off. The
    // staged set waits for a partition boundary after the fade has ended.
    if (fading)
        return;
    staging.tryConsume ([this] (Spectra& staged)
    {
        if (staged.partition != partition || staged.segments != segments)
            return;
        // Read before the swaps, which change what it tests. The first set ever installed has
        // nothing to fade from and starts at full level.
        const bool had = hasKernels();
        // The old kernels fade out from where they are; the ones before them
        // go back to the message thread in the staging slot.
        std::swap (previous.spectra, current.spectra);
        std::swap (previous.tails, current.tails);
        // The flags travel with their tails: one still owed by the outgoing kernels is then worked
        // out from those kernels when the fade needs it.
        std::swap (previous.stale, current.stale);
        std::swap (current.spectra, staged);
        // The swap left the tails of an earlier set in this slot, so each one is recomputed, stale
        // or not.
        computeTails (current, maxChannels);
        if (had)
        {
            fade.setCurrentAndTargetValue (0.0f);
            fade.setTargetValue (1.0f);
            fading = fade.isSmoothing();
        }
    });
}

//==============================================================================
const float* LinearPhaseBank::segment (const Spectra& s, int kernel, int seg) const noexcept
{
    // Real and imaginary parts lie back to back, 2 x bins floats per segment. With 257 bins and 4
    // segments, kernel 1's segment 2 starts at (4 + 2) x 514 = 3084.
    return s.data.data() + (size_t) ((kernel * segments + seg) * 2 * bins);
}

float* LinearPhaseBank::tail (Slot& slot, int ch, int kernel) noexcept
{
    return slot.tails.data() + (size_t) ((ch * numKernels + kernel) * 2 * bins);
}

const float* LinearPhaseBank::tail (const Slot& slot, int ch, int kernel) const noexcept
{
    return slot.tails.data() + (size_t) ((ch * numKernels + kernel) * 2 * bins);
}

void LinearPhaseBank::computeTails (Slot& slot, int numChannels) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
        for (int k = 0; k < numKernels; ++k)
            computeTail (slot, ch, k);
}

void LinearPhaseBank::computeTail (Slot& slot, int ch, int k) noexcept
{
    // What partitions already complete add to the next one: the newest with
    // the second kernel segment, the one before with the third, and so on.
    slot.stale[(size_t) ch][(size_t) k] = false;
    const int older = segments - 1;
    const size_t stride = (size_t) (2 * bins);
    float* __restrict tr = tail (slot, ch, k);
    float* __restrict ti = tr + bins;
    // A kernel of one segment has no later segments to apply, and segment 1 would lie outside its
    // data.
    if (older <= 0)
    {
        std::fill (tr, tr + stride, 0.0f);
        return;
    }
    // Each channel has its own run of slots, but all share one newest index, so the channels must
    // advance together.
    const float* xs = history.data() + (size_t) (ch * older) * stride;
    const float* h1 = segment (slot.spectra, k, 1);
    if (wideVectors)
        tailSumsWide (tr, ti, xs, h1, stride, bins, segments, newest);
    else
        tailSumsNarrow (tr, ti, xs, h1, stride, bins, segments, newest);
}

const float* LinearPhaseBank::freshTail (Slot& slot, int ch, int k) noexcept
{
    // The history and the newest index move only when a partition completes,
    // which marks the tails stale again: worked out now, they come out as
    // they would have then.
    if (slot.stale[(size_t) ch][(size_t) k])
        computeTail (slot, ch, k);
    return tail (slot, ch, k);
}

// Call only when the frame is full and has just been transformed: inputSpectrum then covers the
// whole partition and can go into the ring as it is.
void LinearPhaseBank::completePartition (int numChannels) noexcept
{
    // Also keeps the modulo below from dividing by zero when there is a single segment.
    if (segments > 1)
    {
        newest = (newest + 1) % (segments - 1);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float* x = inputSpectrum.data() + (size_t) (ch * 2 * bins);
            std::copy (x, x + 2 * bins, history.data() + (size_t) ((ch * (segments - 1) + newest) * 2 * bins));
        }
    }
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* f = frames.data() + (size_t) (ch * 2 * partition);
        // Overlap-save needs the previous partition ahead of the current one. The second half is
        // zeroed because each part transforms the whole frame, including samples that have not
        // arrived yet.
        std::copy (f + partition, f + 2 * partition, f);
        std::fill (f + partition, f + 2 * partition, 0.0f);
    }
    filled = 0;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        current.stale[(size_t) ch].fill (true);
        // Outside a fade the previous slot is not rendered, and the next install replaces its
        // tails, so they need no marking.
        if (fading)
            previous.stale[(size_t) ch].fill (true);
    }
}

//==============================================================================
void LinearPhaseBank::renderSlot (Slot& slot, int ch, int n, const float* weights, float* const* out, int outOffset,
                                  bool mixIn) noexcept
{
    const float* x = inputSpectrum.data() + (size_t) (ch * 2 * bins);
    const int numOutputs = weights != nullptr ? 1 : numKernels;

    for (int o = 0; o < numOutputs; ++o)
    {
        // The outgoing set renders into scratch, because the output already holds the current
        // set's samples that it is mixed with.
        float* dest = mixIn ? fadeScratch.data() : out[o] + outOffset;
        float* yr = mixedSpectrum.data();
        float* yi = yr + bins;

        if (weights != nullptr)
        {
            // One spectrum for the weighted sum: the kernels' first segments
            // and their tails, each scaled by its weight.
            float* hr = mixedKernel.data();
            float* hi = hr + bins;
            std::fill (mixedKernel.begin(), mixedKernel.end(), 0.0f);
            std::fill (mixedSpectrum.begin(), mixedSpectrum.end(), 0.0f);
            bool any = false;
            for (int k = 0; k < numKernels; ++k)
            {
                const float w = weights[k];
                // Skipping the kernel also leaves its tail uncomputed, which is where a zero
                // weight saves work.
                if (w == 0.0f)
                    continue;
                any = true;
                // One call scales real and imaginary parts together, as they are adjacent. Since
                // the transform is linear, weighting spectra here equals weighting the three
                // outputs afterwards.
                juce::FloatVectorOperations::addWithMultiply (hr, segment (slot.spectra, k, 0), w, 2 * bins);
                juce::FloatVectorOperations::addWithMultiply (yr, freshTail (slot, ch, k), w, 2 * bins);
            }
            if (! any)
            {
                // Silence from either set: a faded mix of it stays silent.
                if (! mixIn)
                    juce::FloatVectorOperations::clear (dest, n);
                continue;
            }
            multiplyAdd (x, x + bins, hr, hi, yr, yi, bins);
        }
        else
        {
            const float* t = freshTail (slot, ch, o);
            const float* h = segment (slot.spectra, o, 0);
            tailPlusProduct (t, t + bins, x, x + bins, h, h + bins, yr, yi, bins);
        }

        // Only the newest partition's samples are kept.
        fft.inverse (mixedSpectrum.data(), dest, partition + filled, n, fftScratch.data());

        if (mixIn)
        {
            // out = a x current + (1 - a) x previous, a rising over the fade.
            float* target = out[o] + outOffset;
            // At a = 0.25 the sample is a quarter of the current set plus three quarters of the
            // previous one.
            for (int i = 0; i < n; ++i)
                target[i] = fadeCurve[(size_t) i] * target[i] + (1.0f - fadeCurve[(size_t) i]) * dest[i];
        }
    }
}

void LinearPhaseBank::processPart (const float* const* input, int numChannels, int n, int offset, const float* weights,
                                   float* const* const* outputs) noexcept
{
    // Kernels change only between partitions, before this one's first sample is rendered.
    if (filled == 0)
        tryInstallStaged();

    const int numOutputs = weights != nullptr ? 1 : numKernels;
    // The input is not stored and filled does not move, so sound from before the first kernels
    // never enters the history.
    if (! hasKernels())
    {
        for (int o = 0; o < numOutputs; ++o)
            for (int ch = 0; ch < numChannels; ++ch)
                juce::FloatVectorOperations::clear (outputs[o][ch] + offset, n);
        return;
    }

    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* f = frames.data() + (size_t) (ch * 2 * partition);
        std::copy (input[ch] + offset, input[ch] + offset + n, f + partition + filled);
        // The whole frame is transformed again for each part, however short, so small blocks cost
        // more per sample. This is what lets output appear without waiting for the partition to
        // fill.
        fft.forward (f, inputSpectrum.data() + (size_t) (ch * 2 * bins), fftScratch.data());
    }

    const bool fadingHere = fading;
    if (fadingHere)
        for (int i = 0; i < n; ++i)
            fadeCurve[(size_t) i] = fade.getNextValue();

    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* chOut[numKernels];
        for (int o = 0; o < numOutputs; ++o)
            chOut[o] = outputs[o][ch];
        // The current set goes first, because the second call reads its output back for the mix.
        renderSlot (current, ch, n, weights, chOut, offset, false);
        if (fadingHere)
            renderSlot (previous, ch, n, weights, chOut, offset, true);
    }

    filled += n;
    // Tested after both sets have rendered, and before completePartition, which then need not mark
    // the previous tails.
    if (fadingHere && ! fade.isSmoothing())
        fading = false;
    if (filled == partition)
        completePartition (numChannels);
}

void LinearPhaseBank::processWeighted (const float* const* input, int numChannels, int n,
                                       const std::array<float, numKernels>& weights, float* const* sum) noexcept
{
    numChannels = juce::jmin (numChannels, maxChannels);
    float* const* outputs[1] = { sum };
    for (int done = 0; done < n;)
    {
        // With P = 256, 100 filled and n = 300, the parts are 156 and 144 samples. A full
        // partition resets filled, so in a prepared bank each part holds at least one sample.
        const int part = juce::jmin (n - done, partition - filled);
        processPart (input, numChannels, part, done, weights.data(), outputs);
        done += part;
    }
}

void LinearPhaseBank::processSeparately (const float* const* input, int numChannels, int n, float* const* const* outputs) noexcept
{
    numChannels = juce::jmin (numChannels, maxChannels);
    for (int done = 0; done < n;)
    {
        const int part = juce::jmin (n - done, partition - filled);
        // Null weights select the path with one inverse transform per kernel and channel.
        processPart (input, numChannels, part, done, nullptr, outputs);
        done += part;
    }
}
