// Whether the processor runs 256-bit vector instructions, decided once at load.
#pragma once

#include "circuit/VectorLanes.h"

namespace tarvcircuit
{

// Whether the processor runs 256-bit vector instructions. Decided once when the
// library loads; the kernels that use them give the same bits as their narrow forms.
bool hasWideVectors() noexcept;

} // namespace tarvcircuit
