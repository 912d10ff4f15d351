#pragma once

#include "engine/RadioStreamer.h"

#include <memory>

namespace vxm::test
{
// A streamer of its own on the heap (its ring is 16 MB), stopped at the end.
struct LiveRadio
{
    explicit LiveRadio (const juce::String& url, int retryPauseMs = 3000)
    {
        radio->prepare (48000.0);
        radio->retryPauseMs = retryPauseMs;
        radio->setStation (url, "", "Station Name");
        radio->startStreaming();
    }
    ~LiveRadio() { radio->stopStreaming(); }
    RadioStreamer* operator->() const { return radio.get(); }

    std::unique_ptr<RadioStreamer> radio = std::make_unique<RadioStreamer>();
};

inline juce::String icyNameOf (RadioStreamer& r)
{
    const juce::ScopedLock hold (r.lock);
    return r.icyName;
}

} // namespace vxm::test
