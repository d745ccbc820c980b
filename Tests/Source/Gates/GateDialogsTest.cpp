// The dialogs that make Boolean and event-number gates, driven with prepared
// answers on real files: typed expressions become gates whose populations
// count what the expression says, names and unreadable texts keep Create
// disabled, editing changes the gate in place; the combinations dialog makes
// one gate per in/out combination; the event-number dialog makes and edits
// ranges and, on the index-sorted plate, one gate per well holding the
// events its keywords put there. Pictures under <build>/screenshots.
// Skipped without the real test data.
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "Platform/PowerPlant/LTextTableView.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/Toolbox/Files.h"
#include "Source/Data/Gates/FBooleanGate.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Gates/GateNodeCreation.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/UI/Workspace/TwistWidgets/TwistWidget.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Source/Gates/GateDialogTestSupport.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// An outline whose selection is given.
class GateDlgSelection : public TwistWidget {
public:
    // Appends at the current count, so the outline hands over its rows in the order of nodes and
    // leaves entries already in out where they are.
    void GetSelectedNodes(TSArray<FAnalysisNode*>& out) override
    {
        for (FAnalysisNode* n : nodes) out.InsertItem(out.GetCount(), n);
    }
    // Set by the test before the dialog opens. The pointers are borrowed from the workspace tree,
    // and their order becomes the row order of the combinations table.
    std::vector<FAnalysisNode*> nodes;
};

// Adds access to the expression pane 'Spec', which is an LTextEditView; the fixture's SetField
// casts to LEditField and so cannot serve it.
class GateDialogsTest : public gatedlgtest::GateDialogFixture {
protected:
    // Queues the typing as a prepared answer that runs once the dialog is open. The text is
    // captured by value, since it must outlive this call, and it replaces the whole expression
    // instead of adding to it.
    static void TypeSpec(const std::string& text)
    {
        Look([text](LWindow& d) { dynamic_cast<LTextEditView*>(d.FindPaneByID('Spec'))->SetText(text); });
    }
    // Reads at once, unlike TypeSpec, so it belongs inside a Look callback where the dialog
    // exists.
    static std::string SpecText(LWindow& d) { return dynamic_cast<LTextEditView*>(d.FindPaneByID('Spec'))->GetText(); }
};

}  // namespace

// One dialog session: every answer is queued first, and they are played in order when
// CreateEditNewBooleanGate opens the dialog. An answer added or moved here therefore changes the
// state that later looks find.
TEST_F(GateDialogsTest, BooleanDialogChecksWhatIsTypedAndMakesTheGate)
{
    GATE_DIALOG_LOAD_OR_SKIP("Data001.fcs");
    // CD4 and CD8 share events 500..999, so "CD4 and not CD8" differs from CD4 alone. CD4x begins
    // with another population's name and Deep sits one level down, which tests name matching and
    // paths.
    Range(mRoot, "CD4", 0, 999);
    Range(mRoot, "CD8", 500, 1499);
    FPopulationNode* cd4x = Range(mRoot, "CD4x", 0, 9);
    Range(cd4x, "Deep", 0, 4);
    // Read before the dialog, because the check afterwards is for a rise of exactly one and not
    // for a fixed total.
    const float usage = TheTaskApplicationDouble().usage[33];

    Look([&](LWindow& d) {
        SString path;
        mRoot->Path(path);
        EXPECT_EQ(CaptionOf(d.FindPaneByID('Pare')), TextOf(path));
        EXPECT_EQ(dynamic_cast<LEditField*>(d.FindPaneByID('Name'))->GetText(), "Boolean Gate");
        EXPECT_FALSE(d.FindPaneByID('Cre8')->IsEnabled()) << "nothing typed yet";
        EXPECT_FALSE(d.FindPaneByID('PrEr')->IsVisible()) << "a blank text is no error";
        auto* subsets = dynamic_cast<LStdPopupMenu*>(d.FindPaneByID('Subs'));
        std::set<std::string> items;
        // Starts at 2 because item 1 is the menu's title. The set ignores the order of the items
        // but still catches a missing or unexpected path.
        for (SInt16 i = 2; i <= subsets->CountMenuItems(); ++i) items.insert(subsets->GetMenuItemText(i));
        EXPECT_EQ(items, (std::set<std::string>{"CD4", "CD8", "CD4x", "CD4x/Deep"}));
    });
    // Texts that do not read keep Create off and show the error line.
    struct Typed {
        const char* text;
        bool reads;
    };
    // Each row replaces the text of the row before. The last row stays in the dialog and is what
    // Create later turns into the gate, so it has to be readable and mean CD4 without CD8.
    const Typed typed[] = {
        {"(CD4 and CD8", false},  // unbalanced
        {"CD4 with CD8", false},  // a word left over
        {"CD4 and CD4x", true},   // the longer name first, whole words only
        {"CD4x/Deep or not cd8", true},
        {"CD4\rand not\rCD8", true},  // line ends of the text view
        {"cd4 AND Not cd8", true},
    };
    for (const Typed& t : typed) {
        TypeSpec(t.text);
        // Copies t, since this answer runs after the loop has ended.
        Look([t](LWindow& d) {
            SCOPED_TRACE(t.text);
            EXPECT_EQ(d.FindPaneByID('Cre8')->IsEnabled(), t.reads);
            EXPECT_EQ(d.FindPaneByID('PrEr')->IsVisible(), !t.reads);
        });
    }
    // A name in use: the hint shows and Create stays off; a free one again.
    SetField('Name', "CD8");
    Look([](LWindow& d) {
        EXPECT_TRUE(d.FindPaneByID('NmHn')->IsVisible());
        EXPECT_FALSE(d.FindPaneByID('Cre8')->IsEnabled());
    });
    SetField('Name', "CD4 only");
    Look([](LWindow& d) {
        EXPECT_FALSE(d.FindPaneByID('NmHn')->IsVisible());
        EXPECT_TRUE(d.FindPaneByID('Cre8')->IsEnabled());
        Screenshot(d, "boolean-gate-dialog.png");
    });
    Press('Cre8');
    // The dialog opens here and uses up the queue. With false the node is the parent of a new
    // gate; with true, as in the editing tests, it is the population whose gate is changed.
    FBooleanGate::CreateEditNewBooleanGate(mRoot, false);
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0) << "the dialog ended early or late";
    EXPECT_EQ(TheTaskApplicationDouble().usage[33], usage + 1);

    FPopulationNode* made = ChildNamed(mRoot, "CD4 only");
    ASSERT_NE(made, nullptr);
    auto* gate = dynamic_cast<FBooleanGate*>(made->GetGate());
    ASSERT_NE(gate, nullptr);
    SString spec;
    SStringArray paths;
    gate->GetSpecification(spec);
    gate->GetPaths(paths);
    // The stored form holds placeholders that index the path list: G0 is paths[0], G1 is paths[1].
    // The typed "cd4 AND Not cd8" was matched without regard to case, and the paths carry the
    // populations' own spelling.
    EXPECT_EQ(TextOf(spec), "G0 & ! G1");
    ASSERT_EQ(paths.GetCount(), 2);
    EXPECT_EQ(TextOf(*paths[0]), "CD4");
    EXPECT_EQ(TextOf(*paths[1]), "CD8");
    // Events 0..999 without 500..1499.
    const std::vector<SInt32> in = Members(made);
    // Stops here on a wrong size, as front and back need a non-empty vector. Members returns
    // distinct events in rising order, so 500 of them running from 0 to 499 can be no other set
    // than 0..499.
    ASSERT_EQ(in.size(), 500u);
    EXPECT_EQ(in.front(), 0);
    EXPECT_EQ(in.back(), 499);
}

// Four dialog sessions in a row, each with its own queue: build a gate from menus and buttons,
// cancel a second one, look at the menu under CD4, then edit the first gate.
TEST_F(GateDialogsTest, BooleanDialogInsertsWordsAndNamesAndEditsAGate)
{
    GATE_DIALOG_LOAD_OR_SKIP("Data001.fcs");
    FPopulationNode* cd4 = Range(mRoot, "CD4", 0, 999);
    Range(mRoot, "CD8", 500, 1499);
    Range(cd4, "Small", 0, 99);

    // The buttons and menus build "CD4 And Not CD8"; item 1 does nothing.
    auto choose = [](PaneIDT popup, const std::string& item) {
        // Plays a menu choice: finds the item by its text, sets the menu to it and reports the
        // menu's own pane ID as the message. Both arguments are captured by value because the
        // answer runs later.
        StDialogHandler::PrepareAnswer([popup, item](LWindow& d) {
            auto* menu = dynamic_cast<LStdPopupMenu*>(d.FindPaneByID(popup));
            for (SInt16 i = 1; i <= menu->CountMenuItems(); ++i)
                if (menu->GetMenuItemText(i) == item) menu->SetValue(i);
            return MessageT(popup);
        });
    };
    choose('Subs', "CD4");
    Press('AndN');
    choose('Subs', "CD8");
    Look([](LWindow& d) {
        EXPECT_EQ(SpecText(d), "CD4 And Not CD8");
        EXPECT_EQ(d.FindPaneByID('Subs')->GetValue(), 1) << "the menu returns to its title";
        EXPECT_TRUE(d.FindPaneByID('Cre8')->IsEnabled());
    });
    // The function menu's words; then the text typed anew.
    choose('FxnP', "Or");
    Look([](LWindow& d) { EXPECT_EQ(SpecText(d), "CD4 And Not CD8 Or"); });
    // Replaces the text that ended in a dangling "Or", so Create gets an expression with both
    // operands.
    TypeSpec("CD4 And Not CD8");
    Press('Cre8');
    FBooleanGate::CreateEditNewBooleanGate(mRoot, false);
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    FPopulationNode* made = ChildNamed(mRoot, "Boolean Gate");
    ASSERT_NE(made, nullptr);

    // A second gate gets the next free name; Cancel makes nothing.
    Look([](LWindow& d) {
        EXPECT_EQ(dynamic_cast<LEditField*>(d.FindPaneByID('Name'))->GetText(), "Boolean Gate-1");
    });
    Press('Cncl');
    // Counted after the first gate was made, so the cancelled dialog must leave exactly this
    // number.
    const size_t before = Children(mRoot).size();
    FBooleanGate::CreateEditNewBooleanGate(mRoot, false);
    EXPECT_EQ(Children(mRoot).size(), before);

    // Under CD4, the gate-subset menu offers "Small" relative to CD4.
    Look([](LWindow& d) {
        auto* below = dynamic_cast<LStdPopupMenu*>(d.FindPaneByID('SubG'));
        // A failed ASSERT returns from this callback alone, which keeps SetValue(2) from choosing
        // an item that is not there; item 1 is the title.
        ASSERT_GE(below->CountMenuItems(), 2);
        below->SetValue(2);
    });
    Press('SubG');
    Look([](LWindow& d) { EXPECT_EQ(SpecText(d), "/Small"); });
    Press('Cncl');
    FBooleanGate::CreateEditNewBooleanGate(cd4, false);

    // Editing shows the readable form and its name; the node's own name is
    // no conflict; the new expression and name replace the old in place.
    auto* gate = dynamic_cast<FBooleanGate*>(made->GetGate());
    Look([](LWindow& d) {
        EXPECT_EQ(SpecText(d), "CD4 and not CD8");
        EXPECT_EQ(dynamic_cast<LEditField*>(d.FindPaneByID('Name'))->GetText(), "Boolean Gate");
        EXPECT_FALSE(d.FindPaneByID('NmHn')->IsVisible());
        EXPECT_TRUE(d.FindPaneByID('Cre8')->IsEnabled());
    });
    TypeSpec("CD4 or CD8");
    SetField('Name', "Either");
    Press('Cre8');
    FBooleanGate::CreateEditNewBooleanGate(made, true);
    // The same gate object must survive the edit; only its expression and the node's name may
    // differ.
    EXPECT_EQ(made->GetGate(), gate) << "edited in place";
    EXPECT_EQ(NameOf(made), "Either");
    SString spec;
    gate->GetSpecification(spec);
    EXPECT_EQ(TextOf(spec), "G0 | G1");
    // The union of 0..999 and 500..1499 is 0..1499, hence 1500 events, with the shared 500 counted
    // once.
    EXPECT_EQ(Members(made).size(), 1500u);
}

// Checks the dialog's derived texts, the limit on name length, and then the events of each gate
// against a plain recount from the ranges.
TEST_F(GateDialogsTest, CombinationsDialogMakesEveryInOutGate)
{
    GATE_DIALOG_LOAD_OR_SKIP("Data001.fcs");
    // The ranges overlap step by step: within Live, 0..999 is Alpha alone, 1000..1499 Alpha and
    // Beta, 1500..1999 all three, 2000..2999 Beta and Gamma, 3000..3499 Gamma alone and 3500..3999
    // none. Beta alone and Alpha with Gamma stay empty, so empty gates are covered too. Mid spans
    // all of Live and takes nothing from Gamma.
    FPopulationNode* live = Range(mRoot, "Live", 0, 3999);
    FPopulationNode* a = Range(live, "Alpha", 0, 1999);
    FPopulationNode* b = Range(live, "Beta", 1000, 2999);
    FPopulationNode* mid = Range(live, "Mid", 0, 3999);
    FPopulationNode* c = Range(mid, "Gamma", 1500, 3499);
    GateDlgSelection outline;
    outline.nodes = {a, b, mRoot, c};  // the sample row is no population

    Look([](LWindow& d) {
        // Live is the deepest population above all three operands, Gamma reaching it through Mid.
        // Paths in the table are relative to it, and the new gates go under it.
        EXPECT_EQ(CaptionOf(d.FindPaneByID('Pare')), "Live");
        EXPECT_EQ(CaptionOf(d.FindPaneByID('NSel')), "3");
        // Each of the three populations is either in or out, which gives 2 * 2 * 2 = 8 gates.
        EXPECT_EQ(CaptionOf(d.FindPaneByID('NCre')), "8");
        auto* table = dynamic_cast<LTextTableView*>(d.FindPaneByID('Gate'));
        EXPECT_EQ(table->GetCellData({3, 1}), "Mid/Gamma");
        // The suggested abbreviation is the first letter of the relative path "Mid/Gamma", not of
        // the population's own name.
        EXPECT_EQ(table->GetCellData({3, 2}), "M");
        EXPECT_EQ(CaptionOf(d.FindPaneByID('Exam')), "A+B+M+");
    });
    // Abbreviations edited row by row: 31 characters refused, 30 accepted.
    auto abbreviate = [](UInt32 row, const std::string& text) {
        // Editing takes two answers in this order: select the row's cell in column 2, then set the
        // text in 'SNam' and report that field. Without the selection the text would have no row
        // to go to.
        StDialogHandler::PrepareAnswer([row](LWindow& d) {
            dynamic_cast<LTextTableView*>(d.FindPaneByID('Gate'))->SelectCell({row, 2});
            return MessageT('Gate');
        });
        StDialogHandler::PrepareAnswer([text](LWindow& d) {
            dynamic_cast<LEditField*>(d.FindPaneByID('SNam'))->SetText(text);
            return MessageT('SNam');
        });
    };
    // 26 letters and a sign make 27 characters; with "B+M+" the example name reaches 31, one above
    // the limit.
    abbreviate(1, std::string(26, 'x'));
    Look([](LWindow& d) {
        EXPECT_EQ(CaptionOf(d.FindPaneByID('Exam')).size(), 31u);
        EXPECT_TRUE(d.FindPaneByID('ErMs')->IsVisible());
        EXPECT_FALSE(d.FindPaneByID('Cre8')->IsEnabled());
    });
    Press('Cre8');  // refused while too long
    // One letter fewer gives 25 + 1 + 4 = 30 characters, the longest name accepted.
    abbreviate(1, std::string(25, 'x'));
    Look([](LWindow& d) {
        EXPECT_FALSE(d.FindPaneByID('ErMs')->IsVisible());
        EXPECT_TRUE(d.FindPaneByID('Cre8')->IsEnabled());
    });
    abbreviate(1, "A");
    abbreviate(3, "G");
    Look([](LWindow& d) {
        EXPECT_EQ(CaptionOf(d.FindPaneByID('Exam')), "A+B+G+");
        // Row 2 was not edited and must keep its suggestion while rows 1 and 3 change.
        EXPECT_EQ(dynamic_cast<LTextTableView*>(d.FindPaneByID('Gate'))->GetCellData({2, 2}), "B");
        Screenshot(d, "boolean-combinations-dialog.png");
    });
    Press('Cre8');
    FBooleanGate::CreateBooleanGateArray(&outline);
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);

    // Eight gates under Live, each holding the events of its combination.
    const std::vector<std::pair<SInt32, SInt32>> ranges = {{0, 1999}, {1000, 2999}, {1500, 3499}};
    std::set<std::string> names;
    // Live also holds the operands Alpha, Beta and Mid, so the gate type picks out the new
    // populations.
    for (FPopulationNode* n : Children(live))
        if (dynamic_cast<FBooleanGate*>(n->GetGate()) != nullptr) names.insert(NameOf(n));
    EXPECT_EQ(names, (std::set<std::string>{"A-B-G-", "A+B-G-", "A-B+G-", "A+B+G-", "A-B-G+", "A+B-G+", "A-B+G+", "A+B+G+"}));
    // Bit i of combo says whether population i is in (+) or out (-). For combo 5, binary 101, the
    // name is "A+B-G+" and an event must lie in Alpha and Gamma but outside Beta.
    for (SInt32 combo = 0; combo < 8; ++combo) {
        std::string name;
        for (int i = 0; i < 3; ++i) name += std::string(1, "ABG"[i]) + ((combo >> i) & 1 ? "+" : "-");
        SCOPED_TRACE(name);
        FPopulationNode* n = ChildNamed(live, name);
        ASSERT_NE(n, nullptr);
        SString spec;
        dynamic_cast<FBooleanGate*>(n->GetGate())->GetSpecification(spec);
        if (combo == 0) {
            EXPECT_EQ(TextOf(spec), "!G0 & !G1 & !G2");
        }
        if (combo == 7) {
            EXPECT_EQ(TextOf(spec), "G0 & G1 & G2");
        }
        std::vector<SInt32> expected;
        // Stops at 4000 because Live ends at 3999, and Members also applies the bits of the
        // ancestors.
        for (SInt32 e = 0; e < 4000; ++e) {
            bool all = true;
            for (int i = 0; i < 3; ++i) {
                const bool member = e >= ranges[size_t(i)].first && e <= ranges[size_t(i)].second;
                // An event stays when its membership equals the wanted bit for all three
                // populations, so being outside counts as a match for a "-".
                all = all && member == bool((combo >> i) & 1);
            }
            if (all) expected.push_back(e);
        }
        EXPECT_EQ(Members(n), expected);
    }

    // One population alone: nothing, no dialog.
    outline.nodes = {a};
    FBooleanGate::CreateBooleanGateArray(&outline);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());

    // Eight populations: the caution first, then the dialog for 256 gates;
    // Cancel makes none.
    outline.nodes.clear();
    // Eight operands give 2^8 = 256 combinations. They all lie directly under Mid, which makes Mid
    // the parent shown in the dialog.
    for (int i = 0; i < 8; ++i) outline.nodes.push_back(Range(mid, ("P" + std::to_string(i)).c_str(), i, 100 + i));
    // Taken after the operands were added, since they are children of mid themselves.
    const size_t before = Children(mid).size();
    Look([](LWindow& d) {
        EXPECT_EQ(CaptionOf(d.FindPaneByID('Pare')), "Live/Mid");
        EXPECT_EQ(CaptionOf(d.FindPaneByID('NCre')), "256");
    });
    Press('Cncl');
    FBooleanGate::CreateBooleanGateArray(&outline);
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    // The size is asserted first because the next line reads element 0.
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("A LOT OF SUBSETS"), std::string::npos);
    EXPECT_EQ(Children(mid).size(), before);
}

// The dialog counts events from 1 and the gate from 0, both ends included; the steps below follow
// that shift through making, refusing, editing and out-of-range input.
TEST_F(GateDialogsTest, EventNumberDialogMakesAndEditsARange)
{
    GATE_DIALOG_LOAD_OR_SKIP("Data001.fcs");
    const SInt32 events = mSample->GetNRows();
    Look([events](LWindow& d) {
        EXPECT_EQ(CaptionOf(d.FindPaneByID('Rang')), "Enter values between 1 and " + std::to_string(events));
        EXPECT_EQ(dynamic_cast<LEditField*>(d.FindPaneByID('Name'))->GetText(), "Event Number Gate");
        for (PaneIDT id : {PaneIDT('Indx'), PaneIDT('IxCp'), PaneIDT('ORow')})
            EXPECT_FALSE(d.FindPaneByID(id)->IsVisible()) << "not an index-sorted sample";
    });
    SetField('Frst', "11");
    SetField('Last', "20");
    Look([](LWindow& d) { Screenshot(d, "event-number-gate-dialog.png"); });
    Press('Cre8');
    FEventNumberGate::CreateEditNewEventGate(mRoot, false);
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    FPopulationNode* made = ChildNamed(mRoot, "Event Number Gate");
    ASSERT_NE(made, nullptr);
    auto* gate = dynamic_cast<FEventNumberGate*>(made->GetGate());
    ASSERT_NE(gate, nullptr);
    // Starts at -1, which none of the expected bounds equals, so outputs left unset would fail the
    // checks.
    SInt32 first = -1, last = -1;
    gate->GetGateBounds(first, last);
    // Typed 11 and 20 become 10 and 19, a range of ten events.
    EXPECT_EQ(first, 10);
    EXPECT_EQ(last, 19);
    std::vector<SInt32> expected;
    for (SInt32 e = 10; e <= 19; ++e) expected.push_back(e);
    EXPECT_EQ(Members(made), expected);

    // A name in use keeps Create off; the next default name is free.
    Look([](LWindow& d) {
        EXPECT_EQ(dynamic_cast<LEditField*>(d.FindPaneByID('Name'))->GetText(), "Event Number Gate-1");
    });
    SetField('Name', "Event Number Gate");
    Look([](LWindow& d) {
        EXPECT_TRUE(d.FindPaneByID('NmHn')->IsVisible());
        EXPECT_FALSE(d.FindPaneByID('Cre8')->IsEnabled());
    });
    Press('Cre8');  // refused
    Press('Cncl');
    FEventNumberGate::CreateEditNewEventGate(mRoot, false);
    // The first gate is the one child of the root; the refused Create and the Cancel added none.
    EXPECT_EQ(Children(mRoot).size(), 1u);

    // Editing shows the bounds from 1; typed numbers are taken as typed and
    // the computation clamps them to the sample's events.
    Look([](LWindow& d) {
        EXPECT_EQ(dynamic_cast<LEditField*>(d.FindPaneByID('Frst'))->GetText(), "11");
        EXPECT_EQ(dynamic_cast<LEditField*>(d.FindPaneByID('Last'))->GetText(), "20");
        EXPECT_FALSE(d.FindPaneByID('NmHn')->IsVisible()) << "its own name";
    });
    SetField('Frst', std::to_string(events - 4));
    SetField('Last', std::to_string(events + 100));
    SetField('Name', "Tail");
    Press('Cre8');
    FEventNumberGate::CreateEditNewEventGate(made, true);
    EXPECT_EQ(made->GetGate(), gate);
    EXPECT_EQ(NameOf(made), "Tail");
    gate->GetGateBounds(first, last);
    // Both numbers move down by one and the end beyond the file is kept. With 1000 events, typed
    // 996 and 1100 are stored as 995 and 1099.
    EXPECT_EQ(first, events - 5);
    EXPECT_EQ(last, events + 99);
    // Only the last five events exist in that range. Members also expects a fresh computation, so
    // the edit must have made the result of the earlier bounds invalid.
    EXPECT_EQ(Members(made).size(), 5u);

    // Numbers below 1 stand for the first event, as the computation takes
    // them, and are stored so: a stored bound is always an event index.
    SetField('Frst', "0");
    SetField('Last', "-5");
    Press('Cre8');
    FEventNumberGate::CreateEditNewEventGate(made, true);
    gate->GetGateBounds(first, last);
    // Shifting 0 and -5 down by one would give negative indices; both bounds are stored as 0
    // instead, leaving the first event alone in the gate.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(Members(made), std::vector<SInt32>{0});
}

// Builds the expected wells straight from the file's keywords, then compares them with the gates
// made by the index button, once grouped by row and once flat.
TEST_F(GateDialogsTest, IndexButtonMakesOneGatePerWellOfThePlate)
{
    GATE_DIALOG_LOAD_OR_SKIP("index_sorted_example.fcs");
    ASSERT_EQ(mSample->GetNRows(), 384);
    // The wells by the keywords, read plainly: event i (from 0) went into
    // the i-th "row,column" entry of LOCATIONS_1, _2, ... joined.
    std::string joined;
    SString value;
    // Reads the numbered keywords until one is missing. The values are joined before they are
    // split, so an entry that runs from one value into the next is still read whole.
    for (int k = 1; mSample->GetKeywordValue(SString(("INDEX SORTING LOCATIONS_" + std::to_string(k)).c_str()), value, true); ++k)
        joined += TextOf(value);
    std::map<std::string, std::vector<SInt32>> byWell;
    std::map<std::string, std::vector<SInt32>> byRow;
    SInt32 event = 0;
    size_t at = 0;
    while (at < joined.size()) {
        size_t end = joined.find(';', at);
        // The last entry may lack a closing semicolon; it then runs to the end of the text, and at
        // moves past the end and stops the loop.
        if (end == std::string::npos) end = joined.size();
        const std::string entry = joined.substr(at, end - at);
        at = end + 1;
        // An empty entry takes no event number, so the events after it keep their place.
        if (entry.empty()) continue;
        const int row = std::stoi(entry.substr(0, entry.find(',')));
        const int column = std::stoi(entry.substr(entry.find(',') + 1));
        const std::string letter(1, char('A' + row));
        // Rows and columns count from 0 in the keyword and wells from A01: "0,8" becomes A09 and
        // "1,9" becomes B10. The padding has to match the gate names, which serve as map keys
        // below.
        const std::string well = letter + (column + 1 < 10 ? "0" : "") + std::to_string(column + 1);
        byWell[well].push_back(event);
        byRow["Row " + letter].push_back(event);
        ++event;
    }
    ASSERT_EQ(event, 384);
    // As many wells as events means no well received two, so each well's list holds a single
    // event.
    ASSERT_EQ(byWell.size(), 384u) << "one cell per well on this plate";

    for (const bool organize : {true, false}) {
        SCOPED_TRACE(organize ? "by row" : "flat");
        // Each pass gets its own parent covering all 384 events, which keeps the two sets of
        // populations apart.
        FPopulationNode* parent = Range(mRoot, organize ? "Rows" : "Flat", 0, 383);
        Look([organize](LWindow& d) {
            for (PaneIDT id : {PaneIDT('Indx'), PaneIDT('IxCp'), PaneIDT('ORow')})
                EXPECT_TRUE(d.FindPaneByID(id)->IsVisible());
            EXPECT_EQ(CaptionOf(d.FindPaneByID('Rang')), "Enter values between 1 and 384");
            // Set before 'Indx' is pressed, since that press makes the gates with the setting it
            // finds.
            d.FindPaneByID('ORow')->SetValue(organize ? 1 : 0);
            if (organize) Screenshot(d, "event-number-gate-dialog-index-sorted.png");
        });
        // This press both makes the gates and ends the dialog; no Create or Cancel follows in the
        // queue.
        Press('Indx');
        FEventNumberGate::CreateEditNewEventGate(parent, false);
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        EXPECT_TRUE(TheNotificationDouble().notices.empty());

        std::map<std::string, std::vector<SInt32>> wells, rows;
        for (FPopulationNode* n : Children(parent)) {
            if (organize) {
                rows[NameOf(n)] = Members(n);
                // Members applies the row's bit as well as the well's, so a well placed under the
                // wrong row would come out empty and fail the comparison.
                for (FPopulationNode* w : Children(n)) wells[NameOf(w)] = Members(w);
            } else {
                wells[NameOf(n)] = Members(n);
            }
        }
        // Comparing whole maps checks names and events together: a missing, extra or misnamed well
        // fails as surely as a wrong event.
        EXPECT_EQ(wells, byWell);
        if (organize) {
            EXPECT_EQ(rows.size(), 16u);
            EXPECT_EQ(rows, byRow);
        }
    }
}
