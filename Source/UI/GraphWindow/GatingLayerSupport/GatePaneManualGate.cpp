/*
 * Runs the manual gate dialog for the pane until its loop returns.
 */
#include "Source/UI/GraphWindow/GatingLayerSupport/FManualGateDlog.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"

void GatePane::ManuallyEnterGate()
{
    FManualGateDlog dialog(this);
    dialog.DlogLoop();
}
