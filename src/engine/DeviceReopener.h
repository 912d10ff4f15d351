#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// Re-opens the output device after it vanished. A failed open makes the device
// manager broadcast again, so attempts are paced (backing off up to a ceiling)
// rather than made once per broadcast, and stop as soon as a device is open.
class DeviceReopener : private juce::Timer
{
public:
    static constexpr int firstDelayMs = 20;
    static constexpr int maxDelayMs = 4000;

    // Tells whether a device is open now.
    std::function<bool()> isDeviceOpen;
    // Tries to open the default device; the result is read back through isDeviceOpen.
    std::function<void()> openDefaultDevice;

    ~DeviceReopener() override { stopTimer(); }

    // Message thread: a change was broadcast by the device manager.
    void deviceChanged()
    {
        if (isDeviceOpen && isDeviceOpen())
        {
            cancel();
            return;
        }
        if (! isTimerRunning())
            startTimer (nextDelayMs);
    }

    void cancel()
    {
        stopTimer();
        nextDelayMs = firstDelayMs;
    }

    bool isRetryPending() const noexcept { return isTimerRunning(); }
    int getAttempts() const noexcept { return attempts; }

private:
    void timerCallback() override
    {
        stopTimer();
        if (isDeviceOpen && isDeviceOpen())
        {
            nextDelayMs = firstDelayMs;
            return;
        }

        ++attempts;
        nextDelayMs = juce::jmin (maxDelayMs, nextDelayMs * 2);
        // Keep the timer armed across the attempt, so the broadcast that a
        // failed open sends does not start another attempt at once.
        startTimer (nextDelayMs);
        if (openDefaultDevice)
            openDefaultDevice();

        if (isDeviceOpen && isDeviceOpen())
            cancel();
    }

    int nextDelayMs = firstDelayMs;
    int attempts = 0;
};
