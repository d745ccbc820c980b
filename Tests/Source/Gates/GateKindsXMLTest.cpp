/*
 * Builds one gate of each of six kinds, writes it as XML and compares the text with a literal. The
 * same text is then parsed into a default-made gate of the same kind, which has to write identical
 * text and be equivalent to the original. Gates and expected strings sit together in one table,
 * and a single loop runs both directions.
 */
#include "Source/Data/Gates/FBackgroundGate.h"
#include "Source/Data/Gates/FBooleanGate.h"
#include "Source/Data/Gates/FDownSampleGate.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FListValueGate.h"
#include "Source/Data/Gates/FTreeGate.h"
#include "Tests/Source/Gates/GateKindsTestSupport.h"

#include <gtest/gtest.h>

using namespace gatekinds;

// The whole gate element of each kind, byte for byte (CR line ends, one
// blank of indentation per level).
TEST(GateKindsXMLTest, ElementsOfEveryKindArePinned)
{
    FEventNumberGate event;
    event.SetGateBounds(3, 9);
    FListValueGate list;
    TSArray<SInt32> values;
    // Assigning past the end makes the array grow, which is how nValues becomes 2. The order 3, 1
    // is kept and not sorted.
    values[0] = 3;
    values[1] = 1;
    list.SetListValues(values);
    FDownSampleGate down;
    // The countThreshold of 50 in the expected text is not passed here; it is the gate's own
    // default.
    down.SetValues(true, 12.5f, kDSDensityLog, 20.0f);
    SStringArray names;
    *names[0] = "FITC";
    // One threshold and one side for each name. The arrays carry no length of their own, so they
    // must be as long as the list of names.
    const float thresholds[] = {100};
    const unsigned char sides[] = {1};
    FBackgroundGate background(names, thresholds, sides);
    FBooleanGate boolean;
    // The ampersand has to come out as &amp; in the attribute and turn back into a plain one on
    // reading.
    boolean.SetSpecification(SString("G0 & !G1"));
    SStringArray paths;
    *paths[0] = "CD4";
    *paths[1] = "/CD8";
    boolean.SetPaths(paths);
    FTreeGate tree;
    LeafComparison t;
    *t.treeParameters[0] = "FSC";
    // Each entry is parameter, channel, lower leaf, upper leaf. A leaf index of 0 is left out of
    // the element while -1 is written, so the first entry shows only upperLeaf, the second shows
    // neither, and the third shows lowerLeaf 2 and upperLeaf 1.
    t.divisions = {{0, 0, 0, -1}, {0, 0, 0, 0}, {0, 512, 2, 1}};
    t.maxLeafEvents = 7;
    tree.SetLeafComparison(t);

    // No gate here has parameter names, so the same empty list stands first inside each element.
    const std::string common = " <ParameterNames>\r  <StringArray />\r </ParameterNames>\r";
    const struct {
        // Points at the local gates above and does not own them.
        FGate* gate;
        std::string xml;
    } cases[] = {
        {&event, "<EventNumberGate firstEvent=\"3\" lastEvent=\"9\">\r" + common + "</EventNumberGate>\r"},
        {&list, "<ListValue nValues=\"2\">\r" + common + " <values>3,1</values>\r</ListValue>\r"},
        {&down,
         "<DownSampleGate algorithm=\"densityLog\" constraintIsPercent=\"1\" constraintValue=\"12.5\" "
         "distanceThreshold=\"20\" countThreshold=\"50\">\r" +
             common + "</DownSampleGate>\r"},
        {&background, "<BackgroundGate>\r" + common +
                          " <BasisInformation parameter=\"FITC\" value=\"100\" positive=\"1\" />\r</BackgroundGate>\r"},
        {&boolean, "<BooleanGate specification=\"G0 &amp; !G1\">\r" + common +
                       " <GatePaths>\r  <StringArray>\r   <String>CD4</String>\r   <String>/CD8</String>\r"
                       "  </StringArray>\r </GatePaths>\r</BooleanGate>\r"},
        {&tree, "<TreeGate maxLeafEvents=\"7\" divisionMethod=\"Sequential\">\r" + common +
                    " <Parameters>\r  <StringArray>\r   <String>FSC</String>\r  </StringArray>\r </Parameters>\r"
                    " <Leaves>\r  <Leaf parameter=\"0\" channel1024=\"0\" upperLeaf=\"-1\" />\r"
                    "  <Leaf parameter=\"0\" channel1024=\"0\" />\r"
                    "  <Leaf parameter=\"0\" channel1024=\"512\" lowerLeaf=\"2\" upperLeaf=\"1\" />\r"
                    " </Leaves>\r</TreeGate>\r"},
    };
    for (const auto& c : cases) {
        const std::string xml = XMLText(*c.gate);
        EXPECT_EQ(xml, c.xml);
        // Read back into a fresh gate of the kind, the element writes the same.
        std::unique_ptr<FGate> back;
        // The default branch stands for the tree gate. A further kind added to the table needs its
        // own case, or its element would be read into an FTreeGate.
        switch (c.gate->GetGateType()) {
            case kGateTypeEventNumber: back = std::make_unique<FEventNumberGate>(); break;
            case kGateTypeListValue: back = std::make_unique<FListValueGate>(); break;
            case kGateTypeDownSample: back = std::make_unique<FDownSampleGate>(); break;
            case kGateTypeBackground: back = std::make_unique<FBackgroundGate>(); break;
            case kGateTypeBoolean: back = std::make_unique<FBooleanGate>(); break;
            default: back = std::make_unique<FTreeGate>(); break;
        }
        // The parsed element lives only to the end of this statement, so the checks below use what
        // the gate itself has kept.
        back->StreamSelfFromXML(ParseXML(xml).get(), SXMLReadContext());
        EXPECT_EQ(XMLText(*back), c.xml);
        // Equal text cannot reveal a difference that the element does not carry, so the gates are
        // compared directly as well.
        EXPECT_TRUE(back->IsGateEquivalent(c.gate));
    }
}
