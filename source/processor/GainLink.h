#pragma once

namespace tarvshell
{

// The input/output gain link: while linked, the output gain follows the input
// gain inversely around the offset captured when the link turned on; when the
// link is released, the output gain in force is held until "gainOut" moves
// (normally because the processor writes the held value into it once). A new
// link starts linked with offset 0, unless the link is already off when the
// first block runs.
// Audio thread only; the processor publishes what others need.
class GainLink
{
public:
    // One block: the input and output gain parameters and the link switch.
    // Returns the output gain in dB to hand to the engine (not limited to the
    // parameter's range).
    double update (double gainInDb, double gainOutDb, bool linked) noexcept;

    // Takes over a restored offset and link state; no turn-on edge follows.
    void restore (double offsetDb, bool linked) noexcept;

    double getOffsetDb() const noexcept { return linkOffsetDb; }
    double getHeldOutputDb() const noexcept { return heldOutputDb; }
    bool isHolding() const noexcept { return holdingOutput; }

    // What "gainOut" read when the link was released: while it still reads that,
    // the hold is in force.
    double getGainOutAtRelease() const noexcept { return gainOutAtRelease; }

    // True once for each hold: the block in which the link was released asks for
    // the held value to be written back into "gainOut". Cleared by reading.
    bool takeWriteBackRequest() noexcept;

private:
    double linkOffsetDb = 0.0;
    double heldOutputDb = 0.0;
    double gainOutAtRelease = 0.0;
    double lastGainInDb = 0.0;
    bool linkedLastBlock = true;
    bool started = false; // a block has run, or a state was restored
    bool holdingOutput = false;
    bool writeBackRequested = false;
};

} // namespace tarvshell
