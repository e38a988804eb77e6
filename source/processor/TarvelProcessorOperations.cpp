// What the editor's panels ask the processor to do, beyond setting one parameter.

#include "processor/AmplifierReadouts.h"
#include "processor/TarvelProcessor.h"

namespace tarvshell
{

bool TarvelProcessor::autoCalibrate()
{
    const auto settings = makeCircuitSettings (getParameterSnapshot(), getCalibrationResistance());
    const double rv2 = autoCalibratedRv2 (settings, engine.getTable());

    // A negative result means no bias setting reaches the target: nothing changes.
    if (! (rv2 >= 0.0))
        return false;

    auto* parameter = parameters.getParameter (parameterIds::rv2);

    if (parameter == nullptr)
        return false;

    const auto& range = parameter->getNormalisableRange();
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue ((float) rv2)));
    return true;
}

} // namespace tarvshell
