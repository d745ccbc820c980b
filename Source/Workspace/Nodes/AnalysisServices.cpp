/*
 * Fills the service slots that the analysis tree answers for, at most once per program run and
 * without displacing an answer installed earlier.
 */
#include "Source/Workspace/Nodes/AnalysisServices.h"

#include "Source/Gates/FGateOwner.h"
#include "Source/Gates/FPolygonGate.h"
#include "Source/Gates/GatePopulationAccess.h"
#include "Source/Gates/UGateNameService.h"
#include "Source/Gates/UReferentialQYML.h"
#include "Source/Gates/UTimeSliceOutline.h"
#include "Source/GraphWindow/GraphingPanes/GGateNaming.h"
#include "Source/Platforms/Kinetics/OKineticsMarker.h"
#include "Source/QYML/QYMLSingleSample.h"
#include "Source/Sample/UExportPopulation.h"
#include "Source/Workspace/Nodes/FAnalysisNode.h"

namespace {

// Install gets the address of answer, not a copy, so pass only objects that outlive their use
// through the slot.
template <class Interface>
void InstallUnlessTaken(Interface& answer)
{
    if (!ServiceSlot<Interface>::IsInstalled()) ServiceSlot<Interface>::Install(&answer);
}

}  // namespace

void InstallAnalysisServices()
{
    // The static's initialiser runs on the first call only; a slot emptied later is not filled
    // again.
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
