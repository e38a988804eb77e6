// Linear cross-fades counted in samples: a model fade, and a delay line's fade to a new
// length.
#pragma once

namespace tarvengine
{

// A linear cross-fade counted in samples of the rate at which it runs.
struct FadeState
{
    bool active = false;
    int position = 0;
    int length = 1;

    void start() noexcept
    {
        active = true;
        position = 0;
    }

    // Weight of the new model for the sample `offset` samples into the current run.
    double weight (int offset) const noexcept
    {
        const double w = (double) (position + offset) / (double) length;
        return w < 1.0 ? w : 1.0;
    }

    void advance (int samples) noexcept
    {
        if (! active)
            return;

        position += samples;

        if (position >= length)
            active = false;
    }
};

// Moves the read position of a delay line to a new delay without a jump in time: for
// `length` samples the output cross-fades from the read at the old delay to the read
// at the new one. A change asked for while a fade runs waits until it ends (the owner
// asks again with every block), so the mix is never cut short.
struct DelayCrossFade
{
    int current = 0;  // the delay in force, or being faded to
    int previous = 0; // the delay being faded from
    int position = 0;
    int length = 1;
    bool active = false;
    bool settled = false; // false until the first delay is known: that one applies at once

    void prepare (int fadeLength) noexcept
    {
        length = fadeLength > 1 ? fadeLength : 1;
        position = 0;
        active = false;
        settled = false;
    }

    void jumpTo (int delay) noexcept
    {
        current = previous = delay;
        position = 0;
        active = false;
        settled = true;
    }

    void request (int delay) noexcept
    {
        if (! settled)
            jumpTo (delay);
        else if (! active && delay != current)
        {
            previous = current;
            current = delay;
            position = 0;
            active = true;
        }
    }

    // Weight of the read at the new delay for the sample `offset` samples into the current run.
    float weight (int offset) const noexcept
    {
        const float w = (float) (position + offset + 1) / (float) length;
        return w < 1.0f ? w : 1.0f;
    }

    void advance (int samples) noexcept
    {
        if (! active)
            return;

        position += samples;

        if (position >= length)
        {
            active = false;
            previous = current;
        }
    }
};

} // namespace tarvengine
