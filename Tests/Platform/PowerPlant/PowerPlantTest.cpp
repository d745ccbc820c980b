/*
 * Tests the window framework from the bottom up: parsing layout text, pane geometry and states,
 * the commander chain and attachments, then windows, controls, dialogs and the application loop
 * over Qt. The early groups build their objects by hand and need no window. The Qt group reads
 * windows from layout text or PPob resources, feeds them queued events, injected widget input or
 * prepared answers, and looks at the messages, answers or pixels that come out. The kind of event
 * pass decides how far input gets, so the order of passes and checks matters. Layouts give left,
 * top, width, height, while Rect is top, left, bottom, right and Point is v, h.
 */
#include "Platform/Framework/LException.h"
#include "Platform/Framework/LListener.h"
#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LApplication.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LLayout.h"
#include "Platform/PowerPlant/LProgressBar.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/PowerPlant/UReanimator.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Tests/Support/FrameworkWindowsTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// Turns a thrown LException into its error code so that failures can be compared like results;
// noErr means that nothing was thrown. Exceptions of other types pass through and fail the test.
OSErr CodeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const LException& e) {
        return static_cast<OSErr>(e.GetErrorCode());
    }
    return noErr;
}

std::string Descriptor(const LPane* inPane)
{
    Str255 s;
    inPane->GetDescriptor(s);
    // The descriptor is a Pascal string: the first byte is the length and the text follows without
    // a closing zero, so "Hello" arrives as 5 and five letters.
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

struct PaneMessageLog : LListener {
    std::vector<std::pair<MessageT, SInt32>> heard;
    void ListenToMessage(MessageT inMessage, void* ioParam) override
    {
        // The parameter is taken to point at an SInt32, the control's value. A message sent
        // without one is logged as -999, so it cannot be mistaken for a value of 0.
        heard.emplace_back(inMessage, ioParam != nullptr ? *static_cast<SInt32*>(ioParam) : -999);
    }
};

// --- the layout text -----------------------------------------------------------------------

TEST(LayoutText, ParsesObjectsAttributesAndNesting)
{
    LLayoutFile f = ParseLayoutText(
        "PPob 42  # comment\n"
        "'wind' kind=dialog title=\"Caf\xC3\xA9 \\\"x\\\"\\r\" bounds=1,2,300,-4 {\n"
        "  'view' id='Body' frame=0x10,20,30,40 {\n"
        "     'pbut' id='Stop' message=7\n"
        "  }\n"
        "  'capt' id=12\n"
        "}\n");
    EXPECT_EQ(f.resID, 42);
    EXPECT_EQ(f.root.classID, static_cast<ClassIDT>('wind'));
    EXPECT_EQ(f.root.GetWord("kind"), "dialog");
    // The title is written in UTF-8, where é takes two bytes, and comes back as the single Mac
    // Roman byte 0x8E; the escapes for the quotes and the return are resolved as well.
    EXPECT_EQ(f.root.GetText("title"), std::string("Caf\x8E \"x\"\r"));  // Mac Roman é
    EXPECT_EQ(f.root.GetNumbers("bounds"), (std::vector<SInt32>{1, 2, 300, -4}));
    ASSERT_EQ(f.root.children.size(), 2u);
    const LLayoutObject& body = f.root.children[0];
    EXPECT_EQ(body.GetPaneID(), static_cast<PaneIDT>('Body'));
    EXPECT_EQ(body.GetNumbers("frame"), (std::vector<SInt32>{16, 20, 30, 40}));
    EXPECT_EQ(body.line, 3);
    ASSERT_EQ(body.children.size(), 1u);
    EXPECT_EQ(body.children[0].GetNumber("message", 0), 7);
    EXPECT_EQ(f.root.children[1].GetPaneID(), 12);
    // The second argument is what an absent attribute yields, so a missing number is no error
    // here.
    EXPECT_EQ(f.root.children[1].GetNumber("missing", -3), -3);
}

TEST(LayoutText, RefusesMalformedText)
{
    const char* bad[] = {
        "",                                   // no header
        "PPob\n'pane'",                       // no number
        "PPob 1\n",                           // no object
        "PPob 1\n'pane' 'pane'",              // two top objects
        "PPob 1\n'pan' id=1",                 // three-character code
        "PPob 1\n'pane' id",                  // attribute without value
        "PPob 1\n'pane' id=",                 // value missing
        "PPob 1\n'pane' text=\"open",         // unterminated text
        "PPob 1\n'pane' text=\"a\\q\"",       // unknown escape
        "PPob 1\n'view' {",                   // missing }
        "PPob 1\n'pane' id=1 id=2",           // attribute twice
        "PPob 1\n'pane' @",                   // stray character
    };
    for (const char* text : bad) EXPECT_EQ(CodeOf([&] { ParseLayoutText(text); }), paramErr) << text;
    // Parsing accepts these values because it checks the form of the text, not what an attribute
    // means. The error comes when a getter is asked to read "x" or "12abc" as a number.
    LLayoutFile f = ParseLayoutText("PPob 1\n'pane' frame=1,x,3,4 id=12abc");
    EXPECT_EQ(CodeOf([&] { f.root.GetNumbers("frame"); }), paramErr);
    EXPECT_EQ(CodeOf([&] { f.root.GetPaneID(); }), paramErr);
}

// --- panes and views (no window, no widgets) -------------------------------------------------

class PaneTree : public ::testing::Test {
protected:
    // root (port 0,0, 300x200) > outer view at 10,20 (200x100, image 400x400,
    // scrolled to 30,40) > inner view at 50,60 (100x80, image 100x300,
    // scrolled to 0,25) > leaf at 5,30 (20x10).
    void SetUp() override
    {
        SPaneInfo info;
        info.width = 300;
        info.height = 200;
        // SViewInfo holds the image size, the scroll position and the scroll unit, in that order.
        // The root has no superview to take its states from, so the three calls below turn it on;
        // otherwise the panes under it would stay latent.
        root = new LView(info, SViewInfo{{300, 200}, {0, 0}, {1, 1}, 0});
        root->Show();
        root->Enable();
        root->Activate();
        // Cleared once and then reused for the three panes below, so a field that is not set again
        // carries over from the pane before.
        info = SPaneInfo{};
        info.paneID = 'Outr';
        info.left = 10;
        info.top = 20;
        info.width = 200;
        info.height = 100;
        info.superView = root;
        // The scroll unit {8, 16} is what the auto-scroll test counts on: one step is 8 across and
        // 16 down.
        outer = new LView(info, SViewInfo{{400, 400}, {30, 40}, {8, 16}, 0});
        info.paneID = 'Innr';
        info.left = 50;
        info.top = 60;
        info.width = 100;
        info.height = 80;
        info.superView = outer;
        inner = new LView(info, SViewInfo{{100, 300}, {0, 25}, {1, 1}, 0});
        info.paneID = 'Leaf';
        info.left = 5;
        info.top = 30;
        info.width = 20;
        info.height = 10;
        info.superView = inner;
        info.userCon = 77;
        leaf = new LPane(info);
    }
    // The root owns the tree, so this one delete takes the views, the leaf and any pane a test has
    // added; the other pointers are dead after it.
    void TearDown() override { delete root; }

    // Takes h first, the way the tests speak of points, and swaps the two for Point, which stores
    // v first.
    static Point P(SInt16 h, SInt16 v) { return Point{v, h}; }
    LView* root = nullptr;
    LView* outer = nullptr;
    LView* inner = nullptr;
    LPane* leaf = nullptr;
};

TEST_F(PaneTree, FramesAndConversionsFollowScrolling)
{
    // outer image origin in port: (10-30, 20-40) = (-20,-20); inner frame at
    // (30,40), its image origin (30,15); leaf at (35,45).
    Rect r;
    leaf->CalcPortFrameRect(r);
    EXPECT_EQ(r, (Rect{45, 35, 55, 55}));
    leaf->CalcLocalFrameRect(r);  // the inner view's image
    EXPECT_EQ(r, (Rect{30, 5, 40, 25}));
    // For a view the frame is given in its own image: scrolled to (0, 25) and 100 by 80 in size,
    // it shows top 25 to bottom 105 and left 0 to right 100.
    inner->CalcLocalFrameRect(r);  // a view's own image: the scroll position
    EXPECT_EQ(r, (Rect{25, 0, 105, 100}));

    Point p = P(5, 30);
    leaf->LocalToPortPoint(p);
    EXPECT_EQ(p, P(35, 45));
    leaf->PortToLocalPoint(p);
    EXPECT_EQ(p, P(5, 30));
    SPoint32 img;
    // The outer image begins at (-20, -20) in the port, so (35, 45) becomes (55, 65); the call
    // after this one goes the same way back.
    outer->PortToImagePoint(P(35, 45), img);
    EXPECT_EQ(img.h, 55);
    EXPECT_EQ(img.v, 65);
    SPoint32 port;
    outer->ImageToPortPoint(SPoint32{55, 65}, port);
    EXPECT_EQ(port.h, 35);
    EXPECT_EQ(port.v, 45);
    EXPECT_EQ(leaf->GetUserCon(), 77);

    // Scrolling the outer view moves everything inside it the other way.
    outer->ScrollImageBy(10, -5, false);
    leaf->CalcPortFrameRect(r);
    // The leaf was at left 35, top 45. Scrolling by (10, -5) puts it at 35 - 10 = 25 and 45 + 5 =
    // 50.
    EXPECT_EQ(r, (Rect{50, 25, 60, 45}));
    EXPECT_EQ(outer->FindDeepSubPaneContaining(30, 55), leaf);
    EXPECT_EQ(root->FindDeepSubPaneContaining(30, 55), leaf);
    EXPECT_EQ(root->FindDeepSubPaneContaining(24, 55), inner);  // just left of the leaf
    // After the scroll the inner view begins at (20, 45), so (12, 22) is inside the outer frame
    // but left of and above the inner one.
    EXPECT_EQ(root->FindDeepSubPaneContaining(12, 22), outer);
    // Inside the root but outside its subpanes: the search does not return the view it was started
    // on.
    EXPECT_EQ(root->FindDeepSubPaneContaining(250, 150), nullptr);
    leaf->Hide();
    // A hidden pane is passed over and the point falls through to the view behind it.
    EXPECT_EQ(root->FindDeepSubPaneContaining(30, 55), inner);
}

TEST_F(PaneTree, PaneScrolledOutOfItsViewIsNotHit)
{
    // The leaf lies at port 35..55 x 45..55; scroll the inner view so the
    // leaf leaves the inner frame (port 30..130 x 40..120).
    inner->ScrollImageBy(0, 200, false);
    Rect r;
    leaf->CalcPortFrameRect(r);
    EXPECT_LT(r.bottom, 40);
    // The point is taken one pixel inside the leaf's own frame, so a search that looked at that
    // frame alone would find it; being outside the enclosing view must rule it out.
    Point pt = P(static_cast<SInt16>(r.left + 1), static_cast<SInt16>(r.top + 1));
    EXPECT_NE(root->FindDeepSubPaneContaining(pt.h, pt.v), leaf);
}

TEST_F(PaneTree, PinnedScrollingStaysInsideTheImage)
{
    struct Case {
        SInt32 dh, dv;
        bool moved;
        SInt32 h, v;
    } cases[] = {
        {1000, 0, true, 200, 40},    // image 400 - frame 200
        {0, 1000, true, 200, 300},   // image 400 - frame 100
        {5, 5, false, 200, 300},     // already at the far corner
        {-1000, -1000, true, 0, 0},
        {-1, 0, false, 0, 0},
        {7, 9, true, 7, 9},
    };
    // The rows build on one another, starting from (30, 40): a row begins where the last one left
    // the image. The result says whether the position changed, so pushing on at a limit gives
    // false although the call did its work.
    for (const Case& c : cases) {
        EXPECT_EQ(outer->ScrollPinnedImageBy(c.dh, c.dv, false), c.moved) << c.dh << "," << c.dv;
        SPoint32 pos;
        outer->GetScrollPosition(pos);
        EXPECT_EQ(pos.h, c.h);
        EXPECT_EQ(pos.v, c.v);
    }
    // An image narrower than its frame does not scroll sideways at all.
    EXPECT_FALSE(inner->ScrollPinnedImageBy(5, 0, false));
    // Auto-scrolling goes one unit toward a point beyond the frame.
    outer->ScrollImageTo(40, 40, false);
    Rect frame;
    outer->CalcLocalFrameRect(frame);
    // At scroll (40, 40) the frame spans 40 to 240 across and starts at 40 down, so the point is
    // (243, 39). Being 3 and 1 beyond the edge still moves a whole unit: 40 + 8 = 48 and 40 - 16 =
    // 24.
    EXPECT_TRUE(outer->AutoScrollImage(P(static_cast<SInt16>(frame.right + 3), static_cast<SInt16>(frame.top - 1))));
    SPoint32 pos;
    outer->GetScrollPosition(pos);
    EXPECT_EQ(pos.h, 48);
    EXPECT_EQ(pos.v, 24);
}

TEST_F(PaneTree, FindPaneByIDSearchesTheWholeTree)
{
    EXPECT_EQ(root->FindPaneByID('Leaf'), leaf);
    EXPECT_EQ(root->FindPaneByID('Innr'), inner);
    // The search runs downward from the view asked, so a view does not find the one that holds it.
    EXPECT_EQ(inner->FindPaneByID('Outr'), nullptr);
    EXPECT_EQ(root->FindPaneByID('none'), nullptr);
}

TEST_F(PaneTree, StatesBecomeLatentUnderAHiddenOrDisabledView)
{
    EXPECT_TRUE(leaf->IsVisible());
    EXPECT_TRUE(leaf->IsActive());
    outer->Hide();
    EXPECT_FALSE(leaf->IsVisible());
    // Latent means on by its own setting but held off by a view above; the outer view, hidden
    // directly, is Off instead.
    EXPECT_EQ(leaf->GetVisibleState(), triState_Latent);
    EXPECT_EQ(outer->GetVisibleState(), triState_Off);
    // Hiding a latent pane changes its own setting to off, so showing the outer view brings back
    // the inner one but not the leaf.
    leaf->Hide();  // hidden on its own account now
    outer->Show();
    EXPECT_TRUE(inner->IsVisible());
    EXPECT_FALSE(leaf->IsVisible());
    leaf->Show();
    EXPECT_TRUE(leaf->IsVisible());

    outer->Disable();
    EXPECT_EQ(leaf->GetEnabledState(), triState_Latent);
    leaf->Enable();  // stays latent: its view is still off
    EXPECT_FALSE(leaf->IsEnabled());
    outer->Enable();
    EXPECT_TRUE(leaf->IsEnabled());

    root->Deactivate();
    EXPECT_FALSE(leaf->IsActive());
    root->Activate();
    EXPECT_TRUE(leaf->IsActive());
}

TEST_F(PaneTree, BindingsFollowTheSuperviewsSize)
{
    SPaneInfo info;
    info.superView = outer;
    info.left = 10;
    info.top = 10;
    info.width = 50;
    info.height = 20;
    // The order is left, top, right, bottom. Bound at left and right, the pane grows with the
    // outer view's 30 extra pixels, from 50 to 80 wide; its bottom is free, so the height stays
    // 20.
    info.bindings = {true, true, true, false};  // stretches sideways
    LPane* stretch = new LPane(info);
    // Bound at right and bottom alone, the pane keeps its size and moves by the whole change: from
    // (10, 10) to (40, 22).
    info.bindings = {false, false, true, true};  // rides the bottom-right corner
    LPane* corner = new LPane(info);
    outer->ResizeFrameBy(30, 12, false);
    SDimension16 size;
    stretch->GetFrameSize(size);
    EXPECT_EQ(size.width, 80);
    EXPECT_EQ(size.height, 20);
    SPoint32 tl;
    corner->GetFrameInSuperImage(tl, size);
    EXPECT_EQ(tl.h, 40);
    EXPECT_EQ(tl.v, 22);
    EXPECT_EQ(size.width, 50);
}

// --- commanders ------------------------------------------------------------------------------

struct ChainCmdr : LCommander {
    ChainCmdr(LCommander* super, CommandT handles) : LCommander(super), handled(handles) {}
    Boolean ObeyCommand(CommandT c, void* p) override
    {
        if (c == handled) {
            ++obeyed;
            return true;
        }
        return LCommander::ObeyCommand(c, p);
    }
    void FindCommandStatus(CommandT c, Boolean& en, Boolean& usesMark, UInt16& mark, Str255 name) override
    {
        if (c == handled) {
            en = true;
            usesMark = true;
            mark = checkMark;
            return;
        }
        LCommander::FindCommandStatus(c, en, usesMark, mark, name);
    }
    Boolean HandleKeyPress(const EventRecord& e) override
    {
        if ((e.message & charCodeMask) == static_cast<UInt32>(key)) {
            ++keys;
            return true;
        }
        return LCommander::HandleKeyPress(e);
    }
    // Asked before the target moves away; with letGo false the switch is refused.
    Boolean AllowDontBeTarget(LCommander*) override { return letGo; }
    void BeTarget() override { ++beTarget; }
    void DontBeTarget() override { ++dontBeTarget; }
    CommandT handled;
    char key = 0;
    bool letGo = true;
    int obeyed = 0, keys = 0, beTarget = 0, dontBeTarget = 0;
};

// The false tells the host not to carry on with the message once this attachment has run.
struct StopAttachment : LAttachment {
    explicit StopAttachment(MessageT m) : LAttachment(m, false) {}
    void ExecuteSelf(MessageT, void*) override { ++ran; }
    int ran = 0;
};

TEST(Commanders, CommandsAndKeysTravelUpTheChain)
{
    // Made with new because a commander deletes its sub-commanders. The chain is app, doc, field,
    // with other as a second branch under app.
    auto* app = new ChainCmdr(nullptr, 100);
    auto* doc = new ChainCmdr(app, 200);
    auto* field = new ChainCmdr(doc, 300);
    auto* other = new ChainCmdr(app, 400);
    app->key = 'a';
    field->key = 'f';
    ASSERT_TRUE(LCommander::SwitchTarget(field));
    EXPECT_TRUE(field->IsTarget());
    EXPECT_TRUE(app->IsOnDuty() && doc->IsOnDuty() && field->IsOnDuty());
    EXPECT_FALSE(other->IsOnDuty());

    LCommander* target = LCommander::GetTarget();
    EXPECT_TRUE(target->ProcessCommand(100));
    EXPECT_TRUE(target->ProcessCommand(200));
    EXPECT_FALSE(target->ProcessCommand(400));  // not on the chain
    EXPECT_EQ(app->obeyed, 1);
    EXPECT_EQ(doc->obeyed, 1);
    EXPECT_EQ(other->obeyed, 0);

    Boolean enabled = false, usesMark = false;
    UInt16 mark = 0;
    Str255 name = {0};
    target->ProcessCommandStatus(100, enabled, usesMark, mark, name);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(mark, checkMark);
    // Set to true first, so that the false checked below must have been written by the call.
    enabled = true;
    target->ProcessCommandStatus(999, enabled, usesMark, mark, name);
    EXPECT_FALSE(enabled);  // nobody knows it: disabled at the top

    EventRecord key{};
    key.what = keyDown;
    key.message = 'a';
    EXPECT_TRUE(target->ProcessKeyPress(key));
    key.message = 'z';
    EXPECT_FALSE(target->ProcessKeyPress(key));
    EXPECT_EQ(app->keys, 1);

    // An attachment on the document can stop a command before it is obeyed.
    auto* stop = new StopAttachment(100);
    doc->AddAttachment(stop);
    // The command counts as handled although nobody obeyed it: the count of app stays at 1 from
    // the earlier call.
    EXPECT_TRUE(target->ProcessCommand(100));
    EXPECT_EQ(stop->ran, 1);
    EXPECT_EQ(app->obeyed, 1);
    // The attachment is taken off before it is deleted, so that doc keeps no pointer to a dead
    // object.
    doc->RemoveAttachment(stop);
    delete stop;

    // Switching to a sibling takes the old branch off duty only.
    ASSERT_TRUE(LCommander::SwitchTarget(other));
    EXPECT_FALSE(doc->IsOnDuty());
    EXPECT_FALSE(field->IsOnDuty());
    EXPECT_TRUE(app->IsOnDuty());
    EXPECT_EQ(field->dontBeTarget, 1);
    // The document remembers its way down to the field.
    doc->RestoreTarget();
    EXPECT_TRUE(field->IsTarget());

    // A target that does not let go keeps the chain.
    field->letGo = false;
    EXPECT_FALSE(LCommander::SwitchTarget(other));
    EXPECT_TRUE(field->IsTarget());
    field->letGo = true;

    // A dying target hands the target to its super-commander.
    delete field;
    EXPECT_EQ(LCommander::GetTarget(), doc);
    EXPECT_TRUE(doc->IsOnDuty());
    // Takes doc, the current target, and other with it. With no super-commander left to hand over
    // to, the target ends as null.
    delete app;  // deletes its sub-commanders
    EXPECT_EQ(LCommander::GetTarget(), nullptr);
}

TEST(Attachments, RunInOrderAndOwnedOnesDieWithTheirHost)
{
    // Writes its number to a shared log when run. The log is held by reference and so has to
    // outlive the host; the flag is optional, and here just the first attachment is given one.
    struct Counting : LAttachment {
        Counting(MessageT m, bool host, std::vector<int>& log, int id, bool* died)
            : LAttachment(m, host), mLog(log), mID(id), mDied(died) {}
        ~Counting() override { if (mDied) *mDied = true; }
        void ExecuteSelf(MessageT, void*) override { mLog.push_back(mID); }
        std::vector<int>& mLog;
        int mID;
        bool* mDied;
    };
    std::vector<int> log;
    bool died = false;
    auto host = std::make_unique<LPane>();
    auto* a = new Counting(msg_Click, true, log, 1, &died);
    auto* b = new Counting(msg_AnyMessage, true, log, 2, nullptr);
    auto* c = new Counting(msg_Click, false, log, 3, nullptr);
    host->AddAttachment(a);
    host->AddAttachment(c);
    host->AddAttachment(b, c);  // before c
    // False because c asked that the host not act, even though a and b allowed it. All three still
    // run, c last.
    EXPECT_FALSE(host->ExecuteAttachments(msg_Click, nullptr));
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
    log.clear();
    // The two click attachments ignore a key press; b listens to any message, runs, and lets the
    // host go on.
    EXPECT_TRUE(host->ExecuteAttachments(msg_KeyPress, nullptr));
    EXPECT_EQ(log, (std::vector<int>{2}));
    host.reset();
    EXPECT_TRUE(died);
}

// --- windows, controls and dialogs over Qt ----------------------------------------------------

class FrameworkOverQt : public QtWindowsTest {
protected:
    void SetUp() override
    {
        QtWindowsTest::SetUp();
        // Prepared answers and the require flag belong to the class, not to one handler, so they
        // would leak from test to test. They are cleared on both sides, and with the flag off
        // DoDialog works from events.
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(false);
    }
    void TearDown() override
    {
        QtWindowsTest::TearDown();
        StDialogHandler::ClearPreparedAnswers();
    }
};

// A window with a scrolled view inside it. Its view shows the image from 100 down, so controls at
// 120 and 150 appear near its top. Pane IDs are four characters, hence the two blanks in 'Go  '.
const char* kTestWindow =
    "PPob 1\n"
    "'wind' title=\"Test\" bounds=100,50,300,200 {\n"
    "  'capt' id='Capt' frame=10,10,200,16 text=\"Hello\"\n"
    "  'view' id='Scrl' frame=10,40,200,100 image=200,400 scroll=0,100 {\n"
    "    'pbut' id='Stop' frame=20,120,80,20 text=\"Stop\"\n"
    "    'cbox' id='Chek' frame=20,150,120,18 text=\"Check\" value=1 message=42\n"
    "  }\n"
    "  'pbut' id='Go  ' frame=210,160,80,24 text=\"Go\" message=7\n"
    "}\n";

TEST_F(FrameworkOverQt, LayoutBuildsAWindowWhosePanesAreFoundByID)
{
    LPane* top = UReanimator::ReadObjectsFromText(kTestWindow);
    auto* window = dynamic_cast<LWindow*>(top);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetTitleUTF8(), "Test");
    Rect b;
    window->GetGlobalBounds(b);
    // The bounds 100,50,300,200 are left, top, width and height, which makes right 400 and bottom
    // 250.
    EXPECT_EQ(b, (Rect{50, 100, 250, 400}));
    auto* caption = dynamic_cast<LCaption*>(window->FindPaneByID('Capt'));
    auto* stop = dynamic_cast<LStdButton*>(window->FindPaneByID('Stop'));
    auto* check = dynamic_cast<LStdCheckBox*>(window->FindPaneByID('Chek'));
    ASSERT_TRUE(caption && stop && check);
    EXPECT_EQ(Descriptor(caption), "Hello");
    EXPECT_EQ(stop->GetValueMessage(), static_cast<MessageT>('Stop'));  // the pane ID by default
    EXPECT_EQ(check->GetValueMessage(), 42);
    EXPECT_EQ(check->GetValue(), 1);
    EXPECT_NE(stop->GetWidget(), nullptr);
    EXPECT_FALSE(window->IsVisible());
    // The button's own state is on, but its window has not been shown yet, so it waits as latent
    // until Show.
    EXPECT_EQ(stop->GetVisibleState(), triState_Latent);
    window->Show();
    EXPECT_TRUE(stop->IsVisible());

    // 'Stop' lies at image (20,120) of a view scrolled down by 100: port
    // (30, 60), global (130, 110).
    Rect r;
    stop->CalcPortFrameRect(r);
    EXPECT_EQ(r, (Rect{60, 30, 80, 110}));
    // v 115 and h 135 in global terms are 65 and 35 in the port once the window's top 50 and left
    // 100 are taken off, which is inside the button.
    EXPECT_EQ(window->FindPaneAtGlobal(Point{115, 135}), stop);
}

TEST_F(FrameworkOverQt, LayoutsWithUnknownClassesOrMissingFilesAreRefused)
{
    // The window is made before its unknown child is reached, so the failure happens with a window
    // already in the list, and the next line checks that it was taken out.
    EXPECT_EQ(CodeOf([] { UReanimator::ReadObjectsFromText("PPob 1\n'wind' { 'XXXX' id=1 }"); }), paramErr);
    EXPECT_TRUE(LWindow::WindowList().empty());  // the half-built window went
    // A caption is a plain pane, not a view, so it cannot hold children.
    EXPECT_EQ(CodeOf([] { UReanimator::ReadObjectsFromText("PPob 1\n'capt' { 'capt' }"); }), paramErr);
    EXPECT_EQ(CodeOf([] { UReanimator::ReadObjects('PPob', 32000); }), resNotFound);
}

TEST_F(FrameworkOverQt, ControlsBroadcastTheirMessages)
{
    auto* window = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(kTestWindow));
    ASSERT_NE(window, nullptr);
    window->Show();
    auto* stop = dynamic_cast<LControl*>(window->FindPaneByID('Stop'));
    auto* check = dynamic_cast<LControl*>(window->FindPaneByID('Chek'));
    PaneMessageLog log;
    stop->AddListener(&log);
    check->AddListener(&log);

    stop->SimulateHotSpotClick(kControlButtonPart);
    check->SimulateHotSpotClick(kControlCheckBoxPart);
    // The box starts at 1, and the simulated click has just turned it to 0. Setting 5 is cut to
    // the maximum of 1, which is a change and is heard; setting 1 again is none.
    check->SetValue(5);   // pinned to 1
    check->SetValue(1);   // no change: nothing heard
    stop->Disable();
    stop->SimulateHotSpotClick(kControlButtonPart);
    // Three messages from five actions on enabled controls and one on a disabled one: the repeated
    // value and the disabled click leave no entry.
    EXPECT_EQ(log.heard, (std::vector<std::pair<MessageT, SInt32>>{{'Stop', 0}, {42, 0}, {42, 1}}));

    // A real click on the widget, delivered by a pass that takes input.
    stop->Enable();
    log.heard.clear();
    ASSERT_TRUE(InjectWidgetClick(check));
    {
        // The click has been given to the widget system, but this pass does not let it through, so
        // the log stays empty until a later pass.
        StEventPass pass(kEventPassNoInput);  // input waits
    }
    EXPECT_TRUE(log.heard.empty());
    EventRecord queued{};
    {
        // A restricted pass takes the click, but only as a queued event.
        StEventPass pass(kEventPassRestricted);
        EXPECT_TRUE(log.heard.empty());
        // EventAvail looks at the event and leaves it queued; it must still be there for
        // ProcessNextEvent two lines down.
        ASSERT_TRUE(EventAvail(mDownMask, &queued));
        EXPECT_EQ(window->FindPaneAtGlobal(queued.where), check);
        EXPECT_TRUE(LEventDispatcher::ProcessNextEvent(0));
    }
    EXPECT_EQ(log.heard, (std::vector<std::pair<MessageT, SInt32>>{{42, 0}}));
    EXPECT_EQ(check->GetValue(), 0);
    // Clears what is left of the click, such as its mouse-up, so the check for an empty queue
    // below speaks of the next click alone.
    FlushEvents(everyEvent, 0);

    // A full pass lets the widget act at once.
    log.heard.clear();
    ASSERT_TRUE(InjectWidgetClick(check));
    EventPumpService::Get().Pump(kEventPassFull);
    EXPECT_EQ(log.heard, (std::vector<std::pair<MessageT, SInt32>>{{42, 1}}));
    // The widget acted on the click itself, so nothing may remain queued, or the same click would
    // act twice.
    EXPECT_FALSE(EventAvail(everyEvent, &queued));

    // A queued mouse-down at the button goes through the dispatcher.
    log.heard.clear();
    // Posts to the event queue and bypasses the widget, so this covers the dispatcher's own search
    // for the pane under the mouse.
    PostClickAt(stop);
    EXPECT_TRUE(LEventDispatcher::ProcessNextEvent(0));
    EXPECT_EQ(log.heard, (std::vector<std::pair<MessageT, SInt32>>{{'Stop', 0}}));
}

TEST_F(FrameworkOverQt, WindowsKeepTheirOwnZOrderAndCommanderChain)
{
    ChainCmdr app(nullptr, cmd_Quit);
    // Windows read from a layout take the default commander as their super-commander. It is
    // cleared again right after the reads, since app lives on this test's stack and must not be
    // left behind for later windows.
    LCommander::SetDefaultCommander(&app);
    auto* w1 = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(kTestWindow));
    auto* w2 = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(kTestWindow));
    LCommander::SetDefaultCommander(nullptr);
    ASSERT_TRUE(w1 && w2);
    EXPECT_EQ(w1->GetSuperCommander(), &app);
    w1->Show();
    w2->Show();
    w1->Select();
    EXPECT_EQ(LWindow::FrontWindow(), w1);
    EXPECT_TRUE(w1->IsTarget());
    EXPECT_TRUE(w1->IsActive());
    w2->Select();
    EXPECT_EQ(LWindow::FrontWindow(), w2);
    EXPECT_FALSE(w1->IsActive());
    EXPECT_TRUE(w2->IsTarget());
    // The target is w2, which does not know the command here; it goes up to app, whose count shows
    // that it arrived.
    EXPECT_TRUE(LCommander::GetTarget()->ProcessCommand(cmd_Quit));
    EXPECT_EQ(app.obeyed, 1);

    // Closing the front window through the chain.
    EXPECT_TRUE(LCommander::GetTarget()->ProcessCommand(cmd_Close));
    EXPECT_EQ(LWindow::WindowList().size(), 1u);
    EXPECT_EQ(LWindow::FrontWindow(), w1);
    // Deleted while app, its super-commander, still exists; app itself goes at the end of the
    // test.
    delete w1;
}

// The window under a closed dialog takes over, and a click brings a front
// window that lost its activation back: otherwise its commands are dead.
TEST_F(FrameworkOverQt, TheWindowBeneathAClosedDialogIsActiveAgain)
{
    ChainCmdr app(nullptr, cmd_Quit);
    LCommander::SetDefaultCommander(&app);
    auto* below = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(kTestWindow));
    auto* dialog = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(kTestWindow));
    LCommander::SetDefaultCommander(nullptr);
    ASSERT_TRUE(below && dialog);
    below->Show();
    below->Select();
    {
        // The handler shows the dialog and takes it over: leaving the block closes it, and the
        // checks below look at the window that was beneath.
        StDialogHandler handler(dialog, &app);
        ASSERT_FALSE(below->IsActive());
    }
    EXPECT_EQ(LWindow::FrontWindow(), below);
    EXPECT_TRUE(below->IsActive());
    EXPECT_TRUE(below->IsTarget());

    // Makes the odd state by hand: the window is still in front but not active, so a dispatcher
    // that activates a window just when it brings it forward would do nothing.
    below->Deactivate();
    ASSERT_FALSE(below->IsActive());
    // A caption does nothing on a click, so what changes below is due to the click reaching the
    // window.
    PostClickAt(below->FindPaneByID('Capt'));
    EXPECT_TRUE(LEventDispatcher::ProcessNextEvent(0));
    EXPECT_TRUE(below->IsActive());
    EXPECT_TRUE(below->IsTarget());
    delete below;
}

TEST_F(FrameworkOverQt, DialogHandlerTakesOneEventPerCall)
{
    LPane* top = UReanimator::ReadObjects('PPob', 3003);
    auto* dialog = dynamic_cast<LDialogBox*>(top);
    ASSERT_NE(dialog, nullptr);
    for (PaneIDT id : {'Asrt', 'File', 'Line', 'Vers'})
        EXPECT_NE(dynamic_cast<LCaption*>(dialog->FindPaneByID(id)), nullptr);
    StDialogHandler handler(dialog, nullptr);
    EXPECT_TRUE(dialog->IsVisible());

    EXPECT_EQ(handler.DoDialog(), msg_Nothing);  // nothing happened
    // Two clicks are four events, and DoDialog handles one per call. The mouse-downs give the
    // buttons' messages, 3 and then 2, and the mouse-ups give msg_Nothing, so four calls are
    // needed.
    PostClickAt(dialog->FindPaneByID('Rprt'));
    PostClickAt(dialog->FindPaneByID('Quit'));
    EXPECT_EQ(handler.DoDialog(), 3);
    EXPECT_EQ(handler.DoDialog(), msg_Nothing);  // the mouse-up
    EXPECT_EQ(handler.DoDialog(), 2);
    EXPECT_EQ(handler.DoDialog(), msg_Nothing);

    // Return clicks the default button.
    EventRecord key{};
    key.what = keyDown;
    key.message = 0x0D;
    EventPumpService::Get().Post(key);
    EXPECT_EQ(handler.DoDialog(), 1);

    // A real key press on the dialog's widget goes down the commander
    // chain too: Esc clicks the cancel button.
    ASSERT_TRUE(InjectKeyPress(dialog, kEscapeCharCode, 0));
    // The answer is the same 1 that Return gave, since in this dialog the default and the cancel
    // button send the same message.
    EXPECT_EQ(handler.DoDialog(), 1);

    // Prepared answers stand in for events.
    StDialogHandler::PrepareAnswer(5);
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        dynamic_cast<LControl*>(d.FindPaneByID('Sav2'))->SimulateHotSpotClick(kControlButtonPart);
        return msg_Nothing;
    });
    EXPECT_EQ(handler.DoDialog(), 5);
    EXPECT_EQ(handler.DoDialog(), 6);
    StDialogHandler::SetRequireAnswers(true);
    // No prepared answer is left, and with answers required the call throws instead of waiting for
    // a person.
    EXPECT_EQ(CodeOf([&] { handler.DoDialog(); }), paramErr);
}

// An Escape the window system delivers while a long computation's pass runs
// is the computation's cancel: the pass's own loop (as the task manager's
// tick runs it) leaves it to the cancel check instead of giving it to the
// front window. A dialog opened by an event the pass handles, or one outside
// any pass, takes it as its own key (its cancel button).
TEST_F(FrameworkOverQt, AnEscapeDuringAPassIsTheCancelNotAKey)
{
    LPane* top = UReanimator::ReadObjects('PPob', 3003);
    auto* dialog = dynamic_cast<LDialogBox*>(top);
    ASSERT_NE(dialog, nullptr);
    StDialogHandler handler(dialog, nullptr);
    // The same key is sent in three places, and a row names who must get it: the dialog, as answer
    // 1, or the cancel check, as true. In no row do both get it.
    enum Where { kNoPass, kPassOwnLoop, kHandlerInPass };
    const struct {
        const char* name;
        Where where;
        MessageT answer;
        bool cancel;
    } cases[] = {
        {"outside a pass", kNoPass, 1, false},
        {"in the pass's own loop", kPassOwnLoop, msg_Nothing, true},
        {"in a dialog opened by a key the pass handles", kHandlerInPass, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Events left by the previous row go first, or one of them could be taken in place of the
        // Escape.
        FlushEvents(everyEvent, 0);
        ASSERT_TRUE(InjectKeyPress(dialog, kEscapeCharCode, 0));
        MessageT answer = msg_Nothing;
        if (c.where == kNoPass) {
            answer = handler.DoDialog();
        } else {
            // The pass lasts as long as this object, so DoDialog runs inside it. The cancel check
            // comes after the block, when the pass is over.
            StEventPass pass(kEventPassFull);
            if (c.where == kPassOwnLoop) {
                answer = handler.DoDialog();
            } else {
                // A key the pass takes opens the dialog, which takes the Escape.
                struct OpensTheDialog : LCommander {
                    OpensTheDialog(StDialogHandler& h, LWindow* d) : LCommander(nullptr), handler(h), dialog(d) {}
                    Boolean HandleKeyPress(const EventRecord&) override
                    {
                        // The opener is still the target at this point; selecting the dialog's
                        // window makes that the target, so that the Escape finds the cancel
                        // button.
                        dialog->Select();
                        answer = handler.DoDialog();
                        return true;
                    }
                    StDialogHandler& handler;
                    LWindow* dialog;
                    MessageT answer = msg_Nothing;
                } opener(handler, dialog);
                LCommander::SwitchTarget(&opener);
                EventRecord key{};
                key.what = keyDown;
                key.message = 'd';
                EventPumpService::Get().Post(key);
                // One call does it all: it dispatches the 'd', whose handler runs DoDialog, which
                // takes the Escape before this returns.
                EXPECT_TRUE(LEventDispatcher::ProcessNextEvent(0));
                answer = opener.answer;
            }
        }
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(CheckEventQueueForUserCancel(), c.cancel);
    }
}

TEST_F(FrameworkOverQt, WindowIsWrittenAsPNG)
{
    auto* dialog = dynamic_cast<LWindow*>(UReanimator::ReadObjects('PPob', 3003));
    ASSERT_NE(dialog, nullptr);
    Str255 text;
    // Builds a Pascal string, length byte first. The length has to fit in that byte, so texts may
    // be at most 255 bytes long. The buffer is shared by the calls, each overwriting the last.
    auto set = [&](PaneIDT id, const char* s) {
        text[0] = static_cast<unsigned char>(std::strlen(s));
        std::memcpy(text + 1, s, text[0]);
        dialog->FindPaneByID(id)->SetDescriptor(text);
    };
    set('Asrt', "fTaskTitle != nil");
    set('File', "TaskProgressWindow");
    set('Line', "67");
    set('Vers', "0.1.0");
    dialog->Show();
    // Gives the window a chance to draw before it is captured; the pass takes no input, so nothing
    // can act on the dialog meanwhile.
    EventPumpService::Get().Pump(kEventPassNoInput);
    std::filesystem::path dir = ScreenshotDir();
    std::filesystem::path file = dir / "dialog-3003.png";
    // Without this, an image left by an earlier run would satisfy the check even if writing
    // failed.
    std::filesystem::remove(file);
    ASSERT_TRUE(dialog->WriteImagePNG(file.string().c_str()));
    std::ifstream in(file, std::ios::binary);
    char sig[8] = {};
    in.read(sig, 8);
    // The eight bytes with which a PNG file begins; a file too short to hold them leaves zeros in
    // sig and fails.
    EXPECT_EQ(std::string(sig, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST_F(FrameworkOverQt, ApplicationLoopRunsEventsAndQuitsThroughTheChain)
{
    // Turns two keys into the cases under test: 'q' asks for quitting through the chain, and 'x'
    // throws from inside the event handling.
    struct App : LApplication {
        Boolean HandleKeyPress(const EventRecord& e) override
        {
            if ((e.message & charCodeMask) == 'q') return ProcessCommand(cmd_Quit);
            if ((e.message & charCodeMask) == 'x') throw LException(-1);  // abandoned, loop goes on
            return LApplication::HandleKeyPress(e);
        }
    };
    {
        App app;
        app.SetSleepTime(0);
        EXPECT_EQ(LCommander::GetTarget(), &app);
        EventRecord key{};
        key.what = keyDown;
        // The order is the point: 'x' throws first, so the loop must outlive the exception to
        // reach 'q'. If it lost the second key, Run would not return.
        for (char c : {'x', 'q'}) {
            key.message = static_cast<UInt8>(c);
            EventPumpService::Get().Post(key);
        }
        app.Run();
        EXPECT_EQ(app.GetState(), programState_Quitting);
    }
    // The application was the target and had no super-commander, so its end leaves none; the inner
    // block exists to end its life before this check.
    EXPECT_EQ(LCommander::GetTarget(), nullptr);
}

TEST_F(FrameworkOverQt, ProgressWindowLayoutHasThePanesItsWindowFinds)
{
    // The window's own class registers 'TskP'; a plain window stands in.
    ClassCreatorFunc saved = URegistrar::FindCreator('TskP');
    TRegistrar<LWindow>::Register('TskP');
    LPane* top = UReanimator::ReadObjects('PPob', 901);
    URegistrar::RegisterClass('TskP', saved);
    auto* window = dynamic_cast<LWindow*>(top);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->AllowBeTarget());
    EXPECT_TRUE(window->HasAttribute(windAttr_CloseBox));
    for (PaneIDT id : {'Titl', 'FBig', 'Tsk#'}) EXPECT_NE(dynamic_cast<LCaption*>(window->FindPaneByID(id)), nullptr);
    for (PaneIDT id : {'Paus', 'Stop'}) {
        auto* button = dynamic_cast<LStdButton*>(window->FindPaneByID(id));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetValueMessage(), static_cast<MessageT>(id));
    }
    auto* bar = dynamic_cast<LProgressBar*>(window->FindPaneByID('PBar'));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetMaxValue(), 1000);
    // With a maximum of 1000 this fills 40 percent of the bar in the picture written below.
    bar->SetValue(400);
    window->Show();
    std::filesystem::path dir = ScreenshotDir();
    EXPECT_TRUE(window->WriteImagePNG((dir / "progress-901.png").string().c_str()));
}

// A pane that draws itself: red inside its frame, two pixels in.
class Swatch : public LPane {
public:
    enum { class_ID = 'Swch' };
    explicit Swatch(LStream* inStream) : LPane(inStream) {}
    static int sDraws;

protected:
    void DrawSelf() override
    {
        ++sDraws;
        Rect r;
        // Local coordinates are those of the superview's image, so the drawing code ignores
        // scrolling; the port's origin has to be right for the red to land in place.
        CalcLocalFrameRect(r);
        InsetRect(&r, 2, 2);
        RGBColor red = {0xFFFF, 0, 0};
        RGBForeColor(&red);
        PaintRect(&r);
    }
};
int Swatch::sDraws = 0;

TEST_F(FrameworkOverQt, SelfDrawnPanesDrawThroughTheirPortInLocalCoordinates)
{
    // Must come before the layout is read, since an unregistered class code is refused.
    TRegistrar<Swatch>::Register();
    auto* window = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
        "PPob 1\n"
        "'wind' title=\"Swatch\" bounds=0,0,200,160 {\n"
        "  'view' id='Scrl' frame=20,20,160,120 image=400,400 scroll=100,50 {\n"
        "    'Swch' id='Swch' frame=110,60,40,30\n"
        "    'pbar' id='PBar' frame=110,100,100,12 min=0 max=1000 value=250\n"
        "  }\n"
        "}\n"));
    ASSERT_NE(window, nullptr);
    auto* bar = dynamic_cast<LProgressBar*>(window->FindPaneByID('PBar'));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetValue(), 250);
    bar->SetIndeterminateFlag(true, true);
    EXPECT_TRUE(bar->IsIndeterminate());
    bar->SetIndeterminateFlag(false, true);
    window->Show();
    // Zeroed after Show, so that the count checked below comes from grabbing the pixels and not
    // from an earlier draw.
    Swatch::sDraws = 0;
    std::vector<UInt32> px;
    SInt32 w = 0, h = 0;
    ASSERT_TRUE(window->GrabPixels(px, w, h));
    ASSERT_EQ(w, 200);
    ASSERT_EQ(h, 160);
    EXPECT_GT(Swatch::sDraws, 0);
    // The swatch's port frame: view at (20,20) shows image (100,50), so the
    // pane's (110,60) lands at (30,30); red from (32,32) to (68,58).
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * w + x] & 0xFFFFFF; };
    EXPECT_EQ(at(32, 32), 0xFF0000u);
    // The frame runs from 30 to 70 across and 30 to 60 down. Two pixels in, right and bottom are
    // 68 and 58, and a Rect leaves those out, so (67, 57) is the last red pixel and the two checks
    // below it sit just outside.
    EXPECT_EQ(at(67, 57), 0xFF0000u);
    EXPECT_NE(at(31, 32), 0xFF0000u);
    EXPECT_NE(at(68, 57), 0xFF0000u);
    EXPECT_NE(at(50, 58), 0xFF0000u);
    std::filesystem::path dir = ScreenshotDir();
    EXPECT_TRUE(window->WriteImagePNG((dir / "swatch-window.png").string().c_str()));
}

// A long computation looks for a cancel between its steps through passes
// that take no input; a step that changes a window asks for a redraw. The
// window is drawn a few times a second, not once per step, its last
// redraw is not lost, and a pass that takes input draws at once.
TEST_F(FrameworkOverQt, RedrawsAskedBetweenAComputationsStepsAreThinnedButNeverLost)
{
    TRegistrar<Swatch>::Register();
    auto* window = dynamic_cast<LWindow*>(UReanimator::ReadObjectsFromText(
        "PPob 1\n"
        "'wind' title=\"Steps\" bounds=0,0,120,100 {\n"
        "  'Swch' id='Swch' frame=10,10,40,30\n"
        "}\n"));
    ASSERT_NE(window, nullptr);
    LPane* swatch = window->FindPaneByID('Swch');
    ASSERT_NE(swatch, nullptr);
    window->Show();
    // Lets the drawing that follows Show settle before the count starts, so it is not taken for a
    // redraw of the steps.
    for (int i = 0; i < 5; ++i) Pump().Wait(kEventPassFull, 2);
    ASSERT_GT(Swatch::sDraws, 0) << "the window was never drawn";

    const int steps = 200;
    Swatch::sDraws = 0;
    int beforeLast = 0;
    for (int i = 0; i < steps; ++i) {
        // Holds the count from just before the latest step. After the loop it belongs to the last
        // one, which is how a lost final redraw can be told from the earlier draws.
        beforeLast = Swatch::sDraws;
        swatch->Refresh();
        Pump().Pump(kEventPassNoInput);
    }
    // The limit is 50 draws for 200 requests. It is loose on purpose, as the real number depends
    // on how long the loop takes.
    EXPECT_LT(Swatch::sDraws, steps / 4) << "drawn at nearly every step";
    // The steps over, the last change is drawn without any input.
    for (int i = 0; i < 30 && Swatch::sDraws == beforeLast; ++i) Pump().Wait(kEventPassNoInput, 2);
    EXPECT_GT(Swatch::sDraws, beforeLast) << "the last step's redraw was lost";

    const int before = Swatch::sDraws;
    swatch->Refresh();
    Pump().Pump(kEventPassFull);
    // Exactly one more: the full pass must not put the redraw off, and must not draw twice for one
    // request.
    EXPECT_EQ(Swatch::sDraws, before + 1) << "a pass that takes input drew late";
}

}  // namespace
