// Checks of the numbers that cross between the host and the plug-in: the saved
// state and the value texts in a host that runs under a decimal-comma locale,
// and parameter values that are not numbers at all.

#include "CommaLocale.h"
#include "HostChecks.h"

#include <cmath>
#include <iostream>
#include <limits>

namespace
{
void playBlock (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
}

juce::AudioBuffer<float> toneBlock()
{
    juce::AudioBuffer<float> buffer (2, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (c, i, 0.1f * (float) std::sin (0.05 * i + c));
    return buffer;
}

// A valid value away from the parameter's default, fractional for most.
float validValue (const juce::AudioProcessorParameter& parameter)
{
    return parameter.getDefaultValue() < 0.5f ? 0.83f : 0.17f;
}

// A host that follows its user's language in a German session (Qt and GTK
// hosts call setlocale (LC_ALL, "")) saves and restores, shows and reads back.
void checkCommaLocale (HostContext& host)
{
    auto source = host.createInstance();
    auto restored = host.createInstance();
    if (! host.expect (source != nullptr && restored != nullptr, "instances created"))
        return;

    for (auto* p : pluginParameters (*source))
        p->setValueNotifyingHost (validValue (*p));
    const auto shownInC = shownValues (*source);

    const commaLocale::ClassicOnExit classicOnExit;
    const auto outcome = commaLocale::install();
    if (outcome == commaLocale::Outcome::notBuilt)
    {
        std::cout << "  skipped: " << commaLocale::notBuiltMessage() << std::endl;
        return;
    }
    if (! host.expect (outcome == commaLocale::Outcome::installed, "the build tree's de_DE.UTF-8 locale is set"))
        return;

    const auto original = hostStateOf (*source);
    auto xml = pluginStateXml (componentState (original));
    if (! host.expect (xml != nullptr, "state holds the plug-in's XML"))
        return;
    xml->setAttribute ("gainLinkOffset", "2.5");
    restoreHostState (*restored, withComponentState (original, componentFromXml (*xml)));

    host.expect (shownValues (*restored) == shownInC,
                 "every parameter restores: " + shownValues (*restored).joinIntoString (" | "));
    const auto saved = pluginStateXml (componentState (hostStateOf (*restored)));
    host.expect (saved != nullptr && saved->getStringAttribute ("gainLinkOffset") == "2.5",
                 "the link offset is saved again as 2.5");

    // Typed back as shown, every value lands where it was.
    for (auto* p : pluginParameters (*restored))
    {
        const auto shown = p->getCurrentValueAsText();
        p->setValueNotifyingHost (p->getValueForText (shown));
        host.expect (p->getCurrentValueAsText() == shown, p->getName (100) + " typed back as " + shown);
    }
}

// A host that sends a NaN for a parameter, to the controller and the
// processor as JUCE's hosting does: the plug-in keeps the value in force,
// shows it, saves it and plays it, and hands it back to the host's copy.
// (An infinity sent to the controller reaches the plug-in as an end of the
// range: JUCE's VST3 wrapper limits the controller's values to 0..1 before it
// hands them over; see checkInfinityAtTheController.)
void checkNonFiniteValues (HostContext& host)
{
    const float nonFinite[] = { std::numeric_limits<float>::quiet_NaN() };

    auto instance = host.createInstance();
    auto reference = host.createInstance();
    if (! host.expect (instance != nullptr && reference != nullptr && prepareInstance (*instance, 48000.0, 512)
                           && prepareInstance (*reference, 48000.0, 512),
                       "instances prepared"))
        return;

    const auto parameters = pluginParameters (*instance);
    const auto referenceParameters = pluginParameters (*reference);
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* p = parameters[i];
        const float valid = validValue (*p);
        p->setValueNotifyingHost (valid);
        referenceParameters[i]->setValueNotifyingHost (valid);
        auto first = toneBlock(), referenceFirst = toneBlock();
        playBlock (*instance, first);
        playBlock (*reference, referenceFirst);
        const auto shown = p->getText (valid, 100);

        for (const float bad : nonFinite)
        {
            p->setValueNotifyingHost (bad);
            auto played = toneBlock();
            auto wanted = toneBlock();
            playBlock (*instance, played); // changes reach the plug-in with a block
            playBlock (*reference, wanted);

            const auto what = p->getName (100) + " given " + juce::String (bad);
            host.expect (p->getText (bad, 100) == shown, what + " shows " + p->getText (bad, 100));
            // The two instances take their calibration from their own timers,
            // so they agree in level, not sample for sample.
            const double levelDb = 20.0 * std::log10 (played.getRMSLevel (0, 0, 512) / wanted.getRMSLevel (0, 0, 512));
            host.expect (std::isfinite (levelDb) && std::abs (levelDb) < 3.0,
                         what + " plays at the last valid value's level (" + juce::String (levelDb, 1) + " dB)");
        }
    }

    // The controller's copy, which the host reads back, holds the value in force again.
    pumpMessages (300);
    for (int i = 0; i < parameters.size(); ++i)
        host.expect (std::isfinite (parameters[i]->getValue())
                         && parameters[i]->getText (parameters[i]->getValue(), 100) == referenceParameters[i]->getCurrentValueAsText(),
                     parameters[i]->getName (100) + " reads back " + juce::String (parameters[i]->getValue())
                         + " at the host, not its value in force");

    const auto saved = pluginStateXml (componentState (hostStateOf (*instance)));
    const auto text = saved != nullptr ? saved->toString().toLowerCase() : juce::String();
    host.expect (text.isNotEmpty() && ! text.contains ("nan") && ! text.contains ("inf"), "the saved state holds numbers only");
    host.expect (saved != nullptr && saved->isEquivalentTo (pluginStateXml (componentState (hostStateOf (*reference))).get(), false),
                 "the saved state is that of the valid values");
}

// What the docs say happens to an infinity at the controller: JUCE's wrapper
// limits it to the range's end before the parameter sees it, so it is taken.
void checkInfinityAtTheController (HostContext& host)
{
    auto instance = host.createInstance();
    if (! host.expect (instance != nullptr && prepareInstance (*instance, 48000.0, 512), "instance prepared"))
        return;

    auto* midLevel = findParameter (*instance, "Mid Level");
    if (! host.expect (midLevel != nullptr, "Mid Level found"))
        return;

    midLevel->setValueNotifyingHost (std::numeric_limits<float>::infinity());
    auto block = toneBlock();
    playBlock (*instance, block);
    pumpMessages (300);

    const auto saved = pluginStateXml (componentState (hostStateOf (*instance)));
    const auto* stored = saved != nullptr ? saved->getChildByAttribute ("id", "midLevel") : nullptr;
    host.expect (stored != nullptr && stored->getStringAttribute ("value") == "10.0",
                 "+inf on Mid Level is taken as 10 and saved, saved as "
                     + (stored != nullptr ? stored->getStringAttribute ("value") : juce::String ("nothing")));
}
} // namespace

std::vector<HostCheck> numberHostChecks()
{
    return {
        { "comma locale", checkCommaLocale },
        { "non-finite parameter values", checkNonFiniteValues },
        { "infinity at the controller", checkInfinityAtTheController },
    };
}
