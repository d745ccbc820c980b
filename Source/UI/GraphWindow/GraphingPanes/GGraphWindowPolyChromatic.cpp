// Polychromatic graphs in the graph window: choosing the type (from the
// type menu's last item or as command 5526) opens the controller while the
// channels are not set up yet; 'PCPl' opens it at any time.
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"

#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/PCController.h"

bool GGraphWindow::ObeyPolyChromaticCommand(long command)
{
    if (command == 'PCPl') {
        PCController::DoPCController(GetGraphNode(), GetGraphPane());
        return true;
    }
    if (command == 'GTyp') {
        LPane* menu = FindPaneByID('GTyp');
        if (menu == nullptr || menu->GetValue() != kPolyChromaticTypeItem) return false;
    } else if (command != kGraphTypePolyChromatic) {
        return false;
    }
    if (GetGraphSpec() == nullptr) return true;
    SetGraphTypeFromMenu(kGraphTypePolyChromatic);
    InvalidateGraph();
    PCController::DoPCControllerIfUnitialized(GetGraphNode(), GetGraphPane());
    return true;
}

// The compact type editor shows its first item for a type it lacks; the
// type menu's own last item names a polychromatic graph.
void GGraphWindow::ShowPolyChromaticType()
{
    GraphSpec* spec = GetGraphNode() != nullptr ? GetGraphSpec() : nullptr;
    LPane* menu = FindPaneByID('GTyp');
    if (spec == nullptr || menu == nullptr || spec->GetType() != kGraphTypePolyChromatic) return;
    const bool listening = IsListening();
    StopListening();
    menu->SetValue(kPolyChromaticTypeItem);
    if (listening) StartListening();
}
