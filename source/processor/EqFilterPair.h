#pragma once

#include "circuit/EqNetworkFilter.h"

// Two channels through the same economy network filter in the two lanes of a vector:
// bit for bit EqNetworkFilter::processSample on a and then on b.
void processEqFilterPair (const EqNetworkFilter& filter, EqFilterState& a, EqFilterState& b,
                          double ua, double ub, double& ya, double& yb) noexcept;
