#pragma once
// GatePane: the graph pane of a graph window ('Ctnt'). It plots the events
// that lie in every gate on the path from the sample to its node, fills the
// window's title and path text, and tells the window when a plot is ready.
#include "Source/GraphWindow/GraphingPanes/GGraphPane.h"

class GatePane : public GGraphPane {
public:
    enum { class_ID = 'GaPa' };

    explicit GatePane(LStream* stream);
    GatePane(const SPaneInfo& pane, const SViewInfo& view);
    ~GatePane() override;

    // 'GPlt': plots over the path's mask; a failing plot is replaced by the
    // error graph, never left waiting.
    void ExecuteTask(TaskInput& input, TaskOutput& output) override;
    void TaskFinished(TaskOutput& output) override;
    SInt32 GetMask() override { return fPlotMask; }
    // The window title and path text of node (the pane's own when null);
    // the graph is plotted again.
    virtual void SetGateSequence(FGraphNode* node);
    // The path text last shown ("Ungated" for a sample's own events).
    const SString& GetPathText() const { return fPathText; }

private:
    SInt32 fPlotMask = -1;
    SString fPathText;
};
