#pragma once

#include "editor/AmplifierKey.h"
#include "editor/CorvaneLookAndFeel.h"
#include "editor/curve/CurveDrawer.h"
#include "editor/assets/ImageBank.h"
#include "editor/bar/InfoOverlay.h"
#include "editor/OperatingSwing.h"
#include "editor/PanelCrossFade.h"
#include "editor/panel/PanelReadouts.h"
#include "editor/panel/PanelView.h"
#include "editor/bar/SystemBar.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace tarvshell
{
class TarvelProcessor;
}

namespace tarvui
{

// The plug-in's editor window. Everything is laid out at 100 % in one content
// component (top bar, front and calibration panels stacked at one place, curve view
// below, information overlay over the panels); the display size is a single scale
// transform on it. A 50 ms tick pushes the calibration readouts and drives the
// front-panel lamp; each display frame lets the lamp's glow decay and carries the
// cross-fade between the two panels. Message thread only.
class TarvelEditor : public juce::AudioProcessorEditor,
                     private juce::Timer
{
public:
    explicit TarvelEditor (tarvshell::TarvelProcessor& processor);
    ~TarvelEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The 50 ms refresh: readouts, swing ring, lamp and its glow.
    void timerCallback() override;

    // The display-refresh callback: the frame of advanceFrame at the clock's time.
    void onVBlank();

    // One display frame at nowMs (millisecond clock): glow decay and cross-fade.
    void advanceFrame (double nowMs);

    // Sizes and scales the content, sizes the editor and lays the children out.
    void updateSize();

    // Starts a cross-fade towards the calibration panel (true) or the front panel.
    void setCalibrationPanelShown (bool show);

    // What the children call through their callbacks.
    void showInfoOverlay();
    void toggleCalibrationPanel();
    void toggleResponseCurve();
    void setZoom (int percent);
    void setAnalyzerTilt (bool tilt);
    void setAnalyzerSources (bool mid, bool side, bool over);

    int getZoomPercent() const noexcept { return zoomPercent; }
    bool isCurveVisible() const noexcept { return curveVisible; }
    const PanelCrossFade& getCrossFade() const noexcept { return fade; }
    float getLampGlow() const noexcept { return lampGlow; }
    int getLampOn() const noexcept { return lampOn; }
    double getCircuitLevelDbu() const noexcept { return circuitLevelDbu; }

    juce::Component& getContent() noexcept { return content; }
    SystemBar& getSystemBar() noexcept { return systemBar; }
    PanelView& getFrontPanel() noexcept { return *frontPanel; }
    PanelView& getCalibrationPanel() noexcept { return *calibrationPanel; }
    CurveDrawer& getCurveDrawer() noexcept { return curveDrawer; }
    InfoOverlay& getInfoOverlay() noexcept { return infoOverlay; }
    ImageBank& getImageBank() noexcept { return *imageBank; }

private:
    int chooseZoom() const;
    void repaintReadoutAreas();

    int zoomPercent = 100;
    juce::Component content;
    // Not named "processor": that is the base's plain AudioProcessor reference.
    tarvshell::TarvelProcessor& tarvelProcessor;
    CorvaneLookAndFeel lookAndFeel;
    std::shared_ptr<ImageBank> imageBank;
    SystemBar systemBar;
    std::unique_ptr<PanelView> frontPanel;
    std::unique_ptr<PanelView> calibrationPanel;
    CurveDrawer curveDrawer;
    InfoOverlay infoOverlay;
    juce::TooltipWindow tooltipWindow { this };
    juce::VBlankAttachment vblankAttachment { this, [this] { onVBlank(); } };

    bool curveVisible = false;
    PanelCrossFade fade;
    OperatingSwing swing;
    PanelReadouts amplifierReadouts;        // the fields of the last amplifier solve
    std::optional<AmplifierKey> circuitKey; // none until the first refresh
    float lampGlow = 0.0f;
    double lastFrameMs = 0.0;
    int lampOn = 1;
    double circuitLevelDbu = -200.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarvelEditor)
};

} // namespace tarvui
