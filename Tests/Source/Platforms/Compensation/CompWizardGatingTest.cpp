// The compensation wizard's gating of controls and fluorochrome assignment,
// on the shared single-stain controls.
#include "Tests/Support/CompWizardTestSupport.h"

#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LPane.h"
#include "Source/Sample/GParameter.h"

#include <algorithm>
#include <cstring>

namespace {

using compwiztest::CompWizardFixture;

std::string CWTestStd(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }

std::string CWTestName(FAnalysisNode* node)
{
    SString name;
    if (node != nullptr) node->GetName(name);
    return CWTestStd(name);
}

std::vector<std::string> CWTestChildNames(FPopulationNode* node)
{
    std::vector<std::string> names;
    for (FPopulationNode* c = node != nullptr ? node->ChildPopulation() : nullptr; c != nullptr;
         c = c->NextPopulation())
        names.push_back(CWTestName(c));
    return names;
}

FPopulationNode* CWTestChild(FPopulationNode* node, const std::string& name)
{
    for (FPopulationNode* c = node != nullptr ? node->ChildPopulation() : nullptr; c != nullptr;
         c = c->NextPopulation())
        if (CWTestName(c) == name) return c;
    return nullptr;
}

double CWTestMedian(FPopulationNode* population, const char* parameter)
{
    population->ComputePopulationGates();
    bool enough = false;
    return population->Median(SString(parameter), enough);
}

class CompWizardGatingTest : public CompWizardFixture {
protected:
    // A wizard whose table has one included row per control (header row
    // 0) and nothing else in its cells; built here while the wizard's own
    // constructor does not build its window.
    void MakeTable()
    {
        MakeWizard();
        if (wizard->GetWizList() == nullptr) {
            window = LWindow::CreateWindow(kCompWizardWindowID, nullptr);
            ASSERT_NE(window, nullptr);
            wizard->fWindow = window;
            wizard->fWizList = dynamic_cast<CompWizList*>(window->FindPaneByID(kCWPaneControlTable));
            ASSERT_NE(wizard->fWizList, nullptr);
            wizard->fWizList->SetWizard(wizard);
        }
        CompWizList* table = wizard->fWizList;
        table->ExpandTo(SInt32(nodes.size()) + 1, kCWColumnCount);
        wizard->fControlNodes = TSArray<FSampleNode*>();
        wizard->fControlNodes.InsertItem(0, static_cast<FSampleNode*>(nullptr));
        wizard->fUniNegStats = TSArray<float>();
        wizard->fUniNegStats.InsertItem(0, 0.0f);
        for (size_t i = 0; i < nodes.size(); ++i) {
            const SInt32 row = SInt32(i) + 1;
            wizard->fControlNodes.InsertItem(row, nodes[i]);
            wizard->fUniNegStats.InsertItem(row, 0.0f);
            for (SInt32 col = 0; col < kCWColumnCount; ++col) Set(UInt32(row), col, "");
            Set(UInt32(row), kCWColUse, "  \xA5");
            Set(UInt32(row), kCWColSampleName, CWTestName(nodes[i]));
        }
    }

    void Set(UInt32 row, SInt32 col, const std::string& text)
    {
        (*wizard->fWizList)[SInt32(row)]->operator[](col)->Assign(SString(text.c_str()));
    }

    void SetBox(PaneIDT id, bool on)
    {
        LPane* box = wizard->fWindow != nullptr ? wizard->fWindow->FindPaneByID(id) : nullptr;
        ASSERT_NE(box, nullptr);
        box->SetValue(on ? 1 : 0);
    }

    // The row of a control by its stain as comp_match names it.
    UInt32 RowOf(const std::string& stain) const
    {
        for (size_t i = 0; i < nodes.size(); ++i)
            if (stains.at(nodes[i]) == stain) return UInt32(i) + 1;
        return 0;
    }

    std::string ExpectedColour(UInt32 row) const
    {
        const std::string stain = stains.at(nodes[row - 1]);
        return stain == "unstained" ? std::string(kUnstained) : stain;
    }

    // Removes the fixture's "+" population of a control.
    void RemovePositive(UInt32 row)
    {
        positives[row - 1]->Delete();
        positives[row - 1] = nullptr;
        ASSERT_EQ(nodes[row - 1]->ChildPopulation(), nullptr);
    }

    // A range-gated population below parent on a parameter, buckets low..high.
    FPopulationNode* AddRange(FPopulationNode* parent, const char* parameter, long low, long high, const char* name)
    {
        FSample* sample = parent->ParentSample();
        return wizard->CreateCleanupGate(parent, sample->FindParmByName(SString(parameter), true), low, high,
                                         SString(name));
    }

    // Another real file as one more control without populations (before
    // MakeTable); its row, 0 when the file is absent.
    UInt32 AddControlFile(const char* file, const char* stain)
    {
        FSampleNode* node = nullptr;
        FSample* sample = LoadSharedSampleFile(file, *workspace, node);
        if (node != nullptr) nodes.push_back(node);
        if (sample == nullptr) return 0;
        sample->MakeGateMgr();
        if (sample->GetGateMgr()->Load() != noErr) return 0;
        positives.push_back(nullptr);
        stains[node] = stain;
        return UInt32(nodes.size());
    }

    LWindow* window = nullptr;
};

// ---- finding positives and negatives ----

TEST_F(CompWizardGatingTest, FindPosNegGatesTakesTheMarkedChildOfEachControl)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeTable();
    for (UInt32 row = 1; row <= nodes.size(); ++row) {
        Set(row, kCWColPrimaryColor, ExpectedColour(row));
        wizard->FindPosNegGates(row, false);
        const std::string plus = CWTestName(positives[row - 1]);
        if (ExpectedColour(row) == kUnstained) {
            // An unstained control's population is its negative.
            EXPECT_EQ(Cell(row, kCWColPositive), "");
            EXPECT_EQ(Cell(row, kCWColNegative), plus);
            EXPECT_EQ(wizard->GetPositiveGate(row), nullptr);
            EXPECT_EQ(wizard->GetNegativeGate(row, false), positives[row - 1]);
        } else {
            EXPECT_EQ(Cell(row, kCWColPositive), plus) << row;
            EXPECT_EQ(Cell(row, kCWColNegative), "");
            EXPECT_EQ(wizard->GetPositiveGate(row), positives[row - 1]);
            EXPECT_EQ(wizard->GetNegativeGate(row, false), nullptr);
        }
        EXPECT_FALSE(wizard->IsBusy());
    }
}

TEST_F(CompWizardGatingTest, FindPosNegGatesByTreeShape)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeTable();
    const UInt32 row = RowOf("FL1-H");
    ASSERT_GT(row, 0u);
    Set(row, kCWColPrimaryColor, "FL1-H");
    FPopulationNode* plus = positives[row - 1];
    FSampleNode* sampleNode = nodes[row - 1];
    const std::string base = CWTestName(plus) + "/";

    struct Case {
        const char* what;
        std::vector<std::pair<const char*, std::pair<long, long>>> children;  // below the "+" population
        const char* positive;
        const char* negative;
    };
    const std::vector<Case> cases = {
        {"first marked", {{"bright+", {150, 255}}, {"dim", {0, 149}}}, "bright+", "dim"},
        {"second marked", {{"dim", {0, 149}}, {"bright+", {150, 255}}}, "bright+", "dim"},
        // Neither marked: the brighter by squared medians is positive.
        {"by medians, bright first", {{"high", {150, 255}}, {"low", {0, 149}}}, "high", "low"},
        {"by medians, bright second", {{"low", {0, 149}}, {"high", {150, 255}}}, "high", "low"},
        {"three children", {{"a+", {0, 80}}, {"b", {81, 160}}, {"c", {161, 255}}}, "", ""},
        // A leaf without a mark or a wizard name is nothing.
        {"unmarked leaf", {{"all", {0, 255}}}, "", ""},
        {"wizard-made leaf", {{"cw_FL1-H", {0, 255}}}, "cw_FL1-H", ""},
    };
    for (const Case& c : cases) {
        std::vector<FPopulationNode*> made;
        for (const auto& [name, range] : c.children)
            made.push_back(AddRange(plus, "FL1-H", range.first, range.second, name));
        for (FPopulationNode* m : made) ASSERT_NE(m, nullptr) << c.what;
        wizard->FindPosNegGates(row, false);
        EXPECT_EQ(Cell(row, kCWColPositive), *c.positive ? base + c.positive : std::string()) << c.what;
        EXPECT_EQ(Cell(row, kCWColNegative), *c.negative ? base + c.negative : std::string()) << c.what;
        for (FPopulationNode* m : made) m->Delete();
        ASSERT_EQ(plus->ChildPopulation(), nullptr);
    }
    (void)sampleNode;
}

TEST_F(CompWizardGatingTest, ColourFromACleanupGateName)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeTable();
    const UInt32 row = RowOf("FL2-H");
    FPopulationNode* plus = positives[row - 1];
    struct Case {
        const char* gate;
        const char* colour;
        const char* userMark;
    };
    const std::vector<Case> cases = {
        {"cw_FL2-H", "FL2-H", ""},
        {"mcw_FL3-H+", "FL3-H", "\xA5"},
        {"cw_NoSuchParm", "", ""},  // a name without a parameter tells nothing
    };
    for (const Case& c : cases) {
        Set(row, kCWColPrimaryColor, "");
        Set(row, kCWColUserColor, "");
        FPopulationNode* made = AddRange(plus, "FL2-H", 0, 255, c.gate);
        ASSERT_NE(made, nullptr);
        wizard->FindPosNegGates(row, true);
        EXPECT_EQ(Cell(row, kCWColPrimaryColor), c.colour) << c.gate;
        EXPECT_EQ(Cell(row, kCWColUserColor), c.userMark) << c.gate;
        EXPECT_EQ(Cell(row, kCWColPositive), CWTestName(plus) + "/" + c.gate);
        made->Delete();
    }
}

// ---- the negative of a row ----

TEST_F(CompWizardGatingTest, NegativeFromAnotherRowOrAUniversalNegative)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeTable();
    const UInt32 unstained = RowOf("unstained");
    const UInt32 fl1 = RowOf("FL1-H");
    const UInt32 fl2 = RowOf("FL2-H");
    for (UInt32 row = 1; row <= nodes.size(); ++row) {
        Set(row, kCWColPrimaryColor, ExpectedColour(row));
        wizard->FindPosNegGates(row, false);
    }
    FPopulationNode* universal = positives[unstained - 1];

    // Without a universal negative's help an empty cell names nothing.
    EXPECT_EQ(wizard->GetNegativeGate(fl1, false), nullptr);
    EXPECT_EQ(wizard->GetNegativeGate(fl1, true), universal);

    // A reference to another row's population.
    Set(fl1, kCWColNegative, "*" + Cell(fl2, kCWColSampleName) + " : " + Cell(fl2, kCWColPositive));
    EXPECT_EQ(wizard->GetNegativeGate(fl1, true), positives[fl2 - 1]);
    EXPECT_EQ(wizard->GetNegativeGate(fl1, false), positives[fl2 - 1]);
    Set(fl1, kCWColNegative, "*" + Cell(fl2, kCWColSampleName) + " : nothing here");
    EXPECT_EQ(wizard->GetNegativeGate(fl1, true), nullptr);
    Set(fl1, kCWColNegative, "");

    // Only universal negatives that have a negative are candidates.
    Set(fl2, kCWColPrimaryColor, kUnstained);
    Set(fl2, kCWColPositive, "");
    Set(fl2, kCWColNegative, "");
    ASSERT_LT(fl2, unstained == 1 ? 99u : fl2 + 1);
    EXPECT_EQ(wizard->GetNegativeGate(fl1, true), universal);
    // An excluded universal negative does not serve.
    Set(unstained, kCWColUse, "");
    EXPECT_EQ(wizard->GetNegativeGate(fl1, true), nullptr);
    Set(unstained, kCWColUse, "  \xA5");
    // Without a positive there is no universal pick.
    Set(fl1, kCWColPositive, "");
    EXPECT_EQ(wizard->GetNegativeGate(fl1, true), nullptr);
}

TEST_F(CompWizardGatingTest, NegativeReferenceWithoutSeparatorIsAFailedCheck)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeTable();
    Set(1, kCWColNegative, "*060909.002");
    TheFailedCheckDouble().Reset();
    EXPECT_ANY_THROW(wizard->GetNegativeGate(1, true));
    ASSERT_EQ(TheFailedCheckDouble().reports.size(), 1u);
    EXPECT_EQ(TheFailedCheckDouble().reports[0].expression, "iPos >= 0");
    TheFailedCheckDouble().Reset();
}

// ---- making gates ----

TEST_F(CompWizardGatingTest, ScatterGateOnControlsWithoutPopulations)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeTable();
    for (UInt32 row = 1; row <= nodes.size(); ++row) {
        RemovePositive(row);
        Set(row, kCWColPrimaryColor, ExpectedColour(row) == kUnstained ? "FL1-H" : ExpectedColour(row));
        wizard->CreateGatingHierarchy(row, false);
        EXPECT_FALSE(wizard->IsBusy());
        FSampleNode* sampleNode = nodes[row - 1];
        ASSERT_EQ(CWTestChildNames(sampleNode), std::vector<std::string>{"cw_Size"}) << row;
        FPopulationNode* size = sampleNode->ChildPopulation();
        ASSERT_NE(size->GetGate(), nullptr);
        size->ComputePopulationGates();
        const SInt32 all = sampleNode->GetSample()->GetNRows();
        const SInt32 inSize = size->Count(true);
        // The scatter gate holds the main cluster, not everything nor a speck.
        EXPECT_GT(inSize, all / 3) << row;
        EXPECT_LT(inSize, all) << row;
        // Only the FL3-H control shows two peaks in its colour inside the
        // scatter gate; the others get no split.
        const std::vector<std::string> split = CWTestChildNames(size);
        if (ExpectedColour(row) == "FL3-H")
            EXPECT_EQ(split, (std::vector<std::string>{"cw_FL3-H+", "cw_FL3-H-"}));
        else
            EXPECT_TRUE(split.empty()) << row;
    }
}

TEST_F(CompWizardGatingTest, SplitOfATwoPeakColour)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    const UInt32 row = AddControlFile("3FITC_4PE_004.fcs", "FL1-H");
    if (row == 0) GTEST_SKIP() << "no shared file 3FITC_4PE_004.fcs";
    MakeTable();
    Set(row, kCWColPrimaryColor, "FL1-H");
    wizard->CreateGatingHierarchy(row, false);
    EXPECT_FALSE(wizard->IsBusy());
    FSampleNode* sampleNode = nodes[row - 1];
    ASSERT_EQ(CWTestChildNames(sampleNode), std::vector<std::string>{"cw_Size"});
    FPopulationNode* size = sampleNode->ChildPopulation();
    ASSERT_EQ(CWTestChildNames(size), (std::vector<std::string>{"cw_FL1-H+", "cw_FL1-H-"}));
    FPopulationNode* plus = CWTestChild(size, "cw_FL1-H+");
    FPopulationNode* minus = CWTestChild(size, "cw_FL1-H-");
    plus->ComputePopulationGates();
    minus->ComputePopulationGates();
    size->ComputePopulationGates();
    // Two separate peaks, each with a fair share of the events.
    EXPECT_GT(plus->Count(true), size->Count(true) / 10);
    EXPECT_GT(minus->Count(true), size->Count(true) / 10);
    EXPECT_LE(plus->Count(true) + minus->Count(true), size->Count(true));
    EXPECT_GT(CWTestMedian(plus, "FL1-H"), 10.0 * CWTestMedian(minus, "FL1-H"));

    wizard->FindPosNegGates(row, false);
    EXPECT_EQ(Cell(row, kCWColPositive), "cw_Size/cw_FL1-H+");
    EXPECT_EQ(Cell(row, kCWColNegative), "cw_Size/cw_FL1-H-");

    // Made again, nothing is added.
    wizard->CreateGatingHierarchy(row, false);
    EXPECT_EQ(CWTestChildNames(size).size(), 2u);
    EXPECT_TRUE(CWTestChildNames(plus).empty());

    // Made for the user's choice, the split carries the manual prefix.
    plus->Delete();
    minus->Delete();
    Set(row, kCWColPrimaryColor, "FL2-H");
    wizard->CreateGatingHierarchy(row, true);
    const std::vector<std::string> manual = CWTestChildNames(size);
    ASSERT_EQ(manual.size(), 2u);
    EXPECT_EQ(manual[0], "mcw_FL2-H+");
    EXPECT_EQ(manual[1], "mcw_FL2-H-");
}

TEST_F(CompWizardGatingTest, NoGatesWithoutAColourOrScatter)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeTable();
    // No primary colour: the scatter gate only.
    const UInt32 row = RowOf("FL2-H");
    RemovePositive(row);
    wizard->CreateGatingHierarchy(row, false);
    ASSERT_EQ(CWTestChildNames(nodes[row - 1]), std::vector<std::string>{"cw_Size"});
    EXPECT_TRUE(CWTestChildNames(nodes[row - 1]->ChildPopulation()).empty());
    // A branching tree is left alone.
    const UInt32 other = RowOf("FL4-H");
    AddRange(nodes[other - 1], "FL4-H", 0, 255, "second");
    Set(other, kCWColPrimaryColor, "FL4-H");
    AddRange(positives[other - 1], "FL4-H", 0, 100, "inner");
    wizard->CreateGatingHierarchy(other, false);
    EXPECT_EQ(CWTestChildNames(positives[other - 1]), std::vector<std::string>{"inner"});
}

TEST_F(CompWizardGatingTest, CleanupsAddedKeptAndRemoved)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeTable();
    for (UInt32 row = 1; row <= nodes.size(); ++row) {
        Set(row, kCWColPrimaryColor, ExpectedColour(row));
        wizard->FindPosNegGates(row, false);
    }
    const UInt32 fl1 = RowOf("FL1-H");
    const std::string plus = CWTestName(positives[fl1 - 1]);

    // Off: nothing happens.
    SetBox(kCWPaneCleanup, false);
    wizard->AddCleanups(-1, false);
    EXPECT_EQ(Cell(fl1, kCWColPositive), plus);

    SetBox(kCWPaneCleanup, true);
    wizard->AddCleanups(-1, false);
    EXPECT_FALSE(wizard->IsBusy());
    for (UInt32 row = 1; row <= nodes.size(); ++row) {
        if (ExpectedColour(row) == kUnstained) {
            EXPECT_EQ(Cell(row, kCWColPositive), "");
            continue;
        }
        const std::string cleaned = CWTestName(positives[row - 1]) + "/cw_" + ExpectedColour(row);
        EXPECT_EQ(Cell(row, kCWColPositive), cleaned) << row;
        FPopulationNode* gate = wizard->GetPositiveGate(row);
        ASSERT_NE(gate, nullptr);
        gate->ComputePopulationGates();
        EXPECT_GT(gate->Count(true), 25);
        EXPECT_LE(gate->Count(true), positives[row - 1]->Count(true));
    }
    // Again: the existing cleanup gate is found, not made twice.
    wizard->AddCleanups(SInt32(fl1), false);
    EXPECT_EQ(CWTestChildNames(positives[fl1 - 1]), std::vector<std::string>{"cw_FL1-H"});

    // Removing puts the parents back and keeps the gates.
    wizard->RemoveCleanups();
    EXPECT_EQ(Cell(fl1, kCWColPositive), plus);
    EXPECT_EQ(CWTestChildNames(positives[fl1 - 1]), std::vector<std::string>{"cw_FL1-H"});

    // A colour change replaces automatic cleanup gates but keeps manual ones.
    AddRange(positives[fl1 - 1], "FL1-H", 100, 255, "mcw_FL2-H");
    Set(fl1, kCWColPrimaryColor, "FL3-H");
    SString keep("FL3-H");
    EXPECT_EQ(wizard->RemoveOtherCleanedGates(positives[fl1 - 1], keep, false), nullptr);
    EXPECT_EQ(CWTestChildNames(positives[fl1 - 1]), std::vector<std::string>{"mcw_FL2-H"});
    SString any("*QY*Any");
    EXPECT_EQ(wizard->RemoveOtherCleanedGates(positives[fl1 - 1], any, true), nullptr);
    EXPECT_TRUE(CWTestChildNames(positives[fl1 - 1]).empty());
}

TEST_F(CompWizardGatingTest, GateChangeRemakesAutomaticCleanupsOnly)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeTable();
    SetBox(kCWPaneCleanup, true);
    const UInt32 row = RowOf("FL2-H");
    Set(row, kCWColPrimaryColor, "FL2-H");
    wizard->FindPosNegGates(row, false);
    FPopulationNode* plus = positives[row - 1];
    // An automatic cleanup gate on a sliver of the events stands for one
    // made before the change.
    FPopulationNode* sliver = AddRange(plus, "FL2-H", 0, 1, "cw_FL2-H");
    sliver->ComputePopulationGates();
    const SInt32 sliverCount = sliver->Count(true);
    Set(row, kCWColPositive, CWTestName(plus) + "/cw_FL2-H");

    wizard->GateChangedFor(plus);
    EXPECT_FALSE(wizard->IsBusy());
    ASSERT_EQ(CWTestChildNames(plus), std::vector<std::string>{"cw_FL2-H"});
    FPopulationNode* remade = plus->ChildPopulation();
    remade->ComputePopulationGates();
    EXPECT_GT(remade->Count(true), sliverCount + plus->Count(true) / 2);  // on the peak now
    EXPECT_EQ(Cell(row, kCWColPositive), CWTestName(plus) + "/cw_FL2-H");

    // A manual cleanup gate survives the change and is found again.
    plus->ChildPopulation()->Delete();
    FPopulationNode* manual = AddRange(plus, "FL2-H", 120, 255, "mcw_FL2-H");
    Set(row, kCWColPositive, CWTestName(plus) + "/mcw_FL2-H");
    wizard->GateChangedFor(plus);
    EXPECT_EQ(CWTestChildNames(plus), std::vector<std::string>{"mcw_FL2-H"});
    EXPECT_EQ(plus->ChildPopulation(), manual);
    EXPECT_EQ(Cell(row, kCWColPositive), CWTestName(plus) + "/mcw_FL2-H");
}

TEST_F(CompWizardGatingTest, ScatterGatesForAllRows)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeTable();
    for (UInt32 row = 1; row <= nodes.size(); ++row) {
        RemovePositive(row);
        Set(row, kCWColPrimaryColor, ExpectedColour(row));
    }
    SetBox(kCWPaneScatter, false);
    wizard->ChangeScatterGates();
    for (FSampleNode* n : nodes) EXPECT_EQ(n->ChildPopulation(), nullptr);

    SetBox(kCWPaneScatter, true);
    wizard->ChangeScatterGates();
    for (FSampleNode* n : nodes) EXPECT_EQ(CWTestChildNames(n), std::vector<std::string>{"cw_Size"});
}

}  // namespace
