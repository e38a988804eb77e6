#pragma once

namespace tarvengine
{

// The change between the full and the economy path: the output fades out over
// 10 ms, the other path restarts, and once that path has filled its latency the
// output fades in again over 10 ms. A restart after a fault or a preparation
// while signal played uses the fade-in alone.
class PathSwitchFade
{
public:
    void prepare (double sampleRate) noexcept { step = 1.0 / (0.01 * sampleRate); }

    // Full gain, nothing under way.
    void reset() noexcept
    {
        gain = 1.0;
        phase = Phase::idle;
    }

    void startFadeOut() noexcept { phase = Phase::fadingOut; }
    void startFadeIn() noexcept
    {
        gain = 0.0;
        phase = Phase::fadingIn;
    }

    bool isIdle() const noexcept { return phase == Phase::idle; }

    // Applies the fade to k samples from `start`. `warming`: samples of this piece
    // during which the restarted path still fills its latency; the fade-in waits
    // for them at gain 0. True when the output has just faded out: the caller
    // restarts on the other path, and the rest of the piece stays silent.
    bool apply (float* const* channels, int numChannels, int start, int k, int warming) noexcept;

private:
    enum class Phase
    {
        idle,
        fadingOut,
        fadingIn
    };

    Phase phase = Phase::idle;
    double gain = 1.0;
    double step = 0.001;
};

} // namespace tarvengine
