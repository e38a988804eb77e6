// The numbers of LaneNumbers.h. Kept apart from every kernel that uses them, so
// that the compiler reads them from memory rather than folding them back into
// literal pairs.
#include "circuit/LaneNumbers.h"

#if TARVEL_PAIR_VECTORS
namespace tarvcircuit
{
namespace
{
constexpr DoublePair both (double x) noexcept { return DoublePair { x, x }; }
} // namespace

const LaneNumbers laneNumbers {
    both (1.0),
    both (2.0),
    both (3.0),
    both (4.0),
    both (0.5),
    both (0.25),
    both (-1.0),
    both (-0.0),
    both (0x1.8p52),
    both (0x1.71547652b82fep+7),
    both (0x1.62e42fefa0000p-8),
    both (0x1.cf79abc9e3b3ap-47),
    both (1.0 / 6.0),
    both (1.0 / 24.0),
    both (1.0 / 120.0),
};
} // namespace tarvcircuit
#endif
