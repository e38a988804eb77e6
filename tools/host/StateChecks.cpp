// Checks of the saved state as a host stores and hands it back: exact round
// trips, every property kept, and damaged projects that must neither crash the
// host nor change the plug-in.

#include "HostChecks.h"

#include <cmath>
#include <cstring>
#include <random>

namespace
{
// The plug-in's own bytes inside a component state: without the trailer that
// JUCE's VST3 wrapper appends.
juce::MemoryBlock pluginBytes (const juce::MemoryBlock& component)
{
    // Blocks shorter than the 8-byte header read below give an empty block.
    if (component.getSize() < 8)
        return {};
    const auto* data = static_cast<const char*> (component.getData());
    std::uint32_t length = 0;
    // Bytes 4 to 7 hold the length of the XML text; the first four bytes are not examined.
    std::memcpy (&length, data + 4, 4);
    // Keeps the 8-byte header, the text and one byte more, capped at the block's size: a length of
    // 100 in a 1000-byte state keeps 109 bytes, and a length past the end keeps the whole block.
    const size_t size = std::min<size_t> (component.getSize(), 8 + (size_t) length + 1);
    return juce::MemoryBlock (data, size);
}

void checkExactRoundTrip (HostContext& host)
{
    auto first = host.createInstance();
    if (! host.expect (first != nullptr, "instance created"))
        return;

    // Gives each parameter a distinct value: 0.29, 0.42, 0.55 and so on, wrapping at 1, so the
    // seventh (i = 6) gets 0.07.
    int i = 0;
    for (auto* p : pluginParameters (*first))
        p->setValueNotifyingHost (std::fmod (0.29f + 0.13f * (float) i++, 1.0f));

    // Properties the host cannot reach go in through the state itself.
    const auto original = hostStateOf (*first);
    auto xml = pluginStateXml (componentState (original));
    if (! host.expect (xml != nullptr, "state holds the plug-in's XML"))
        return;
    // Each value is stored as its string, so the comparisons below are of attribute text, and a
    // value written back in another form fails even if it means the same number.
    const std::pair<const char*, juce::var> properties[] = {
        { "curveRange", 6 },
        { "curveVisible", true },
        { "analyzer", false },
        { "curveEdit", true },
        { "phase", true },
        { "channelL", 1 },
        { "channelR", 0 },
        { "stereoMode", 2 },
        { "gainLinkOffset", -3.5 },
    };
    for (const auto& [name, value] : properties)
        xml->setAttribute (name, value.toString());
    // The rest of the first instance's host state goes along, which is why every parameter of the
    // second instance is later compared with the first's.
    const auto edited = withComponentState (original, componentFromXml (*xml));

    auto second = host.createInstance();
    if (! host.expect (second != nullptr, "second instance created"))
        return;
    // The second instance never had its parameters touched, so everything it shows comes from this
    // restore.
    restoreHostState (*second, edited);
    const auto saved = hostStateOf (*second);
    auto savedXml = pluginStateXml (componentState (saved));
    if (! host.expect (savedXml != nullptr, "second instance saves"))
        return;
    // Each property is compared as text against the edited XML, not against the values in the
    // table above.
    for (const auto& [name, value] : properties)
        host.expect (savedXml->getStringAttribute (name) == xml->getStringAttribute (name),
                     juce::String (name) + " survives: " + savedXml->getStringAttribute (name));
    host.expect (savedXml->getIntAttribute ("circuitRevision") == 1, "circuit revision saved");
    // Compares the displayed text of every plug-in parameter, with the Bypass and Program
    // parameters that pluginParameters leaves out.
    host.expect (shownValues (*second) == shownValues (*first), "every parameter survives");

    // Save, restore into a fresh instance, save again: the same bytes.
    auto third = host.createInstance();
    if (! host.expect (third != nullptr, "third instance created"))
        return;
    // Restores what the second instance saved, not the edited state, so this tests whether a save
    // after a restore reproduces itself.
    restoreHostState (*third, saved);
    const auto again = hostStateOf (*third);
    // Only the plug-in's bytes are compared, so differences in the wrapper's trailer do not count.
    host.expect (pluginBytes (componentState (again)) == pluginBytes (componentState (saved)),
                 "state saved after a restore is byte for byte the restored one");
    // componentFromXml's output is compared with the trimmed bytes directly, so the edited XML
    // must come back with the same attributes, order and formatting.
    host.expect (pluginBytes (componentState (saved)) == componentFromXml (*xml), "the edited state came back unchanged");
}

void checkDamagedStates (HostContext& host)
{
    auto instance = host.createInstance();
    // Prepared at 48 kHz with 512-sample blocks, the block size processed later in this check.
    if (! host.expect (instance != nullptr && prepareInstance (*instance, 48000.0, 512), "instance prepared"))
        return;

    // A different start and step from the round-trip check: 0.41, 0.58, 0.75, 0.92, then 0.09
    // after wrapping.
    int i = 0;
    for (auto* p : pluginParameters (*instance))
        p->setValueNotifyingHost (std::fmod (0.41f + 0.17f * (float) i++, 1.0f));
    const auto good = hostStateOf (*instance);
    const auto component = componentState (good);
    // Reference copies for the lambda below: the trimmed plug-in bytes and the displayed values
    // before any damage.
    const auto ownBytes = pluginBytes (component);
    const auto before = shownValues (*instance);

    // Each bad restore must leave both what the host shows and what the plug-in would save exactly
    // as before; the label goes into both messages.
    auto unchanged = [&] (const juce::String& what) {
        host.expect (shownValues (*instance) == before, what + " changes nothing");
        host.expect (pluginBytes (componentState (hostStateOf (*instance))) == ownBytes, what + " leaves the saved state alone");
    };

    // Empty, truncated and foreign component states.
    restoreHostState (*instance, withComponentState (good, {}));
    unchanged ("an empty state");
    // 1 and 7 stop short of the 8-byte header, 8 holds the header alone and 9 one byte of text;
    // half and 30 bytes short cut the XML itself. Each cut comes from the trimmed plug-in bytes,
    // so no trailer follows it.
    for (size_t length : { (size_t) 1, (size_t) 7, (size_t) 8, (size_t) 9, ownBytes.getSize() / 2, ownBytes.getSize() - 30 })
    {
        restoreHostState (*instance, withComponentState (good, juce::MemoryBlock (ownBytes.getData(), length)));
        unchanged ("a state cut to " + juce::String ((int) length) + " bytes");
    }
    // A different root tag carrying an attribute name the plug-in uses must still leave the
    // instance unchanged.
    juce::XmlElement foreign ("SomeOtherPlugin");
    foreign.setAttribute ("channelL", 5);
    restoreHostState (*instance, withComponentState (good, componentFromXml (foreign)));
    unchanged ("another plug-in's state");

    // A wrapper trailer whose size field is damaged: the trailer is the last
    // 8-byte size followed by the wrapper's magic text.
    const char* magic = "JUCEPrivateData";
    const size_t magicLength = std::strlen (magic);
    // The component must be longer than the plug-in bytes plus the magic text and an 8-byte size,
    // or there is no trailer to damage and this part is skipped.
    if (host.expect (component.getSize() > ownBytes.getSize() + magicLength + 8, "the wrapper appends its trailer"))
    {
        // The size sits just before the 15-character magic at the end: in a 1000-byte component it
        // occupies bytes 977 to 984.
        const size_t sizeAt = component.getSize() - magicLength - 8;
        // Sizes too small, plausible, equal to the plug-in's own length, far beyond the block, the
        // largest 64-bit value and the largest signed 32-bit value.
        for (const std::uint64_t damagedSize : { (std::uint64_t) 5, (std::uint64_t) 40, (std::uint64_t) ownBytes.getSize(),
                                                 (std::uint64_t) 1 << 40, ~(std::uint64_t) 0, (std::uint64_t) 0x7fffffff })
        {
            // Each size is written into a fresh copy, so only one field is damaged per restore.
            juce::MemoryBlock damaged (component);
            std::memcpy (static_cast<char*> (damaged.getData()) + sizeAt, &damagedSize, 8);
            restoreHostState (*instance, withComponentState (good, damaged));
            // Only returning from the restore is required here; the content is checked after the
            // good state is restored below.
            host.expect (true, "survived");
        }
        restoreHostState (*instance, good);
        unchanged ("a state with a damaged trailer, then the good one,");
    }

    // Random damage: never a crash, and afterwards every value is one of its own.
    std::mt19937 random (4242);
    // The generator has a constant seed, so the 300 trials damage the same bytes on every run and
    // a failure repeats.
    for (int trial = 0; trial < 300; ++trial)
    {
        // Each trial starts from an intact copy, so damage does not pile up across trials, though
        // the instance keeps whatever the last accepted state set.
        juce::MemoryBlock damaged (component);
        auto* bytes = static_cast<unsigned char*> (damaged.getData());
        // One to six overwrites at random positions over the whole component, trailer included; a
        // position may be hit twice or receive its old value.
        for (int f = 0, flips = 1 + (int) (random() % 6); f < flips; ++f)
            bytes[random() % damaged.getSize()] = (unsigned char) (random() % 256);
        restoreHostState (*instance, withComponentState (good, damaged));
    }
    // Values are only required to be finite and within 0 to 1, not to match the earlier ones.
    for (auto* p : pluginParameters (*instance))
    {
        const float v = p->getValue();
        host.expect (std::isfinite (v) && v >= 0.0f && v <= 1.0f, p->getName (100) + " holds a valid value after damaged states");
    }

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    bool finite = true;
    // Twenty 512-sample blocks of a 0.1-amplitude sine stepping 0.03 radians per sample; the phase
    // runs on across blocks through b * 512 + s.
    for (int b = 0; b < 20; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 512; ++s)
                buffer.setSample (c, s, 0.1f * (float) std::sin (0.03 * (b * 512 + s)));
        instance->processBlock (buffer, midi);
        // One non-finite sample in any block fails the whole expectation.
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 512; ++s)
                finite = finite && std::isfinite (buffer.getSample (c, s));
    }
    host.expect (finite, "audio stays finite after damaged states");

    // After all the damage the good state must bring back the exact values and bytes captured
    // before it.
    restoreHostState (*instance, good);
    unchanged ("the good state after damaged ones");
}

void playBlock (juce::AudioPluginInstance& instance)
{
    // One silent stereo block of 512 samples; its output is discarded.
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
}

// The host's bypass switch goes through a save and a restore, as Steinberg's
// validator drives it: on, save, off, restore, and the switch reads on again,
// in the controller and in the plug-in's own saved state.
void checkBypassPersistence (HostContext& host)
{
    auto instance = host.createInstance();
    if (! host.expect (instance != nullptr && prepareInstance (*instance, 48000.0, 512), "instance prepared"))
        return;
    // The hosted instance's bypass switch, the one pluginParameters leaves out of the plug-in's
    // own list.
    auto* bypass = instance->getBypassParameter();
    if (! host.expect (bypass != nullptr, "the plug-in has a bypass parameter"))
        return;

    // Every change goes through a processed block and a message pump, so the save and restore
    // below see it settled.
    auto setBypass = [&] (float value) {
        bypass->setValueNotifyingHost (value);
        playBlock (*instance); // parameter changes reach the processor with a block
        pumpMessages (50);
    };

    setBypass (1.0f);
    const auto bypassed = hostStateOf (*instance);
    auto xml = pluginStateXml (componentState (bypassed));
    if (! host.expect (xml != nullptr, "state holds the plug-in's XML"))
        return;
    // Compared as text, so the plug-in must write the bypass as "1".
    host.expect (xml->getStringAttribute ("bypass") == "1", "the saved state holds the bypass: " + xml->getStringAttribute ("bypass"));

    // Switched off first, so reading on after the restore can only come from the restored state.
    setBypass (0.0f);
    restoreHostState (*instance, bypassed);
    pumpMessages (50);
    // Read as a switch: 0.5 or above counts as on.
    host.expect (bypass->getValue() >= 0.5f, "bypass on again after the restore");
    auto again = pluginStateXml (componentState (hostStateOf (*instance)));
    host.expect (again != nullptr && again->getStringAttribute ("bypass") == "1", "the plug-in holds the restored bypass");

    // A state saved before the bypass was part of it plays.
    xml->removeAttribute ("bypass");
    const auto older = withComponentState (bypassed, componentFromXml (*xml));
    // Switched on first, so reading off afterwards shows the restore set it rather than leaving
    // the current value.
    setBypass (1.0f);
    restoreHostState (*instance, older);
    pumpMessages (50);
    host.expect (bypass->getValue() < 0.5f, "an older state without the bypass restores it off");
}

// A state that lacks parameters and properties gives them their defaults, so
// the same state restores to the same instance whatever the instance held.
void checkStateMissingParameters (HostContext& host)
{
    auto source = host.createInstance();
    auto other = host.createInstance();
    auto fresh = host.createInstance();
    // source supplies the state, other is scrambled before the restore, and fresh is never touched
    // so its values serve as the defaults.
    if (! host.expect (source != nullptr && other != nullptr && fresh != nullptr, "instances created"))
        return;

    // Values away from their defaults; RV1 Q1 Bias is later removed from the state, so source must
    // lose its 800 on the restore.
    setParameterText (*source, "Low Boost", "4.0");
    setParameterText (*source, "RV1 Q1 Bias", "800");
    const auto original = hostStateOf (*source);
    auto xml = pluginStateXml (componentState (original));
    if (! host.expect (xml != nullptr, "state holds the plug-in's XML"))
        return;
    // Parameters are removed as child elements matched by their id attribute, properties as
    // attributes of the root.
    for (auto* id : { "rv1", "midLevel", "gainLink" })
        xml->removeChildElement (xml->getChildByAttribute ("id", id), true);
    for (auto* name : { "phase", "channelL", "stereoMode" })
        xml->removeAttribute (name);
    const auto partial = withComponentState (original, componentFromXml (*xml));

    int i = 0;
    // Scrambles other: 0.23, 0.42, 0.61, 0.80, 0.99, then 0.18.
    for (auto* p : pluginParameters (*other))
        p->setValueNotifyingHost (std::fmod (0.23f + 0.19f * (float) i++, 1.0f));

    // The same partial state goes into source, holding 800, and into other, holding scrambled
    // values; anything kept from before the restore would make them differ.
    restoreHostState (*source, partial);
    restoreHostState (*other, partial);
    host.expect (shownValues (*other) == shownValues (*source), "the same state gives the same parameters");
    for (auto* name : { "RV1 Q1 Bias", "Mid Level", "Gain Link" })
    {
        // Each is compared by displayed text with the untouched instance.
        auto* restored = findParameter (*other, name);
        auto* initial = findParameter (*fresh, name);
        host.expect (restored != nullptr && initial != nullptr
                         && restored->getCurrentValueAsText() == initial->getCurrentValueAsText(),
                     juce::String (name) + " absent from the state restores as its default");
    }
    host.expect (findParameter (*other, "Low Boost")->getCurrentValueAsText() == "4.0", "present values restore");

    const auto savedSource = pluginStateXml (componentState (hostStateOf (*source)));
    const auto savedOther = pluginStateXml (componentState (hostStateOf (*other)));
    // Passing false requires the attributes in the same order as well.
    host.expect (savedSource != nullptr && savedOther != nullptr && savedOther->isEquivalentTo (savedSource.get(), false),
                 "both instances save the same state");
    // The -5 fallback makes an absent channelL fail, so it must be written and read back as 0;
    // phase must read false.
    host.expect (savedOther != nullptr && savedOther->getIntAttribute ("channelL", -5) == 0
                     && ! savedOther->getBoolAttribute ("phase"),
                 "absent properties restore as a new instance's");
}
// A host that switches the gain link off and sets the output gain before the
// first block hears that gain from the start, and the plug-in's timer leaves
// "Output Gain" where the host put it.
void checkGainSetBeforeTheFirstBlock (HostContext& host)
{
    // With linkOff the link is switched off and the gain set before prepareInstance, so no block
    // has run when the value arrives; any failure returns null.
    auto firstBlock = [&] (bool linkOff) -> std::unique_ptr<juce::AudioPluginInstance> {
        auto instance = host.createInstance();
        if (instance == nullptr)
            return {};
        if (linkOff)
        {
            setParameterText (*instance, "Gain Link", "Off");
            setParameterText (*instance, "Output Gain", "6.0 dB");
        }
        if (! prepareInstance (*instance, 48000.0, 512))
            return {};
        return instance;
    };

    auto loud = firstBlock (true);
    auto plain = firstBlock (false);
    if (! host.expect (loud != nullptr && plain != nullptr, "instances prepared"))
        return;

    // Both instances get the same input: a 0.1-amplitude sine stepping 0.13 radians per sample on
    // both channels.
    juce::AudioBuffer<float> a (2, 512), b (2, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            a.setSample (c, i, 0.1f * (float) std::sin (0.13 * i));
    b.makeCopyOf (a);
    juce::MidiBuffer midi;
    loud->processBlock (a, midi);
    plain->processBlock (b, midi);

    double worst = 0.0;
    // Only channel 0 is checked, and plain output samples of 0.001 or less are skipped to avoid
    // dividing by values near zero; 6 dB is a ratio of about 1.9953.
    for (int i = 0; i < 512; ++i)
        if (std::abs (b.getSample (0, i)) > 1.0e-3f)
            worst = std::max (worst, std::abs (a.getSample (0, i) / b.getSample (0, i) - std::pow (10.0, 6.0 / 20.0)));
    host.expect (worst < 1.0e-3, "the first block is 6 dB louder (worst ratio error " + juce::String (worst) + ")");

    // Four more blocks with 120 ms pumps between them let the timer fire several times; it must
    // not overwrite the host's value.
    for (int block = 0; block < 4; ++block)
    {
        loud->processBlock (a, midi);
        pumpMessages (120); // the plug-in's 100 ms timer runs
    }
    const auto shown = findParameter (*loud, "Output Gain")->getCurrentValueAsText();
    // Either text form counts, with or without the plus sign.
    host.expect (shown == "+6.0 dB" || shown == "6.0 dB", "Output Gain still reads the host's value: " + shown);
}
} // namespace

std::vector<HostCheck> stateHostChecks()
{
    // Each name is what the test host prints and what its filter argument is matched against as a
    // substring.
    return {
        { "state exact round trip", checkExactRoundTrip },
        { "damaged states", checkDamagedStates },
        { "bypass persistence", checkBypassPersistence },
        { "state missing parameters", checkStateMissingParameters },
        { "gain set before the first block", checkGainSetBeforeTheFirstBlock },
    };
}
