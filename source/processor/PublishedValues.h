// The processor's values published for its views, read as one record.
#pragma once

#include <cstdint>

namespace tarvshell
{

// What the processor publishes for its views, each field one atomic read of the
// moment it is taken: the editor's sources hand it out whole, so a view reads
// the processor in one call and never reaches into the engine.
struct PublishedValues
{
    // Whether the host runs the plug-in bypassed.
    bool hostBypassed = false;

    // The output gain in force, in dB: the linked gain, or the gain the processor
    // still holds after the link's release.
    double effectiveOutputDb = 0.0;

    // The gain link's offset in dB: the output gain in force plus the input gain.
    double linkOffsetDb = 0.0;

    // A held output gain waits to be written back into "gainOut".
    bool gainWriteBackPending = false;

    // The processor still holds the output gain it had when the link was released.
    bool holdingOutputShown = false;

    // The engine's latency in samples.
    int latencySamples = 0;

    // The calibration resistance the engine runs with, in ohms; 0 before its first search.
    double engineCalibrationOhms = 0.0;

    // The revision of the engine's component table.
    std::int64_t componentTableRevision = 0;
};

} // namespace tarvshell
