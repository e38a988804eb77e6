// The editor's two periodic callbacks: the 50 ms refresh and the per-frame callback.

#include "editor/AmplifierKey.h"
#include "editor/CircuitLevel.h"
#include "editor/LampGlow.h"
#include "editor/TarvelEditor.h"

#include "processor/AmplifierReadouts.h"
#include "processor/TarvelProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tarvui
{

void TarvelEditor::timerCallback()
{
    // Snapshot and calibration resistance are read once per tick, so the circuit key, the lamp
    // rule and the Rf fallback all use the same values.
    const auto snapshot = tarvelProcessor.getParameterSnapshot();
    const double calibrationR = tarvelProcessor.getCalibrationResistance();
    const auto settings = tarvshell::makeCircuitSettings (snapshot, calibrationR);

    // The DC solve is the costly part of a tick: only a change of the circuit asks for it.
    if (const auto key = amplifierKey (settings); key != circuitKey)
    {
        // The key is kept even when the solve fails, so a singular setting is not solved again
        // every tick; it is only retried once the key changes.
        circuitKey = key;

        // A singular model keeps the readouts of the last good solve.
        if (const auto solved = tarvshell::solveAmplifierReadouts (settings))
            copyAmplifierReadouts (*solved, amplifierReadouts);
    }

    std::array<float, 3> minima {}, maxima {};
    const bool measured = tarvelProcessor.takeOperatingExtremes (minima.data(), maxima.data());
    swing.push (measured, minima, maxima);

    const bool economy = snapshot.economy;
    bool lampCandidate = false;
    float glow = 0.0f;

    const auto published = tarvelProcessor.getPublishedValues();

    // A host bypass discards the overload peak gathered since the last tick, so an overload from
    // before the bypass never lights the lamp; lampCandidate stays false, so lampOn becomes 0.
    if (published.hostBypassed)
    {
        systemBar.overPeak = 0.0f;
    }
    else
    {
        lampCandidate = true;
        const float over = systemBar.overPeak;
        systemBar.overPeak = 0.0f;

        // Outside economy the lamp glows from the measured swing against the solved test-point
        // bounds; in economy it glows from the system bar's overload peak.
        if (! economy && measured)
            glow = std::max (glow, testPointGlow (minima, maxima, amplifierReadouts.testPointLow,
                                                  amplifierReadouts.testPointHigh));

        if (economy)
            glow = std::max (glow, overloadGlow (over));
    }

    // Glow only rises here; advanceFrame lets it fall frame by frame through decayedGlow.
    lampGlow = std::max (lampGlow, glow);

    auto record = amplifierReadouts;
    record.swingValid = swing.anyValid();
    record.swingMin = swing.lowest();
    record.swingMax = swing.highest();

    // The louder channel, floored at 0, goes into fallingCircuitLevel together with the previous
    // level.
    const double peak = std::max ({ 0.0, (double) tarvelProcessor.takeCircuitPeak (0),
                                    (double) tarvelProcessor.takeCircuitPeak (1) });
    circuitLevelDbu = fallingCircuitLevel (circuitLevelDbu, peak);
    record.circuitLevelDbu = roundedToTenth (circuitLevelDbu);

    const double engineOhms = published.engineCalibrationOhms;
    // The engine's published resistance when it is above 0, else the parameter's; e.g. 0 published
    // and 4700.4 set shows 4700.
    record.rfOhms = std::round (engineOhms > 0.0 ? engineOhms : calibrationR);
    record.economy = economy;
    record.tableRevision = (int) published.componentTableRevision;

    // Only a changed record repaints, and only the readout areas rather than the whole panel.
    if (! sameReadouts (record, calibrationPanel->readouts))
    {
        calibrationPanel->readouts = record;
        repaintReadoutAreas();
    }

    // The glow is still passed when the lamp is off.
    lampOn = lampCandidate && ! snapshot.netBypass ? 1 : 0;
    frontPanel->setLamp (lampOn, lampGlow);
}

void TarvelEditor::repaintReadoutAreas()
{
    auto& panel = *calibrationPanel;

    // A reloaded bank leaves the old bindings pointing into a layout that is gone.
    panel.refreshBindings();

    // Grown by 2 pixels on each side; skipped when the layout has no test-point element.
    if (const auto testPoints = panel.getElementBounds ("tp"); ! testPoints.isEmpty())
        panel.repaint (testPoints.expanded (2));

    panel.repaint (panel.getElementBounds ("f_cal"));

    for (const auto& binding : panel.getBindings())
        if (binding.element != nullptr && binding.element->id == "iron")
            panel.repaint (binding.hitRect);
}

void TarvelEditor::onVBlank()
{
    advanceFrame (juce::Time::getMillisecondCounterHiRes());
}

void TarvelEditor::advanceFrame (double nowMs)
{
    // The first frame, with lastFrameMs still 0, counts no elapsed time, so the glow is not
    // decayed by the clock's whole reading.
    const double elapsed = lastFrameMs > 0.0 ? nowMs - lastFrameMs : 0.0;
    lastFrameMs = nowMs;

    lampGlow = decayedGlow (lampGlow, elapsed);
    frontPanel->setLamp (lampOn, lampGlow);

    if (! fade.advance (nowMs))
        return;

    calibrationPanel->setAlpha (fade.calibrationAlpha);
    // At alpha 0 the calibration panel is hidden, so it takes no mouse clicks over the front
    // panel.
    calibrationPanel->setVisible (fade.calibrationAlpha > 0.0f);
}

} // namespace tarvui
