#pragma once
// GComparisonPane: the graph of the comparison window. It plots the test
// population's histogram (or CDF) of the node's X parameter, lays the
// control's curve and the difference over it, runs the node's statistics as
// a task of its own after every replot and shows their texts in the
// window's captions. All settings live in the comparison node; the pane
// moves them into the window's controls and the controls' changes back.
// Clicks do nothing: a comparison graph is not gated.
#include "Source/UI/GraphWindow/GraphingPanes/GGraphPane.h"

class FComparisonNode;
class FPopulationNode;

// The statistics task: its input code, title and priority.
constexpr UInt32 kCompStatsTask = 'GSta';
constexpr SInt16 kCompStatsTaskTitle = 55;
constexpr UInt32 kCompStatsTaskPriority = 5000;

// Pane IDs the pane reads and writes.
enum : PaneIDT {
    kCompPaneXPopup = 'pop1',
    kCompPaneKind = 'yTyp',
    kCompPaneDrop = 'Drop',
    kCompPaneControlName = 'CtNm',
    kCompPaneKSText = 'Func',
    kCompPaneChiText = 'Chi0',
    kCompPaneOvertonText = '%Pos',
    kCompPaneSEDText = '%SED',
    kCompPaneBins = 'Bins',
    kCompPaneShowDifference = 'SDif',
};

// The bin-count pop-up: item i (1 to kCompBinItems) stands for
// kCompBinMenuCounts[i].
constexpr SInt32 kCompBinItems = 5;
extern const UInt8 kCompBinMenuCounts[kCompBinItems + 1];
// The item showing count: the first whose count is at least as large; 0
// (no item) for 0 or a count above the last item's.
SInt32 ComparisonBinItemForCount(SInt32 count);

class GComparisonPane : public GGraphPane {
public:
    enum { class_ID = 'CmpP' };

    explicit GComparisonPane(LStream* stream);
    ~GComparisonPane() override;

    // ---- overrides ----
    void ClickSelf(const SMouseDownEvent& event) override;
    void DrawSelf() override;
    void DrawOtherPaneItems(short gates) override;
    void TaskFinished(TaskOutput& output) override;
    void ExecuteTask(TaskInput& input, TaskOutput& output) override;
    void SetSample(FSample* sample) override;
    SInt32 GetMask() override;
    void GraphSpecChanged() override;
    void AddOverlays() override;
    // Tells the node that this pane's window closes.
    virtual void AboutToClose();

    // ---- what the pane adds ----
    // Marks the node's workspace modified or not.
    virtual void SetModified(bool modified);
    virtual FComparisonNode* GetComparisonNode();
    virtual void SetComparisonNode(FComparisonNode* node);
    virtual void SetKS();
    virtual void SetChiSquared();
    // The bin pop-up's item becomes the node's chi-squared bin count.
    virtual void SetChiSquaredBins();
    virtual void SetShowDifference();
    // The control, the bin count and an emptied chi-squared text into the
    // window's controls.
    virtual void GetSettingsFromNode();
    virtual FPopulationNode* GetControlPopulation();
    // Queues the statistics task.
    virtual void RescheduleStats();
    // The node's four statistics texts into the captions.
    virtual void RefreshStats();

private:
    // A control of the window's first panel (the view two levels up).
    LPane* FindPanelPane(PaneIDT id);
    void ReleaseMask();

    SInt32 fMask = -1;
};
