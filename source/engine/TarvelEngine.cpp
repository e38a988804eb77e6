#include "engine/TarvelEngine.h"

#include "engine/ControlGlide.h"

#include <algorithm>
#include <cmath>

namespace tarvengine
{

TarvelEngine::TarvelEngine() : table (*tarvcircuit::defaultComponentTable())
{
    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<double>::is_always_lock_free,
                   "meters and the published resistance are shared without locks");

    for (int c = 0; c < 2; ++c)
    {
        inputPeak[c].store (0.0f);
        outputPeak[c].store (0.0f);
        circuitPeak[c].store (0.0f);
    }

    for (int i = 0; i < 3; ++i)
    {
        operatingMin[i].store (1.0e9f);
        operatingMax[i].store (-1.0e9f);
    }
}

TarvelEngine::~TarvelEngine() = default;

void TarvelEngine::prepare (double newSampleRate, int channels)
{
    // A host never offers a rate that is not a positive number; should one arrive,
    // the engine still builds a valid path rather than divide by it.
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 44100.0;
    channelCount = std::clamp (channels, 1, 2);

    const double fs = sampleRate;
    resamplers.prepare (fs, controlPeriod);
    network.prepare (resamplers.getNetworkFactor() * fs);
    amplifier.prepare (resamplers.getCircuitFactor() * fs);
    economy.prepare (fs, table);

    smoothing = glideCoefficient (0.03, fs, controlPeriod);
    bypassStep = 1.0 / (0.02 * fs);
    pathSwitch.prepare (fs);

    // An engine prepared while economy is already asked for starts on that path,
    // so the latency reported from here on is that of the path that will run.
    const int previousLatency = latency.load();
    economyActive = settings.economy;
    latency.store (pathLatency());

    // Prepared again at the same rate, the dry signal goes on where it was, so that a
    // host that prepares while it plays hears no gap in the bypassed signal; the
    // signal path itself restarts and, when signal was playing, fades in. From
    // silence it starts at full gain, so that a render's first samples are kept.
    const int dryLength = std::max (resamplers.getLatency(), economy.getLatency()) + 1;
    const bool keepDry = prepared && dry.getLength() == dryLength && latency.load() == previousLatency;
    dry.prepare (dryLength, (int) std::lround (0.01 * fs));

    prepared = true;
    restartPaths();
    fadeInAfterRestart = keepDry && dry.holdsSignal();

    if (! keepDry)
        dry.clear();
}

void TarvelEngine::reset()
{
    restart (true);
}

void TarvelEngine::resetWithoutFadeIn()
{
    restart (false);
}

void TarvelEngine::restart (bool fadeIn)
{
    restartPaths();
    dry.clear();
    fadeInAfterRestart = fadeIn;
}

void TarvelEngine::restartPaths()
{
    resetFullPathState();
    dry.jumpTo (latency.load());
    rebuildPending = true;
    bypassPathRan = false;
    economy.reset();
    pathSwitch.reset();
    controlPosition = 0;
}

//==============================================================================
float TarvelEngine::takeInputPeak (int channel)
{
    return (channel < 0 || channel > 1) ? 0.0f : inputPeak[channel].exchange (0.0f);
}

float TarvelEngine::takeOutputPeak (int channel)
{
    return (channel < 0 || channel > 1) ? 0.0f : outputPeak[channel].exchange (0.0f);
}

float TarvelEngine::takeCircuitPeak (int channel)
{
    return (channel < 0 || channel > 1) ? 0.0f : circuitPeak[channel].exchange (0.0f);
}

bool TarvelEngine::takeOperatingExtremes (float* minima, float* maxima)
{
    bool measured = false;

    for (int i = 0; i < 3; ++i)
    {
        minima[i] = operatingMin[i].exchange (1.0e9f);
        maxima[i] = operatingMax[i].exchange (-1.0e9f);
        measured = measured || minima[i] < 1.0e8f;
    }

    return measured;
}

} // namespace tarvengine
