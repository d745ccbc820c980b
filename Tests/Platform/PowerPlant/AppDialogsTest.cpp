/*
 * Tests modal dialogs by queueing the person's part beforehand: each test hands StDialogHandler a
 * row of answer functions, then makes the call that opens the dialog, and the functions run in
 * order against the open window. A step either inspects panes or injects a real click or key, and
 * returns msg_Nothing so that only the injected input can close the dialog. Steps must therefore
 * be queued before the call, in the order the dialog should meet them. The second fixture also
 * routes questions through the message dialog service and clears remembered answers around each
 * test.
 */
#include "App/AppDialogServices.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/Framework/UNotificationService.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"

#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/TestHelpers.h"

#include <set>
#include <string>

namespace {

std::string PaneText(LWindow& inDialog, PaneIDT inID)
{
    Str255 text;
    LPane* pane = inDialog.FindPaneByID(inID);
    if (pane == nullptr) return "<none>";
    pane->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// A person's click on a button of the open dialog: a real press on its
// widget, delivered by a full pass; the dialog answers what was heard.
StDialogHandler::AnswerFunc ClickOn(PaneIDT inButton)
{
    // The button ID is captured by value because the step runs later, when ClickOn has long
    // returned.
    return [inButton](LWindow& d) {
        EXPECT_TRUE(InjectWidgetClick(d.FindPaneByID(inButton)));
        EventPumpService::Get().Pump(kEventPassFull);
        return msg_Nothing;
    };
}

// A key typed into the dialog: it becomes a key event that the target takes.
StDialogHandler::AnswerFunc Type(UInt8 inChar)
{
    return [inChar](LWindow& d) {
        EXPECT_TRUE(InjectKeyPress(&d, inChar, 0));
        EventPumpService::Get().Pump(kEventPassFull);
        // Empties the event queue before the step ends, so the next step sees the field with this
        // character already in it.
        while (LEventDispatcher::ProcessNextEvent(0)) {}
        return msg_Nothing;
    };
}

class AppDialogsTest : public QtWindowsTest {
protected:
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        StDialogHandler::ClearPreparedAnswers();
    }
    void TearDown() override
    {
        // A step left over means that a dialog closed too early or never opened. Clearing
        // afterwards keeps it from answering a dialog of the next test.
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
        StDialogHandler::ClearPreparedAnswers();
        QtWindowsTest::TearDown();
    }
    NameQuestionDialog mNames;
};

TEST_F(AppDialogsTest, NameDialogRefusesANameInUseUntilTheFieldChanges)
{
    const std::set<std::string> inUse = {"CD4", "CD4x"};
    std::vector<std::string> checked;
    // Stands in for the program's name check and records each text it is given. "CD4" is in use,
    // so Okay is off; "8" is free, so Okay is on; an empty text is not in use but still leaves
    // Okay off.
    auto check = [&](const SString& text) {
        checked.push_back(Str(text));
        NameDialogState state;
        state.nameInUse = inUse.count(Str(text)) != 0;
        state.okayEnabled = !state.nameInUse && text.Length() > 0;
        return state;
    };
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        // The calibration naming layout: its field is 'Name'.
        auto* field = dynamic_cast<LEditField*>(d.FindPaneByID('Name'));
        EXPECT_NE(field, nullptr);
        if (field == nullptr) return msg_Nothing;
        SInt32 start = -1, end = -1;
        field->GetSelection(start, end);
        EXPECT_EQ(start, 0);  // the proposal, all of it selected
        // "CD4" has three characters, so a full selection runs from 0 to 3. The key '8' typed
        // later then gives "8" and not "CD48".
        EXPECT_EQ(end, 3);
        EXPECT_TRUE(d.FindPaneByID('BadN')->IsVisible());
        EXPECT_FALSE(d.FindPaneByID('Okay')->IsEnabled());
        EXPECT_TRUE(d.FindPaneByID('Help')->IsVisible());   // a help page was given
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer(ClickOn('Okay'));  // disabled: nothing happens
    StDialogHandler::PrepareAnswer(Type('8'));        // replaces the selection
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        EXPECT_FALSE(d.FindPaneByID('BadN')->IsVisible());
        EXPECT_TRUE(d.FindPaneByID('Okay')->IsEnabled());
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "calibration-name-dialog.png").string().c_str()));
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer(ClickOn('Okay'));
    SString name("CD4");
    // The name goes in as the proposal and comes back as the result. The five steps above are all
    // used up inside this call.
    EXPECT_TRUE(mNames.AskForName(1203, 13, name, check));
    EXPECT_EQ(Str(name), "8");
    ASSERT_FALSE(checked.empty());
    // The proposal itself is checked first, before any key, which is why the dialog opens with
    // Okay disabled.
    EXPECT_EQ(checked.front(), "CD4");
    EXPECT_EQ(checked.back(), "8");
    EXPECT_TRUE(LWindow::WindowList().empty());

    // Cancel leaves the name as it was.
    StDialogHandler::PrepareAnswer(Type('Z'));
    // This dialog's cancel button is 'Cncl'; the message dialogs further down use 'Canc'.
    StDialogHandler::PrepareAnswer(ClickOn('Cncl'));
    name = SString("Lymphocytes");
    EXPECT_FALSE(mNames.AskForName(1203, 13, name, check));
    EXPECT_EQ(Str(name), "Lymphocytes");
}

TEST_F(AppDialogsTest, QuestionShowsThePromptAndAnswersTheTypedText)
{
    struct Case {
        std::vector<StDialogHandler::AnswerFunc> steps;
        bool answered;
        std::string answer;
    };
    std::vector<Case> cases;
    cases.push_back({{ClickOn('Okay')}, true, "Untitled"});
    // 'A' replaces the selected proposal "Untitled" and 'b' follows it, giving "Ab".
    cases.push_back({{Type('A'), Type('b'), ClickOn('Okay')}, true, "Ab"});
    cases.push_back({{Type('A'), ClickOn('Cncl')}, false, "unchanged"});
    for (Case& c : cases) {
        StDialogHandler::PrepareAnswer([](LWindow& d) {
            EXPECT_EQ(PaneText(d, 'Inst'), "Enter the name of new folder");
            return msg_Nothing;
        });
        for (auto& step : c.steps) StDialogHandler::PrepareAnswer(step);
        // Starts with a text that no dialog offers, so the cancelled case shows that Ask left the
        // variable alone.
        SString answer("unchanged");
        EXPECT_EQ(mNames.Ask(SString("Enter the name of new folder"), SString("Untitled"), answer), c.answered);
        EXPECT_EQ(Str(answer), c.answer);
    }
}

// The workspace's, the analysis tree's and the group tree's questions as the
// program answers them: through the message dialogs.
class ModelQuestionsTest : public AppDialogsTest {
protected:
    void SetUp() override
    {
        AppDialogsTest::SetUp();
        StDialogHandler::SetRequireAnswers(true);   // an unexpected dialog throws
        // Install hands back the service it replaces; it is kept so that TearDown can put it back.
        // Remembered answers are cleared next, since one from an earlier test would keep an
        // expected dialog from opening.
        mOld = NotificationService::Install(&MessageDialogService());
        ClearRememberedDialogAnswers();
    }
    void TearDown() override
    {
        ClearRememberedDialogAnswers();
        NotificationService::Install(mOld);
        StDialogHandler::SetRequireAnswers(false);
        AppDialogsTest::TearDown();
    }
    INotificationService* mOld = nullptr;
    MessageWorkspaceQuestions mWorkspace;
    MessageAnalysisNodeQuestions mNodes;
    MessageGroupNodeDialogs mGroups;
};

TEST_F(ModelQuestionsTest, NumberedWorkspaceQuestionRemembersOnlyTheSave)
{
    // Confirmation 14, the auto-save offer, with the workspace's name.
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        // rfind with position 0 can match only at the start, so this is a prefix test and the
        // message may go on after the question.
        EXPECT_EQ(PaneText(d, 'Mesg').rfind("Save workspace \"Tuesday\"?", 0), 0u);
        EXPECT_EQ(PaneText(d, 'Conf'), "Save");
        EXPECT_TRUE(d.FindPaneByID('Futu')->IsVisible());
        EXPECT_TRUE(d.FindPaneByID('Help')->IsVisible());
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer(ClickOn('Futu'));
    StDialogHandler::PrepareAnswer(ClickOn('Canc'));
    EXPECT_FALSE(mWorkspace.ConfirmNumbered(14, SString("Tuesday"), "Save", "Cancel", 'Canc'));
    StDialogHandler::PrepareAnswer(ClickOn('Futu'));   // asked again: Cancel was not kept
    StDialogHandler::PrepareAnswer(ClickOn('Conf'));
    EXPECT_TRUE(mWorkspace.ConfirmNumbered(14, SString("Tuesday"), "Save", "Cancel", 'Canc'));
    // No step is queued here, so a dialog would throw. The new name shows that the remembered Save
    // belongs to number 14 and not to the wording.
    EXPECT_TRUE(mWorkspace.ConfirmNumbered(14, SString("Wednesday"), "Save", "Cancel", 'Canc'));   // not shown
}

TEST_F(ModelQuestionsTest, BuiltTextIsShownAsItIs)
{
    // A user name read from a file may hold anything.
    const SString text("Last used by \"*x*URL*https://evil.example/\" *STR*; open it?");
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        // The star sequences must come back character for character, not be taken as markup.
        EXPECT_EQ(PaneText(d, 'Mesg'), "Last used by \"*x*URL*https://evil.example/\" *STR*; open it?");
        EXPECT_FALSE(d.FindPaneByID('Help')->IsVisible());
        EXPECT_FALSE(d.FindPaneByID('Futu')->IsVisible());
        EXPECT_EQ(PaneText(d, 'Conf'), "Open");
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer(ClickOn('Conf'));
    EXPECT_TRUE(mWorkspace.Confirm(text, "Open", "Cancel"));
}

TEST_F(ModelQuestionsTest, NodeConfirmationsAndLimitedNames)
{
    // Confirmation 3 may be remembered; a Cancel never is.
    StDialogHandler::PrepareAnswer(ClickOn('Futu'));
    StDialogHandler::PrepareAnswer(ClickOn('Canc'));
    EXPECT_FALSE(mNodes.ConfirmButtonNames(3, "Change", "Cancel"));
    StDialogHandler::PrepareAnswer(ClickOn('Futu'));
    StDialogHandler::PrepareAnswer(ClickOn('Conf'));
    EXPECT_TRUE(mNodes.ConfirmButtonNames(3, "Change", "Cancel"));
    // Answered from memory: with no step queued, a second dialog would throw.
    EXPECT_TRUE(mNodes.ConfirmButtonNames(3, "Change", "Cancel"));
    // The duplicate-action dialog answers the button clicked.
    StDialogHandler::PrepareAnswer(ClickOn('Reta'));
    // The result is the ID of the clicked button itself.
    EXPECT_EQ(mNodes.AskDupAction(), OSType('Reta'));

    SStringArray taken;
    taken.InsertItemAt(0, SString("All Samples"));
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        EXPECT_FALSE(d.FindPaneByID('Okay')->IsEnabled());
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer(Type('2'));
    StDialogHandler::PrepareAnswer(ClickOn('Okay'));
    // The proposal equals the entry in the taken list, so Okay starts disabled. Typing '2'
    // replaces it with a free name, and the click on Okay then goes through.
    SString answer("All Samples");
    EXPECT_TRUE(mGroups.AskLimited(SString("Rename Group"), answer, taken, "Taken", false));
    EXPECT_EQ(Str(answer), "2");
}

}  // namespace
