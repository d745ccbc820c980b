#pragma once
// The workspace's layout editor. Minimal form: the notifications the sample
// side sends; layouts come with the layout editor.
#include "Platform/Toolbox/MacTypes.h"

class FAnalysisNode;
class FSample;

class FLayoutEditor {
public:
    FLayoutEditor() = default;
    virtual ~FLayoutEditor() = default;
    FLayoutEditor(const FLayoutEditor&) = delete;
    FLayoutEditor& operator=(const FLayoutEditor&) = delete;

    // While a layout is edited, its items that show the node's statistics
    // are refreshed.
    virtual void StatisticChanged(FAnalysisNode* node);
    // While a layout is edited, what depends on the sample's compensation is
    // redrawn.
    virtual void CompensationChanged(FSample* sample);
    // The workspace's groups changed (layouts iterating over groups follow).
    virtual void GroupChanged() {}
    virtual void ForcePlaceHolders(bool on) { fForcePlaceHolders = on; }
    bool GetForcePlaceHolders() const { return fForcePlaceHolders; }

private:
    bool fForcePlaceHolders = false;
};
