#pragma once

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
