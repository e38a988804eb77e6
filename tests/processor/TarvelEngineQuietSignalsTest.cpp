// The full path at low and at operating level: its gain does not depend on the
// level of a quiet signal, its distortion falls as the level falls, it follows
// the curve the editor draws, and the operating level sounds as it did.
//
// These tests run whole engines for tenths of a second per point. A build
// without optimisation (or with a sanitizer) measures fewer points: one rate,
// one transformer setting, one level at operating level, fewer programs.

#include "EngineToneMeasurement.h"

#include "editor/curve/CurveResponse.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

using namespace toneMeasure;

namespace
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TARVEL_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARVEL_SANITIZED 1
#endif

#if defined(NDEBUG) && ! defined(TARVEL_SANITIZED)
constexpr bool everyPoint = true;
#else
constexpr bool everyPoint = false;
#endif

std::vector<double> ratesToMeasure()
{
    return everyPoint ? std::vector<double> { 44100.0, 48000.0, 96000.0 } : std::vector<double> { 48000.0 };
}

std::vector<bool> transformerSettings()
{
    return everyPoint ? std::vector<bool> { true, false } : std::vector<bool> { true };
}

tarvengine::EngineSettings settingsFor (int program)
{
    return program < 0 ? neutralSettings() : programSettings (program);
}

std::vector<int> settingsToMeasure()
{
    if (! everyPoint)
        return { -1, measuredPrograms[2] };
    return { -1, measuredPrograms[0], measuredPrograms[1], measuredPrograms[2] };
}
} // namespace

//==============================================================================
TEST (TarvelEngineQuietSignals, OneKilohertzGainDoesNotDependOnLevelOnEitherPath)
{
    for (double rate : ratesToMeasure())
        for (bool xfOn : transformerSettings())
        {
            SCOPED_TRACE (testing::Message() << rate << (xfOn ? " xf on" : " xf off"));
            tarvengine::EngineSettings full = neutralSettings();
            full.eq.xfOn = xfOn;
            tarvengine::EngineSettings economy = full;
            economy.economy = true;

            const double reference = measureTone (full, rate, 1000.0, -20.0, linearityTiming).gainDb;
            for (double level : linearityLevels)
            {
                const double gain = measureTone (full, rate, 1000.0, level, linearityTiming).gainDb;
                EXPECT_NEAR (gain, reference, 0.1) << level;
                EXPECT_NEAR (measureTone (economy, rate, 1000.0, level, linearityTiming).gainDb, gain, 0.1) << level;
            }
        }
}

// A quiet signal is a cleaner one: the harmonics 2 to 5 of a 1 kHz tone fall
// at least 6 dB for each 10 dB the level falls, until they are more than
// 100 dB below it, and there they stay.
TEST (TarvelEngineQuietSignals, DistortionFallsWithTheLevel)
{
    for (bool xfOn : transformerSettings())
    {
        SCOPED_TRACE (xfOn ? "xf on" : "xf off");
        tarvengine::EngineSettings s = neutralSettings();
        s.eq.xfOn = xfOn;

        double previous = measureTone (s, 48000.0, 1000.0, -10.0, distortionTiming).thdDb;
        for (double level = -20.0; level >= (everyPoint ? -100.0 : -60.0); level -= 10.0)
        {
            const double thd = measureTone (s, 48000.0, 1000.0, level, distortionTiming).thdDb;
            EXPECT_LT (thd, previous >= -100.0 ? previous - 6.0 : -100.0) << level;
            previous = thd;
        }
    }
}

TEST (TarvelEngineQuietSignals, LowFrequencySaturationIsAsBefore)
{
    // THD of 30 Hz at -6 dBFS, neutral settings, 48 kHz, before the core's
    // excess loss took its knee (saturationTiming).
    const double recorded = -33.13;
    EXPECT_NEAR (measureTone (neutralSettings(), 48000.0, 30.0, -6.0, saturationTiming).thdDb, recorded, 1.0);
}

namespace
{
// The full path's gains at operating level as the engine gave them before the
// transformer core's excess loss took its knee: measured with operatingTiming
// at 48 kHz by the level report program on the code of that time.
struct RecordedGain
{
    int program; // -1: neutral settings
    double level;
    double gainsDb[3]; // at operatingFrequencies
};

const RecordedGain recordedGains[] = {
    { -1, -18.0, { -0.8595, -0.0038, 0.0010 } },
    { -1, -12.0, { -0.7518, 0.0266, 0.0324 } },
    { -1, -6.0, { -0.5968, 0.0407, 0.0482 } },
    { 3, -18.0, { 5.1739, -1.5528, 3.0638 } },
    { 3, -12.0, { 5.3051, -1.5206, 3.0907 } },
    { 3, -6.0, { 4.2920, -1.5030, 3.0953 } },
    { 19, -18.0, { 3.2318, -0.3065, 0.8324 } },
    { 19, -12.0, { 3.3622, -0.2758, 0.8625 } },
    { 19, -6.0, { 3.0571, -0.2610, 0.8760 } },
    { 20, -18.0, { -1.6299, -3.6537, 4.1972 } },
    { 20, -12.0, { -1.5317, -3.6188, 4.2222 } },
    { 20, -6.0, { -1.3763, -3.5977, 4.2192 } },
};
} // namespace

TEST (TarvelEngineQuietSignals, OperatingLevelGainsAreAsBefore)
{
    for (const auto& r : recordedGains)
    {
        if (! everyPoint && (r.level != -18.0 || r.program == measuredPrograms[0] || r.program == measuredPrograms[1]))
            continue;
        for (size_t i = 0; i < std::size (operatingFrequencies); ++i)
            EXPECT_NEAR (measureTone (settingsFor (r.program), 48000.0, operatingFrequencies[i], r.level, operatingTiming).gainDb,
                         r.gainsDb[i], 0.05)
                << r.program << " " << r.level << " dBFS " << operatingFrequencies[i] << " Hz";
    }
}

// At -40 dBFS the full path follows the curve the editor draws: the network's
// normalised curve with the amplifier's and the iron stage's loss below the band.
TEST (TarvelEngineQuietSignals, FullPathFollowsTheDrawnCurveAtLowLevel)
{
    const std::vector<double> frequencies = everyPoint ? std::vector<double> (std::begin (curveFrequencies), std::end (curveFrequencies))
                                                       : std::vector<double> { 30.0, 40.0, 1000.0, 16000.0 };
    for (int program : settingsToMeasure())
    {
        SCOPED_TRACE (program);
        const tarvengine::EngineSettings s = settingsFor (program);
        tarvui::CurveResponse drawn;
        ASSERT_TRUE (tarvui::computeCurveResponse (s.eq, false, false, frequencies, drawn));
        for (size_t i = 0; i < frequencies.size(); ++i)
            EXPECT_NEAR (measureTone (s, 48000.0, frequencies[i], -40.0, curveTiming).gainDb, drawn.curveDb[i], 0.3)
                << frequencies[i] << " Hz";
    }
}
