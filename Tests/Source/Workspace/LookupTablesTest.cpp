// Lookup tables by name: sharing an expansion between ranges, tables in the
// other byte order or not starting at channel 0, copies for a renamed
// matrix, and which custom table a parameter gets.
#include "Platform/Toolbox/MacMemory.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Sample/FLookupTableMgr.h"
#include "Source/Data/Parameters/CalibrationStandard.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/UI/Workspace/TwistWidgets/TwistWidget.h"
#include "Source/UI/Workspace/WorkspaceWindow/UCalibrationApplyHook.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The floats are pairs of channel and value: 0, 1, 4096, 1000 maps channel 0 to 1 and channel 4096
// to 1000. The handle is disposed before returning, yet the tests read the floats later, so the
// manager has to hold its own. The result is the table's number, counted from 1.
SInt32 AddLookupTable(FLookupTableMgr& m, const char* name, std::vector<float> floats, Biexponential b = {})
{
    Handle h = NewHandle(static_cast<Size>(floats.size() * sizeof(float)));
    std::memcpy(*h, floats.data(), floats.size() * sizeof(float));
    const SInt32 k = m.AddCalibrationTable(SString(name), reinterpret_cast<float**>(h), b);
    DisposeHandle(h);
    return k;
}

// Reverses the four bytes through an integer, because a float cannot be passed to the byte swap
// without changing its bits. For example 1.0, bits 3F800000, becomes 0000803F, a tiny number that
// no longer equals the channel it stood for. Zero stays zero, so the first channel alone cannot
// show the byte order.
float SwappedFloat(float f)
{
    UInt32 bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    bits = __builtin_bswap32(bits);
    std::memcpy(&f, &bits, sizeof bits);
    return f;
}

std::string LookupTableName(const FLookupTableMgr& m, SInt32 k)
{
    SString name;
    m.GetTableName(k, name);
    return Str(name);
}

class LookupTablesTest : public ::testing::Test {
protected:
    void SetUp() override { InstallServiceDoubles(); }
};

// A table fits when its first channel is 0 and its last channel is the range, in either byte
// order. A table that ends at 1024 is refused for range 4096, and a single float is not even one
// pair.
TEST_F(LookupTablesTest, TablesThatDoNotFitTheRangeGiveNoLookupTable)
{
    struct Case {
        const char* what;
        std::vector<float> pairs;
        SInt32 range;
        bool expanded;
    } cases[] = {
        {"ends at the range", {0, 1, 4096, 1000}, 4096, true},
        {"ends below the range", {0, 1, 1024, 1000}, 4096, false},
        {"first channel not 0", {1, 1, 4096, 1000}, 4096, false},
        {"other byte order", {SwappedFloat(0), SwappedFloat(1), SwappedFloat(4096), SwappedFloat(1000)}, 4096, true},
        {"other byte order, wrong end", {SwappedFloat(0), SwappedFloat(1), SwappedFloat(1024), SwappedFloat(1000)}, 4096,
         false},
        {"a single float", {0}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FLookupTableMgr m;
        const std::vector<float> before = c.pairs;
        AddLookupTable(m, "T", c.pairs);
        double* values = nullptr;
        SInt32 stride = 0;
        EXPECT_EQ(m.GetLookupTable(c.range, 1, values, stride), c.expanded);
        if (c.expanded) {
            EXPECT_EQ(values[0], 1);
            // The reader finds a channel by dividing it by the stride, so the range itself lands
            // on the last value of the expansion.
            EXPECT_NEAR(values[c.range / stride], 1000, 1e-3);
            // The float at index 2 is the last channel. For the swapped table this shows that a
            // lookup that succeeds also turns the stored floats around.
            EXPECT_EQ((*m.GetTableFloats(1))[2], 4096.0f);   // kept in the order that fits
        } else {
            EXPECT_EQ(values, nullptr);
            EXPECT_EQ(*m.GetTableFloats(1), before);   // a swap that does not fit is not kept
        }
    }
}

// Five values have 4 as their last index, so the stride is the range divided by 4 and at least 1:
// 1024 gives 256, 1023 gives 255 after rounding down, and 2 would give 0 and is raised to 1.
TEST_F(LookupTablesTest, AnExpansionIsSharedWithTheStrideItsSizeGives)
{
    FLookupTableMgr m;
    const double values[] = {1, 2, 3, 4, 5};
    m.ReplaceCustomTable(SString("C"), values, 5);   // the values are its expansion for range 4
    struct Case {
        SInt32 range;
        SInt32 stride;
    } cases[] = {{4, 1}, {1024, 256}, {1023, 255}, {2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        double* got = nullptr;
        SInt32 stride = 0;
        ASSERT_TRUE(m.GetLookupTable(c.range, 1, got, stride));
        EXPECT_EQ(stride, c.stride);
        EXPECT_EQ(got[0], 1);
        // Rounding the stride down could push the index too far, as 1023 / 255 is just 4. Going
        // past 4 would read beyond the five values.
        EXPECT_LE(c.range / stride, 4);   // readers never index past the block
    }
    // A range the shared block is too short for is expanded anew when the
    // table fits it, and refused when it does not.
    FLookupTableMgr t;
    const double many[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    t.ReplaceCustomTable(SString("C"), many, 9);
    double* got = nullptr;
    SInt32 stride = 0;
    EXPECT_FALSE(t.GetLookupTable(11, 1, got, stride));   // 11 / (11 / 8) = 11 > 8
    EXPECT_EQ(got, nullptr);
}

// A table belongs to a matrix when its name is the matrix name, a space and the rest. Of the four
// tables, "Comp2 FL1-A" and "CompFL2-A" merely begin with the same letters, so two copies are made
// and the count goes from 4 to 6.
TEST_F(LookupTablesTest, TablesByNameAndCopiesForARenamedMatrix)
{
    FLookupTableMgr m;
    AddLookupTable(m, "Comp FL1-A", {0, 1, 2, 3}, Biexponential{4, 1, -10});
    AddLookupTable(m, "Comp2 FL1-A", {0, 5, 2, 6});
    AddLookupTable(m, "CompFL2-A", {0, 7, 2, 8});
    AddLookupTable(m, "Comp FL2-A", {0, 9, 2, 10});
    m.DuplicateTablesForMatrix(SString("Comp"), SString("New"));
    ASSERT_EQ(m.GetCalTableCount(), 6);
    EXPECT_EQ(LookupTableName(m, 5), "New FL1-A");
    EXPECT_EQ(LookupTableName(m, 6), "New FL2-A");
    const std::vector<float>* floats = nullptr;
    EXPECT_EQ(m.GetCalibrationTable(SString("New FL1-A"), floats), 5);
    ASSERT_NE(floats, nullptr);
    EXPECT_EQ(*floats, (std::vector<float>{0, 1, 2, 3}));
    // The copy takes over the biexponential parameters along with the floats.
    EXPECT_EQ(m.GetCalibrationParameters(5).biexponentialWidth, -10);
    EXPECT_EQ(m.GetCalibrationTable(SString("Missing"), floats), -1);
    // A name that is not found also sets the pointer to null. It still pointed at the table found
    // before, so a caller cannot go on reading old floats by mistake.
    EXPECT_EQ(floats, nullptr);

    // Copying onto an existing name replaces that table.
    m.DuplicateTable(SString("Comp2 FL1-A"), SString("New FL1-A"));
    // The existing table is overwritten in place: it keeps number 5, and numbers stored in
    // parameters stay valid.
    EXPECT_EQ(m.GetCalTableCount(), 6);
    EXPECT_EQ(*m.GetTableFloats(5), (std::vector<float>{0, 5, 2, 6}));
}

// The order of choice is the prefix with the parameter name, then a table whose first word is
// Generic with the parameter among its later words, then plain Generic. The place in the list does
// not matter: in the first case the winner was added last.
TEST_F(LookupTablesTest, ACustomTableIsChosenByPrefixThenGenericWordThenGeneric)
{
    struct Case {
        const char* parameter;
        std::vector<const char*> tables;
        const char* chosen;   // null: none
    } cases[] = {
        {"FL1-A", {"Generic", "Generic FL1-A", "Comp-FL1-A"}, "Comp-FL1-A"},
        {"FL1-A", {"Generic", "Generic FL1-A", "Comp-FL2-A"}, "Generic FL1-A"},
        {"FL1-A", {"Generic FL2-A FL1-A"}, "Generic FL2-A FL1-A"},
        {"FL1-A", {"Generic", "Generic FL2-A"}, "Generic"},
        {"FL1-A", {"comp-FL1-A", "Generic fl1-a"}, nullptr},   // names compare with case
        {"Generic", {"Generic FL1-A"}, nullptr},               // the first word never matches
        {"FL1-A", {}, nullptr},
    };
    GenericPreferences app;
    // Puts the test's preferences in place of the global ones and brings the old pointer back on
    // leaving the scope. It is declared after the preferences object and so is destroyed before
    // it, which means the global pointer never refers to a dead object.
    struct StLookupAppPrefs {
        GenericPreferences* saved = gPrefsMgr;
        explicit StLookupAppPrefs(GenericPreferences* p) { gPrefsMgr = p; }
        ~StLookupAppPrefs() { gPrefsMgr = saved; }
    } installed(&app);
    // With the preference off no table may be assigned, whichever names exist, so the whole list
    // runs a second time with none expected.
    for (bool on : {true, false}) {
        app.OwnRecord().DT_UseCustomTransform = on;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.parameter) + (on ? " on" : " off"));
            FWorkspace w;
            FSample sample(&w);
            GParameter parameter(SString(c.parameter), SString(), &sample);
            parameter.SetDataLength(10);
            // Equals the last channel of the tables added below, without which none of them could
            // be expanded for this parameter.
            parameter.SetDataRange(1024);
            for (const char* name : c.tables) AddLookupTable(w, name, {0, 1, 1024, 1000});
            const bool assigned = w.AssignCustomLookup(nullptr, &parameter, SString("Comp-"));
            const bool expected = on && c.chosen != nullptr;
            EXPECT_EQ(assigned, expected);
            if (!expected) {
                // Zero stands for no table, which is possible because table numbers start at 1.
                EXPECT_EQ(parameter.GetCalibrationTable(), 0);
                continue;
            }
            EXPECT_EQ(LookupTableName(w, parameter.GetCalibrationTable()), c.chosen);
            EXPECT_NEAR(parameter.GetDecades(), 3.0, 1e-5);   // log10 of the last value
        }
    }
}

// An outline pane that answers a fixed selection.
class SelectionOnlyWidget : public TwistWidget {
public:
    // May name the same node more than once; the list is handed on as it is, so removing
    // duplicates is left to the code under test.
    std::vector<FAnalysisNode*> nodes;
    void GetSelectedNodes(TSArray<FAnalysisNode*>& out) override
    {
        // Inserting after the current count appends, which keeps the order of the selection.
        for (FAnalysisNode* n : nodes) out.InsertItem(out.GetCount(), n);
    }
};

// A node handed over with the command takes the place of the selection: in the second case both
// nodes are selected, but only the given one is changed. In the third case the first node is
// selected twice and must still end with two parameters, not three.
TEST_F(LookupTablesTest, AStandardFromTheMenuReachesEachSelectedSampleOnce)
{
    InstallWorkspaceCalibrationHook();
    struct Case {
        const char* what;
        std::vector<int> selected;    // indexes into the sample nodes
        int given;                    // node handed with the command, -1 none
        // Each sample starts with the one parameter FL1, so 2 means that one derived parameter was
        // added and 1 that the sample was left alone.
        std::vector<int> parameters;  // of each sample afterwards
        bool modified;
    } cases[] = {
        {"nothing selected", {}, -1, {1, 1}, false},
        {"the given node only", {0, 1}, 1, {1, 2}, true},
        {"every selected sample, each once", {0, 0, 1}, -1, {2, 2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FWorkspace w;
        FSample* samples[2];
        FSampleNode* nodes[2];
        for (int i = 0; i < 2; ++i) {
            samples[i] = new FSample(&w);
            nodes[i] = new FSampleNode(samples[i], SString(i == 0 ? "A" : "B"), &w);
            auto* p = new GParameter(SString("FL1"), SString(), samples[i]);
            p->SetDataLength(16);
            p->SetDataRange(1024);
            samples[i]->AddParameter(p, true);
            w.GetSampleMgr()->Add(samples[i]);
        }
        CalibrationStandard standard;
        standard.name = "Beads";
        standard.sourceParameter = "FL1";
        standard.gainOrDecades = 4.0f;
        w.GetCalibrationMgr()->AddStandard(standard);
        // Done after the samples and the standard are in place, so that the mark read below can
        // only come from the command.
        w.SetModified(false);
        SelectionOnlyWidget widget;
        for (int k : c.selected) widget.nodes.push_back(nodes[k]);
        // The command counts as handled even when there is no sample to apply it to, so the answer
        // is true in all three cases.
        EXPECT_TRUE(w.GetCalibrationMgr()->ObeyDerivedCommand(kFirstCalibrationCommand, &widget,
                                                              c.given >= 0 ? nodes[c.given] : nullptr));
        EXPECT_EQ(samples[0]->GetNParms(), c.parameters[0]);
        EXPECT_EQ(samples[1]->GetNParms(), c.parameters[1]);
        EXPECT_EQ(w.IsModified(), c.modified);
    }
    // The hook is global and would otherwise still be set for later tests. Nothing above ends the
    // test early, since only EXPECT checks are used.
    FCalibrationMgr::SetApplyHook(nullptr);
}

}  // namespace
