// The comparison node's statistics as a table beside its graph in a layout.
#include "SClass/ObjectDrawing/ObTable.h"
#include "Source/Platforms/Comparison/FComparisonNode.h"
#include "Source/Preferences/Preferences.h"
#include "Source/QYML/QYML.h"
#include "Source/Sample/FSample.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"

void FComparisonNode::AddLayoutTables(FLayoutView* view, Rect& graphFrame)
{
    if (view == nullptr || !Preference(GetWorkspace(), LE_AddPlatformTables).LE_AddPlatformTables) return;
    SString path;
    PopulationPath(path);
    SString parameter = GetParameterText();
    FSample* sample = ParentSample();
    SampleIDT id = sample != nullptr ? sample->GetSampleID() : SampleIDT();
    SString names = SubsetTextOf(Parent());
    SString commands = parameter;
    for (SInt16 i = 1; i < kCompStatCount - 1; ++i) {
        if (!IsStatListed(i)) continue;
        SString name(kQyntelComparisonStats[i]);
        SString command;
        QYML::ConstructStatCommand(command, path, name, parameter, &id, false);
        names.Append('\t').Append(name);
        commands.Append('\t').Append(command);
    }
    SString text = names;
    text.Append('\r').Append(commands);
    const float magnification = view->GetPosMagnification();
    Point where{static_cast<SInt16>(static_cast<float>(graphFrame.top) * magnification),
                static_cast<SInt16>(static_cast<float>(graphFrame.right + 10) * magnification)};
    view->LocalToPortPoint(where);
    view->PortToGlobalPoint(where);
    if (ObTable* table = ObTable::CreateTextTable(text, view, where, true, false, false)) table->Transpose();
}
