#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// Re-opens the output device after it vanished or stopped, and, once asked
// to watch, looks at the device at a steady pace between attempts. A failed
// open makes the device manager broadcast again, so attempts are paced
// (backing off up to a ceiling) rather than made once per broadcast, and stop
// as soon as a device runs.
class DeviceReopener : private juce::Timer
{
public:
    static constexpr int firstDelayMs = 20;
    static constexpr int maxDelayMs = 1000;
    static constexpr int watchIntervalMs = 250;

    // Tells whether a device is open and running now.
    std::function<bool()> isDeviceOpen;
    // Tries to open a device; the result is read back through isDeviceOpen.
    std::function<void()> openDefaultDevice;
    // Each tick while watching, after any attempt of that tick.
    std::function<void()> onWatch;

    ~DeviceReopener() override { stopTimer(); }

    // Message thread: a change was broadcast by the device manager.
    void deviceChanged()
    {
        if (isDeviceOpen && isDeviceOpen())
        {
            stopRetrying();
            return;
        }
        startRetrying();
    }

    // Message thread: the device stopped under its owner; attempts begin.
    void startRetrying()
    {
        if (retrying)
            return;
        retrying = true;
        startTimer (nextDelayMs);
    }

    // Message thread: ticks every watchIntervalMs from now on.
    void watch()
    {
        watching = true;
        if (! retrying)
            startTimer (watchIntervalMs);
    }

    void cancel()
    {
        retrying = false;
        watching = false;
        stopTimer();
        nextDelayMs = firstDelayMs;
    }

    bool isRetryPending() const noexcept { return retrying; }
    bool isWatching() const noexcept { return watching; }
    int getAttempts() const noexcept { return attempts; }

private:
    void stopRetrying()
    {
        retrying = false;
        nextDelayMs = firstDelayMs;
        if (watching)
            startTimer (watchIntervalMs);
        else
            stopTimer();
    }

    void timerCallback() override
    {
        if (retrying)
            attempt();
        if (watching && onWatch)
            onWatch();
    }

    void attempt()
    {
        if (isDeviceOpen && isDeviceOpen())
        {
            stopRetrying();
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
            stopRetrying();
    }

    int nextDelayMs = firstDelayMs;
    int attempts = 0;
    bool retrying = false, watching = false;
};
