/*
 * Declares the curve view, which reads and writes the processor only through a CurveViewSource it
 * owns, either handed in or built around a processor. A timer drives tick, which steps the
 * spectrum analyser over the audio thread's rings reached through taps and then, while showing,
 * the curve step that fills response at the curveFrequencies points, with curveKey, rangeDb and
 * curveValid describing the drawn curve. The mouse handlers hover and drag the four section
 * handles, tracked by index in hoveredHandle and draggedHandle. paint draws the grid, analyser,
 * phase, header and handles on a CurvePlot sized from the view.
 */
#pragma once

#include "editor/curve/CurveHandles.h"
#include "editor/curve/CurvePlot.h"
#include "editor/curve/CurveResponse.h"
#include "editor/curve/CurveViewSource.h"
#include "editor/curve/SpectrumAnalyser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tarvshell
{
// A forward declaration is enough here because the processor constructor is defined in
// ProcessorCurveSource.cpp.
class TarvelProcessor;
}

namespace tarvui
{

// The response-curve view under the front panel: the passive network's response
// from 20 Hz to 20 kHz with its phase and a ghost of the engaged curve while
// bypassed, the spectrum analyser behind it, and in edit mode four handles that
// move the BOOST, ATTEN, MID and HIGH sections. Message thread only.
class CurveDrawer : public juce::Component,
                    private juce::Timer
{
public:
    // Wraps the processor in a ProcessorCurveSource. The pointer is dereferenced at once, so it
    // must not be null, and the processor must outlive the view.
    explicit CurveDrawer (tarvshell::TarvelProcessor* processor);
    // Takes ownership of the source, so a view can run on any CurveViewSource rather than on a
    // real processor.
    explicit CurveDrawer (std::unique_ptr<CurveViewSource> source);
    ~CurveDrawer() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

    // One 33 ms tick: the analyser step, then, while showing, the curve step.
    void tick (bool showing);

    // Analyser options, written by the editor from the preferences.
    bool showMid = true;
    bool showSide = false;
    bool showSideOverMid = false;
    bool tiltOn = true;

    CurvePlot getPlot() const noexcept;
    juce::Point<float> toScreen (double frequency, double levelDb) const noexcept;
    bool isPhaseShown() const;
    bool isEditMode() const;
    bool isAnalyzerOn() const;

    double handlePeakGain (int section, double level, int step) const;
    juce::Point<float> getHandlePosition (int section) const;
    int findHandleAt (juce::Point<float> point) const;
    juce::Path makeCurvePath (const std::vector<double>& values) const;

    bool isCurveValid() const noexcept { return curveValid; }
    bool isAnalyzerRunning() const noexcept { return analyzerRunning; }
    double getRangeDb() const noexcept { return rangeDb; }
    int getDraggedHandle() const noexcept { return draggedHandle; }
    int getHoveredHandle() const noexcept { return hoveredHandle; }
    const CurveResponse& getResponse() const noexcept { return response; }
    const SpectrumAnalyser& getAnalyser() const noexcept { return analyser; }

private:
    struct HandleSetting
    {
        int step = 0;
        double level = 0.0;
    };

    void timerCallback() override;
    void analyzerStep (bool showing);
    void curveStep();

    HandleSetting readHandleSetting (int section) const;
    juce::RangedAudioParameter* parameter (const char* id) const;
    juce::var viewProperty (const juce::Identifier& name, const juce::var& defaultValue) const;
    void setViewProperty (const juce::Identifier& name, const juce::var& newValue);

    void drawGrid (juce::Graphics& g, const CurvePlot& plot) const;
    void drawAnalyzer (juce::Graphics& g, const CurvePlot& plot) const;
    void drawAnalyzerTrace (juce::Graphics& g, const CurvePlot& plot, int channel, juce::Colour colour,
                            float fillAlpha, float lineAlpha) const;
    void drawHeader (juce::Graphics& g) const;
    void drawPhase (juce::Graphics& g, const CurvePlot& plot) const;
    void drawHandles (juce::Graphics& g) const;
    static void drawHeaderButton (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, bool on,
                                  const juce::Font& font);

    std::unique_ptr<CurveViewSource> source;
    // These are the pointers the source hands out; any of them may be null, and that part of the
    // analyser then does nothing.
    AnalyserTaps taps;
    SpectrumAnalyser analyser;
    bool analyzerRunning = false;

    // A value of -1 means no handle, the same value findHandleAt returns on a miss.
    int draggedHandle = -1;
    int hoveredHandle = -1;
    double dragLevel = 0.0;
    float dragLastY = 0.0f;

    // Refers to the function-local static built by curveFrequencies, so it stays valid for the
    // program's life and every view shares one 240-point vector. Being a reference member, it also
    // makes the class unassignable.
    const std::vector<double>& frequencies = curveFrequencies();
    CurveResponse response;
    juce::String curveKey;
    // The default of 12 dB matches the middle entry of curveRangeChoices and CurvePlot's default.
    double rangeDb = 12.0;
    // Stays false until a curve step has filled response successfully.
    bool curveValid = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveDrawer)
};

} // namespace tarvui
