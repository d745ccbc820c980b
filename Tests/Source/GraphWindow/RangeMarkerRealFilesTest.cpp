// A range drawn as a person draws it (two points on the 256 x 256 frame, an
// end dragged), stored as "Range" XML and read back, gates real data files
// as the plain rule over the decoded channels says: channels from the low
// end up to, not including, the high end.
#include "Source/Data/Gates/FGateMgr.h"

#include "Platform/Toolbox/Files.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObRangeMarker.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/Gates/GateComputeTestSupport.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace gatecompute;

namespace {

// The marker's "Range" element read back into a new marker.
ObRangeMarker* RangeThroughXML(ObRangeMarker& marker)
{
    std::unique_ptr<SXMLElement> element(ObDrawFoundry::StreamToXML(&marker));
    SStringSt text;
    element->StreamTo(text);
    SXMLElement read;
    EXPECT_TRUE(read.StreamFrom(text));
    return dynamic_cast<ObRangeMarker*>(ObDrawFoundry::StreamFromXML(&read, nullptr));
}

}  // namespace

TEST(RangeMarkerRealFilesTest, ADraggedRangeGatesAnIntegerAndAFloatFileAsThePlainRule)
{
    const std::string dir = RealDataDir().empty() ? "" : RealDataDir() + "/fcs";
    if (dir.empty() || !std::filesystem::is_directory(dir))
        QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs");
    // The high end is dragged from 150 to 180 and the level follows the mouse.
    HeadlessEventPump& pump = TheEventPumpDouble();
    ScopedService<EventPumpService> eventPumpSwap(&pump);
    StPool pool;
    SInt32 checked = 0;
    for (const char* name : {"Data001.fcs", "111.fcs"}) {
        const std::string path = dir + "/" + name;
        if (!std::filesystem::exists(path))
            continue;
        SCOPED_TRACE(name);
        FWorkspace workspace;
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        FSample sample(spec, &workspace);
        ASSERT_EQ(sample.Reload(true), 0);
        GParameter* x = sample.GetParm(0, true);
        ASSERT_TRUE(x && x->GetDataPtr());
        sample.MakeGateMgr();
        FGateMgr* mgr = sample.GetGateMgr();
        ASSERT_EQ(mgr->Load(), noErr);

        ObDrawView view;
        view.ResizeFrameTo(256, 256, false);
        ObRangeMarker drawn(SDimension16{256, 256}, false);
        Point ends[2] = {P(150, 60), P(30, 120)};
        drawn.SetVertices(ends, 2);
        std::vector<Point> moves = {P(170, 100), P(180, 90)};
        size_t next = 0;
        pump.mouse = P(150, 120);
        pump.button = true;
        pump.onPump = [&](HeadlessEventPump& p) {
            if (next < moves.size()) {
                p.mouse = moves[next++];
            } else if (p.button) {
                p.button = false;
                p.PostMouse(mouseUp, p.mouse);
            }
        };
        drawn.Track(P(150, 120), &view, nullptr, nullptr);
        pump.onPump = nullptr;
        SInt16 lo = 0, hi = 0;
        drawn.GetGateRange(lo, hi);
        ASSERT_EQ(lo, 30);
        ASSERT_EQ(hi, 180);
        EXPECT_EQ(drawn.GetGateYPosition(), 256 - 90);

        drawn.SetXAxisName(x->Name());
        ObRangeMarker* outline = RangeThroughXML(drawn);
        ASSERT_NE(outline, nullptr);
        GraphSpec graph;
        graph.SetXAxisName(x->Name());
        graph.SetType(kGraphTypeHistogram);
        FPolygonGate* gate = mgr->MakeGate(&graph, outline, nullptr);
        ASSERT_NE(gate, nullptr);
        ASSERT_TRUE(mgr->ComputeGateByIndex(gate->GetGateBit(), -1));
        SInt32 plain = 0;
        for (SInt32 e = 0; e < sample.GetNRows(); ++e) {
            const SInt32 b = PlainByte(x, e);
            plain += b >= lo && b < hi;
        }
        const SInt32 m = GMM_NewMask(mgr->GetMaskSize());
        GMM_ModifyBit(m, gate->GetGateBit(), 1);
        EXPECT_EQ(mgr->Count(m), plain);
        EXPECT_GT(plain, 0);
        GMM_ReleaseMask(m);
        mgr->DeleteGate(gate->GetGateBit());
        ++checked;
    }
    EXPECT_GT(checked, 0);
}
