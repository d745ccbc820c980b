/*
 * Runs the manual gate dialog on this pane until its loop returns.
 */
#include "Source/GraphWindow/GatingLayerSupport/FManualGateDlog.h"
#include "Source/GraphWindow/GatingLayerSupport/GatePane.h"

void GatePane::ManuallyEnterGate()
{
    FManualGateDlog dialog(this);
    dialog.DlogLoop();
}
