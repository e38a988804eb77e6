// Whether the processor runs 256-bit vector instructions, decided once at load.
#pragma once

#include "circuit/VectorLanes.h"

namespace tarvcircuit
{

// Whether the processor runs AVX: 256-bit vectors, and the three-operand encoding
// of the 128-bit instructions that the two-channel kernels use. Decided once when
// the library loads; the kernels that use them give the same bits as their narrow
// forms.
bool hasWideVectors() noexcept;

} // namespace tarvcircuit
