#pragma once

// The inputs that make the full path's per-sample solves work hardest, for the
// tests and the benchmarks alike: full-scale signals that jump, at the settings
// that drive the amplifier furthest, at every host rate the engine takes.

#include "processor/ParameterSnapshot.h"
#include "engine/TarvelEngine.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace hardInput
{
// What the processor hands the engine for a parameter snapshot.
inline tarvengine::EngineSettings settingsFor (const tarvshell::ParameterSnapshot& snapshot)
{
    tarvengine::EngineSettings s;
    s.eq = tarvshell::makeEqSettings (snapshot);
    s.netBypass = snapshot.netBypass;
    s.referenceDbu = tarvshell::referenceLevelAt (snapshot.refLevel);
    s.inputGainDb = snapshot.gainIn;
    s.outputGainDb = snapshot.gainOut;
    s.circuit = tarvshell::makeCircuitSettings (snapshot, 5000.0);
    s.selfCalibrate = true;
    return s;
}

// Input +18 dB into a boosted network with the iron driven hard.
inline tarvshell::ParameterSnapshot hotSnapshot()
{
    tarvshell::ParameterSnapshot p;
    p.gainIn = 18.0f;
    p.ferOn = true;
    p.ferDose = 10.0f;
    p.lowBoost = 5.0f;
    p.highLevel = 7.0f;
    return p;
}

enum class Drive
{
    plain,   // Input Gain 0 dB
    boosted, // Input Gain +24 dB
    hot
};

inline const char* driveName (Drive d)
{
    return d == Drive::plain ? "0 dB" : d == Drive::boosted ? "+24 dB"
                                                            : "hot";
}

inline tarvshell::ParameterSnapshot snapshotFor (Drive drive, int q2Grade)
{
    tarvshell::ParameterSnapshot p = drive == Drive::hot ? hotSnapshot() : tarvshell::ParameterSnapshot {};
    if (drive == Drive::boosted)
        p.gainIn = 24.0f;
    p.q2Type = q2Grade;
    return p;
}

enum class Signal
{
    alternating, // +1, -1, +1, ... every sample
    whiteNoise,
    square100,
    square5k,
    impulses,
    dcSteps,
    loudThenSilence
};

constexpr Signal allSignals[] = { Signal::alternating, Signal::whiteNoise, Signal::square100, Signal::square5k,
                                  Signal::impulses, Signal::dcSteps, Signal::loudThenSilence };
constexpr Drive allDrives[] = { Drive::plain, Drive::boosted, Drive::hot };
constexpr int q2Grades = 3;
constexpr double allRates[] = { 44100.0, 48000.0, 96000.0, 192000.0, 384000.0, 705600.0, 768000.0 };

inline const char* signalName (Signal s)
{
    switch (s)
    {
        case Signal::alternating: return "alternating";
        case Signal::whiteNoise: return "white noise";
        case Signal::square100: return "square 100 Hz";
        case Signal::square5k: return "square 5 kHz";
        case Signal::impulses: return "impulses";
        case Signal::dcSteps: return "DC steps";
        case Signal::loudThenSilence: return "loud, silence";
    }
    return "";
}

inline float squareAt (double frequency, double sampleRate, int n)
{
    return std::fmod (frequency * n / sampleRate, 1.0) < 0.5 ? 1.0f : -1.0f;
}

// Sample n of channel c (the channels differ where the signal is random).
inline float sampleOf (Signal s, double sampleRate, int length, int c, int n, std::uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    const float noise = (float) ((double) (seed >> 8) / 8388608.0 - 1.0);
    const int every = 512; // impulses and steps: a few in a short signal at any rate
    switch (s)
    {
        case Signal::alternating: return n % 2 == 0 ? 1.0f : -1.0f;
        case Signal::whiteNoise: return noise;
        case Signal::square100: return squareAt (100.0, sampleRate, n);
        case Signal::square5k: return squareAt (5000.0, sampleRate, n);
        case Signal::impulses: return n % every == 0 ? (n / every % 2 == 0 ? 1.0f : -1.0f) : 0.0f;
        case Signal::dcSteps:
        {
            const float levels[] = { 1.0f, 0.0f, -1.0f, 1.0f };
            return levels[(n / every + c) % 4];
        }
        case Signal::loudThenSilence: return n < length / 2 ? noise : 0.0f;
    }
    return 0.0f;
}

inline std::vector<std::vector<float>> makeSignal (Signal s, double sampleRate, int length)
{
    std::vector<std::vector<float>> x (2, std::vector<float> ((size_t) length));
    std::uint32_t seed = 777u;
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < length; ++n)
            x[(size_t) c][(size_t) n] = sampleOf (s, sampleRate, length, c, n, seed);
    return x;
}
} // namespace hardInput
