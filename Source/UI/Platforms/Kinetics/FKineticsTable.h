#pragma once
// FKineticsTable ('KinT'): the slice statistics table of the kinetics
// window. Row 1 is the header, row 2 "All Events", row 2 + n slice n; a
// click on a slice's row selects that slice on the time-series pane.
#include "Source/UI/GraphWindow/FGraphTable.h"

class GTimeSeriesPane;

class FKineticsTable : public FGraphTable {
public:
    enum { class_ID = 'KinT' };

    explicit FKineticsTable(LStream* stream) : FGraphTable(stream) {}
    ~FKineticsTable() override = default;

    virtual void SetTimeSeriesPane(GTimeSeriesPane* pane) { fPane = pane; }
    virtual GTimeSeriesPane* GetTimeSeriesPane() const { return fPane; }
    // The pane's selection follows the table's: slices of the selected rows.
    virtual void SelectionChanged();
    void ClickCell(const STableCell& cell, const SMouseDownEvent& event) override;

private:
    GTimeSeriesPane* fPane = nullptr;
};
