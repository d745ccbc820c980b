// The compensation wizard's gating of controls and fluorochrome assignment,
// on the shared single-stain controls.
#include "Tests/Support/CompWizardTestSupport.h"

#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LPane.h"

#include <algorithm>
#include <cstring>
#include "Tests/Support/TestHelpers.h"

namespace {

using compwiztest::CompWizardFixture;

// The length is passed explicitly, so the copy does not depend on a terminating zero and a zero
// byte inside the string would survive into the comparison.
std::string CWTestStd(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }

// Gives an empty string for a null node, so expectations on a missing population fail on the text
// instead of crashing.
std::string CWTestName(FAnalysisNode* node)
{
    SString name;
    if (node != nullptr) node->GetName(name);
    return CWTestStd(name);
}

// Lists direct children only, in sibling order; a null node gives an empty vector. Comparing the
// whole vector therefore checks number, names and order at once, which is how the tests below
// notice a gate made twice.
std::vector<std::string> CWTestChildNames(FPopulationNode* node)
{
    std::vector<std::string> names;
    for (FPopulationNode* c = node != nullptr ? node->ChildPopulation() : nullptr; c != nullptr;
         c = c->NextPopulation())
        names.push_back(CWTestName(c));
    return names;
}

// Searches direct children only and returns the first of that name, or nullptr. The split test
// uses the result without a null check, because it asserts the child names just before.
FPopulationNode* CWTestChild(FPopulationNode* node, const std::string& name)
{
    for (FPopulationNode* c = node != nullptr ? node->ChildPopulation() : nullptr; c != nullptr;
         c = c->NextPopulation())
        if (CWTestName(c) == name) return c;
    return nullptr;
}

// The population is brought up to date first, since the median is read from its current events.
// The flag the call fills in about having enough events is dropped, so use this only where the
// count has been checked separately.
double CWTestMedian(FPopulationNode* population, const char* parameter)
{
    population->ComputePopulationGates();
    bool enough = false;
    return population->Median(SString(parameter), enough);
}

// Ties the fixture's parallel vectors to the wizard's table: nodes[i] and positives[i] belong to
// table row i + 1, because row 0 is the header. Tests change cells and trees through the helpers
// here, call one wizard method, then compare cell text and population names. A positive may be
// null, for a control added without populations or after RemovePositive.
class CompWizardGatingTest : public CompWizardFixture {
protected:
    // A wizard whose table has one included row per control (header row
    // 0) and nothing else in its cells; built here while the wizard's own
    // constructor does not build its window.
    void MakeTable()
    {
        // Must come first, as the code after it reaches into the wizard's own members. If the
        // wizard already has its list, that window is used and the member window stays null.
        MakeWizard();
        if (wizard->GetWizList() == nullptr) {
            window = LWindow::CreateWindow(kCompWizardWindowID, nullptr);
            ASSERT_NE(window, nullptr);
            wizard->fWindow = window;
            wizard->fWizList = dynamic_cast<CompWizList*>(window->FindPaneByID(kCWPaneControlTable));
            ASSERT_NE(wizard->fWizList, nullptr);
            wizard->fWizList->SetWizard(wizard);
        }
        // Whatever the wizard made on opening goes: each test starts from the
        // fixture's trees, with cleanup and scatter gates off.
        for (PaneIDT id : {kCWPaneCleanup, kCWPaneScatter})
            if (LPane* box = wizard->fWindow != nullptr ? wizard->fWindow->FindPaneByID(id) : nullptr) box->SetValue(0);
        // Reduces each control to its sample node with at most the fixture's "+" population,
        // itself without children. For a control from AddControlFile positives[i] is null, so no
        // child matches it and the sample's children all go.
        for (size_t i = 0; i < nodes.size(); ++i) {
            std::vector<FPopulationNode*> extra;
            // Candidates are collected first and deleted later, because deleting a population
            // during the walk would take away the node whose NextPopulation is needed next.
            for (FPopulationNode* c = nodes[i]->ChildPopulation(); c != nullptr; c = c->NextPopulation())
                if (c != positives[i]) extra.push_back(c);
            if (positives[i] != nullptr)
                for (FPopulationNode* c = positives[i]->ChildPopulation(); c != nullptr; c = c->NextPopulation())
                    extra.push_back(c);
            for (FPopulationNode* c : extra) c->Delete();
        }
        CompWizList* table = wizard->fWizList;
        // One row more than there are controls, for the header: five controls need six rows, 0 to
        // 5.
        table->ExpandTo(SInt32(nodes.size()) + 1, kCWColumnCount);
        wizard->fControlNodes = TSArray<FSampleNode*>();
        // The entry at index 0 stands for the header row, so that both arrays can be indexed
        // directly by table row. Without it, row 1 would read the second control.
        wizard->fControlNodes.InsertItem(0, static_cast<FSampleNode*>(nullptr));
        wizard->fUniNegStats = TSArray<float>();
        wizard->fUniNegStats.InsertItem(0, 0.0f);
        for (size_t i = 0; i < nodes.size(); ++i) {
            const SInt32 row = SInt32(i) + 1;
            wizard->fControlNodes.InsertItem(row, nodes[i]);
            wizard->fUniNegStats.InsertItem(row, 0.0f);
            // Empty cells matter as a starting state: an empty primary colour means none chosen,
            // and an empty negative lets a universal negative be looked up.
            for (SInt32 col = 0; col < kCWColumnCount; ++col) Set(UInt32(row), col, "");
            // This mark is what includes a row. Tests exclude a control by emptying the cell and
            // include it again by writing the same text back.
            Set(UInt32(row), kCWColUse, "  \xA5");
            Set(UInt32(row), kCWColSampleName, CWTestName(nodes[i]));
        }
    }

    // Writes the cell's string directly, bypassing AssignFluorToRow, so setting a row to unstained
    // here does not move its positive into the negative cell. Tests that need that state set the
    // cells themselves or call FindPosNegGates.
    void Set(UInt32 row, SInt32 col, const std::string& text)
    {
        (*wizard->fWizList)[SInt32(row)]->operator[](col)->Assign(SString(text.c_str()));
    }

    void SetBox(PaneIDT id, bool on)
    {
        // Looked up afresh on the wizard's window, which may be its own or the one MakeTable
        // built. A missing box is a failure here, whereas MakeTable passes over it silently.
        LPane* box = wizard->fWindow != nullptr ? wizard->fWindow->FindPaneByID(id) : nullptr;
        ASSERT_NE(box, nullptr);
        box->SetValue(on ? 1 : 0);
    }

    // The row of a control by its stain as comp_match names it.
    UInt32 RowOf(const std::string& stain) const
    {
        // The first match wins. A file added with a stain that a shared control already has comes
        // later in nodes, so RowOf("FL1-H") still gives the shared control, and the added one is
        // reached through the row AddControlFile returned.
        for (size_t i = 0; i < nodes.size(); ++i)
            if (stains.at(nodes[i]) == stain) return UInt32(i) + 1;
        // 0 is the header row and means not found; it must not be used for nodes[row - 1], where
        // the subtraction would wrap around.
        return 0;
    }

    std::string ExpectedColour(UInt32 row) const
    {
        // The row must be between 1 and nodes.size(). The fixture's lower-level word for an
        // unstained control is translated into the text the wizard writes in its colour cell;
        // detector names are the same in both.
        const std::string stain = stains.at(nodes[row - 1]);
        return stain == "unstained" ? std::string(kUnstained) : stain;
    }

    // Removes the fixture's "+" population of a control.
    void RemovePositive(UInt32 row)
    {
        // The pointer is cleared with the deletion, so that no later helper follows it. The
        // closing check holds only after MakeTable, which has already removed the control's other
        // populations.
        positives[row - 1]->Delete();
        positives[row - 1] = nullptr;
        ASSERT_EQ(nodes[row - 1]->ChildPopulation(), nullptr);
    }

    // A range-gated population below parent on a parameter, buckets low..high.
    FPopulationNode* AddRange(FPopulationNode* parent, const char* parameter, long low, long high, const char* name)
    {
        // Goes through the wizard's own CreateCleanupGate, so the gate is of the kind the wizard
        // makes and only name and range are the test's choice. The range 0 to 255 is used below
        // for a gate over the full scale. Needs the wizard, so call it after MakeTable.
        FSample* sample = parent->ParentSample();
        return wizard->CreateCleanupGate(parent, sample->FindParmByName(SString(parameter), true), low, high,
                                         SString(name));
    }

    // Another real file as one more control without populations (before
    // MakeTable); its row, 0 when the file is absent.
    UInt32 AddControlFile(const char* file, const char* stain)
    {
        // Has to run before MakeTable, which sizes the table and fills the per-row arrays from
        // nodes. A result of 0 must end the test, since nodes may by then have an entry without a
        // partner in positives and stains.
        FSampleNode* node = nullptr;
        FSample* sample = LoadSharedSampleFile(file, *workspace, node);
        if (node != nullptr) nodes.push_back(node);
        if (sample == nullptr) return 0;
        sample->MakeGateMgr();
        if (sample->GetGateMgr()->Load() != noErr) return 0;
        // A null entry keeps positives in step with nodes; MakeTable and RowOf rely on equal
        // indices.
        positives.push_back(nullptr);
        stains[node] = stain;
        return UInt32(nodes.size());
    }

    // Set only when MakeTable had to create the window itself.
    LWindow* window = nullptr;
};

// ---- finding positives and negatives ----

TEST_F(CompWizardGatingTest, FindPosNegGatesTakesTheMarkedChildOfEachControl)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeTable();
    for (UInt32 row = 1; row <= nodes.size(); ++row) {
        // The colour has to be in place before the search, because it decides whether the
        // population found is written as the positive or as the negative.
        Set(row, kCWColPrimaryColor, ExpectedColour(row));
        wizard->FindPosNegGates(row, false);
        const std::string plus = CWTestName(positives[row - 1]);
        if (ExpectedColour(row) == kUnstained) {
            // An unstained control's population is its negative.
            EXPECT_EQ(Cell(row, kCWColPositive), "");
            EXPECT_EQ(Cell(row, kCWColNegative), plus);
            // The gate getters turn the cell's text back into a population, so these lines check
            // that the written name leads to the same object and not merely to a similar one.
            EXPECT_EQ(wizard->GetPositiveGate(row), nullptr);
            EXPECT_EQ(wizard->GetNegativeGate(row, false), positives[row - 1]);
        } else {
            EXPECT_EQ(Cell(row, kCWColPositive), plus) << row;
            EXPECT_EQ(Cell(row, kCWColNegative), "");
            EXPECT_EQ(wizard->GetPositiveGate(row), positives[row - 1]);
            EXPECT_EQ(wizard->GetNegativeGate(row, false), nullptr);
        }
        // The busy state set for the length of the work must be released again on return.
        EXPECT_FALSE(wizard->IsBusy());
    }
}

// Hangs different sets of children below one "+" population and checks which of them the search
// names. Two children form a pair, either by a trailing "+" on one name or by brightness; three
// are no pair even if one is marked.
TEST_F(CompWizardGatingTest, FindPosNegGatesByTreeShape)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeTable();
    const UInt32 row = RowOf("FL1-H");
    ASSERT_GT(row, 0u);
    Set(row, kCWColPrimaryColor, "FL1-H");
    FPopulationNode* plus = positives[row - 1];
    FSampleNode* sampleNode = nodes[row - 1];
    // Cells hold the path below the sample node, joined by slashes. With a population 060909.002+
    // the first case expects "060909.002+/bright+" as its positive.
    const std::string base = CWTestName(plus) + "/";

    // An empty string for positive or negative means that the cell must end up empty, not that it
    // goes unchecked.
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, std::pair<long, long>>> children;  // below the "+" population
        const char* positive;
        const char* negative;
    };
    // Pairs are given in both orders, so that an answer which merely took the first child would
    // fail one of the two cases.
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
        // Gates are made in the order of the case. All of them lie on the control's own stain, so
        // the ranges really differ in brightness: 150 to 255 is above 0 to 149.
        for (const auto& [name, range] : c.children)
            made.push_back(AddRange(plus, "FL1-H", range.first, range.second, name));
        for (FPopulationNode* m : made) ASSERT_NE(m, nullptr) << c.what;
        // The cells are not cleared between cases; the search must overwrite what the previous
        // case left, including with empty text.
        wizard->FindPosNegGates(row, false);
        EXPECT_EQ(Cell(row, kCWColPositive), *c.positive ? base + c.positive : std::string()) << c.what;
        EXPECT_EQ(Cell(row, kCWColNegative), *c.negative ? base + c.negative : std::string()) << c.what;
        // The population must be a leaf again before the next case, or the children of two cases
        // would be counted together.
        for (FPopulationNode* m : made) m->Delete();
        ASSERT_EQ(plus->ChildPopulation(), nullptr);
    }
    (void)sampleNode;
}

// With the second argument true, the search may also fill an empty colour cell from the name of a
// gate the wizard made earlier. The prefix tells who chose the colour: cw_ for the wizard, mcw_
// for the user, which also sets the user's mark.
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
    // For "mcw_FL3-H+" the prefix and the trailing "+" are dropped, leaving FL3-H. The last case
    // still yields a positive; only the colour stays empty.
    const std::vector<Case> cases = {
        {"cw_FL2-H", "FL2-H", ""},
        {"mcw_FL3-H+", "FL3-H", "\xA5"},
        {"cw_NoSuchParm", "", ""},  // a name without a parameter tells nothing
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that a colour or mark from the case before cannot pass for one
        // read from the gate name.
        Set(row, kCWColPrimaryColor, "");
        Set(row, kCWColUserColor, "");
        // The gate itself is on FL2-H in all cases, so the FL3-H result can only have come from
        // the name.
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
        // Gives the stained rows a positive and an empty negative, and the unstained row a
        // negative, which makes it the one universal negative available.
        Set(row, kCWColPrimaryColor, ExpectedColour(row));
        wizard->FindPosNegGates(row, false);
    }
    FPopulationNode* universal = positives[unstained - 1];

    // Without a universal negative's help an empty cell names nothing.
    EXPECT_EQ(wizard->GetNegativeGate(fl1, false), nullptr);
    // The second argument permits the universal negative as a fallback; the same empty cell gives
    // nothing without it.
    EXPECT_EQ(wizard->GetNegativeGate(fl1, true), universal);

    // A reference to another row's population.
    Set(fl1, kCWColNegative, "*" + Cell(fl2, kCWColSampleName) + " : " + Cell(fl2, kCWColPositive));
    // A reference is an asterisk, the sample name, " : " and the population path. It takes
    // precedence over the universal negative even when the fallback is permitted.
    EXPECT_EQ(wizard->GetNegativeGate(fl1, true), positives[fl2 - 1]);
    EXPECT_EQ(wizard->GetNegativeGate(fl1, false), positives[fl2 - 1]);
    Set(fl1, kCWColNegative, "*" + Cell(fl2, kCWColSampleName) + " : nothing here");
    // A reference that leads nowhere gives nullptr; it does not fall back to the universal
    // negative, as only an empty cell does.
    EXPECT_EQ(wizard->GetNegativeGate(fl1, true), nullptr);
    Set(fl1, kCWColNegative, "");

    // Only universal negatives that have a negative are candidates.
    Set(fl2, kCWColPrimaryColor, kUnstained);
    // With both cells empty this row is unstained but has no negative to offer, so the search must
    // pass over it and still arrive at the real one.
    Set(fl2, kCWColPositive, "");
    Set(fl2, kCWColNegative, "");
    ASSERT_LT(fl2, unstained == 1 ? 99u : fl2 + 1);
    EXPECT_EQ(wizard->GetNegativeGate(fl1, true), universal);
    // An excluded universal negative does not serve.
    Set(unstained, kCWColUse, "");
    // The other unstained row has no negative, so excluding this one leaves no candidate.
    EXPECT_EQ(wizard->GetNegativeGate(fl1, true), nullptr);
    // Included again, so that the nullptr expected next is due to the missing positive alone.
    Set(unstained, kCWColUse, "  \xA5");
    // Without a positive there is no universal pick.
    Set(fl1, kCWColPositive, "");
    EXPECT_EQ(wizard->GetNegativeGate(fl1, true), nullptr);
}

TEST_F(CompWizardGatingTest, NegativeReferenceWithoutSeparatorIsAFailedCheck)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeTable();
    // The asterisk marks a reference, but the " : " between sample and population is absent, so
    // the position searched for is negative and the check on it fails.
    Set(1, kCWColNegative, "*060909.002");
    // Emptied beforehand so that the count of one below covers this call only, and again at the
    // end so that the expected report is not left in the double.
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
        // The unstained control is given a detector as well, so that a split is tried on it too
        // and is expected to find no second peak.
        Set(row, kCWColPrimaryColor, ExpectedColour(row) == kUnstained ? "FL1-H" : ExpectedColour(row));
        wizard->CreateGatingHierarchy(row, false);
        EXPECT_FALSE(wizard->IsBusy());
        FSampleNode* sampleNode = nodes[row - 1];
        // Comparing the full list also shows that the scatter gate is the only population made
        // directly below the sample.
        ASSERT_EQ(CWTestChildNames(sampleNode), std::vector<std::string>{"cw_Size"}) << row;
        FPopulationNode* size = sampleNode->ChildPopulation();
        ASSERT_NE(size->GetGate(), nullptr);
        // Counts depend on computed gates, so this must come before Count.
        size->ComputePopulationGates();
        const SInt32 all = sampleNode->GetSample()->GetNRows();
        // With 9000 events in all, the gate would have to hold more than 3000 and fewer than 9000.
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

// Follows one control with two peaks through the whole sequence: scatter gate, split, reading the
// split into the cells, a repeat, adding and removing cleanups, and last a split made for the
// user. Each step starts from the tree the previous one left, so their order matters.
TEST_F(CompWizardGatingTest, SplitOfATwoPeakColour)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    // Added before MakeTable so that it gets a row. It shares the stain FL1-H with another
    // control, hence the returned row is used and not RowOf.
    const UInt32 row = AddControlFile("3FITC_4PE_004.fcs", "FL1-H");
    if (row == 0) QY_FAIL_OR_SKIP_MISSING("no file 3FITC_4PE_004.fcs");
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
    // Events between the peaks may belong to neither gate, so the sum can be smaller than the
    // parent, but overlapping gates could push it above.
    EXPECT_LE(plus->Count(true) + minus->Count(true), size->Count(true));
    // A factor of ten between the medians shows two real peaks; cutting a single peak in two would
    // give values much closer together.
    EXPECT_GT(CWTestMedian(plus, "FL1-H"), 10.0 * CWTestMedian(minus, "FL1-H"));

    // The search passes through cw_Size, an only child, down to the pair, so the paths have two
    // parts.
    wizard->FindPosNegGates(row, false);
    EXPECT_EQ(Cell(row, kCWColPositive), "cw_Size/cw_FL1-H+");
    EXPECT_EQ(Cell(row, kCWColNegative), "cw_Size/cw_FL1-H-");

    // Made again, nothing is added.
    wizard->CreateGatingHierarchy(row, false);
    // The existing scatter gate and split are recognised, and no further level is made below the
    // positive.
    EXPECT_EQ(CWTestChildNames(size).size(), 2u);
    EXPECT_TRUE(CWTestChildNames(plus).empty());

    // A split needs no cleanup, and removing cleanups leaves it alone.
    SetBox(kCWPaneCleanup, true);
    // The cleanup box is on and the row is named, so the absence of a new gate is due to the split
    // itself and not to a disabled option.
    wizard->AddCleanups(SInt32(row), false);
    wizard->RemoveCleanups();
    EXPECT_EQ(CWTestChildNames(size), (std::vector<std::string>{"cw_FL1-H+", "cw_FL1-H-"}));
    EXPECT_TRUE(CWTestChildNames(plus).empty());
    EXPECT_EQ(Cell(row, kCWColPositive), "cw_Size/cw_FL1-H+");
    EXPECT_EQ(Cell(row, kCWColNegative), "cw_Size/cw_FL1-H-");

    // Made for the user's choice, the split carries the manual prefix.
    plus->Delete();
    minus->Delete();
    Set(row, kCWColPrimaryColor, "FL2-H");
    // The second argument marks the colour as the user's choice and changes the prefix from cw_ to
    // mcw_.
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
    // Without populations the control would qualify for gates, so the empty colour cell is the
    // only thing that keeps the split away.
    RemovePositive(row);
    wizard->CreateGatingHierarchy(row, false);
    ASSERT_EQ(CWTestChildNames(nodes[row - 1]), std::vector<std::string>{"cw_Size"});
    EXPECT_TRUE(CWTestChildNames(nodes[row - 1]->ChildPopulation()).empty());
    // A branching tree is left alone.
    const UInt32 other = RowOf("FL4-H");
    // Gives the sample node a second child; with "inner" below the first one, the tree is no
    // longer a simple chain to which gates could be added.
    AddRange(nodes[other - 1], "FL4-H", 0, 255, "second");
    Set(other, kCWColPrimaryColor, "FL4-H");
    AddRange(positives[other - 1], "FL4-H", 0, 100, "inner");
    wizard->CreateGatingHierarchy(other, false);
    EXPECT_EQ(CWTestChildNames(positives[other - 1]), std::vector<std::string>{"inner"});
}

// Takes cleanup gates through their life: box off, added for all rows, added again, taken out of
// the cells, and deleted. It relies on the difference between the cell, which names the gate in
// use, and the tree, where a gate can remain while unused.
TEST_F(CompWizardGatingTest, CleanupsAddedKeptAndRemoved)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeTable();
    for (UInt32 row = 1; row <= nodes.size(); ++row) {
        Set(row, kCWColPrimaryColor, ExpectedColour(row));
        // Fills the positive cells first, since cleanups are added below the population named
        // there.
        wizard->FindPosNegGates(row, false);
    }
    const UInt32 fl1 = RowOf("FL1-H");
    const std::string plus = CWTestName(positives[fl1 - 1]);

    // Off: nothing happens.
    SetBox(kCWPaneCleanup, false);
    // A row of -1 stands for all rows; the later call with a row number treats that row alone.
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
        // The cell moves one level down: from "060909.002+" to "060909.002+/cw_FL1-H" for the
        // FL1-H control.
        const std::string cleaned = CWTestName(positives[row - 1]) + "/cw_" + ExpectedColour(row);
        EXPECT_EQ(Cell(row, kCWColPositive), cleaned) << row;
        FPopulationNode* gate = wizard->GetPositiveGate(row);
        ASSERT_NE(gate, nullptr);
        gate->ComputePopulationGates();
        // A cleanup gate must keep a usable number of events, and as a child it cannot hold more
        // than its parent.
        EXPECT_GT(gate->Count(true), 25);
        EXPECT_LE(gate->Count(true), positives[row - 1]->Count(true));
    }
    // Again: the existing cleanup gate is found, not made twice.
    wizard->AddCleanups(SInt32(fl1), false);
    EXPECT_EQ(CWTestChildNames(positives[fl1 - 1]), std::vector<std::string>{"cw_FL1-H"});

    // Removing puts the parents back and keeps the gates.
    wizard->RemoveCleanups();
    // Only the cell returns to the parent's name. Because the gate stays in the tree, adding
    // cleanups again can find it.
    EXPECT_EQ(Cell(fl1, kCWColPositive), plus);
    EXPECT_EQ(CWTestChildNames(positives[fl1 - 1]), std::vector<std::string>{"cw_FL1-H"});

    // A colour change replaces automatic cleanup gates but keeps manual ones.
    AddRange(positives[fl1 - 1], "FL1-H", 100, 255, "mcw_FL2-H");
    Set(fl1, kCWColPrimaryColor, "FL3-H");
    SString keep("FL3-H");
    // No gate here is named for FL3-H, so nothing is kept as a match and nullptr comes back. The
    // false argument protects the mcw_ gate while cw_FL1-H is deleted.
    EXPECT_EQ(wizard->RemoveOtherCleanedGates(positives[fl1 - 1], keep, false), nullptr);
    EXPECT_EQ(CWTestChildNames(positives[fl1 - 1]), std::vector<std::string>{"mcw_FL2-H"});
    SString any("*QY*Any");
    // With true, manual gates go as well. No gate carries the name passed, so none is spared.
    EXPECT_EQ(wizard->RemoveOtherCleanedGates(positives[fl1 - 1], any, true), nullptr);
    EXPECT_TRUE(CWTestChildNames(positives[fl1 - 1]).empty());
}

// When the gate of a parent population changes, cleanup gates the wizard made below it are out of
// date and are made anew, while those of the user must stay as they are.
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
    // Taken before the change, because the sliver is deleted by it and its pointer must not be
    // used afterwards.
    const SInt32 sliverCount = sliver->Count(true);
    // The row has to be using the gate, as the cell would after AddCleanups.
    Set(row, kCWColPositive, CWTestName(plus) + "/cw_FL2-H");

    wizard->GateChangedFor(plus);
    EXPECT_FALSE(wizard->IsBusy());
    ASSERT_EQ(CWTestChildNames(plus), std::vector<std::string>{"cw_FL2-H"});
    FPopulationNode* remade = plus->ChildPopulation();
    remade->ComputePopulationGates();
    // The remade gate has the same name and path as the sliver, so only its size shows the
    // difference. With 10 events in the sliver and 1000 in the parent, it needs more than 510.
    EXPECT_GT(remade->Count(true), sliverCount + plus->Count(true) / 2);  // on the peak now
    EXPECT_EQ(Cell(row, kCWColPositive), CWTestName(plus) + "/cw_FL2-H");

    // A manual cleanup gate survives the change and is found again.
    plus->ChildPopulation()->Delete();
    FPopulationNode* manual = AddRange(plus, "FL2-H", 120, 255, "mcw_FL2-H");
    Set(row, kCWColPositive, CWTestName(plus) + "/mcw_FL2-H");
    wizard->GateChangedFor(plus);
    EXPECT_EQ(CWTestChildNames(plus), std::vector<std::string>{"mcw_FL2-H"});
    // Comparing the pointers shows that the user's gate is the same object and was not replaced by
    // one of equal name.
    EXPECT_EQ(plus->ChildPopulation(), manual);
    EXPECT_EQ(Cell(row, kCWColPositive), CWTestName(plus) + "/mcw_FL2-H");
}

TEST_F(CompWizardGatingTest, ScatterGatesForAllRows)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeTable();
    for (UInt32 row = 1; row <= nodes.size(); ++row) {
        // The trees must be empty, so that a population found afterwards can only come from
        // ChangeScatterGates.
        RemovePositive(row);
        Set(row, kCWColPrimaryColor, ExpectedColour(row));
    }
    SetBox(kCWPaneScatter, false);
    // With the box off the call must make nothing, which also gives the second half a known empty
    // start.
    wizard->ChangeScatterGates();
    for (FSampleNode* n : nodes) EXPECT_EQ(n->ChildPopulation(), nullptr);

    SetBox(kCWPaneScatter, true);
    wizard->ChangeScatterGates();
    for (FSampleNode* n : nodes) EXPECT_EQ(CWTestChildNames(n), std::vector<std::string>{"cw_Size"});
}

// ---- fluorochrome assignment ----

class CompWizardFluorsTest : public CompWizardGatingTest {
protected:
    // Every row's positive read from its tree, no colours chosen.
    void ReadPositives()
    {
        // The colours are emptied before the search: with no row known to be unstained, the
        // unstained control's population is also written as a positive, and AssignFluors has to
        // find out which one it is. The list of parameters is made last, ready for the assignment.
        for (UInt32 row = 1; row <= nodes.size(); ++row) {
            Set(row, kCWColPrimaryColor, "");
            wizard->FindPosNegGates(row, false);
        }
        wizard->MakeListOfAcceptableParms();
    }
};

// The assignment starts with no colour known and has to recover each stain from the events of the
// positives alone.
TEST_F(CompWizardFluorsTest, AssignFluorsFindsEachControlsStain)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeTable();
    ReadPositives();
    wizard->AssignFluors();
    EXPECT_FALSE(wizard->IsBusy());
    for (UInt32 row = 1; row <= nodes.size(); ++row) {
        EXPECT_EQ(Cell(row, kCWColPrimaryColor), ExpectedColour(row)) << Cell(row, kCWColSampleName);
        if (ExpectedColour(row) == kUnstained) {
            // Its population became its negative.
            EXPECT_EQ(Cell(row, kCWColPositive), "");
            EXPECT_EQ(Cell(row, kCWColNegative), CWTestName(positives[row - 1]));
        } else {
            // For stained rows the assignment fills in the colour and leaves the positive as it
            // was.
            EXPECT_EQ(Cell(row, kCWColPositive), CWTestName(positives[row - 1]));
        }
    }
    // With parameters in common there is nothing to tell the user.
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

TEST_F(CompWizardFluorsTest, AssignFluorsFromWholeSamplesAndWithUserChoices)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeTable();
    // Without populations each control is judged on all its events.
    wizard->MakeListOfAcceptableParms();
    wizard->AssignFluors();
    for (UInt32 row = 1; row <= nodes.size(); ++row)
        EXPECT_EQ(Cell(row, kCWColPrimaryColor), ExpectedColour(row)) << Cell(row, kCWColSampleName);

    // A colour the user chose stays, and the others are still found.
    const UInt32 fl2 = RowOf("FL2-H");
    // All colours are emptied, so those found by the first run cannot pass for results of the
    // second.
    for (UInt32 row = 1; row <= nodes.size(); ++row) Set(row, kCWColPrimaryColor, "");
    // A detector other than the control's own stain is chosen, so that keeping it can be told from
    // finding it again. The mark in the user column is what protects it.
    Set(fl2, kCWColPrimaryColor, "FL4-H");
    Set(fl2, kCWColUserColor, "\xA5");
    wizard->AssignFluors();
    EXPECT_EQ(Cell(fl2, kCWColPrimaryColor), "FL4-H");
    EXPECT_EQ(Cell(RowOf("FL1-H"), kCWColPrimaryColor), "FL1-H");

    // Excluded rows are left alone.
    Set(fl2, kCWColUserColor, "");
    Set(fl2, kCWColUse, "");
    Set(fl2, kCWColPrimaryColor, "");
    wizard->AssignFluors();
    EXPECT_EQ(Cell(fl2, kCWColPrimaryColor), "");
}

TEST_F(CompWizardFluorsTest, ControlsWithNearlyTheSameVectorShareADetector)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeTable();
    ReadPositives();
    // The FL1-H control twice among the others: both FL1-H rows lie within
    // 7.5 degrees of each other and receive FL1-H.
    const UInt32 fl1 = RowOf("FL1-H");
    const UInt32 fl2 = RowOf("FL2-H");
    // The row after the last control; with five controls this is row 6 and the table grows to
    // seven rows. nodes is not extended, so loops over nodes.size() still cover the original rows
    // only.
    const UInt32 twin = UInt32(nodes.size()) + 1;
    wizard->fWizList->ExpandTo(SInt32(twin) + 1, kCWColumnCount);
    // The table and both per-row arrays have to grow together, because the wizard reads them with
    // the same row number. Two rows now share one sample node.
    wizard->fControlNodes.InsertItem(SInt32(twin), nodes[fl1 - 1]);
    wizard->fUniNegStats.InsertItem(SInt32(twin), 0.0f);
    // Copying all cells also brings the inclusion mark and the positive, without which the twin
    // would not be treated like its original.
    for (SInt32 col = 0; col < kCWColumnCount; ++col) Set(twin, col, Cell(fl1, col));
    Set(twin, kCWColSampleName, "twin");
    wizard->AssignFluors();
    EXPECT_EQ(Cell(fl1, kCWColPrimaryColor), "FL1-H");
    EXPECT_EQ(Cell(twin, kCWColPrimaryColor), "FL1-H");
    // The duplicate must not push another control off its own detector.
    for (UInt32 row = 1; row <= nodes.size(); ++row)
        EXPECT_EQ(Cell(row, kCWColPrimaryColor), ExpectedColour(row)) << row;
    (void)fl2;
}

// GuessParameter works on a single row. Neither positives nor the list of shared parameters is
// prepared here, unlike in the AssignFluors tests.
TEST_F(CompWizardFluorsTest, GuessParameterPerControl)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeTable();
    for (UInt32 row = 1; row <= nodes.size(); ++row) {
        if (ExpectedColour(row) == kUnstained) continue;
        wizard->GuessParameter(row);
        EXPECT_FALSE(wizard->IsBusy());
        EXPECT_EQ(Cell(row, kCWColPrimaryColor), ExpectedColour(row)) << Cell(row, kCWColSampleName);
    }
}

// The acceptable parameters are those that all controls in the table have. A single added file can
// therefore shorten the list and make colours already chosen impossible.
TEST_F(CompWizardFluorsTest, SharedParametersAndAControlLackingOne)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    const UInt32 extra = AddControlFile("3FITC_4PE_004.fcs", "FL1-H");
    if (extra == 0) QY_FAIL_OR_SKIP_MISSING("no file 3FITC_4PE_004.fcs");
    MakeTable();
    // Without the extra file: the five controls' fluorescence parameters.
    Set(extra, kCWColPrimaryColor, "");
    // A null node takes the row out of the comparison without resizing the table, so both lists
    // can be tested on one wizard.
    wizard->fControlNodes[SInt32(extra)] = nullptr;
    wizard->MakeListOfAcceptableParms();
    std::vector<std::string> names;
    for (SInt32 i = 0; i < wizard->fAcceptableParms.GetCount(); ++i)
        names.push_back(CWTestStd(*wizard->fAcceptableParms[i]));
    // The order is checked too, and it is not alphabetical: FL1-A comes between FL3-H and FL4-H.
    EXPECT_EQ(names, (std::vector<std::string>{"FL1-H", "FL2-H", "FL3-H", "FL1-A", "FL4-H"}));

    // With it (no FL3-H, FL4-H or FL1-A there): rows coloured by a missing
    // detector become unstained, the others keep theirs.
    wizard->fControlNodes[SInt32(extra)] = nodes[extra - 1];
    // Colours are set before the list is made, because making it also rewrites the cells whose
    // detector is no longer shared.
    for (UInt32 row = 1; row < extra; ++row) Set(row, kCWColPrimaryColor, ExpectedColour(row));
    Set(RowOf("FL1-H"), kCWColPositive, "060909.002+");
    wizard->MakeListOfAcceptableParms();
    names.clear();
    for (SInt32 i = 0; i < wizard->fAcceptableParms.GetCount(); ++i)
        names.push_back(CWTestStd(*wizard->fAcceptableParms[i]));
    EXPECT_EQ(names, (std::vector<std::string>{"FL1-H", "FL2-H"}));
    EXPECT_EQ(Cell(RowOf("FL1-H"), kCWColPrimaryColor), "FL1-H");
    EXPECT_EQ(Cell(RowOf("FL2-H"), kCWColPrimaryColor), "FL2-H");
    EXPECT_EQ(Cell(RowOf("FL3-H"), kCWColPrimaryColor), kUnstained);
    EXPECT_EQ(Cell(RowOf("FL4-H"), kCWColPrimaryColor), kUnstained);
}

TEST_F(CompWizardFluorsTest, NoCommonParameterIsToldOnce)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    const UInt32 extra = AddControlFile("111.fcs", "B515-A");
    if (extra == 0) QY_FAIL_OR_SKIP_MISSING("no file 111.fcs");
    MakeTable();
    wizard->MakeListOfAcceptableParms();
    // Set after the list is made, so that a change to this text could only come from AssignFluors.
    for (UInt32 row = 1; row <= nodes.size(); ++row) Set(row, kCWColPrimaryColor, "kept");
    wizard->AssignFluors();
    // The second call must stay silent: the user is told once, not at each attempt.
    wizard->AssignFluors();
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("no fluorescence parameters in common"),
              std::string::npos);
    for (UInt32 row = 1; row <= nodes.size(); ++row) EXPECT_EQ(Cell(row, kCWColPrimaryColor), "kept");
    TheNotificationDouble().Reset();
}

TEST_F(CompWizardFluorsTest, UnstainedMovesThePositiveToTheNegative)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeTable();
    // The texts need not name real populations, since the assignment moves them between cells as
    // plain text.
    Set(1, kCWColPositive, "a+");
    Set(1, kCWColNegative, "");
    wizard->AssignFluorToRow(1, SString(kUnstained));
    EXPECT_EQ(Cell(1, kCWColPrimaryColor), kUnstained);
    EXPECT_EQ(Cell(1, kCWColPositive), "");
    EXPECT_EQ(Cell(1, kCWColNegative), "a+");
    // A negative already there stays.
    Set(2, kCWColPositive, "a+");
    Set(2, kCWColNegative, "b");
    wizard->AssignFluorToRow(2, SString(kUnstained));
    EXPECT_EQ(Cell(2, kCWColPositive), "");
    EXPECT_EQ(Cell(2, kCWColNegative), "b");
    // Another colour touches only its cell.
    wizard->AssignFluorToRow(3, SString("FL2-H"));
    EXPECT_EQ(Cell(3, kCWColPrimaryColor), "FL2-H");
}

// ---- Comp Names ----

TEST_F(CompWizardFluorsTest, LookForFluorNameCleansSampleNames)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizard();
    // Blanks at the start are dropped and the name ends at the first blank, dot or "comp".
    // "APCcomp.001" is cut at "comp" and gives APC; "compensation PE-Cy7" begins with it, so
    // nothing is left.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  FITC comp.fcs", "FITC"},
        {"PE.fcs", "PE"},
        {"compensation PE-Cy7", ""},
        {"PEcompensation", "PE"},
        {"APCcomp.001", "APC"},
        {"\tBV421\t", "BV421"},
        {"Comp FITC", "Comp"},  // case-sensitive
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        // The string is edited in place, so each case needs its own copy.
        SString text(in.c_str());
        wizard->LookForFluorName(text);
        EXPECT_EQ(CWTestStd(text), out) << in;
    }
}

// Runs the ways to fill the Comp Name column one after another. A text beginning with "All:" is a
// command for the whole column, whichever row it was chosen in; other text names that one row. The
// names used are collected in a global list, whose contents depend on the order of the steps.
TEST_F(CompWizardFluorsTest, CompNamesTypedCopiedAndPasted)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeTable();
    ReadPositives();
    const UInt32 unstained = RowOf("unstained");
    Set(unstained, kCWColPrimaryColor, kUnstained);
    for (UInt32 row = 1; row <= nodes.size(); ++row)
        if (row != unstained) Set(row, kCWColPrimaryColor, ExpectedColour(row));
    // The list is global, so it is emptied here and at the end, to keep names from other tests out
    // and leave none for them.
    gPreviouslyDefinedCompNames.Clear();

    SString typed("FITC");
    wizard->HandleFluorNameOperation(2, kCWColCompName, typed);
    EXPECT_EQ(Cell(2, kCWColCompName), "FITC");
    SString blank("  ");
    wizard->HandleFluorNameOperation(3, kCWColCompName, blank);
    // Still one, for FITC: a blank name is not remembered.
    EXPECT_EQ(gPreviouslyDefinedCompNames.GetCount(), 1);

    // Gives names such as "FL1-H comp.1", which must be cleaned to "FL1-H" as LookForFluorName
    // does.
    for (UInt32 row = 1; row <= nodes.size(); ++row)
        Set(row, kCWColSampleName, ExpectedColour(row) + " comp." + std::to_string(row));
    SString samples("All: Copy from Sample names");
    wizard->HandleFluorNameOperation(2, kCWColCompName, samples);
    // The unstained row receives no name, although its sample name would give one.
    for (UInt32 row = 1; row <= nodes.size(); ++row)
        EXPECT_EQ(Cell(row, kCWColCompName), row == unstained ? "" : ExpectedColour(row)) << row;

    // Fewer tokens than rows: the rows past the last token get empty names.
    UScrap::SetData('TEXT', "PE\r\nAPC", 7, true);
    SString paste("All: Paste from Clipboard");
    wizard->HandleFluorNameOperation(2, kCWColCompName, paste);
    std::vector<std::string> got;
    // The unstained row is skipped when tokens are handed out, so the four stained rows get PE,
    // APC and two empty names.
    for (UInt32 row = 1; row <= nodes.size(); ++row)
        if (row != unstained) got.push_back(Cell(row, kCWColCompName));
    EXPECT_EQ(got, (std::vector<std::string>{"PE", "APC", "", ""}));
    EXPECT_EQ(Cell(unstained, kCWColCompName), "");
    std::vector<std::string> remembered;
    for (SInt32 i = 0; i < gPreviouslyDefinedCompNames.GetCount(); ++i)
        remembered.push_back(CWTestStd(*gPreviouslyDefinedCompNames[i]));
    // Names are in order of first use: the typed one, those from the samples in row order, then
    // the pasted ones. The empty names from the paste are not added. The expected text depends on
    // the order of the fixture's controls.
    EXPECT_EQ(remembered, (std::vector<std::string>{"FITC", "FL1-H", "FL2-H", "FL4-H", "FL3-H", "PE", "APC"}));

    // A keyword chosen in the dialog gives each row its sample's value.
    std::string chosen;
    // The answer is prepared before the operation that opens the dialog. It runs inside that call
    // and captures chosen by reference, so chosen must outlive it.
    StDialogHandler::PrepareAnswer([&chosen](LWindow& d) {
        auto* keys = dynamic_cast<RowTableView*>(d.FindPaneByID('Keys'));
        if (keys != nullptr && keys->GetNRows() > 0) {
            const SString* name = keys->GetCell(0, 0);
            if (name != nullptr) chosen = CWTestStd(*name);
            // Selects the first keyword, the same one stored in chosen, so that the expected
            // values can be read from the samples below.
            keys->SetRowSelected(0, true, false);
        }
        return MessageT('Okay');
    });
    SString keyword("All: Copy from Keyword");
    wizard->HandleFluorNameOperation(2, kCWColCompName, keyword);
    // An empty name would mean that the dialog had no keyword to offer, and the comparison below
    // would prove nothing.
    ASSERT_FALSE(chosen.empty());
    for (UInt32 row = 1; row <= nodes.size(); ++row) {
        if (row == unstained) continue;
        SString value;
        nodes[row - 1]->GetSample()->GetKeywordValue(SString(chosen.c_str()), value, false);
        EXPECT_EQ(Cell(row, kCWColCompName), CWTestStd(value)) << row << " " << chosen;
    }

    // A cancelled dialog changes nothing.
    for (UInt32 row = 1; row <= nodes.size(); ++row) Set(row, kCWColCompName, "x");
    // The column is filled with a text no sample would supply by chance, so that a write despite
    // the cancel would show.
    StDialogHandler::PrepareAnswer([](LWindow&) { return MessageT('Cncl'); });
    wizard->HandleFluorNameOperation(2, kCWColCompName, keyword);
    for (UInt32 row = 1; row <= nodes.size(); ++row) EXPECT_EQ(Cell(row, kCWColCompName), "x");
    gPreviouslyDefinedCompNames.Clear();
}

// ---- ordering detector names ----

TEST(CompWizardFluorNames, LaserCodes)
{
    // The number is the offset of a laser code, one letter followed by exactly three digits at the
    // start of a part of the name, or -1. In "Comp-R780-A" the R is at offset 5. "B53" has too few
    // digits, "B5300" too many, and in "XB530" the letter does not start the part. Lower case is
    // accepted.
    const std::vector<std::pair<const char*, SInt32>> cases = {
        {"B530-A", 0}, {"FITC-A", -1}, {"V610-A", 0}, {"BV421-A", -1}, {"Comp-R780-A", 5},
        {"B5300-A", -1}, {"XB530", -1}, {"b530", 0}, {"B53", -1}, {"PE-Y586", 3},
    };
    for (const auto& [name, at] : cases) EXPECT_EQ(SStringParmComparator::FindLaserID(SString(name)), at) << name;
}

TEST(CompWizardFluorNames, SortByWavelengthOrLaser)
{
    struct Case {
        std::vector<std::string> in;
        bool laserFirst;
        std::vector<std::string> out;
    };
    // Lasers rank V, B, R. By wavelength, B530 comes before V610; laser first, V610 comes before
    // B530. The other criterion breaks ties: at 660 the order is V, B, R, and within B 530
    // precedes 710. Names without a code go last, and numbers in names compare as numbers, so FL2
    // precedes FL10.
    const std::vector<Case> cases = {
        {{"B530-A", "V610-A", "PE-A"}, false, {"B530-A", "V610-A", "PE-A"}},
        {{"B530-A", "V610-A", "PE-A"}, true, {"V610-A", "B530-A", "PE-A"}},
        {{"PE-A", "R660-A", "V660-A", "B660-A"}, false, {"V660-A", "B660-A", "R660-A", "PE-A"}},
        {{"PE-A", "R660-A", "B710-A", "B530-A"}, true, {"B530-A", "B710-A", "R660-A", "PE-A"}},
        {{"FL10-H", "FL2-H", "FL1-H"}, false, {"FL1-H", "FL2-H", "FL10-H"}},
    };
    for (const Case& c : cases) {
        SStringArray names;
        for (const std::string& s : c.in) names.InsertItemAt(names.GetCount(), SString(s.c_str()));
        FCompWizard::SortParameterNames(names, c.laserFirst);
        std::vector<std::string> got;
        for (SInt32 i = 0; i < names.GetCount(); ++i) got.push_back(CWTestStd(*names[i]));
        EXPECT_EQ(got, c.out) << c.laserFirst;
        // The comparator itself sorts an array the same way.
        SStringArray again;
        // Filled again from the unsorted input, so that the second sort does not start from an
        // array already in order.
        for (const std::string& s : c.in) again.InsertItemAt(again.GetCount(), SString(s.c_str()));
        again.SetComparator(new SStringParmComparator(c.laserFirst), true);
        again.Sort();
        std::vector<std::string> sorted;
        for (SInt32 i = 0; i < again.GetCount(); ++i) sorted.push_back(CWTestStd(*again[i]));
        EXPECT_EQ(sorted, c.out);
    }
}

}  // namespace
