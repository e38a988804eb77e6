#pragma once

#include "editor/assets/EmbeddedFiles.h"
#include "editor/layout/LayoutReader.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace panelTest
{

// The embedded layout, read once.
inline const tarvui::PanelLayout& embeddedLayout()
{
    static const tarvui::PanelLayout layout = [] {
        tarvui::PanelLayout read;
        int size = 0;
        const char* data = tarvui::findEmbeddedFile ("disposition-pro-figee.json", size);
        juce::StringArray problems;
        tarvui::readLayoutFile (read, juce::String::fromUTF8 (data, size), problems);
        return read;
    }();
    return layout;
}

// An element of the embedded layout (list 0 front, 1 calib); fails the test when absent.
inline const tarvui::LayoutElement& element (int list, const char* id)
{
    const auto* found = tarvui::findLayoutElement (embeddedLayout(), list, id);
    EXPECT_NE (found, nullptr) << id;
    static const tarvui::LayoutElement none;
    return found != nullptr ? *found : none;
}

inline juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// A mouse event on a component at a point in its own coordinates.
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
                                 juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                             now, position, now, clicks, false);
}

// What the host hears: "begin id", "set id", "end id", in order.
class HostLog : public juce::AudioProcessorListener
{
public:
    std::vector<std::string> events;

    void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float) override { add ("set", p, index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* p, int index) override { add ("begin", p, index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* p, int index) override { add ("end", p, index); }

    // The events without the repeated "set" of one parameter in a row.
    std::vector<std::string> collapsed() const
    {
        std::vector<std::string> out;

        for (const auto& e : events)
            if (out.empty() || out.back() != e || e.rfind ("set", 0) != 0)
                out.push_back (e);

        return out;
    }

private:
    void add (const char* what, juce::AudioProcessor* p, int index)
    {
        std::string id = "?";

        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p->getParameters()[index]))
            id = withId->paramID.toStdString();

        events.push_back (std::string (what) + " " + id);
    }
};

} // namespace panelTest
