// The amplifier's DC circuit: the nodal system its state model is read
// from, the Newton solve of its operating point, and the readouts and the
// calibration of the bias trim taken from that point.

#include "circuit/AmpCircuit.h"

#include "circuit/AmpDeviceVoltages.h"
#include "circuit/DenseSolver.h"
#include "circuit/TransformerStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarvcircuit
{

namespace
{
// Nodal system: thirteen node voltages, then the currents of the six voltage
// sources that stand in for the capacitors at DC and in the state model.
constexpr int nodeCount = 13;
constexpr int variableCount = 19;
constexpr int quantityCount = 14; // u0..u6, capacitor voltages s0..s5, inductor current s6
constexpr int ground = -1;

enum Node
{
    rail = 0,
    q1Drain,
    q1Source,
    r74Rfb,
    rfbRrest,
    feedback,
    q2Gate,
    q2Drain,
    q2Source,
    r80Rv2,
    emitter,
    c83R57,
    primary
};

struct NodalSystem
{
    double a[variableCount * variableCount] {};
    double b[variableCount * quantityCount] {};

    void conductance (int n1, int n2, double r) noexcept
    {
        const double g = 1.0 / r;
        if (n1 != ground) a[variableCount * n1 + n1] += g;
        if (n2 != ground) a[variableCount * n2 + n2] += g;
        if (n1 != ground && n2 != ground)
        {
            a[variableCount * n1 + n2] -= g;
            a[variableCount * n2 + n1] -= g;
        }
    }

    // A capacitor held at its state voltage by a source whose current flows
    // into its plus side.
    void capacitorSource (int plus, int minus, int index) noexcept
    {
        const int branch = nodeCount + index;
        if (plus != ground)
        {
            a[variableCount * plus + branch] += 1.0;
            a[variableCount * branch + plus] += 1.0;
        }
        if (minus != ground)
        {
            a[variableCount * minus + branch] -= 1.0;
            a[variableCount * branch + minus] -= 1.0;
        }
        b[quantityCount * branch + 7 + index] = 1.0;
    }

    void inject (int node, int quantity, double value) noexcept { b[quantityCount * node + quantity] += value; }
};

// Device voltages as combinations of nodal rows: Q1 vgs = u0 - V2,
// Q1 vds = V1 - V2, Q2 vgs = V6 - V8, Q2 vds = V7 - V8, vbe = V7 - V10,
// vce = u1 - V10.
double deviceVoltageEntry (const double* x, int device, int column) noexcept
{
    auto row = [x, column] (int node) { return x[quantityCount * node + column]; };
    switch (device)
    {
        case 0: return (column == 0 ? 1.0 : 0.0) - row (q1Source);
        case 1: return row (q1Drain) - row (q1Source);
        case 2: return row (q2Gate) - row (q2Source);
        case 3: return row (q2Drain) - row (q2Source);
        case 4: return row (q2Drain) - row (emitter);
        default: return (column == 1 ? 1.0 : 0.0) - row (emitter);
    }
}
} // namespace

AmpCircuit::AmpCircuit() noexcept
{
    devices.q1Idss = devices.q1Vp = devices.q2Idss = devices.q2Vp = 0.0;
    devices.q1Beta = jfetBeta (devices.q1Idss, devices.q1Vp);
    devices.q2Beta = jfetBeta (devices.q2Idss, devices.q2Vp);
    devices.lambda = devices.diodeSaturation = devices.transistorSaturation = 0.0;
    devices.forwardGain = devices.earlyVoltage = devices.thermalVoltage = 0.0;
}

namespace
{
// The amplifier at DC as a nodal system: every capacitor a source at its state
// voltage, the inductor a current, each device a current injected between its
// nodes. Solved for the node voltages per unit of each source.
bool solveNodalSystem (const CircuitSettings& s, const ComponentTable& table, NodalSystem& sys) noexcept
{
    const double rv1 = s.rv1;
    const double rfb = std::clamp (s.feedbackPart, 1.0, std::max (rv1 - 1.0, 1.0));
    const double rrest = std::max (rv1 - rfb, 1.0);
    const double rv2 = std::max (s.rv2 + s.biasOffset, 0.001);
    const double rf = std::max (s.calibrationR, 1.0);

    for (int n = 0; n < nodeCount; ++n)
        sys.a[variableCount * n + n] += 1e-12;

    sys.conductance (rail, ground, table[slot::supplyDecouplingOhms]);
    sys.inject (rail, 1, 1.0 / table[slot::supplyDecouplingOhms]);
    sys.conductance (rail, q1Drain, table[slot::q1DrainResistorOhms]);
    sys.conductance (q1Source, r74Rfb, table[slot::q1SourceResistorOhms]);
    sys.conductance (r74Rfb, rfbRrest, rfb);
    sys.conductance (rfbRrest, ground, rrest);
    sys.conductance (emitter, feedback, rf);
    sys.conductance (q2Gate, ground, table[slot::q2GateResistorOhms]);
    sys.conductance (rail, q2Drain, table[slot::q2DrainResistorOhms]);
    sys.conductance (q2Source, r80Rv2, table[slot::q2SourceResistorOhms]);
    sys.conductance (r80Rv2, ground, rv2);
    sys.conductance (emitter, ground, table[slot::emitterResistorOhms]);
    sys.conductance (c83R57, primary, table[slot::primaryResistanceOhms]);
    sys.conductance (primary, ground, table[slot::primaryLoadOhms]);

    sys.capacitorSource (rail, ground, 0);       // C72
    sys.capacitorSource (rfbRrest, ground, 1);   // C75
    sys.capacitorSource (feedback, q1Source, 2); // C76
    sys.capacitorSource (q1Drain, q2Gate, 3);    // C77
    sys.capacitorSource (r80Rv2, ground, 4);     // C81
    sys.capacitorSource (emitter, c83R57, 5);    // C83

    // Device currents: Q1 drain, Q2 drain, diode, collector, base.
    sys.inject (q1Drain, 2, -1.0);
    sys.inject (q1Source, 2, 1.0);
    sys.inject (q2Drain, 3, -1.0);
    sys.inject (q2Source, 3, 1.0);
    sys.inject (q2Gate, 4, -1.0);
    sys.inject (q2Source, 4, 1.0);
    sys.inject (emitter, 5, 1.0);
    sys.inject (q2Drain, 6, -1.0);
    sys.inject (emitter, 6, 1.0);
    sys.inject (primary, 13, -1.0); // L84 current leaves the primary node

    return gaussSolve<variableCount, quantityCount> (sys.a, sys.b) == SolveStatus::solved;
}

// The continuous state model read from the nodal solution, and its DC gains.
struct StateSpace
{
    double as[49], bs[49], cdev[42], ddev[42], co[7], dO[7];
    double g[49]; // DC gains of the states per input: As G = -Bs
};

bool readStateSpace (const double* x, const ComponentTable& table, StateSpace& m) noexcept
{
    auto& [as, bs, cdev, ddev, co, dO, g] = m;
    const double capacitance[6] = { table[slot::railDecouplingFarads], table[slot::rv1BypassFarads],
                                    table[slot::feedbackCouplingFarads], table[slot::interstageCouplingFarads],
                                    table[slot::rv2BypassFarads], table[slot::outputCouplingFarads] };
    for (int i = 0; i < 7; ++i)
    {
        const int row = i < 6 ? nodeCount + i : primary;
        const double scale = i < 6 ? capacitance[i] : table[slot::primaryInductanceHenries];
        for (int j = 0; j < 7; ++j)
        {
            bs[7 * i + j] = x[quantityCount * row + j] / scale;
            as[7 * i + j] = x[quantityCount * row + 7 + j] / scale;
        }
    }
    for (int k = 0; k < 6; ++k)
        for (int j = 0; j < 7; ++j)
        {
            ddev[7 * k + j] = deviceVoltageEntry (x, k, j);
            cdev[7 * k + j] = deviceVoltageEntry (x, k, 7 + j);
        }
    for (int j = 0; j < 7; ++j)
    {
        dO[j] = x[quantityCount * emitter + j];
        co[j] = x[quantityCount * emitter + 7 + j];
    }

    double asCopy[49];
    for (int i = 0; i < 49; ++i)
    {
        asCopy[i] = as[i];
        g[i] = -bs[i];
    }
    if (gaussSolve<7, 7> (asCopy, g) != SolveStatus::solved)
        return false;

    // Settings that are not numbers (a corrupt state, a host sending NaN)
    // would leave a model that poisons every later sample: keep the old one.
    bool finite = true;
    for (int i = 0; i < 49; ++i)
        finite = finite && std::isfinite (as[i]) && std::isfinite (bs[i]) && std::isfinite (g[i]);
    for (int i = 0; i < 42; ++i)
        finite = finite && std::isfinite (cdev[i]) && std::isfinite (ddev[i]);
    for (int i = 0; i < 7; ++i)
        finite = finite && std::isfinite (co[i]) && std::isfinite (dO[i]);
    return finite;
}

// The device voltages at DC with the input at 0 V, v = vz + M i, as the Newton
// solve of the device currents i takes them.
void dcDeviceMatrices (const StateSpace& model, double vcc, double (&vz)[6], double (&mDc)[30]) noexcept
{
    const double* cdev = model.cdev;
    const double* ddev = model.ddev;
    const double* g = model.g;
    double mdc[42];
    for (int k = 0; k < 6; ++k)
        for (int j = 0; j < 7; ++j)
        {
            double sum = 0.0;
            for (int m = 0; m < 7; ++m)
                sum += cdev[7 * k + m] * g[7 * m + j];
            mdc[7 * k + j] = ddev[7 * k + j] + sum;
        }

    for (int k = 0; k < 6; ++k)
    {
        vz[k] = mdc[7 * k + 1] * vcc;
        for (int c = 0; c < 5; ++c)
            mDc[5 * k + c] = mdc[7 * k + 2 + c];
    }
}
} // namespace

bool AmpCircuit::solveOperatingPoint (const CircuitSettings& newSettings, const ComponentTable& table) noexcept
{
    NodalSystem sys;
    StateSpace m;
    if (! solveNodalSystem (newSettings, table, sys) || ! readStateSpace (sys.b, table, m))
    {
        converged = false;
        return false;
    }

    // Nothing below can fail: commit the new model.
    settings = newSettings;
    for (int k = slot::supplyVolts; k < ComponentTable::slotCount; ++k)
        tableValues[k - slot::supplyVolts] = table[k];
    r57 = table[slot::primaryResistanceOhms];
    devices = makeDeviceConstants (newSettings.q1Type, newSettings.q2Type, table);
    transformerGain1k = complexMagnitude (transformerResponse (1000.0, table));
    std::memcpy (As, m.as, sizeof (m.as));
    std::memcpy (Bs, m.bs, sizeof (m.bs));
    std::memcpy (Cdev, m.cdev, sizeof (m.cdev));
    std::memcpy (Ddev, m.ddev, sizeof (m.ddev));
    std::memcpy (cout, m.co, sizeof (m.co));
    std::memcpy (dout, m.dO, sizeof (m.dO));
    layOutPairMatrices();

    const double vcc = table[slot::supplyVolts];
    double vz[6], mDc[30];
    dcDeviceMatrices (m, vcc, vz, mDc);

    double currents[5] = { 0.001, 0.002, 0.0, 0.008, 3e-5 };
    converged = newtonSolve (vz, mDc, currents);

    std::memcpy (dcCurrents, currents, sizeof (currents));
    const double u[7] = { 0.0, vcc, currents[0], currents[1], currents[2], currents[3], currents[4] };
    for (int i = 0; i < 7; ++i)
    {
        double sum = 0.0;
        for (int j = 0; j < 7; ++j)
            sum += m.g[7 * i + j] * u[j];
        dcState[i] = sum;
    }

    double v[6];
    deviceVoltages (vz, mDc, currents, v);

    storeDcReadouts (v, table);
    ironCurrent = newSettings.ferOn ? ironBiasCurrent (newSettings.ironR, table) : 0.0;
    return true;
}

// The operating point's voltages, currents, headroom and clip level from the
// device voltages v of the DC solve.
void AmpCircuit::storeDcReadouts (const double* v, const ComponentTable& table) noexcept
{
    const double vcc = table[slot::supplyVolts];
    const double rf = std::max (settings.calibrationR, 1.0);

    const double v2 = -v[0];
    const double v1 = v[1] + v2;
    const double v6 = v1 - dcState[3];
    const double v8 = v6 - v[2];
    const double v7 = v[3] + v8;
    const double v10 = vcc - v[5];

    q1SourceVoltage = v2;
    q1DrainVoltage = v1;
    q2GateVoltage = v6;
    q2SourceVoltage = v8;
    q2DrainVoltage = v7;
    outputVoltage = v10;
    railVoltage = dcState[0];

    q1DrainCurrent = dcCurrents[0];
    q2DrainCurrent = dcCurrents[1];
    collectorCurrent = dcCurrents[3];

    q1KneeVoltage = v2 + std::max (v[0] - devices.q1Vp, 0.0);
    q2KneeVoltage = v8 + std::max (v[2] - devices.q2Vp, 0.0);

    headroomUp = std::max (railVoltage - dcCurrents[4] * table[slot::q2DrainResistorOhms] - v[4] - v10, 0.0);

    const double emitterCurrent = dcCurrents[3] + dcCurrents[4];
    const double loads = 1.0 / (table[slot::primaryResistanceOhms] + table[slot::primaryLoadOhms])
                         + 1.0 / table[slot::emitterResistorOhms] + 1.0 / (rf + table[slot::q1SourceResistorOhms]);
    headroomDown = std::min (emitterCurrent / loads, std::max (v7 - q2KneeVoltage, 0.0));

    const double h = headroomUp > headroomDown ? headroomDown : headroomUp;
    clipLevelDbu = 20.0 * std::log10 (std::max (h * transformerGain1k, 1e-6) / std::sqrt (2.0) / 0.7745967);
}

double q2PointForRv2 (CircuitSettings& settings, const ComponentTable& table, double rv2) noexcept
{
    settings.rv2 = rv2;
    AmpCircuit amp;
    amp.solveOperatingPoint (settings, table);
    return amp.q2DrainVoltage;
}

double calibrateRv2 (CircuitSettings& settings, double targetVolts, const ComponentTable& table) noexcept
{
    settings.biasOffset = 0.0;
    double hi = table[slot::rv2CalibrationMaxOhms];
    double lo = 0.0;

    // Q2's drain voltage rises with rv2. Written as a test for the target
    // being inside, so that a target that is not a number is out of reach.
    if (! (q2PointForRv2 (settings, table, 0.0) <= targetVolts && targetVolts <= q2PointForRv2 (settings, table, hi)))
        return -1.0;

    for (int i = 0; i < 40; ++i)
    {
        const double mid = (lo + hi) / 2.0;
        if (targetVolts > q2PointForRv2 (settings, table, mid))
            lo = mid;
        else
            hi = mid;
    }
    return (lo + hi) / 2.0;
}

} // namespace tarvcircuit
