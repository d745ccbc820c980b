/*
 * Shows a grid of toggle buttons, one for each plottable parameter of a population's sample, with
 * a histogram drawn on each and an optional control histogram over it. Setting up creates the
 * buttons and marks the pictures outdated; the next drawing queues a plot task, which builds the
 * pictures and hands them to the buttons. A picture state shared by the drawing, task and
 * invalidation code keeps one plot from being queued twice. Button numbers count only the
 * parameters that pass one common filter, so each walk over the parameters must apply it. The
 * comparison variant ties the buttons to a comparison node's parameter list and shows its
 * statistics.
 */
#include "Source/UI/Platforms/Comparison/FHistoButtonView.h"

#include "Platform/PowerPlant/UTextTraits.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/ObjectDrawing/ObArrow.h"
#include "SClass/ObjectDrawing/ObTextLayout.h"
#include "SClass/PanesAndViews/SCaption.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/Platforms/Comparison/FComparisonNode.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Documents/Workspace/FSampleHistograms.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr ResIDT kHistoButtonTitleTraits = 305;
constexpr PaneIDT kHistoStatsCaption = 'Chi1';
const char* const kHistoCalculatingTitle = "Calculating...";
// An empty Pascal string: the single byte is its length, zero.
const unsigned char kHistoButtonNoTitle[1] = {0};

// Owns the pictures of one picture run until they are handed to buttons.
struct HistoButtonPictures {
    // The three lists run in parallel: entry k of each belongs to button k.
    std::vector<Pic*> test;
    std::vector<Pic*> control;
    std::vector<SString> titles;
    ~HistoButtonPictures()
    {
        // Entries already handed to a button have been set to null, so deleting them here does
        // nothing. The rest, after an exception or for a missing button, are freed.
        for (Pic* p : test) delete p;
        for (Pic* p : control) delete p;
    }
};

// The picture and label that AddToHistogramArray gives for one parameter;
// none when it adds nothing.
Pic* HistoButtonPicture(FSample* sample, FAnalysisNode* node, GParameter* parameter, SInt16 width, SInt16 height,
                        bool isControl, SString* outTitle)
{
    HistogramArray array;
    try {
        AddToHistogramArray(*sample, array, node, parameter, width, height, isControl, false);
    } catch (...) {
        // The array does not free its pictures itself, so those made before the failure are
        // deleted before the exception goes on.
        for (SInt32 i = 0; i < array.GetCount(); ++i) delete array[i].picture;
        throw;
    }
    Pic* picture = nullptr;
    for (SInt32 i = 0; i < array.GetCount(); ++i) {
        // Only the first entry is kept and passes to the caller; the pictures of further entries
        // are deleted here. With no entry the result is null and outTitle keeps the caller's text.
        if (i == 0) {
            picture = array[i].picture;
            // The label is a Pascal string, with its length in byte 0 and its text from byte 1.
            if (outTitle != nullptr)
                outTitle->Assign(reinterpret_cast<const char*>(array[i].label + 1), array[i].label[0]);
        } else {
            delete array[i].picture;
        }
    }
    return picture;
}

}  // namespace

// ---- FHistogramButton -----------------------------------------------------------------------

FHistogramButton::FHistogramButton(const SPaneInfo& inPaneInfo)
    : LBevelButton(inPaneInfo, inPaneInfo.paneID, kHistoButtonNoTitle, true)
{
    // The button draws its pictures itself, so it lives in a plain pane
    // widget rather than the toolkit's button.
    RebuildWidget();
}

// The button owns both pictures from SetImage until they are replaced or it is destroyed.
FHistogramButton::~FHistogramButton()
{
    delete fTestPicture;
    delete fControlPicture;
}

// Skips the bevel button's own widget. A virtual call made while the base class is being
// constructed cannot reach this override, which is why the constructor rebuilds the widget
// afterwards.
void FHistogramButton::CreateWidgetSelf() { LPane::CreateWidgetSelf(); }

// Does nothing on a new value, so code that changes a button's value calls Refresh itself.
void FHistogramButton::ValueChanged() {}

void FHistogramButton::SetDescriptor(ConstStr255Param inDescriptor)
{
    fTitle.Assign(reinterpret_cast<const char*>(inDescriptor + 1), inDescriptor[0]);
    Refresh();
}

StringPtr FHistogramButton::GetDescriptor(Str255 outDescriptor) const
{
    // A Pascal string's length is one byte, so a longer title is cut to 255 characters.
    const SInt32 n = std::min<SInt32>(fTitle.Length(), 255);
    outDescriptor[0] = static_cast<unsigned char>(n);
    std::copy(fTitle.Data(), fTitle.Data() + n, reinterpret_cast<char*>(outDescriptor + 1));
    return outDescriptor;
}

// Takes ownership of both pictures; either may be null.
void FHistogramButton::SetImage(Pic* inTest, Pic* inControl, const SString& inTitle)
{
    // Passing the picture already held keeps it; only one that is really being replaced is
    // deleted.
    if (fTestPicture != inTest) delete fTestPicture;
    if (fControlPicture != inControl) delete fControlPicture;
    fTestPicture = inTest;
    fControlPicture = inControl;
    fTitle = inTitle;
    Refresh();
}

// Paints from back to front: face and edge, test picture, control picture over it, and the title
// last so that neither picture covers it.
void FHistogramButton::DrawSelf()
{
    Rect frame;
    CalcLocalFrameRect(frame);
    {
        // The bevel: raised when off, pressed in when on.
        StColorPenState pen;
        PenNormal();
        const RGBColor face = mValue != 0 ? RGBColor{0xB000, 0xC400, 0xE000} : RGBColor{0xEE00, 0xEE00, 0xEE00};
        RGBForeColor(&face);
        PaintRect(&frame);
        const RGBColor edge{0x7000, 0x7000, 0x7000};
        RGBForeColor(&edge);
        FrameRect(&frame);
    }
    Rect r = frame;
    // The 5-pixel margin leaves the face colour visible around the pictures, and that colour is
    // what shows whether the button is on.
    InsetRect(&r, 5, 5);
    if (fTestPicture != nullptr) fTestPicture->Draw(&r);
    if (fControlPicture != nullptr) fControlPicture->Draw(&r);
    StColorPenState pen;
    PenNormal();
    TextTraitsRecord traits;
    UTextTraits::LoadTextTraits(kHistoButtonTitleTraits, traits);
    Rect box = r;
    InsetRect(&box, 2, 2);
    Rect used;
    DrawTextBox(fTitle, box, traits, true, used, true, false, false, kRotationNone);
    FrameRect(&r);
}

// An abandoned click is redrawn here. After a completed one the listening view refreshes the
// button when its message arrives.
void FHistogramButton::DoneTracking(ControlPartCode inHotSpot, Boolean inGoodTrack)
{
    LBevelButton::DoneTracking(inHotSpot, inGoodTrack);
    if (!inGoodTrack) Refresh();
}

// ---- FHistoButtonView: set-up ---------------------------------------------------------------

FHistoButtonView::FHistoButtonView(LStream* inStream) : LView(inStream) {}

FHistoButtonView::FHistoButtonView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo)
    : LView(inPaneInfo, inViewInfo)
{
}

FHistoButtonView::~FHistoButtonView()
{
    // The buttons go with the view's subpanes; none may still talk to it.
    StopListening();
}

// The filter that decides which parameters get a button. Event number and time are left out, and
// so is an index outside the sample's range.
bool FHistoButtonView::ParmView(SInt32 inIndex)
{
    if (fSample == nullptr || inIndex < 0 || inIndex >= fSample->GetNParms()) return false;
    GParameter* p = fSample->GetParm(SInt16(inIndex), false);
    if (p == nullptr || p->IsEventNumber() || p->IsTime()) return false;
    // In a compensated sample the uncompensated fluorescence parameters are hidden, except those
    // whose names start with "tSNE".
    if (fSample->IsCompensated() && GParameter::IsFluorescenceParameter(p->Name(), p) && !p->IsCompensated() &&
        !p->Name().StartsWith("tSNE"))
        return false;
    return true;
}

void FHistoButtonView::GetParmCt(SInt32& outTotal, SInt32& outShown)
{
    outTotal = fSample != nullptr ? fSample->GetNParms() : 0;
    outShown = 0;
    for (SInt32 i = 0; i < outTotal; ++i)
        if (ParmView(i)) ++outShown;
}

// Picks the columns so that cells come out roughly square, then shares out the space left after
// 4-pixel gaps. For 8 buttons in 400 by 200 the ratio is 0.5, sqrt(8 / 0.5) = 4 columns and 2
// rows, with cells (400 - 16 + 4) / 4 = 97 wide and (200 - 8 + 4) / 2 = 98 high.
void FHistoButtonView::CalcButtonSize(SInt32 inCount, SInt32& outWidth, SInt32& outHeight,
                                      SInt32& outColumns) const
{
    SDimension16 size;
    GetFrameSize(size);
    const SInt32 w = size.width;
    const SInt32 h = size.height;
    const float ratio = float(h) / float(w);
    const double columns = std::trunc(std::sqrt(double(float(inCount) / ratio)) + 0.5);
    // A view without width or height gives no finite grid: one column.
    outColumns = std::isfinite(columns) ? SInt32(std::clamp(columns, 1.0, 32767.0)) : 1;
    const SInt32 rows = inCount > 0 ? (inCount - 1) / outColumns + 1 : 1;
    outWidth = (w - 4 * outColumns + 4) / outColumns;
    outHeight = (h - 4 * rows + 4) / rows;
}

// Turns a button number back into a parameter index by counting those that pass ParmView. If
// parameter 0 is hidden and 1 and 2 are shown, button 1 gives index 2. A number past the last
// button gives -1.
SInt32 FHistoButtonView::ParmIndexOfButton(SInt32 inButton)
{
    SInt32 total = fSample != nullptr ? fSample->GetNParms() : 0;
    SInt32 k = 0;
    for (SInt32 i = 0; i < total; ++i) {
        if (!ParmView(i)) continue;
        if (k == inButton) return i;
        ++k;
    }
    return -1;
}

// Null when no pane has that ID or the pane is of another kind. The loops over buttons stop at the
// first null, so the IDs must stay consecutive from kHistoButtonFirstID.
FHistogramButton* FHistoButtonView::GetButton(SInt32 inButton)
{
    return dynamic_cast<FHistogramButton*>(FindPaneByID(kHistoButtonFirstID + PaneIDT(inButton)));
}

SInt32 FHistoButtonView::CountButtons()
{
    SInt32 n = 0;
    while (GetButton(n) != nullptr) ++n;
    return n;
}

// Binds the view to a population and creates its buttons. It also registers as the node's
// listener, so a repeat call must first remove the registration, as ResetupButtons does.
void FHistoButtonView::SetUpButtons(FPopulationNode* inNode)
{
    AssertMsg_(inNode != nullptr, "inNode");
    FSample* sample = inNode->ParentSample();
    AssertMsg_(sample != nullptr, "fSample");
    inNode->AddListener(this);
    // Both fields are set before the counting below, because ParmView reads the sample.
    fNode = inNode;
    fSample = sample;

    SInt32 total = 0, shown = 0;
    GetParmCt(total, shown);
    if (shown > 0) {
        SInt32 width = 0, height = 0, columns = 1;
        CalcButtonSize(shown, width, height, columns);
        SInt32 k = 0;
        for (SInt32 i = 0; i < total; ++i) {
            if (!ParmView(i)) continue;
            SPaneInfo info;
            info.paneID = kHistoButtonFirstID + PaneIDT(k);
            info.width = SInt16(std::max<SInt32>(width, 0));
            info.height = SInt16(std::max<SInt32>(height, 0));
            info.visible = true;
            info.enabled = true;
            // With 4 columns of 97 by 98 cells, button 5 lies in column 1 of row 1, at left 97 + 4
            // = 101 and top 98 + 4 = 102.
            info.left = (k % columns) * (width + 4);
            info.top = (k / columns) * (height + 4);
            info.superView = this;
            auto* button = new FHistogramButton(info);
            GParameter* p = fSample->GetParm(SInt16(i), false);
            // The initial state is set before this view starts listening, so it does not come back
            // as a click by the user.
            if (p != nullptr && IsParmUsed(p->Name())) button->SetValue(1);
            button->AddListener(this);
            ++k;
        }
    }
    Enable();
    fPictureState = kHistoPicturesOutdated;
}

// Rebuilds the grid from the node already bound, for when the set of parameters or their selection
// has changed. Without a node the old buttons just go.
void FHistoButtonView::ResetupButtons()
{
    for (SInt32 k = 0;; ++k) {
        FHistogramButton* button = GetButton(k);
        if (button == nullptr) break;
        delete button;
    }
    if (fNode != nullptr) {
        fNode->RemoveListener(this);
        SetUpButtons(fNode);
    }
    Show();
}

// ---- selection ------------------------------------------------------------------------------

float FHistoButtonView::GetButtonStates(unsigned char* outStates)
{
    // Returns the selected fraction, 3 of 8 giving 0.375. outStates may be null; otherwise it
    // needs room for one byte per button.
    SInt32 buttons = 0, selected = 0;
    for (FHistogramButton* b = GetButton(0); b != nullptr; b = GetButton(++buttons)) {
        const bool on = b->GetValue() != 0;
        if (on) ++selected;
        if (outStates != nullptr) outStates[buttons] = on ? 1 : 0;
    }
    return float(selected) / float(buttons);
}

void FHistoButtonView::ApplySelectionToAll(bool inSelect)
{
    // Listening stops during the loop so that the buttons' own messages are not handled one by
    // one; a single kHistoButtonsChanged goes out at the end.
    StopListening();
    for (SInt32 k = 0;; ++k) {
        FHistogramButton* b = GetButton(k);
        if (b == nullptr) break;
        b->SetValue(inSelect ? 1 : 0);
        b->Refresh();
    }
    StartListening();
    BroadcastMessage(kHistoButtonsChanged, nullptr);
}

// The plain view has no parameter list, so no button starts selected; the comparison view looks
// the name up in its node.
bool FHistoButtonView::IsParmUsed(const SString&) { return false; }

void FHistoButtonView::RefreshStats() {}

// ---- pictures -------------------------------------------------------------------------------

void FHistoButtonView::EraseButtonViews()
{
    AssertMsg_(fSample != nullptr && fNode != nullptr, "fSample and fNode");
    const SString calculating(kHistoCalculatingTitle);
    for (SInt32 k = 0;; ++k) {
        FHistogramButton* b = GetButton(k);
        if (b == nullptr) break;
        // Null pictures make each button free the ones it held.
        b->SetImage(nullptr, nullptr, calculating);
    }
    fPictureState = kHistoPicturesOutdated;
}

// Makes all pictures first and hands them out afterwards. Returns false, with the state untouched,
// when the view is hidden and inForce is not set.
bool FHistoButtonView::BuildPictures(bool inForce)
{
    if (!inForce && !IsVisible()) return false;
    AssertMsg_(fSample != nullptr && fNode != nullptr, "fSample and fNode");
    SInt32 total = 0, shown = 0;
    GetParmCt(total, shown);
    SInt32 width = 0, height = 0, columns = 1;
    if (shown > 0) CalcButtonSize(shown, width, height, columns);
    // A picture is at least one pixel each way, even when the view is too small for its grid.
    const SInt16 w = SInt16(std::max<SInt32>(width, 1));
    const SInt16 h = SInt16(std::max<SInt32>(height, 1));

    FPopulationNode* overlay = OverlayPopulation();
    FSample* controlSample = overlay != nullptr ? overlay->ParentSample() : nullptr;

    HistoButtonPictures pictures;
    for (SInt32 i = 0; i < total; ++i) {
        if (!ParmView(i)) continue;
        GParameter* p = fSample->GetParm(SInt16(i), true);
        SString title;
        if (p != nullptr) title = p->Name();
        // Empty slots are added before any picture is made, so a finished picture always has an
        // owner if a later step throws.
        pictures.test.push_back(nullptr);
        pictures.control.push_back(nullptr);
        if (p != nullptr) pictures.test.back() = HistoButtonPicture(fSample, fNode, p, w, h, false, &title);
        pictures.titles.push_back(title);
        // The control's own parameter of that name: the control sample may
        // order or lack parameters differently.
        if (controlSample != nullptr && p != nullptr) {
            if (GParameter* c = controlSample->FindParmByName(p->Name(), true))
                pictures.control.back() = HistoButtonPicture(controlSample, overlay, c, w, h, true, nullptr);
        }
    }

    for (size_t k = 0; k < pictures.test.size(); ++k) {
        FHistogramButton* b = GetButton(SInt32(k));
        // Pictures for a button that is not there stay in the holder, which deletes them on
        // return.
        if (b == nullptr) continue;
        b->SetImage(pictures.test[k], pictures.control[k], pictures.titles[k]);
        // The button owns the pictures now; without these nulls the holder would delete them a
        // second time.
        pictures.test[k] = nullptr;
        pictures.control[k] = nullptr;
        // Here the gap is taken out of the cell: with a width of 97, column 1 starts at 97 and its
        // button is 93 wide.
        b->PlaceInSuperImageAt((SInt32(k) % columns) * width, (SInt32(k) / columns) * height, true);
        b->ResizeFrameTo(SInt16(std::max<SInt32>(width - 4, 0)), SInt16(std::max<SInt32>(height - 4, 0)), true);
    }
    for (SInt32 k = total;; ++k) {
        FHistogramButton* b = GetButton(k);
        if (b == nullptr) break;
        delete b;
    }
    fPictureState = kHistoPicturesCurrent;
    return true;
}

void FHistoButtonView::RecreateButtonViews(bool inForce)
{
    if (!BuildPictures(inForce)) return;
    RefreshStats();
}

// ---- tasks and messages ---------------------------------------------------------------------

void FHistoButtonView::DrawSelf()
{
    // An unbound view has nothing to plot yet.
    if (fPictureState != kHistoPicturesCurrent && fNode != nullptr && fSample != nullptr &&
        fPictureState != kHistoPicturesQueued) {
        TaskInput input;
        input.code = kHistoButtonPlotTask;
        NewTask(kHistoButtonPlotTaskType, kHistoButtonPlotPriority, this, input, kThisScheduler, 1);
        // Marked as queued so that further drawing before the task runs does not add another.
        fPictureState = kHistoPicturesQueued;
    }
    Rect frame;
    CalcLocalFrameRect(frame);
    StColorPenState pen;
    PenNormal();
    FrameRect(&frame);
}

// BuildPictures sets the state to current only when it succeeds, so a state that is still queued
// afterwards means nothing was built.
void FHistoButtonView::ExecuteTask(TaskInput& input, TaskOutput&)
{
    if (input.code != kHistoButtonPlotTask) return;
    fPictureState = kHistoPicturesQueued;
    RecreateButtonViews(false);
    // Hidden meanwhile: the next drawing queues the plot again.
    if (fPictureState == kHistoPicturesQueued) fPictureState = kHistoPicturesOutdated;
}

void FHistoButtonView::TaskFinished(TaskOutput& output)
{
    if (output.code != kHistoButtonPlotTask) {
        SString text("FHistoButtonView::TaskFinished, id = ");
        // Spells the four-character code out as text, highest byte first, with a closing zero.
        const char code[5] = {char(output.code >> 24), char(output.code >> 16), char(output.code >> 8),
                              char(output.code), 0};
        text.Append(code);
        Notify(static_cast<const char*>(text));
        return;
    }
    // A cancelled plot is made again at the next drawing rather than leaving
    // the buttons waiting; a failed one is not retried until invalidated.
    if (fPictureState == kHistoPicturesQueued)
        fPictureState = output.result == kTaskCancelled ? kHistoPicturesOutdated : kHistoPicturesCurrent;
    Refresh();
}

// An unbound view asks for no events; otherwise the sample's own data status is the answer.
SInt32 FHistoButtonView::SampleLoaded(TaskInput&)
{
    return fSample != nullptr ? fSample->DataStatus() : kTaskNeedsNoEvents;
}

void FHistoButtonView::ExecutorSamples(TaskInput&, TSArray<FSample*>& samples)
{
    samples.Clear();
    if (fSample != nullptr) samples.InsertItem(samples.GetCount(), fSample);
}

// A button's message is its pane ID, so subtracting the first ID gives the button number.
void FHistoButtonView::ListenToMessage(MessageT inMessage, void* ioParam)
{
    if (inMessage >= kHistoButtonFirstID && inMessage < kHistoButtonFirstID + kHistoButtonMaxReacted) {
        FHistogramButton* b = GetButton(SInt32(inMessage - kHistoButtonFirstID));
        if (b == nullptr) return;
        b->Refresh();
        BroadcastMessage(kHistoButtonsChanged, ioParam);
    } else if (inMessage == kHistoButtonsErase || inMessage == kNodeDataInvalidatedMessage) {
        // Nothing is shown before the view is bound.
        if (fNode != nullptr && fSample != nullptr) EraseButtonViews();
    }
}

void FHistoButtonView::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh)
{
    // The pictures were made for the old cell size. Erasing them also marks them outdated, so the
    // next drawing queues a plot at the new size.
    if (fNode != nullptr && fSample != nullptr) EraseButtonViews();
    LView::ResizeFrameBy(inWidthDelta, inHeightDelta, inRefresh);
}

// ---- FCompHistoButtonView -------------------------------------------------------------------

FCompHistoButtonView::FCompHistoButtonView(LStream* inStream) : FHistoButtonView(inStream) {}

FCompHistoButtonView::FCompHistoButtonView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo)
    : FHistoButtonView(inPaneInfo, inViewInfo)
{
}

FCompHistoButtonView::~FCompHistoButtonView() = default;

// The comparison node's parent must be a population. fCompNode is set before the base set-up
// because IsParmUsed reads it while the buttons are created.
void FCompHistoButtonView::SetUpButtons(FComparisonNode* inNode)
{
    fCompNode = inNode;
    FPopulationNode* node = inNode != nullptr ? dynamic_cast<FPopulationNode*>(inNode->Parent()) : nullptr;
    AssertMsg_(node != nullptr, "node");
    FHistoButtonView::SetUpButtons(node);
}

// Null, for want of a node or a control, leaves the buttons with the test histogram alone.
FPopulationNode* FCompHistoButtonView::OverlayPopulation()
{
    return fCompNode != nullptr ? fCompNode->GetControlPopulation() : nullptr;
}

bool FCompHistoButtonView::IsParmUsed(const SString& inName)
{
    if (fCompNode == nullptr) return false;
    const SStringArray& list = fCompNode->GetParameterList();
    for (SInt32 i = 0; i < list.GetCount(); ++i)
        if (list[i]->IsEqual(inName)) return true;
    return false;
}

void FCompHistoButtonView::RefreshStats()
{
    if (fCompNode == nullptr) return;
    SString chi, ks, overton, sed;
    fCompNode->GetStatsText(chi, ks, overton, sed);
    // The caption is looked for two levels up, outside this view and its direct container. When it
    // is not found, nothing is shown.
    LView* enclosing = GetSuperView() != nullptr ? GetSuperView()->GetSuperView() : nullptr;
    if (enclosing == nullptr) return;
    if (auto* caption = dynamic_cast<LCaption*>(enclosing->FindPaneByID(kHistoStatsCaption))) {
        Str255 text;
        const SInt32 n = std::min<SInt32>(chi.Length(), 255);
        text[0] = static_cast<unsigned char>(n);
        std::copy(chi.Data(), chi.Data() + n, reinterpret_cast<char*>(text + 1));
        caption->SetDescriptor(text);
    }
}

// Statistics are recalculated only after the pictures were built, and before RefreshStats reads
// their text.
void FCompHistoButtonView::RecreateButtonViews(bool inForce)
{
    if (!BuildPictures(inForce)) return;
    if (fCompNode != nullptr) fCompNode->RecalcStats(false, false, false);
    RefreshStats();
}

void FCompHistoButtonView::ListenToMessage(MessageT inMessage, void* ioParam)
{
    if (inMessage >= kHistoButtonFirstID && inMessage < kHistoButtonFirstID + kHistoButtonMaxReacted) {
        const SInt32 k = SInt32(inMessage - kHistoButtonFirstID);
        FHistogramButton* b = GetButton(k);
        if (b == nullptr) return;
        b->Refresh();
        const SInt32 index = ParmIndexOfButton(k);
        if (fCompNode != nullptr && index >= 0) {
            // The new value is taken from the message when it carries one, otherwise from the
            // button.
            const bool on = ioParam != nullptr ? *static_cast<SInt32*>(ioParam) != 0 : b->GetValue() != 0;
            // The node is given the parameter's index in the sample, not the button number; the
            // two differ once a hidden parameter comes earlier.
            fCompNode->IncludeParameter(UInt32(index), on);
        }
        // A click ends here: the node has been told directly, and the base class's
        // kHistoButtonsChanged broadcast is not sent.
        return;
    }
    FHistoButtonView::ListenToMessage(inMessage, ioParam);
}
