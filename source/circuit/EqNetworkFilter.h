#pragma once

#include "circuit/ComponentTable.h"
#include "circuit/EqNetworkModel.h"
#include "circuit/EqSettings.h"

#include <array>
#include <optional>

namespace tarvcircuit
{

// Discrete forms of the passive network by the bilinear (trapezoidal) rule,
// without pre-warping, at the rate they will run at. Both run as
//   x[n] = Ad x[n-1] + Bd (u[n] + u[n-1]),   y[n] = C x[n] + D u[n].
// Built on the audio thread at rebuilds: nothing is allocated, and a failed
// solve or a rate that is not a positive finite number returns std::nullopt
// so the caller keeps its previous filter.

// Six-state network with both outputs, for the full path (the input
// transformer's core is solved beside it per sample).
struct DiscreteEqNetworkModel
{
    std::array<double, 36> ad {};
    std::array<double, 6> bd {};
    std::array<double, 6> c1d {}; // output voltage, gain included
    double d1d = 0.0;
    std::array<double, 6> c2d {}; // source current, unscaled
    double d2d = 0.0;
};

// gain scales output 1 only.
std::optional<DiscreteEqNetworkModel> discretiseEqNetwork (const EqNetworkModel& model, double rate, double gain) noexcept;

// Seven filter states and the previous input.
struct EqFilterState
{
    std::array<double, 7> x {};
    double previousInput = 0.0;
};

// The network with a linear input transformer as a seventh state (its
// magnetising flux), normalised to unity at 1 kHz for neutral settings.
struct EqNetworkFilter
{
    std::array<double, 49> ac {}; // continuous, 7 x 7 row-major
    std::array<double, 7> bc {};
    std::array<double, 7> cc {};
    double dc = 0.0;
    std::array<double, 49> ad {}; // discrete
    std::array<double, 7> bd {};
    std::array<double, 7> cd {}; // normalisation gain included
    double dd = 0.0;
    double gain = 1.0;

    static double processSample (const EqNetworkFilter& filter, EqFilterState& state, double u) noexcept;
};

std::optional<EqNetworkFilter> buildEqNetworkFilter (const EqSettings& eq, bool netBypass,
                                                     const ComponentTable& table, double rate) noexcept;

} // namespace tarvcircuit
