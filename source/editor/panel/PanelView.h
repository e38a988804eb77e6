#pragma once

#include "editor/panel/ControlBinding.h"
#include "editor/panel/ControlValues.h"
#include "editor/assets/ImageBank.h"
#include "editor/panel/PanelReadouts.h"
#include "editor/panel/PanelViewSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace tarvshell
{
class TarvelProcessor;
}

namespace tarvui
{

// One panel of the unit, drawn from the shared image bank and placed by its layout:
// panel 0 is the front panel (list "front"), panel 1 the calibration panel (list
// "calib"). Its controls are bound to the processor's parameters, which it reads
// through a PanelViewSource; mouse work on them
// goes to the host inside change gestures. The panel repaints by polling every 33 ms.
//
// Panel coordinates are layout coordinates shifted right by the 40-pixel left rack ear.
// Message thread only.
class PanelView : public juce::Component,
                  private juce::Timer
{
public:
    PanelView (tarvshell::TarvelProcessor& processor, ImageBank& bank, int panelIndex);
    PanelView (std::unique_ptr<PanelViewSource> source, ImageBank& bank, int panelIndex);
    ~PanelView() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

    // The 33 ms poll: ends an expired FACTORY confirmation and repaints what changed.
    void timerCallback() override;

    // Called by a click on a zone (the editor toggles the calibration panel).
    std::function<void()> onHood;
    // Called by a click on the logo (the editor shows the information overlay).
    std::function<void()> onLogo;

    // The calibration readouts that the editor pushes; the calibration panel draws them.
    PanelReadouts readouts;

    // Remakes the bindings when the image bank reloaded since they were made; ends a
    // knob drag's gesture first. Call before reading `getBindings`.
    void refreshBindings();

    const std::vector<ControlBinding>& getBindings() const noexcept { return bindings; }

    // The smallest integer rectangle around the first element of this panel's list with
    // that id, in panel pixels; empty when the list has none.
    juce::Rectangle<int> getElementBounds (const juce::String& id) const;

    // The front-panel lamp: its frame (1 lit, 0 dark) and its overload glow (0..1).
    void setLamp (int frame, float glow);

    bool isLinkedGainOut (const ControlBinding& binding) const;
    float displayValue (const ControlBinding& binding) const;
    int currentStep (const ControlBinding& binding) const;
    ControlBinding* findGainInControl();

    // Sets a control's parameter from a normalised value, inside the open gesture or as
    // a complete gesture. A linked output knob moves the input gain instead.
    void setControlValue (ControlBinding& binding, float value, bool partOfGesture);

    // The first binding with an area that holds the point, and which of its areas.
    ControlBinding* findControlAt (juce::Point<float> point, int* area = nullptr);

    // The frame of a layer's strip that the panel shows for an element.
    int frameIndex (const LayoutElement& element, const SpriteLayer& layer) const;

    // The frames of every bound layer, behind the economy flag.
    juce::String visualStateKey() const;

    int getPanelIndex() const noexcept { return panelIndex; }
    int getLampFrame() const noexcept { return lampFrame; }
    float getLampGlow() const noexcept { return lampGlow; }
    bool isFactoryPending() const noexcept { return factory.deadline > 0.0; }
    bool isCalibrateButtonPressed() const noexcept { return buttonPressed; }
    const ControlBinding* getDragControl() const noexcept { return dragControl; }
    const ControlBinding* getGestureControl() const noexcept { return gestureControl; }

private:
    void bindControls();
    const std::vector<LayoutElement>& elements() const;
    const ControlBinding* bindingOf (const LayoutElement& element) const;
    juce::String shownFrames (const ControlBinding& binding) const;
    std::vector<juce::String> controlStates() const;
    juce::String valueBoxText (const ControlBinding& binding) const;
    bool valueBoxDimmed (const ControlBinding& binding) const;
    bool economyOn() const;
    void endDragGesture();
    void repaintButtons();

    bool clickScaleMark (juce::Point<float> position);
    void clickOutsideControls (juce::Point<float> position);
    void showHostMenu (const ControlBinding& binding, const juce::MouseEvent& e);
    void pressControl (ControlBinding& binding, int area, juce::Point<float> position);
    void toggleSwitch (ControlBinding& binding);
    void pressFactory (ControlBinding& binding);
    void pressCalibrate (ControlBinding& binding);

    void paintSprites (juce::Graphics& g, float scale);
    void paintValueBoxes (juce::Graphics& g);
    void paintTestPoints (juce::Graphics& g, float scale);
    void paintInformation (juce::Graphics& g);
    void paintButtons (juce::Graphics& g);
    void paintEconomyVeil (juce::Graphics& g);

    ControlBinding* gestureControl = nullptr;
    int boundRevision = -1;
    std::unique_ptr<PanelViewSource> source;
    ImageBank& bank;
    int panelIndex = 0;
    std::vector<ControlBinding> bindings;
    // For each element of this panel's list, the index of its binding, or -1.
    std::vector<int> bindingOfElement;
    // Every sprite layer of this panel's list, in drawing order.
    struct PlacedLayer
    {
        const LayoutElement* element;
        SpriteLayer layer;
    };
    std::vector<PlacedLayer> placedLayers;
    int lampFrame = 1;
    float lampGlow = 0.0f;
    // What the last poll saw: the economy flag (which dims the whole panel) and, for
    // each binding, its frames and a trimmer's value text.
    bool shownEconomy = false;
    std::vector<juce::String> shownStates;
    ControlBinding* dragControl = nullptr;
    float dragValue = 0.0f;
    SteppedDrag steppedDrag;
    juce::Point<float> lastMousePosition;
    bool buttonPressed = false;
    FactoryConfirmation factory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelView)
};

} // namespace tarvui
