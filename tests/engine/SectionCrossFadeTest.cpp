// The full path's sections cross-fade a switch change: the old model runs on
// beside the new one, and the output is their mix by the fade's weight, bit for
// bit what the two models give apart.

#include "engine/AmplifierSection.h"
#include "engine/NetworkSection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace tarvengine;

namespace
{
constexpr int piece = 64;

// Drives `fading` through a switch at sample `switchAt` and checks it against
// `before` (never switched) and `after` (switched without a fade).
template <typename Section, typename Process, typename Switch>
void checkCrossFade (Section& fading, Section& before, Section& after, int length, int switchAt, double rate,
                     Process process, Switch switchTo)
{
    // The fade lasts 20 ms of samples: at 384000 Hz that is 7680, at 192000 Hz 3840, and never
    // fewer than 1.
    const int fadeLength = std::max (1, (int) std::lround (0.02 * rate));

    // Each test's switchAt (640) is a multiple of piece, so the check below matches a block start;
    // any other value would never switch.
    for (int start = 0; start < length; start += piece)
    {
        if (start == switchAt)
        {
            // Only fading is told to fade, and this comes before its rebuild; after is rebuilt
            // with no fade, so it carries the new model alone.
            fading.startCrossFade();
            switchTo (fading);
            switchTo (after);
        }

        // The same sine goes into three buffers, one per section, and each is processed in place.
        double x[3][piece];
        for (int i = 0; i < piece; ++i)
            x[0][i] = x[1][i] = x[2][i] = std::sin (2.0 * 3.14159265358979 * 1000.0 * (start + i) / rate);

        for (int s = 0; s < 3; ++s)
        {
            Section& section = s == 0 ? fading : (s == 1 ? before : after);
            double* samples[1] = { x[s] };
            process (section, samples);
            // All three sections advance by the same count, so they stay on the same sample.
            section.advance (piece);
        }

        for (int i = 0; i < piece; ++i)
        {
            if (start < switchAt)
            {
                // Before the switch the fading section must match the never-switched one exactly.
                ASSERT_EQ (x[0][i], x[1][i]) << start + i;
                continue;
            }

            // The weight runs from 0 at the switch sample to 1 after fadeLength samples. With
            // switchAt 640 and fadeLength 3840, sample 2560 gets w = 0.5; from 4480 on, w = 1 and
            // the output is after's alone.
            const double w = std::min ((double) (start - switchAt + i) / (double) fadeLength, 1.0);
            // This is exact equality, so the mix must use this same formula and order of terms.
            ASSERT_EQ (x[0][i], w * x[2][i] + (1.0 - w) * x[1][i]) << start + i;
        }
    }

    // Both tests end after the fade: 640 + 7680 = 8320 < 9600, and 640 + 3840 = 4480 < 4800.
    EXPECT_FALSE (fading.isFading());
}
} // namespace

TEST (NetworkSection, ASwitchChangeCrossFadesFromTheOldModel)
{
    const tarvcircuit::ComponentTable& table = *tarvcircuit::defaultComponentTable();
    const double rate = 8 * 48000.0;
    tarvcircuit::EqSettings eq;
    eq.lowBoost = 0.8;
    NetworkSection fading, before, after;

    for (auto* s : { &fading, &before, &after })
    {
        s->prepare (rate);
        s->rebuild (eq, false, table);
    }

    // This gives process a run of piece values of 1.0 as its last argument.
    const std::vector<double> ones (piece, 1.0);
    checkCrossFade (
        fading, before, after, 9600, 640, rate,
        [&] (NetworkSection& s, double* const* samples) { s.process<1> (samples, piece, 1, ones.data()); },
        [&] (NetworkSection& s) {
            tarvcircuit::EqSettings changed = eq;
            changed.lowFreq = 4;
            changed.xfOn = false;
            s.rebuild (changed, false, table);
        });
}

TEST (AmplifierSection, AGradeChangeCrossFadesFromTheOldModel)
{
    const tarvcircuit::ComponentTable& table = *tarvcircuit::defaultComponentTable();
    const double rate = 4 * 48000.0;
    tarvcircuit::CircuitSettings circuit;
    circuit.rv2 = 124.0;
    circuit.calibrationR = 4800.0;
    AmplifierSection fading, before, after;

    for (auto* s : { &fading, &before, &after })
    {
        s->prepare (rate);
        s->rebuild (true, 1, true, circuit, table, true);
    }

    // The ±1e9 starting values are passed by any real reading; each section's call updates the
    // three slots.
    double minima[3] = { 1.0e9, 1.0e9, 1.0e9 }, maxima[3] = { -1.0e9, -1.0e9, -1.0e9 };
    checkCrossFade (
        fading, before, after, 4800, 640, rate,
        [&] (AmplifierSection& s, double* const* samples) { s.process<1> (samples, piece, 0.0, minima, maxima); },
        [&] (AmplifierSection& s) {
            tarvcircuit::CircuitSettings changed = circuit;
            changed.q1Type = 2;
            s.rebuild (true, 1, true, changed, table, true);
        });

    // The operating voltages were read: Q2's drain near 12.4 V.
    EXPECT_LT (minima[1], maxima[1]);
    // Half the sum of the lowest and highest reading in slot 1 gives the centre of its swing.
    EXPECT_NEAR (0.5 * (minima[1] + maxima[1]), 12.4, 1.5);
}
