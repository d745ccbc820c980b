// The gate pane's pop-up menus and gate annotations in a graph window of a
// real file opened the way the workspace opens it. Gates are polygons made
// through the pane; a Control-click, a right click or a held press opens the
// menus, whose items a prepared tracker reads and picks. The pane and the
// window are recording subclasses, so that choices reaching actions built
// elsewhere are seen without running them. Annotations are checked on the
// drawn pixels; pictures as <build>/screenshots/gate-pane-annotation*.png.
// Skipped without the real test data.
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"

#include "Platform/Framework/UEventPump.h"
#include "Platform/PowerPlant/LEventDispatcher.h"
#include "Platform/PowerPlant/LMenu.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/Toolbox/Files.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/Analysis/GraphWindow/GraphingPanes/GGraphWindowService.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/UGraphWindowService.h"
#include "Tests/Source/GraphWindow/GraphPaneTestSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// What the pane was asked to do by its menus.
struct GateMenuRecord {
    // One entry per call, so the tests check how often the pane was asked as well as which flag it
    // was given.
    std::vector<bool> doubleClicks;  // the replace flag of each
    int deletes = 0;
    // Kept to compare by address; the tests never read a shape through these pointers.
    std::vector<ObPolygon*> tethers;
    std::vector<std::string> annotations;
    // Assigning a fresh record resets a field added later without a change here.
    void Clear() { *this = GateMenuRecord(); }
};
// A global, so it outlives the pane and the test that filled it; SetUp empties it, and tests clear
// it again before a step whose calls they count.
GateMenuRecord gGateMenuRecord;
// Pairs of command and recursion argument, in the order sent. The graph menu's options pass their
// value in that second argument, so the pair tells "Show Outliers" (5553, 2) from "Hide Outliers"
// (5553, 1).
std::vector<std::pair<long, short>> gGateMenuWindowCommands;

// The first three overrides record and stop there, so a case that picks "Delete Gate" leaves the
// gate in place for the cases after it. DrawAnnotation also calls the base, because the pixel
// checks need the text really drawn.
class RecordingGatePane : public GatePane {
public:
    using GatePane::GatePane;
    void DoubleClickSelected(bool replace) override { gGateMenuRecord.doubleClicks.push_back(replace); }
    void DeleteSelectedDrawObjects() override { ++gGateMenuRecord.deletes; }
    void TetherGates(ObPolygon* target) override { gGateMenuRecord.tethers.push_back(target); }
    void DrawAnnotation(ObPolygon* polygon, SString& text, RGBColor& color) override
    {
        // Copied before the base call, which receives the text by non-const reference and so may
        // change it. The length is passed explicitly and no terminator is relied on.
        gGateMenuRecord.annotations.emplace_back(text.Data(), size_t(text.Length()));
        GatePane::DrawAnnotation(polygon, text, color);
    }
};

class RecordingGraphWindow : public GGraphWindow {
public:
    using GGraphWindow::GGraphWindow;
    // Records first and filters afterwards, so the two swallowed commands are still seen by the
    // tests. Everything else runs for real: renaming and changing the graph type take effect. A
    // command the base sent back through this virtual would be recorded too, and would fail the
    // checks for exactly one entry.
    Boolean ObeyGraphCommand(long command, void* param, short recursion) override
    {
        gGateMenuWindowCommands.emplace_back(command, recursion);
        // The dialogs these open are tested with their own windows.
        if (command == 'Clck' || command == 'PCPl') return true;
        return GGraphWindow::ObeyGraphCommand(command, param, recursion);
    }
};

// Shows each pop-up's items (as UTF-8) (a leading '(' marks a disabled one) and picks
// the item with the given text; 0, a dismissal, when none has it.
class GateMenuTracker : public IMenuTracker {
public:
    // Stands in for the user: it reads the whole menu and answers at once with a 1-based item
    // number. Nothing is kept from the menu handle after the return, only copies of the texts.
    SInt16 TrackPopUp(MenuRef menu, Point where, SInt16 underMouse) override
    {
        ++opened;
        at = where;
        // Holds the last menu alone, whereas the opened count runs on through the whole test.
        shown.clear();
        checked = underMouse;
        SInt16 chosen = 0;
        for (SInt16 i = 1; i <= SInt16(::CountMenuItems(menu)); ++i) {
            Str255 text;
            ::GetMenuItemText(menu, MenuItemIndex(i), text);
            // The Toolbox text is a Pascal string: the length is in text[0] and the characters
            // start at text + 1. It is converted before the comparison because the expected names
            // in this source are UTF-8, including the one-character ellipsis in "Rename Gate…".
            const std::string item = MenuItemTextToDisplay(std::string_view(reinterpret_cast<const char*>(text + 1), text[0]));
            // A disabled item is never chosen even if its text matches; the result then stays 0,
            // and a test expecting an action fails because none arrives. Should two enabled items
            // share the text, the later one wins.
            if (item == pick && ::IsMenuItemEnabled(menu, MenuItemIndex(i))) chosen = i;
            shown.push_back((::IsMenuItemEnabled(menu, MenuItemIndex(i)) ? "" : "(") + item);
        }
        return chosen;
    }
    // Stays set from one menu to the next, so a test that loops over cases must assign it each
    // time. Left empty, it dismisses a menu that has no blank item.
    std::string pick;
    std::vector<std::string> shown;
    // The item the caller asked to have under the mouse, 0 for none. It starts at -1 so that a
    // menu that never opened is not mistaken for one with no checked item.
    SInt16 checked = -1;
    // Never reset by the tracker; tests compare it with the value read before a click.
    int opened = 0;
    // In global coordinates, so compare it with a point passed through Global().
    Point at{0, 0};
};

// The limits leave room for smoothed letter edges: 0xE02020 counts as red, while a pale edge pixel
// such as 0xFF8080 does not, because its green exceeds 0x4F.
bool GateMenuIsRed(UInt32 pixel)
{
    const int r = int((pixel >> 16) & 0xFF), g = int((pixel >> 8) & 0xFF), b = int(pixel & 0xFF);
    return r > 0xC0 && g < 0x50 && b < 0x50;
}
// The mask drops the top byte, so whatever is stored above the colour has no influence.
bool GateMenuIsBlack(UInt32 pixel) { return (pixel & 0xFFFFFF) < 0x303030; }

class GatePaneMenusTest : public graphpanetest::GatePaneFixture<RecordingGatePane, RecordingGraphWindow> {
protected:
    void SetUp() override
    {
        // The base goes first and the records are cleared last, so calls made while the fixture
        // was being set up do not count as the test's.
        GatePaneFixture::SetUp();
        // Install hands back the tracker that was active before, which RestoreServices needs.
        mOldTracker = MenuTrackerService::Install(&mTracker);
        gGateMenuRecord.Clear();
        gGateMenuWindowCommands.clear();
    }
    void RestoreServices() override
    {
        // Undone in the reverse order of SetUp. The installed tracker is a member of this fixture,
        // so leaving it in place would keep a pointer to a destroyed object.
        MenuTrackerService::Install(mOldTracker);
        GatePaneFixture::RestoreServices();
    }

    // Data001.fcs under a workspace, its graph window open as FSC-H against
    // SSC-H dots and plotted.
    bool LoadAndOpen()
    {
        // Each step needs the one before it, and && stops at the first failure: without the sample
        // there is no mRoot to open a window on, and without a window nothing to plot.
        return LoadOwnSample("Data001.fcs") && OpenGraphWindow(mRoot, SString("FSC-H"), SString("SSC-H")) &&
               DrawUntilPlotted();
    }
    // Drawing is what makes the pane call DrawAnnotation, so tests clear the record, call this,
    // and then look at the annotations.
    void Redraw()
    {
        mWindow->UpdatePort();
        graphpanetest::WindowPixels drawn(*mWindow);
    }
    // A four-corner polygon gate over the pane-local box, named name.
    ObPolygon* AddGate(const char* name, Rect box)
    {
        // Points are written v first, then h, and go clockwise from the top left: kLeftBox gives
        // (120, 20), (120, 100), (200, 100), (200, 20).
        Point corners[4] = {{box.top, box.left}, {box.top, box.right}, {box.bottom, box.right}, {box.bottom, box.left}};
        // The boxes are given in pane-local coordinates, but the pane takes a new shape's corners
        // in port coordinates.
        for (Point& p : corners) mPane->LocalToPortPoint(p);
        ObDraw* made = mPane->CreateNewDrawObject(corners, 4, SInt32(kGraphToolPolygon), SString(name));
        // The new population asks for the graph again.
        DrawUntilPlotted();
        // Null both when no shape was made and when it is not a polygon, so callers assert on the
        // result before using it.
        return dynamic_cast<ObPolygon*>(made);
    }
    // The annotation box of the polygon in port coordinates.
    Rect AnnotationBox(ObPolygon* polygon)
    {
        Rect box{};
        // Called for the box it fills in; the hit test of the point (0, 0) is ignored. The box has
        // its real size only after the annotation has been drawn once, so call Redraw before this.
        polygon->PointInAnnotation(mPane->GetFrameSize(), Point{0, 0}, box);
        Point tl{box.top, box.left}, br{box.bottom, box.right};
        // Both corners are converted because the pixel counts work on the window's port, not on
        // the pane.
        mPane->LocalToPortPoint(tl);
        mPane->LocalToPortPoint(br);
        return Rect{tl.v, tl.h, br.v, br.h};
    }
    GenericPreferences* WorkspacePrefs() { return PrefObj(mWorkspace->WorkspacePreferences()); }

    GateMenuTracker mTracker;
    IMenuTracker* mOldTracker = nullptr;
};

// A macro and not a function, because gtest's fatal failure and skip macros return from the
// function they are expanded in, which has to be the test body. The do-while makes it one
// statement that takes a semicolon.
#define GATE_MENUS_OPEN_OR_SKIP()                                                                \
    do {                                                                                         \
        if (!LoadAndOpen()) QY_FAIL_OR_SKIP_MISSING("no FCS data (Data001.fcs) or no graph window"); \
    } while (0)

// The two boxes share their rows but leave 30 pixels between them (100 to 130), so a press inside
// one cannot land on the other.
const Rect kLeftBox{120, 20, 200, 100};   // top, left, bottom, right (pane-local)
// For this box GateMenuCentre gives v = 200 - 12 = 188 and h = (130 + 230) / 2 = 180. The tests'
// point away from the gates, v = 30 and h = 200, lies above both boxes.
const Rect kRightBox{120, 130, 200, 230};
// A point inside the gate below its annotation, which sits at the centre.
Point GateMenuCentre(const Rect& r) { return Point{SInt16(r.bottom - 12), SInt16((r.left + r.right) / 2)}; }

// In menu order and compared letter by letter. "Rename Gate…" ends in a single ellipsis character,
// whereas the optional items "Edit QYML gate..." and "Tether gate..." end in three full stops.
const std::vector<std::string> kGateMenuOwnItems{"Rename Gate…", "Open Gate, Replacing Window", "Open Gate", "Delete Gate"};

}  // namespace

TEST_F(GatePaneMenusTest, GateMenuOffersTetherAndQYMLItemsOnlyWhereTheyApply)
{
    GATE_MENUS_OPEN_OR_SKIP();
    ObPolygon* left = AddGate("Left", kLeftBox);
    ASSERT_NE(left, nullptr);
    struct Case {
        const char* name;
        bool second;        // a second visible gate
        bool selectBoth;
        bool referential;   // the single selected gate is one
        std::vector<std::string> extra;
    };
    // The order of the cases matters, because they share one window: the second case creates the
    // right gate, the next two reuse it, and the last one takes it out of the pane again.
    const Case cases[] = {
        {"one gate", false, false, false, {}},
        {"two gates, one selected", true, false, false, {"Tether gate..."}},
        {"two gates, both selected", true, true, false, {}},
        {"referential and another gate", true, false, true, {"Edit QYML gate...", "Tether gate..."}},
        {"referential alone", false, false, true, {"Edit QYML gate..."}},
    };
    ObPolygon* right = nullptr;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.second && right == nullptr) right = AddGate("Right", kRightBox);
        if (!k.second && right != nullptr) {
            mPane->RemoveDrawObject(right);
            // The count asserted below reads the visible list, so the list is refilled once the
            // shape has been removed.
            mPane->FillVisibleList();
        }
        if (k.second && right != nullptr && mPane->VisibleObjects().Count() < 2) mPane->CollectGates();
        ASSERT_EQ(mPane->VisibleObjects().Count(), k.second ? 2 : 1);
        auto* gate = dynamic_cast<FPolygonGate*>(left->GetGate());
        ASSERT_NE(gate, nullptr);
        // Set in every case, not just the referential ones, because the gate would otherwise keep
        // the text from the case before.
        gate->SetReferentialQYML(SString(k.referential ? "<Gate/>" : ""));
        // Starts from an empty selection, so the state left by the previous case's click has no
        // effect. Selecting the right gate afterwards adds to the selection and does not replace
        // it.
        mPane->UnselectAll();
        mPane->SelectObject(left);
        if (k.selectBoth) mPane->SelectObject(right);

        // The tracker's pick is never set in this test, so each menu is read and then dismissed.
        const int before = mTracker.opened;
        Press(GateMenuCentre(kLeftBox), controlKey);
        ASSERT_EQ(mTracker.opened, before + 1) << "no menu on a Control-click on the gate";
        std::vector<std::string> expected = kGateMenuOwnItems;
        // The optional items follow the four fixed ones, the QYML item before the tether item;
        // with both, the menu has six entries.
        expected.insert(expected.end(), k.extra.begin(), k.extra.end());
        EXPECT_EQ(mTracker.shown, expected);
        EXPECT_EQ(mTracker.checked, 0) << "no item is checked";
    }
    // The loop never clears the records, so these two checks cover all five menus at once.
    EXPECT_TRUE(gGateMenuWindowCommands.empty()) << "a dismissed menu did something";
    EXPECT_EQ(gGateMenuRecord.deletes + int(gGateMenuRecord.doubleClicks.size() + gGateMenuRecord.tethers.size()), 0);
}

TEST_F(GatePaneMenusTest, GateMenuChoicesReachTheirActions)
{
    GATE_MENUS_OPEN_OR_SKIP();
    ObPolygon* left = AddGate("Left", kLeftBox);
    ObPolygon* right = AddGate("Right", kRightBox);
    ASSERT_TRUE(left != nullptr && right != nullptr);
    auto* gate = dynamic_cast<FPolygonGate*>(right->GetGate());
    ASSERT_NE(gate, nullptr);
    struct Case {
        const char* pick;
        bool referential;
        long command;             // the window command sent, 0 for none
        int doubleClick;          // -1 none, else the replace flag
        int deletes;
        bool tether;
    };
    // The tether item appears in both positions, fifth without the QYML item and sixth with it, so
    // a choice matched to its action by a fixed number would fail one of the two cases.
    const Case cases[] = {
        {"", false, 0, -1, 0, false},  // dismissed
        {"Rename Gate…", false, 2019, -1, 0, false},
        {"Open Gate, Replacing Window", false, 0, 1, 0, false},
        {"Open Gate", false, 0, 0, 0, false},
        {"Delete Gate", false, 0, -1, 1, false},
        {"Edit QYML gate...", true, 'QYgt', -1, 0, false},
        {"Tether gate...", false, 0, -1, 0, true},
        {"Tether gate...", true, 0, -1, 0, true},  // sixth item after the QYML one
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.pick);
        gGateMenuRecord.Clear();
        gGateMenuWindowCommands.clear();
        gate->SetReferentialQYML(SString(k.referential ? "<Gate/>" : ""));
        // The left gate is selected; the press is on the right one, which
        // the menu's items then act on.
        mPane->UnselectAll();
        mPane->SelectObject(right);
        // Referential cases begin with the right gate already selected. The others begin with the
        // left one, so there the press itself has to move the selection.
        if (!k.referential) {
            mPane->UnselectAll();
            mPane->SelectObject(left);
        }
        mTracker.pick = k.pick;
        // Renaming asks for the selected gate's new name.
        const bool renames = k.command == 2019;
        // The answer is queued before the press because the question is asked while Press is still
        // running. It is queued for renaming alone, so no unused name is left for a later case.
        if (renames) TheNameQuestionDouble().names.Push(std::string("Right renamed"));
        Press(GateMenuCentre(kRightBox), controlKey);
        // Checked for the dismissed menu as well: opening the menu is enough to move the
        // selection.
        EXPECT_TRUE(right->GetSelect()) << "the gate the menu opened on is not selected";
        EXPECT_FALSE(left->GetSelect()) << "the menu acts on a gate it did not open on";
        if (renames) {
            EXPECT_EQ(TheNameQuestionDouble().names.Unused(), 0u) << "no name was asked";
            EXPECT_NE(ChildNamed(mRoot, "Right renamed"), nullptr);
            EXPECT_EQ(ChildNamed(mRoot, "Right"), nullptr);
            EXPECT_NE(ChildNamed(mRoot, "Left"), nullptr);
            SString shapeName;
            // The name comes back through the reference argument and is compared by its explicit
            // length.
            right->GetName(shapeName);
            EXPECT_EQ(std::string(shapeName.Data(), size_t(shapeName.Length())), "Right renamed")
                << "the shape keeps its population's name";
        }
        if (k.command != 0) {
            // Fatal, because the next check reads element 0. The value sent along is not compared
            // here.
            ASSERT_EQ(gGateMenuWindowCommands.size(), 1u);
            EXPECT_EQ(gGateMenuWindowCommands[0].first, k.command);
        } else {
            EXPECT_TRUE(gGateMenuWindowCommands.empty());
        }
        // The three table values map to no call (-1), one call with false (0, "Open Gate") and one
        // call with true (1, "Open Gate, Replacing Window").
        if (k.doubleClick < 0)
            EXPECT_TRUE(gGateMenuRecord.doubleClicks.empty());
        else
            EXPECT_EQ(gGateMenuRecord.doubleClicks, std::vector<bool>{k.doubleClick == 1});
        EXPECT_EQ(gGateMenuRecord.deletes, k.deletes);
        if (k.tether)
            // The gate under the mouse, not the selected one.
            EXPECT_EQ(gGateMenuRecord.tethers, std::vector<ObPolygon*>{right});
        else
            EXPECT_TRUE(gGateMenuRecord.tethers.empty());
    }
    // Both populations still exist although one case chose "Delete Gate", because the recording
    // pane just counts deletions.
    EXPECT_NE(ChildNamed(mRoot, "Right renamed"), nullptr);
    EXPECT_NE(ChildNamed(mRoot, "Left"), nullptr);
}

TEST_F(GatePaneMenusTest, GateMenuOpensOnAHeldPressAndOnARightClick)
{
    GATE_MENUS_OPEN_OR_SKIP();
    ASSERT_NE(AddGate("Left", kLeftBox), nullptr);
    mPane->UnselectAll();

    // A quick plain click selects and opens no menu.
    Press(GateMenuCentre(kLeftBox), 0);
    EXPECT_EQ(mTracker.opened, 0);

    // Held past the preferences' delay without moving.
    Pump().button = true;
    // Shared ownership, because the callback is stored in the pump and can be called after this
    // scope has ended.
    auto heldPumps = std::make_shared<int>(0);
    Pump().onPump = [heldPumps](HeadlessEventPump& p) {
        // Each pump moves the clock on by 5 ticks, so the hold delay passes without real waiting.
        // The button is let go on pump 401, after about 2000 ticks, so a press that never opens a
        // menu ends in a failed check and not in an endless loop.
        p.AdvanceTicks(5);
        if (++*heldPumps > 400) p.button = false;
    };
    Press(GateMenuCentre(kLeftBox), 0);
    EXPECT_EQ(mTracker.opened, 1);
    // Just the fixed items: a single gate that is not referential gets neither optional one.
    EXPECT_EQ(mTracker.shown.size(), 4u);

    Press(GateMenuCentre(kLeftBox), 0, kSecondaryClickMessage);
    EXPECT_EQ(mTracker.opened, 2);
    const Point clicked = Global(GateMenuCentre(kLeftBox));
    // One pixel of difference is allowed in each direction for rounding between coordinate
    // systems.
    EXPECT_TRUE(std::abs(mTracker.at.h - clicked.h) <= 1 && std::abs(mTracker.at.v - clicked.v) <= 1)
        << "the menu opens at (" << mTracker.at.h << ", " << mTracker.at.v << "), the click was at (" << clicked.h
        << ", " << clicked.v << ")";
    EXPECT_EQ(mTracker.shown.front(), kGateMenuOwnItems.front());

    // Away from the gates the graph menu opens.
    Press(Point{30, 200}, controlKey);
    EXPECT_EQ(mTracker.opened, 3);
    ASSERT_FALSE(mTracker.shown.empty());
    // The first item tells the two menus apart: the gate menu starts with the rename item, the
    // graph menu with the contour type.
    EXPECT_EQ(mTracker.shown.front(), "Contour Plot");
}

// The other tests hand their press to the fixture's Press; here it enters at the widget and has to
// come through the event queue and the dispatcher, so the translation of buttons and modifier keys
// is covered too.
TEST_F(GatePaneMenusTest, RealRightAndControlClicksInTheWindowOpenTheMenus)
{
    GATE_MENUS_OPEN_OR_SKIP();
    ObPolygon* left = AddGate("Left", kLeftBox);
    ObPolygon* right = AddGate("Right", kRightBox);
    ASSERT_TRUE(left != nullptr && right != nullptr);
    // A press and release at a pane-local point, as the window system sends
    // them to the pane's widget, delivered by the loop.
    auto click = [this](Point local, bool secondary, EventModifiers keys) {
        // The injected position counts from the corner of the pane's frame, so the local point
        // goes to port coordinates first and then has the frame's location subtracted.
        Point port = local;
        mPane->LocalToPortPoint(port);
        SPoint32 frame;
        mPane->GetFrameLocation(frame);
        if (!InjectPaneClick(mPane, SInt16(port.h - frame.h), SInt16(port.v - frame.v), secondary, keys)) return false;
        // The pump brings the injected press and release into the queue; the loop then takes them
        // out and dispatches them until none is left, so nothing remains for the next click.
        EventPumpService::Get().Pump(kEventPassFull);
        EventRecord e;
        while (EventPumpService::Get().FindEvent(mDownMask | mUpMask, e, true)) LEventDispatcher::DispatchEvent(e);
        return true;
    };
    struct Case {
        const char* name;
        Point at;
        bool secondary;
        EventModifiers keys;   // cmdKey: the keyboard's Control key
        const char* first;     // the menu's first item
    };
    const Point away{30, 200};
    const Case cases[] = {
        {"right click on a gate", GateMenuCentre(kRightBox), true, 0, "Rename Gate…"},
        {"Control-click on a gate", GateMenuCentre(kRightBox), false, cmdKey, "Rename Gate…"},
        {"Meta-click on a gate", GateMenuCentre(kRightBox), false, controlKey, "Rename Gate…"},
        {"right click on the plot", away, true, 0, "Contour Plot"},
        {"Control-click on the plot", away, false, cmdKey, "Contour Plot"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        mPane->UnselectAll();
        // The left gate is selected before every click, so finding the right one selected
        // afterwards shows that the click did it.
        mPane->SelectObject(left);
        mTracker.pick = "";
        const int before = mTracker.opened;
        ASSERT_TRUE(click(k.at, k.secondary, k.keys));
        ASSERT_EQ(mTracker.opened, before + 1) << "no menu opened";
        ASSERT_FALSE(mTracker.shown.empty());
        EXPECT_EQ(mTracker.shown.front(), k.first);
        // Plot rows are recognised by their h: away has 200 and the gate's centre 180. The
        // selection is checked for gate rows alone. A new row on a gate must not use h = 200, or
        // its check would be skipped.
        if (k.at.h == away.h) continue;
        EXPECT_TRUE(right->GetSelect() && !left->GetSelect()) << "the menu's gate is not the selection";
    }

    // A quick plain click opens nothing.
    const int before = mTracker.opened;
    ASSERT_TRUE(click(GateMenuCentre(kLeftBox), false, 0));
    EXPECT_EQ(mTracker.opened, before);

    // A choice acts on the gate clicked, not on the one selected before.
    mPane->UnselectAll();
    mPane->SelectObject(left);
    mTracker.pick = "Rename Gate…";
    TheNameQuestionDouble().names.Push(std::string("Right renamed"));
    ASSERT_TRUE(click(GateMenuCentre(kRightBox), true, 0));
    // Had the choice gone to the earlier selection, "Left" would be the population that lost its
    // name.
    EXPECT_NE(ChildNamed(mRoot, "Right renamed"), nullptr);
    EXPECT_NE(ChildNamed(mRoot, "Left"), nullptr);
}

TEST_F(GatePaneMenusTest, GraphMenuOffersTheGraphsOptionsAndEachItemTogglesIt)
{
    GATE_MENUS_OPEN_OR_SKIP();
    GraphSpec* spec = mPane->GetGraphSpec();
    const Point away{30, 200};
    struct Case {
        const char* name;
        UInt32 type;
        UInt32 flags;             // outliers 0x1, smoothing 0x2, high resolution 0x4
        const char* pick;
        std::vector<std::string> options;  // between "PolyVariate Plot..." and the separator
        long command;
        // In the option rows 2 goes with the item offered while the flag is clear ("Show
        // Outliers", "Smooth", "Small Dots") and 1 with the one offered while it is set ("Hide
        // Outliers", "Big Dots").
        short value;
    };
    // The dot size item depends on what is drawn: the contour offers it only while its outliers
    // are shown, and the density plot does not offer it.
    const Case cases[] = {
        // A contour is always smoothed: no smoothing item.
        {"contour, outliers hidden", kGraphTypeContour, 0x2, "Show Outliers", {"Show Outliers"}, 5553, 2},
        {"contour, outliers shown", kGraphTypeContour, 0x3, "Hide Outliers", {"Hide Outliers", "Small Dots"}, 5553, 1},
        {"dots, high resolution", kGraphTypeDotPlot, 0x4, "Big Dots", {"Big Dots"}, 5552, 1},
        {"dots, low resolution", kGraphTypeDotPlot, 0x0, "Small Dots", {"Small Dots"}, 5552, 2},
        {"density, not smoothed", kGraphTypeDensity, 0x0, "Smooth", {"Smooth"}, 5551, 2},
        {"polychromatic", kGraphTypePolyChromatic, 0x0, "PolyChromatic Options...",
         {"Small Dots", "PolyChromatic Options..."}, 'PCPl', 0},
        {"polyvariate plot", kGraphTypeDotPlot, 0x0, "PolyVariate Plot...", {"Small Dots"}, 'Clck', 0},
        {"dismissed", kGraphTypeDotPlot, 0x0, "", {"Small Dots"}, 0, 0},
        {"the current type", kGraphTypeDotPlot, 0x0, "Dot Plot", {"Small Dots"}, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        spec->SetType(k.type);
        // Each flag is set or cleared explicitly, because the option picked in the case before
        // went to the real window and may have changed it.
        for (UInt32 flag : {0x1u, 0x2u, 0x4u}) spec->SetFlag(flag, (k.flags & flag) != 0);
        gGateMenuWindowCommands.clear();
        mTracker.pick = k.pick;
        // An option chosen in the case before asks for a new plot, and the
        // pane ignores clicks until it has one.
        ASSERT_TRUE(Replot());
        Press(away, controlKey);
        // The shortest menu expected here has 14 items: ten up to "PolyVariate Plot...", one
        // option and three at the end. A gate menu has at most six, so opening the wrong menu
        // stops the test here.
        ASSERT_GE(mTracker.shown.size(), 12u);
        std::vector<std::string> expected{"Contour Plot", "Density Plot", "Zebra Plot", "Pseudocolor Plot", "Dot Plot",
                                          "PolyChromatic Plot", "Histogram", "CDF", "(-", "PolyVariate Plot..."};
        expected.insert(expected.end(), k.options.begin(), k.options.end());
        for (const char* tail : {"(-", "Copy Graph to Layout Editor", "Copy All Graphs to Layout Editor"})
            expected.push_back(tail);
        // The separator in the menu is never enabled.
        for (std::string& s : mTracker.shown)
            if (s == "-") s = "(-";
        EXPECT_EQ(mTracker.shown, expected);
        // Item numbers by type: contour 1, density 2, dot plot 5, anything else 6. The last branch
        // is right for the polychromatic plot alone, so a case with another type needs its own
        // branch.
        EXPECT_EQ(mTracker.checked, SInt16(k.type == kGraphTypeContour ? 1 : k.type == kGraphTypeDensity ? 2
                                           : k.type == kGraphTypeDotPlot ? 5 : 6))
            << "the current type's item lies under the mouse";
        // Dismissing the menu and picking the type already shown both have to send nothing.
        if (k.command == 0) {
            EXPECT_TRUE(gGateMenuWindowCommands.empty());
        } else {
            ASSERT_EQ(gGateMenuWindowCommands.size(), 1u);
            // Compares command and value together; 'PCPl' and 'Clck' are sent with 0.
            EXPECT_EQ(gGateMenuWindowCommands[0], std::make_pair(k.command, k.value));
        }
    }
}

TEST_F(GatePaneMenusTest, GraphMenuTypeItemChangesTheGraph)
{
    GATE_MENUS_OPEN_OR_SKIP();
    GraphSpec* spec = mPane->GetGraphSpec();
    mTracker.pick = "Density Plot";
    Press(Point{30, 200}, controlKey);
    // The type really changes because the recording window passes this command on to the base.
    EXPECT_EQ(spec->GetType(), UInt32(kGraphTypeDensity));
    ASSERT_EQ(gGateMenuWindowCommands.size(), 1u);
    // For a type item the command number is the graph type constant itself.
    EXPECT_EQ(gGateMenuWindowCommands[0].first, long(kGraphTypeDensity));
    EXPECT_TRUE(Replot());
}

TEST_F(GatePaneMenusTest, AnnotationShowsTheGatesFrequencyInTheGateColour)
{
    GATE_MENUS_OPEN_OR_SKIP();
    ObPolygon* gate = AddGate("Big", Rect{60, 20, 230, 200});
    ASSERT_NE(gate, nullptr);
    FPopulationNode* population = ChildNamed(mRoot, "Big");
    ASSERT_NE(population, nullptr);
    FGateMgr* mgr = mSample->GetGateMgr();
    // Works out the expected percentage without the annotation code: a mask holding just this
    // population's bit counts its events, and 2500 events out of 10000 rows, for example, give 25.
    const SInt32 mask = GMM_NewMask(mgr->GetMaskSize());
    GMM_ModifyBit(mask, population->GetMaskBit(), 1);
    const double expected = 100.0 * mgr->Count(mask) / mSample->GetNRows();
    // Released before the assertion below, which would leave the test early on failure.
    GMM_ReleaseMask(mask);
    // The tolerance below is relative. At 1 percent it is 0.06, barely more than the 0.05 that
    // rounding to one decimal can cost, so a smaller frequency could fail through rounding alone.
    ASSERT_GT(expected, 1.0);
    mPane->UnselectAll();

    RGBColor red{0xFFFF, 0, 0};
    gate->SetColor(red);
    gGateMenuRecord.Clear();
    Redraw();
    ASSERT_FALSE(gGateMenuRecord.annotations.empty()) << "no annotation drawn";
    const std::string text = gGateMenuRecord.annotations.back();
    // atof reads the leading number and stops at the first character that does not belong to it.
    // Text that does not start with a number gives 0 and fails, since more than 1 is expected.
    EXPECT_NEAR(std::atof(text.c_str()), expected, 0.06 * expected) << text;

    Rect box = AnnotationBox(gate);
    ASSERT_GT(box.right - box.left, 8) << "the polygon was not told the box's size";
    ASSERT_GT(box.bottom - box.top, 5);
    {
        // Each block takes its own copy of the pixels after the latest Redraw; an earlier copy
        // would show the previous colours.
        graphpanetest::WindowPixels pixels(*mWindow);
        EXPECT_GT(pixels.CountIn(box, GateMenuIsRed), 10) << "the text is not in the gate's colour";
        EXPECT_EQ(pixels.CountIn(box, GateMenuIsBlack), 0) << "plot dots show through the box";
    }
    EXPECT_TRUE(mWindow->WriteImagePNG((ScreenshotDir() / "gate-pane-annotation.png").string().c_str()));

    // A gate in the background's colour is annotated in the foreground's.
    RGBColor back = mPane->GetGraphSpec()->GetBackColor();
    // Text in the background's colour would be invisible, so black text is what proves the switch
    // to the foreground colour.
    gate->SetColor(back);
    Redraw();
    {
        graphpanetest::WindowPixels pixels(*mWindow);
        EXPECT_GT(pixels.CountIn(AnnotationBox(gate), GateMenuIsBlack), 10);
    }

    // Without the annotation background the plot shows through the box.
    gate->SetColor(red);
    // The setting is written to the record GetPreferenceSource returns for it, not to the graph's
    // own object, because the value in use may come from another record. The old value is put back
    // once the pixels are checked.
    PreferencesRecord* specPrefs = PrefObj(mPane->GetGraphSpec()->GetPrefsSource())->GetPreferenceSource(Gr_HideAnnotationBackground);
    ASSERT_NE(specPrefs, nullptr);
    const bool hidden = specPrefs->Gr_HideAnnotationBackground;
    specPrefs->Gr_HideAnnotationBackground = true;
    Redraw();
    {
        graphpanetest::WindowPixels pixels(*mWindow);
        // One dark pixel is enough, since how many dots fall inside the box depends on the data.
        EXPECT_GT(pixels.CountIn(AnnotationBox(gate), GateMenuIsBlack), 0) << "the box hides the dots";
        EXPECT_GT(pixels.CountIn(AnnotationBox(gate), GateMenuIsRed), 10);
    }
    specPrefs->Gr_HideAnnotationBackground = hidden;

    // Names and frequencies off: the gate alone.
    WorkspacePrefs()->GetPreferenceSource(GW_ShowGateFrequenciesOnGraphs)->GW_ShowGateFrequenciesOnGraphs = false;
    // Each setting is looked up separately, as the two may come from different records. Both have
    // to be off before the annotation disappears.
    WorkspacePrefs()->GetPreferenceSource(GW_ShowGateNamesOnGraphs)->GW_ShowGateNamesOnGraphs = false;
    gGateMenuRecord.Clear();
    Redraw();
    EXPECT_TRUE(gGateMenuRecord.annotations.empty());
    // Names on: the name joins the text.
    WorkspacePrefs()->GetPreferenceSource(GW_ShowGateNamesOnGraphs)->GW_ShowGateNamesOnGraphs = true;
    // Frequencies are still off here, so the name alone is enough to bring the annotation back.
    // The record needs no clearing, as it was just found empty.
    Redraw();
    ASSERT_FALSE(gGateMenuRecord.annotations.empty());
    EXPECT_NE(gGateMenuRecord.annotations.back().find("Big"), std::string::npos);
}

TEST_F(GatePaneMenusTest, AnnotationMovesWithItsGateAndByItselfWhenDragged)
{
    GATE_MENUS_OPEN_OR_SKIP();
    ObPolygon* gate = AddGate("Big", Rect{60, 20, 200, 160});
    ASSERT_NE(gate, nullptr);
    Redraw();
    // Taken after a Redraw, because the box gets its size when it is drawn.
    const Rect first = AnnotationBox(gate);
    ASSERT_GT(first.right - first.left, 0);

    // The gate moves: its annotation with it.
    gate->Move(20, 10);
    Redraw();
    const Rect moved = AnnotationBox(gate);
    // Exact, with no tolerance: the annotation shifts by the same whole pixels as the gate, 20 to
    // the right and 10 down.
    EXPECT_EQ(moved.left - first.left, 20);
    EXPECT_EQ(moved.top - first.top, 10);

    // The selected gate's annotation is dragged alone.
    mPane->UnselectAll();
    mPane->SelectObject(gate);
    const Rect gateBefore = gate->GetBounds();
    // The middle of the box in port coordinates, converted on the next line because Press and
    // Global take pane-local points.
    Point inBox{SInt16((moved.top + moved.bottom) / 2), SInt16((moved.left + moved.right) / 2)};
    mPane->PortToLocalPoint(inBox);
    const Point to{SInt16(inBox.v + 30), SInt16(inBox.h - 40)};
    auto pumps = std::make_shared<int>(0);
    const Point from = Global(inBox), dest = Global(to);
    Pump().button = true;
    Pump().mouse = from;
    Pump().onPump = [pumps, from, dest](HeadlessEventPump& p) {
        const int i = (*pumps)++;
        // Pumps 0 to 3 hold the mouse at the start, pumps 4 to 11 hold it at the target with the
        // button down, and pump 12 releases it there. The jump comes while the button is held, so
        // it is seen as a drag and not as a click.
        p.mouse = i < 4 ? from : dest;
        p.button = i < 12;
    };
    Press(inBox, 0);
    Redraw();
    const Rect dragged = AnnotationBox(gate);
    // Leaving its default place the box goes half its size further.
    const int w = moved.right - moved.left, h = moved.bottom - moved.top;
    // The mouse moves 40 left and 30 down, with 2 pixels of slack on the near side and a whole box
    // size on the far side. For a box 40 wide and 12 high, left may change by -80 to -38 and top
    // by 28 to 42.
    EXPECT_LE(dragged.left - moved.left, -40 + 2);
    EXPECT_GE(dragged.left - moved.left, -40 - w);
    EXPECT_GE(dragged.top - moved.top, 30 - 2);
    EXPECT_LE(dragged.top - moved.top, 30 + h);
    // The polygon's own bounds have to stay put, which separates dragging the annotation from
    // dragging the gate.
    const Rect gateAfter = gate->GetBounds();
    EXPECT_EQ(gateAfter.left, gateBefore.left) << "the gate moved with its annotation";
    EXPECT_EQ(gateAfter.top, gateBefore.top);
}
