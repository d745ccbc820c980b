/*
 * Tests a text field that completes typed values from a list, first through the editor's
 * prediction calls alone and then through a field in a window. The fixture builds window and field
 * and makes the field the command target; a test then attaches an SSmartEditor, which finds the
 * field by its pane ID, or leaves the field without one. Keys go straight into ProcessKeyPress,
 * and the results are read back as text, selection and messages heard by a listener. Menu answers
 * and clipboard contents come from shared doubles, which have to be filled before the field asks
 * for them.
 */
#include "Platform/Framework/LListener.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "SClass/TextClasses/SSmartEditField.h"
#include "SClass/TextClasses/SSmartEditor.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <cstdint>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

SStringArray SmartValues(const std::vector<const char*>& values)
{
    SStringArray array;
    // Inserting at the current count appends, so the order given is kept; the pop-up test needs
    // that, since its answer 2 has to mean the second value.
    for (const char* v : values) array.InsertItemAt(array.GetCount(), SString(v));
    return array;
}

std::string SmartText(const SString& s) { return std::string(s.Data(), static_cast<size_t>(s.Length())); }

EventRecord SmartKey(UInt8 c, EventModifiers mods = 0)
{
    // The braces zero the whole record, so the fields not set below do not hold stack garbage.
    EventRecord e{};
    e.what = keyDown;
    e.message = c;
    e.modifiers = mods;
    return e;
}

// The two vectors grow together: params[i] belongs to heard[i] unless a test clears one of them.
struct SmartFieldLog : LListener {
    std::vector<MessageT> heard;
    std::vector<void*> params;
    void ListenToMessage(MessageT inMessage, void* ioParam) override
    {
        heard.push_back(inMessage);
        params.push_back(ioParam);
    }
};

}  // namespace

// A candidate counts when it begins with the typed text, ignoring case. With exactly one, the
// answer is the typed text plus the candidate's remaining characters: "Cd45r" takes the "A" of
// cd45RA and gives "Cd45rA".
TEST(SSmartEditorTest, PredictionNeedsExactlyOneCandidate)
{
    struct Case {
        const char* typed;
        const char* predicted;
    } cases[] = {
        {"c", ""},              // CD3 and CD4 and cd45RA
        {"CD3", "CD3"},         // the whole of one candidate: nothing added
        {"cd4", ""},            // CD4 and cd45RA
        {"cd45", "cd45RA"},     // the typed case kept
        {"Cd45r", "Cd45rA"},
        {"FSC", "FSC-A"},
        {"x", ""},
        {"", ""},               // every candidate begins with nothing
    };
    SStringArray values = SmartValues({"CD3", "CD4", "cd45RA", "FSC-A"});
    for (const Case& c : cases) {
        // Starting from junk proves that a case without a prediction empties the result instead of
        // leaving it alone.
        SString predicted("junk");
        SSmartEditor::SelectPredictedValue(SString(c.typed), values, predicted);
        EXPECT_EQ(SmartText(predicted), c.predicted) << c.typed;
    }
    // No window and pane ID 0: prediction needs just the values. "fs" keeps its case and takes
    // "C-A" from FSC-A.
    SSmartEditor editor(values, nullptr, 0);
    SString predicted;
    EXPECT_TRUE(editor.PredictValue(0, SString("fs"), predicted));
    EXPECT_EQ(SmartText(predicted), "fsC-A");
    SSmartEditor empty;
    EXPECT_FALSE(empty.PredictValue(0, SString("f"), predicted));
    // The answer is false even for a value in the list, and the caption passed in is emptied.
    SString caption("x");
    EXPECT_FALSE(editor.CheckCaptionValue(0, SString("CD3"), caption));
    EXPECT_TRUE(caption.IsEmpty());
}

class SmartEditFieldTest : public QtWindowsTest {
protected:
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        mWindow = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
            "PPob 1\n'wind' title=\"Smart\" bounds=100,60,400,160 { }\n"));
        ASSERT_NE(mWindow, nullptr);
        const unsigned char none[] = {0};
        mField = new SSmartEditField(PaneInfoAt('Smrt', 10, 10, 160, 20, mWindow), none, 255, nullptr, mWindow, 200);
        mWindow->Show();
        // Being the target matters later: one test moves the target to the window and expects the
        // field to broadcast because of it.
        LCommander::SwitchTarget(mField);
    }
    void Type(const char* text)
    {
        // One key press per character, so prediction gets its chance after each of them, as with
        // real typing.
        for (const char* c = text; *c != 0; ++c) mField->ProcessKeyPress(SmartKey(static_cast<UInt8>(*c)));
    }
    LWindow* mWindow = nullptr;
    SSmartEditField* mField = nullptr;
};

TEST_F(SmartEditFieldTest, TypingCompletesAndSelectsTheSuggestion)
{
    SSmartEditor editor(SmartValues({"CD3", "CD4", "cd45RA"}), mWindow, 'Smrt');
    // Constructing the editor is enough to attach it, and its values give the field its pop-up.
    EXPECT_EQ(editor.GetAttachedField(), mField);
    EXPECT_TRUE(mField->IsPopupShown());
    Type("cd4");
    SString text;
    mField->GetText(text);
    EXPECT_EQ(SmartText(text), "cd4");  // CD4 and cd45RA both match
    // "cd45" leaves cd45RA as the single match. The added "RA" is selected, from 4 to 6, so that
    // the next key overwrites it.
    Type("5");
    mField->GetText(text);
    EXPECT_EQ(SmartText(text), "cd45RA");
    SInt32 start = 0, end = 0;
    mField->GetSelection(start, end);
    EXPECT_EQ(start, 4);
    EXPECT_EQ(end, 6);
    // The key replaces "RA", giving "cd45r"; prediction then adds "A", and the typed lower-case r
    // stays.
    Type("r");  // replaces the suggestion, which comes back
    mField->GetText(text);
    EXPECT_EQ(SmartText(text), "cd45rA");

    // Typing in the middle predicts nothing.
    SString middle;
    mField->SetDescriptor(SString("c"));
    mField->SetSelection(0, 0);
    Type("x");
    mField->GetText(middle);
    EXPECT_EQ(SmartText(middle), "xc");
    mField->SetDescriptor(SString("cd45rA"));
    // Selects the final "A", the state a prediction leaves behind.
    mField->SetSelection(5, 6);

    // Deleting never predicts: the suggestion goes, then the 'r'.
    mField->ProcessKeyPress(SmartKey(8));
    mField->ProcessKeyPress(SmartKey(8));
    mField->GetText(text);
    EXPECT_EQ(SmartText(text), "cd45");
}

TEST_F(SmartEditFieldTest, MenuOnlyModeSwallowsTypingAndEditing)
{
    SSmartEditor editor(SmartValues({"One"}), mWindow, 'Smrt');
    mField->AllowDirectEdit(false);
    // True means the key was handled: it is neither entered nor passed on.
    EXPECT_TRUE(mField->ProcessKeyPress(SmartKey('a')));
    SString text;
    mField->GetText(text);
    EXPECT_TRUE(text.IsEmpty());
    for (CommandT command : {cmd_Cut, cmd_Copy, cmd_Paste, cmd_Clear, cmd_SelectAll}) {
        // Set to true beforehand, so a call that left the command's status untouched would fail
        // the check.
        Boolean enabled = true, usesMark = false;
        UInt16 mark = 0;
        Str255 name;
        mField->FindCommandStatus(command, enabled, usesMark, mark, name);
        EXPECT_FALSE(enabled) << command;
    }
}

TEST_F(SmartEditFieldTest, ReturnBroadcastsAndNoMenuMeansNoTriangle)
{
    SmartFieldLog log;
    mField->AddListener(&log);
    Type("12");
    // Drops whatever typing may have sent, leaving the message that Return causes.
    log.heard.clear();
    mField->ProcessKeyPress(SmartKey(13));
    EXPECT_EQ(log.heard, (std::vector<MessageT>{'Smrt'}));
    LCommander::SwitchTarget(mWindow);  // losing the keys finishes the value too
    EXPECT_EQ(log.heard, (std::vector<MessageT>{'Smrt', 'Smrt'}));
    SSmartEditor empty;
    mField->SetEditor(&empty);
    EXPECT_FALSE(mField->IsPopupShown());
    // The editor is a local that ends before the fixture's field does, so it is detached here.
    mField->SetEditor(nullptr);
}

TEST_F(SmartEditFieldTest, ThePopupSetsTheTextOrSaysNothingWasChosen)
{
    SSmartEditor editor(SmartValues({"FSC-A", "SSC-A", "CD3"}), mWindow, 'Smrt');
    ASSERT_TRUE(mField->IsPopupShown());
    SmartFieldLog log;
    mField->AddListener(&log);
    TheMenuTrackerDouble().Reset();
    // Two answers, used in order: item 2, counted from 1, is SSC-A, and 0 stands for a menu closed
    // without a choice.
    TheMenuTrackerDouble().answers.Push(SInt16{2}, SInt16{0});
    mField->PopMenuNow();
    SString text;
    mField->GetText(text);
    EXPECT_EQ(SmartText(text), "SSC-A");
    mField->PopMenuNow();  // closed without a choice
    mField->GetText(text);
    EXPECT_EQ(SmartText(text), "SSC-A");
    // A closed menu sends its own message, whose parameter is the field's pane ID stored in the
    // pointer itself, not an address to read from.
    EXPECT_EQ(log.heard, (std::vector<MessageT>{'Smrt', 'NoMn'}));
    EXPECT_EQ(reinterpret_cast<intptr_t>(log.params[1]), static_cast<intptr_t>('Smrt'));
    EXPECT_EQ(TheMenuTrackerDouble().shownItems, (std::vector<SInt16>{0, 0}));  // no item marked
    EXPECT_EQ(mWindow->FindPaneByID('TmpP'), nullptr);  // the pop-up is gone again

    // Aligned text starts past the triangle.
    mField->AlignTextToImagePosition(100, 40, false);
    SPoint32 topLeft;
    SDimension16 size;
    mField->GetFrameInSuperImage(topLeft, size);
    EXPECT_EQ(topLeft.h, 88);
    EXPECT_EQ(topLeft.v, 40);
    SSmartEditor none;
    mField->SetEditor(&none);
    mField->AlignTextToImagePosition(100, 40, false);
    mField->GetFrameInSuperImage(topLeft, size);
    EXPECT_EQ(topLeft.h, 99);
    mField->SetEditor(nullptr);
}

TEST_F(SmartEditFieldTest, PastingALineEndBroadcastsAtOnce)
{
    SmartFieldLog log;
    mField->AddListener(&log);
    TheClipboardDouble().Reset();
    TheClipboardDouble().flavors['TEXT'] = "42\r";
    // The line end acts like Return: it is taken out of the text, "42" stays, and the value is
    // broadcast.
    mField->ProcessCommand(cmd_Paste);
    SString text;
    mField->GetText(text);
    EXPECT_EQ(SmartText(text), "42");
    EXPECT_EQ(log.heard, (std::vector<MessageT>{'Smrt'}));
    TheClipboardDouble().flavors['TEXT'] = "7";
    mField->ProcessCommand(cmd_Paste);
    EXPECT_EQ(log.heard.size(), 1u);  // no line end: the value is not finished yet
}
