// Gates on real data files: a sample reads its file through the ordinary
// reader, and rectangle, quadrant and polygon gates (and their outsides)
// are counted against the same region rule written plainly over the
// decoded channels.
#include "Source/Data/Gates/FGateMgr.h"

#include "Platform/Toolbox/Files.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/Gates/GateComputeTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include "Tests/Support/TestHelpers.h"

using namespace gatecompute;

namespace {

// A gate outline given as raw corner points. For the rectangle and quadrant the corner order
// matters: the plain rule takes the left and top edges from raw[0], the right edge from raw[1] and
// the bottom edge from raw[2]. The range uses the h of its two points and leaves v unused.
struct Shape {
    const char* what;
    UInt32 type;
    std::vector<Point> raw;  // (v = y, h = x)
};

}  // namespace

TEST(GateRealFilesTest, CountsMatchThePlainRuleAndGatePlusOutsideIsTheParent)
{
    const std::string dir = RealDataDir().empty() ? "" : RealDataDir() + "/fcs";
    if (dir.empty() || !std::filesystem::is_directory(dir))
        QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs");
    const char* files[] = {"Applied_Biosystems_-_Attune.fcs", "HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs",
                           "Beckman_Coulter_-_Cytomics_FC500.LMD", "cyflow_cube_8.fcs", "Yeast_B1_B01.fcs",
                           "B01_KC-A-W---91-US.fcs"};
    const Shape shapes[] = {
        {"rectangle", kObRectangleType, {{60, 40}, {60, 170}, {200, 170}, {200, 40}}},
        {"quadrant", kObPoly4Type, {{0, 128}, {0, 256}, {128, 256}, {128, 128}}},
        {"polygon", kObPolygonType,
         {{40, 60}, {30, 110}, {50, 160}, {90, 190}, {140, 185}, {180, 150}, {190, 100}, {160, 60}, {120, 40},
          {80, 45}}},
        {"range", kObRangeType, {{0, 30}, {0, 140}}},
    };
    StPool pool;
    SInt32 checked = 0;
    for (const char* name : files) {
        const std::string path = dir + "/" + name;
        // A file missing from the folder is passed over without failing; the check on `checked`
        // after the loop keeps the test from passing when none was found.
        if (!std::filesystem::exists(path))
            continue;
        SCOPED_TRACE(name);
        FWorkspace workspace;
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        FSample sample(spec, &workspace);
        ASSERT_EQ(sample.Reload(true), 0);
        ASSERT_GE(sample.GetNParms(), 2);
        GParameter* x = sample.GetParm(0, true);
        GParameter* y = sample.GetParm(1, true);
        ASSERT_TRUE(x && y && x->GetDataPtr() && y->GetDataPtr());
        sample.MakeGateMgr();
        FGateMgr* mgr = sample.GetGateMgr();
        ASSERT_EQ(mgr->Load(), noErr);
        const SInt32 events = sample.GetNRows();
        for (const Shape& s : shapes) {
            SCOPED_TRACE(s.what);
            // Indexed by `outside`: counts[0] is the gate, counts[1] its negation.
            SInt32 counts[2] = {0, 0};
            for (bool outside : {false, true}) {
                GraphSpec graph;
                graph.SetXAxisName(x->Name());
                // A range has one axis, so neither its graph nor its outline gets a Y name.
                if (s.type == kObRangeType)
                    graph.SetType(kGraphTypeHistogram);
                else
                    graph.SetYAxisName(y->Name());
                ObPolygon* outline = Outline(s.type, s.raw);
                outline->SetXAxisName(x->Name());
                if (s.type != kObRangeType)
                    outline->SetYAxisName(y->Name());
                outline->SetNegation(outside);
                FPolygonGate* gate = mgr->MakeGate(&graph, outline, nullptr);
                ASSERT_NE(gate, nullptr);
                // A new column starts with every event inside, so without this computation the
                // count below would be the whole sample for the gate and for its outside alike.
                ASSERT_TRUE(mgr->ComputeGateByIndex(gate->GetGateBit(), -1));
                SInt32 plain = 0;
                // The lower edge belongs to the gate and the upper edge does not: for the
                // rectangle, x = 40 is in and x = 170 is out, y = 60 is in and y = 200 is out.
                // Comparing `in` with `outside` flips the result for the negated gate, so one rule
                // serves both passes.
                for (SInt32 e = 0; e < events; ++e) {
                    const SInt32 bx = PlainByte(x, e), by = PlainByte(y, e);
                    bool in;
                    if (s.type == kObPolygonType)
                        in = PlainInside(s.raw, bx, by);
                    else if (s.type == kObRangeType)
                        in = bx >= s.raw[0].h && bx < s.raw[1].h;
                    else
                        in = bx >= s.raw[0].h && bx < s.raw[1].h && by >= s.raw[0].v && by < s.raw[2].v;
                    plain += in != outside;
                }
                // A mask with the gate's single bit set makes Count return that gate's events. The
                // mask is a handle that has to be released by hand here, before the gate and its
                // bit go.
                const SInt32 m = GMM_NewMask(mgr->GetMaskSize());
                GMM_ModifyBit(m, gate->GetGateBit(), 1);
                counts[outside] = mgr->Count(m);
                GMM_ReleaseMask(m);
                EXPECT_EQ(counts[outside], plain) << (outside ? "outside" : "inside");
                mgr->DeleteGate(gate->GetGateBit());
                ++checked;
            }
            // Each event must fall on exactly one side. This catches an event on an edge being
            // taken by both the gate and its outside, or by neither.
            EXPECT_EQ(counts[0] + counts[1], events);
        }
    }
    // At least one gate must really have been compared.
    EXPECT_GT(checked, 0);
}
