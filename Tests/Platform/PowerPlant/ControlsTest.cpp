/*
 * Builds one dialog holding many kinds of control from a text layout, then checks the messages,
 * values and visible state that come out of working them. The fixture makes a fresh dialog for a
 * test and lets it find controls by ID and type keys at the current target. Input arrives by
 * several routes: direct calls such as SimulateHotSpotClick and SetValue, event records posted to
 * the queue and dispatched, and injected widget events that need a pass of the pump before their
 * effect is checked. Listeners record broadcasts in order, so a comparison also catches a message
 * that is extra, missing or out of turn.
 */
#include "Platform/Framework/LException.h"
#include "Platform/Framework/LListener.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LBevelButton.h"
#include "Platform/PowerPlant/LDisclosureTriangle.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LGroupBox.h"
#include "Platform/PowerPlant/LListBox.h"
#include "Platform/PowerPlant/LMenu.h"
#include "Platform/PowerPlant/LPicture.h"
#include "Platform/PowerPlant/LScrollBar.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "Platform/PowerPlant/LStdRadioButton.h"
#include "Platform/PowerPlant/LTabGroup.h"
#include "Platform/PowerPlant/LTextTableView.h"
#include "Platform/PowerPlant/LTabsControl.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/QuickDraw/QDOffscreen.h"
#include "Platform/QuickDraw/QDPicture.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Tests/Support/FrameworkWindowsTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <memory>
#include <vector>

namespace {

using ControlHeard = std::vector<std::pair<MessageT, SInt32>>;

// Reads the parameter as a pointer to SInt32, so it suits broadcasters that send a value or a
// structure starting with one. A sender that passes something else needs a log of its own, as
// FieldLog below.
struct ControlMessageLog : LListener {
    ControlHeard heard;
    void ListenToMessage(MessageT inMessage, void* ioParam) override
    {
        // A message without a parameter is logged with -999, a value no comparison here expects,
        // so it cannot pass for a real 0.
        heard.emplace_back(inMessage, ioParam != nullptr ? *static_cast<SInt32*>(ioParam) : -999);
    }
};

// IDs are four characters long, so short ones carry trailing spaces ('OK  ', 'Tri ') and lookups
// must spell them the same way. Controls refer to each other by ID here: radios, controller,
// scrollview, target and default must match an id in the text. RadB sits one view deeper than RadA
// to show that the group reaches through nested views. Several tests compute expected numbers from
// these frames, items and values, so a change here must be followed there.
const char* kControls =
    "PPob 1\n"
    "'dlog' title=\"Controls\" bounds=100,100,460,380 default='OK  ' target='Numb' {\n"
    "  'bbut' id='Bevl' frame=10,10,80,24 text=\"Bevel\" items=\"Red\\rGreen\\rBlue\"\n"
    "  'bbut' id='Togl' frame=100,10,80,24 text=\"Toggle\" toggle=1\n"
    "  'rgpv' id='RGrp' frame=10,40,200,50 {\n"
    "    'rbut' id='RadA' frame=0,0,90,18 text=\"A\" value=1\n"
    "    'view' frame=0,20,200,30 { 'rbut' id='RadB' frame=0,0,90,18 text=\"B\" }\n"
    "  }\n"
    "  'rbut' id='RadC' frame=220,40,60,18 text=\"C\" value=1\n"
    "  'rbut' id='RadD' frame=220,60,60,18 text=\"D\"\n"
    "  'radg' id='Grp2' radios='RadC','RadD'\n"
    "  'edit' id='Numb' frame=10,100,80,20 text=\"12\" filter=integer maxchars=4\n"
    "  'bref' id='Name' frame=100,100,120,20 text=\"abc\"\n"
    "  'stxt' id='Stat' frame=230,100,100,16 text=\"Static\"\n"
    "  'tgbx' id='GBox' frame=10,130,200,60 text=\"Group\" {\n"
    "    'cbox' id='InBx' frame=10,20,100,18 text=\"Inside\"\n"
    "  }\n"
    "  'popm' id='Popu' frame=220,130,120,20 items=\"One\\rTwo\\rThree\" value=2\n"
    "  'dtri' id='Tri ' frame=220,160,16,16\n"
    "  'tabs' id='Tabs' frame=10,200,200,24 items=\"First\\rSecond\"\n"
    "  'mpvw' id='Pnls' frame=10,224,200,40 controller='Tabs' {\n"
    "    'view' id='Pan1' frame=0,0,200,40 { 'capt' id='P1Cp' frame=0,0,100,16 text=\"one\" }\n"
    "    'view' id='Pan2' frame=0,0,200,40 { 'capt' id='P2Cp' frame=0,0,100,16 text=\"two\" }\n"
    "  }\n"
    "  'scrl' id='Scrl' frame=220,190,120,80 scrollview='Imag' {\n"
    "    'view' id='Imag' frame=0,0,105,65 image=400,300 unit=10,10\n"
    "  }\n"
    "  'lbox' id='List' frame=10,270,120,60 items=\"a\\rb\\rc\" doubleclick=77\n"
    "  'txtv' id='Text' frame=140,280,100,40 text=\"one\\ntwo\"\n"
    "  'tabv' id='Tabl' frame=250,280,100,40 rows=2 cols=3\n"
    "  'pict' id='Pict' frame=360,10,40,40\n"
    "  'pbut' id='OK  ' frame=360,250,60,20 text=\"OK\" message=1\n"
    "}\n";

class Controls : public QtWindowsTest {
protected:
    // The answer settings are static and shared with other tests, so they are set before the
    // dialog exists. Prepared answers are made optional because the dialog test calls DoDialog
    // mostly without one. A failed assertion here keeps the test body from running with a null
    // window.
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(false);
        window = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(kControls));
        ASSERT_NE(window, nullptr);
        window->Show();
        window->Select();
    }
    void TearDown() override
    {
        // The base class tears down first; then the static dialog settings go back to requiring
        // answers, since they outlive this fixture.
        QtWindowsTest::TearDown();
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(true);
    }
    // A missing pane or a wrong class records a failure but still returns null, and callers use
    // the result at once, so ask for IDs that the layout holds.
    template <class T>
    T* Find(PaneIDT id)
    {
        auto* pane = dynamic_cast<T*>(window->FindPaneByID(id));
        // Spells the ID out from its high byte down, so a failure on 'Bevl' reads "Bevl" and not a
        // number.
        EXPECT_NE(pane, nullptr) << std::string{char(id >> 24), char(id >> 16), char(id >> 8), char(id)};
        return pane;
    }
    // One key as a person types it: queued, then dispatched to the target.
    void Type(UInt8 ch, EventModifiers mods = 0)
    {
        // Value-initialised, so the position and time are zero and the message holds the character
        // code alone, without a key code.
        EventRecord key{};
        key.what = keyDown;
        key.message = ch;
        key.modifiers = mods;
        EventPumpService::Get().Post(key);
        // Dispatching right after posting lets a test check the effect as soon as Type returns.
        // This counts on no earlier event waiting in the queue.
        LEventDispatcher::ProcessNextEvent(0);
    }
    LWindow* window = nullptr;
};

TEST_F(Controls, LayoutBuildsEveryControlFoundByIDWithItsClass)
{
    const struct {
        PaneIDT id;
        ClassIDT classID;
    } panes[] = {
        {'Bevl', 'bbut'}, {'RadA', 'rbut'}, {'RGrp', 'rgpv'}, {'Grp2', 'radg'}, {'Numb', 'edit'},
        {'Name', 'bref'}, {'Stat', 'stxt'}, {'GBox', 'tgbx'}, {'InBx', 'cbox'}, {'Popu', 'popm'},
        {'Tri ', 'dtri'}, {'Tabs', 'tabs'}, {'Pnls', 'mpvw'}, {'P2Cp', 'capt'}, {'Scrl', 'scrl'},
        {'Imag', 'view'}, {'List', 'lbox'}, {'Text', 'txtv'}, {'Tabl', 'tabv'}, {'Pict', 'pict'},
    };
    for (const auto& p : panes) {
        LPane* pane = window->FindPaneByID(p.id);
        ASSERT_NE(pane, nullptr) << p.id;
        EXPECT_EQ(pane->GetClassID(), p.classID) << p.id;
        // The 'radg' group is exempt: it is declared without a frame and just links the radio
        // buttons it names.
        if (p.classID != 'radg') {
            EXPECT_NE(pane->GetWidget(), nullptr) << p.id;
        }
    }
    // Initial values and texts from the layout.
    EXPECT_EQ(Find<LBevelButton>('Bevl')->GetCurrentMenuItem(), 1);
    // Menu items count from 1 and are split at CR in the layout, so item 3 of "Red\rGreen\rBlue"
    // is "Blue".
    EXPECT_EQ(Find<LBevelButton>('Bevl')->GetMenuItemText(3), "Blue");
    EXPECT_EQ(Find<LStdPopupMenu>('Popu')->GetValue(), 2);
    EXPECT_EQ(Find<LStdPopupMenu>('Popu')->CountMenuItems(), 3);
    // The two groups are independent: RadA is on in RGrp while RadC is on in Grp2.
    EXPECT_EQ(Find<LRadioGroupView>('RGrp')->GetCurrentRadioID(), static_cast<PaneIDT>('RadA'));
    EXPECT_EQ(Find<LRadioGroup>('Grp2')->GetCurrentRadioID(), static_cast<PaneIDT>('RadC'));
    EXPECT_EQ(Find<LEditField>('Numb')->GetValue(), 12);
    EXPECT_EQ(Find<LTextEditView>('Text')->GetText(), "one\rtwo");  // LF in, CR kept
    EXPECT_EQ(Find<LMultiPanelView>('Pnls')->GetCurrentIndex(), 1);
    EXPECT_TRUE(Find<LView>('Pan1')->IsVisible());
    EXPECT_FALSE(Find<LView>('Pan2')->IsVisible());
    // The layout's first target has the keys.
    EXPECT_EQ(LCommander::GetTarget(), Find<LEditField>('Numb'));
}

TEST_F(Controls, ControlsBroadcastTheirMessages)
{
    // Both buttons of each radio pair are heard, so the one going off is logged along with the one
    // going on.
    ControlMessageLog log;
    for (PaneIDT id : {'Bevl', 'Togl', 'RadA', 'RadB', 'RadC', 'RadD', 'Popu', 'Tri ', 'Tabs', 'List', 'InBx'})
        Find<LControl>(id)->AddListener(&log);
    // A push of the bevel button itself sends 0, while choosing from its menu sends the item
    // number, here 3.
    Find<LControl>('Bevl')->SimulateHotSpotClick(kControlButtonPart);
    Find<LBevelButton>('Bevl')->SetCurrentMenuItem(3);
    Find<LBevelButton>('Bevl')->SetCurrentMenuItem(9);  // no such item: nothing
    Find<LControl>('Togl')->SimulateHotSpotClick(kControlButtonPart);
    // The group turns the old button off before the new one reports, hence RadA with 0 and then
    // RadB with 1.
    Find<LControl>('RadB')->SimulateHotSpotClick(kControlRadioButtonPart);
    Find<LControl>('RadB')->SimulateHotSpotClick(kControlRadioButtonPart);  // already on
    Find<LControl>('RadD')->SimulateHotSpotClick(kControlRadioButtonPart);
    Find<LControl>('Popu')->SetValue(3);
    Find<LControl>('Tri ')->SimulateHotSpotClick(kControlButtonPart);
    Find<LControl>('Tabs')->SetValue(2);
    Find<LListBox>('List')->SelectRow(2);
    // A double click on row 3 first moves the selection there, which sends 'List' with 3, and then
    // sends the layout's doubleclick message 77 with the same row.
    Find<LListBox>('List')->SimulateDoubleClick(3);
    // Twelve calls give thirteen messages: two calls are silent, while the two radio changes and
    // the double click send two each.
    EXPECT_EQ(log.heard, (ControlHeard{{'Bevl', 0}, {'Bevl', 3}, {'Togl', 1}, {'RadA', 0}, {'RadB', 1},
                                {'RadC', 0}, {'RadD', 1}, {'Popu', 3}, {'Tri ', 1}, {'Tabs', 2},
                                {'List', 2}, {'List', 3}, {77, 3}}));
    EXPECT_EQ(Find<LRadioGroupView>('RGrp')->GetCurrentRadioID(), static_cast<PaneIDT>('RadB'));
    EXPECT_EQ(Find<LRadioGroup>('Grp2')->GetCurrentRadioID(), static_cast<PaneIDT>('RadD'));
    EXPECT_EQ(Find<LMultiPanelView>('Pnls')->GetCurrentIndex(), 2);  // the tabs chose the panel
    EXPECT_FALSE(Find<LView>('Pan1')->IsVisible());
    EXPECT_TRUE(Find<LView>('Pan2')->IsVisible());
    Str255 text;
    Find<LStdPopupMenu>('Popu')->GetDescriptor(text);
    // A Str255 keeps its length in byte 0 and its characters from byte 1 on.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Three");

    // Real clicks on the widgets, delivered by a full pass.
    log.heard.clear();
    // These clicks start from the state left above: Togl and the triangle go from 1 back to 0,
    // RadA takes over from RadB, and the check box goes from 0 to 1.
    for (PaneIDT id : {'Togl', 'RadA', 'Tri ', 'InBx'}) ASSERT_TRUE(InjectWidgetClick(Find<LPane>(id)));
    EventPumpService::Get().Pump(kEventPassFull);
    EXPECT_EQ(log.heard, (ControlHeard{{'Togl', 0}, {'RadB', 0}, {'RadA', 1}, {'Tri ', 0}, {'InBx', 1}}));

    // A disabled control says nothing.
    log.heard.clear();
    // The triangle stands at 0 here, so an enabled one would have sent 1.
    Find<LControl>('Tri ')->Disable();
    Find<LControl>('Tri ')->SimulateHotSpotClick(kControlButtonPart);
    EXPECT_TRUE(log.heard.empty());
}

TEST_F(Controls, GroupsForgetControlsThatGoAway)
{
    auto* group = Find<LRadioGroup>('Grp2');
    // Deleting the pane directly must also take it out of the group's list; otherwise the group
    // would go on pointing at a destroyed button.
    delete Find<LPane>('RadC');  // the button that was on
    EXPECT_EQ(group->GetCurrentRadioID(), PaneIDT_Undefined);
    EXPECT_EQ(group->GetRadios().size(), 1u);
    // With no button on, a click still makes RadD current, so the group goes on working with the
    // one that is left.
    Find<LControl>('RadD')->SimulateHotSpotClick(kControlRadioButtonPart);
    EXPECT_EQ(group->GetCurrentRadioID(), static_cast<PaneIDT>('RadD'));
    // The panels stay where they are when their controller goes.
    delete Find<LPane>('Tabs');
    EXPECT_EQ(Find<LMultiPanelView>('Pnls')->GetCurrentIndex(), 1);
    // Without the tabs, the panels can still be switched by a direct call.
    Find<LMultiPanelView>('Pnls')->SwitchToPanel(2);
    EXPECT_TRUE(Find<LView>('Pan2')->IsVisible());
}

TEST_F(Controls, ScrollerMovesItsViewByTheBarsInUnits)
{
    // The scroller is 120 by 80 and the view inside it 105 by 65, which leaves a strip of 15 for
    // each bar. Bar values count scroll units of 10 pixels, not pixels.
    auto* scroller = Find<LScroller>('Scrl');
    auto* image = Find<LView>('Imag');
    ASSERT_EQ(scroller->GetScrollingView(), image);
    LScrollBar* v = scroller->GetVerticalBar();
    LScrollBar* h = scroller->GetHorizontalBar();
    ASSERT_TRUE(v && h);
    EXPECT_FALSE(v->IsHorizontal());
    EXPECT_TRUE(h->IsHorizontal());
    // (300 - 65) / 10 rounds up to 24; (400 - 105) / 10 to 30.
    EXPECT_EQ(v->GetMaxValue(), 24);
    EXPECT_EQ(h->GetMaxValue(), 30);
    // Five units of 10 pixels put the image at 50.
    v->SetValue(5);
    // Thirty units would be 300 pixels, past the furthest position of 400 - 105 = 295. The bar's
    // maximum is rounded up so that its last step reaches the edge.
    h->SetValue(30);
    SPoint32 pos;
    image->GetScrollPosition(pos);
    EXPECT_EQ(pos.v, 50);
    EXPECT_EQ(pos.h, 295);  // pinned: the image's right edge at the frame's
    // The view scrolled from elsewhere: the bars follow when adjusted.
    image->ScrollImageTo(0, 0, false);
    // The bars are brought into line by this call: it reads the view's position back into them and
    // works out their ranges again from the image size.
    scroller->AdjustScrollBars();
    EXPECT_EQ(v->GetValue(), 0);
    // The image now has the size of the frame, so the range is (65 - 65) / 10 = 0.
    image->ResizeImageTo(105, 65, false);  // fits: nothing to scroll
    scroller->AdjustScrollBars();
    EXPECT_EQ(v->GetMaxValue(), 0);
}

TEST_F(Controls, EditFieldsTakeKeysThroughTheirFilters)
{
    auto* numb = Find<LEditField>('Numb');
    ASSERT_TRUE(numb->IsTarget());
    // Caret at the end of "12"; four characters at most; digits only.
    for (UInt8 ch : {'3', 'x', '4', '5'}) Type(ch);
    // The 3 and the 4 go in, the x is refused by the integer filter, and the 5 would be a fifth
    // character.
    EXPECT_EQ(numb->GetText(), "1234");
    // Backspace leaves "123" and the left key puts the caret before the 3, so the 0 lands between
    // 2 and 3.
    Type(0x08);        // backspace
    Type(0x1C);        // left
    Type('0');
    EXPECT_EQ(numb->GetText(), "1203");
    EXPECT_EQ(numb->GetValue(), 1203);
    numb->SelectAll();
    Type('9');         // replaces the selection
    EXPECT_EQ(numb->GetText(), "9");
    // Setting a value from code does not go through the key filter, which refuses a typed minus
    // sign.
    numb->SetValue(-42);
    EXPECT_EQ(numb->GetText(), "-42");

    // Return passes up to the dialog, which clicks its default button.
    ControlMessageLog log;
    Find<LControl>('OK  ')->AddListener(&log);
    Type(0x0D);
    // The message is the 1 given to the OK button in the layout, not its ID, and a push button
    // sends the value 0.
    EXPECT_EQ(log.heard, (ControlHeard{{1, 0}}));
    EXPECT_EQ(numb->GetText(), "-42");

    // A field that broadcasts each change made by the person, not by code.
    auto* name = Find<LBroadcasterEditField>('Name');
    // This field sends itself as the parameter, so the pointer is kept as it came and not read as
    // a number.
    struct FieldLog : LListener {
        std::vector<std::pair<MessageT, void*>> heard;
        void ListenToMessage(MessageT m, void* p) override { heard.emplace_back(m, p); }
    } fieldLog;
    name->AddListener(&fieldLog);
    ASSERT_TRUE(LCommander::SwitchTarget(name));
    Type('d');
    Type(0x1D);  // a cursor key changes no text
    name->SetText("set");
    // Of the three actions, typing d is the one that counts: the cursor key changes nothing and
    // SetText comes from code.
    ASSERT_EQ(fieldLog.heard.size(), 1u);
    EXPECT_EQ(fieldLog.heard[0].first, static_cast<MessageT>('Name'));
    EXPECT_EQ(fieldLog.heard[0].second, static_cast<void*>(name));

    // A real key press for the window goes down the same way.
    name->SetSelection(3, 3);
    // The widget event takes two steps: the pump's pass turns it into a queued key event, and
    // ProcessNextEvent then hands that to the target.
    ASSERT_TRUE(InjectKeyPress(window, 's', 0));
    EventPumpService::Get().Pump(kEventPassFull);
    LEventDispatcher::ProcessNextEvent(0);
    EXPECT_EQ(name->GetText(), "sets");
}

TEST_F(Controls, TabMovesTheTargetAroundItsGroup)
{
    // F2 is the target from the start, and F3 after it is disabled, so the first Tab already has
    // something to skip. F4 is a multi-line text view, which shows that Tab moves on from it as
    // well.
    auto* form = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
        "PPob 2\n'wind' title=\"Form\" target='F2  ' {\n"
        "  'tabg' frame=0,0,300,120 {\n"
        "    'edit' id='F1  ' frame=10,10,100,20 text=\"one\"\n"
        "    'edit' id='F2  ' frame=10,35,100,20 text=\"two\"\n"
        "    'edit' id='F3  ' frame=10,60,100,20 enabled=0\n"
        "    'txtv' id='F4  ' frame=120,10,100,60 text=\"four\"\n"
        "  }\n"
        "}\n"));
    ASSERT_NE(form, nullptr);
    form->Show();
    form->Select();
    ASSERT_TRUE(form->FindPaneByID('F2  ') != nullptr);
    // The pane is cast across to LCommander because the target is a commander, and pointers to
    // different bases of one object need that cast to be compared.
    EXPECT_EQ(LCommander::GetTarget(), dynamic_cast<LCommander*>(form->FindPaneByID('F2  ')));
    const struct {
        EventModifiers mods;
        PaneIDT target;
    } steps[] = {
        {0, 'F4  '},         // the disabled field is skipped
        {0, 'F1  '},         // round the end
        {shiftKey, 'F4  '},  // backward
        {shiftKey, 'F2  '},
    };
    // Each step starts from the target the one before it left: F2, F4, F1, F4 and back to F2.
    for (const auto& s : steps) {
        Type(0x09, s.mods);
        EXPECT_EQ(LCommander::GetTarget(), dynamic_cast<LCommander*>(form->FindPaneByID(s.target))) << s.target;
    }
    // The field reached by Tab has its text selected: typing replaces it.
    Type('x');
    EXPECT_EQ(dynamic_cast<LEditField*>(form->FindPaneByID('F2  '))->GetText(), "x");
}

// The filters judge an event record alone, so these cases need no window or target. A passed-up
// key goes on to the field's superiors, as Return does to reach the default button, while a
// rejected one is refused by the field.
TEST(KeyFilters, JudgeEachKey)
{
    auto key = [](UInt8 ch, EventModifiers mods = 0) {
        EventRecord e{};
        e.what = keyDown;
        e.message = ch;
        e.modifiers = mods;
        return e;
    };
    const struct {
        TEKeyFilterFunc filter;
        UInt8 ch;
        EventModifiers mods;
        // The answer depends on the filter as much as on the key: Return is passed up by
        // PrintingCharField but is input for PrintingCharAndCRField, and a minus is input for
        // NegativeIntegerField alone of the two integer filters.
        EKeyStatus status;
    } cases[] = {
        {&UKeyFilters::PrintingCharField, 'a', 0, keyStatus_Input},
        {&UKeyFilters::PrintingCharField, 0x8E, 0, keyStatus_Input},  // Mac Roman é
        {&UKeyFilters::PrintingCharField, 'a', cmdKey, keyStatus_PassUp},
        {&UKeyFilters::PrintingCharField, 0x0D, 0, keyStatus_PassUp},
        {&UKeyFilters::PrintingCharField, 0x09, 0, keyStatus_PassUp},
        {&UKeyFilters::PrintingCharField, 0x08, 0, keyStatus_TEDelete},
        {&UKeyFilters::PrintingCharField, 0x7F, 0, keyStatus_ExtraEdit},
        {&UKeyFilters::PrintingCharField, 0x1E, 0, keyStatus_TECursor},
        {&UKeyFilters::IntegerField, '7', 0, keyStatus_Input},
        {&UKeyFilters::IntegerField, '-', 0, keyStatus_Reject},
        {&UKeyFilters::IntegerField, '.', 0, keyStatus_Reject},
        {&UKeyFilters::IntegerField, 0x08, 0, keyStatus_TEDelete},
        {&UKeyFilters::NegativeIntegerField, '-', 0, keyStatus_Input},
        {&UKeyFilters::NegativeIntegerField, 'e', 0, keyStatus_Reject},
        {&UKeyFilters::AlphaNumericField, 'Z', 0, keyStatus_Input},
        {&UKeyFilters::AlphaNumericField, ' ', 0, keyStatus_Reject},
        {&UKeyFilters::PrintingCharAndCRField, 0x0D, 0, keyStatus_Input},
        {&UKeyFilters::PrintingCharAndCRField, 0x1B, 0, keyStatus_PassUp},
    };
    // The cast prints the character code as a number; a UInt8 would be printed as a character,
    // unreadable for control keys.
    for (const auto& c : cases) EXPECT_EQ(c.filter(key(c.ch, c.mods)), c.status) << int(c.ch);
    EXPECT_EQ(UKeyFilters::FilterByName("integer"), &UKeyFilters::IntegerField);
    // An unknown name gives null, not some default filter, which lets the layout reader tell a
    // wrong name.
    EXPECT_EQ(UKeyFilters::FilterByName("nonsense"), nullptr);
}

TEST_F(Controls, UnknownKeyFilterInALayoutIsRefused)
{
    try {
        // Reading must throw, so the delete and the failure after it are reached just when it does
        // not; the delete then frees what was built.
        delete UReanimator::ReadObjectsFromText("PPob 1\n'wind' { 'edit' id='E' filter=hex }");
        ADD_FAILURE();
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), paramErr);
    }
}

TEST_F(Controls, TextViewKeepsCRLineEndsAndMovesByLines)
{
    auto* text = Find<LTextEditView>('Text');
    // A lone LF and a CR LF pair each become a single CR, so the stored text is 11 characters
    // long.
    text->SetText("abc\ndefg\r\nhi");
    EXPECT_EQ(text->GetText(), "abc\rdefg\rhi");
    // An LF followed by a CR is two line ends, unlike CR LF, which is one: "b\n\rc" becomes
    // "b\r\rc".
    EXPECT_EQ(NormalizeLineEndsToCR("a\r\n\r\nb\n\rc"), "a\r\rb\r\rc");
    ASSERT_TRUE(LCommander::SwitchTarget(text));
    // Up and down keep the column, or end at a shorter line's end.
    const struct {
        // Offsets into "abc\rdefg\rhi": the lines start at 0, 4 and 9, the CRs are at 3 and 8, and
        // the end is 11. Down from 2 keeps column 2 and gives 4 + 2 = 6; up from 8, column 4,
        // stops at 3, the end of "abc". Up on the first line goes to 0 and down on the last line
        // to 11.
        SInt32 from;
        UInt8 key;
        SInt32 to;
    } moves[] = {
        {2, 0x1F, 6}, {6, 0x1F, 11}, {11, 0x1E, 6}, {8, 0x1E, 3}, {1, 0x1E, 0}, {10, 0x1F, 11},
        {4, 0x1C, 3}, {3, 0x1D, 4}, {5, 0x01, 0}, {5, 0x04, 11},
    };
    for (const auto& m : moves) {
        text->SetSelection(m.from, m.from);
        Type(m.key);
        SInt32 s = 0, e = 0;
        // Both ends are checked, since a move must leave a bare caret and not a selected range.
        text->GetSelection(s, e);
        EXPECT_EQ(s, m.to) << m.from << " key " << int(m.key);
        EXPECT_EQ(e, m.to);
    }
    // Return is a line break, stored as CR.
    text->SetSelection(3, 3);
    // Unlike the single-line field, which passes Return up, the text view takes it. The caret then
    // stands on the new empty line, where the exclamation mark goes.
    Type(0x0D);
    Type('!');
    EXPECT_EQ(text->GetText(), "abc\r!\rdefg\rhi");
    // Read-only text keeps its bytes.
    text->SetEditable(false);
    Type('x');
    Type(0x08);
    EXPECT_EQ(text->GetText(), "abc\r!\rdefg\rhi");
}

TEST_F(Controls, TableCellsAndSelection)
{
    auto* table = Find<LTextTableView>('Tabl');
    UInt32 rows = 0, cols = 0;
    table->GetTableSize(rows, cols);
    EXPECT_EQ(rows, 2u);
    EXPECT_EQ(cols, 3u);
    // Cells are given as row, then column, both counted from 1.
    table->SetCellData({2, 3}, "x");
    table->SetCellData({3, 1}, "outside");  // nothing
    // The arguments are the number of rows and the row to insert after, with 0 for the top. Cell
    // {2, 3} moves to {3, 3}.
    table->InsertRows(1, 0);                 // a row before the first
    EXPECT_EQ(table->GetCellData({3, 3}), "x");
    // One column goes in after column 1, so column 3 becomes 4 and the new column 2 is empty.
    table->InsertCols(1, 1);
    EXPECT_EQ(table->GetCellData({3, 4}), "x");
    EXPECT_EQ(table->GetCellData({3, 2}), "");
    ControlMessageLog log;
    table->AddListener(&log);
    table->SelectCell({3, 4});
    table->SelectCell({3, 4});  // no change
    EXPECT_EQ(log.heard, (ControlHeard{{'Tabl', 3}}));  // the cell's row comes first
    // Removing a row above the selection moves the selected cell up with its data, from row 3 to
    // row 2.
    table->RemoveRows(1, 1);
    EXPECT_EQ(table->GetSelectedCell(), (STableCell{2, 4}));
    table->RemoveAllRows();
    // {0, 0} stands for no selection, which works because real cells count from 1.
    EXPECT_EQ(table->GetSelectedCell(), (STableCell{0, 0}));
    EXPECT_FALSE(table->IsValidCell({1, 1}));
}

TEST_F(Controls, ListRowsKeepTheSelectionOnItsRow)
{
    auto* list = Find<LListBox>('List');
    list->SelectRow(2);
    // The new row goes in at position 1 and pushes "b" from row 2 to row 3; the selection goes
    // with it.
    list->AddRow("first", 1);
    EXPECT_EQ(list->GetSelectedRow(), 3);
    EXPECT_EQ(list->GetRowText(3), "b");
    list->RemoveRow(1);
    EXPECT_EQ(list->GetSelectedRow(), 2);
    // Removing the selected row itself clears the selection to 0 and does not pass it to the row
    // that moves up.
    list->RemoveRow(2);
    EXPECT_EQ(list->GetSelectedRow(), 0);
    // Without a position the row is added at the end.
    list->AddRow("end");
    EXPECT_EQ(list->GetRowText(list->CountRows()), "end");
}

// A list of several selected rows keeps each selection on its row as rows
// come and go; a single-selection list has its value's row alone.
TEST_F(Controls, SeveralSelectedRowsStayOnTheirRows)
{
    auto* list = Find<LListBox>('List');
    list->SelectRow(2);
    EXPECT_EQ(list->GetSelectedRows(), (std::vector<SInt32>{2}));
    // Switching to multiple selection starts with nothing selected; the single selection on row 2
    // is not carried over.
    list->SetAllowsMultipleRows(true);
    EXPECT_TRUE(list->GetSelectedRows().empty());
    list->SetRowSelected(1, true);
    list->SetRowSelected(3, true);
    list->AddRow("first", 1);
    EXPECT_EQ(list->GetSelectedRows(), (std::vector<SInt32>{2, 4}));
    // Row 2 is selected and goes away with its mark, while the other selected row moves from 4 to
    // 3.
    list->RemoveRow(2);
    EXPECT_EQ(list->GetSelectedRows(), (std::vector<SInt32>{3}));
    list->SetRowSelected(3, false);
    list->SetRowSelected(99, true);   // outside: nothing
    EXPECT_TRUE(list->GetSelectedRows().empty());
    list->SetRowSelected(1, true);
    // Row 1 is selected when the list is emptied, so the check shows that a later row 1 does not
    // inherit the old mark.
    list->RemoveAllRows();
    list->AddRow("again");
    EXPECT_FALSE(list->IsRowSelected(1));
}

TEST_F(Controls, DialogHandlerReturnsTheControlsMessages)
{
    StDialogHandler handler(window, nullptr);
    PostClickAt(Find<LPane>('Togl'));
    // The press gives the control's message, and the release needs a DoDialog call of its own,
    // which returns msg_Nothing.
    EXPECT_EQ(handler.DoDialog(), static_cast<MessageT>('Togl'));
    EXPECT_EQ(handler.DoDialog(), msg_Nothing);  // the mouse-up
    PostClickAt(Find<LPane>('RadD'));
    // The new button's message is returned, although the button going off broadcasts before it.
    EXPECT_EQ(handler.DoDialog(), static_cast<MessageT>('RadD'));
    EXPECT_EQ(handler.DoDialog(), msg_Nothing);
    PostClickAt(Find<LPane>('OK  '));
    EXPECT_EQ(handler.DoDialog(), 1);
    // A prepared answer works the pop-up.
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        // The answer itself returns msg_Nothing; what DoDialog returns comes from the pop-up's
        // broadcast. The value must change for that, here from 2 to 1.
        dynamic_cast<LControl*>(d.FindPaneByID('Popu'))->SetValue(1);
        return msg_Nothing;
    });
    EXPECT_EQ(handler.DoDialog(), static_cast<MessageT>('Popu'));
}

TEST_F(Controls, PictureDrawsItsPictureScaledToTheFrame)
{
    // A 10x10 picture: red left half.
    GWorldPtr world = nullptr;
    Rect bounds = {0, 0, 10, 10};
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    // The current port and device are saved and put back before the offscreen world is disposed
    // of, so that drawing is not left aimed at freed memory.
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(world, nullptr);
    OpenCPicParams params{bounds, 0x00480000, 0x00480000, -2, 0, 0};
    PicHandle pic = OpenCPicture(&params);
    RGBColor red = {0xFFFF, 0, 0};
    RGBForeColor(&red);
    // A Rect lists top, left, bottom, right, so this covers x from 0 to 5, the left half.
    Rect left = {0, 0, 10, 5};
    PaintRect(&left);
    ClosePicture();
    SetGWorld(savedPort, savedDevice);
    DisposeGWorld(world);
    ASSERT_NE(pic, nullptr);
    // The bytes are copied out while the handle is still valid; KillPicture frees it next.
    std::string bytes(reinterpret_cast<const char*>(*pic), static_cast<size_t>(GetHandleSize(reinterpret_cast<Handle>(pic))));
    KillPicture(pic);

    auto* picture = Find<LPicture>('Pict');
    picture->SetPictureData(bytes);
    std::vector<UInt32> px;
    SInt32 w = 0, h = 0;
    ASSERT_TRUE(window->GrabPixels(px, w, h));
    // Pixels are stored row by row, w to a row, and the mask drops the top byte so that just red,
    // green and blue are compared. The pixels and width are captured by reference, so it reads the
    // latest grab.
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * w + x] & 0xFFFFFF; };
    // The pane lies at (360,10), 40x40: red over its left 20 pixels.
    EXPECT_EQ(at(362, 30), 0xFF0000u);
    // Scaled by 4, the red half is 5 * 4 = 20 wide and ends at x = 380. The samples at 378 and 382
    // stand two pixels either side of that edge.
    EXPECT_EQ(at(378, 30), 0xFF0000u);
    EXPECT_NE(at(382, 30), 0xFF0000u);

    // Garbage draws nothing and throws nothing.
    picture->SetPictureData(std::string(40, '\xFF'));
    EXPECT_TRUE(window->GrabPixels(px, w, h));

    auto dir = ScreenshotDir();
    // The good picture goes back in after the garbage, so the screenshot shows it.
    picture->SetPictureData(bytes);
    EXPECT_TRUE(window->WriteImagePNG((dir / "controls-window.png").string().c_str()));
}

// Where a control's menu pops up, as the menu tracker is asked.
class PopUpCornerTracker : public IMenuTracker {
public:
    SInt16 TrackPopUp(MenuRef, Point inGlobalTopLeft, SInt16) override
    {
        at = inGlobalTopLeft;
        ++shown;
        // Zero reports that no item was chosen, since items count from 1.
        return 0;
    }
    Point at{-1, -1};
    int shown = 0;
};

// A control's menu opens at the control's own corner, also when the control
// stands in a view that is not at the window's corner (local points are the
// superview's: the local origin is not the control's place).
TEST_F(Controls, MenusOfPopUpControlsOpenAtTheControl)
{
    // The outer view stands at (20,30), so the bevel button's corner in the window is (30,180) and
    // not the (10,150) of its frame. A menu placed by the frame alone would miss by that offset.
    const char* layout =
        "PPob 2\n"
        "'dlog' title=\"Pop-ups\" bounds=100,100,420,320 {\n"
        "  'view' frame=20,30,300,200 {\n"
        "    'bbut' id='Bevl' frame=10,150,80,22 text=\"75%\" items=\"50%\\r75%\" item=2\n"
        "    'popm' id='Popu' frame=100,150,120,20 items=\"One\\rTwo\" value=1\n"
        "  }\n"
        "}\n";
    std::unique_ptr<LWindow> popUps(dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(layout)));
    ASSERT_NE(popUps, nullptr);
    popUps->Show();
    PopUpCornerTracker tracker;
    // Install hands back the tracker it replaces. That one is reinstalled at the end because this
    // tracker is a local object and dies with the test.
    IMenuTracker* before = MenuTrackerService::Install(&tracker);
    for (PaneIDT id : {PaneIDT('Bevl'), PaneIDT('Popu')}) {
        SCOPED_TRACE((std::string{char(id >> 24), char(id >> 16), char(id >> 8), char(id)}));
        auto* control = dynamic_cast<LControl*>(popUps->FindPaneByID(id));
        ASSERT_NE(control, nullptr);
        Rect frame{};
        control->CalcPortFrameRect(frame);
        // A Point lists v before h, so top comes first.
        Point corner{frame.top, frame.left};
        control->PortToGlobalPoint(corner);
        // The count is taken before tracking, so the check is that this control opened exactly one
        // menu.
        const int shown = tracker.shown;
        // The hot spot is tracked directly with the point (0,0), which is not the corner expected,
        // so the menu's place must come from the control and not from the click.
        control->TrackHotSpot(kControlButtonPart, Point{0, 0}, 0);
        EXPECT_EQ(tracker.shown, shown + 1) << "no menu popped up";
        EXPECT_EQ(tracker.at.h, corner.h);
        EXPECT_EQ(tracker.at.v, corner.v);
    }
    MenuTrackerService::Install(before);
}

}  // namespace
