/*
 * Drives cut, copy, paste, clear and select all through the commander chain against an editable
 * view, a read-only view and a filtered field. The fixture builds one window from a layout text
 * and puts a clipboard double in the service's place, so a test can offer text and read back what
 * a command left there. A test first makes its pane the target, because Command sends to the
 * current target, while Enabled asks the given pane directly.
 */
#include "Platform/Framework/LListener.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UReanimator.h"

#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The panes differ in what they refuse: 'Read' takes no edits, 'Numb' takes integers of at most
// four characters. The doubled backslash leaves a \n escape for the layout reader, which turns it
// into the line end that the view later reports as CR.
const char* kLayout =
    "PPob 1\n"
    "'wind' title=\"Text\" bounds=40,40,300,200 {\n"
    "  'txtv' id='Text' frame=10,10,200,60 text=\"one\\ntwo\"\n"
    "  'txtv' id='Read' frame=10,80,200,40 text=\"fixed\" editable=0\n"
    "  'bref' id='Numb' frame=10,130,80,20 text=\"12\" filter=integer maxchars=4\n"
    "}\n";

// Keeps the messages in the order of arrival and drops the argument. The field's message is its
// pane ID, so the test compares with 'Numb'.
struct Heard : LListener {
    std::vector<MessageT> messages;
    void ListenToMessage(MessageT inMessage, void*) override { messages.push_back(inMessage); }
};

class TextCommandsTest : public QtWindowsTest {
protected:
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        // The double goes in before the layout is read and comes out last in TearDown, so whatever
        // the panes and the base fixture do in between meets the double.
        mOldClipboard = ClipboardService::Install(&TheClipboardDouble());
        mWindow = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(kLayout));
        ASSERT_NE(mWindow, nullptr);
        mWindow->Show();
    }
    void TearDown() override
    {
        // The target is static and may be a pane of this window, so it is dropped before the base
        // fixture tears down.
        LCommander::SwitchTarget(nullptr);
        QtWindowsTest::TearDown();
        ClipboardService::Install(mOldClipboard);
    }
    // Gives null both for an unknown ID and for a pane of another class, so the tests' one null
    // check covers both.
    template <class T> T* Find(PaneIDT inID) { return dynamic_cast<T*>(mWindow->FindPaneByID(inID)); }
    static Boolean Enabled(LCommander* inPane, CommandT inCommand)
    {
        // Starting at false, a command that nobody in the chain answers counts as disabled. The
        // mark and name outputs are required by the call and dropped.
        Boolean enabled = false, usesMark = false;
        UInt16 mark = 0;
        Str255 name = {0};
        inPane->FindCommandStatus(inCommand, enabled, usesMark, mark, name);
        return enabled;
    }
    // The command as a menu sends it: to the target, up the chain.
    static void Command(CommandT inCommand) { LCommander::GetTarget()->ProcessCommand(inCommand, nullptr); }
    static std::string Clip()
    {
        auto it = TheClipboardDouble().flavors.find('TEXT');
        return it == TheClipboardDouble().flavors.end() ? "<none>" : it->second;
    }
    IClipboardService* mOldClipboard = nullptr;
    LWindow* mWindow = nullptr;
};

TEST_F(TextCommandsTest, TextViewCommandsGoThroughTheClipboardWithCRLineEnds)
{
    auto* view = Find<LTextEditView>('Text');
    ASSERT_NE(view, nullptr);
    LCommander::SwitchTarget(view);
    view->SetSelection(4, 7);  // "two"

    struct Step {
        const char* pasteOffer;  // put on the clipboard first (null: leave it)
        CommandT command;
        const char* text;
        SInt32 selStart, selEnd;
        const char* clip;
    };
    // The rows form one sequence: each starts from the text, selection and clipboard the row
    // before left, so they cannot be reordered. Cut leaves the caret at 4; the paste then stores
    // a, CR, b, CR, c, five characters from six offered, and the caret ends at 4 + 5 = 9.
    const Step steps[] = {
        {nullptr, cmd_Copy, "one\rtwo", 4, 7, "two"},
        {nullptr, cmd_Cut, "one\r", 4, 4, "two"},
        {"a\nb\r\nc", cmd_Paste, "one\ra\rb\rc", 9, 9, "a\nb\r\nc"},  // stored with CR
        {nullptr, cmd_SelectAll, "one\ra\rb\rc", 0, 9, "a\nb\r\nc"},
        {nullptr, cmd_Copy, "one\ra\rb\rc", 0, 9, "one\ra\rb\rc"},
        {nullptr, cmd_Clear, "", 0, 0, "one\ra\rb\rc"},  // clear leaves the clipboard
        {nullptr, cmd_Paste, "one\ra\rb\rc", 9, 9, "one\ra\rb\rc"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.command);
        if (s.pasteOffer != nullptr) UScrap::SetData('TEXT', s.pasteOffer, static_cast<SInt32>(std::strlen(s.pasteOffer)));
        // Asked before the command runs, since the command may end its own condition: after the
        // cut the selection is 4 to 4 and cut is disabled.
        EXPECT_TRUE(Enabled(view, s.command));
        Command(s.command);
        EXPECT_EQ(view->GetText(), s.text);
        SInt32 a = -1, b = -1;
        view->GetSelection(a, b);
        EXPECT_EQ(a, s.selStart);
        EXPECT_EQ(b, s.selEnd);
        EXPECT_EQ(Clip(), s.clip);
    }

    // Without a selection there is nothing to cut, copy or clear; with an
    // empty clipboard nothing to paste.
    TheClipboardDouble().Reset();
    for (CommandT c : {cmd_Cut, cmd_Copy, cmd_Clear, cmd_Paste}) EXPECT_FALSE(Enabled(view, c)) << c;
    EXPECT_TRUE(Enabled(view, cmd_SelectAll));
    // Sent although disabled: the handler itself must leave the clipboard alone, whatever the
    // status said.
    Command(cmd_Cut);
    EXPECT_EQ(Clip(), "<none>");
}

TEST_F(TextCommandsTest, ReadOnlyTextOnlyCopiesAndSelects)
{
    auto* view = Find<LTextEditView>('Read');
    ASSERT_NE(view, nullptr);
    LCommander::SwitchTarget(view);
    UScrap::SetData('TEXT', "new", 3);
    // With a selection and text on the clipboard, being read-only is the one reason left to refuse
    // cut, clear and paste.
    view->SetSelection(0, 3);
    for (CommandT c : {cmd_Cut, cmd_Clear, cmd_Paste}) {
        EXPECT_FALSE(Enabled(view, c)) << c;
        Command(c);
        EXPECT_EQ(view->GetText(), "fixed");
    }
    EXPECT_TRUE(Enabled(view, cmd_Copy));
    Command(cmd_Copy);
    EXPECT_EQ(Clip(), "fix");
}

TEST_F(TextCommandsTest, FieldPasteKeepsItsFilterAndLengthAndTellsListeners)
{
    auto* field = Find<LBroadcasterEditField>('Numb');
    ASSERT_NE(field, nullptr);
    Heard heard;
    field->AddListener(&heard);
    LCommander::SwitchTarget(field);

    struct Case {
        const char* offered;
        SInt32 selStart, selEnd;
        const char* text;  // after the paste
        bool heard;
    };
    // The rows build on each other. "12" with the caret at 2 takes 3 and 4 out of "3a4\r" and
    // becomes "1234", which fills maxchars; the last row replaces all four characters, so there is
    // room again.
    const Case cases[] = {
        {"3a4\r", 2, 2, "1234", true},  // only the digits the filter takes
        {"56", 4, 4, "1234", false},    // five characters: refused whole
        {"9", 0, 4, "9", true},         // replaces the selection
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered);
        heard.messages.clear();
        UScrap::SetData('TEXT', c.offered, static_cast<SInt32>(std::strlen(c.offered)));
        field->SetSelection(c.selStart, c.selEnd);
        Command(cmd_Paste);
        EXPECT_EQ(field->GetText(), c.text);
        // The whole vector is compared, so a paste that brings in two digits must still send
        // exactly one message.
        EXPECT_EQ(heard.messages, c.heard ? std::vector<MessageT>{'Numb'} : std::vector<MessageT>{});
    }

    // Cut through the chain: the field's text goes to the clipboard.
    field->SelectAll();
    Command(cmd_Cut);
    EXPECT_EQ(field->GetText(), "");
    EXPECT_EQ(Clip(), "9");
    // A disabled field takes no command.
    field->Disable();
    // The cut above left "9" on the clipboard, so paste is not refused for want of data.
    for (CommandT c : {cmd_Paste, cmd_SelectAll}) EXPECT_FALSE(Enabled(field, c)) << c;
}

}  // namespace
