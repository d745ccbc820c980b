/*
 * Fills the service slots with the analysis implementations, once per process, so that code
 * knowing just the interfaces can reach them.
 */
#include "Source/Analysis/Workspace/Nodes/AnalysisServices.h"

#include "Source/Data/Gates/FGateOwner.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/Gates/GatePopulationAccess.h"
#include "Source/Data/Gates/UGateNameService.h"
#include "Source/Data/Gates/UReferentialQYML.h"
#include "Source/Data/Gates/UTimeSliceOutline.h"
#include "Source/Analysis/GraphWindow/GraphingPanes/GGateNaming.h"
#include "Source/Analysis/Platforms/Kinetics/OKineticsMarker.h"
#include "Source/Analysis/QYML/QYMLSingleSample.h"
#include "Source/Data/Sample/UExportPopulation.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"

namespace {

// Interface is deduced from the argument and picks the slot, so a getter passed here must return
// the interface type itself, not a derived class.
template <class Interface>
void InstallUnlessTaken(Interface& answer)
{
    if (!ServiceSlot<Interface>::IsInstalled()) ServiceSlot<Interface>::Install(&answer);
}

}  // namespace

void InstallAnalysisServices()
{
    // The initialiser runs on the first call only; later calls do not fill a slot emptied since.
    static const bool sInstalled = [] {
        InstallUnlessTaken(TreePopulationAccess());
        InstallUnlessTaken(TreePolygonGateAccess());
        InstallUnlessTaken(AnalysisTreeCloneAccess());
        InstallUnlessTaken(QuestionGateNames());
        InstallUnlessTaken(KineticsTimeSlices());
        InstallUnlessTaken(SingleSampleQYML());
        InstallUnlessTaken(TreeExportPopulationAnswers());
        return true;
    }();
    (void)sInstalled;
}
