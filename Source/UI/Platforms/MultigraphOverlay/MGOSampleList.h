#pragma once
// The overlay window's population list: column 0 a swatch in the row's
// colour ("N" for no fill), column 1 the population path. Rows are listed
// by path only, so a population dropped twice is listed twice. Node drops
// come from this process's workspace outline only.
#include "Source/UI/LayoutEditor/StatTables/SNodeListView.h"

// Broadcast with the 0-based row about to be deleted.
constexpr MessageT msg_MGODeleteRow = 'DRow';

class MGOSampleList : public SNodeListView {
public:
    enum { class_ID = 'MGSL' };
    enum : SInt32 { kSwatchColumn = 0, kPathColumn = 1 };
    explicit MGOSampleList(LStream* inStream);
    MGOSampleList(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);

    void SizeWidthsToText(UInt32 inFirstRow) override;
    // The last row stays: the overlay needs a population.
    void DeleteRow(UInt32 row) override;
    void DeleteSelectedRows() override;

private:
    void InitColumns();
};
