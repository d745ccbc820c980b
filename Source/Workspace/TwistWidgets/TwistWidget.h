#pragma once
// What the outline panes of a workspace (samples, groups) have in common.
// Minimal form: the selection and the export of the selected nodes; the pane
// itself comes with the workspace window.
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SStringArray.h"
#include "Source/Workspace/Nodes/FAnalysisNode.h"

class FGroup;

class TwistWidget {
public:
    TwistWidget() = default;
    virtual ~TwistWidget() = default;
    TwistWidget(const TwistWidget&) = delete;
    TwistWidget& operator=(const TwistWidget&) = delete;

    // The selected nodes, in outline order.
    virtual void GetSelectedNodes(TSArray<FAnalysisNode*>& out) = 0;
    // The group shown as current (the groups pane only).
    virtual FGroup* GetCurrentGroup() { return nullptr; }
    // The parameter names and labels of the pane (the groups pane's own
    // list; the samples pane has none).
    virtual void GetDimensionList(SStringArray& names, SStringArray& labels);
    // Exports the selected sample and population nodes: one node through
    // FSample::ExportSingleNode, several into a new folder, one file each.
    virtual void ExportData(SStringArray& parameters, bool headerRow, bool keywords,
                            char* delimiter, char* lineEnd, unsigned char format,
                            SInt32 eventCount, bool keepUncompensated, SStringArray& extra);

    // Lines drawn between rows and between columns (the workspace's view
    // options set them).
    void SetBorderAttributes(bool rowLines, bool columnLines)
    {
        fDrawRowLines = rowLines;
        fDrawColumnLines = columnLines;
    }
    bool DrawsRowLines() const { return fDrawRowLines; }
    bool DrawsColumnLines() const { return fDrawColumnLines; }

private:
    bool fDrawRowLines = true;
    bool fDrawColumnLines = true;
};
