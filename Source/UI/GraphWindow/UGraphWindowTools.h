#pragma once
// The windows of other subsystems that a graph window's commands open: the
// layout editor's page, the reduction tools and the platforms' windows. Those
// show graph windows themselves, so a graph window reaches them through this
// slot, filled at start-up (InstallClassLibraryServices); the headless
// default opens nothing.
#include "Platform/Framework/UServices.h"

class FAnalysisNode;
class FGraphNode;
class FPopulationNode;
class FWorkspace;

class IGraphWindowTools {
public:
    virtual ~IGraphWindowTools() = default;
    // Copy Graph to Layout Editor: the node's graph where the page's next
    // graph goes; all: every graph window's of the node's workspace, front to
    // back, in one row. False without a layout page.
    virtual bool CopyToLayout(FGraphNode* node, bool all) = 0;
    virtual void OpenTSNE(FAnalysisNode* node) = 0;
    // The PCA and LDA tools are modal: done when these return.
    virtual void OpenPCA(FAnalysisNode* node) = 0;
    virtual void OpenLDA(FAnalysisNode* node) = 0;
    // A cluster window on the population; it owns itself.
    virtual void OpenCluster(FPopulationNode* population) = 0;
    virtual void OpenBivariateComparison(FWorkspace* workspace, FAnalysisNode* node) = 0;
};
using GraphWindowTools = ServiceSlot<IGraphWindowTools>;
