#pragma once

#include <atomic>

// Tap tempo and tempo detection. Minimal form: the tempo field.
class BpmSync
{
public:
    std::atomic<double> bpm { 0.0 };
};
