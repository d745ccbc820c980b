// The comparison node's statistics as a table beside its graph in a layout.
#include "SClass/ObjectDrawing/ObTable.h"
#include "Source/Analysis/Platforms/Comparison/FComparisonNode.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"

// Lays the statistics out as tab-separated text of two rows, names above and commands below, then
// transposes the table so that each statistic has its own line. The first column pairs the
// parent's subset text with the parameter text.
void AddComparisonLayoutTables(FComparisonNode& node, FLayoutView* view, Rect& graphFrame)
{
    if (view == nullptr) return;
    SString path;
    node.PopulationPath(path);
    SString parameter = node.GetParameterText();
    FSample* sample = node.ParentSample();
    SampleIDT id = sample != nullptr ? sample->GetSampleID() : SampleIDT();
    SString names = SubsetTextOf(node.Parent());
    SString commands = parameter;
    // Entry 0 and the last entry are left out by the loop bounds, whatever IsStatListed would say
    // of them.
    for (SInt16 i = 1; i < kCompStatCount - 1; ++i) {
        if (!node.IsStatListed(i)) continue;
        SString name(kQyntelComparisonStats[i]);
        SString command;
        QYML::ConstructStatCommand(command, path, name, parameter, &id, false);
        names.Append('\t').Append(name);
        commands.Append('\t').Append(command);
    }
    SString text = names;
    text.Append('\r').Append(commands);
    // The frame is scaled before conversion to global coordinates: a right edge of 200 at
    // magnification 1.5 gives (200 + 10) * 1.5 = 315.
    const float magnification = view->GetPosMagnification();
    Point where{static_cast<SInt16>(static_cast<float>(graphFrame.top) * magnification),
                static_cast<SInt16>(static_cast<float>(graphFrame.right + 10) * magnification)};
    view->LocalToPortPoint(where);
    view->PortToGlobalPoint(where);
    if (ObTable* table = ObTable::CreateTextTable(text, view, where, true, false, false)) table->Transpose();
}
