#include "engine/PathSwitchFade.h"

#include <algorithm>

namespace tarvengine
{

bool PathSwitchFade::apply (float* const* channels, int numChannels, int start, int k, int warming) noexcept
{
    bool switched = false;

    for (int i = 0; i < k; ++i)
    {
        const float g = switched ? 0.0f : (float) gain;
        for (int c = 0; c < numChannels; ++c)
            channels[c][start + i] *= g;

        // After the restart the rest of the piece stays silent and the fade-in starts
        // from zero with the next piece, so it rises without a step.
        if (switched)
            continue;

        if (phase == Phase::fadingOut)
        {
            gain = std::max (gain - step, 0.0);

            if (gain <= 0.0)
            {
                phase = Phase::fadingIn;
                switched = true;
            }
        }
        else if (phase == Phase::fadingIn && i >= warming)
        {
            gain = std::min (gain + step, 1.0);

            if (gain >= 1.0)
            {
                phase = Phase::idle;
                break;
            }
        }
    }

    return switched;
}

} // namespace tarvengine
