#pragma once

// One of the siren's four quick slots: a whole siren sound. The field names
// are the session file's slot attributes.
struct SirenSlot
{
    bool assigned = false;

    // VX 2 voice, wobble LFO, sends and level.
    float pitch = 150.0f;     // Hz
    float rate = 0.35f;       // Hz
    float depth = 24.0f;      // semitones
    float tone = 0.3f;        // 0..1
    float porta = 0.08f;      // s
    float decay = 0.3f;       // s
    float delaySend = 0.5f;   // 0..1
    float reverbSend = 0.0f;  // 0..1
    float volume = 0.75f;     // 0..1
    float tremRate = 0.0f;    // Hz
    float tremDepth = 0.0f;   // 0..1
    int modFlags = 1;         // 1 pitch, 4 amplitude
    int wave = 3;             // 0 sine, 1 triangle, 2 saw, 3 pulse
    int lfoWave = 1;          // 0..3
    int mode = 2;             // 1..7
    bool subOn = false;
    bool lfo2On = true;
    float lfo2Rate = 5.0f;    // Hz
    float lfo2Depth = 0.0f;   // semitones
    bool lfoRetrig = true;
    float lfoStartPh = 0.0f;  // half cycles, 0..2
    int engine = 0;           // 0 VX 2, 1 VX 1

    // VX 1 voice.
    float zbPitch = 250.0f;   // Hz
    float zbDepth = 17.5f;    // semitones
    float zbRate = 1.23f;     // Hz
    float zbCharge = 100.0f;  // ms
    float zbFall = 440.0f;    // ms
    float zbPW = 0.47f;       // pulse width
    float zbTone = 4000.0f;   // Hz
    float zbDrive = 4.0f;
    int zbRoute = 2;          // 0 OFF, 1 SQ, 2 TRI, 3 BOTH
};

// The record with every value inside the range its control has; a value that
// is not finite reads as missing and takes a fresh record's value. Records
// come from session files, so nothing in them is trusted.
SirenSlot sanitisedSlot (const SirenSlot& slot) noexcept;
