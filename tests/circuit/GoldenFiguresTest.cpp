// What the golden hashes' settings sound like, in figures a reader can weigh:
// gain and harmonic distortion at a few levels for each setting of
// HotPathGoldenTest. A hash says only that some bit moved; when one fails, this
// table says whether the sound moved with it, and where. The figures hold to
// 0.01 dB and to 3 % of the distortion (0.001 percentage points at least), so a
// change of solver tolerance passes and a change of circuit shows.

#include "circuit/AmpCircuit.h"
#include "circuit/ComponentTable.h"
#include "circuit/EqNetworkFilter.h"
#include "circuit/EqNetworkResponse.h"
#include "circuit/TransformerStage.h"

#include "BusyEqSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace tarvcircuit;

namespace
{
constexpr double pi = 3.141592653589793;

// Output samples of a sine of `frequency` Hz and `level` volts peak, from the first.
using Player = std::function<std::vector<double> (double frequency, double level, int samples)>;

struct Setting
{
    const char* name;
    double rate;
    Player play;
};

// The settings of the golden amplifier models (HotPathGoldenTest's AmpCase).
Player amplifier (int q1, int q2, double rv2, double feedbackPart, double rate)
{
    return [=] (double frequency, double level, int samples) {
        CircuitSettings settings;
        settings.q1Type = q1;
        settings.q2Type = q2;
        settings.rv2 = rv2;
        settings.feedbackPart = feedbackPart;
        AmpCircuit amp;
        amp.solveOperatingPoint (settings, *defaultComponentTable());
        amp.discretise (rate);
        AmpChannelState state;
        amp.initChannelState (state);
        std::vector<double> y;
        for (int n = 0; n < samples; ++n)
            y.push_back (amp.processSample (state, level * std::sin (2.0 * pi * frequency * n / rate), nullptr));
        return y;
    };
}

// The iron stage driven on the amplifier's DC output, as in the engine.
Player ironStage (bool ironOn, double rate)
{
    return [=] (double frequency, double level, int samples) {
        const ComponentTable& table = *defaultComponentTable();
        TransformerStage stage;
        std::vector<double> y;
        if (stage.prepare (rate, table) != SolveStatus::solved)
            return y;
        const double dc = 11.0;
        TransformerChannelState state;
        TransformerStage::resetChannel (state, dc);
        const double bias = ironOn ? ironBiasCurrent (23500.0, table) : 0.0;
        for (int n = 0; n < samples; ++n)
            y.push_back (stage.processSample (state, dc + level * std::sin (2.0 * pi * frequency * n / rate), bias));
        return y;
    };
}

// The economy path's network filter at the golden cases' busy settings.
Player economyFilter (int variant, bool xfOn, double rate)
{
    return [=] (double frequency, double level, int samples) {
        const EqSettings eq = busyEqSettings (variant, xfOn);
        std::vector<double> y;
        const auto filter = buildEqNetworkFilter (eq, false, *defaultComponentTable(), rate);
        if (! filter)
            return y;
        EqFilterState state;
        for (int n = 0; n < samples; ++n)
            y.push_back (EqNetworkFilter::processSample (*filter, state, level * std::sin (2.0 * pi * frequency * n / rate)));
        return y;
    };
}

struct Figures
{
    double gainDb = 0.0;
    double thdPercent = 0.0;
};

// Gain of the fundamental and distortion from the 2nd to the 5th harmonic, over a
// Hann window of at least ten periods and 10 ms (a whole number of periods of 100 Hz
// to 10 kHz at these rates) after a settling of 50 ms, so that neither the window's
// edges nor what is left of the start leak into the harmonics.
Figures measure (const Setting& setting, double frequency, double level)
{
    const int window = (int) std::lround (setting.rate / 100.0 * std::max (1.0, 1000.0 / frequency));
    const int settling = (int) std::lround (setting.rate / 20.0);
    const std::vector<double> y = setting.play (frequency, level, settling + window);
    if (y.size() != (size_t) (settling + window))
        return { std::nan (""), std::nan ("") };

    const double cycles = std::round (frequency * window / setting.rate);
    const auto amplitude = [&] (int harmonic) {
        std::complex<double> sum = 0.0;
        double weights = 0.0;
        for (int n = 0; n < window; ++n)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * pi * n / window);
            sum += w * y[(size_t) (settling + n)] * std::polar (1.0, -2.0 * pi * harmonic * cycles * n / window);
            weights += w;
        }
        return 2.0 * std::abs (sum) / weights;
    };
    const double fundamental = amplitude (1);
    double harmonics = 0.0;
    for (int h = 2; h <= 5; ++h)
        harmonics += amplitude (h) * amplitude (h);
    return { 20.0 * std::log10 (fundamental / level), 100.0 * std::sqrt (harmonics) / fundamental };
}

// The economy path's filter is linear: its rows hold the gain only.
constexpr double gainOnly = -1.0;

struct FigureRow
{
    const char* setting;
    double frequency; // Hz
    double level;     // volts peak
    Figures expected;
};

bool near (const Figures& actual, const Figures& expected)
{
    return std::abs (actual.gainDb - expected.gainDb) <= 0.01
           && (expected.thdPercent == gainOnly
               || std::abs (actual.thdPercent - expected.thdPercent) <= 0.03 * expected.thdPercent + 0.001);
}
} // namespace

TEST (GoldenFigures, EachGoldenSettingKeepsItsGainAndDistortion)
{
    const Setting settings[] = {
        { "amp model default", 192000.0, amplifier (1, 1, 120.0, 0.0, 192000.0) },
        { "amp model grades 0/2", 176400.0, amplifier (0, 2, 150.0, 450.0, 176400.0) },
        { "amp model grades 2/0", 192000.0, amplifier (2, 0, 90.0, 200.0, 192000.0) },
        { "iron on 176.4k", 176400.0, ironStage (true, 176400.0) },
        { "iron off 192k", 192000.0, ironStage (false, 192000.0) },
        { "economy xf on 192k", 192000.0, economyFilter (1, true, 192000.0) },
        { "economy xf off 176.4k", 176400.0, economyFilter (0, false, 176400.0) },
    };

    // clang-format off
    const FigureRow rows[] = {
        //  setting                   Hz       V peak   gain dB     THD %
        { "amp model default",         1000.0, 0.030, {  32.024,   0.0531 } },
        { "amp model default",         1000.0, 0.200, {  31.949,   0.6916 } },
        { "amp model default",         1000.0, 0.600, {  26.325,  29.4851 } },
        { "amp model grades 0/2",      1000.0, 0.030, {  19.131,   0.0013 } },
        { "amp model grades 0/2",      1000.0, 0.200, {  19.131,   0.0085 } },
        { "amp model grades 0/2",      1000.0, 0.600, {  18.899,   3.8214 } },
        { "amp model grades 2/0",      1000.0, 0.030, {  23.795,   0.0345 } },
        { "amp model grades 2/0",      1000.0, 0.200, {  23.787,   0.2513 } },
        { "amp model grades 2/0",      1000.0, 0.600, {  22.867,  10.8273 } },
        { "iron on 176.4k",             100.0, 2.000, {  -0.221,   0.1390 } },
        { "iron on 176.4k",             100.0, 8.000, {  -0.207,   0.2118 } },
        { "iron on 176.4k",            1000.0, 2.000, {  -0.169,   0.0255 } },
        { "iron on 176.4k",            1000.0, 8.000, {  -0.159,   0.0179 } },
        { "iron off 192k",              100.0, 2.000, {  -0.221,   0.1391 } },
        { "iron off 192k",              100.0, 8.000, {  -0.207,   0.2128 } },
        { "iron off 192k",             1000.0, 2.000, {  -0.169,   0.0255 } },
        { "iron off 192k",             1000.0, 8.000, {  -0.159,   0.0178 } },
        { "economy xf on 192k",         100.0, 1.000, {   2.624, gainOnly } },
        { "economy xf on 192k",        1000.0, 1.000, {   1.702, gainOnly } },
        { "economy xf on 192k",       10000.0, 1.000, {   1.183, gainOnly } },
        { "economy xf off 176.4k",      100.0, 1.000, {   2.485, gainOnly } },
        { "economy xf off 176.4k",     1000.0, 1.000, {   0.731, gainOnly } },
        { "economy xf off 176.4k",    10000.0, 1.000, {   1.282, gainOnly } },
    };
    // clang-format on

    std::string table = "setting                    Hz       V peak   gain dB (expected)      THD % (expected)\n";
    bool allNear = true;
    for (const auto& row : rows)
    {
        const Setting* setting = nullptr;
        for (const auto& s : settings)
            if (std::string (s.name) == row.setting)
                setting = &s;
        ASSERT_NE (setting, nullptr) << row.setting;

        const Figures actual = measure (*setting, row.frequency, row.level);
        const bool same = near (actual, row.expected);
        allNear = allNear && same;
        char thd[48] = "         -";
        if (row.expected.thdPercent != gainOnly)
            std::snprintf (thd, sizeof thd, "%10.4f (%10.4f)", actual.thdPercent, row.expected.thdPercent);
        char line[160];
        std::snprintf (line, sizeof line, "%-24s %7.0f %8.3f %9.3f (%9.3f) %s%s\n", row.setting, row.frequency, row.level,
                       actual.gainDb, row.expected.gainDb, thd, same ? "" : "  <- moved");
        table += line;
    }
    EXPECT_TRUE (allNear) << table;
}
