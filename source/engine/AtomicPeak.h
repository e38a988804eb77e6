// Meter peak cells that the audio thread raises and the message thread takes by exchange.
#pragma once

#include <atomic>

namespace tarvengine
{

// Meter cells shared with the message thread: the audio thread raises (or lowers) a
// cell with compare-and-swap, the reader takes it by exchange, so no peak is lost
// between the two and none is counted twice.
inline void raisePeak (std::atomic<float>& cell, float value) noexcept
{
    float current = cell.load (std::memory_order_relaxed);
    while (current < value && ! cell.compare_exchange_weak (current, value, std::memory_order_relaxed))
    {
    }
}

inline void lowerPeak (std::atomic<float>& cell, float value) noexcept
{
    float current = cell.load (std::memory_order_relaxed);
    while (current > value && ! cell.compare_exchange_weak (current, value, std::memory_order_relaxed))
    {
    }
}

} // namespace tarvengine
