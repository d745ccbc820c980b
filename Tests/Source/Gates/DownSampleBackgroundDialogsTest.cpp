// The down-sample and background gate dialogs, driven with prepared answers
// on a real file: the limits that keep Create disabled, the one field that
// serves as distance and outlier density, the parameter menu, gates made
// and edited in place; background gates for the chosen or for every
// compensated fluorescence parameter, with typed or percentile thresholds
// and the name questions. Pictures under <build>/screenshots. Skipped
// without the real test data.
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdRadioButton.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "Source/Data/Gates/FBackgroundGate.h"
#include "Source/Data/Gates/FDownSampleGate.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/Data/Gates/GateNodeCreation.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Source/Gates/GateDialogTestSupport.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The tests queue a round of prepared answers and only then make the call that opens the dialog,
// so the Click, Choose, Look, Press and SetField steps run later, in order, inside that call. Code
// between them that touches the tree or the doubles runs at once, before the dialog opens.
// Afterwards the count of prepared answers must be 0, since answers left over mean the dialog
// closed too soon.
class DSBGDialogsTest : public gatedlgtest::GateDialogFixture {
protected:
    void SetUp() override
    {
        GateDialogFixture::SetUp();
        // The name question double outlives a single test, so it is emptied before and after each
        // one; proposals left from another test would upset the counts checked below.
        TheNameQuestionDouble().Reset();
    }
    void TearDown() override
    {
        TheNameQuestionDouble().Reset();
        GateDialogFixture::TearDown();
    }
    // A compensated copy "<name>" of a measured parameter (the values as
    // measured), and the sample marked compensated.
    void AddCompensatedCopy(const char* name)
    {
        GParameter* source = mSample->FindParmByName(SString(name), true);
        // A failed ASSERT leaves only this helper and not the calling test, which then goes on
        // without the compensated copy.
        ASSERT_NE(source, nullptr);
        const SInt32 n = mSample->GetNRows();
        auto* comp = new GParameter(SString(("<" + std::string(name) + ">").c_str()), SString(""), mSample);
        comp->SetKind(kParmCompensated);
        comp->SetDataLength(source->GetDataLength());
        comp->SetDataRange(source->GetDataRange(false));
        UInt8 log = 0;
        double offset = 0;
        float decades = 0, range = 0;
        // Range and axis settings are taken over along with the data, so that the copy is on the
        // same scale as its source.
        source->GetAxisValues(log, offset, decades, range);
        comp->SetAxisValues(log, offset, decades, SInt32(range));
        comp->SetNumEvents(n);
        // The array must exist with n elements before the copy below fills it: memcpy moves 16-bit
        // channels, so 10,000 events are 20,000 bytes.
        comp->CreateDataArray(n);
        std::memcpy(comp->GetDataPtr(), source->GetDataPtr(), size_t(n) * sizeof(UInt16));
        mSample->AddParameter(comp, true);
        // This ID is what marks the sample as compensated; the parameter menu's "Select all
        // parameters" then leaves out uncompensated fluorescence.
        mSample->SetCompensatorID(1);
    }
    // Its populations are computed already when they are read.
    std::vector<SInt32> Members(FPopulationNode* node) { return GateDialogFixture::Members(node, false); }
    // The scale values of a parameter over the events first..last, sorted.
    std::vector<double> SortedValues(const char* name, SInt32 first, SInt32 last)
    {
        GParameter* p = mSample->FindParmByName(SString(name), true);
        std::vector<double> v;
        // Both ends count, so 0 and 9999 give 10,000 values. The tests find shares of them by
        // binary search, which needs the sort that follows.
        for (SInt32 e = first; e <= last; ++e) v.push_back(p->GetScaleValue(e, false));
        std::sort(v.begin(), v.end());
        return v;
    }

    // ---- prepared answers ----------------------------------------------------------------------
    // A radio button clicked: it turns on and broadcasts its ID.
    static void Click(PaneIDT id)
    {
        // The answer runs when the dialog asks for it, after this helper has returned, so id is
        // captured by value.
        StDialogHandler::PrepareAnswer([id](LWindow& d) {
            d.FindPaneByID(id)->SetValue(1);
            return MessageT(id);
        });
    }
    // The item of the pop-up whose text is item, chosen.
    static void Choose(const std::string& item)
    {
        StDialogHandler::PrepareAnswer([item](LWindow& d) {
            auto* menu = dynamic_cast<SPopupMenu*>(d.FindPaneByID('Parm'));
            // Menu items count from 1, which leaves 0 free for "not found". The whole text must
            // match; a missing item is reported as a failure, but the answer still goes on and
            // sets 0.
            long found = 0;
            for (long i = 1; i <= menu->GetCount(); ++i) {
                SString text;
                menu->GetMenuItemText(SInt16(i), text);
                if (TextOf(text) == item) found = i;
            }
            EXPECT_NE(found, 0) << item;
            menu->SetValue(SInt32(found));
            return MessageT('Parm');
        });
    }
    static bool Enabled(LWindow& d, PaneIDT id) { return d.FindPaneByID(id)->IsEnabled(); }
    static bool Visible(LWindow& d, PaneIDT id) { return d.FindPaneByID(id)->IsVisible(); }
    // The texts of the parameter menu's items that carry a mark.
    static std::set<std::string> Marked(LWindow& d)
    {
        // Marks are separate from the menu's value: several items can be marked while the value
        // names one, so they are read item by item from the menu's utility.
        auto* menu = dynamic_cast<SPopupMenu*>(d.FindPaneByID('Parm'));
        std::set<std::string> out;
        for (long i = 1; i <= menu->GetCount(); ++i)
            if (menu->GetMenuUtility()->IsItemChecked(SInt32(i))) {
                SString text;
                menu->GetMenuItemText(SInt16(i), text);
                out.insert(TextOf(text));
            }
        return out;
    }
};

}  // namespace

// ---- down-sample gates -------------------------------------------------------------------------

TEST_F(DSBGDialogsTest, DownSampleDialogRefusesOutOfRangeSettings)
{
    GATE_DIALOG_LOAD_OR_SKIP("Data001.fcs");
    // Read beforehand, so that the end of the test can check for a rise of exactly one whatever
    // the count was.
    const float usage = TheTaskApplicationDouble().usage[53];
    // This look sees the untouched dialog. Its starting values, 10 percent with Alg3, are good
    // enough for Create; the steps after it spoil one condition at a time.
    Look([&](LWindow& d) {
        SString path;
        mRoot->Path(path);
        EXPECT_EQ(CaptionOf(d.FindPaneByID('Pare')), TextOf(path));
        EXPECT_EQ(FieldText(d, 'Name'), "Downsample Gate");
        EXPECT_EQ(FieldText(d, 'NEvt'), "10");
        EXPECT_EQ(FieldText(d, 'Dist'), "16");
        EXPECT_EQ(d.FindPaneByID('Perc')->GetValue(), 1);
        EXPECT_EQ(d.FindPaneByID('Alg3')->GetValue(), 1);
        EXPECT_EQ(CaptionOf(d.FindPaneByID('DCap')), "Distance Parameter (4-256)");
        EXPECT_FALSE(Enabled(d, 'DDep')) << "positional algorithms take no parameters";
        EXPECT_FALSE(Visible(d, 'Warn'));
        EXPECT_FALSE(Visible(d, 'NmHn'));
        EXPECT_TRUE(Enabled(d, 'Cre8'));
    });
    // The number of events to keep: above 0, a percent below 100.
    struct Constraint {
        PaneIDT kind;
        const char* typed;
        bool accepted;
    };
    // The same number can pass or fail by its unit: 100 is refused as a percent and accepted as a
    // total. The text 1O ends in the letter O, so it is not a number.
    const Constraint constraints[] = {
        {'Perc', "100", false}, {'Perc', "99.9", true}, {'Perc', "0", false}, {'Perc', "-5", false},
        {'Perc', "1O", false},  {'Totl', "5000", true}, {'Totl', "100", true}, {'Totl', "0", false},
        {'Totl', "-1", false},  {'Totl', "", false},
    };
    // The row goes into the lambda by value because the loop is over before the dialog runs any of
    // these steps. Create is looked at after each typed text, so it has to switch both ways, for
    // example off at 100 percent and on again at 99.9.
    for (const Constraint& c : constraints) {
        Click(c.kind);
        SetField('NEvt', c.typed);
        Look([c](LWindow& d) { EXPECT_EQ(Enabled(d, 'Cre8'), c.accepted) << c.typed << (c.kind == 'Perc' ? " %" : ""); });
    }
    // A valid count goes back in first; the refused last row would otherwise keep Create off and
    // hide what the algorithm checks are about.
    Click('Perc');
    SetField('NEvt', "10");
    // The density algorithms need a parameter and a value in their range.
    Click('Alg5');
    // With 10 percent back in place, the missing parameter is what keeps Create off. The parameter
    // controls in DDep, off under Alg3, are now on.
    Look([](LWindow& d) {
        EXPECT_TRUE(Enabled(d, 'DDep'));
        EXPECT_TRUE(Enabled(d, 'Parm'));
        EXPECT_TRUE(Visible(d, 'Warn'));
        EXPECT_FALSE(Enabled(d, 'Cre8')) << "no parameter chosen";
    });
    Choose("FL1-H");
    struct Distance {
        PaneIDT algorithm;
        const char* typed;
        bool accepted;
    };
    // The accepted distances reach a little past the caption's 4-256: 3.5 and 256.9 pass, 3 and
    // 257 do not. For the outlier density 0 is refused, 5 itself passes and 5.1 fails.
    const Distance distances[] = {
        {'Alg5', "3", false},   {'Alg5', "3.5", true}, {'Alg5', "256.9", true}, {'Alg5', "257", false},
        {'Alg6', "4", true},    {'Alg6', "x", false},  {'Alg7', "0", false},    {'Alg7', "5", true},
        {'Alg7', "5.1", false}, {'Alg8', "0.01", true}, {'Alg8', "-1", false},
    };
    for (const Distance& c : distances) {
        // The click comes before the typing because a move between the distance and density
        // algorithms replaces the field's text; a value typed first would be swapped away.
        Click(c.algorithm);
        SetField('Dist', c.typed);
        Look([c](LWindow& d) {
            // The low byte of a four-character ID is its last character, so Alg7 appears as 7 in
            // the failure text.
            SCOPED_TRACE(std::string(c.typed) + " for algorithm " + char(c.algorithm & 0xFF));
            EXPECT_EQ(Enabled(d, 'Cre8'), c.accepted);
            const bool outlier = c.algorithm == 'Alg7' || c.algorithm == 'Alg8';
            EXPECT_EQ(CaptionOf(d.FindPaneByID('DCap')), outlier ? "Outlier density (0-5)" : "Distance Parameter (4-256)");
            EXPECT_EQ(Visible(d, 'Warn'), c.algorithm != 'Alg8');
        });
    }
    // A blank name or one in use shows the hint and keeps Create off.
    Range(mRoot, "Taken", 0, 9);
    Click('Alg3');
    // The population Taken is made directly and not queued, so it exists by the time the dialog
    // opens. Two spaces count as no name, and both cases must show the hint as well as disable
    // Create.
    for (const char* name : {"Taken", "  "}) {
        SetField('Name', name);
        Look([name](LWindow& d) {
            EXPECT_TRUE(Visible(d, 'NmHn')) << "'" << name << "'";
            EXPECT_FALSE(Enabled(d, 'Cre8'));
        });
    }
    // The field still holds the two spaces here. If the dialog accepted them and closed, Help and
    // Cancel would stay in the queue and the zero count after the call would fail.
    Press('Cre8');  // refused while the name is taken
    Press('Help');  // opens the page and stays
    Press('Cncl');
    // The reset and the child count both happen before the dialog runs: the one opened page must
    // then come from Help, and Taken is already included in the count.
    TheURLOpenDouble().Reset();
    const size_t before = Children(mRoot).size();
    FDownSampleGate::CreateEditNewDSGate(mRoot, false);
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0) << "the dialog ended early or late";
    EXPECT_EQ(Children(mRoot).size(), before) << "Cancel makes nothing";
    EXPECT_EQ(TheTaskApplicationDouble().usage[53], usage + 1) << "counted once";
    ASSERT_EQ(TheURLOpenDouble().opened.size(), 1u);
    EXPECT_NE(TheURLOpenDouble().opened[0].find("downsample"), std::string::npos) << TheURLOpenDouble().opened[0];
}

// One edit field serves two quantities, and the dialog remembers the last text of each. Only a
// move between algorithms 0-6 and 7-8 swaps them: 40 typed under Alg5 gives way to 0.1 at Alg7,
// returns at Alg6 and stays at Alg0, and going back to Alg7 brings up the 2.5 typed meanwhile.
TEST_F(DSBGDialogsTest, DownSampleFieldKeepsDistanceAndOutlierDensityApart)
{
    GATE_DIALOG_LOAD_OR_SKIP("Data001.fcs");
    Click('Alg5');
    SetField('Dist', "40");
    Click('Alg7');
    Look([](LWindow& d) {
        EXPECT_EQ(FieldText(d, 'Dist'), "0.1") << "the outlier density's start";
        EXPECT_EQ(CaptionOf(d.FindPaneByID('DCap')), "Outlier density (0-5)");
    });
    SetField('Dist', "2.5");
    Click('Alg8');  // between 7 and 8 the field stays as it is
    Look([](LWindow& d) { EXPECT_EQ(FieldText(d, 'Dist'), "2.5"); });
    Click('Alg6');
    Look([](LWindow& d) { EXPECT_EQ(FieldText(d, 'Dist'), "40") << "the distance as last typed"; });
    Click('Alg0');
    Look([](LWindow& d) { EXPECT_EQ(FieldText(d, 'Dist'), "40") << "no swap among 0-6"; });
    Click('Alg7');
    Look([](LWindow& d) { EXPECT_EQ(FieldText(d, 'Dist'), "2.5") << "the density as last typed"; });
    Choose("FL2-H");
    Press('Cre8');
    FDownSampleGate::CreateEditNewDSGate(mRoot, false);
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    FPopulationNode* made = ChildNamed(mRoot, "Downsample Gate");
    ASSERT_NE(made, nullptr);
    auto* gate = dynamic_cast<FDownSampleGate*>(made->GetGate());
    ASSERT_NE(gate, nullptr);
    // These starting values differ from what the gate must report, so a GetValues that left one of
    // them untouched would fail the checks.
    bool percent = false;
    float constraint = 0, distance = 0;
    SInt32 algorithm = -1;
    gate->GetValues(percent, constraint, algorithm, distance);
    EXPECT_EQ(algorithm, kDSDensitySPADE);
    // The gate reports a single distance value, and here it holds the density. The 40 typed under
    // Alg5 is therefore not saved, and the reopened dialog falls back to 16.
    EXPECT_FLOAT_EQ(distance, 2.5f);
    EXPECT_TRUE(percent);
    EXPECT_FLOAT_EQ(constraint, 10.0f);

    // Reopened: the gate's density is shown, the distance starts at 16.
    Look([](LWindow& d) {
        EXPECT_EQ(FieldText(d, 'Dist'), "2.5");
        EXPECT_EQ(CaptionOf(d.FindPaneByID('DCap')), "Outlier density (0-5)");
    });
    Click('Alg5');
    Look([](LWindow& d) { EXPECT_EQ(FieldText(d, 'Dist'), "16"); });
    Press('Cncl');
    // With true as second argument the dialog works on the node's own gate; with false the node is
    // the parent of a new one.
    FDownSampleGate::CreateEditNewDSGate(made, true);
    gate->GetValues(percent, constraint, algorithm, distance);
    EXPECT_EQ(algorithm, kDSDensitySPADE) << "Cancel changes nothing";
}

// Choosing from this menu changes a set of marks, and on Create the marks become the gate's
// parameter names. The first dialog goes through the bulk choices and the toggling, the second
// shows a saved list turning back into marks.
TEST_F(DSBGDialogsTest, DownSampleParameterMenuChoosesAndMarks)
{
    GATE_DIALOG_LOAD_OR_SKIP("Data001.fcs");
    AddCompensatedCopy("FL1-H");
    AddCompensatedCopy("FL2-H");
    Look([](LWindow& d) {
        auto* menu = dynamic_cast<SPopupMenu*>(d.FindPaneByID('Parm'));
        std::vector<std::string> items;
        // The first five items are fixed: the resting item, three bulk choices and a separator.
        // The parameters follow from the sixth on.
        for (long i = 1; i <= 5; ++i) {
            SString text;
            menu->GetMenuItemText(SInt16(i), text);
            items.push_back(TextOf(text));
        }
        EXPECT_EQ(items, (std::vector<std::string>{"Select...", "Select all compensated parameters",
                                                   "Select all parameters", "Deselect all", "-"}));
        EXPECT_GT(menu->GetCount(), 5);
        EXPECT_TRUE(Marked(d).empty());
    });
    Click('Alg6');
    Choose("Select all compensated parameters");
    Look([](LWindow& d) {
        EXPECT_EQ(Marked(d), (std::set<std::string>{"<FL1-H>", "<FL2-H>"}));
        EXPECT_EQ(d.FindPaneByID('Parm')->GetValue(), 1) << "back to its first item";
    });
    // All parameters of a compensated sample leave out uncompensated
    // fluorescence.
    Choose("Select all parameters");
    // FL3-H is left out although it has no compensated copy here, so the rule goes by the sample
    // being compensated and not by a copy being present. The scatter parameters stay in.
    Look([](LWindow& d) {
        const std::set<std::string> marked = Marked(d);
        for (const char* kept : {"FSC-H", "SSC-H", "<FL1-H>", "<FL2-H>"}) EXPECT_EQ(marked.count(kept), 1u) << kept;
        for (const char* left : {"FL1-H", "FL2-H", "FL3-H"}) EXPECT_EQ(marked.count(left), 0u) << left;
    });
    Choose("Deselect all");
    Look([](LWindow& d) {
        EXPECT_TRUE(Marked(d).empty());
        EXPECT_FALSE(Enabled(d, 'Cre8'));
    });
    // SSC-H is marked and then unmarked, while <FL1-H> stays marked throughout. Choosing
    // "Select..." changes no mark, so one parameter remains, and one is enough to enable Create.
    Choose("SSC-H");
    Choose("<FL1-H>");
    Choose("SSC-H");  // a second choice takes it back
    Choose("Select...");
    Look([](LWindow& d) {
        EXPECT_EQ(Marked(d), (std::set<std::string>{"<FL1-H>"}));
        EXPECT_TRUE(Enabled(d, 'Cre8'));
        Screenshot(d, "downsample-gate-dialog.png");
    });
    SetField('Name', "Dense");
    Press('Cre8');
    FDownSampleGate::CreateEditNewDSGate(mRoot, false);
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    FPopulationNode* made = ChildNamed(mRoot, "Dense");
    ASSERT_NE(made, nullptr);
    SStringArray names;
    made->GetGate()->GetParmNames(names);
    ASSERT_EQ(names.GetCount(), 1);
    EXPECT_EQ(TextOf(*names[0]), "<FL1-H>");

    // Reopened, the gate's parameters are marked; a name the sample lacks
    // is dropped and saved no more.
    *names[1] = SString("Gone");
    // Gone is put straight into the gate, past the dialog, because the menu has no such item.
    // Saving takes the names from the marks, so the list ends with two names and not three.
    made->GetGate()->SetParmNameArray(names);
    Look([](LWindow& d) { EXPECT_EQ(Marked(d), (std::set<std::string>{"<FL1-H>"})); });
    Choose("<FL2-H>");
    Press('Cre8');
    FDownSampleGate::CreateEditNewDSGate(made, true);
    SStringArray after;
    made->GetGate()->GetParmNames(after);
    ASSERT_EQ(after.GetCount(), 2);
    EXPECT_EQ(TextOf(*after[0]), "<FL1-H>");
    EXPECT_EQ(TextOf(*after[1]), "<FL2-H>");
}

TEST_F(DSBGDialogsTest, DownSampleGateKeepsItsTargetAndEditsInPlace)
{
    GATE_DIALOG_LOAD_OR_SKIP("Data001.fcs");
    FPopulationNode* parent = Range(mRoot, "First thousand", 0, 999);
    // Only the count is typed; percent and Alg3 keep their starting values.
    SetField('NEvt', "33.3");
    Press('Cre8');
    FDownSampleGate::CreateEditNewDSGate(parent, false);
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    FPopulationNode* made = ChildNamed(parent, "Downsample Gate");
    ASSERT_NE(made, nullptr);
    auto* gate = dynamic_cast<FDownSampleGate*>(made->GetGate());
    ASSERT_NE(gate, nullptr);
    // The outline's count comes from the recalculation the new node queued.
    EXPECT_LT(made->Count(false), 0);
    // A negative count stands for "not computed yet". DoTasks works off the queued recalculation,
    // so the two count checks have to stay on either side of it.
    gTaskManager->DoTasks(false);
    EXPECT_EQ(made->Count(false), 333);
    // 33.3 percent of 1,000 events, evenly spaced over them.
    std::vector<SInt32> in = Members(made);
    ASSERT_EQ(in.size(), 333u);
    EXPECT_GE(in.front(), 0);
    EXPECT_LE(in.back(), 999);
    // This tells even spacing from taking the first events: the first 333 would span only 332,
    // while evenly spaced ones run nearly from 0 to 999.
    EXPECT_GT(in.back() - in.front(), 900) << "spread over the parent";

    // A second gate takes the next free name.
    Look([](LWindow& d) { EXPECT_EQ(FieldText(d, 'Name'), "Downsample Gate-1"); });
    Press('Cncl');
    FDownSampleGate::CreateEditNewDSGate(parent, false);

    // Editing: its own values and name (no conflict), changed in place to
    // the first 5,000 events of a 1,000-event parent: all of them.
    Look([](LWindow& d) {
        // The name is in use under the parent, but by this very gate. That must not count as a
        // conflict, so no hint shows and Create is enabled at once.
        EXPECT_EQ(FieldText(d, 'Name'), "Downsample Gate");
        EXPECT_EQ(FieldText(d, 'NEvt'), "33.3");
        EXPECT_EQ(d.FindPaneByID('Alg3')->GetValue(), 1);
        EXPECT_FALSE(Visible(d, 'NmHn'));
        EXPECT_TRUE(Enabled(d, 'Cre8'));
    });
    Click('Totl');
    SetField('NEvt', "5000");
    Click('Alg0');
    SetField('Name', "All of them");
    Press('Cre8');
    FDownSampleGate::CreateEditNewDSGate(made, true);
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    // The node keeps the same gate object, so the pointer taken before the edit can be used to
    // read the new values.
    EXPECT_EQ(made->GetGate(), gate) << "edited in place";
    EXPECT_EQ(NameOf(made), "All of them");
    bool percent = true;
    float constraint = 0, distance = 0;
    SInt32 algorithm = -1;
    gate->GetValues(percent, constraint, algorithm, distance);
    EXPECT_FALSE(percent);
    EXPECT_FLOAT_EQ(constraint, 5000.0f);
    EXPECT_EQ(algorithm, kDSFirstN);
    EXPECT_EQ(Members(made).size(), 1000u);

    // Edit on a node that is no down-sample gate creates under it.
    Press('Cre8');
    FDownSampleGate::CreateEditNewDSGate(parent, true);
    // The first gate is called "All of them" by now, so the default name is free again and finding
    // it proves that a new child was made.
    EXPECT_NE(ChildNamed(parent, "Downsample Gate"), nullptr);
}

// ---- background gates --------------------------------------------------------------------------

TEST_F(DSBGDialogsTest, BackgroundDialogMakesTheChosenParametersGate)
{
    GATE_DIALOG_LOAD_OR_SKIP("Data001.fcs");
    AddCompensatedCopy("FL1-H");
    AddCompensatedCopy("FL2-H");
    FPopulationNode* population = Range(mRoot, "Cells", 0, 9999);
    // The copies hold the measured values, so the test can work out the percentile itself and
    // compare it with the dialog's suggestion.
    const std::vector<double> fl2 = SortedValues("<FL2-H>", 0, 9999);

    Look([](LWindow& d) {
        EXPECT_TRUE(Enabled(d, 'Parm'));
        EXPECT_TRUE(Enabled(d, 'Pval'));
        EXPECT_FALSE(Enabled(d, 'ThVl')) << "percentile mode first";
        EXPECT_NE(dynamic_cast<SPicture*>(d.FindPaneByID('Hist'))->GetPicture(), nullptr) << "the first item's histogram";
    });
    Choose("<FL2-H>");
    Look([&fl2](LWindow& d) {
        EXPECT_NE(dynamic_cast<SPicture*>(d.FindPaneByID('Hist'))->GetPicture(), nullptr);
        // The suggested threshold: the 99.9th percentile of the population.
        const std::string text = FieldText(d, 'ThVl');
        ASSERT_FALSE(text.empty());
        const double suggested = std::stod(text);
        const auto below = std::upper_bound(fl2.begin(), fl2.end(), suggested) - fl2.begin();
        // Both sides are bounded because several events can share the threshold's value. Of 10,000
        // events at least 9,980 must lie at or below it and at most 21 at or above it.
        EXPECT_GE(double(below), 0.998 * double(fl2.size()));
        EXPECT_LE(double(fl2.end() - std::lower_bound(fl2.begin(), fl2.end(), suggested)), 0.002 * double(fl2.size()) + 1);
        Screenshot(d, "background-gate-dialog.png");
    });
    // Scale mode, negative side: the name is asked with its default; a
    // cancelled question leaves the dialog open.
    Click('Scal');
    // Scale mode swaps which field is live, so the threshold of 200 is typed only after this
    // click.
    Look([](LWindow& d) {
        EXPECT_TRUE(Enabled(d, 'ThVl'));
        EXPECT_FALSE(Enabled(d, 'Pval'));
        EXPECT_FALSE(Enabled(d, 'Cprc'));
    });
    SetField('ThVl', "200");
    Click('GNeg');
    // The two answers pair with the two presses of Create: the first question is cancelled, the
    // second gives the name. Had the cancelled question closed the dialog, the second press would
    // be left in the queue.
    TheNameQuestionDouble().names.Push(std::nullopt, std::optional<std::string>("Dim PE"));
    Press('Cre8');
    Press('Cre8');
    FBackgroundGate::CreateBackgroundGate(population);
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0) << "the dialog ended early or late";
    ASSERT_EQ(TheNameQuestionDouble().proposals.size(), 2u);
    // The proposal is the parameter's name followed by its side, a minus for negative; positive
    // gates end in a plus.
    EXPECT_EQ(TheNameQuestionDouble().proposals[0], "<FL2-H>-");
    ASSERT_EQ(Children(population).size(), 1u);
    FPopulationNode* made = ChildNamed(population, "Dim PE");
    ASSERT_NE(made, nullptr);
    auto* gate = dynamic_cast<FBackgroundGate*>(made->GetGate());
    ASSERT_NE(gate, nullptr);
    SStringArray* names = nullptr;
    float* thresholds = nullptr;
    unsigned char* positive = nullptr;
    // The three lists run in parallel, one entry per parameter, with 1 for the positive side and 0
    // for the negative. The test only reads them and frees nothing.
    gate->GetComputeInfo(names, thresholds, positive);
    ASSERT_EQ(names->GetCount(), 1);
    EXPECT_EQ(TextOf(*(*names)[0]), "<FL2-H>");
    EXPECT_FLOAT_EQ(thresholds[0], 200.0f);
    EXPECT_EQ(positive[0], 0);
}

// With Aprm each compensated fluorescence parameter gets a gate of its own, named from the common
// prefix, the parameter and the side. The two copies added here therefore give two gates.
TEST_F(DSBGDialogsTest, BackgroundDialogGatesEveryCompensatedFluorescenceParameter)
{
    GATE_DIALOG_LOAD_OR_SKIP("Data001.fcs");
    AddCompensatedCopy("FL1-H");
    AddCompensatedCopy("FL2-H");
    FPopulationNode* population = Range(mRoot, "Cells", 0, 9999);

    Click('Aprm');
    Look([](LWindow& d) {
        EXPECT_FALSE(Enabled(d, 'Parm'));
        EXPECT_EQ(dynamic_cast<SPicture*>(d.FindPaneByID('Hist'))->GetPicture(), nullptr) << "cleared";
    });
    SetField('Pval', "95");
    // The prefix question: cancelled first (nothing made, still open).
    Press('Cre8');
    // Create opens a second dialog for the prefix, and both dialogs draw on the same queue, so
    // this Cancel answers the prefix question and not the gate dialog.
    Press('Cncl');
    Look([&](LWindow& d) {
        EXPECT_NE(d.FindPaneByID('Hist'), nullptr) << "back in the gate dialog";
        EXPECT_TRUE(Children(population).empty());
    });
    Press('Cre8');
    Look([](LWindow& d) { EXPECT_EQ(FieldText(d, 'Edit'), "BckGate") << "the proposed prefix"; });
    Press('Okay');
    FBackgroundGate::CreateBackgroundGate(population);
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    EXPECT_TRUE(TheNameQuestionDouble().proposals.empty()) << "no names asked with a prefix";

    std::set<std::string> made;
    for (FPopulationNode* n : Children(population)) made.insert(NameOf(n));
    EXPECT_EQ(made, (std::set<std::string>{"BckGate<FL1-H>+", "BckGate<FL2-H>+"}));
    for (const char* name : {"FL1-H", "FL2-H"}) {
        SCOPED_TRACE(name);
        const std::string compensated = "<" + std::string(name) + ">";
        auto* gate = dynamic_cast<FBackgroundGate*>(ChildNamed(population, "BckGate" + compensated + "+")->GetGate());
        ASSERT_NE(gate, nullptr);
        SStringArray* names = nullptr;
        float* thresholds = nullptr;
        unsigned char* positive = nullptr;
        gate->GetComputeInfo(names, thresholds, positive);
        ASSERT_EQ(names->GetCount(), 1);
        EXPECT_EQ(TextOf(*(*names)[0]), compensated);
        EXPECT_EQ(positive[0], 1);
        // The 95th percentile of the population's values (FL2-H piles up
        // at its top channel, so count both sides of the threshold).
        const std::vector<double> v = SortedValues(compensated.c_str(), 0, 9999);
        const double t = thresholds[0];
        // The 95 percent mark must fall between the share below the threshold and the share up to
        // and including it, give or take a point. If 10 percent of the events sat in the top
        // channel and the threshold with them, the shares would be 0.90 and 1.00, and both checks
        // would pass. The factor of 1e-6 allows for the threshold being a float and the values
        // doubles.
        const double under = double(std::lower_bound(v.begin(), v.end(), t * (1 - 1e-6)) - v.begin()) / double(v.size());
        const double upTo = double(std::upper_bound(v.begin(), v.end(), t * (1 + 1e-6)) - v.begin()) / double(v.size());
        EXPECT_LE(under, 0.96) << t;
        EXPECT_GE(upTo, 0.94) << t;
    }
}

// No compensated copy is added here, so no parameter qualifies for a gate. The dialog still
// suggests a threshold, but Create makes nothing and asks for no name, and the dialog stays open
// until Done.
TEST_F(DSBGDialogsTest, BackgroundDialogStaysOpenWithoutCompensatedParameters)
{
    GATE_DIALOG_LOAD_OR_SKIP("Data001.fcs");
    FPopulationNode* population = Range(mRoot, "Cells", 0, 999);
    // The time item carries a note after the name; it still finds its
    // parameter and suggests a threshold.
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        auto* menu = dynamic_cast<SPopupMenu*>(d.FindPaneByID('Parm'));
        for (long i = 1; i <= menu->GetCount(); ++i) {
            SString text;
            menu->GetMenuItemText(SInt16(i), text);
            // Only the beginning of the text is compared, since Choose would need the whole item
            // including its note.
            if (TextOf(text).rfind("Time", 0) == 0) menu->SetValue(SInt32(i));
        }
        return MessageT('Parm');
    });
    Look([](LWindow& d) {
        EXPECT_NE(d.FindPaneByID('Parm')->GetValue(), 1);
        EXPECT_FALSE(FieldText(d, 'ThVl').empty());
    });
    Click('Scal');
    Choose("FL1-H");
    Press('Cre8');  // an uncompensated parameter: nothing qualifies
    // That this look gets its turn shows the dialog still open after Create was pressed.
    Look([&](LWindow&) { EXPECT_TRUE(Children(population).empty()); });
    Press('Help');
    Press('Done');
    TheURLOpenDouble().Reset();
    FBackgroundGate::CreateBackgroundGate(population);
    ASSERT_EQ(TheURLOpenDouble().opened.size(), 1u);
    EXPECT_NE(TheURLOpenDouble().opened[0].find("html/compbackgate.html"), std::string::npos);
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    EXPECT_TRUE(TheNameQuestionDouble().proposals.empty());
    EXPECT_TRUE(Children(population).empty());
}
