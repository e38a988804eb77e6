/*
 * Draws the EQ's frequency response over a dB grid, with an optional mid/side spectrum analyser, a
 * phase trace and draggable handles. A 33 ms timer drives tick. Its analyser step tells the audio
 * thread, through the taps' enabled flag, whether to fill its rings, and analyses them. Its curve
 * step re-solves the response only when a key built from the EQ settings and the bypass states
 * changes. View switches and the range live in the source's view properties, which the header
 * buttons toggle; in edit mode, drags, double clicks and wheel moves become parameter changes
 * wrapped in host gestures.
 */
#include "editor/curve/CurveDrawer.h"

#include "editor/curve/CurveLabels.h"
#include "editor/assets/Fonts.h"
#include "editor/Palette.h"
#include "processor/ParameterSnapshot.h"
#include "processor/ParameterTable.h"

#include <cmath>

namespace tarvui
{

namespace
{

// Keys under which the view's switches and range are stored through the source; each default is
// given where it is read.
const juce::Identifier phaseProperty { "phase" };
const juce::Identifier curveEditProperty { "curveEdit" };
const juce::Identifier analyzerProperty { "analyzer" };
const juce::Identifier curveRangeProperty { "curveRange" };

// Range used when the stored one is missing or below 1.
constexpr int defaultRangeDb = 12;

// Vertical grid lines and their labels, in Hz.
constexpr std::array<double, 10> gridFrequencies { 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 };
// Phase scale labels; drawPhase maps ±90 degrees onto the plot's full height.
constexpr std::array<int, 5> phaseScaleDegrees { -90, -45, 0, 45, 90 };

// The header strip's buttons, placed from the view's right edge.
constexpr float buttonTop = 4.0f;
constexpr float buttonHeight = 22.0f;

// Buttons are laid out from the right edge: with w = 1000, EDIT spans x 560 to 616, PHASE 624 to
// 698, ANALYZER 706 to 810, and range button k starts at 818 + 46k.
juce::Rectangle<float> editButton (float w) { return { w - 440.0f, buttonTop, 56.0f, buttonHeight }; }
juce::Rectangle<float> phaseButton (float w) { return { w - 376.0f, buttonTop, 74.0f, buttonHeight }; }
juce::Rectangle<float> analyzerButton (float w) { return { w - 294.0f, buttonTop, 104.0f, buttonHeight }; }
juce::Rectangle<float> rangeButton (float w, int k) { return { w - 182.0f + 46.0f * (float) k, buttonTop, 44.0f, buttonHeight }; }

// Half-open test: left and top edges are inside, right and bottom are not, so a point on a shared
// edge falls in one rectangle only.
bool hits (juce::Rectangle<float> button, juce::Point<float> p)
{
    return p.y >= button.getY() && p.y < button.getBottom() && p.x >= button.getX() && p.x < button.getRight();
}

// A switch parameter's position: its normalised value made plain, snapped and rounded.
int switchPosition (const juce::RangedAudioParameter& p)
{
    // The normalised value is clamped to 0..1, made plain, snapped and rounded, then held to 0..5
    // before it is used as an index; a plain 2.6 becomes 3.
    const auto& range = p.getNormalisableRange();
    const auto plain = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p.getValue())));
    return juce::jlimit (0, 5, (int) std::lround (plain));
}

// Takes a plain value, snaps it to a legal one, normalises it and notifies the host; the drag
// calls it between the gestures opened in mouseDown.
void setSnapped (juce::RangedAudioParameter& p, float plain)
{
    const auto& range = p.getNormalisableRange();
    p.setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plain)));
}

} // namespace

CurveDrawer::CurveDrawer (std::unique_ptr<CurveViewSource> viewSource)
    : source (std::move (viewSource))
{
    // A source is required: every read of parameters, view properties and routing goes through it.
    jassert (source != nullptr);
    // The taps are fetched once and kept, so the destructor can switch them off. Phase is zeroed
    // to one value per plotted frequency so drawPhase has data before the first solve. The view is
    // opaque because paint fills its whole area.
    taps = source->analyserTaps();
    response.phaseDegrees.assign (frequencies.size(), 0.0);
    setOpaque (true);
    startTimer (33);
}

CurveDrawer::~CurveDrawer()
{
    // The timer stops first so no later tick can switch the taps back on.
    stopTimer();

    // The audio thread stops filling the rings once no view asks for them.
    if (taps.enabled != nullptr)
        taps.enabled->exchange (false);
}

// The geometry is rebuilt from the current size and range on each call, so it follows resizing
// without cached state.
CurvePlot CurveDrawer::getPlot() const noexcept
{
    return { (float) getWidth(), (float) getHeight(), rangeDb };
}

juce::Point<float> CurveDrawer::toScreen (double frequency, double levelDb) const noexcept
{
    return getPlot().toScreen (frequency, levelDb);
}

juce::var CurveDrawer::viewProperty (const juce::Identifier& name, const juce::var& defaultValue) const
{
    return source->viewProperty (name, defaultValue);
}

void CurveDrawer::setViewProperty (const juce::Identifier& name, const juce::var& newValue)
{
    source->setViewProperty (name, newValue);
}

// Defaults when unset: phase off, edit off, analyser on.
bool CurveDrawer::isPhaseShown() const { return (bool) viewProperty (phaseProperty, false); }
bool CurveDrawer::isEditMode() const { return (bool) viewProperty (curveEditProperty, false); }
bool CurveDrawer::isAnalyzerOn() const { return (bool) viewProperty (analyzerProperty, true); }

juce::RangedAudioParameter* CurveDrawer::parameter (const char* id) const
{
    return source->parameterState().getParameter (id);
}

void CurveDrawer::timerCallback()
{
    // isShowing lets a hidden view skip the curve solve and switch the audio taps off.
    tick (isShowing());
}

void CurveDrawer::tick (bool showing)
{
    analyzerStep (showing);

    if (showing)
        curveStep();
}

void CurveDrawer::analyzerStep (bool showing)
{
    // The analyser runs only while the view is showing and its switch is on.
    const bool on = showing && isAnalyzerOn();

    if (taps.enabled != nullptr)
        taps.enabled->exchange (on);

    if (on)
    {
        // The sample rate falls back to 48000 and the write index to 0 when the taps lack them.
        analyser.setSampleRate (taps.sampleRate != nullptr ? taps.sampleRate->load() : 48000.0);

        const bool routed = source->isStereoRoutingValid();
        const auto index = taps.writeIndex != nullptr ? taps.writeIndex->load() : 0;

        // Mid is analysed when it is shown or is the base of the side-above-mid highlight; side
        // only when the source reports valid stereo routing.
        if (showMid || (showSideOverMid && routed))
            analyser.analyseRing (0, taps.midRing, index, tiltOn);

        if (routed && (showSide || showSideOverMid))
            analyser.analyseRing (1, taps.sideRing, index, tiltOn);

        // Repaints on every tick while running, since the spectrum changes each frame.
        repaint();
    }

    // The extra repaint on a change clears the trace when the analyser stops, because paint reads
    // analyzerRunning.
    if (on != analyzerRunning)
    {
        analyzerRunning = on;
        repaint();
    }
}

void CurveDrawer::curveStep()
{
    // Only changed inputs trigger a recompute: the EQ settings, net bypass and host bypass are
    // folded into a key text, and a valid curve with an unchanged key returns early.
    const auto snapshot = source->parameterSnapshot();
    const auto eq = tarvshell::makeEqSettings (snapshot);
    const bool netBypassed = snapshot.netBypass;
    const bool bypassed = source->published().hostBypassed;

    // A damaged state can hold a range that maps nothing; it reads as the default.
    auto range = (int) viewProperty (curveRangeProperty, defaultRangeDb);

    // A stored 0 or a negative value becomes 12.
    if (range < 1)
        range = defaultRangeDb;

    // A range change marks the curve invalid so the key check below cannot skip the recompute.
    if (std::abs ((double) range - rangeDb) > 0.5)
    {
        rangeDb = range;
        curveValid = false;
        repaint();
    }

    const auto key = curveKeyText (eq, netBypassed, bypassed);

    if (curveValid && key == curveKey)
        return;

    // A failed solve keeps the previous curve on screen (or none before the first).
    if (computeCurveResponse (eq, netBypassed, bypassed, frequencies, response))
    {
        curveKey = key;
        curveValid = true;
        repaint();
    }
}

double CurveDrawer::handlePeakGain (int section, double level, int step) const
{
    // The handle's height: the section's own peak gain in dB for this level and switch step, from
    // a fresh snapshot rather than the cached response.
    return sectionPeakGainDb (tarvshell::makeEqSettings (source->parameterSnapshot()), section, level, step);
}

CurveDrawer::HandleSetting CurveDrawer::readHandleSetting (int section) const
{
    // Out-of-range sections are clamped to the first or last handle. A missing parameter leaves
    // that field at HandleSetting's default.
    const auto& spec = curveHandleSpecs[(size_t) juce::jlimit (0, numCurveHandles - 1, section)];
    HandleSetting setting;

    if (auto* frequency = parameter (spec.frequencyId))
        setting.step = switchPosition (*frequency);

    if (auto* level = parameter (spec.levelId))
    {
        const auto& range = level->getNormalisableRange();
        // The level is the snapped plain value divided by 10: a plain 35 gives 3.5.
        setting.level = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, level->getValue()))) / 10.0;
    }

    return setting;
}

juce::Point<float> CurveDrawer::getHandlePosition (int section) const
{
    // The handle sits at its switch step's frequency and at its section's peak gain.
    section = juce::jlimit (0, numCurveHandles - 1, section);
    const auto setting = readHandleSetting (section);
    return toScreen (curveHandleSpecs[(size_t) section].frequencies[(size_t) setting.step],
                     handlePeakGain (section, setting.level, setting.step));
}

int CurveDrawer::findHandleAt (juce::Point<float> point) const
{
    // Computes every handle's position and lets the free findHandleAt choose; callers treat a
    // negative result as no handle.
    std::array<juce::Point<float>, numCurveHandles> positions;

    for (int i = 0; i < numCurveHandles; ++i)
        positions[(size_t) i] = getHandlePosition (i);

    return tarvui::findHandleAt (positions, point);
}

juce::Path CurveDrawer::makeCurvePath (const std::vector<double>& values) const
{
    juce::Path path;
    const auto plot = getPlot();
    // Uses the shorter of the two arrays, so a size mismatch never reads out of range. No points
    // give an empty path, which paint skips.
    const auto n = std::min (frequencies.size(), values.size());

    for (size_t i = 0; i < n; ++i)
    {
        const auto p = plot.toScreen (frequencies[i], values[i]);

        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }

    return path;
}

void CurveDrawer::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    const auto w = (float) getWidth();

    // Phase and edit buttons are tested first. In edit mode a handle then wins over the analyser
    // and range buttons, so a handle lying over them can still be grabbed.
    if (hits (phaseButton (w), p))
    {
        setViewProperty (phaseProperty, ! isPhaseShown());
        repaint();
        return;
    }

    if (hits (editButton (w), p))
    {
        setViewProperty (curveEditProperty, ! isEditMode());
        // Switching edit mode drops any drag or hover so no stale handle stays lit.
        draggedHandle = hoveredHandle = -1;
        repaint();
        return;
    }

    if (isEditMode())
    {
        if (const auto handle = findHandleAt (p); handle >= 0)
        {
            const auto& spec = curveHandleSpecs[(size_t) handle];
            auto* level = parameter (spec.levelId);
            auto* frequency = parameter (spec.frequencyId);

            // Both parameters must exist, because the drag writes both and mouseUp ends both
            // gestures.
            if (level == nullptr || frequency == nullptr)
                return;

            draggedHandle = handle;
            // The drag is relative: it records the start y and the level in the same plain/10
            // units readHandleSetting uses.
            dragLastY = p.y;
            dragLevel = level->convertFrom0to1 (level->getValue()) / 10.0;
            // Gestures open here and close in mouseUp, so the host sees the whole drag as one
            // change.
            level->beginChangeGesture();
            frequency->beginChangeGesture();
            repaint();
            return;
        }
    }

    if (hits (analyzerButton (w), p))
    {
        setViewProperty (analyzerProperty, ! isAnalyzerOn());
        repaint();
        return;
    }

    for (int k = 0; k < (int) curveRangeChoices.size(); ++k)
    {
        if (hits (rangeButton (w, k), p))
        {
            // The next tick takes the new range over and redraws.
            setViewProperty (curveRangeProperty, curveRangeChoices[(size_t) k]);
            return;
        }
    }
}

void CurveDrawer::mouseDrag (const juce::MouseEvent& e)
{
    // Only a drag begun on a handle in mouseDown does anything.
    if (draggedHandle < 0)
        return;

    const auto& spec = curveHandleSpecs[(size_t) draggedHandle];
    const auto plot = getPlot();
    const auto p = e.position;

    // The frequency follows the pointer's position; a plot without width has none.
    if (auto* frequency = parameter (spec.frequencyId))
    {
        // The frequency is written only when the nearest switch position differs from the current
        // one, avoiding repeated host notifications for the same step.
        if (const auto f = plot.frequencyAt (p.x))
        {
            const auto position = nearestSwitchPosition (spec, *f);

            if (position != switchPosition (*frequency))
                setSnapped (*frequency, (float) position);
        }
    }

    // The level follows the pointer's motion.
    const auto level = draggedLevel (spec, dragLevel, p.y - dragLastY, plot.plotHeight(), e.mods.isCtrlDown());
    // dragLevel keeps the unsnapped level, so small moves accumulate instead of being lost to
    // snapping; draggedLevel gets the y change since the last event, the plot height and Ctrl's
    // state.
    dragLevel = level;
    dragLastY = p.y;

    if (auto* levelParameter = parameter (spec.levelId))
        setSnapped (*levelParameter, (float) (level * 10.0));

    repaint();
}

void CurveDrawer::mouseUp (const juce::MouseEvent&)
{
    // Ends the gestures mouseDown opened; with no drag in progress it does nothing.
    if (draggedHandle < 0)
        return;

    const auto& spec = curveHandleSpecs[(size_t) draggedHandle];

    if (auto* level = parameter (spec.levelId))
        level->endChangeGesture();

    if (auto* frequency = parameter (spec.frequencyId))
        frequency->endChangeGesture();

    draggedHandle = -1;
    repaint();
}

void CurveDrawer::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! isEditMode())
        return;

    const auto handle = findHandleAt (e.position);

    if (handle < 0)
        return;

    // Resets only the level to its default, in a gesture of its own; the frequency stays as is.
    if (auto* level = parameter (curveHandleSpecs[(size_t) handle].levelId))
    {
        level->beginChangeGesture();
        level->setValueNotifyingHost (level->getDefaultValue());
        level->endChangeGesture();
    }

    repaint();
}

void CurveDrawer::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Wheel events stop here: the view never scrolls its parent.
    const auto w = wheel.deltaY;

    // Only handle 2 responds, and deltas below 1e-6 are ignored.
    if (! isEditMode() || std::abs (w) < 1.0e-6f || findHandleAt (e.position) != 2)
        return;

    if (auto* width = parameter (tarvshell::parameterIds::midWidth))
    {
        // Mid width moves in normalised steps of 0.06 per unit of deltaY, or 0.01 with Ctrl: 0.5
        // with deltaY 1 becomes 0.56, clamped to 0..1.
        const auto step = e.mods.isCtrlDown() ? 0.01f : 0.06f;
        width->beginChangeGesture();
        width->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, width->getValue() + step * w));
        width->endChangeGesture();
    }

    repaint();
}

void CurveDrawer::mouseMove (const juce::MouseEvent& e)
{
    // Repaints only when the hovered handle changes; outside edit mode the hover is -1.
    const auto handle = isEditMode() ? findHandleAt (e.position) : -1;

    if (handle != hoveredHandle)
    {
        hoveredHandle = handle;
        repaint();
    }
}

void CurveDrawer::paint (juce::Graphics& g)
{
    const auto plot = getPlot();

    // Layers, back to front: background and top line, grid, analyser, header, then ghost, phase,
    // curve and handles. The last four appear only once a solve has succeeded, so before that just
    // the grid, analyser and header show.
    g.fillAll (palette::curve::background);
    g.setColour (palette::curve::topLine);
    g.fillRect (0.0f, 0.0f, (float) getWidth(), 1.0f);

    drawGrid (g, plot);

    if (analyzerRunning)
        drawAnalyzer (g, plot);

    drawHeader (g);

    if (! curveValid)
        return;

    if (response.ghostShown)
    {
        const auto ghost = makeCurvePath (response.ghostDb);

        if (! ghost.isEmpty())
        {
            g.setColour (palette::taupe.withAlpha (0.75f));
            g.strokePath (ghost, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }

    if (isPhaseShown())
        drawPhase (g, plot);

    const auto curve = makeCurvePath (response.curveDb);

    if (! curve.isEmpty())
    {
        g.setColour (palette::cream);
        g.strokePath (curve, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    if (isEditMode())
        drawHandles (g);
}

void CurveDrawer::drawGrid (juce::Graphics& g, const CurvePlot& plot) const
{
    const auto r = plot.rangeDb;
    g.setFont (monoFont (9.0f));

    for (const auto f : gridFrequencies)
    {
        const auto top = plot.toScreen (f, r);
        const auto bottom = plot.toScreen (f, -r);
        // x and y are snapped to whole pixels so the 1-pixel lines stay sharp.
        const auto x = (float) (int) top.x;

        g.setColour (palette::curve::grid);

        // The guards skip lines when the plot has no positive height or width.
        if (bottom.y > top.y)
            g.fillRect (x, top.y, 1.0f, bottom.y - top.y);

        g.setColour (palette::taupe);
        g.drawText (gridFrequencyLabel (f), juce::Rectangle<float> (x - 20.0f, (float) (int) bottom.y + 1.0f, 40.0f, 12.0f),
                    juce::Justification::centred, true);
    }

    for (int i = -3; i <= 3; ++i)
    {
        // Level lines fall at thirds of the range: with 12 dB they sit at −12, −8, −4, 0, 4, 8 and
        // 12, with the zero line emphasised.
        const auto v = i * r / 3.0;
        const auto left = plot.toScreen (20.0, v);
        const auto right = plot.toScreen (20000.0, v);
        const auto y = (float) (int) left.y;

        g.setColour (i == 0 ? palette::taupe.withAlpha (0.6f) : palette::curve::grid);

        if (right.x > left.x)
            g.fillRect (left.x, y, right.x - left.x, 1.0f);

        g.setColour (palette::taupe);
        g.drawText (gridLevelLabel (v), juce::Rectangle<float> (2.0f, y - 6.0f, 36.0f, 12.0f),
                    juce::Justification::centredRight, true);
    }
}

void CurveDrawer::drawAnalyzerTrace (juce::Graphics& g, const CurvePlot& plot, int channel, juce::Colour colour,
                                     float fillAlpha, float lineAlpha) const
{
    const auto points = analyzerPoints (plot, analyser.getBandCentres(), analyser.getShownDb (channel));
    const auto line = makeSmoothPath (points);

    if (line.isEmpty())
        return;

    const auto area = plot.area();
    // The smoothed line is closed down to the plot's bottom to form a fill area. Its gradient runs
    // from fillAlpha at a quarter of the height to transparent at the bottom; the line is then
    // stroked on top.
    auto fill = line;
    fill.lineTo (points.back().x, area.getBottom());
    fill.lineTo (points.front().x, area.getBottom());
    fill.closeSubPath();

    g.setGradientFill (juce::ColourGradient (colour.withAlpha (fillAlpha), 0.0f, area.getY() + 0.25f * area.getHeight(),
                                             colour.withAlpha (0.0f), 0.0f, area.getBottom(), false));
    g.fillPath (fill);

    g.setColour (colour.withAlpha (lineAlpha));
    g.strokePath (line, juce::PathStrokeType (1.0f));
}

void CurveDrawer::drawAnalyzer (juce::Graphics& g, const CurvePlot& plot) const
{
    const bool routed = source->isStereoRoutingValid();

    // Draws the highlight first, then side, then mid, so mid lies on top; both side layers need
    // valid stereo routing.
    if (showSideOverMid && routed)
    {
        const auto mid = analyzerPoints (plot, analyser.getBandCentres(), analyser.getShownDb (0));
        const auto side = analyzerPoints (plot, analyser.getBandCentres(), analyser.getShownDb (1));
        const auto highlight = makeSideAboveMidPath (mid, side);

        if (! highlight.isEmpty())
        {
            g.setColour (palette::curve::sideAboveMid.withAlpha (0.28f));
            g.fillPath (highlight);
        }
    }

    if (showSide && routed)
        drawAnalyzerTrace (g, plot, 1, palette::bar::sideSand, 0.16f, 0.45f);

    if (showMid)
        drawAnalyzerTrace (g, plot, 0, palette::bar::midBlue, 0.22f, 0.40f);
}

void CurveDrawer::drawHeader (juce::Graphics& g) const
{
    const auto w = (float) getWidth();
    const auto uiFont = makeUiFont (13.0f, 0.14f);

    drawHeaderButton (g, editButton (w), "EDIT", isEditMode(), uiFont);
    drawHeaderButton (g, phaseButton (w), "PHASE", isPhaseShown(), uiFont);
    drawHeaderButton (g, analyzerButton (w), "ANALYZER", isAnalyzerOn(), uiFont);

    const auto mono = monoFont (13.0f);

    // The lit range button is the one equal to the current range.
    for (int k = 0; k < (int) curveRangeChoices.size(); ++k)
    {
        const auto choice = curveRangeChoices[(size_t) k];
        drawHeaderButton (g, rangeButton (w, k), juce::String (juce::CharPointer_UTF8 ("\xc2\xb1")) + juce::String (choice),
                          (int) rangeDb == choice, mono);
    }
}

void CurveDrawer::drawHeaderButton (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, bool on,
                                    const juce::Font& font)
{
    const auto colour = on ? palette::cream : palette::taupe.withAlpha (0.8f);
    g.setFont (font);
    g.setColour (colour);
    g.drawText (text, area, juce::Justification::centred, true);

    // A lit button gets cream text and an underline as wide as the text plus 2, capped at the
    // button width minus 6, centred along its bottom edge.
    if (on)
    {
        const auto w = juce::jmin (font.getStringWidthFloat (text) + 2.0f, area.getWidth() - 6.0f);
        g.fillRect (area.getX() + area.getWidth() / 2.0f - w / 2.0f, area.getBottom() - 2.0f, w, 1.5f);
    }
}

void CurveDrawer::drawPhase (juce::Graphics& g, const CurvePlot& plot) const
{
    const auto halfHeight = plot.plotHeight() / 2.0f;
    const auto centreY = CurvePlot::top + halfHeight;
    // Phase is clamped to ±90 degrees and mapped linearly about the plot's centre: +90 at the top,
    // −90 at the bottom, 45 a quarter of the height above centre. It ignores the dB range, and x
    // comes from toScreen at 0 dB.
    const auto heightOf = [&] (double degrees) { return centreY - halfHeight * (float) juce::jlimit (-1.0, 1.0, degrees / 90.0); };

    std::vector<juce::Point<float>> points;
    const auto n = std::min (frequencies.size(), response.phaseDegrees.size());
    points.reserve (n);

    for (size_t i = 0; i < n; ++i)
        points.push_back ({ plot.toScreen (frequencies[i], 0.0).x, heightOf (response.phaseDegrees[i]) });

    const auto path = makeSmoothPath (points);

    if (! path.isEmpty())
    {
        juce::Path dashed;
        const float dashes[] = { 3.0f, 3.0f };
        // Dashes of 3 on and 3 off.
        juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createDashedStroke (dashed, path, dashes, 2, juce::AffineTransform(), 1.0f);
        g.setColour (palette::bar::midBlue.withAlpha (0.75f));
        g.fillPath (dashed);
    }

    g.setFont (monoFont (9.5f));
    g.setColour (palette::bar::midBlue.withAlpha (0.8f));

    for (const auto d : phaseScaleDegrees)
        g.drawText (phaseScaleLabel (d),
                    juce::Rectangle<float> (CurvePlot::left + plot.plotWidth() + 3.0f, heightOf (d) - 6.0f, 40.0f, 12.0f),
                    juce::Justification::centredLeft, true);
}

void CurveDrawer::drawHandles (juce::Graphics& g) const
{
    // The EQ settings are built once and reused for every handle's gain.
    const auto eq = tarvshell::makeEqSettings (source->parameterSnapshot());

    for (int i = 0; i < numCurveHandles; ++i)
    {
        const auto& spec = curveHandleSpecs[(size_t) i];
        const auto setting = readHandleSetting (i);
        const auto frequency = spec.frequencies[(size_t) setting.step];
        const auto gain = sectionPeakGainDb (eq, i, setting.level, setting.step);
        const auto p = toScreen (frequency, gain);
        // Active means dragged or hovered: an amber ring, a filled centre and a readout box above
        // the handle with its gain and frequency.
        const bool active = i == draggedHandle || i == hoveredHandle;

        g.setColour (palette::curve::background);
        g.fillEllipse (p.x - 7.5f, p.y - 7.5f, 15.0f, 15.0f);
        g.setColour (active ? palette::amber : palette::cream);
        g.drawEllipse (p.x - 6.5f, p.y - 6.5f, 13.0f, 13.0f, 2.0f);

        if (active)
            g.fillEllipse (p.x - 3.0f, p.y - 3.0f, 6.0f, 6.0f);

        g.setFont (makeUiFont (11.0f, 0.12f));
        g.setColour (palette::taupe);
        g.drawText (spec.label, juce::Rectangle<float> (p.x - 30.0f, p.y + 9.0f, 60.0f, 13.0f),
                    juce::Justification::centred, true);

        if (active)
        {
            const juce::Rectangle<float> box (p.x - 70.0f, p.y - 34.0f, 140.0f, 22.0f);
            g.setColour (palette::curve::readoutFill);
            g.fillRoundedRectangle (box, 3.0f);
            g.setColour (palette::curve::readoutOutline);
            g.drawRoundedRectangle (box.reduced (0.5f), 3.0f, 1.0f);
            g.setColour (palette::cream);
            g.setFont (monoFont (13.0f));
            g.drawText (handleReadoutText (gain, frequency), box, juce::Justification::centred, true);
        }
    }
}

} // namespace tarvui
