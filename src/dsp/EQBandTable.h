#pragma once

#include "dsp/EQProcessor.h"

#include <array>

// The EQ panel's eight parametric bands: what each frequency control spans,
// where the middle of its travel sits, and where it starts.
struct EQBandInfo
{
    const char* name;
    float minHz, maxHz, midHz, defaultHz;
};

inline constexpr std::array<EQBandInfo, EQProcessor::numParametric> parametricBandTable { {
    { "SUB 1", 20.0f, 90.0f, 40.0f, 32.0f },
    { "SUB 2", 20.0f, 90.0f, 60.0f, 52.0f },
    { "BASS 1", 90.0f, 200.0f, 120.0f, 110.0f },
    { "BASS 2", 90.0f, 250.0f, 150.0f, 220.0f },
    { "MID 1", 200.0f, 4500.0f, 500.0f, 320.0f },
    { "MID 2", 200.0f, 4500.0f, 2500.0f, 2200.0f },
    { "PRES", 4500.0f, 12000.0f, 5500.0f, 4700.0f },
    { "AIR", 4500.0f, 20000.0f, 18000.0f, 16000.0f },
} };

namespace eqRange
{
constexpr float minGainDb = -12.0f, maxGainDb = 12.0f;
constexpr float minQ = 0.1f, maxQ = 10.0f, defaultQ = 0.707f;
} // namespace eqRange

// Values that reach the processor other than from a control (a refresh, a
// file) go through these first: a non-finite value reads as missing and
// gives the control's reset value; the rest are held to the control's range.
float clampEqGainDb (float db) noexcept;
float clampEqFrequency (int band, float hz) noexcept;
float clampEqQ (float q) noexcept;

// Holds every parametric band and graphic gain of the processor to the
// control ranges and rebuilds the bands that changed. Message thread only;
// true when anything was changed.
bool clampEqProcessorFields (EQProcessor&);
