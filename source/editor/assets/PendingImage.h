// A scaled picture made once, by a worker ahead of time or by the thread that needs it.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace tarvui
{

// What making a scaled picture gave: the picture (null on failure) and the held
// files whose bytes did not decode.
struct MadePicture
{
    juce::Image image;
    juce::StringArray undecodable;
};

// A scaled picture made once, by whichever thread reaches it first: a worker that
// prepares it ahead of time, or the thread that needs it now, which otherwise
// waits for the worker to finish.
class PendingImage
{
public:
    using Maker = std::function<MadePicture()>;

    explicit PendingImage (Maker makerToUse) : maker (std::move (makerToUse)) {}

    // Makes the picture here unless another thread has started it.
    void runIfUnclaimed();

    // The finished picture: made here when nobody started it, else waited for.
    MadePicture take();

    // For a worker that makes several pictures from one decode: true when this
    // thread now owns the making and must call finish.
    bool claim();
    void finish (MadePicture made);

private:
    void run();

    enum class State
    {
        queued,
        running,
        done
    };

    std::mutex mutex;
    std::condition_variable finished;
    State state = State::queued;
    Maker maker;
    MadePicture result;
};

} // namespace tarvui
