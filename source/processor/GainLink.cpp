#include "GainLink.h"

#include <cmath>

namespace tarvshell
{

double GainLink::update (double gainInDb, double gainOutDb, bool linked) noexcept
{
    // A link switched off before the first block has released no linked output:
    // the host's "gainOut" is in force from the start.
    if (! started && ! linked)
        linkedLastBlock = false;
    started = true;

    if (linked && ! linkedLastBlock)
    {
        linkOffsetDb = gainOutDb + gainInDb;
        holdingOutput = false;
        writeBackRequested = false;
    }
    else if (! linked && linkedLastBlock)
    {
        holdingOutput = true;
        heldOutputDb = linkOffsetDb - lastGainInDb;
        gainOutAtRelease = gainOutDb;
        writeBackRequested = true;
    }

    linkedLastBlock = linked;
    lastGainInDb = gainInDb;

    if (linked)
        return linkOffsetDb - gainInDb;

    if (holdingOutput)
    {
        // A NaN difference counts as unmoved.
        if (! (std::abs (gainOutDb - gainOutAtRelease) > 1.0e-6))
            return heldOutputDb;

        holdingOutput = false;
        writeBackRequested = false;
    }

    return gainOutDb;
}

void GainLink::restore (double offsetDb, bool linked) noexcept
{
    linkOffsetDb = offsetDb;
    linkedLastBlock = linked;
    started = true;
    holdingOutput = false;
    writeBackRequested = false;
}

bool GainLink::takeWriteBackRequest() noexcept
{
    const bool requested = writeBackRequested;
    writeBackRequested = false;
    return requested;
}

} // namespace tarvshell
