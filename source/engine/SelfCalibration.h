#pragma once

#include "circuit/ComponentTable.h"
#include "engine/EngineSettings.h"

#include <atomic>
#include <cstdint>

namespace tarvengine
{

// The calibration resistance the amplifier runs with. With self-calibration on
// it is searched for the settings it depends on (variant, grades, transformer,
// rv1, rv2, the feedback part); a change of variant, grade or transformer is
// searched at once, fine moves at most once per 1024 host samples. The result
// is published for the message thread.
class SelfCalibration
{
public:
    SelfCalibration();

    // Puts the resistance in force into `settings`; `forced` searches whatever the
    // time since the last search.
    void update (EngineSettings& settings, const tarvcircuit::ComponentTable& table, bool forced);
    void advance (int hostSamples) noexcept { samplesSinceSearch += hostSamples; }

    double getPublished() const noexcept { return published.load (std::memory_order_relaxed); }
    std::uint64_t getSearchCount() const noexcept { return searches; }

private:
    double resistance = 0.0;
    bool pending = true;
    std::int64_t samplesSinceSearch = std::int64_t (1) << 30;
    std::uint64_t key = 0;
    std::uint64_t searches = 0;
    std::atomic<double> published { 0.0 };
};

} // namespace tarvengine
