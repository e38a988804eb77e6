/*
 * These tests check that the engine does not touch the heap after preparation. The first shows
 * that ScopedAllocationCounter counts only allocations made while it exists. The second builds the
 * engine, buffers and setting sweeps before the counter, then runs a session under it: every
 * setting swept on both paths in two block sizes, a NaN, a fault reset and all meter reads. It
 * expects a count of zero. Builds without the counter still run the session and skip only the
 * final check.
 */
#include "AllocationCounter.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace tarvengine;

using namespace engineTest;

TEST (AllocationCounter, SeesAllocationsInsideTheGuardOnly)
{
    if (! ScopedAllocationCounter::available)
        GTEST_SKIP() << "no allocation counter in a sanitizer build";
    // This vector is allocated before the counter exists and is not counted.
    std::vector<int>* outside = new std::vector<int> (10);
    ScopedAllocationCounter counter;
    // The new vector makes two allocations, the object itself and its ten-element buffer, hence 2.
    auto* inside = new std::vector<int> (10);
    EXPECT_EQ (counter.count(), 2u);
    delete inside;
    delete outside;
}

TEST (TarvelEngineRealTime, AWholeSessionAfterPrepareNeverAllocates)
{
    // Every setting is swept, economy and bypass are toggled, a NaN is fed and the
    // engine reset as the processor does after a fault: none of it may touch the heap.
    EngineSettings s = neutralSettings();
    // Preparation happens before the counter, so its allocations are outside the measured span.
    auto engine = preparedEngine (48000.0, 2, s);

    // The sample buffers are also allocated before the counter; processing writes into them in
    // place.
    std::vector<std::vector<float>> x { sine (500.0, 48000.0, 512, 0.2), sine (800.0, 48000.0, 512, 0.2) };
    float minima[3], maxima[3];

    // Each sweep maps i from 0 to 10 onto one setting's range. For example, inputGainDb runs from
    // -24 dB at i = 0 to +24 dB at i = 10, and lowFreq cycles 0 to 5 by i % 6.
    const std::function<void (EngineSettings&, int)> sweeps[] = {
        [] (EngineSettings& e, int i) { e.eq.lowBoost = 0.1 * i; },
        [] (EngineSettings& e, int i) { e.eq.lowAtten = 0.1 * i; },
        [] (EngineSettings& e, int i) { e.eq.midLevel = 0.1 * i; },
        [] (EngineSettings& e, int i) { e.eq.midWidth = 0.1 * i; },
        [] (EngineSettings& e, int i) { e.eq.highLevel = 0.1 * i; },
        [] (EngineSettings& e, int i) { e.eq.lowFreq = i % 6; },
        [] (EngineSettings& e, int i) { e.eq.midFreq = i % 6; },
        [] (EngineSettings& e, int i) { e.eq.highFreq = i % 6; },
        [] (EngineSettings& e, int i) { e.eq.lowAttenFreq = i % 6; },
        [] (EngineSettings& e, int i) { e.eq.variant = i % 2; },
        [] (EngineSettings& e, int i) { e.eq.xfOn = i % 2 == 0; },
        [] (EngineSettings& e, int i) { e.netBypass = i % 2 == 1; },
        [] (EngineSettings& e, int i) { e.referenceDbu = 10.0 + 2.0 * (i % 8); },
        [] (EngineSettings& e, int i) { e.inputGainDb = -24.0 + 4.8 * i; },
        [] (EngineSettings& e, int i) { e.extraGainDb = -3.0 + 0.6 * i; },
        [] (EngineSettings& e, int i) { e.outputGainDb = 24.0 - 4.8 * i; },
        [] (EngineSettings& e, int i) { e.ampModelOn = i % 2 == 0; },
        [] (EngineSettings& e, int i) { e.circuit.q1Type = i % 3; },
        [] (EngineSettings& e, int i) { e.circuit.q2Type = i % 3; },
        [] (EngineSettings& e, int i) { e.circuit.rv1 = 100.0 + 200.0 * i; },
        [] (EngineSettings& e, int i) { e.circuit.feedbackPart = 45.0 * i; },
        [] (EngineSettings& e, int i) { e.circuit.rv2 = 60.0 + 20.0 * i; },
        [] (EngineSettings& e, int i) { e.circuit.biasOffset = 10.0 * i - 50.0; },
        [] (EngineSettings& e, int i) { e.circuit.ferOn = i % 2 == 1; },
        [] (EngineSettings& e, int i) { e.circuit.ironR = 4700.0 * i; },
        [] (EngineSettings& e, int i) { e.selfCalibrate = i % 2 == 0; e.circuit.calibrationR = 2000.0 + 500.0 * i; },
        [] (EngineSettings& e, int i) { e.economy = i % 2 == 1; },
        [] (EngineSettings& e, int i) { e.hostBypass = i % 4 >= 2; },
    };

    // Counting starts here; everything below, including setSettings, is measured.
    ScopedAllocationCounter counter;

    // Pass 0 runs the full path and pass 1 economy, except where a sweep sets economy itself.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (const auto& sweep : sweeps)
        {
            for (int i = 0; i <= 10; ++i)
            {
                // Each step starts from s, so only the swept setting differs.
                EngineSettings moved = s;
                moved.economy = pass == 1;
                sweep (moved, i);
                engine->setSettings (moved);
                // Blocks alternate between 512 and 37. Since 512 = 13 × 37 + 31, the odd size also
                // ends on a partial block.
                run (*engine, x, 0, 512, i % 2 == 0 ? 512 : 37);
            }
            // Restoring s between sweeps keeps one sweep's last value from carrying into the next.
            engine->setSettings (s);
        }
    }

    // The NaN sits at sample 100 of channel 0 and is followed by a reset, as after a fault.
    x[0][100] = std::numeric_limits<float>::quiet_NaN();
    engine->setSettings (s);
    run (*engine, x, 0, 512, 512);
    engine->reset();
    engine->setSettings (s);
    run (*engine, x, 0, 512, 512);

    // Meter reads also fall inside the counted span.
    engine->takeInputPeak (0);
    engine->takeOutputPeak (1);
    engine->takeCircuitPeak (0);
    engine->takeOperatingExtremes (minima, maxima);

    // A sanitizer build still runs the session, for what the sanitizer sees.
    if (! ScopedAllocationCounter::available)
        GTEST_SKIP() << "no allocation counter in a sanitizer build";
    EXPECT_EQ (counter.count(), 0u);
}
