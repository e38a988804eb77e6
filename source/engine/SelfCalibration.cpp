#include "engine/SelfCalibration.h"

#include "circuit/CalibrationSearch.h"
#include "engine/CalibrationKey.h"

namespace tarvengine
{

SelfCalibration::SelfCalibration()
{
    static_assert (std::atomic<double>::is_always_lock_free, "the published resistance is shared without locks");
}

void SelfCalibration::update (EngineSettings& settings, const tarvcircuit::ComponentTable& table, bool forced)
{
    if (! settings.selfCalibrate)
    {
        published.exchange (settings.circuit.calibrationR);
        return;
    }

    const std::uint64_t newKey = makeCalibrationKey (settings);

    if (newKey != key)
        pending = true;

    if (pending)
    {
        // Fine moves of rv1, rv2 or the feedback part are searched at most once per
        // 1024 host samples; a change of variant, grade or transformer at once.
        const bool defer = ! forced && sameCalibrationBase (newKey, key) && samplesSinceSearch < 1024;

        if (! defer)
        {
            tarvcircuit::CircuitSettings scratch = settings.circuit;
            const double found = tarvcircuit::solveCalibrationResistance (settings.eq.variant, settings.eq.xfOn, scratch, table);

            // A singular model keeps the last good resistance.
            if (found > 0.0)
                resistance = found;

            key = newKey;
            pending = false;
            samplesSinceSearch = 0;
            ++searches;
        }
    }

    if (resistance > 0.0)
        settings.circuit.calibrationR = resistance;

    published.exchange (settings.circuit.calibrationR);
}

} // namespace tarvengine
