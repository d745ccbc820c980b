// Key filters, decimal number fields, token insertion, the number in a
// field, the file chooser with the application's texts, deep listener links
// and the scratch port.
#include "SClass/Utilities/SKeyFilters.h"

#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "SClass/Strings/SString.h"
#include "SClass/Utilities/QYObjectChooser.h"
#include "SClass/Utilities/SDecimalNumberField.h"
#include "SClass/Utilities/SFieldUtilities.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a key-down event with the character alone in the message; the virtual key code bits stay
// zero.
EventRecord FilterKey(UInt8 inChar, EventModifiers inMods = 0)
{
    EventRecord e{};
    e.what = keyDown;
    e.message = inChar;
    e.modifiers = inMods;
    return e;
}

// The sets nest: digits, point and minus pass the decimal filter, the scientific one adds e and E,
// and the RFC 822 one adds further printable ASCII. Editing keys get the same status from all
// three, while Return, Tab and command keys are passed up.
TEST(KeyFilters, EachFilterTakesItsSetAndPassesTheRestUp)
{
    const EKeyStatus in = keyStatus_Input, up = keyStatus_PassUp;
    struct Case {
        UInt8 key;
        EventModifiers mods;
        EKeyStatus decimal, sciNot, rfc822;
    };
    const Case cases[] = {
        {'0', 0, in, in, in},   {'9', 0, in, in, in},   {'.', 0, in, in, in},
        {'-', 0, in, in, in},   {'e', 0, up, in, in},   {'E', 0, up, in, in},
        {'x', 0, up, up, in},   {'+', 0, up, up, in},   {' ', 0, up, up, in},
        {'~', 0, up, up, in},   {0xA5, 0, up, up, up},  // a Mac Roman bullet: not ASCII
        {0x08, 0, keyStatus_TEDelete, keyStatus_TEDelete, keyStatus_TEDelete},
        {0x1C, 0, keyStatus_TECursor, keyStatus_TECursor, keyStatus_TECursor},
        {0x7F, 0, keyStatus_ExtraEdit, keyStatus_ExtraEdit, keyStatus_ExtraEdit},
        {'\r', 0, up, up, up},  {'\t', 0, up, up, up},
        {'5', cmdKey, up, up, up},   // a command key is never typed
    };
    for (const Case& c : cases) {
        // The key is printed as a number because several of the cases are control characters.
        SCOPED_TRACE(::testing::Message() << "key " << int(c.key) << " mods " << c.mods);
        const EventRecord e = FilterKey(c.key, c.mods);
        EXPECT_EQ(SKeyFilters::DecimalField(e), c.decimal);
        EXPECT_EQ(SKeyFilters::SciNotField(e), c.sciNot);
        EXPECT_EQ(SKeyFilters::RFC822Field(e), c.rfc822);
    }
    // Codes 26 to 28 select the filters added here; the checks below show that a framework code
    // still reaches the framework's filter and that 0 means no filter.
    EXPECT_EQ(SKeyFilters::SelectTEKeyFilter(26), &SKeyFilters::DecimalField);
    EXPECT_EQ(SKeyFilters::SelectTEKeyFilter(27), &SKeyFilters::SciNotField);
    EXPECT_EQ(SKeyFilters::SelectTEKeyFilter(28), &SKeyFilters::RFC822Field);
    EXPECT_EQ(SKeyFilters::SelectTEKeyFilter(1), &UKeyFilters::IntegerField);   // the framework's codes
    EXPECT_EQ(SKeyFilters::SelectTEKeyFilter(0), nullptr);
}

// With spacing on, a blank is put before the token when a letter precedes it, and after it when
// text follows, except where a selection ended right before ")" or a blank is there already after
// a replaced selection. At the end of the text no blank is added.
TEST(TokenInsertion, BlanksAroundTheTokenAndTheCaret)
{
    struct Case {
        const char* text;
        SInt32 selStart, selEnd;
        const char* token;
        // Where the caret goes, counted from the token's first character; -1 puts it after the
        // token and the blank that follows it. In the row with offset 2 the token starts at 4, so
        // the caret lands on 6.
        SInt32 caretOffset;
        // skipComma moves the caret over a following comma with its blank, or over ")". In
        // "max(Mean , 2)" the token ends at 8, the added blank at 9, the comma at 10 and its blank
        // at 11, which is the caret expected.
        bool spacing, skipComma;
        const char* result;
        SInt32 caret;
    };
    // In the last row the start of -5 is not pulled up to 0, which would have replaced the whole
    // of "abc"; the token is appended instead.
    const Case cases[] = {
        {"", 0, 0, "Mean", -1, true, false, "Mean", 4},                   // alone, caret after it
        {"abc", 3, 3, "Mean", -1, true, false, "abc Mean", 8},            // one blank after a letter
        {"abc", 3, 3, " Mean ", -1, true, false, "abc Mean", 8},          // the token's own blanks kept or dropped
        {"f(x)", 2, 3, "y", -1, true, false, "f(y)", 3},                  // selection before ")": no blank
        {"f()", 2, 2, "y", -1, true, false, "f(y )", 4},                  // a plain caret before ")": a blank
        {"a b", 1, 1, "X", -1, true, false, "a X  b", 4},                // a plain caret before a blank too
        {"a b", 1, 2, "X", -1, true, false, "a X b", 4},                  // a selected blank is replaced
        {"max(, 2)", 4, 4, "Mean", -1, true, true, "max(Mean , 2)", 11},  // hops the comma and its blank
        {"max(, 2)", 4, 4, "Mean", 2, true, true, "max(Mean , 2)", 6},    // a caret inside stays
        {"(a)", 2, 2, "b", -1, false, true, "(ab)", 4},                   // ")" hopped, no blank follows
        {"abc", 1, 2, "Z", 0, false, false, "aZc", 1},                    // no spacing: plain replacement
        {"abc", -5, 99, "Z", -1, false, false, "abcZ", 4},                // a selection outside: at the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << '"' << c.text << "\" + \"" << c.token << '"');
        std::string result;
        // Not a valid caret, so a call that failed to set it would be noticed.
        SInt32 caret = -1;
        InsertTokenIntoText(c.text, c.selStart, c.selEnd, c.token, c.caretOffset, c.spacing, c.skipComma, result,
                            caret);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(caret, c.caret);
    }
}

// Takes the longest beginning that reads as a number and answers 0 when there is none. An exponent
// without digits is left off, so "1e" is 1. "nan" and "inf" have to give 0 although strtof accepts
// both, so replacing the function with a bare strtof would break these rows.
TEST(FieldNumbers, LeadingNumberOnly)
{
    struct Case {
        const char* text;
        float value;
    };
    const Case cases[] = {
        {"12.5abc", 12.5f}, {"abc", 0.0f},  {"-3e2", -300.0f}, {"", 0.0f},     {".5", 0.5f},
        {"1e", 1.0f},       {"nan", 0.0f},  {"inf", 0.0f},     {"-", 0.0f},    {"2.5E-1x", 0.25f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(LeadingNumberOfText(c.text), c.value) << c.text;
    // A null field is allowed and counts as 0.
    EXPECT_EQ(GetFloatingValue(nullptr), 0.0f);
}

class FieldPanesTest : public QtWindowsTest {
protected:
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        // The reader creates panes by class ID, so 'Dcml' has to be registered before the
        // description below is read.
        TRegistrar<SDecimalNumberField>::Register('Dcml');
        // The nested views are there for the listener test: 'Near' lies one view below the window
        // and 'Deep' two.
        mWindow = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
            "PPob 0\n'wind' bounds=40,40,300,200 {\n"
            "  'Dcml' id='Numb' frame=10,10,120,22\n"
            "  'edit' id='Edit' frame=10,40,200,22\n"
            "  'txtv' id='Text' frame=10,70,200,60\n"
            "  'view' id='Outr' frame=10,140,200,50 {\n"
            "    'view' id='Innr' frame=0,0,200,50 { 'pbut' id='Deep' frame=0,0,80,20 text=\"Deep\" }\n"
            "    'pbut' id='Near' frame=100,0,80,20 text=\"Near\"\n"
            "  }\n"
            "}\n"));
        ASSERT_NE(mWindow, nullptr);
        mWindow->Show();
    }
    LWindow* mWindow = nullptr;
};

class HeardMessages : public LListener {
public:
    void ListenToMessage(MessageT inMessage, void* ioParam) override
    {
        messages.push_back(inMessage);
        // The parameter is read as a pane ID for this one message; other messages may carry
        // something else or nothing, so the cast must stay behind the test. For the same reason
        // paneIDs can be shorter than messages.
        if (inMessage == msg_DecimalFieldChanged) paneIDs.push_back(*static_cast<SInt32*>(ioParam));
    }
    std::vector<MessageT> messages;
    std::vector<SInt32> paneIDs;
};

TEST_F(FieldPanesTest, DecimalFieldTakesScientificNotationAndReformatsWhenLeft)
{
    auto* field = dynamic_cast<SDecimalNumberField*>(mWindow->FindPaneByID('Numb'));
    ASSERT_NE(field, nullptr);
    HeardMessages heard;
    field->AddListener(&heard);
    LCommander::SwitchTarget(field);
    // All seven characters pass the scientific filter, including the second minus, which belongs
    // to the exponent.
    for (char c : std::string("-1.5e-3")) EXPECT_TRUE(field->HandleKeyPress(FilterKey(static_cast<UInt8>(c))));
    EXPECT_EQ(field->GetText(), "-1.5e-3");
    EXPECT_FLOAT_EQ(field->GetFloatValue(), -0.0015f);
    ASSERT_EQ(heard.paneIDs.size(), 7u);   // one change message a key
    EXPECT_EQ(heard.paneIDs.front(), static_cast<SInt32>('Numb'));
    EXPECT_FALSE(field->HandleKeyPress(FilterKey('x')));   // passed up, not entered
    EXPECT_EQ(field->GetText(), "-1.5e-3");

    struct Case {
        const char* typed;
        const char* shown;
    };
    // The factory figures are 3.
    for (Case c : {Case{"3.14159265", "3.14"}, Case{"0.000", "0"}, Case{"12abc", "12"}}) {
        field->SetText(c.typed);
        // Reformatting happens when the field loses the target, and the round before left the
        // target on the window, so the field has to get it back first. At three figures 3.14159265
        // is shown as 3.14, and "12abc" keeps just its leading number.
        LCommander::SwitchTarget(field);
        LCommander::SwitchTarget(mWindow);   // leaving the field
        EXPECT_EQ(field->GetText(), c.shown) << c.typed;
    }
    // The window is the target by now, so the text has to change at once, without the field being
    // left.
    field->SetValue(static_cast<SInt32>(-42));
    EXPECT_EQ(field->GetText(), "-42");
}

TEST_F(FieldPanesTest, InsertionIntoFieldsSetsTextAndCaret)
{
    auto* edit = dynamic_cast<LEditField*>(mWindow->FindPaneByID('Edit'));
    auto* text = dynamic_cast<LTextEditView*>(mWindow->FindPaneByID('Text'));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(text, nullptr);
    edit->SetText("max(, 2)");
    edit->SetSelection(4, 4);
    // The same insertion as in the token table, here read from and written back to a pane, with
    // the caret set as an empty selection at 11.
    InsertIntoEditField(edit, SString("Mean"), -1, true, true);
    EXPECT_EQ(edit->GetText(), "max(Mean , 2)");
    SInt32 start = 0, end = 0;
    edit->GetSelection(start, end);
    EXPECT_EQ(start, 11);
    EXPECT_EQ(end, 11);

    // A field keeps 255 characters; a text view any length.
    const std::string full(254, 'a');
    edit->SetText(full);
    edit->SetSelection(254, 254);
    // 254 characters and 5 more make 259; the field stops at 255, so there is room for one of the
    // new ones.
    InsertIntoEditField(edit, SString("bcdef"), -1, false, false);
    EXPECT_EQ(edit->GetText().size(), 255u);
    text->SetText(full);
    text->SetSelection(254, 254);
    // The same call accepts a text view, which keeps all 259 characters and puts the caret after
    // the last.
    InsertIntoEditField(text, SString("bcdef"), -1, false, false);
    EXPECT_EQ(text->GetText(), full + "bcdef");
    text->GetSelection(start, end);
    EXPECT_EQ(start, 259);
    // The field holds a run of letters here, so there is no leading number to read.
    EXPECT_FLOAT_EQ(GetFloatingValue(edit), 0.0f);
    edit->SetText("7.25 cells");
    EXPECT_FLOAT_EQ(GetFloatingValue(edit), 7.25f);
}

TEST_F(FieldPanesTest, DeepLinkHearsNestedBroadcasters)
{
    HeardMessages heard;
    // The link has to be made before the clicks. One call on the window reaches the buttons inside
    // its subviews, and the exact list below also shows that a click is heard once, not twice.
    LinkListenerToBroadcastersDeep(&heard, mWindow);
    for (PaneIDT id : {PaneIDT('Deep'), PaneIDT('Near')})
        dynamic_cast<LControl*>(mWindow->FindPaneByID(id))->SimulateHotSpotClick(kControlButtonPart);
    EXPECT_EQ(heard.messages, (std::vector<MessageT>{'Deep', 'Near'}));
}

TEST(ScratchPort, SwitchesAndRestoresThePort)
{
    // The port is noted before the switch, to be compared both inside the scope and after it.
    CGrafPtr before = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&before, &device);
    {
        // The switch lasts as long as this object: its constructor sets a port of its own, one
        // pixel in size, and the end of the block brings the earlier port back.
        StGrafPortSwitch scratch;
        CGrafPtr during = nullptr;
        GetGWorld(&during, &device);
        EXPECT_NE(during, nullptr);
        EXPECT_NE(during, before);
        Rect bounds;
        GetPortBounds(during, &bounds);
        EXPECT_EQ(bounds.right - bounds.left, 1);
        EXPECT_EQ(bounds.bottom - bounds.top, 1);
    }
    CGrafPtr after = nullptr;
    GetGWorld(&after, &device);
    EXPECT_EQ(after, before);
}

TEST(ObjectChooser, ApplicationTextsUnlessBlank)
{
    FileDialogDouble& files = TheFileDialogDouble();
    QYObjectChooser chooser;
    FSSpec folder;
    FSPathMakeFSSpec("/tmp", &folder);
    chooser.SetDefaultLocation(folder, true);
    // Two files are offered although one is asked for; the chooser has to keep the first and drop
    // the other.
    files.choices.Push(std::vector<std::string>{"/tmp/a.fcs", "/tmp/b.fcs"});
    FSSpec one;
    // The title consists of blanks and is treated like an empty one, so the dialog gets no title
    // from the caller.
    EXPECT_TRUE(chooser.AskChooseOneFile(LFileTypeList('FCS '), one, SString("Qyntel"), SString("  "),
                                         SString("Choose a data file")));
    EXPECT_EQ(FSSpecPath(one), "/tmp/a.fcs");
    EXPECT_EQ(chooser.GetNumberOfFiles(), 1);   // one file asked for
    ASSERT_EQ(files.chooserRequests.size(), 1u);
    // Used only until the next request is added, since a growing container may move its elements.
    const FileChooserRequest& asked = files.chooserRequests[0];
    EXPECT_EQ(asked.clientName, "Qyntel");
    EXPECT_EQ(asked.title, "");   // blank: the default
    EXPECT_EQ(asked.message, "Choose a data file");
    EXPECT_FALSE(asked.allowMultiple);
    EXPECT_FALSE(asked.allowFolders);
    EXPECT_EQ(asked.types, std::vector<OSType>{'FCS '});
    EXPECT_EQ(asked.startFolder, "/tmp");
    EXPECT_TRUE(asked.selectStart);

    QYObjectChooser several;
    // Two answers for the two calls below: three paths, then an empty list, which stands for a
    // cancelled dialog.
    files.choices.Push(std::vector<std::string>{"/tmp/x", "/tmp/y", "/tmp/z"}, std::vector<std::string>{});
    EXPECT_TRUE(several.AskChooseFileOrFolder(SString(""), SString("Add Samples"), SString("")));
    EXPECT_TRUE(files.chooserRequests.back().allowFolders);
    EXPECT_TRUE(files.chooserRequests.back().allowMultiple);
    ASSERT_EQ(several.GetNumberOfFiles(), 3);
    FSSpec third;
    // Files are counted from 1, so 3 is the last of the three.
    several.GetFileSpec(3, third);
    EXPECT_EQ(FSSpecPath(third), "/tmp/z");
    EXPECT_FALSE(several.AskChooseFileOrFolder(SString(""), SString(""), SString("")));   // cancelled
    EXPECT_FALSE(several.IsValid());
}

}  // namespace
