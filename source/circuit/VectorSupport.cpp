// The processor's 256-bit vector support, asked of the CPU once when the library loads.
#include "circuit/VectorSupport.h"

namespace tarvcircuit
{

namespace
{
bool detectWideVectors() noexcept
{
#if TARVEL_WIDE_VECTORS
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx");
#else
    return false;
#endif
}

// Read on the audio thread; written once during static initialisation.
const bool wideVectors = detectWideVectors();
} // namespace

bool hasWideVectors() noexcept { return wideVectors; }

} // namespace tarvcircuit
