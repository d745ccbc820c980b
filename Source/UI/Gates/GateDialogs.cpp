/*
 * Connects the gate commands to their dialogs through one object without state, whose methods pass
 * their arguments on to the function running the matching dialog.
 */
#include "Source/UI/Gates/GateDialogs.h"

#include "Source/Data/Gates/UGateDialogs.h"

namespace {

class WindowGateDialogs : public IGateDialogs {
public:
    void EditBooleanGate(FAnalysisNode* node, bool edit) override { RunBooleanGateDialog(node, edit); }
    void CombineBooleanGates(TwistWidget* outline) override { RunBooleanGateArrayDialog(outline); }
    void EditDownSampleGate(FAnalysisNode* node, bool edit) override { RunDownSampleGateDialog(node, edit); }
    void EditEventNumberGate(FAnalysisNode* node, bool edit) override { RunEventNumberGateDialog(node, edit); }
    void AskForListValueGate(FAnalysisNode* node) override { RunListValueGateDialog(node); }
    void CreateBackgroundGates(FAnalysisNode* node) override { RunBackgroundGateDialog(node); }
    PicList* BackgroundHistogram(FPopulationNode* node, GParameter* parameter, RGBColor& colour) override
    {
        return BackgroundGateHistogram(node, parameter, colour);
    }
};

}  // namespace

void InstallGateDialogs()
{
    // Static because Install receives its address, and the object must still exist when a command
    // calls it long after this function has returned.
    static WindowGateDialogs sDialogs;
    GateDialogs::Install(&sDialogs);
}
