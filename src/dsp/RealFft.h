#pragma once

#include <vector>

namespace vxm
{
// Transform of N real points (a power of two, at least 4) through a complex
// one of N/2 points on split real and imaginary arrays. Once prepared it is
// only read, so several threads may share one, each with scratch of its own.
class RealFft
{
public:
    // Allocates; call off the audio thread.
    void prepare (int numPoints);
    int size() const noexcept { return points; }

    // spectrum: N/2 + 1 real parts, then N/2 + 1 imaginary parts.
    // scratch: 2N floats.
    void forward (const float* time, float* spectrum, float* scratch) const noexcept;
    // Back to N samples, scaled so that inverse (forward (x)) gives x.
    void inverse (const float* spectrum, float* time, float* scratch) const noexcept;
    // The same samples, only first .. first + count - 1 of them, written from out[0].
    void inverse (const float* spectrum, float* out, int first, int count, float* scratch) const noexcept;

private:
    // The complex transform of the inverse, left unscaled in scratch.
    void inverseInScratch (const float* spectrum, float* scratch) const noexcept;
    // Radix-2 in place on data already in bit-reversed order, two stages per
    // pass; the inverse is not scaled.
    template <bool inverted>
    void complexTransform (float* re, float* im) const noexcept;
    // The first two stages of the transform, gathering the input in
    // bit-reversed order as they go.
    template <bool inverted, typename Source>
    void firstStages (const Source& source, float* re, float* im) const noexcept;

    int points = 0, half = 0;
    std::vector<int> reversed;
    std::vector<float> cosines, sines;       // each stage's twiddles in a row
    std::vector<float> twiddleRe, twiddleIm; // W^k of the N points, k = 0..N/2
};
} // namespace vxm
