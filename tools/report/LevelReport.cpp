// Prints how the engine answers quiet and loud tones: the 1 kHz gain of both
// paths from -20 to -100 dBFS, the distortion as the level falls, the gains at
// operating level, and the full path against the curve the editor draws. The
// engine's level tests assert bounds on the same measurements.
//
//   tarvel_level_report [levels|distortion|operating|curve]

#include "EngineToneMeasurement.h"

#include "editor/curve/CurveResponse.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

using namespace toneMeasure;

namespace
{
std::string settingsName (int program)
{
    // A negative program stands for the neutral settings, and the loops below pass -1 for it;
    // otherwise the value indexes factoryPrograms.
    return program < 0 ? "neutral" : tarvshell::factoryPrograms[(size_t) program].name;
}

tarvengine::EngineSettings settingsFor (int program)
{
    // Follows the same convention as settingsName, so a row's label and its settings agree.
    return program < 0 ? neutralSettings() : programSettings (program);
}

void printLevels()
{
    std::printf ("1 kHz gain (dB) by input level, neutral settings\n");
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        std::printf ("  %5.1f kHz %10s %12s %12s %12s\n", rate / 1000.0, "input", "full xf on", "full xf off", "economy");
        for (double level : linearityLevels)
        {
            double gains[3];
            // Three paths per level: 0 keeps xf on, 1 turns it off, 2 is economy with xf on, since
            // xfOn is false only for path 1.
            for (int path = 0; path < 3; ++path)
            {
                tarvengine::EngineSettings s = neutralSettings();
                s.eq.xfOn = path != 1;
                s.economy = path == 2;
                // Each cell is a fresh measurement at 1 kHz with linearityTiming; the table
                // repeats for each of the three sample rates.
                gains[path] = measureTone (s, rate, 1000.0, level, linearityTiming).gainDb;
            }
            std::printf ("  %20.0f dBFS %9.3f %12.3f %12.3f\n", level, gains[0], gains[1], gains[2]);
        }
    }
}

void printDistortion()
{
    std::printf ("\nTHD (harmonics 2 to 5) at 1 kHz, neutral settings, 48 kHz\n");
    // Ten rows from -10 to -100 dBFS; steps of 10 are exact in a double, so -100 is reached and
    // the loop stops after it.
    for (double level = -10.0; level >= -100.0; level -= 10.0)
    {
        tarvengine::EngineSettings on = neutralSettings(), off = neutralSettings();
        off.eq.xfOn = false;
        std::printf ("  %5.0f dBFS   xf on %7.1f dB   xf off %7.1f dB\n", level,
                     measureTone (on, 48000.0, 1000.0, level, distortionTiming).thdDb,
                     measureTone (off, 48000.0, 1000.0, level, distortionTiming).thdDb);
    }
    // A low, loud tone measured with saturationTiming, printed on its own line.
    std::printf ("  30 Hz at -6 dBFS: %.2f dB\n",
                 measureTone (neutralSettings(), 48000.0, 30.0, -6.0, saturationTiming).thdDb);
}

void printOperatingLevel()
{
    std::printf ("\nFull path gain (dB) at operating level, 48 kHz\n  %-30s %6s %9s %9s %9s\n", "settings", "input",
                 "30 Hz", "1 kHz", "10 kHz");
    // Rows are the neutral settings, then the three measured programs, each at every operating
    // level.
    for (int program : { -1, measuredPrograms[0], measuredPrograms[1], measuredPrograms[2] })
        for (double level : operatingLevels)
        {
            std::printf ("  %-30s %6.0f", settingsName (program).c_str(), level);
            for (double f : operatingFrequencies)
                std::printf (" %9.4f", measureTone (settingsFor (program), 48000.0, f, level, operatingTiming).gainDb);
            std::printf ("\n");
        }
}

void printCurveAgreement()
{
    std::printf ("\nFull path at -40 dBFS less the drawn curve (dB), 48 kHz\n  %-30s", "settings");
    for (double f : curveFrequencies)
        std::printf (" %6.0f", f);
    std::printf ("\n");
    for (int program : { -1, measuredPrograms[0], measuredPrograms[1], measuredPrograms[2] })
    {
        const tarvengine::EngineSettings s = settingsFor (program);
        // The drawn curve is evaluated at exactly the frequencies the engine is measured at, so
        // each column compares like with like.
        const std::vector<double> frequencies (std::begin (curveFrequencies), std::end (curveFrequencies));
        tarvui::CurveResponse drawn;
        tarvui::computeCurveResponse (s.eq, false, false, frequencies, drawn);
        std::printf ("  %-30s", settingsName (program).c_str());
        for (size_t i = 0; i < frequencies.size(); ++i)
            std::printf (" %+6.3f", measureTone (s, 48000.0, frequencies[i], -40.0, curveTiming).gainDb - drawn.curveDb[i]);
        std::printf ("\n");
    }
}
} // namespace

int main (int argc, char** argv)
{
    // With no argument every report runs; otherwise only the one whose name matches exactly, and a
    // name that matches none prints nothing and still returns 0.
    auto wanted = [&] (const char* name) { return argc < 2 || std::strcmp (argv[1], name) == 0; };
    if (wanted ("levels"))
        printLevels();
    if (wanted ("distortion"))
        printDistortion();
    if (wanted ("operating"))
        printOperatingLevel();
    if (wanted ("curve"))
        printCurveAgreement();
    return 0;
}
