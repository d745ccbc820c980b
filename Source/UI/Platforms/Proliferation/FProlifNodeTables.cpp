// The proliferation node's statistics in its window's table and as a table
// beside its graph in a layout.
#include "SClass/ObjectDrawing/ObTable.h"
#include "Source/Analysis/Platforms/Proliferation/FProlifNode.h"
#include "Source/Analysis/Platforms/Proliferation/FProlifNodeStats.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/UI/Platforms/Proliferation/GProlifWindow.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"

// When no statistics text can be made, the window keeps both its old table and its old field
// values.
void ProlifStatisticsIntoWindow(FProlifNode& node, GProlifWindow& window)
{
    GenericPreferences* prefs =
        PrefObj(WorkspacePrefsOf(node.GetWorkspace()));
    // Has to be declared before the text is made, because the number of figures is meant for that
    // text; without preferences the global setting is used.
    StQYMLSigFigs figures(prefs != nullptr ? prefs->GetSigFigs() : SString::fFloatingPointSigFigs);
    SString text;
    if (!ProlifStatisticsText(node, text)) return;
    window.FillTable(text);
    SInt32 peaks = 0;
    float cv = 0, ratio = 0, background = 0;
    node.GetLastComputedParameters(peaks, cv, ratio, background);
    // The order differs from the call above, ratio before cv. All three are floats, so the
    // compiler would not notice a swap.
    window.AssignDefaultFields(ratio, cv, background);
}

void AddProliferationLayoutTables(FProlifNode& node, FLayoutView* view, Rect& frame)
{
    if (view == nullptr) return;
    SString text = node.LayoutTableText();
    const float magnification = view->GetPosMagnification();
    // A Point takes the vertical value first. The gap of 10 is magnified too: top 40 and right 200
    // at magnification 1.5 give v 60 and h 315.
    Point where{static_cast<SInt16>(static_cast<float>(frame.top) * magnification),
                static_cast<SInt16>(static_cast<float>(frame.right + 10) * magnification)};
    // The conversions must run in this order, from view to port to screen coordinates, each
    // working on the result of the one before.
    view->LocalToPortPoint(where);
    view->PortToGlobalPoint(where);
    ObTable::CreateTextTable(text, view, where, true, false, false);
}
