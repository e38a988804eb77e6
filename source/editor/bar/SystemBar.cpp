/*
 * Draws the top bar as eight fixed zones, numbered 1 to 8, and polls its source every 33 ms. Each
 * tick takes the meter peaks, advances both meters' ballistics, and compares the cached labels,
 * economy text, mode key and program name with fresh values, repainting only the zones that
 * changed. Paint draws from those caches and from the source. A click is mapped to a zone and
 * either calls one of the editor's callbacks, opens the program menu, resets a hold, or writes to
 * the source. The hovered zone drives the highlighting and the tooltips.
 */
#include "editor/bar/SystemBar.h"

#include "editor/assets/Fonts.h"
#include "editor/bar/MeterRouting.h"
#include "editor/Palette.h"
#include "editor/bar/ProcessorBarSource.h"
#include "editor/bar/SystemBarTexts.h"

#include <algorithm>

namespace tarvui
{

namespace
{

// selectorX matches zone 5's left edge, and the three segment widths add up to zone 5's width (62
// + 38 + 40 = 140).
constexpr float selectorX = 838.0f;
constexpr float segmentWidths[] = { 62.0f, 38.0f, 40.0f };

// 0.28 as the single-precision alpha conversion makes it.
constexpr juce::uint8 unassignedAlpha = 71;

// Entry z − 1 holds zone z, and zone 0 means none. No two rectangles overlap, so findZoneAt's
// first match is the only one.
const juce::Rectangle<float> zones[SystemBar::numZones] = {
    { 10.0f, 4.0f, 188.0f, 36.0f },  // names
    { 202.0f, 8.0f, 200.0f, 28.0f }, // program box
    { 414.0f, 2.0f, 202.0f, 40.0f }, // input meter
    { 626.0f, 2.0f, 202.0f, 40.0f }, // output meter
    { 838.0f, 8.0f, 140.0f, 28.0f }, // stereo-mode selector
    { 982.0f, 8.0f, 124.0f, 28.0f }, // economy switch and latency
    { 1114.0f, 6.0f, 32.0f, 32.0f }, // curve button
    { 1148.0f, 6.0f, 32.0f, 32.0f }, // calibration button
};

juce::Colour hoveredBoxColour() { return palette::bar::edge.brighter (0.2f); }

void strokeIcon (juce::Graphics& g, const juce::Path& path)
{
    g.strokePath (path, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

} // namespace

// The processor pointer is dereferenced at once, so it must not be null.
SystemBar::SystemBar (tarvshell::TarvelProcessor* processor)
    : SystemBar (std::make_unique<ProcessorBarSource> (*processor))
{
}

SystemBar::SystemBar (std::unique_ptr<SystemBarSource> barSource)
    : source (std::move (barSource))
{
    setOpaque (true);
    setSize (defaultWidth, height);
    // The 33 ms period is the tick that MeterBallistics' fall rate is built around.
    startTimer (33);
}

SystemBar::~SystemBar()
{
    stopTimer();
}

juce::Rectangle<float> SystemBar::getZoneBounds (int zone) noexcept
{
    // A number outside 1 to 8 gives an empty rectangle, so repaintZone then repaints nothing.
    return zone >= 1 && zone <= numZones ? zones[zone - 1] : juce::Rectangle<float>();
}

int SystemBar::findZoneAt (juce::Point<float> p) noexcept
{
    for (int z = 1; z <= numZones; ++z)
        if (zones[z - 1].contains (p))
            return z;
    return 0;
}

void SystemBar::repaintZone (int zone)
{
    repaint (getZoneBounds (zone).getSmallestIntegerContainer());
}

void SystemBar::timerCallback()
{
    tick();
}

int SystemBar::tick()
{
    // Bit z is set for each zone repainted; for example, a change to the economy text alone
    // returns 1 << 6, which is 64.
    int repainted = 0;
    const auto mark = [&] (int zone) {
        repaintZone (zone);
        repainted |= 1 << zone;
    };

    const auto peaks = takeMeterPeaks (*source);
    // overPeak is only ever raised here and never lowered by tick.
    overPeak = std::max (overPeak, peaks.over);

    bool metersChanged = false;
    for (int k = 0; k < 2; ++k)
    {
        // The unprocessed channel of a two-channel bus shows, but never sets the holds.
        const bool raisesHolds = ! source->isChannelUnassigned (k);
        // Input slots are converted from volts to dBu and output slots to dBFS before they reach
        // the ballistics.
        metersChanged |= inputMeter.advance (k, peakVoltsToDbu (peaks.input[k]), raisesHolds);
        metersChanged |= outputMeter.advance (k, peakToDbfs (peaks.output[k]), raisesHolds);
    }

    const auto labels = meterChannelLabels (*source);
    // A label change repaints both meters even when no level moved, since the labels are drawn
    // inside the meter zones.
    if (labels != channelText)
    {
        channelText = labels;
        mark (3);
        mark (4);
    }
    else if (metersChanged)
    {
        mark (3);
        mark (4);
    }

    const auto eco = economyKey (source->isEconomyOn(), source->published().latencySamples);
    if (eco != ecoText)
    {
        ecoText = eco;
        mark (6);
    }

    const int mode = stereoModeKey (*source);
    if (mode != modeKey)
    {
        modeKey = mode;
        mark (5);
    }

    // The program name is read again every tick, so a change of program made outside the bar still
    // shows.
    const auto name = source->programName (source->currentProgram());
    if (name != programName)
    {
        programName = name;
        mark (2);
    }

    return repainted;
}

juce::PopupMenu SystemBar::makeProgramMenu()
{
    juce::PopupMenu menu;
    const int current = source->currentProgram();

    // Menu ids are the program index plus one, because a result of 0 means the menu was dismissed;
    // program 0 has id 1.
    for (int i = 0; i < source->numPrograms(); ++i)
        menu.addItem (i + 1, source->programName (i), true, i == current);

    return menu;
}

void SystemBar::onProgramChosen (int result)
{
    if (result >= 1)
        source->setCurrentProgram (result - 1);
}

// forComponent passes null here if the bar was deleted while the menu was open, hence the check.
void SystemBar::programChosenCallback (int result, SystemBar* bar)
{
    if (bar != nullptr)
        bar->onProgramChosen (result);
}

void SystemBar::showProgramMenu()
{
    auto menu = makeProgramMenu();
    menu.setLookAndFeel (&getLookAndFeel());

    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withTargetScreenArea (localAreaToGlobal (getZoneBounds (2).getSmallestIntegerContainer()));
    menu.showMenuAsync (options, juce::ModalCallbackFunction::forComponent (programChosenCallback, this));
}

void SystemBar::mouseMove (const juce::MouseEvent& e)
{
    const int z = findZoneAt (e.position);
    if (z == hoveredZone)
        return;

    hoveredZone = z;
    setMouseCursor (z != 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    // The whole bar is repainted because both the old hovered zone and the new one need redrawing.
    repaint();
}

void SystemBar::mouseExit (const juce::MouseEvent&)
{
    hoveredZone = 0;
    repaint();
}

void SystemBar::mouseDown (const juce::MouseEvent& e)
{
    switch (findZoneAt (e.position))
    {
        case 1:
            if (onInfo)
                onInfo();
            break;

        case 2:
            showProgramMenu();
            break;

        case 3:
            inputMeter.resetHold();
            repaintZone (3);
            break;

        case 4:
            outputMeter.resetHold();
            repaintZone (4);
            break;

        case 5:
            if (source->isStereoRoutingValid())
            {
                // The click's offset from the selector's left edge picks the segment; when the
                // routing is not valid, clicks are ignored.
                source->setStereoMode (stereoModeAtOffset (e.position.x - selectorX));
                repaintZone (5);
            }
            break;

        case 6:
            // Redrawn by the next tick, once the economy key has changed.
            source->setEconomy (! source->isEconomyOn());
            break;

        case 7:
            if (onCurve)
                onCurve();
            break;

        case 8:
            if (onCalibration)
                onCalibration();
            break;

        default:
            break;
    }
}

juce::String SystemBar::getTooltip()
{
    // Only the two buttons have tooltips; every other zone returns an empty string.
    if (hoveredZone == 7)
        return curveVisible ? "Hide response curve" : "Show response curve";
    if (hoveredZone == 8)
        return calibrationShown ? "Close calibration panel" : "Open calibration panel";
    return {};
}

void SystemBar::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();

    g.setGradientFill (juce::ColourGradient (palette::bar::gradientTop, 0.0f, 0.0f,
                                             palette::bar::gradientBottom, 0.0f, (float) height, false));
    g.fillRect (getLocalBounds());
    g.setColour (palette::bar::separator);
    g.fillRect (0.0f, 43.0f, width, 1.0f);

    drawNames (g);
    drawProgramBox (g);

    const float ref = source->referenceLevelDbu();
    // The input meter spans −30 to +30 dBu with its mark at the reference level; the output meter
    // spans −48 to +6 dBFS with its mark at 0.
    drawMeter (g, 3, inputMeter.levelDb[0], inputMeter.levelDb[1], inputMeter.holdDb, "IN", -30.0, 30.0, ref,
               referenceMarkText (ref), "dBu");
    drawMeter (g, 4, outputMeter.levelDb[0], outputMeter.levelDb[1], outputMeter.holdDb, "OUT", -48.0, 6.0, 0.0,
               "0 dBFS", "dBFS");

    drawStereoSelector (g);
    drawEconomySwitch (g);
    drawButton (g, 7);
    drawButton (g, 8);
}

void SystemBar::drawNames (juce::Graphics& g) const
{
    const bool hovered = hoveredZone == 1;

    if (hovered)
    {
        g.setColour (palette::bar::box);
        g.fillRoundedRectangle (getZoneBounds (1), 4.0f);
    }

    g.setColour (palette::taupe);
    g.setFont (makeUiFont (11.5f, 0.26f));
    g.drawText ("CORVANE", juce::Rectangle<float> (16.0f, 3.0f, 194.0f, 15.0f), juce::Justification::centredLeft, true);

    g.setColour (hovered ? palette::amber : palette::cream);
    g.setFont (makeUiFont (16.5f, 0.12f));
    g.drawText ("TARVEL PRO", juce::Rectangle<float> (16.0f, 18.0f, 194.0f, 22.0f), juce::Justification::centredLeft, true);
}

void SystemBar::drawProgramBox (juce::Graphics& g) const
{
    g.setColour (hoveredZone == 2 ? hoveredBoxColour() : palette::bar::box);
    g.fillRoundedRectangle (getZoneBounds (2), 3.0f);
    g.setColour (palette::bar::edge);
    g.drawRoundedRectangle (202.5f, 8.5f, 199.0f, 27.0f, 3.0f, 1.0f);

    g.setColour (palette::cream);
    g.setFont (makeUiFont (14.0f, 0.03f));
    g.drawText (programName, juce::Rectangle<float> (212.0f, 8.0f, 166.0f, 28.0f), juce::Justification::centredLeft, true);

    juce::Path triangle;
    triangle.addTriangle (385.0f, 20.0f, 393.0f, 20.0f, 389.0f, 25.0f);
    g.setColour (palette::taupe);
    g.fillPath (triangle);
}

void SystemBar::drawMeter (juce::Graphics& g, int zone, double level0, double level1, double hold,
                           const juce::String& label, double low, double high, double mark,
                           const juce::String& markText, const juce::String& unit) const
{
    const auto r = getZoneBounds (zone);
    const float x = r.getX(), y = r.getY(), w = r.getWidth();
    const float barW = w - 60.0f;
    // Mid/side display is detected from the cached label text, so it follows the same checks as
    // meterChannelLabels.
    const bool midSide = channelText == "M S";

    g.setColour (palette::taupe);
    g.setFont (makeUiFont (11.0f, 0.18f));
    g.drawText (label, juce::Rectangle<float> (x, y, 40.0f, 15.0f), juce::Justification::centredLeft, true);

    // The channel text starts further right after "OUT" than after "IN" to clear the longer label.
    const float tx = x + (label == "IN" ? 22.0f : 32.0f);
    g.setFont (monoFont (10.5f));
    if (midSide)
    {
        g.setColour (palette::bar::midBlue);
        g.drawText ("M", juce::Rectangle<float> (tx, y, 10.0f, 15.0f), juce::Justification::centredLeft, true);
        g.setColour (palette::bar::sideSand);
        g.drawText ("S", juce::Rectangle<float> (tx + 12.0f, y, 10.0f, 15.0f), juce::Justification::centredLeft, true);
    }
    else
    {
        g.setColour (palette::taupe.withAlpha ((juce::uint8) 0xcc));
        g.drawText (channelText, juce::Rectangle<float> (tx, y, 70.0f, 15.0f), juce::Justification::centredLeft, true);
    }

    const juce::Rectangle<float> bar (x, y + 17.0f, barW, 13.0f);
    g.setColour (palette::bar::background);
    g.fillRoundedRectangle (bar, 2.0f);

    // Example: the output bar is 202 − 60 = 142 wide at x = 626, so its 0 dBFS mark lies at 626 +
    // (48 / 54) × 142 ≈ 752.2.
    const float mx = meterPosition (mark, low, high, x, barW);
    const double levels[2] = { level0, level1 };

    for (int k = 0; k < 2; ++k)
    {
        // The two 4-unit bars sit at y + 19 and y + 24, inside the 13-unit background that starts
        // at y + 17.
        const float top = y + 19.0f + 5.0f * (float) k;
        const float vx = meterPosition (levels[k], low, high, x, barW);
        // A bar showing an unassigned channel is drawn at reduced alpha, red part included.
        const auto alpha = source->isChannelUnassigned (k) ? unassignedAlpha : (juce::uint8) 0xff;
        const auto colour = (k == 1 && midSide) ? palette::bar::sideSand : palette::bar::midBlue;

        // The coloured part starts one unit inside the bar and stops at the mark or at the level,
        // whichever comes first.
        const float below = std::min (vx, mx) - (x + 1.0f);
        if (below > 0.0f)
        {
            g.setColour (colour.withAlpha (alpha));
            g.fillRect (x + 1.0f, top, below, 4.0f);
        }

        // The part of a bar above the mark is red.
        if (vx > mx)
        {
            g.setColour (palette::bar::red.withAlpha (alpha));
            g.fillRect (mx, top, vx - mx, 4.0f);
        }
    }

    g.setColour (palette::bar::red.withAlpha ((juce::uint8) 0xd9));
    g.fillRect (mx - 0.5f, y + 14.0f, 1.5f, 16.0f);
    g.setColour (palette::cream.withAlpha ((juce::uint8) 0xcc));
    g.setFont (monoFont (11.5f));
    g.drawText (markText, juce::Rectangle<float> (mx - 45.0f, y, 90.0f, 15.0f), juce::Justification::centred, true);

    g.setColour (palette::bar::edge);
    g.drawRoundedRectangle (bar, 2.0f, 1.0f);

    // The hold reading and its unit use the 55 units to the right of the bar, less a 5-unit gap.
    const float readingX = x + barW + 5.0f, readingW = w - barW - 5.0f;
    g.setColour (holdReadingColour (hold, mark));
    g.setFont (monoFont (14.0f));
    g.drawText (holdReadingText (hold), juce::Rectangle<float> (readingX, y + 11.0f, readingW, 17.0f),
                juce::Justification::centredLeft, true);

    g.setColour (palette::taupe);
    g.setFont (makeUiFont (11.5f, 0.08f));
    g.drawText (unit, juce::Rectangle<float> (readingX, y + 26.0f, readingW, 14.0f), juce::Justification::centredLeft, true);
}

void SystemBar::drawStereoSelector (juce::Graphics& g) const
{
    const bool valid = source->isStereoRoutingValid();
    // With invalid routing, segment 0 reads "MONO" and is always the underlined one, and the other
    // two are drawn dimmer.
    const int mode = valid ? source->stereoMode() : 0;
    const juce::String texts[] = { valid ? "STEREO" : "MONO", "MID", "SIDE" };
    const auto font = makeUiFont (12.5f, 0.12f);
    g.setFont (font);

    float x = selectorX;
    for (int i = 0; i < 3; ++i)
    {
        const juce::Rectangle<float> segment (x, 8.0f, segmentWidths[i], 28.0f);
        x += segmentWidths[i];

        if (i == mode)
        {
            g.setColour (palette::cream);
            // The underline is the text's width plus 2, centred under its segment.
            const float underline = font.getStringWidthFloat (texts[i]) + 2.0f;
            g.fillRect (segment.getCentreX() - underline * 0.5f, 32.0f, underline, 1.5f);
        }
        else
        {
            g.setColour (palette::taupe.withAlpha (valid ? (juce::uint8) 0xcc : (juce::uint8) 0x59));
        }

        g.drawText (texts[i], segment, juce::Justification::centred, true);
    }
}

void SystemBar::drawEconomySwitch (juce::Graphics& g) const
{
    const bool economy = source->isEconomyOn();
    const int samples = source->published().latencySamples;

    g.setColour (hoveredZone == 6 ? hoveredBoxColour() : palette::bar::box);
    g.fillRoundedRectangle (getZoneBounds (6), 3.0f);
    // When economy is on, the outline turns green as well as the label.
    g.setColour (economy ? palette::bar::green.withAlpha ((juce::uint8) 0xcc) : palette::bar::edge);
    g.drawRoundedRectangle (982.5f, 8.5f, 123.0f, 27.0f, 3.0f, 1.0f);

    g.setColour (economy ? palette::bar::green : palette::cream);
    g.setFont (makeUiFont (14.0f, 0.16f));
    g.drawText (economy ? "ECO" : "FULL", juce::Rectangle<float> (991.0f, 8.0f, 50.0f, 28.0f),
                juce::Justification::centredLeft, true);

    g.setColour (palette::cream.withAlpha ((juce::uint8) 0xcc));
    g.setFont (monoFont (12.0f));
    g.drawText (latencyText (samples), juce::Rectangle<float> (1032.0f, 8.0f, 66.0f, 28.0f),
                juce::Justification::centredRight, true);
}

void SystemBar::drawButton (juce::Graphics& g, int zone) const
{
    const auto r = getZoneBounds (zone);
    // Zone 7 is the curve button; any other zone passed in is drawn as the calibration button.
    const bool on = zone == 7 ? curveVisible : calibrationShown;

    // The hover fill takes precedence over the fill for the on state.
    if (hoveredZone == zone)
    {
        g.setColour (palette::bar::edge);
        g.fillRoundedRectangle (r, 4.0f);
    }
    else if (on)
    {
        g.setColour (palette::bar::box);
        g.fillRoundedRectangle (r, 4.0f);
    }

    g.setColour (on ? palette::amber : palette::cream);
    const float cx = r.getCentreX(), cy = r.getCentreY();

    if (zone == 7)
    {
        juce::Path curve;
        curve.startNewSubPath (cx - 10.0f, cy + 4.0f);
        curve.cubicTo (cx - 4.0f, cy + 4.0f, cx - 4.0f, cy - 7.0f, cx, cy - 7.0f);
        curve.cubicTo (cx + 4.0f, cy - 7.0f, cx + 4.0f, cy + 4.0f, cx + 10.0f, cy + 4.0f);
        strokeIcon (g, curve);
        g.fillRect (cx - 11.0f, cy + 7.0f, 22.0f, 1.0f);
        return;
    }

    g.drawRoundedRectangle (cx - 10.0f, cy - 2.0f, 20.0f, 9.0f, 1.5f, 1.4f);

    juce::Path lid;
    // With the calibration panel shown, the lid line is drawn tilted up; otherwise it lies flat
    // across the box.
    if (calibrationShown)
    {
        lid.startNewSubPath (cx - 10.0f, cy - 4.0f);
        lid.lineTo (cx + 8.0f, cy - 10.0f);
    }
    else
    {
        lid.startNewSubPath (cx - 10.0f, cy - 5.0f);
        lid.lineTo (cx + 10.0f, cy - 5.0f);
    }
    strokeIcon (g, lid);
}

} // namespace tarvui
