// The analysis tree's answers to what a sample's export asks of the
// population it writes.
#include "Source/Data/Sample/UExportPopulation.h"

#include "SClass/Strings/SString.h"
#include "Source/Analysis/Workspace/Nodes/AnalysisServices.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

namespace {

class TreeExportPopulations final : public IExportPopulation {
public:
    void PopulationName(FPopulationNode* node, SString& out) override { node->GetInfo(out); }
    SInt32 NewPopulationMask(FPopulationNode* node) override { return node->GetFullMask(); }
};

}  // namespace

IExportPopulation& TreeExportPopulationAnswers()
{
    static TreeExportPopulations sTree;
    return sTree;
}
