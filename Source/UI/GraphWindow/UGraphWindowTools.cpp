/*
 * Stands in for the real graph window tools until some are installed: copying to a layout answers
 * false and the open commands do nothing, so callers need no null test.
 */
#include "Source/UI/GraphWindow/UGraphWindowTools.h"

namespace {

class HeadlessGraphWindowTools : public IGraphWindowTools {
public:
    bool CopyToLayout(FGraphNode*, bool) override { return false; }
    void OpenTSNE(FAnalysisNode*) override {}
    void OpenPCA(FAnalysisNode*) override {}
    void OpenLDA(FAnalysisNode*) override {}
    void OpenCluster(FPopulationNode*) override {}
    void OpenBivariateComparison(FWorkspace*, FAnalysisNode*) override {}
};

}  // namespace

template <>
IGraphWindowTools& ServiceSlot<IGraphWindowTools>::Default()
{
    static HeadlessGraphWindowTools headless;
    return headless;
}
