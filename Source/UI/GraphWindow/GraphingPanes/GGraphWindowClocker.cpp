// The graph window's way into the clocker: 'Clck' opens it on the window's
// graph (any graph of two parameters), 'ClcC' turns a transformed graph
// back into a plain one.
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"

#include "Source/UI/GraphWindow/Clocker.h"
#include "Source/Data/GraphWindow/GraphSpec.h"

bool GGraphWindow::ObeyClockerCommand(long command)
{
    if (command == 'Clck') {
        Clocker::DoClocker(GetGraphNode(), GetGraphPane());
        return true;
    }
    if (command == 'ClcC') {
        Clocker::ClearClocker(GetGraphNode(), GetGraphPane());
        return true;
    }
    return false;
}

bool GGraphWindow::ClockerCommandStatus(CommandT command, Boolean& enabled)
{
    if (command != 'Clck' && command != 'ClcC') return false;
    GraphSpec* spec = GetGraphNode() != nullptr ? GetGraphSpec() : nullptr;
    if (command == 'Clck')
        enabled = spec != nullptr && spec->Dimensions() != 1;
    else
        enabled = spec != nullptr && spec->UsesTransformedParms();
    return true;
}
