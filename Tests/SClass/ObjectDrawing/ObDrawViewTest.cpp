/*
 * Checks a drawing view through its public calls: the list of shapes it holds, the selection, the
 * magnification that governs image size and scrolling, and the pictures and text boxes made from
 * it. Cases that add shapes build an OwningView, hand it heap shapes and compare its answers with
 * numbers worked out by hand. That view deletes whatever is still in its list when it goes, so a
 * test deletes only a shape it has taken out again. Rectangles read top, left, bottom, right, and
 * points read vertical before horizontal. Selection is held both as a count in the view and as a
 * flag in each shape, and the cases check that the two agree.
 */
#include "SClass/ObjectDrawing/ObDrawView.h"

#include "Platform/Framework/LException.h"
#include "Source/Data/HighLevelAppObjects/FErrMgr.h"
#include "SClass/ObjectDrawing/ObLine.h"
#include "SClass/ObjectDrawing/ObRect.h"
#include "SClass/ObjectDrawing/ObTextBox.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Tests/SClass/ObjectDrawing/ObDrawTestShapes.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using obtest::NewShape;
using obtest::R;
using obtest::Shape;

namespace {

// A view whose objects are deleted with it, as its subclasses do.
struct OwningView : ObDrawView {
    // Deleting here rather than in a base destructor means the ObDrawView part is still whole
    // while its objects go.
    ~OwningView() override { DeleteAllDrawObjects(); }
};

// A shape that deletes a dependent of its own with itself.
class Controller : public Shape {
public:
    // The flag belongs to the caller and must outlive the shape, since it is read after the shape
    // has been deleted.
    explicit Controller(bool* dependentDeleted) : fFlag(dependentDeleted) {}
    void DeleteDependents() override { *fFlag = true; }

private:
    bool* fFlag;
};

TEST(ObDrawViewTest, AddingKeepsEachObjectOnceAtItsPlace)
{
    OwningView view;
    Shape* a = NewShape(R(0, 0, 10, 10));
    Shape* b = NewShape(R(0, 0, 10, 10));
    // Selected before it joins the view, so the view has to pick up the flag while adding for
    // NSelected to be 1 below.
    b->Select(true);
    view.AddDrawObject(a);
    view.AddDrawObject(b);
    // New objects go to the front, so the list is b, a by now. Adding a again must neither
    // duplicate it nor bring it forward, which is why First() is still b.
    view.AddDrawObject(a);
    EXPECT_EQ(view.Objects().GetCount(), 2u);
    EXPECT_EQ(view.Objects().First(), b);
    EXPECT_EQ(view.VisibleItemCount(), 2);
    EXPECT_EQ(view.NSelected(), 1);
    view.RemoveDrawObject(b);
    EXPECT_EQ(view.NSelected(), 0);
    EXPECT_EQ(view.VisibleItemCount(), 1);
    // RemoveDrawObject only takes the object out of the list and the counts. It now belongs to the
    // test, as the view will no longer delete it.
    delete b;
}

TEST(ObDrawViewTest, ImageFollowsTheObjectsPlusTheScrollMargin)
{
    // The margin is 36 on each axis: a shape with right 100 and bottom 200 gives an image 136 wide
    // and 236 high. The scroll units grow with the image, separately for each axis.
    struct Case {
        Rect bounds;
        SInt32 width, height, unitH, unitV;
    } cases[] = {
        {R(0, 0, 200, 100), 136, 236, 5, 9},
        {R(0, 0, 80, 80), 116, 116, 4, 4},
    };
    for (const Case& c : cases) {
        OwningView view;
        view.AddDrawObject(NewShape(c.bounds));
        SDimension32 image;
        view.GetImageSize(image);
        SPoint32 unit;
        view.GetScrollUnit(unit);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(unit.h, c.unitH);
        EXPECT_EQ(unit.v, c.unitV);
    }
}

TEST(ObDrawViewTest, PositionMagnificationOfZeroIsOneAndFitTakesTheSmallerRatio)
{
    OwningView view;
    view.PokeMagnification(0.0f);
    EXPECT_EQ(view.GetPosMagnification(), 1.0f);
    view.PokeMagnification(2.5f);
    EXPECT_EQ(view.GetMagnification(), 2.5f);

    // Objects to (164, 64): an image of 200 x 100 at magnification 1.
    view.AddDrawObject(NewShape(R(0, 0, 64, 164)));
    // The fit is the smaller of frame width / 200 and frame height / 100. For 400 x 50 that is
    // min(2, 0.5) = 0.5, and for 400 x 400 it is min(2, 4) = 2. An empty side would give 0, so the
    // answer falls back to 1.
    struct Case {
        SInt16 frameW, frameH;
        float fit;
    } cases[] = {
        {100, 100, 0.5f},  // the width limits
        {400, 50, 0.5f},   // the height limits
        {400, 400, 2.0f},  // grows to fill the narrower side
        {0, 100, 1.0f},    // nothing to fit into
    };
    for (const Case& c : cases) {
        view.ResizeFrameTo(c.frameW, c.frameH, false);
        view.PokeMagnification(kObMagnificationFit);
        EXPECT_FLOAT_EQ(view.GetPosMagnification(), c.fit) << c.frameW << "x" << c.frameH;
        // The image the answer produced does not change the next answer.
        view.AdjustImageSize();
        // A fit measured from the current image instead of the objects would drift here, because
        // that image has already been scaled by the previous answer.
        EXPECT_FLOAT_EQ(view.GetPosMagnification(), c.fit) << c.frameW << "x" << c.frameH;
    }
}

TEST(ObDrawViewTest, FitMeasuresObjectsThatAskTheViewForTheMagnification)
{
    // A line's bounds depend on the view's magnification, which under "fit"
    // depends on the bounds: measured at 1, not endlessly.
    OwningView view;
    view.ResizeFrameTo(100, 100, false);
    auto* line = new ObLine(&view);
    line->SetBounds(R(0, 0, 64, 164));
    view.AddDrawObject(line);
    // Must be read before the switch to "fit", while the view still shows magnification 1. The
    // expected ratio is built from this rectangle because a line's bounds need not equal the ones
    // it was given.
    const Rect atOne = line->GetBounds();
    view.SetTheMagnification(kObMagnificationFit);
    // Only the width counts: the line is far wider than it is high and the frame is square, so the
    // horizontal ratio is the smaller one.
    EXPECT_FLOAT_EQ(view.GetPosMagnification(), 100.0f / static_cast<float>(atOne.right + 36));
}

TEST(ObDrawViewTest, ZoomScalesTheScrollPositionByTheEffectiveMagnifications)
{
    OwningView view;
    view.ResizeFrameTo(100, 100, false);
    // Large enough to leave room for every scroll position used below, even when the image shrinks
    // to half size.
    view.AddDrawObject(NewShape(R(0, 0, 1000, 1000)));
    struct Case {
        float from, to;
        SInt32 h, v;
    } cases[] = {
        {1.0f, 2.0f, 200, 100},
        {2.0f, 0.5f, 50, 25},
        {0.0f, 2.0f, 200, 100},  // 0 shows magnification 1
    };
    for (const Case& c : cases) {
        view.SetTheMagnification(c.from);
        // Scaling by the shown value rather than by c.from matters in the last case: 0 would put
        // the start at (0, 0) and hide any error in the ratio. The scroll goes from 100 * shown to
        // 100 * to, for example 200 to 50 when zooming from 2 to 0.5.
        const float shown = view.GetPosMagnification();
        view.ScrollImageTo(static_cast<SInt32>(100 * shown), static_cast<SInt32>(50 * shown), false);
        view.SetTheMagnification(c.to);
        SPoint32 scroll;
        view.GetScrollPosition(scroll);
        EXPECT_EQ(scroll.h, c.h) << c.from << " -> " << c.to;
        EXPECT_EQ(scroll.v, c.v) << c.from << " -> " << c.to;
    }
}

TEST(ObDrawViewTest, SetMagnificationTellsObjectsAndResizesTheImage)
{
    OwningView view;
    view.AddDrawObject(NewShape(R(0, 0, 100, 100)));
    view.SetMagnification(2.0f);
    EXPECT_EQ(view.GetPosMagnification(), 2.0f);
    SDimension32 image;
    view.GetImageSize(image);
    // The objects scale but the margin does not: 100 * 2 + 36 = 236.
    EXPECT_EQ(image.width, 236);
}

TEST(ObDrawViewTest, SelectRectSelectsWhollyEnclosedObjectsOnly)
{
    OwningView view;
    Shape* inside = NewShape(R(10, 10, 20, 20));
    Shape* partly = NewShape(R(10, 10, 80, 80));
    Shape* already = NewShape(R(12, 12, 18, 18));
    view.AddDrawObject(inside);
    view.AddDrawObject(partly);
    view.AddDrawObject(already);
    view.SelectObject(already);
    // The answer tells whether anything was newly selected. Here inside is new, partly reaches 80
    // and so sticks out of the 50 x 50 band, and already stays selected without being counted
    // twice.
    EXPECT_TRUE(view.SelectRect(R(0, 0, 50, 50)));
    EXPECT_TRUE(inside->GetSelect());
    EXPECT_FALSE(partly->GetSelect());
    EXPECT_EQ(view.NSelected(), 2);
    EXPECT_FALSE(view.SelectRect(R(0, 0, 50, 50)));   // nothing new

    view.UnselectAll();
    EXPECT_EQ(view.NSelected(), 0);
    EXPECT_FALSE(already->GetSelect());
}

TEST(ObDrawViewTest, ToolChangesClearTheSelectionExceptAroundAddVertex)
{
    // Only moves between the arrow and the add-vertex tool keep the selection. Choosing the same
    // tool again counts as a change, so arrow to arrow clears it.
    struct Case {
        UInt32 from, to;
        bool keeps;
    } cases[] = {
        {kObToolArrow, kObToolAddVertex, true},
        {kObToolAddVertex, kObToolArrow, true},
        {kObToolArrow, 'Trct', false},
        {kObToolAddVertex, 'Trct', false},
        {kObToolArrow, kObToolArrow, false},
    };
    for (const Case& c : cases) {
        OwningView view;
        Shape* s = NewShape(R(0, 0, 5, 5));
        view.AddDrawObject(s);
        view.SetTool(c.from);
        // Selecting has to follow the first SetTool, which could itself clear the selection and
        // make the second call prove nothing.
        view.SelectObject(s);
        view.SetTool(c.to);
        EXPECT_EQ(view.GetTool(), c.to);
        EXPECT_EQ(view.AnySelected(), c.keeps);
        EXPECT_EQ(s->GetSelect(), c.keeps);
    }
}

TEST(ObDrawViewTest, DeletingTheSelectionDeletesDependentsToo)
{
    OwningView view;
    bool dependentDeleted = false;
    Controller* c = new Controller(&dependentDeleted);
    c->SetBounds(R(0, 0, 10, 10));
    Shape* other = NewShape(R(20, 20, 30, 30));
    view.AddDrawObject(c);
    view.AddDrawObject(other);
    view.SelectObject(c);
    // From here on c must not be used; only the flag it pointed to is still there to be read.
    view.DeleteSelection();
    EXPECT_TRUE(dependentDeleted);
    EXPECT_EQ(view.Objects().GetCount(), 1u);
    EXPECT_EQ(view.Objects().First(), other);
    EXPECT_EQ(view.NSelected(), 0);
}

TEST(ObDrawViewTest, HitObjectPrefersTheSelectionAndCanStepOn)
{
    OwningView view;
    Shape* back = NewShape(R(0, 0, 20, 20));
    Shape* front = NewShape(R(0, 0, 20, 20));
    view.AddDrawObject(back);
    view.AddDrawObject(front);   // index 1
    EXPECT_EQ(view.PointToHitObject(P(5, 5), false), front);
    view.SelectObject(back);
    // Both shapes cover the point. Without a selection the front one wins; once back is selected
    // it is preferred although front lies over it, and passing true moves on from it to front.
    EXPECT_EQ(view.PointToHitObject(P(5, 5), false), back);
    EXPECT_EQ(view.PointToHitObject(P(5, 5), true), front);
    EXPECT_EQ(view.PointToHitObject(P(50, 50), false), nullptr);
}

TEST(ObDrawViewTest, FindersAndNumberingForWriting)
{
    OwningView view;
    Shape* a = NewShape(R(0, 0, 1, 1));
    Shape* b = NewShape(R(0, 0, 1, 1));
    a->SetName(SStringSt("first"));
    view.AddDrawObject(a);
    view.AddDrawObject(b);
    EXPECT_EQ(view.FindDrawObjectByName(SStringSt("first")), a);
    b->SetObjectID(77);
    EXPECT_EQ(view.FindDrawObjectByID(77), b);

    // The list is b, a, so numbering from its end gives a, the object added first, the lowest
    // number.
    ObDrawView::RecordStreamIDs(&view.Objects());   // last to first
    EXPECT_EQ(a->GetStreamIdentifier(), 100000);
    EXPECT_EQ(b->GetStreamIdentifier(), 100001);
    view.RemoveDrawObjectByName(SStringSt("first"));
    EXPECT_EQ(view.Objects().GetCount(), 1u);
    // Removing by name does not delete the object either, so the test has to.
    delete a;
}

TEST(ObDrawViewTest, ViewSetterLendsAViewForAScope)
{
    ObDrawView first, second;
    // The shape lives on the stack and is never added to a view's list, so plain views that delete
    // nothing are enough here.
    Shape s(&first, 'Trct');
    {
        StObDrawViewSetter setter(&s, &second);
        EXPECT_EQ(s.GetDrawView(), &second);
    }
    EXPECT_EQ(s.GetDrawView(), &first);
    try {
        // The constructor throws, so the destructor of bad never runs and cannot put a view back.
        // The shape must therefore still have its first view afterwards.
        StObDrawViewSetter bad(&s, nullptr);
        ADD_FAILURE() << "a setter without a view was made";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), kAssertionFailedException);
    }
    EXPECT_EQ(s.GetDrawView(), &first);
}

TEST(ObDrawViewTest, ObjectsMadeForAViewFollowItsPreferences)
{
    ObDrawView view;
    Shape s(&view, 'Trct');
    GenericPreferences* app = gPrefsMgr;
    // With no application-wide set, loose is created without one to fall back on, so the source it
    // reports below can only have come from SetDrawView. The global is put back afterwards because
    // other code, including the last check here, reads it.
    gPrefsMgr = nullptr;
    Shape loose;
    loose.SetDrawView(&view);
    EXPECT_EQ(loose.GetPrefsSource(), view.GetPreferences());
    EXPECT_EQ(s.GetPrefsSource(), view.GetPreferences());
    gPrefsMgr = app;

    // An object that outlives its view's set stops following it.
    std::unique_ptr<Shape> survivor;
    {
        ObDrawView shortLived;
        survivor.reset(new Shape(&shortLived, 'Trct'));
        // The shape is detached while the view still exists. It then falls back to gPrefsMgr,
        // which is checked once the view is gone.
        survivor->SetDrawView(nullptr);
    }
    EXPECT_EQ(survivor->GetPrefsSource(), gPrefsMgr);
}

}  // namespace

namespace {
// A shape whose drawing fails, to see what a picture leaves behind.
class FailingShape : public Shape {
public:
    void DrawSelf(RGBColor*, SInt16, SInt16, SInt16) override { Throw_(memFullErr); }
};
}  // namespace

TEST(ObDrawViewTest, PicturesAndGraphicSizeAreAtMagnificationOne)
{
    OwningView view;
    Shape* a = NewShape(R(10, 20, 50, 60));
    Shape* b = NewShape(R(30, 40, 90, 140));
    view.AddDrawObject(a);
    view.AddDrawObject(b);
    view.SetTheMagnification(2.0f);

    // Nothing selected: an unopened picture, nothing drawn.
    std::unique_ptr<Pic> none(view.MakePictFromObjects(true, false));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetSize(), 0);
    EXPECT_EQ(a->draws + b->draws, 0);

    // The bounds are the union of the objects taken: a and b together span (10, 20) to (90, 140).
    // Starting from the origin moves only the top left corner to (0, 0). With the selection alone,
    // b's own rectangle remains. None of them is doubled by the view's magnification of 2.
    struct Case {
        bool selectionOnly, fromOrigin;
        Rect bounds;
    } cases[] = {
        {false, false, R(10, 20, 90, 140)},
        {false, true, R(0, 0, 90, 140)},
        {true, false, R(30, 40, 90, 140)},
    };
    view.SelectObject(b);
    for (const Case& c : cases) {
        std::unique_ptr<Pic> pic(view.MakePictFromObjects(c.selectionOnly, c.fromOrigin));
        ASSERT_NE(pic, nullptr);
        EXPECT_GT(pic->GetSize(), 0);
        EXPECT_EQ(pic->BoundingRect(false), c.bounds) << c.selectionOnly << c.fromOrigin;
        // The view still has b selected, so the picture code must draw it as if it were not.
        EXPECT_FALSE(b->selectedWhileDrawn);  // no handles in pictures
        EXPECT_EQ(view.GetPosMagnification(), 2.0f);
    }
    const SDimension32 size = view.GetGraphicSize();
    // Both objects count although only b is selected, with neither margin nor magnification: 140 -
    // 20 = 120 wide and 90 - 10 = 80 high.
    EXPECT_EQ(size.width, 120);
    EXPECT_EQ(size.height, 80);
    EXPECT_EQ(view.GetPosMagnification(), 2.0f);

    // A drawing that fails leaves the magnification as it was.
    view.AddDrawObject(new FailingShape);
    // The exception leaves the call before delete is reached; the delete only frees the picture
    // should the call unexpectedly succeed.
    EXPECT_THROW(delete view.MakePictFromObjects(false, false), LException);
    EXPECT_EQ(view.GetPosMagnification(), 2.0f);
}

// Text placed at a point gets a box sized to it (at least 50 wide); a view
// that makes no text boxes adds nothing.
TEST(ObDrawViewTest, TextAtAPointMakesASizedTextBox)
{
    OwningView view;
    // The point becomes the box's top left corner, v 20 and h 10, and the length 5 cuts the text
    // to "Hello".
    ObTextBox* box = view.AddTextAtLocalPoint(Point{20, 10}, SString("Hello world"), 5);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(view.Objects().First(), box);
    const SString boxText = box->GetText();
    EXPECT_EQ(std::string(boxText.Data(), boxText.Length()), "Hello");
    const Rect text = box->GetTextBounds(true);
    const Rect b = box->GetBounds();
    EXPECT_EQ(b.top, 20);
    EXPECT_EQ(b.left, 10);
    EXPECT_EQ(b.bottom - b.top, text.bottom - text.top + 4);
    // The box is 4 larger than its text in both directions, but only the width has a minimum.
    EXPECT_EQ(b.right - b.left, std::max<int>(text.right - text.left + 4, 50));

    // A length past the end takes the whole text and reads no further.
    ObTextBox* all = view.AddTextAtLocalPoint(Point{0, 0}, SString("Hi"), 100);
    ASSERT_NE(all, nullptr);
    const SString allText = all->GetText();
    EXPECT_EQ(std::string(allText.Data(), allText.Length()), "Hi");

    // A global point lands at its model place under magnification.
    view.PokeMagnification(2.0f);
    ObTextBox* zoomed = view.AddTextAtPoint(Point{80, 60}, SString("x"), -1);
    ASSERT_NE(zoomed, nullptr);
    Point local{80, 60};
    view.GlobalToPortPoint(local);
    view.PortToLocalPoint(local);
    // The expected place repeats the conversion by hand: global to port, port to view, then
    // divided by the magnification of 2.
    EXPECT_EQ(zoomed->GetBounds().top, local.v / 2);
    EXPECT_EQ(zoomed->GetBounds().left, local.h / 2);

    struct NoTextView : OwningView {
        ObDraw* InstantiateDrawObject(SInt32 type) override
        {
            // Answers the request for a text box with an object of another class. Placing text
            // must then return null and leave the list empty rather than keep the rectangle.
            return type == SInt32('Ttxt') ? new ObRectangle(this) : OwningView::InstantiateDrawObject(type);
        }
    } plain;
    EXPECT_EQ(plain.AddTextAtLocalPoint(Point{0, 0}, SString("x"), -1), nullptr);
    EXPECT_EQ(plain.Objects().Count(), 0);
}

TEST(ObDrawViewTest, BaseHooksAskNothingAndCannotPrintToAnAbsoluteSize)
{
    ObDrawView view;
    SStringSt name("old");
    bool option = true, choice = true;
    // The base answer is yes without asking: the name is emptied, option is left as passed in and
    // choice is set to false.
    EXPECT_TRUE(view.AskForDrawObjectName(name, option, choice));
    EXPECT_EQ(name.Length(), 0);
    EXPECT_TRUE(option);
    EXPECT_FALSE(choice);

    view.PokeMagnification(1.5f);
    try {
        view.SetPrintMagnificationAbsolute(3.0f);
        ADD_FAILURE() << "the base view printed to an absolute size";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), kAssertionFailedException);
    }
    // The refused call must not have touched the magnification on its way out.
    EXPECT_EQ(view.GetPosMagnification(), 1.5f);
    EXPECT_EQ(view.GetWindow(), nullptr);
}
