#include "editor/TarvelEditor.h"

#include "editor/EditorGeometry.h"
#include "editor/Palette.h"
#include "editor/Preferences.h"
#include "editor/layout/LayoutReader.h"

#include "processor/TarvelProcessor.h"

namespace tarvui
{

namespace
{
const juce::Identifier curveVisibleProperty { "curveVisible" };

// The user area of the primary display; a host that builds the editor without a
// display gets a common desktop size.
juce::Rectangle<int> primaryUserArea()
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;

    return { 0, 0, 1920, 1040 };
}

// The physical pixel scale the panels will most likely be painted at.
float expectedPixelScale (int zoomPercent)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const double displayScale = display != nullptr && display->scale > 0.0 ? display->scale : 1.0;
    return (float) (zoomPercent / 100.0 * displayScale);
}
} // namespace

TarvelEditor::TarvelEditor (tarvshell::TarvelProcessor& processorToUse)
    : juce::AudioProcessorEditor (processorToUse),
      tarvelProcessor (processorToUse),
      imageBank (getSharedImageBank()),
      systemBar (&processorToUse),
      curveDrawer (&processorToUse),
      infoOverlay (processorToUse)
{
    if (&getLookAndFeel() != &lookAndFeel)
        setLookAndFeel (&lookAndFeel);

    // Replacement pictures are picked up when an editor opens, never while one is open.
    imageBank->reloadIfFolderChanged();

    frontPanel = std::make_unique<PanelView> (tarvelProcessor, *imageBank, 0);
    calibrationPanel = std::make_unique<PanelView> (tarvelProcessor, *imageBank, 1);

    addAndMakeVisible (content);
    content.addAndMakeVisible (systemBar);
    frontPanel->setVisible (true);
    content.addChildComponent (*frontPanel);
    content.addChildComponent (*calibrationPanel);
    calibrationPanel->setAlpha (0.0f);
    content.addChildComponent (curveDrawer);
    content.addChildComponent (infoOverlay);

    infoOverlay.onZoom = [this] (int percent) { setZoom (percent); };
    infoOverlay.onTilt = [this] (bool tilt) { setAnalyzerTilt (tilt); };

    const bool tilt = loadBoolSetting (analyzerTiltPreference);
    infoOverlay.tiltOn = tilt;
    infoOverlay.repaint();
    curveDrawer.tiltOn = tilt;

    infoOverlay.onSources = [this] (bool mid, bool side, bool over) { setAnalyzerSources (mid, side, over); };

    const bool mid = loadBoolSetting (analyzerMidPreference);
    const bool side = loadBoolSetting (analyzerSidePreference);
    const bool over = loadBoolSetting (analyzerOverPreference);
    infoOverlay.showMid = mid;
    infoOverlay.showSide = side;
    infoOverlay.showSideOverMid = over;
    infoOverlay.repaint();
    curveDrawer.showMid = mid;
    curveDrawer.showSide = side;
    curveDrawer.showSideOverMid = over;
    curveDrawer.repaint();

    zoomPercent = chooseZoom();
    infoOverlay.zoomPercent = zoomPercent;
    infoOverlay.repaint();

    // Worker threads make the pictures of both panels while the rest is built and
    // the host shows the window; the first paint takes them or waits for them.
    imageBank->prepareScale (expectedPixelScale (zoomPercent));

    systemBar.onCalibration = [this] { toggleCalibrationPanel(); };
    systemBar.onCurve = [this] { toggleResponseCurve(); };
    systemBar.onInfo = [this] { showInfoOverlay(); };

    for (auto* panel : { frontPanel.get(), calibrationPanel.get() })
    {
        panel->onHood = [this] { toggleCalibrationPanel(); };
        panel->onLogo = [this] { showInfoOverlay(); };
    }

    curveVisible = (bool) tarvelProcessor.getStateProperty (curveVisibleProperty, false);
    curveDrawer.setVisible (curveVisible);
    systemBar.curveVisible = curveVisible;
    systemBar.repaint();

    fade.start (false, juce::Time::getMillisecondCounterHiRes());
    systemBar.calibrationShown = false;
    systemBar.repaint();

    updateSize();

    // The first frame already shows readouts and the lamp.
    timerCallback();
    startTimer (50);
}

TarvelEditor::~TarvelEditor()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

int TarvelEditor::chooseZoom() const
{
    const int stored = loadZoomSetting();

    if (stored >= 1)
        return snapZoom (stored);

    const auto area = primaryUserArea();
    const int chosen = chooseDisplaySize (area.getWidth(), area.getHeight(), imageBank->layout.width,
                                          imageBank->layout.height);

    // Chosen once per user: later editors open at the stored size. A replacement
    // layout of another size may choose otherwise for itself, but it must not leave
    // its choice behind once the file is gone.
    if (chosen == chooseDisplaySize (area.getWidth(), area.getHeight(), suppliedPanelWidth, suppliedPanelHeight))
        saveZoomSetting (chosen);

    return chosen;
}

void TarvelEditor::paint (juce::Graphics& g)
{
    g.fillAll (palette::windowBackground);
}

void TarvelEditor::resized()
{
    const auto layout = layoutContent (content.getWidth(), content.getHeight(), imageBank->layout.height);
    systemBar.setBounds (layout.systemBar);
    frontPanel->setBounds (layout.panels);
    calibrationPanel->setBounds (layout.panels);
    curveDrawer.setBounds (layout.curveView);
    infoOverlay.setBounds (layout.overlay);
}

void TarvelEditor::updateSize()
{
    const auto size = contentSize (imageBank->layout.width, imageBank->layout.height, curveVisible);
    content.setBounds (0, 0, size.x, size.y);
    content.setTransform (juce::AffineTransform::scale ((float) zoomPercent / 100.0f));

    const auto scaled = scaledEditorSize (size, zoomPercent);
    setSize (scaled.x, scaled.y);

    // An unchanged editor size would not lay the children out again.
    resized();
}

void TarvelEditor::setCalibrationPanelShown (bool show)
{
    fade.start (show, juce::Time::getMillisecondCounterHiRes());

    if (show)
        calibrationPanel->setVisible (true);

    systemBar.calibrationShown = show;
    systemBar.repaint();
}

void TarvelEditor::showInfoOverlay()
{
    infoOverlay.showOverlay();
}

void TarvelEditor::toggleCalibrationPanel()
{
    setCalibrationPanelShown (! fade.calibrationShown);
}

void TarvelEditor::toggleResponseCurve()
{
    curveVisible = ! curveVisible;
    // Saved with the project, so the view opens as it was left.
    tarvelProcessor.setStateProperty (curveVisibleProperty, curveVisible);
    curveDrawer.setVisible (curveVisible);
    systemBar.curveVisible = curveVisible;
    systemBar.repaint();
    updateSize();
}

void TarvelEditor::setZoom (int percent)
{
    zoomPercent = snapZoom (percent);
    saveZoomSetting (zoomPercent);
    infoOverlay.zoomPercent = zoomPercent;
    infoOverlay.repaint();
    updateSize();
    imageBank->prepareScale (expectedPixelScale (zoomPercent));
}

void TarvelEditor::setAnalyzerTilt (bool tilt)
{
    saveBoolSetting (analyzerTiltPreference.key, tilt);
    // The curve view takes the slope on its next analysis; no repaint here.
    curveDrawer.tiltOn = tilt;
}

void TarvelEditor::setAnalyzerSources (bool mid, bool side, bool over)
{
    saveBoolSetting (analyzerMidPreference.key, mid);
    saveBoolSetting (analyzerSidePreference.key, side);
    saveBoolSetting (analyzerOverPreference.key, over);
    curveDrawer.showMid = mid;
    curveDrawer.showSide = side;
    curveDrawer.showSideOverMid = over;
    curveDrawer.repaint();
}

} // namespace tarvui
