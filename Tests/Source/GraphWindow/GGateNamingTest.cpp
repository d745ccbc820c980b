// The gate-name dialog driven by prepared answers: what it offers, what it
// refuses, what it answers and what it remembers.
#include "Source/Analysis/GraphWindow/GraphingPanes/GGateNaming.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/TextClasses/SSmartEditField.h"
#include "SClass/TextClasses/SSmartEditor.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

std::string NamingPaneText(LWindow& dialog, PaneIDT id)
{
    Str255 text;
    LPane* pane = dialog.FindPaneByID(id);
    if (pane == nullptr)
        return "<none>";
    pane->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Precondition: the open dialog holds an LEditField under 'EBox', because the cast is dereferenced
// at once. The reference belongs to the dialog and must not be kept after it closes.
LEditField& NamingField(LWindow& dialog)
{
    return *dynamic_cast<LEditField*>(dialog.FindPaneByID('EBox'));
}

// A real press on a button of the open dialog, delivered by a full pass.
StDialogHandler::AnswerFunc NamingClick(PaneIDT button)
{
    // The button is captured by value because the answer runs later, while the dialog is open.
    // Returning msg_Nothing leaves the outcome to the click itself: whatever the dialog does must
    // come from the press that the pump delivers.
    return [button](LWindow& d) {
        EXPECT_TRUE(InjectWidgetClick(d.FindPaneByID(button)));
        EventPumpService::Get().Pump(kEventPassFull);
        return msg_Nothing;
    };
}

// Keys typed into the dialog, one event each.
StDialogHandler::AnswerFunc NamingType(const std::string& keys)
{
    return [keys](LWindow& d) {
        for (char c : keys) {
            // The cast to UInt8 keeps a character above 127 from being sign-extended to a negative
            // key code.
            EXPECT_TRUE(InjectKeyPress(&d, static_cast<UInt8>(c), 0));
            EventPumpService::Get().Pump(kEventPassFull);
            // The event queue is emptied before the next key, so that key meets the field as the
            // previous one left it. The slash test depends on this, since the text changes while
            // it is being typed.
            while (LEventDispatcher::ProcessNextEvent(0)) {}
        }
        return msg_Nothing;
    };
}

// The field's whole text replaced, as a paste would.
StDialogHandler::AnswerFunc NamingSet(const std::string& text)
{
    return [text](LWindow& d) {
        NamingField(d).SetText(text);
        return msg_Nothing;
    };
}

// Turns a check into an answer, so it runs at its place in the queue, between the actions before
// and after it, and leaves the dialog open. The look returns void because the ASSERT macros can
// only be used in functions without a result; msg_Nothing is added here.
StDialogHandler::AnswerFunc NamingLook(std::function<void(LWindow&)> look)
{
    return [look](LWindow& d) {
        look(d);
        return msg_Nothing;
    };
}

// A population whose clones bear the names given.
class ClonedPopulation : public FPopulationNode {
public:
    using FPopulationNode::FPopulationNode;
    // An exact lookup, upper and lower case included. Filling the set is enough to make a clone's
    // name taken, with no real clones in the tree.
    bool CloneExistsWithName(const SString& name) override { return clones.count(Str(name)) != 0; }
    std::set<std::string> clones;
};

// A parent population with the children "CD4" and "CD8", the standard gate
// names "Lymphocytes" and "Monocytes", and no names entered before.
class GGateNamingTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        // The prepared answers are static and outlive a test, so the queue is emptied before the
        // first one is added.
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(true);
        // The global pointer is lent the fixture's own preferences, so the standard names a test
        // adds stay out of the real ones. TearDown must put the old pointer back, because mPrefs
        // goes away with the fixture.
        mSavedPrefs = gPrefsMgr;
        gPrefsMgr = &mPrefs;
        SStringArray& standard = mPrefs.OwnRecord().GW_StandardGateNames;
        *standard[0] = SString("Lymphocytes");
        *standard[1] = SString("Monocytes");
        // The entered names are a global list. It is cleared here and in TearDown, or a name
        // accepted in one test would show up among the candidates of the next.
        gNonStdEnteredNames.Clear();
        mParent = new ClonedPopulation(SString("Live"));
        mCD4 = new ClonedPopulation(SString("CD4"));
        mCD8 = new ClonedPopulation(SString("CD8"));
        mParent->InsertChild(mCD4, false);
        mParent->InsertChild(mCD8, false);
    }
    void TearDown() override
    {
        // The children go through their parent, so mCD4 and mCD8 are not deleted one by one.
        mParent->DeleteChildren();
        delete mParent;
        gNonStdEnteredNames.Clear();
        gPrefsMgr = mSavedPrefs;
        // An answer left over means a dialog ended earlier than the test planned. The count has to
        // be taken before the queue is cleared on the next line.
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(false);
        // The option-key test leaves its modifier set, which would otherwise carry over into later
        // tests.
        Pump().modifiers = 0;
        AppWindowsTest::TearDown();
    }
    std::vector<std::string> Standard()
    {
        std::vector<std::string> out;
        const SStringArray& list = mPrefs.OwnRecord().GW_StandardGateNames;
        for (SInt32 i = 0; i < list.GetCount(); ++i)
            out.push_back(Str(*list[i]));
        return out;
    }
    static std::vector<std::string> Entered()
    {
        std::vector<std::string> out;
        for (SInt32 i = 0; i < gNonStdEnteredNames.GetCount(); ++i)
            out.push_back(Str(*gNonStdEnteredNames[i]));
        return out;
    }
    // What one run of the dialog gave back: the result of the call and the three values it hands
    // out through references.
    struct Answer {
        bool accepted;
        std::string name;
        unsigned char optionHeld, openAfter;
    };
    // Runs the dialog to its end, so the answers must be prepared before the call. The node is the
    // parent of the new gate in gate mode, but the renamed node itself in rename mode. The
    // proposal goes in through name, and the same variable is read back afterwards.
    Answer Ask(const std::string& proposal, bool gateMode, TwistListNode* node)
    {
        SString name(proposal.c_str());
        // Both flags start at 9, which is neither of the expected values, so a 0 in the result
        // proves that the call wrote it.
        unsigned char option = 9, open = 9;
        const bool accepted = GGateNaming::GetGateName(name, gateMode, option, open, node, nullptr);
        return Answer{accepted, Str(name), option, open};
    }

    GenericPreferences mPrefs;
    GenericPreferences* mSavedPrefs = nullptr;
    ClonedPopulation* mParent = nullptr;
    ClonedPopulation* mCD4 = nullptr;
    ClonedPopulation* mCD8 = nullptr;
};

}  // namespace

TEST_F(GGateNamingTest, GateModeRefusesDuplicatesAfterTrimmingAndBlankNames)
{
    struct Case {
        const char* what;
        std::string typed;
        bool warn, clone, acceptable;
    } cases[] = {
        {"a free name", "CD3", false, false, true},
        {"a child's name", "CD4", true, false, false},
        {"a child's name in spaces", "  CD8\t", true, false, false},
        {"a child's name in other case", "cd4", true, false, false},
        {"a clone's name", "Tregs", false, true, false},
        {"blank", "   ", false, false, false},
        {"empty", "", false, false, false},
    };
    mParent->clones = {"Tregs"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StDialogHandler::PrepareAnswer(NamingSet(c.typed));
        StDialogHandler::PrepareAnswer(NamingLook([&](LWindow& d) {
            EXPECT_EQ(d.FindPaneByID('BadN')->IsVisible(), c.warn);
            EXPECT_EQ(d.FindPaneByID('Clon')->IsVisible(), c.clone);
            // An acceptable name has neither warning, so this comes down to the hint showing
            // whenever no warning does. A blank name therefore still shows the hint although both
            // OK buttons are disabled.
            EXPECT_EQ(d.FindPaneByID('Hint')->IsVisible(), c.acceptable || (!c.warn && !c.clone));
            EXPECT_EQ(d.FindPaneByID('Okay')->IsEnabled(), c.acceptable);
            EXPECT_EQ(d.FindPaneByID('Slct')->IsEnabled(), c.acceptable);
        }));
        // A click on a disabled OK or OK & Open ends nothing.
        StDialogHandler::PrepareAnswer(NamingClick('Okay'));
        // An acceptable name ends the dialog at the OK click, and further answers would stay in
        // the queue and fail TearDown. A refused name needs the Cancel click, since neither of the
        // two clicks before it closes the dialog.
        if (!c.acceptable) {
            StDialogHandler::PrepareAnswer(NamingClick('Slct'));
            StDialogHandler::PrepareAnswer(NamingClick('Cncl'));
        }
        const Answer a = Ask("X, Y", true, mParent);
        EXPECT_EQ(a.accepted, c.acceptable);
        SString expected(c.typed.c_str());
        // The expected name is trimmed for refused names too: "  CD8\t" comes back as "CD8" and
        // three spaces as an empty text. A cancel thus still changes the caller's name, so a
        // caller has to look at the result before using it.
        expected.Trim(3, " \t");
        EXPECT_EQ(a.name, Str(expected));   // after a cancel: the field's last text
        EXPECT_EQ(a.openAfter, 0);
        EXPECT_EQ(a.optionHeld, 0);
    }
}

TEST_F(GGateNamingTest, TypingASlashShowsADashAtOnceWithTheInsertionPointAtTheEnd)
{
    StDialogHandler::PrepareAnswer(NamingLook([](LWindow& d) {
        SInt32 start = -1, end = -1;
        NamingField(d).GetSelection(start, end);
        EXPECT_EQ(start, 0);   // the proposal, all of it selected
        EXPECT_EQ(end, 4);
        EXPECT_EQ(LCommander::GetTarget(), dynamic_cast<LCommander*>(&NamingField(d)));   // typing goes there
    }));
    // The "A" replaces the selected proposal "Gate" and the slash turns into a dash, giving "A-"
    // with the insertion point at 2. Had the replacement moved it to the start, the following "B"
    // would give "BA-" instead of "A-B".
    StDialogHandler::PrepareAnswer(NamingType("A/"));
    StDialogHandler::PrepareAnswer(NamingLook([](LWindow& d) {
        EXPECT_EQ(NamingField(d).GetText(), "A-");
        SInt32 start = -1, end = -1;
        NamingField(d).GetSelection(start, end);
        EXPECT_EQ(start, 2);
        EXPECT_EQ(end, 2);
    }));
    StDialogHandler::PrepareAnswer(NamingType("B"));
    StDialogHandler::PrepareAnswer(NamingClick('Okay'));
    const Answer a = Ask("Gate", true, mParent);
    EXPECT_TRUE(a.accepted);
    EXPECT_EQ(a.name, "A-B");
    // The list remembers the name as converted, not the keys as typed.
    EXPECT_EQ(Entered(), (std::vector<std::string>{"A-B"}));
}

TEST_F(GGateNamingTest, WhatAnAcceptedNameLeavesInTheLists)
{
    // The rows run in order on the same lists, and each states the lists after its own run.
    // "Tregs" from the second row therefore stays in every later one, and moving a row changes
    // what the others must expect.
    struct Case {
        const char* what;
        std::string typed;
        bool addToList;
        std::vector<std::string> standard, entered;
    } cases[] = {
        {"the proposal unchanged, even with add", "X, Y", true, {"Lymphocytes", "Monocytes"}, {}},
        {"a new name", "Tregs", false, {"Lymphocytes", "Monocytes"}, {"Tregs"}},
        {"the same again: once", "Tregs", false, {"Lymphocytes", "Monocytes"}, {"Tregs"}},
        {"a standard name", "monocytes", false, {"Lymphocytes", "Monocytes"}, {"Tregs"}},
        {"added to the standard names", "B cells", true, {"Lymphocytes", "Monocytes", "B cells"}, {"Tregs"}},
        {"already standard, added: once", "Lymphocytes", true, {"Lymphocytes", "Monocytes", "B cells"}, {"Tregs"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StDialogHandler::PrepareAnswer(NamingSet(c.typed));
        if (c.addToList)
            StDialogHandler::PrepareAnswer(NamingClick('AddN'));
        StDialogHandler::PrepareAnswer(NamingClick('Okay'));
        const Answer a = Ask("X, Y", true, mParent);
        EXPECT_TRUE(a.accepted);
        // The name comes back as typed even where it matches a standard name in another case:
        // "monocytes" is not changed to "Monocytes", yet it counts as known and is not entered
        // again.
        EXPECT_EQ(a.name, c.typed);
        EXPECT_EQ(Standard(), c.standard);
        EXPECT_EQ(Entered(), c.entered);
    }
}

TEST_F(GGateNamingTest, TheCandidatesAreTheStandardNamesThenTheEnteredOnes)
{
    SStringArray candidates;
    GGateNaming::CandidateNames(mParent, candidates);
    ASSERT_EQ(candidates.GetCount(), 2);   // no separator without entered names
    EXPECT_EQ(Str(*candidates[1]), "Monocytes");

    *gNonStdEnteredNames[0] = SString("Tregs");
    *gNonStdEnteredNames[1] = SString("monocytes");   // listed already
    // The same array is passed again and must be refilled, not extended. Two standard names, an
    // empty text as separator and "Tregs" make 4; "monocytes" is dropped because the comparison
    // ignores case.
    GGateNaming::CandidateNames(mParent, candidates);
    std::vector<std::string> got;
    for (SInt32 i = 0; i < candidates.GetCount(); ++i)
        got.push_back(Str(*candidates[i]));
    EXPECT_EQ(got, (std::vector<std::string>{"Lymphocytes", "Monocytes", "", "Tregs"}));

    // The field offers them.
    StDialogHandler::PrepareAnswer(NamingLook([](LWindow& d) {
        auto* field = dynamic_cast<SSmartEditField*>(d.FindPaneByID('EBox'));
        ASSERT_NE(field, nullptr);
        ASSERT_NE(field->GetEditor(), nullptr);
        // The separator counts as a value here, hence 4 and not 3.
        EXPECT_EQ(field->GetEditor()->GetValues().GetCount(), 4);
        EXPECT_TRUE(field->IsPopupShown());
    }));
    StDialogHandler::PrepareAnswer(NamingClick('Cncl'));
    EXPECT_FALSE(Ask("X, Y", true, mParent).accepted);
}

TEST_F(GGateNamingTest, OpenAfterAndOptionHeldAreAnswered)
{
    StDialogHandler::PrepareAnswer(NamingSet("CD3"));
    StDialogHandler::PrepareAnswer(NamingClick('Slct'));
    Answer a = Ask("X, Y", true, mParent);
    EXPECT_TRUE(a.accepted);
    EXPECT_EQ(a.openAfter, 1);
    EXPECT_EQ(a.optionHeld, 0);

    StDialogHandler::PrepareAnswer(NamingSet("CD3"));
    // The modifier is set inside the answer, just before the click, so it is down when the press
    // is handled. NamingClick cannot do this, as it only clicks and pumps.
    StDialogHandler::PrepareAnswer([this](LWindow& d) {
        Pump().modifiers = optionKey;
        EXPECT_TRUE(InjectWidgetClick(d.FindPaneByID('Okay')));
        EventPumpService::Get().Pump(kEventPassFull);
        return msg_Nothing;
    });
    a = Ask("X, Y", true, mParent);
    EXPECT_TRUE(a.accepted);
    EXPECT_EQ(a.openAfter, 0);
    EXPECT_EQ(a.optionHeld, 1);
}

TEST_F(GGateNamingTest, HelpOpensTheNodeNamesPageAndTheDialogGoesOn)
{
    URLOpenDouble& urls = TheURLOpenDouble();
    // The double stands in for the service that opens pages, so the test records the request and
    // no browser starts. The old service returns at the end of the scope.
    ScopedService<URLOpenService> urlOpenSwap(&urls);
    urls.Reset();
    StDialogHandler::PrepareAnswer(NamingClick('Help'));
    // These answers are reached only if the Help click left the dialog open.
    StDialogHandler::PrepareAnswer(NamingSet("CD3"));
    StDialogHandler::PrepareAnswer(NamingClick('Okay'));
    const Answer a = Ask("X, Y", true, mParent);
    EXPECT_TRUE(a.accepted);
    EXPECT_EQ(a.name, "CD3");
    ASSERT_EQ(urls.opened.size(), 1u);
    EXPECT_NE(urls.opened[0].find("wsnodenames.html"), std::string::npos) << urls.opened[0];
}

TEST_F(GGateNamingTest, RenameModeAsksForANewNameAndRefusesASiblingsOrACloneName)
{
    // The clone name is given to mCD4 and not to the parent, because in rename mode the question
    // goes to the node being renamed.
    mCD4->clones = {"CD4 dim"};
    StDialogHandler::PrepareAnswer(NamingLook([](LWindow& d) {
        EXPECT_EQ(NamingPaneText(d, 'Inst'), "Enter a new name for this node:");
        EXPECT_FALSE(d.FindPaneByID('Help')->IsVisible());
        EXPECT_FALSE(d.FindPaneByID('Slct')->IsVisible());
        EXPECT_FALSE(d.FindPaneByID('Hint')->IsVisible());
        SDimension16 size;
        d.FindPaneByID('Cncl')->GetFrameSize(size);
        SPoint32 at;
        d.FindPaneByID('Cncl')->GetFrameLocation(at);
        SPoint32 okay;
        d.FindPaneByID('Okay')->GetFrameLocation(okay);
        EXPECT_EQ(at.h, 146 + 87);
        // Cancel must end to the left of OK, so the buttons do not overlap after the move.
        EXPECT_LT(at.h + size.width, okay.h);
        // Its own name is no sibling's.
        EXPECT_TRUE(d.FindPaneByID('Okay')->IsEnabled());
    }));
    // "CD8" is the sibling's name and brings up the duplicate warning. The clone's name further
    // down must bring up the other warning alone.
    StDialogHandler::PrepareAnswer(NamingSet("CD8"));
    StDialogHandler::PrepareAnswer(NamingLook([](LWindow& d) {
        EXPECT_TRUE(d.FindPaneByID('BadN')->IsVisible());
        EXPECT_FALSE(d.FindPaneByID('Okay')->IsEnabled());
    }));
    StDialogHandler::PrepareAnswer(NamingSet("CD4 dim"));
    StDialogHandler::PrepareAnswer(NamingLook([](LWindow& d) {
        EXPECT_FALSE(d.FindPaneByID('BadN')->IsVisible());
        EXPECT_TRUE(d.FindPaneByID('Clon')->IsVisible());
        EXPECT_FALSE(d.FindPaneByID('Okay')->IsEnabled());
    }));
    StDialogHandler::PrepareAnswer(NamingSet("CD4 bright"));
    StDialogHandler::PrepareAnswer(NamingClick('Okay'));
    const Answer a = Ask("CD4", false, mCD4);
    EXPECT_TRUE(a.accepted);
    EXPECT_EQ(a.name, "CD4 bright");
}

TEST_F(GGateNamingTest, ANodeRenameGoesThroughTheDialog)
{
    GGateNameDialogService dialog;
    // Rename asks for its name through the installed service. The dialog service is declared first
    // so that it outlives the swap that points to it.
    ScopedService<GateNameService> gateNameSwap(&dialog);
    StDialogHandler::PrepareAnswer(NamingLook([](LWindow& d) {
        EXPECT_EQ(NamingPaneText(d, 'Inst'), "Enter a new name for this node:");
        EXPECT_EQ(NamingField(d).GetText(), "CD4");
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "gate-name-dialog-rename.png").string().c_str()));
    }));
    // The proposal "CD4" is selected when the dialog opens, so the keys replace it: the slash
    // becomes a dash and the result is "-8", not "CD4-8".
    StDialogHandler::PrepareAnswer(NamingType("/8"));
    StDialogHandler::PrepareAnswer(NamingClick('Okay'));
    // The tree's own rename (a population's adds the re-gating of its sample).
    EXPECT_TRUE(mCD4->TwistListNode::Rename());
    SString name;
    mCD4->GetName(name);
    EXPECT_EQ(Str(name), "-8");

    // Cancelled: the name stays.
    StDialogHandler::PrepareAnswer(NamingSet("Other"));
    StDialogHandler::PrepareAnswer(NamingClick('Cncl'));
    mCD4->TwistListNode::Rename();
    mCD4->GetName(name);
    EXPECT_EQ(Str(name), "-8");
}

TEST_F(GGateNamingTest, WithoutTheDialogTheNamingQuestionAnswersUnderTheSameRules)
{
    // What the analysis tree installs when no dialog is installed.
    ScopedService<GateNameService> gateNameSwap(&QuestionGateNames());
    NameQuestionDouble& names = TheNameQuestionDouble();
    names.Reset();
    // Trimmed, this is the name of the sibling "CD8", so the call answers false. The next answer,
    // " a/b ", loses its spaces and its slash and is accepted as "a-b".
    names.names.Push(std::optional<std::string>(" CD8 "));
    SString name("CD4");
    unsigned char option = 0, open = 0;
    EXPECT_FALSE(GateNameService::Get().GetGateName(name, false, option, open, mCD4));
    names.names.Push(std::optional<std::string>(" a/b "));
    EXPECT_TRUE(GateNameService::Get().GetGateName(name, false, option, open, mCD4));
    EXPECT_EQ(Str(name), "a-b");
}

TEST_F(GGateNamingTest, ScreenshotOfTheGateNameDialog)
{
    *gNonStdEnteredNames[0] = SString("Tregs");
    // "CD4" is a child's name, so the picture shows the dialog with its duplicate warning and
    // disabled buttons.
    StDialogHandler::PrepareAnswer(NamingSet("CD4"));
    StDialogHandler::PrepareAnswer(NamingLook([](LWindow& d) {
        // The window is drawn before its pixels are read, so the picture shows the state after the
        // text was set.
        d.UpdatePort();
        std::vector<UInt32> pixels;
        SInt32 w = 0, h = 0;
        ASSERT_TRUE(d.GrabPixels(pixels, w, h));
        EXPECT_GE(w, 400);
        EXPECT_GE(h, 160);
        // Drawn: text, field and buttons give many shades, not a blank face.
        std::set<UInt32> shades(pixels.begin(), pixels.end());
        EXPECT_GT(shades.size(), 8u);
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "gate-name-dialog.png").string().c_str()));
    }));
    StDialogHandler::PrepareAnswer(NamingClick('Cncl'));
    EXPECT_FALSE(Ask("X, Y", true, mParent).accepted);
}
