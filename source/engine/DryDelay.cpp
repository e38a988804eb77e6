/*
 * Sizes, clears and scans the two dry-delay rings that process reads.
 */
#include "engine/DryDelay.h"

#include <algorithm>
#include <cmath>

namespace tarvengine
{

void DryDelay::prepare (int length, int fadeLength)
{
    // A ring already at this length keeps its samples and write index.
    for (auto& ring : rings)
        if (ring.size() != (size_t) length)
            ring.assign ((size_t) length, 0.0f);

    fade.prepare (fadeLength);
}

void DryDelay::clear()
{
    for (int c = 0; c < 2; ++c)
    {
        std::fill (rings[c].begin(), rings[c].end(), 0.0f);
        writeIndex[c] = 0;
    }
}

bool DryDelay::holdsSignal() const noexcept
{
    for (const auto& ring : rings)
        for (float x : ring)
            if (! (std::abs (x) <= 1.0e-5f))
                return true;

    return false;
}

} // namespace tarvengine
