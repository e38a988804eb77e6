// Sequences of calls as real hosts make them: values set before the first
// block, the host's bypass through a save and a restore, the timer running on a
// thread of its own while the host saves, restores, prepares or releases the
// processor, and a host that waits for its UI thread when it is told something.

#include "processor/StateXmlReader.h"
#include "StateTestSupport.h"
#include "processor/TarvelProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace juce
{
// JUCE's own step of the message loop on Linux: dispatches one pending message.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

using namespace tarvshell;

namespace
{
using stateTest::binaryOfText;
using stateTest::restore;
using stateTest::save;

void processBlock (TarvelProcessor& p, int n = 64)
{
    juce::AudioBuffer<float> buffer (2, n);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

// Drives the processor until a write-back of the held output gain (-5 dB) waits
// for the next timer tick.
void holdOutputGainForWriteBack (TarvelProcessor& p)
{
    p.setParameterValue ("gainLink", 0.0f);
    processBlock (p);
    p.setParameterValue ("gainIn", 3.0f);
    p.setParameterValue ("gainOut", -2.0f);
    p.setParameterValue ("gainLink", 1.0f);
    processBlock (p);
    p.setParameterValue ("gainIn", 6.0f);
    processBlock (p);
    p.setParameterValue ("gainLink", 0.0f);
    processBlock (p);
}

// Drives the processor until its engine runs at a latency the host was not told of.
void changeLatencyUntold (TarvelProcessor& p)
{
    const int told = p.getLatencySamples();
    p.setParameterValue ("economy", 1.0f);
    for (int b = 0; b < 20 && p.getEngine().getLatency() == told; ++b)
        processBlock (p);
}

// A host that hands what the plug-in tells it, on the plug-in's thread, to its
// UI thread and waits for it there, while that thread makes a call of its own
// into the plug-in.
struct HostWaitingForItsUiThread : juce::AudioProcessorListener
{
    enum class Told
    {
        edit,
        latency
    };

    Told told = Told::edit;
    std::function<void()> uiThreadCall;
    std::thread::id pluginThread;
    std::thread uiThread;
    juce::WaitableEvent uiThreadDone;
    bool handedOver = false;
    bool answeredInTime = false;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        if (told == Told::edit)
            handOver();
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (told == Told::latency && details.latencyChanged)
            handOver();
    }

    void handOver()
    {
        if (std::this_thread::get_id() != pluginThread || handedOver)
            return;

        handedOver = true;
        uiThread = std::thread ([this] {
            uiThreadCall();
            uiThreadDone.signal();
        });
        answeredInTime = uiThreadDone.wait (5000);
    }
};

struct HostSequencesTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    TarvelProcessor processor;
};
} // namespace

TEST_F (HostSequencesTest, LinkSwitchedOffBeforeTheFirstBlockKeepsTheHostsOutputGain)
{
    processor.setParameterValue ("gainLink", 0.0f);
    processor.setParameterValue ("gainOut", 6.0f);
    processor.prepareToPlay (48000.0, 64);
    processBlock (processor);

    EXPECT_DOUBLE_EQ (processor.effectiveOutputDb.load(), 6.0);
    EXPECT_FALSE (processor.holdingOutputShown.load());
    processor.timerCallback();
    EXPECT_FLOAT_EQ (processor.getParameterSnapshot().gainOut, 6.0f);
    processBlock (processor);
    EXPECT_DOUBLE_EQ (processor.effectiveOutputDb.load(), 6.0);
}

TEST_F (HostSequencesTest, OutputGainSetBeforeTheFirstBlockIsHeardFromItsFirstSample)
{
    auto firstBlock = [] (bool linked, float gainOutDb) {
        TarvelProcessor p;
        p.setParameterValue ("gainLink", linked ? 1.0f : 0.0f);
        p.setParameterValue ("gainOut", gainOutDb);
        p.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.1f * (float) std::sin (0.13 * i));
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        return buffer;
    };

    const auto loud = firstBlock (false, 6.0f);
    const auto plain = firstBlock (true, 0.0f);
    int compared = 0;
    for (int i = 0; i < 512; ++i)
    {
        if (std::abs (plain.getSample (0, i)) < 1.0e-3f)
            continue;
        EXPECT_NEAR (loud.getSample (0, i) / plain.getSample (0, i), std::pow (10.0, 6.0 / 20.0), 1.0e-3) << i;
        ++compared;
    }
    EXPECT_GT (compared, 100);
}

TEST_F (HostSequencesTest, HostBypassIsSavedAndRestored)
{
    auto* bypass = processor.getBypassParameter();
    bypass->setValueNotifyingHost (1.0f);
    const auto bypassedState = save (processor);
    EXPECT_EQ (juce::AudioProcessor::getXmlFromBinary (bypassedState.getData(), (int) bypassedState.getSize())
                   ->getStringAttribute ("bypass"),
               "1");

    bypass->setValueNotifyingHost (0.0f);
    restore (processor, bypassedState);
    EXPECT_EQ (bypass->getValue(), 1.0f);

    // A state saved before the bypass was part of it plays.
    auto xml = juce::AudioProcessor::getXmlFromBinary (bypassedState.getData(), (int) bypassedState.getSize());
    xml->removeAttribute ("bypass");
    juce::MemoryBlock older;
    juce::AudioProcessor::copyXmlToBinary (*xml, older);
    restore (processor, older);
    EXPECT_EQ (bypass->getValue(), 0.0f);
}

TEST_F (HostSequencesTest, MissingValuesRestoreAsDefaultsWhateverTheInstanceHeld)
{
    TarvelProcessor source;
    source.setParameterValue ("lowBoost", 4.0f);
    source.setParameterValue ("rv1", 800.0f);
    auto xml = juce::AudioProcessor::getXmlFromBinary (save (source).getData(), (int) save (source).getSize());
    xml->removeChildElement (xml->getChildByAttribute ("id", "rv1"), true);
    xml->removeAttribute ("phase");
    xml->removeAttribute ("channelL");
    juce::MemoryBlock partial;
    juce::AudioProcessor::copyXmlToBinary (*xml, partial);

    TarvelProcessor other;
    other.setParameterValue ("rv1", 1500.0f);
    other.setParameterValue ("midLevel", 9.0f);
    other.getParameterState().state.setProperty ("phase", true, nullptr);
    other.setChannels (1, 0);
    other.getBypassParameter()->setValueNotifyingHost (1.0f);

    restore (processor, partial);
    restore (other, partial);

    EXPECT_EQ (save (other), save (processor));
    EXPECT_FLOAT_EQ (other.getParameterSnapshot().lowBoost, 4.0f);
    EXPECT_FLOAT_EQ (other.getParameterSnapshot().rv1, 1200.0f);
    EXPECT_FLOAT_EQ (other.getParameterSnapshot().midLevel, 5.0f);
    EXPECT_FALSE ((bool) other.getParameterState().state["phase"]);
    EXPECT_EQ (other.getChannelL(), 0);
    EXPECT_EQ (other.getBypassParameter()->getValue(), 0.0f);
}

namespace
{
std::string stateText (TarvelProcessor& p)
{
    const auto block = save (p);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize())
        ->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine())
        .toStdString();
}

} // namespace

TEST_F (HostSequencesTest, HostileStatesBeyondTheLimitsAreRefusedAndBelowThemRestored)
{
    TarvelProcessor source;
    source.setParameterValue ("lowBoost", 3.0f);
    const auto text = stateText (source);
    const auto closing = text.rfind ("</");

    auto withExtra = [&] (const std::string& element, int count) {
        std::string t = text;
        std::string extra;
        for (int i = 0; i < count; ++i)
            extra += element;
        t.insert (closing, extra);
        return binaryOfText (t);
    };

    processor.setParameterValue ("midLevel", 8.0f);
    const auto before = save (processor);

    // The state holds 25 elements; 9975 more reach the limit exactly.
    const auto extraElements = StateXmlReader::maxElements - 25;
    for (const auto& [block, accepted] : { std::pair { withExtra ("<x/>", extraElements + 1), false },
                                           std::pair { withExtra ("<PARAM id=\"lowBoost\" value=\"9\"/>", 40000), false },
                                           std::pair { withExtra ("<x a=\"" + std::string (1 << 20, 'a') + "\"/>", 1), false },
                                           std::pair { withExtra ("<x/>", extraElements), true },
                                           std::pair { withExtra ("<PARAM id=\"lowBoost\" value=\"9\"/>", extraElements), true } })
    {
        restore (processor, block);
        if (accepted)
        {
            EXPECT_FLOAT_EQ (processor.getParameterSnapshot().lowBoost, 3.0f) << "the first value of an ID counts";
            EXPECT_EQ (save (processor), save (source));
        }
        else
        {
            EXPECT_EQ (save (processor), before) << "refused, the instance as it was";
        }
        restore (processor, before);
    }
}

TEST_F (HostSequencesTest, TimerOnItsOwnThreadWhileTheHostSavesRestoresAndPrepares)
{
    // Under the thread sanitizer this shows any state shared without order
    // between the timer and the host's calls.
    TarvelProcessor source;
    source.setParameterValue ("gainLink", 0.0f);
    source.setParameterValue ("gainOut", 3.0f);
    const auto unlinked = save (source);
    const auto fresh = save (processor);

    processor.prepareToPlay (48000.0, 64);
    std::atomic<bool> running { true };
    std::thread timer ([&] {
        while (running.load())
        {
            processor.timerCallback();
            processor.updateCalibration();             // as the timer does before the engine publishes
            processor.getParameterState().copyState(); // as the parameter state's own timer flushes
        }
    });

    for (int round = 0; round < 40; ++round)
    {
        processor.setParameterValue ("economy", (float) (round % 2));
        processor.prepareToPlay (round % 3 == 0 ? 96000.0 : 48000.0, 64);
        restore (processor, round % 2 == 0 ? unlinked : fresh);
        processor.setParameterValue ("gainLink", 1.0f);
        processBlock (processor);
        processor.setParameterValue ("gainLink", 0.0f);
        processBlock (processor); // a release: the timer writes the held gain back
        save (processor);
    }

    running.store (false);
    timer.join();

    restore (processor, unlinked);
    processor.timerCallback();
    EXPECT_FLOAT_EQ (processor.getParameterSnapshot().gainOut, 3.0f);
    EXPECT_EQ (processor.getLatencySamples(), processor.getEngine().getLatency());
}

TEST_F (HostSequencesTest, AHostWaitingForItsUiThreadWhenToldSomethingIsNeverKeptWaiting)
{
    // The state holds the output gain that is being written back: the host's
    // restore leaves that parameter alone while its notification runs.
    TarvelProcessor source;
    source.setParameterValue ("gainOut", -5.0f);
    const auto state = save (source);

    const struct
    {
        const char* name;
        HostWaitingForItsUiThread::Told told;
        bool restores; // else prepares
    } cases[] = {
        { "gain write-back, UI thread restoring", HostWaitingForItsUiThread::Told::edit, true },
        { "gain write-back, UI thread preparing", HostWaitingForItsUiThread::Told::edit, false },
        { "latency, UI thread restoring", HostWaitingForItsUiThread::Told::latency, true },
        { "latency, UI thread preparing", HostWaitingForItsUiThread::Told::latency, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TarvelProcessor p;
        p.prepareToPlay (48000.0, 64);
        if (c.told == HostWaitingForItsUiThread::Told::edit)
            holdOutputGainForWriteBack (p);
        else
            changeLatencyUntold (p);

        HostWaitingForItsUiThread host;
        host.told = c.told;
        host.uiThreadCall = [&p, &state, restores = c.restores] {
            if (restores)
                restore (p, state);
            else
                p.prepareToPlay (48000.0, 64);
        };
        p.addListener (&host);

        std::thread pluginsMessageThread ([&] {
            host.pluginThread = std::this_thread::get_id();
            p.timerCallback();
        });
        pluginsMessageThread.join();
        if (host.uiThread.joinable())
            host.uiThread.join();
        p.removeListener (&host);

        EXPECT_TRUE (host.handedOver);
        EXPECT_TRUE (host.answeredInTime) << "the UI thread's call waited for the plug-in's timer";
    }
}

TEST (ProcessorLifetimeTest, ReleasedWhileItsTimerCallbackRunsItWaitsForTheCallback)
{
    // A host that releases the component before it terminates the controller:
    // the processor goes on the host's thread, without the message manager's
    // lock, while its timer callback runs on the plug-in's message thread.
    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = std::make_unique<TarvelProcessor>();
    processor->prepareToPlay (48000.0, 64);
    changeLatencyUntold (*processor);

    struct SlowToAnswer : juce::AudioProcessorListener
    {
        juce::WaitableEvent told;
        std::atomic<bool> answered { false };

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override
        {
            told.signal();
            juce::Thread::sleep (300);
            answered.store (true);
        }
    } host;
    processor->addListener (&host);

    auto* callbackTarget = processor.get();
    std::thread pluginsMessageThread ([callbackTarget] { callbackTarget->timerCallback(); });

    ASSERT_TRUE (host.told.wait (10000));
    processor.reset();
    EXPECT_TRUE (host.answered.load()) << "the processor was freed under its running callback";
    pluginsMessageThread.join();
}

TEST (ProcessorLifetimeTest, ReleasedOffTheMessageThreadItsTimerStaysCallableUntilTheMessageThreadMovesOn)
{
    // JUCE's timer thread lets its lock go before it calls the timer it picked
    // (juce_Timer.cpp, callTimers): a host thread may release the processor in
    // between, and the call still comes, on the message thread. It must reach
    // a live object that no longer reaches the freed processor.
    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = std::make_unique<TarvelProcessor>();
    processor->prepareToPlay (48000.0, 64);
    juce::Timer& picked = processor->getTicker();

    std::thread hostThread ([&processor] { processor.reset(); });
    hostThread.join();

    picked.timerCallback();
    EXPECT_FALSE (picked.isTimerRunning());

    // The message thread moves on and deletes it.
    for (int i = 0; i < 16 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}
