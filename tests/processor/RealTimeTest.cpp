// The audio callback must neither allocate nor lock: a session of blocks with
// every kind of change between them, counting allocations and mutex locks.

#include "AllocationCounter.h"
#include "processor/TarvelProcessor.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <random>

using namespace tarvshell;

// A sanitizer intercepts pthread_mutex_lock itself and must keep seeing every
// lock: the counter steps aside there, as the allocation counter does.
#if ! TARVEL_SANITIZER_BUILD
namespace
{
using MutexLock = int (*) (pthread_mutex_t*);
const MutexLock realMutexLock = reinterpret_cast<MutexLock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));

thread_local bool onAudioThread = false;
thread_local long locks = 0;
} // namespace

// Counts the mutex locks taken on a thread while it is marked as the audio thread.
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (onAudioThread)
        ++locks;
    if (realMutexLock != nullptr)
        return realMutexLock (mutex);

    // Only while the lookup itself runs, before main.
    int result;
    while ((result = pthread_mutex_trylock (mutex)) == EBUSY)
    {
    }
    return result;
}
#else
namespace
{
thread_local bool onAudioThread = false;
thread_local long locks = 0;
} // namespace
#endif

namespace
{
struct RealTimeTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    TarvelProcessor processor;
    juce::MidiBuffer midi;
    long audioAllocations = 0;
    long audioLocks = 0;

    void process (juce::AudioBuffer<float>& buffer, bool viaBypassedCall = false)
    {
        locks = 0;
        onAudioThread = true;
        {
            ScopedAllocationCounter allocations;
            if (viaBypassedCall)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);
            audioAllocations += (long) allocations.count();
        }
        onAudioThread = false;
        audioLocks += locks;
    }
};
} // namespace

TEST_F (RealTimeTest, LockCounterSeesALock)
{
    if (! ScopedAllocationCounter::available)
        GTEST_SKIP() << "no lock counter in a sanitizer build";
    juce::CriticalSection section;
    locks = 0;
    onAudioThread = true;
    {
        const juce::ScopedLock lock (section);
    }
    onAudioThread = false;
    EXPECT_GE (locks, 1);
}

TEST_F (RealTimeTest, SessionAutomatingEverythingNeitherAllocatesNorLocks)
{
    processor.prepareToPlay (48000.0, 512);
    std::mt19937 random (7);
    juce::AudioBuffer<float> buffer (2, 512);
    const auto& parameters = processor.getParameters();

    for (int b = 0; b < 400; ++b)
    {
        // Message-thread side, between blocks: automation, routing, economy, bypass.
        auto* automated = parameters[(int) (random() % (unsigned) parameters.size())];
        automated->setValueNotifyingHost ((float) (random() % 1000) / 999.0f);
        if (b % 37 == 0)
            processor.setChannels ((int) (random() % 3) - 1, (int) (random() % 3) - 1);
        if (b % 53 == 0)
            processor.getParameterState().state.setProperty ("stereoMode", (int) (random() % 3), nullptr);
        if (b % 53 == 0)
            processor.updateRoutingWord();
        if (b % 61 == 0)
            processor.setParameterValue ("economy", processor.getParameterSnapshot().economy ? 0.0f : 1.0f);
        if (b % 29 == 0)
            processor.getBypassParameter()->setValueNotifyingHost (processor.getBypassParameter()->getValue() > 0.5f ? 0.0f : 1.0f);
        processor.analyzerEnabled.store (b % 2 == 0);
        if (b % 20 == 0)
            processor.timerCallback();

        const int n = b % 5 == 0 ? 1 + (int) (random() % 512) : 512;
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, 0.3f * (float) std::sin (0.01 * (b * 512 + i) + c));
        if (b == 200)
            buffer.setSample (1, n / 2, std::numeric_limits<float>::quiet_NaN());

        process (buffer, b % 97 == 0);
    }

    // A sanitizer build still runs the session, for what the sanitizer sees.
    if (! ScopedAllocationCounter::available)
        GTEST_SKIP() << "no allocation or lock counter in a sanitizer build";
    EXPECT_EQ (audioAllocations, 0);
    EXPECT_EQ (audioLocks, 0);
}
