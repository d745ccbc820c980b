// A workspace of real files holding a comparison node, saved in both forms
// and opened again.
#include "Source/Analysis/Platforms/Comparison/FComparisonNode.h"

#include "SClass/FilesAndStreams/SBufferedFileStream.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/Workspace/Nodes/GraphNodeRecords.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/SharedSampleFile.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The order matters: the first file's sample node receives the comparison node, and
// FirstComparison looks under sample 1. The second file only supplies the control sample's ID.
const char* const kCompWsFiles[] = {"B01_KC-A-W---91-US.fcs", "HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs"};

class ComparisonNodeWorkspaceTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        // TearDown uses gTaskManager without a null check, so a manager has to exist by the end of
        // SetUp. One is made here only when none is there yet.
        if (gTaskManager == nullptr) fTasks = std::make_unique<TaskManager>();
    }
    void TearDown() override
    {
        // Tasks still waiting are dropped while their manager exists, and the manager goes before
        // the base class tears down the rest.
        gTaskManager->DeleteAllTasks();
        fTasks.reset();
        AppWindowsTest::TearDown();
    }
    // The comparison node under the first sample's node of ws; null when none.
    static FComparisonNode* FirstComparison(FWorkspace& ws)
    {
        FSample* first = ws.GetSampleMgr()->GetSample(SInt32(1));
        if (first == nullptr || first->GetNode() == nullptr) return nullptr;
        // Only direct children are walked, along their sibling links. A comparison node placed
        // deeper, say under a population, would not be found.
        for (FAnalysisNode* child = first->GetNode()->Child(); child != nullptr; child = child->Next())
            if (auto* node = dynamic_cast<FComparisonNode*>(child)) return node;
        return nullptr;
    }

    std::unique_ptr<TaskManager> fTasks;
    ScratchFolder folder;
};

}  // namespace

TEST_F(ComparisonNodeWorkspaceTest, BothWorkspaceFormsBringTheNodeBackWithItsResults)
{
    auto ws = std::make_unique<FWorkspace>();
    FSampleNode* nodes[2] = {};
    for (int i = 0; i < 2; ++i)
        if (LoadSharedSampleFile(kCompWsFiles[i], *ws, nodes[i]) == nullptr) QY_FAIL_OR_SKIP_MISSING("real FCS files in Tests/Data/fcs");
    // The ID is known only once the file is loaded, so the element below is put together at run
    // time.
    const SampleIDT control = nodes[1]->GetSample()->GetSampleID();
    SString controlText;
    control.ConvertToString(controlText);
    // The results are written into the element, so the test needs no comparison to be run before
    // saving.
    const std::string element =
        "<Comparison nodeName=\"Population Comparison\" chiSquareBins=\"20\" controlSample=\"" + Str(controlText) +
        "\" withinSampleCompare=\"0\" multiParameter=\"1\" controlSubset=\"Lymph\" targetMCBins=\"128\" "
        "valid=\"1\" computedBins=\"97\" computedMaxDif=\"0.4\" computedLambda=\"2.5\" computedChiSquared=\"0.7\" "
        "computedChiT=\"310\" computedENS=\"12.5\"><ParameterList><StringArray><String>FSC-A</String>"
        "<String>SSC-A</String></StringArray></ParameterList></Comparison>";
    auto parsed = gatekinds::ParseXML(element);
    ASSERT_NE(parsed, nullptr);
    FAnalysisReadContext readContext;
    auto* node = dynamic_cast<FComparisonNode*>(FAnalysisNode::StreamFromXML(parsed.get(), ws.get(), readContext));
    ASSERT_NE(node, nullptr);
    nodes[0]->InsertChild(node, false);
    // Taken once the node is in the tree, and kept as a local because the workspace and its nodes
    // are gone by the time of the comparison.
    const gatekinds::Bytes record = graphnoderec::OwnRecord(*node);
    ASSERT_TRUE(node->IsValid());

    FSSpec binary = folder.Spec("Comparison.qn");
    ws->DoAESave(binary, '****');
    FSSpec xml = folder.Spec("Comparison.xml");
    ws->SaveAsXML(xml, kDuplicateFileRefuse);
    // Closing the first workspace leaves the files as the source of what is opened below. The
    // pointers node and nodes dangle from here on.
    ws.reset();

    const struct {
        const char* file;
        EAppFileType kind;
    } cases[] = {{"Comparison.qn", kWorkspaceAppFile}, {"Comparison.xml", kXMLWorkspaceAppFile}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        FSSpec spec = folder.Spec(c.file);
        FWorkspace opened(nullptr);
        opened.FinishCreateSelf(&spec, c.kind, kNoUndoRedoAction);
        FComparisonNode* back = FirstComparison(opened);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetType(), UInt32(kComparisonNode));
        // Both forms are held to the same bytes, so a value such as computedMaxDif 0.4 must also
        // survive its trip through XML text.
        EXPECT_EQ(graphnoderec::OwnRecord(*back), record);
        EXPECT_EQ(Str(back->GetConfidenceText()), "greater than 99.9%");
    }
}
