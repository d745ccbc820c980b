/*
 * Implements a pane that owns an ordered list of subpanes and scrolls an image beneath its frame.
 * Drawing walks the list back to front, while hit testing walks it front to back, so the pane
 * drawn last is hit first. Scrolling ends in ScrollImageBy, with the pinned calls limiting the
 * distance beforehand. Frame, state and widget changes are applied to the view through LPane and
 * passed down to the subpanes; the order matters most for widgets, where a parent must exist
 * before its children.
 */
#include "Platform/PowerPlant/LView.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LLayout.h"
#include "Platform/PowerPlant/PPQt.h"

#include <algorithm>

LView::LView() { mClassID = class_ID; }

LView::LView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo) : LPane(inPaneInfo)
{
    mClassID = class_ID;
    InitView(inViewInfo);
}

LView::LView(LStream* inStream) : LPane(inStream)
{
    const LLayoutObject& obj = LayoutOf(inStream);
    SViewInfo info;
    std::vector<SInt32> image = obj.GetNumbers("image");
    if (image.size() == 2) info.imageSize = {image[0], image[1]};
    else info.imageSize = {mFrameSize.width, mFrameSize.height};
    std::vector<SInt32> scroll = obj.GetNumbers("scroll");
    if (scroll.size() == 2) info.scrollPos = {scroll[0], scroll[1]};
    std::vector<SInt32> unit = obj.GetNumbers("unit");
    if (unit.size() == 2) info.scrollUnit = {unit[0], unit[1]};
    // A list may be empty, which keeps the default, or hold exactly two numbers; other lengths
    // throw.
    if ((!image.empty() && image.size() != 2) || (!scroll.empty() && scroll.size() != 2) ||
        (!unit.empty() && unit.size() != 2))
        Throw_(paramErr);
    InitView(info);
}

void LView::InitView(const SViewInfo& inViewInfo)
{
    mImageSize = inViewInfo.imageSize;
    mScrollPosition = inViewInfo.scrollPos;
    mScrollUnit = inViewInfo.scrollUnit;
    mReconcileOverhang = inViewInfo.reconcileOverhang;
}

LView::~LView()
{
    // Subpanes are deleted here in the body, while mSubPanes still exists for their removal calls.
    DeleteAllSubPanes();
    if (sDefaultView == this) sDefaultView = nullptr;
}

// Adding a pane already in the list does not duplicate it or change its place. New panes go to the
// end, which is the front.
void LView::AddSubPane(LPane* inSub)
{
    if (inSub == nullptr) return;
    if (std::find(mSubPanes.begin(), mSubPanes.end(), inSub) == mSubPanes.end())
        mSubPanes.push_back(inSub);
    // The superview is set before the widget is realized, since panes take their parent widget
    // from GetSuperView().
    inSub->mSuperView = this;
    if (mWidget != nullptr) inSub->RealizeWidget();
}

// Only detaches the pane; the caller keeps it. The superview link is cleared only if it still
// points here, so a pane already given to another view keeps its new link.
void LView::RemoveSubPane(LPane* inSub)
{
    mSubPanes.erase(std::remove(mSubPanes.begin(), mSubPanes.end(), inSub), mSubPanes.end());
    if (inSub->mSuperView == this) inSub->mSuperView = nullptr;
}

// Takes the last pane afresh each round instead of iterating, because every deletion shortens the
// list.
void LView::DeleteAllSubPanes()
{
    while (!mSubPanes.empty()) delete mSubPanes.back();  // each removes itself
}

// Searches depth first, starting with the view itself, so with duplicate IDs the first one met
// from the back wins.
LPane* LView::FindPaneByID(PaneIDT inID)
{
    if (inID == mPaneID) return this;
    for (LPane* sub : mSubPanes)
        if (LPane* found = sub->FindPaneByID(inID)) return found;
    return nullptr;
}

LPane* LView::FindSubPaneHitBy(SInt32 inHorizPort, SInt32 inVertPort) const
{
    for (auto it = mSubPanes.rbegin(); it != mSubPanes.rend(); ++it)
        if ((*it)->IsVisible() && (*it)->Contains(inHorizPort, inVertPort)) return *it;
    return nullptr;
}

LPane* LView::FindDeepSubPaneContaining(SInt32 inHorizPort, SInt32 inVertPort) const
{
    // A subpane scrolled out of the frame is not there to hit.
    if (!PointIsInFrame(inHorizPort, inVertPort)) return nullptr;
    LPane* hit = FindSubPaneHitBy(inHorizPort, inVertPort);
    // The cast gives null for no hit or for a plain pane. If the hit view has nothing deeper at
    // the point, the view itself is the answer.
    if (LView* view = dynamic_cast<LView*>(hit)) {
        if (LPane* deeper = view->FindDeepSubPaneContaining(inHorizPort, inVertPort)) return deeper;
    }
    return hit;
}

// --- image and scrolling -------------------------------------------------------------

void LView::GetImageLocation(SPoint32& outLocation) const
{
    SPoint32 frame;
    GetFrameLocation(frame);
    // With the frame at 100 and a scroll position of 30, the image starts at 70, so image point 30
    // lies on the frame's edge.
    outLocation = {frame.h - mScrollPosition.h, frame.v - mScrollPosition.v};
}

void LView::ResizeImageTo(SInt32 inWidth, SInt32 inHeight, Boolean inRefresh)
{
    mImageSize = {inWidth, inHeight};
    if (inRefresh) Refresh();
}

void LView::ResizeImageBy(SInt32 inWidthDelta, SInt32 inHeightDelta, Boolean inRefresh)
{
    ResizeImageTo(mImageSize.width + inWidthDelta, mImageSize.height + inHeightDelta, inRefresh);
}

// Moves without limits; positive deltas show parts further right and down. The pinned and absolute
// scroll calls also end here, so an override sees them too.
void LView::ScrollImageBy(SInt32 inLeftDelta, SInt32 inTopDelta, Boolean inRefresh)
{
    if (inLeftDelta == 0 && inTopDelta == 0) return;
    mScrollPosition.h += inLeftDelta;
    mScrollPosition.v += inTopDelta;
    // Subpanes adapt after the position has changed, so they work out their places from the new
    // image location.
    for (LPane* sub : mSubPanes) sub->AdaptToNewSurroundings();
    if (inRefresh) ScrollBits(inLeftDelta, inTopDelta);
}

// Redraws everything by default; the deltas are there for overrides that can use them.
void LView::ScrollBits(SInt32, SInt32) { Refresh(); }

void LView::ScrollImageTo(SInt32 inLeftLocation, SInt32 inTopLocation, Boolean inRefresh)
{
    ScrollImageBy(inLeftLocation - mScrollPosition.h, inTopLocation - mScrollPosition.v, inRefresh);
}

namespace {
// The new position on one axis: never further out of 0..(image - frame)
// than it already is.
SInt32 PinAxis(SInt32 inPos, SInt32 inDelta, SInt32 inImage, SInt32 inFrame)
{
    // For image 300 and frame 100, hi is 200: position 180 plus 50 stops at 200. A position
    // already at 250 cannot go further out but may come back, so minus 20 gives 230. An image
    // smaller than the frame makes hi 0.
    SInt32 hi = std::max<SInt32>(0, inImage - inFrame);
    SInt32 target = inPos + inDelta;
    if (inDelta < 0) target = std::max(target, std::min<SInt32>(0, inPos));
    if (inDelta > 0) target = std::min(target, std::max(hi, inPos));
    return target;
}
}  // namespace

Boolean LView::ScrollPinnedImageBy(SInt32 inLeftDelta, SInt32 inTopDelta, Boolean inRefresh)
{
    SInt32 h = PinAxis(mScrollPosition.h, inLeftDelta, mImageSize.width, mFrameSize.width);
    SInt32 v = PinAxis(mScrollPosition.v, inTopDelta, mImageSize.height, mFrameSize.height);
    if (h == mScrollPosition.h && v == mScrollPosition.v) return false;
    ScrollImageBy(h - mScrollPosition.h, v - mScrollPosition.v, inRefresh);
    return true;
}

void LView::ScrollPinnedImageTo(SInt32 inLeftLocation, SInt32 inTopLocation, Boolean inRefresh)
{
    ScrollPinnedImageBy(inLeftLocation - mScrollPosition.h, inTopLocation - mScrollPosition.v, inRefresh);
}

Boolean LView::AutoScrollImage(Point inLocalPt)
{
    Rect frame;
    CalcLocalFrameRect(frame);
    SInt32 dh = 0, dv = 0;
    if (inLocalPt.h < frame.left) dh = -mScrollUnit.h;
    else if (inLocalPt.h >= frame.right) dh = mScrollUnit.h;
    if (inLocalPt.v < frame.top) dv = -mScrollUnit.v;
    else if (inLocalPt.v >= frame.bottom) dv = mScrollUnit.v;
    // Also false when the image is already pinned at that end, so a caller can tell that nothing
    // moved.
    return (dh != 0 || dv != 0) && ScrollPinnedImageBy(dh, dv, true);
}

Boolean LView::ScrollToPanel(const SPoint32& inTopLeft, const SDimension16& inSize)
{
    SInt32 dh = 0, dv = 0;
    auto axis = [](SInt32 pos, SInt32 frame, SInt32 start, SInt32 size, SInt32 unit) {
        if (unit <= 0) unit = 1;
        // Distances round up to whole units. Position 50, start 33 and unit 10 give 17, rounded to
        // 20, so the position becomes 30.
        if (start < pos) return -(((pos - start) + unit - 1) / unit) * unit;
        if (start + size > pos + frame) {
            // The smaller distance wins, so a panel larger than the frame is brought to its start
            // rather than its end. Position 0, frame 100, start 20 and size 150 need min(20, 70) =
            // 20.
            SInt32 need = std::min(start - pos, start + size - (pos + frame));
            return ((need + unit - 1) / unit) * unit;
        }
        return SInt32{0};
    };
    dh = axis(mScrollPosition.h, mFrameSize.width, inTopLeft.h, inSize.width, mScrollUnit.h);
    dv = axis(mScrollPosition.v, mFrameSize.height, inTopLeft.v, inSize.height, mScrollUnit.v);
    return (dh != 0 || dv != 0) && ScrollPinnedImageBy(dh, dv, true);
}

// --- conversions ---------------------------------------------------------------------

void LView::LocalToPortPoint(Point& ioPoint) const
{
    SPoint32 origin;
    GetImageLocation(origin);
    // Point holds 16-bit values, so the 32-bit sum goes through Clip16. With the image at 70,
    // local 50 becomes port 120.
    ioPoint.h = Clip16(ioPoint.h + origin.h);
    ioPoint.v = Clip16(ioPoint.v + origin.v);
}

void LView::PortToLocalPoint(Point& ioPoint) const
{
    SPoint32 origin;
    GetImageLocation(origin);
    ioPoint.h = Clip16(ioPoint.h - origin.h);
    ioPoint.v = Clip16(ioPoint.v - origin.v);
}

// Local and image coordinates are the same numbers, but a Point cannot hold image positions beyond
// 16 bits. PortToImagePoint and ImageToPortPoint keep the image side at 32 bits.
void LView::ImageToLocalPoint(const SPoint32& inImagePt, Point& outLocalPt) const
{
    outLocalPt.h = Clip16(inImagePt.h);
    outLocalPt.v = Clip16(inImagePt.v);
}

void LView::LocalToImagePoint(const Point& inLocalPt, SPoint32& outImagePt) const
{
    outImagePt = {inLocalPt.h, inLocalPt.v};
}

void LView::PortToImagePoint(Point inPortPt, SPoint32& outImagePt) const
{
    SPoint32 origin;
    GetImageLocation(origin);
    outImagePt = {inPortPt.h - origin.h, inPortPt.v - origin.v};
}

void LView::ImageToPortPoint(const SPoint32& inImagePt, SPoint32& outPortPt) const
{
    SPoint32 origin;
    GetImageLocation(origin);
    outPortPt = {inImagePt.h + origin.h, inImagePt.v + origin.v};
}

// --- frame changes -------------------------------------------------------------------

void LView::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh)
{
    if (inWidthDelta == 0 && inHeightDelta == 0) return;
    LPane::ResizeFrameBy(inWidthDelta, inHeightDelta, inRefresh);
    // The walk uses a copy, so changes to the list while subpanes adapt do not disturb the
    // iteration.
    std::vector<LPane*> subs = mSubPanes;
    for (LPane* sub : subs) sub->AdaptToSuperFrameSize(inWidthDelta, inHeightDelta, inRefresh);
}

void LView::MoveBy(SInt32 inHorizDelta, SInt32 inVertDelta, Boolean inRefresh)
{
    LPane::MoveBy(inHorizDelta, inVertDelta, inRefresh);
    for (LPane* sub : mSubPanes) sub->AdaptToNewSurroundings();
}

// --- states --------------------------------------------------------------------------

#define PP_FORWARD_STATE(Name, SubCall)                 \
    void LView::Name()                                  \
    {                                                   \
        LPane::Name();                                  \
        for (LPane* sub : mSubPanes) sub->SubCall();    \
    }

// Subpanes are told only if the view is really visible after its own change. If it is not, they
// wait until a later SuperShow finds it visible. Enable and Activate follow the same pattern with
// their own tests.
void LView::Show()
{
    LPane::Show();
    if (IsVisible())
        for (LPane* sub : mSubPanes) sub->SuperShow();
}
void LView::SuperShow()
{
    LPane::SuperShow();
    if (IsVisible())
        for (LPane* sub : mSubPanes) sub->SuperShow();
}
void LView::Enable()
{
    LPane::Enable();
    if (IsEnabled())
        for (LPane* sub : mSubPanes) sub->SuperEnable();
}
void LView::SuperEnable()
{
    LPane::SuperEnable();
    if (IsEnabled())
        for (LPane* sub : mSubPanes) sub->SuperEnable();
}
void LView::Activate()
{
    LPane::Activate();
    if (IsActive())
        for (LPane* sub : mSubPanes) sub->SuperActivate();
}
void LView::SuperActivate()
{
    LPane::SuperActivate();
    if (IsActive())
        for (LPane* sub : mSubPanes) sub->SuperActivate();
}
// Turning a state off needs no test: once the view is hidden, disabled or inactive, this holds for
// what is inside it too. The subpanes therefore get the Super form unconditionally.
PP_FORWARD_STATE(Hide, SuperHide)
PP_FORWARD_STATE(SuperHide, SuperHide)
PP_FORWARD_STATE(Disable, SuperDisable)
PP_FORWARD_STATE(SuperDisable, SuperDisable)
PP_FORWARD_STATE(Deactivate, SuperDeactivate)
PP_FORWARD_STATE(SuperDeactivate, SuperDeactivate)
#undef PP_FORWARD_STATE

void LView::Draw()
{
    if (!IsVisible()) return;
    LPane::Draw();
    // Subpanes draw after the view and in list order, so later ones cover earlier ones.
    for (LPane* sub : mSubPanes) sub->Draw();
}

void LView::Click(SMouseDownEvent& inMouseDown)
{
    // The hit test looks at visibility and position but not at whether the pane is enabled, so a
    // disabled subpane on top still receives the click. AdjustMouse, by contrast, passes over
    // disabled ones.
    LPane* hit = FindSubPaneHitBy(inMouseDown.wherePort.h, inMouseDown.wherePort.v);
    if (hit != nullptr) hit->Click(inMouseDown);
    else LPane::Click(inMouseDown);
}

void LView::AdjustMouse(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn)
{
    // A disabled pane takes no part: what lies beneath it decides.
    for (auto it = mSubPanes.rbegin(); it != mSubPanes.rend(); ++it) {
        LPane* sub = *it;
        if (sub->IsVisible() && sub->IsEnabled() && sub->Contains(inPortPt.h, inPortPt.v)) {
            sub->AdjustMouse(inPortPt, inMacEvent, outMouseRgn);
            return;
        }
    }
    LPane::AdjustMouse(inPortPt, inMacEvent, outMouseRgn);
}

void LView::FinishCreateChildren()
{
    // Iterates over a copy because FinishCreate may add panes; those added meanwhile are not
    // visited by this loop.
    std::vector<LPane*> subs = mSubPanes;
    for (LPane* sub : subs) sub->FinishCreate();
}

// --- widgets -------------------------------------------------------------------------

void LView::RealizeWidget()
{
    LPane::RealizeWidget();
    // Without a widget of its own the view has no parent to offer, so the subpanes wait for a
    // later call.
    if (mWidget == nullptr) return;
    for (LPane* sub : mSubPanes) sub->RealizeWidget();
}

void LView::ReleaseWidget()
{
    // Reverse order of RealizeWidget: subpanes let go of their widgets before the parent does, as
    // Qt deletes child widgets along with their parent.
    for (LPane* sub : mSubPanes) sub->ReleaseWidget();
    LPane::ReleaseWidget();
}

void LView::SyncWidgetGeometry()
{
    LPane::SyncWidgetGeometry();
    for (LPane* sub : mSubPanes) sub->SyncWidgetGeometry();
}
