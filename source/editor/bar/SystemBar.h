#pragma once

#include "editor/bar/MeterLevels.h"
#include "editor/bar/SystemBarSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tarvshell
{
class TarvelProcessor;
}

namespace tarvui
{

// The 44-pixel strip across the top of the editor: the maker's and the product's
// names, the program box, the input and output meters with their peak holds, the
// stereo-mode selector, the economy switch with the engine's latency, and the
// curve and calibration buttons. Laid out at 100 %; the editor scales it. It polls
// the processor every 33 ms and repaints only the zones whose content changed.
// Message thread only.
class SystemBar : public juce::Component,
                  public juce::TooltipClient,
                  private juce::Timer
{
public:
    static constexpr int numZones = 8;
    static constexpr int defaultWidth = 1192;
    static constexpr int height = 44;

    explicit SystemBar (tarvshell::TarvelProcessor* processor);
    explicit SystemBar (std::unique_ptr<SystemBarSource> source);
    ~SystemBar() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    juce::String getTooltip() override;
    void timerCallback() override;

    // Set by the editor: a click on the calibration button, the curve button, the names.
    std::function<void()> onCalibration;
    std::function<void()> onCurve;
    std::function<void()> onInfo;

    // Largest output peak (full scale 1) since the editor's refresh last took it;
    // the refresh reads it and sets it back to 0.
    float overPeak = 0.0f;

    // Set by the editor: the calibration panel is shown or fading in; the curve view is shown.
    bool calibrationShown = false;
    bool curveVisible = false;

    // Zone 1 to 8 in bar coordinates; empty for any other number.
    static juce::Rectangle<float> getZoneBounds (int zone) noexcept;

    // The first zone holding p (left and top edges in, right and bottom out), 0 for none.
    static int findZoneAt (juce::Point<float> p) noexcept;

    // One 33 ms poll; returns the zones it repainted, bit z for zone z.
    int tick();

    // The program menu: one item per program, id index + 1, the current one ticked.
    juce::PopupMenu makeProgramMenu();

    // The program menu's result: selects program result − 1; 0 (dismissed) does nothing.
    void onProgramChosen (int result);

    void drawMeter (juce::Graphics& g, int zone, double level0, double level1, double hold, const juce::String& label,
                    double low, double high, double mark, const juce::String& markText, const juce::String& unit) const;

    const MeterBallistics& getInputMeter() const noexcept { return inputMeter; }
    const MeterBallistics& getOutputMeter() const noexcept { return outputMeter; }
    const juce::String& getChannelText() const noexcept { return channelText; }
    const juce::String& getProgramName() const noexcept { return programName; }
    int getHoveredZone() const noexcept { return hoveredZone; }

private:
    static void programChosenCallback (int result, SystemBar* bar);

    void repaintZone (int zone);
    void showProgramMenu();
    void drawNames (juce::Graphics& g) const;
    void drawProgramBox (juce::Graphics& g) const;
    void drawStereoSelector (juce::Graphics& g) const;
    void drawEconomySwitch (juce::Graphics& g) const;
    void drawButton (juce::Graphics& g, int zone) const;

    std::unique_ptr<SystemBarSource> source;
    MeterBallistics inputMeter;  // dBu
    MeterBallistics outputMeter; // dBFS
    int hoveredZone = 0;
    juce::String ecoText;
    juce::String programName;
    int modeKey = -2;
    juce::String channelText { "L R" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SystemBar)
};

} // namespace tarvui
