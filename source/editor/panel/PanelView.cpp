/*
 * Draws one panel of the unit from the shared image bank and turns mouse work on its controls into
 * parameter changes. bindControls walks the panel's layout list once. It records every sprite
 * layer in drawing order, and it builds a ControlBinding (parameter, attachment, kind, steps, hit
 * rectangle) for the first element of each control id; bindingOfElement maps each element's
 * position back to its binding. paint, the timer and the press, drag, double-click and wheel
 * handlers all call refreshBindings first, so the bindings are remade after the bank reloads. The
 * timer compares a per-binding string of frames and value text with the last poll and repaints
 * only the rectangles that changed. A drag opens one host gesture, which mouseUp, a new press, a
 * rebind or destruction closes.
 */
#include "editor/panel/PanelView.h"

#include "editor/panel/CalibrationReadoutText.h"
#include "editor/panel/ControlGeometry.h"
#include "editor/layout/ControlTable.h"
#include "editor/layout/ElementSprites.h"
#include "editor/assets/Fonts.h"
#include "editor/layout/LayoutReader.h"
#include "editor/Palette.h"
#include "editor/panel/TestPointBar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace tarvui
{

namespace
{
// High-resolution millisecond clock, shared by the FACTORY confirmation and the button blink so
// both read one time base.
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// Cap on the rectangles in paintSprites' covered list: once it is reached, no more opaque cores
// are added, so each containsRectangle test stays bounded.
constexpr int maxCoverRectangles = 128;

// Layout to panel coordinates: only x moves, by panelEarWidth, so an element at x 100 lands at 100
// + panelEarWidth.
juce::Rectangle<float> elementRect (const LayoutElement& element)
{
    return { element.x + panelEarWidth, element.y, element.w, element.h };
}
} // namespace

PanelView::PanelView (std::unique_ptr<PanelViewSource> viewSource, ImageBank& bankToUse, int index)
    : source (std::move (viewSource)), bank (bankToUse), panelIndex (index)
{
    // Every query below reads through source, so a null source is a precondition.
    jassert (source != nullptr);
    // paint honours this by always covering its bounds, with the background image or the window
    // colour.
    setOpaque (true);
    // Bound before the timer starts, so the first poll has shownStates to compare against.
    bindControls();
    // Polls about 30 times a second, in milliseconds.
    startTimer (33);
}

PanelView::~PanelView()
{
    // Stopped first so no poll runs while the bindings are being torn down.
    stopTimer();

    // A panel that goes while a knob is held must not leave the host inside a gesture.
    if (dragControl != nullptr)
        endDragGesture();

    // Bindings and their attachments are dropped here in the destructor body, before any member is
    // destroyed.
    shownStates.clear();
    bindings.clear();
    onHood = nullptr;
    onLogo = nullptr;
}

const std::vector<LayoutElement>& PanelView::elements() const
{
    // Any index other than 0 selects the calibration list.
    return panelIndex == 0 ? bank.layout.front : bank.layout.calib;
}

void PanelView::bindControls()
{
    // Both pointers target entries of bindings, which is cleared just below, so they are nulled
    // first.
    gestureControl = nullptr;
    dragControl = nullptr;
    bindings.clear();
    bindingOfElement.clear();
    placedLayers.clear();
    // Stored so refreshBindings skips rebinding until the bank's revision changes.
    boundRevision = bank.revision;

    auto& state = source->parameterState();
    const auto& list = elements();
    // Every element starts at -1; only bound controls overwrite their slot.
    bindingOfElement.assign (list.size(), -1);
    // One flag per controlTable entry, indexed by the spec's offset in the table, marking ids
    // already bound.
    std::array<bool, numControls> bound {};

    for (const auto& element : list)
    {
        // Every element contributes its layers, control or not, so placedLayers keeps the list's
        // drawing order.
        for (auto& layer : spriteLayers (element))
            placedLayers.push_back ({ &element, std::move (layer) });

        if (! isControlType (element))
            continue;

        // An id missing from the control table leaves the element drawn but unbound.
        const auto* spec = findControlSpec (element.id);

        // A control whose id came earlier in the list is drawn but not bound: the
        // layout reader reports the repeated id, and the parameter keeps one control.
        if (spec == nullptr || std::exchange (bound[(size_t) (spec - controlTable.data())], true))
            continue;

        ControlBinding binding;
        binding.element = &element;

        // A spec without a parameter id still gets a binding, with no parameter or attachment, so
        // it can be hit and drawn as a control.
        if (spec->parameterId != nullptr)
        {
            binding.parameter = state.getParameter (spec->parameterId);

            // An id the parameter state does not know drops the control entirely, leaving its slot
            // at -1.
            if (binding.parameter == nullptr)
                continue;

            // The change callback is empty: the panel reads values when it polls and paints, and
            // uses the attachment only to send values and gestures.
            binding.attachment = std::make_unique<juce::ParameterAttachment> (
                *binding.parameter, [] (float) {}, nullptr);
        }

        binding.kind = controlKindOf (element, binding.parameter);
        binding.steps = controlStepsOf (element, binding.parameter);
        binding.hitRect = bindingHitRect (element);
        // The slot comes from pointer arithmetic, so element must be a reference into list itself,
        // as the range-for gives.
        bindingOfElement[(size_t) (&element - list.data())] = (int) bindings.size();
        bindings.push_back (std::move (binding));
    }

    // Seeds the timer's comparison, so the first poll repaints only what changed after binding.
    shownEconomy = economyOn();
    shownStates = controlStates();
}

void PanelView::refreshBindings()
{
    // One integer comparison while the bank is unchanged, cheap enough for the top of every event.
    if (bank.revision == boundRevision)
        return;

    // bindControls destroys the bindings that the gesture pointers target, so the gesture is
    // closed while they are still valid.
    if (dragControl != nullptr)
        endDragGesture();

    bindControls();
    repaint();
}

void PanelView::endDragGesture()
{
    // gestureControl holds the binding whose attachment began the gesture, which is the input gain
    // during a linked output drag; dragControl is the fallback.
    auto* holder = gestureControl != nullptr ? gestureControl : dragControl;

    if (holder != nullptr && holder->parameter != nullptr)
        holder->parameter->endChangeGesture();

    gestureControl = nullptr;
    dragControl = nullptr;
}

const ControlBinding* PanelView::bindingOf (const LayoutElement& element) const
{
    const auto& list = elements();

    // Only elements of this panel's list, as bound, have a binding.
    if (list.empty() || &element < list.data() || &element >= list.data() + list.size())
        return nullptr;

    // The element's offset in the list indexes bindingOfElement, which bindControls sized to the
    // same list.
    const auto index = bindingOfElement[(size_t) (&element - list.data())];
    return index >= 0 ? &bindings[(size_t) index] : nullptr;
}

bool PanelView::economyOn() const
{
    return source->parameterSnapshot().economy;
}

juce::Rectangle<int> PanelView::getElementBounds (const juce::String& id) const
{
    // Converted to panel pixels and rounded outward, so a fractional element lies wholly inside
    // the result.
    if (const auto* element = findLayoutElement (bank.layout, panelIndex, id))
        return elementRect (*element).getSmallestIntegerContainer();

    return {};
}

bool PanelView::isLinkedGainOut (const ControlBinding& binding) const
{
    // The linked paths in setControlValue, pressControl and mouseDoubleClick all hinge on this
    // test.
    return binding.element->id == "gain_out" && source->parameterSnapshot().gainLink;
}

float PanelView::displayValue (const ControlBinding& binding) const
{
    // A control without a parameter is drawn at its lowest position.
    if (binding.parameter == nullptr)
        return 0.0f;

    if (binding.element->id == "gain_out")
    {
        // While the link moves the output gain, or the processor holds it after a
        // release, the knob shows the gain in force rather than its parameter.
        const auto published = source->published();

        if (source->parameterSnapshot().gainLink || published.gainWriteBackPending || published.holdingOutputShown)
        {
            const auto& range = binding.parameter->getNormalisableRange();
            // The gain in force is snapped to a legal value before normalising, so the knob lands
            // where the parameter itself could stand.
            return range.convertTo0to1 (range.snapToLegalValue ((float) published.effectiveOutputDb));
        }
    }

    return binding.parameter->getValue();
}

int PanelView::currentStep (const ControlBinding& binding) const
{
    // Controls without a parameter report step 0.
    return binding.parameter != nullptr ? parameterStep (*binding.parameter) : 0;
}

ControlBinding* PanelView::findGainInControl()
{
    // Linear scan; gives the first gain_in binding of this panel, or null when the panel has none.
    for (auto& binding : bindings)
        if (binding.element->id == "gain_in")
            return &binding;

    return nullptr;
}

void PanelView::setControlValue (ControlBinding& binding, float value, bool partOfGesture)
{
    // std::clamp passes NaN through unchanged, so NaN is dropped before clamping.
    if (std::isnan (value))
        return;

    value = std::clamp (value, 0.0f, 1.0f);

    // partOfGesture needs a gesture already begun, as pressControl does before a drag.
    auto send = [partOfGesture] (juce::ParameterAttachment& attachment, float real) {
        if (partOfGesture)
            attachment.setValueAsPartOfGesture (real);
        else
            attachment.setValueAsCompleteGesture (real);
    };

    if (isLinkedGainOut (binding))
    {
        // With the link on, the output gain in force is the offset minus the input
        // gain: moving the input gain the other way sets the output the knob asks for.
        auto* gainIn = findGainInControl();

        if (gainIn == nullptr || gainIn->attachment == nullptr || binding.parameter == nullptr)
            return;

        const auto& outRange = binding.parameter->getNormalisableRange();
        // The requested output is converted to real units and snapped; linkedInputGain then
        // derives the input gain from the link offset and that output, within the input gain's
        // range.
        const float out = outRange.snapToLegalValue (outRange.convertFrom0to1 (value));
        send (*gainIn->attachment,
              linkedInputGain (source->published().linkOffsetDb, out, gainIn->parameter->getNormalisableRange()));
        return;
    }

    // A binding without an attachment has nothing to send to.
    if (binding.attachment == nullptr)
        return;

    const auto& range = binding.parameter->getNormalisableRange();
    // Attachments take real values, so the normalised value is converted back; with a linear 0..10
    // range, 0.25 sends 2.5, snapped to a legal value.
    send (*binding.attachment, range.snapToLegalValue (range.convertFrom0to1 (value)));
}

int PanelView::frameIndex (const LayoutElement& element, const SpriteLayer& layer) const
{
    // The lamp's frame comes from setLamp, not from a parameter.
    if (element.type == "lamp")
        return lampFrame;

    const auto* binding = bindingOf (element);

    // Unbound elements and bindings without a parameter use the frame the layout gives.
    if (binding == nullptr || binding->parameter == nullptr)
        return layoutFrameIndex (element, layer);

    // Only continuous controls pass displayValue, which differs from the parameter for a linked or
    // held output gain; other kinds draw from the raw value and current step.
    const float shown = binding->kind == ControlKind::continuous ? displayValue (*binding) : 0.0f;
    return boundFrameIndex (element, layer, binding->kind, binding->steps, shown, binding->parameter->getValue(),
                            currentStep (*binding));
}

juce::String PanelView::visualStateKey() const
{
    // The economy flag leads, so keys with equal frames still differ when economy changes.
    juce::String key (economyOn() ? "1|" : "0|");

    for (const auto& binding : bindings)
        key << shownFrames (binding);

    return key;
}

juce::String PanelView::shownFrames (const ControlBinding& binding) const
{
    juce::String frames;

    // One index per sprite layer, each followed by a comma, such as "4,0," for a two-layer
    // control.
    for (const auto& layer : spriteLayers (*binding.element))
        frames << frameIndex (*binding.element, layer) << ",";

    return frames;
}

std::vector<juce::String> PanelView::controlStates() const
{
    std::vector<juce::String> states;
    states.reserve (bindings.size());

    for (const auto& binding : bindings)
    {
        auto state = shownFrames (binding);

        // Trimmers append their text and a dimmed mark, so a changed readout or colour repaints
        // the control even when no frame moved.
        if (const auto text = valueBoxText (binding); text.isNotEmpty())
            state << "|" << text << (valueBoxDimmed (binding) ? "-" : "+");

        states.push_back (state);
    }

    return states;
}

juce::String PanelView::valueBoxText (const ControlBinding& binding) const
{
    // Only trimmer-style controls with a parameter have a value box; the empty string makes
    // controlStates skip the rest.
    if (binding.element->style != "trimmer" || binding.parameter == nullptr)
        return {};

    const auto& range = binding.parameter->getNormalisableRange();
    // The value is clamped before conversion, so an out-of-range parameter value still maps to a
    // legal real value.
    const float real = range.snapToLegalValue (range.convertFrom0to1 (std::clamp (binding.parameter->getValue(), 0.0f, 1.0f)));
    return trimmerValueText (binding.element->id, real);
}

bool PanelView::valueBoxDimmed (const ControlBinding& binding) const
{
    // The iron box is dimmed while the snapshot's ferOn is off.
    return binding.element->id == "iron" && ! source->parameterSnapshot().ferOn;
}

void PanelView::setLamp (int frame, float glow)
{
    // A NaN glow counts as dark.
    glow = std::isnan (glow) ? 0.0f : std::clamp (glow, 0.0f, 1.0f);

    // At an unchanged frame, a glow change under 0.004 causes no repaint.
    if (frame == lampFrame && std::abs (glow - lampGlow) < 0.004f)
        return;

    lampFrame = frame;
    lampGlow = glow;

    // Only the lamp's hit area is repainted; a panel without a lamp element just stores the
    // values.
    if (const auto* lamp = findLayoutElement (bank.layout, panelIndex, "lamp"))
        repaint (controlHitRect (*lamp));
}

void PanelView::timerCallback()
{
    // Rebinding first makes the comparison below index the current bindings.
    refreshBindings();

    // When poll reports a change, only the FACTORY button is repainted.
    if (factory.poll (nowMs()))
        for (const auto& binding : bindings)
            if (binding.element->id == "factory")
            {
                repaint (binding.hitRect);
                break;
            }

    // Only the controls whose pictures or value texts changed are repainted, so a
    // moving knob costs its own rectangle.
    const bool economy = economyOn();
    auto states = controlStates();

    // An economy change alters the veil, so the whole panel is repainted.
    if (economy != shownEconomy)
        repaint();
    else
        for (size_t i = 0; i < bindings.size(); ++i)
            if (i >= shownStates.size() || states[i] != shownStates[i])
                repaint (bindings[i].hitRect);

    shownEconomy = economy;
    shownStates = std::move (states);
}

void PanelView::paint (juce::Graphics& g)
{
    refreshBindings();

    // Physical pixel scale, floored at 0.25 so the sizes derived from it stay usable.
    const float scale = std::max (0.25f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // The bank gets the scale before any image is fetched for this paint.
    bank.setDisplayScale (scale);

    const auto background = bank.getPanelImage (panelIndex, scale);

    // An opaque component must cover itself even when its picture is missing.
    if (background.isValid())
        g.drawImage (background, getLocalBounds().toFloat());
    else
        g.fillAll (palette::windowBackground);

    paintSprites (g, scale);

    // Value boxes, test-point meters and information rows exist only on the calibration panel.
    if (panelIndex == 1)
    {
        paintValueBoxes (g);
        paintTestPoints (g, scale);
        paintInformation (g);
    }

    // Buttons are drawn after the sprites, so their fill covers whatever lies under them.
    paintButtons (g);

    // The veil comes last, so it also dims buttons and readouts inside its frames.
    if (panelIndex == 1 && economyOn())
        paintEconomyVeil (g);
}

void PanelView::paintSprites (juce::Graphics& g, float scale)
{
    // Drawn in physical pixels: each frame is made at the side it is shown and lands
    // on whole pixels, so drawing it copies its pixels.
    juce::Graphics::ScopedSaveState physical (g);
    // After scaling by 1/scale one unit is one physical pixel, and the clip bounds below are in
    // physical pixels too.
    g.addTransform (juce::AffineTransform::scale (1.0f / scale));
    const auto clip = g.getClipBounds();

    struct Shown
    {
        const PlacedLayer* placed;
        juce::Image frame;
        juce::Rectangle<int> area;
        size_t coresAbove; // the first coresAbove of cores belong to layers over it
    };

    // From the top down: a layer is fetched, and so scaled, only where the dirty area
    // shows it and the opaque cores of the layers over it do not hide it.
    std::vector<Shown> shown;
    juce::RectangleList<int> covered;
    std::vector<juce::Rectangle<int>> cores;

    // Reverse iteration walks the layers from top to bottom.
    for (auto it = placedLayers.rbegin(); it != placedLayers.rend(); ++it)
    {
        const auto& layer = it->layer;
        // The side in physical pixels, at least 1; size 40 at scale 1.5 gives 60, and a centre x
        // of 100 then gives a left edge of 150 - 30 = 120.
        const int side = std::max (nearestInt (scale * layer.size), 1);
        const juce::Rectangle<int> area (nearestInt (scale * layer.x - (float) side / 2.0f),
                                         nearestInt (scale * layer.y - (float) side / 2.0f), side, side);
        const auto visible = area.getIntersection (clip);

        // Skipped when it lies outside the dirty area or is already hidden by cores of the layers
        // above.
        if (visible.isEmpty() || covered.containsRectangle (visible))
            continue;

        auto frame = bank.getFrame (layer.file, frameIndex (*it->element, layer), side);

        // A missing frame is neither drawn nor counted as covering.
        if (! frame.isValid())
            continue;

        // coresAbove is taken before this layer adds its own cores, so it counts only cores from
        // layers above.
        shown.push_back ({ &*it, frame, area, cores.size() });

        // Only a frame drawn at its own size hides what is under it. The cores of the
        // topmost layers are enough to find most hidden ones; more would cost every
        // layer below a longer search.
        if (frame.getWidth() == side && covered.getNumRectangles() < maxCoverRectangles)
            for (auto core : opaqueCore (frame))
            {
                // Cores come in frame coordinates and move to the layer's place.
                core.translate (area.getX(), area.getY());

                // A core already inside covered adds nothing, so it stays out of cores.
                if (! covered.containsRectangle (core))
                {
                    cores.push_back (core);
                    covered.add (core);
                }
            }
    }

    // Drawn bottom to top, the reverse of the search order.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
    {
        // Each layer's clip exclusions are undone before the next layer is drawn.
        juce::Graphics::ScopedSaveState saved (g);

        // Pixels under an opaque core above are painted over whole: they are not drawn.
        for (size_t i = 0; i < it->coresAbove; ++i)
            if (cores[i].intersects (it->area))
                g.excludeClipRegion (cores[i]);

        const auto& placed = *it->placed;
        g.drawImage (it->frame, it->area.toFloat());

        if (placed.element->type == "lamp" && lampGlow > 0.0f)
        {
            // Frame 3 of the lamp's strip is laid over it at the glow's opacity, still clipped by
            // the cores above.
            const auto glow = bank.getFrame (placed.layer.file, 3, it->area.getWidth());

            if (glow.isValid())
            {
                g.setOpacity (lampGlow);
                g.drawImage (glow, it->area.toFloat());
            }
        }
    }
}

void PanelView::paintValueBoxes (juce::Graphics& g)
{
    g.setFont (monoFont (13.0f));

    for (const auto& binding : bindings)
    {
        const auto& element = *binding.element;

        if (element.style != "trimmer" || binding.parameter == nullptr)
            continue;

        g.setColour (valueBoxDimmed (binding) ? palette::taupe : palette::cream);
        g.drawText (forMonoFont (valueBoxText (binding)), valueBoxArea (element), juce::Justification::centred, true);
    }
}

void PanelView::paintTestPoints (juce::Graphics& g, float scale)
{
    // The tp element places the meters; without it none are drawn.
    const auto* meters = findLayoutElement (bank.layout, panelIndex, "tp");

    if (meters == nullptr)
        return;

    const auto layout = testPointMeterLayout (*meters);
    const float top = layout.top;
    const float height = layout.barHeight;
    const float width = TestPointMeterLayout::barWidth;
    // The bar image is made at its physical pixel size for this scale.
    const int pixelWidth = nearestInt (scale * width);
    const int pixelHeight = nearestInt (scale * height);

    // Three test points, each with its scale, bar, outline and readout.
    for (int i = 0; i < 3; ++i)
    {
        const auto index = (size_t) i;
        const float cx = layout.centres[index];
        const float bx = layout.barLeft (i);

        g.setColour (palette::panel::tick);

        // Ticks every 4 V from 0 to 24 V, seven rows.
        for (int v = 0; v <= 24; v += 4)
            g.fillRect (juce::Rectangle<float> (cx - 24.0f, layout.rowOfVolts ((float) v) - 0.5f, 5.0f, 1.0f));

        g.setColour (palette::taupe);
        g.setFont (monoFont (9.5f));

        // Only the 24 label carries the unit.
        for (int v = 0; v <= 24; v += 4)
            g.drawText (juce::String (v) + (v == 24 ? " V" : ""),
                        juce::Rectangle<float> (cx - 56.0f, layout.rowOfVolts ((float) v) - 6.0f, 30.0f, 12.0f),
                        juce::Justification::centredRight, true);

        // A zero height skips the bar and its clip, keeping only the outline and readout.
        if (height > 0.0f)
        {
            // The swing shows only with valid data outside economy mode and with max not below min
            // by 1 or more: min 5 with max 4.5 shows, with max 3.9 it does not.
            const bool show = readouts.swingValid && ! readouts.economy
                              && readouts.swingMax[index] > readouts.swingMin[index] - 1.0f;
            const auto bar = renderTestPointBar (pixelWidth, pixelHeight, readouts, i, show,
                                                 readouts.swingMin[index], readouts.swingMax[index]);

            juce::Graphics::ScopedSaveState saved (g);
            juce::Path tube;
            tube.addRoundedRectangle (bx, top, width, height, 5.0f);
            // Clipping to the rounded tube gives the bar and sheen its corners.
            g.reduceClipRegion (tube);

            if (bar.isValid())
                g.drawImage (bar, { bx, top, width, height });

            // A faint sheen fades from alpha 0.07 at bx + 2 to nothing at bx + 8, across a 6-pixel
            // strip.
            g.setGradientFill (juce::ColourGradient (palette::panel::meterSheen.withAlpha (0.07f), bx + 2.0f, top,
                                                     palette::panel::meterSheen.withAlpha (0.0f), bx + 8.0f, top, false));
            g.fillRect (juce::Rectangle<float> (bx + 2.0f, top, 6.0f, height));
        }

        g.setColour (palette::panel::meterOutline);
        // Inset half a pixel so a 1-pixel stroke sits on whole pixels; the height is kept from
        // going negative.
        g.drawRoundedRectangle (bx + 0.5f, top + 0.5f, width - 1.0f, std::max (0.0f, height - 1.0f), 5.0f, 1.0f);

        g.setColour (palette::cream);
        g.setFont (monoFont (13.0f));
        // Readout shown with one decimal place.
        g.drawText (juce::String (readouts.testPointVolts[index], 1) + " V", layout.valueArea (i),
                    juce::Justification::centred, true);
    }
}

void PanelView::paintInformation (juce::Graphics& g)
{
    // The f_cal frame anchors the information rows; without it none are drawn.
    const auto* frame = findLayoutElement (bank.layout, panelIndex, "f_cal");

    if (frame == nullptr)
        return;

    const auto rows = informationRows (readouts);

    // Four rows are read from informationRows, each a label and a value in its own colour.
    for (int k = 0; k < 4; ++k)
    {
        const auto& row = rows[(size_t) k];

        g.setColour (palette::taupe);
        g.setFont (makeUiFont (11.5f, 0.12f));
        g.drawText (row.label, informationLabelArea (*frame, k), juce::Justification::centredLeft, true);

        g.setColour (row.valueColour);
        g.setFont (monoFont (14.5f));
        g.drawText (forMonoFont (row.value), informationValueArea (*frame, k), juce::Justification::centredLeft, true);
    }
}

void PanelView::paintButtons (juce::Graphics& g)
{
    // One time for all buttons, so every blink test in one paint agrees.
    const double now = nowMs();

    for (const auto& binding : bindings)
    {
        if (binding.kind != ControlKind::button)
            continue;

        const auto& element = *binding.element;
        const auto area = elementRect (element);
        const bool pending = element.id == "factory" && factory.isPending (now);
        // Blinks with a 500 ms period, bright for the first 300 ms: now 1250 gives 250, bright;
        // 1380 gives 380, dim.
        const bool bright = pending && std::fmod (now, 500.0) < 300.0;
        // The pressed look belongs only to calibrate; pressCalibrate sets it and mouseUp clears
        // it.
        const bool pressed = element.id == "calibrate" && buttonPressed;

        g.setColour (pending || pressed ? palette::controls::buttonPressed : palette::controls::buttonFill);
        g.fillRoundedRectangle (area, 3.0f);

        // Outline inset half a pixel, with width and height kept from going negative.
        const juce::Rectangle<float> edge (area.getX() + 0.5f, area.getY() + 0.5f,
                                           std::max (0.0f, area.getWidth() - 1.0f), std::max (0.0f, area.getHeight() - 1.0f));
        const auto red = palette::panel::confirmation.withAlpha (bright ? 1.0f : 0.35f);

        if (pending)
        {
            g.setColour (red);
            g.drawRoundedRectangle (edge, 3.0f, 1.5f);
        }
        else
        {
            g.setColour (pressed ? palette::cream : palette::controls::buttonOutline);
            g.drawRoundedRectangle (edge, 3.0f, 1.0f);
        }

        g.setFont (makeUiFont (12.5f, 0.16f));
        g.setColour (pending ? red : palette::cream);
        // A pending FACTORY button reads CONFIRM? instead of its label; the text sits one pixel
        // right.
        g.drawText (pending ? juce::String ("CONFIRM?") : element.text, area.withX (area.getX() + 1.0f),
                    juce::Justification::centred, true);
    }
}

void PanelView::paintEconomyVeil (juce::Graphics& g)
{
    // The stages that economy mode does not model are dimmed over everything else.
    g.setColour (palette::panel::economyVeil.withAlpha (palette::panel::economyVeilAlpha));

    // Four frames are veiled; any of them missing from the layout is skipped.
    for (const char* id : { "f_stage1", "f_stage2", "f_tp", "f_iron" })
        if (const auto* frame = findLayoutElement (bank.layout, panelIndex, id))
            g.fillRoundedRectangle (elementRect (*frame), 4.0f);
}

ControlBinding* PanelView::findControlAt (juce::Point<float> point, int* area)
{
    for (auto& binding : bindings)
    {
        // A negative result is a miss; otherwise it is the area number that pressControl uses to
        // pick a trio position.
        const int hit = controlAreaAt (*binding.element, point);

        if (hit >= 0)
        {
            if (area != nullptr)
                *area = hit;

            // In list order, so the first binding wins where areas overlap.
            return &binding;
        }
    }

    return nullptr;
}

void PanelView::mouseDown (const juce::MouseEvent& e)
{
    refreshBindings();

    const bool rightButton = e.mods.isRightButtonDown();

    // Scale marks take a left click before the control search, since they overlap the knob's area.
    if (! rightButton && clickScaleMark (e.position))
        return;

    int area = 0;
    auto* binding = findControlAt (e.position, &area);

    if (binding == nullptr)
    {
        // A right click outside any control does nothing.
        if (! rightButton)
            clickOutsideControls (e.position);

        return;
    }

    // Right click asks the host for its parameter menu; left click acts by control kind.
    if (rightButton)
        showHostMenu (*binding, e);
    else
        pressControl (*binding, area, e.position);
}

bool PanelView::clickScaleMark (juce::Point<float> position)
{
    // The engraved marks of a selector lie partly inside its knob's circle; a click
    // on one selects that position before the knob sees it.
    for (auto& binding : bindings)
    {
        // Only stepped chicken-style selectors with two or more positions have marks.
        if (binding.kind != ControlKind::stepped || binding.element->style != "chicken" || binding.steps < 2)
            continue;

        const int chosen = scaleMarkAt (*binding.element, binding.steps, position);

        if (chosen < 0)
            continue;

        // A click on the mark already selected still takes the click but sends nothing.
        if (chosen != currentStep (binding) && binding.attachment != nullptr)
            binding.attachment->setValueAsCompleteGesture ((float) chosen);

        return true;
    }

    return false;
}

void PanelView::clickOutsideControls (juce::Point<float> position)
{
    if (const auto* logo = findLayoutElement (bank.layout, panelIndex, "logo"))
    {
        // The logo is tested before the zones, so a logo inside a zone fires only onLogo; either
        // callback may be empty.
        if (logoContains (*logo, position))
        {
            if (onLogo)
                onLogo();

            return;
        }
    }

    for (const auto& zone : zoneRects (bank.layout, panelIndex))
    {
        if (areaContains (zone, position))
        {
            if (onHood)
                onHood();

            return;
        }
    }
}

void PanelView::showHostMenu (const ControlBinding& binding, const juce::MouseEvent& e)
{
    if (binding.parameter == nullptr)
        return;

    // The host context comes from the enclosing AudioProcessorEditor; outside one no menu is
    // shown.
    auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>();

    if (editor == nullptr)
        return;

    if (auto* context = editor->getHostContext())
        if (auto menu = context->getContextMenuForParameter (binding.parameter))
            menu->showNativeMenu (editor->getLocalPoint (this, e.getPosition()));
}

void PanelView::pressControl (ControlBinding& binding, int area, juce::Point<float> position)
{
    switch (binding.kind)
    {
        case ControlKind::continuous:
        case ControlKind::stepped:
        {
            if (binding.parameter == nullptr)
                return;

            // A drag whose mouse up never came still holds its gesture open.
            if (dragControl != nullptr)
                endDragGesture();

            dragControl = &binding;
            // Starting from the shown value makes a linked output knob move from where it is
            // drawn, not from its parameter.
            dragValue = displayValue (binding);
            // A stepped drag starts at the current step with no movement accumulated.
            steppedDrag = { currentStep (binding), 0.0f };
            lastMousePosition = position;

            auto* holder = &binding;

            // A linked output knob sends its values to the input gain, so the gesture is begun on
            // that parameter.
            if (isLinkedGainOut (binding))
                if (auto* gainIn = findGainInControl())
                    holder = gainIn;

            gestureControl = holder;

            if (holder->attachment != nullptr)
                holder->attachment->beginGesture();

            return;
        }

        case ControlKind::twoPosition:
            toggleSwitch (binding);
            return;

        case ControlKind::trio:
        {
            // The hit area number picks the position, clamped to the control's steps.
            const int chosen = clampPosition (area, binding.steps);

            if (chosen != currentStep (binding) && binding.attachment != nullptr)
                binding.attachment->setValueAsCompleteGesture ((float) chosen);

            return;
        }

        case ControlKind::button:
            // Any button other than factory acts as calibrate.
            if (binding.element->id == "factory")
                pressFactory (binding);
            else
                pressCalibrate (binding);

            return;
    }
}

void PanelView::toggleSwitch (ControlBinding& binding)
{
    if (binding.parameter == nullptr || binding.attachment == nullptr)
        return;

    // Above 0.5 normalised counts as on; the toggle then sends the other end.
    const bool on = binding.parameter->getValue() > 0.5f;

    // Releasing the link hands the output gain it had set over to "gainOut" first.
    if (binding.element->id == "link" && on)
        for (auto& other : bindings)
            if (other.element->id == "gain_out" && other.attachment != nullptr)
                other.attachment->setValueAsCompleteGesture ((float) source->published().effectiveOutputDb);

    binding.attachment->setValueAsCompleteGesture (on ? 0.0f : 1.0f);
}

void PanelView::pressFactory (ControlBinding& binding)
{
    // The reset runs only when factory.click returns true; either way the button is repainted to
    // show the confirmation state.
    if (factory.click (nowMs()))
        source->resetFactorySettings();

    repaint (binding.hitRect);
}

void PanelView::pressCalibrate (ControlBinding& binding)
{
    // The pressed look is set and queued for repaint before autoCalibrate runs.
    buttonPressed = true;
    repaint (binding.hitRect);

    source->autoCalibrate();
}

void PanelView::mouseDrag (const juce::MouseEvent& e)
{
    refreshBindings();

    // Only a drag begun by pressControl on a continuous or stepped control moves anything.
    if (dragControl == nullptr)
        return;

    // Movement since the previous event in panel pixels, positive downwards.
    const float dy = e.position.y - lastMousePosition.y;
    lastMousePosition = e.position;

    if (dragControl->kind == ControlKind::continuous)
    {
        // dragValue carries the running value from event to event instead of rereading the
        // parameter.
        dragValue = draggedValue (dragValue, dy, e.mods.isCtrlDown());
        setControlValue (*dragControl, dragValue, true);
    }
    else if (dragControl->kind == ControlKind::stepped)
    {
        // steppedDrag accumulates the movement into a step within steps; only a changed step is
        // sent.
        steppedDrag.move (dy, dragControl->steps);

        if (steppedDrag.step != currentStep (*dragControl) && dragControl->attachment != nullptr)
            dragControl->attachment->setValueAsPartOfGesture ((float) steppedDrag.step);
    }
}

void PanelView::mouseUp (const juce::MouseEvent&)
{
    // Mouse up ends any drag gesture and releases the calibrate button's pressed look.
    if (dragControl != nullptr)
        endDragGesture();

    if (buttonPressed)
    {
        buttonPressed = false;
        repaintButtons();
    }
}

void PanelView::repaintButtons()
{
    for (const auto& binding : bindings)
        if (binding.kind == ControlKind::button)
            repaint (binding.hitRect);
}

void PanelView::mouseDoubleClick (const juce::MouseEvent& e)
{
    refreshBindings();

    auto* binding = findControlAt (e.position);

    if (binding == nullptr || binding->parameter == nullptr)
        return;

    if (isLinkedGainOut (*binding))
    {
        // A linked output knob resets through setControlValue, so the input gain moves to give the
        // default output.
        setControlValue (*binding, binding->parameter->getDefaultValue(), false);
        return;
    }

    // Only continuous and stepped controls reset; the normalised default is converted to a real
    // value for the attachment.
    if ((binding->kind == ControlKind::continuous || binding->kind == ControlKind::stepped) && binding->attachment != nullptr)
        binding->attachment->setValueAsCompleteGesture (binding->parameter->convertFrom0to1 (binding->parameter->getDefaultValue()));
}

void PanelView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    refreshBindings();

    auto* binding = findControlAt (e.position);
    const float movement = wheel.deltaY;

    // Wheel movements under 1e-6 in size, and NaN, which fails the comparison, are ignored.
    if (binding == nullptr || binding->parameter == nullptr || ! (std::abs (movement) >= 1.0e-6f))
        return;

    if (binding->kind == ControlKind::continuous)
    {
        // Continuous controls move from the shown value, each wheel event a complete gesture.
        setControlValue (*binding, wheeledValue (displayValue (*binding), movement, e.mods.isCtrlDown()), false);
    }
    else if (binding->kind == ControlKind::stepped)
    {
        // Stepped controls move by whole steps within steps; an unchanged step sends nothing.
        const int chosen = wheeledStep (currentStep (*binding), movement, binding->steps);

        if (chosen != currentStep (*binding) && binding->attachment != nullptr)
            binding->attachment->setValueAsCompleteGesture ((float) chosen);
    }
}

} // namespace tarvui
