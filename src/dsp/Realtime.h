#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

// Real-time building blocks shared by every processor and the engine.
// Each exists once here; processors use these rather than private copies.
namespace vxm
{

//==============================================================================
// Linear ramp: juce::SmoothedValue in linear mode. The length is set in samples
// at preparation; a new target with a length below 1 is taken at once.
using LinearRamp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

// floor(ms x rate / 1000), never negative.
inline int rampLengthSamples (double milliseconds, double sampleRate) noexcept
{
    const double n = std::floor (milliseconds * sampleRate / 1000.0);
    return n > 0.0 ? (int) n : 0;
}

// Sets the ramp's length and puts current and target at value, no ramp pending.
inline void prepareRamp (LinearRamp& ramp, int lengthSamples, float value) noexcept
{
    ramp.reset (juce::jmax (0, lengthSamples));
    ramp.setCurrentAndTargetValue (value);
}

//==============================================================================
// Writes zeros over every sample of a buffer that was just sized, so that its
// memory is mapped now and not at the audio thread's first write (a resize
// may hand back fresh pages that a clear() flag alone never touches).
inline void touchAndClear (juce::AudioBuffer<float>& buffer) noexcept
{
    buffer.setNotClear();
    buffer.clear();
}

//==============================================================================
// Single-producer, single-consumer ring of trivially copyable items. Storage is
// sized off the audio thread; push and pop never allocate or block.
template <typename T>
class SpscRing
{
    static_assert (std::is_trivially_copyable_v<T>, "ring items are copied raw");

public:
    SpscRing() = default;
    explicit SpscRing (size_t capacity) { resize (capacity); }

    // Not thread-safe: call while neither side is running.
    void resize (size_t capacity)
    {
        storage.assign (capacity + 1, T {});
        reset();
    }

    void reset() noexcept
    {
        readIndex.store (0);
        writeIndex.store (0);
        discardTo.store (noDiscard);
    }

    size_t capacity() const noexcept { return storage.empty() ? 0 : storage.size() - 1; }

    // Items the consumer will see, not counting a pending discard.
    size_t availableToRead() const noexcept
    {
        if (storage.empty())
            return 0;
        const auto m = discardTo.load (std::memory_order_acquire);
        const auto w = writeIndex.load (std::memory_order_acquire);
        const auto r = readIndex.load (std::memory_order_acquire);
        return distance (skipDiscarded (r, m, w), w);
    }

    // Free slots; discarded items keep theirs until the consumer skips them.
    size_t availableToWrite() const noexcept
    {
        if (storage.empty())
            return 0;
        const auto w = writeIndex.load (std::memory_order_acquire);
        const auto r = readIndex.load (std::memory_order_acquire);
        return capacity() - distance (r, w);
    }

    // Producer (or whoever stands in for it while it is stopped): marks every
    // item written so far as stale. The consumer skips them at its next read,
    // so neither side ever stores the other's index.
    void discardWritten() noexcept
    {
        discardTo.store (writeIndex.load (std::memory_order_acquire), std::memory_order_release);
    }

    // Writes as many items as fit and returns how many were written.
    size_t push (const T* items, size_t count) noexcept
    {
        if (storage.empty())
            return 0;
        const auto size = storage.size();
        const auto w = writeIndex.load (std::memory_order_relaxed);
        const auto r = readIndex.load (std::memory_order_acquire);
        const auto free = (r > w ? r - w : r + size - w) - 1;
        const auto n = count < free ? count : free;
        const auto first = n < size - w ? n : size - w;
        std::copy (items, items + first, storage.begin() + (std::ptrdiff_t) w);
        std::copy (items + first, items + n, storage.begin());
        writeIndex.store ((w + n) % size, std::memory_order_release);
        return n;
    }

    bool push (const T& item) noexcept { return push (&item, 1) == 1; }

    // Reads up to count items and returns how many were read.
    size_t pop (T* items, size_t count) noexcept
    {
        return popWith (count, [items] (const T* run, size_t n, size_t offset)
                        { std::copy (run, run + n, items + offset); });
    }

    bool pop (T& item) noexcept { return pop (&item, 1) == 1; }

    // Consumer: hands up to count items to fn (const T* run, size_t n, size_t
    // offset) in at most two contiguous runs, then frees their slots. Returns
    // how many items were read.
    template <typename Fn>
    size_t popWith (size_t count, Fn&& fn) noexcept
    {
        if (storage.empty())
            return 0;
        const auto size = storage.size();
        const auto w = takeDiscard();
        const auto r = readIndex.load (std::memory_order_relaxed);
        const auto used = distance (r, w);
        const auto n = count < used ? count : used;
        const auto first = n < size - r ? n : size - r;
        if (first > 0)
            fn (storage.data() + r, first, size_t { 0 });
        if (n > first)
            fn (storage.data(), n - first, first);
        readIndex.store ((r + n) % size, std::memory_order_release);
        return n;
    }

    // Interleaved frames of numChannels items. Only whole frames move, so a
    // ring used this way always holds a whole number of frames.
    // Writes up to numFrames frames from planar channels (a null array or
    // channel reads as zeros); returns the frames written.
    size_t pushFrames (const T* const* channels, size_t numChannels, size_t numFrames) noexcept
    {
        if (storage.empty() || numChannels == 0)
            return 0;
        const auto frames = numFrames < availableToWrite() / numChannels ? numFrames : availableToWrite() / numChannels;
        const auto size = storage.size();
        auto w = writeIndex.load (std::memory_order_relaxed);
        T* const data = storage.data();
        size_t i = 0;
        while (i < frames)
        {
            // Whole frames up to the end of the storage go in without wrap checks.
            const auto room = (size - w) / numChannels;
            if (room == 0)
            {
                // A frame that straddles the end.
                for (size_t ch = 0; ch < numChannels; ++ch)
                {
                    const T* src = channels != nullptr ? channels[ch] : nullptr;
                    data[w] = src != nullptr ? src[i] : T {};
                    if (++w == size)
                        w = 0;
                }
                ++i;
                continue;
            }
            const auto run = frames - i < room ? frames - i : room;
            T* const dst = data + w;
            const T* l = channels != nullptr ? channels[0] : nullptr;
            const T* r = channels != nullptr && numChannels > 1 ? channels[1] : nullptr;
            if (numChannels == 2 && l != nullptr && r != nullptr)
            {
                l += i;
                r += i;
                for (size_t k = 0; k < run; ++k)
                {
                    dst[2 * k] = l[k];
                    dst[2 * k + 1] = r[k];
                }
            }
            else
            {
                for (size_t ch = 0; ch < numChannels; ++ch)
                {
                    const T* src = channels != nullptr ? channels[ch] : nullptr;
                    for (size_t k = 0; k < run; ++k)
                        dst[k * numChannels + ch] = src != nullptr ? src[i + k] : T {};
                }
            }
            i += run;
            w += run * numChannels;
            if (w == size)
                w = 0;
        }
        writeIndex.store (w, std::memory_order_release);
        return frames;
    }

    // Reads up to numFrames frames into planar channels (a null channel
    // discards its items); returns the frames read.
    size_t popFrames (T* const* channels, size_t numChannels, size_t numFrames) noexcept
    {
        if (storage.empty() || numChannels == 0)
            return 0;
        takeDiscard();
        const auto available = availableToRead() / numChannels;
        const auto frames = numFrames < available ? numFrames : available;
        const auto size = storage.size();
        auto r = readIndex.load (std::memory_order_relaxed);
        for (size_t i = 0; i < frames; ++i)
        {
            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                if (channels != nullptr && channels[ch] != nullptr)
                    channels[ch][i] = storage[r];
                if (++r == size)
                    r = 0;
            }
        }
        readIndex.store (r, std::memory_order_release);
        return frames;
    }

    // Consumer side: drops up to count items; returns how many were dropped.
    size_t discard (size_t count) noexcept
    {
        if (storage.empty())
            return 0;
        takeDiscard();
        const auto n = count < availableToRead() ? count : availableToRead();
        readIndex.store ((readIndex.load (std::memory_order_relaxed) + n) % storage.size(), std::memory_order_release);
        return n;
    }

private:
    static constexpr size_t noDiscard = ~size_t { 0 };

    size_t distance (size_t from, size_t to) const noexcept
    {
        return to >= from ? to - from : to + storage.size() - from;
    }

    // Where reading starts: the discard mark while it lies between the reader
    // and the writer, else r itself (the reader already passed it).
    size_t skipDiscarded (size_t r, size_t mark, size_t w) const noexcept
    {
        if (mark == noDiscard)
            return r;
        return distance (r, mark) <= distance (r, w) ? mark : r;
    }

    // Consumer: carries out a pending discard and returns the write index.
    // The mark is read before the write index, so it never lies beyond it.
    size_t takeDiscard() noexcept
    {
        auto mark = discardTo.load (std::memory_order_acquire);
        const auto w = writeIndex.load (std::memory_order_acquire);
        if (mark != noDiscard)
        {
            const auto r = readIndex.load (std::memory_order_relaxed);
            const auto start = skipDiscarded (r, mark, w);
            if (start != r)
                readIndex.store (start, std::memory_order_release);
            // A newer mark set meanwhile stays for the next read.
            discardTo.compare_exchange_strong (mark, noDiscard, std::memory_order_acq_rel);
        }
        return w;
    }

    std::vector<T> storage;
    std::atomic<size_t> readIndex { 0 }, writeIndex { 0 };
    std::atomic<size_t> discardTo { noDiscard };
};

//==============================================================================
// Try-once hand-over of a value (filter coefficients, usually) from the message
// thread to the audio thread. The writer waits for the flag; the audio thread
// tries it once per block and, when it is taken, keeps what it has.
// Values that are not trivially copyable (buffers whose ownership is handed
// over) go through update() and tryConsume(), which never copy T.
template <typename T>
class TryOnceHandOver
{
public:
    // Message thread.
    void stage (const T& value) noexcept
    {
        static_assert (std::is_trivially_copyable_v<T>, "staged values are copied raw");
        while (busy.test_and_set (std::memory_order_acquire))
            std::this_thread::yield();
        staged = value;
        pending = true;
        busy.clear (std::memory_order_release);
    }

    // Message thread: edit the staged value in place, then mark it pending.
    template <typename Fn>
    void update (Fn&& edit) noexcept
    {
        while (busy.test_and_set (std::memory_order_acquire))
            std::this_thread::yield();
        edit (staged);
        pending = true;
        busy.clear (std::memory_order_release);
    }

    // Audio thread: copies the staged value into dest when one is pending and
    // the flag could be taken at the first try. Returns true when it copied.
    bool tryTake (T& dest) noexcept
    {
        static_assert (std::is_trivially_copyable_v<T>, "staged values are copied raw");
        if (busy.test_and_set (std::memory_order_acquire))
            return false;
        const bool had = pending;
        if (had)
        {
            dest = staged;
            pending = false;
        }
        busy.clear (std::memory_order_release);
        return had;
    }

    // Audio thread: when a value is pending and the flag could be taken at the
    // first try, lets use() read or move from the staged value in place and
    // clears pending. use() must neither allocate nor wait.
    template <typename Fn>
    bool tryConsume (Fn&& use) noexcept
    {
        if (busy.test_and_set (std::memory_order_acquire))
            return false;
        return consumeHeld (use);
    }

    // The same for a thread that may wait (preparation, callback stopped).
    template <typename Fn>
    bool consume (Fn&& use) noexcept
    {
        while (busy.test_and_set (std::memory_order_acquire))
            std::this_thread::yield();
        return consumeHeld (use);
    }

    bool isPending() const noexcept { return pending; }

private:
    template <typename Fn>
    bool consumeHeld (Fn& use) noexcept
    {
        const bool had = pending;
        if (had)
        {
            use (staged);
            pending = false;
        }
        busy.clear (std::memory_order_release);
        return had;
    }

    std::atomic_flag busy = ATOMIC_FLAG_INIT;
    T staged {};
    bool pending = false;
};

//==============================================================================
// Swaps an object that the audio thread reads through an atomic pointer, and
// frees the old one on the message thread once the audio thread has moved on.
// The audio thread calls enter()/exit() around its use of the pointer.
template <typename T>
class RetiringPointer
{
public:
    ~RetiringPointer() { delete current.exchange (nullptr); }

    // Audio thread.
    T* enter() noexcept
    {
        inUse.store (true, std::memory_order_seq_cst);
        return current.load (std::memory_order_seq_cst);
    }
    void exit() noexcept { inUse.store (false, std::memory_order_release); }

    // Message thread: publishes the new object and deletes the old one once
    // the audio thread is not inside a block that may still hold it.
    void replace (std::unique_ptr<T> next)
    {
        std::unique_ptr<T> old (current.exchange (next.release(), std::memory_order_seq_cst));
        waitUntilReleased();
        // old is freed here, off the audio thread
    }

    T* get() const noexcept { return current.load(); }

    // True while the audio thread is between enter() and exit().
    bool isInUse() const noexcept { return inUse.load (std::memory_order_seq_cst); }

    // Message thread: returns once the audio thread is outside enter()/exit().
    // Anything stored (seq_cst) before the call is seen by every later enter().
    void waitUntilReleased() const noexcept
    {
        while (inUse.load (std::memory_order_seq_cst))
            std::this_thread::yield();
    }

private:
    std::atomic<T*> current { nullptr };
    std::atomic<bool> inUse { false };
};

} // namespace vxm
