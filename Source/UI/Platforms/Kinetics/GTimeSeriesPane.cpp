/*
 * Shows a kinetics node's time series and lets the user draw, name, edit, drag and delete time
 * slices on it. The node owns the slices; the pane's object, visible and selection lists point at
 * them and are rebuilt from the node by CollectTimeSlices, before each plot and after deletions.
 * Changes to a slice end in DrawObjectChanged, which updates its times, tells the node and refills
 * the table. The name dialog reads and writes times in fEditStart and fEditEnd, which
 * CreateNewDrawObject and EditRow fill beforehand. TimeSliceSplit holds the arithmetic for cutting
 * the whole range into consecutive slices.
 */
#include "Source/UI/Platforms/Kinetics/GTimeSeriesPane.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/ObjectDrawing/ObDrawList.h"
#include "SClass/Utilities/SDecimalNumberField.h"
#include "SClass/Utilities/SFieldUtilities.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Gates/GateMaskManager.h"
#include "Source/UI/GraphWindow/GParentGraphWindow.h"
#include "Source/UI/Platforms/DNACellCycle/CCRangePaneImpl.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Platforms/Kinetics/FKineticsNode.h"
#include "Source/Analysis/Platforms/Kinetics/OKineticsMarker.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include <cmath>

namespace {

// A dialog control the code cannot work without; a missing one is a failed check.

SString KSFieldText(LEditField* field)
{
    Str255 text;
    field->GetDescriptor(text);
    return SString(text);
}

void KSSetFieldText(LEditField* field, const SString& text) { field->SetDescriptor(text.PStr()); }

// The leading number of a text; 0 when it holds none.
float KSNumberOf(const SString& text)
{
    const std::string s(text.Data(), size_t(text.Length()));
    char* end = nullptr;
    const float value = std::strtof(s.c_str(), &end);
    // Text such as "inf" or "nan", and numbers too large for a float, also count as 0, so callers
    // always get a finite value.
    return end == s.c_str() || !std::isfinite(value) ? 0.0f : value;
}

// The pane's drop area hands whole drops to the pane.
class KSDropArea : public LDragAndDrop {
public:
    KSDropArea(GTimeSeriesPane& pane, LWindow* window)
        : LDragAndDrop(window != nullptr ? WindowPtrOf(window) : nullptr, &pane), fPane(pane)
    {
    }
    Boolean ItemIsAcceptable(DragReference drag, ItemReference item) override
    {
        return fPane.ItemIsAcceptable(drag, item);
    }
    // The drop is passed on whole; the pane walks through its items itself in DoDragReceive.
    void DoDragReceive(DragReference drag) override { fPane.DoDragReceive(drag); }

private:
    GTimeSeriesPane& fPane;
};

}  // namespace

// ---- the several-slices arithmetic ------------------------------------------------------------

TimeSliceSplit::TimeSliceSplit(float tmin, float tmax, SInt32 count) : fMin(tmin), fMax(tmax), fCount(count)
{
    // Spans above 10 are widened by 0.75 and give whole durations. A range of 99.5 in 4 slices
    // makes 100.25 / 4 = 25.06, cut to 25; without the addition 24.875 would be cut to 24 and the
    // slices would end short of the range. Slices() still stops at the true maximum.
    fSpan = tmax - tmin;
    if (fSpan > 10) fSpan += 0.75f;
    // A count of 0 gives duration 0, which Usable refuses.
    fDuration = count != 0 ? fSpan / float(count) : 0.0f;
    if (fSpan > 10) fDuration = std::trunc(fDuration);
}

void TimeSliceSplit::PassWithText(SInt32 count, float duration, SString& durationText)
{
    durationText.Assign(fDuration, 3);
    // The same count as before means that the duration may have been edited, so the count follows
    // from it. When both have changed, the count wins and the typed duration is replaced.
    if (count == fCount) {
        // A duration of 0 or none counts nothing: the split stays unusable.
        if (duration == fDuration) return;
        fDuration = duration;
        if (duration > 0 && std::isfinite(duration)) {
            // The extra slice takes up the remainder: 100.75 / 30 is 3.36, so 4 slices, the last
            // one shorter. An exact fit such as 10 / 5 gives 3, and Slices() drops the empty
            // third.
            const double n = std::trunc(double(fSpan) / double(duration)) + 1;
            // Compared as a double before the cast, since a tiny duration gives a quotient beyond
            // SInt32. Such counts all become one more than the maximum, which Usable refuses.
            fCount = n > double(kTimeSlicesMaxCount) ? kTimeSlicesMaxCount + 1 : SInt32(n);
        }
        return;
    }
    float d = count != 0 ? fSpan / float(count) : 0.0f;
    // Durations of 5 or less keep their fraction here. A span of 100.75 in 30 slices gives 3.36;
    // cut to 3, the thirty slices would end at 90.
    if (fSpan > 10 && d > 5) d = std::trunc(d);
    durationText.Assign(d, 3);
    // Read back from the text, so that the field yields exactly this value on the next pass and is
    // not taken for an edit.
    fDuration = KSNumberOf(durationText);
    fCount = count;
}

void TimeSliceSplit::Pass(SInt32 count, float duration)
{
    SString shown;
    PassWithText(count, duration, shown);
}

void TimeSliceSplit::RoundToShown(SString& durationText)
{
    // Keeps the stored duration equal to what the field shows. Take 10 in 3 slices, shown as
    // 3.333: against an unrounded 3.33333 the first read would look like an edit, and 10 / 3.333
    // would turn the 3 slices into 4.
    durationText.Assign(fDuration, 3);
    fDuration = KSNumberOf(durationText);
}

bool TimeSliceSplit::Usable() const
{
    return fDuration > 0 && std::isfinite(fDuration) && fCount >= 1 && fCount <= kTimeSlicesMaxCount;
}

std::vector<std::pair<float, float>> TimeSliceSplit::Slices() const
{
    std::vector<std::pair<float, float>> slices;
    if (!Usable()) return slices;
    float start = fMin;
    for (SInt32 i = 1; i <= fCount; ++i) {
        // Each slice starts where the one before ended, and the last is cut off at the maximum.
        const float end = std::min(start + fDuration, fMax);
        // A range used up makes no more slices.
        if (!(end > start)) continue;
        slices.emplace_back(start, end);
        // The start moves on only after a slice is made. Once the range is used up, the remaining
        // turns are therefore skipped too, and the result can hold fewer slices than Count().
        start = end;
    }
    return slices;
}

// ---- creation and the node --------------------------------------------------------------------

GTimeSeriesPane::GTimeSeriesPane(LStream* stream) : GObjectPane(stream) {}

GTimeSeriesPane::~GTimeSeriesPane()
{
    // A positive fMask is a mask this pane holds; -1 stands for none.
    if (fMask > 0) GMM_ReleaseMask(fMask);
}

void GTimeSeriesPane::FinishCreateSelf()
{
    GObjectPane::FinishCreateSelf();
    // FinishCreateSelf is used because the drop area needs the pane's window. An earlier drop area
    // is deleted first.
    delete fDropArea;
    fDropArea = new KSDropArea(*this, GetWindow());
}

FKineticsNode* GTimeSeriesPane::GetKNode()
{
    auto* node = dynamic_cast<FKineticsNode*>(GetTwistNode());
    // A missing or different node counts as a failed check here. Methods that may run without a
    // node, such as SetModified and TaskFinished, do their own cast and return quietly.
    if (node == nullptr) AssertionFailed("kNode", __FILE__, __LINE__);
    return node;
}

void GTimeSeriesPane::SetKNode(FKineticsNode* node)
{
    SetTwistNode(node);
    if (fMask > 0) GMM_ReleaseMask(fMask);
    // Reset before the early return, so that a null node, or a parent that is no population, does
    // not leave a released mask to be released again later.
    fMask = -1;
    if (node == nullptr) return;
    if (auto* parent = dynamic_cast<FPopulationNode*>(node->Parent())) fMask = parent->GetFullMask();
}

void GTimeSeriesPane::SetModified(bool modified)
{
    auto* node = dynamic_cast<FKineticsNode*>(GetTwistNode());
    if (node == nullptr) return;
    FWorkspace* workspace = node->GetWorkspace();
    if (workspace == nullptr) {
        AssertionFailed("workspace", __FILE__, __LINE__);
        return;
    }
    SetWorkspaceModified(*workspace, modified);
}

void GTimeSeriesPane::AboutToClose()
{
    if (auto* node = dynamic_cast<FKineticsNode*>(GetTwistNode())) node->WindowClosing(this);
}

// ---- slices as drawing objects ------------------------------------------------------------------

void GTimeSeriesPane::CollectTimeSlices()
{
    fObjects.RemoveAllItemsAfter(0);
    if (FKineticsNode* node = GetKNode()) node->AddAllPolys(fObjects);
    // Has to follow any refill of fObjects, since the visible and selection lists point at the
    // same objects.
    FillVisibleList();
}

void GTimeSeriesPane::FillVisibleList()
{
    fVisibleObjects.RemoveAllItemsAfter(0);
    fSelection.RemoveAllItemsAfter(0);
    for (ArrayIndexT i = 1; i <= fObjects.Count(); ++i) {
        ObDraw* object = fObjects.At(i);
        if (object == nullptr) continue;
        fVisibleObjects.Append(object);
        // The selection is rebuilt from the flag each object carries, so slices stay selected when
        // the lists are refilled.
        if (object->GetSelect()) fSelection.Append(object);
    }
}

void GTimeSeriesPane::SelectNthRange(SInt16 n)
{
    FKineticsNode* node = GetKNode();
    if (node == nullptr) return;
    if (OKineticsMarker* slice = node->NthTimeRange(n)) SelectDrawObject(slice);
}

void GTimeSeriesPane::GetDefaultObjectName(SString& name)
{
    // Without a node the default name is returned as it is; otherwise it is incremented until the
    // node has no slice of that name.
    name = kTimeSliceDefaultName;
    FKineticsNode* node = GetKNode();
    if (node == nullptr) return;
    while (node->NameExists(name, nullptr)) name.IncrementName();
}

ObDraw* GTimeSeriesPane::InstantiateDrawObject(SInt32 type)
{
    if (type != SInt32(kGraphObjectTimeSlice)) return GObjectPane::InstantiateDrawObject(type);
    auto* slice = new OKineticsMarker(GetFrameSize(), false);
    FKineticsNode* node = GetKNode();
    slice->SetKineticsNode(node);
    FWorkspace* workspace = node != nullptr ? node->GetWorkspace() : nullptr;
    slice->SetPrefsSource(PrefObj(WorkspacePrefsOf(workspace)));
    // Remembered so that a name check does not count the new slice as a clash with itself.
    // CreateNewDrawObject clears it again.
    fEditedSlice = slice;
    return slice;
}

void GTimeSeriesPane::ConvertPointListToTemps(Point* points)
{
    // Works on copies, because CreateNewDrawObject passes the original points on to the base class
    // afterwards. At least two points are needed, which the caller checks.
    Point local[2] = {points[0], points[1]};
    PortToLocalPoint(local[0]);
    PortToLocalPoint(local[1]);
    // A temporary marker does the conversion from points to times; it never enters a list or the
    // node.
    OKineticsMarker temp(GetFrameSize(), false);
    temp.SetKineticsNode(GetKNode());
    temp.SetVertices(local, 2);
    temp.GetBoundingTimes(fEditStart, fEditEnd);
}

ObDraw* GTimeSeriesPane::CreateNewDrawObject(Point* points, SInt32 n, SInt32 type, const SString& name)
{
    if (type != SInt32(kGraphObjectTimeSlice) || n < 2) return GObjectPane::CreateNewDrawObject(points, n, type, name);
    ConvertPointListToTemps(points);
    // No slice exists yet, so the entered name is checked against every slice of the node.
    fEditedSlice = nullptr;
    SString entered(kTimeSliceUnnamed);
    bool option = false, choice = false;
    // The dialog comes before the slice is made, so Cancel has no object to remove and just resets
    // the tool.
    if (!AskForSliceName(entered, option, choice, true)) {
        ResetTool();
        return nullptr;
    }
    const float start = fEditStart, end = fEditEnd;
    ObDraw* object = GObjectPane::CreateNewDrawObject(points, n, type, entered);
    // The base class builds the slice from the drawn points; the times accepted in the dialog are
    // then set over them.
    if (auto* slice = dynamic_cast<OKineticsMarker*>(object)) {
        float a = start, b = end;
        slice->SetBoundingTimes(a, b);
        DrawObjectChanged(slice);
    }
    fEditedSlice = nullptr;
    return object;
}

void GTimeSeriesPane::AddDrawObject(ObDraw* object)
{
    GObjectPane::AddDrawObject(object);
    auto* slice = dynamic_cast<OKineticsMarker*>(object);
    FKineticsNode* node = slice != nullptr ? GetKNode() : nullptr;
    // From here on the slice belongs to the node, and the pane's lists merely point at it.
    if (node != nullptr) node->AddTimeSlice(slice);
}

void GTimeSeriesPane::DeleteDrawObject(ObDraw* object)
{
    // Taken out of the pane's lists first, so that they do not point at a deleted object. A slice
    // is then left to its node to delete, anything else is deleted here, and the caller must not
    // use the object afterwards.
    RemoveDrawObject(object);
    auto* slice = dynamic_cast<OKineticsMarker*>(object);
    FKineticsNode* node = slice != nullptr ? GetKNode() : nullptr;
    if (node != nullptr)
        node->DeleteSliceFromList(slice);
    else
        delete object;
}

void GTimeSeriesPane::DrawObjectChanged(ObDraw* object)
{
    GObjectPane::DrawObjectChanged(object);
    auto* slice = dynamic_cast<OKineticsMarker*>(object);
    FKineticsNode* node = slice != nullptr ? GetKNode() : nullptr;
    if (node == nullptr) return;
    // The order matters: the times are derived from the vertices first, since the node and the
    // table both work from the slice's times.
    slice->ConvertVerticesToTime();
    node->RangeChanged(slice);
    node->RangeDataIntoTable();
    if (LWindow* window = GetWindow()) window->Refresh();
}

void GTimeSeriesPane::DeleteSelectedDrawObjects()
{
    ClearUndoBuffer();
    FKineticsNode* node = GetKNode();
    if (node == nullptr) return;
    // The node owns the slices: a deleted slice's object goes with it, so
    // the names are taken first.
    std::vector<SString> names;
    for (ArrayIndexT i = 1; i <= fSelection.Count(); ++i)
        if (ObDraw* object = fSelection.At(i)) {
            SString name;
            object->GetName(name);
            names.push_back(name);
        }
    bool deleted = false;
    // The call stands before the "||" on purpose. The other way round, the first success would
    // short-circuit the rest and leave the remaining slices undeleted.
    for (const SString& name : names) deleted = node->DeleteTimeSlice(name) || deleted;
    if (deleted) {
        // The lists still point at the deleted slices until they are rebuilt, so this comes before
        // any redraw.
        CollectTimeSlices();
        InvalidateGraph();
    }
}

void GTimeSeriesPane::DoubleClickSelected(bool)
{
    FKineticsNode* node = GetKNode();
    if (node == nullptr || NSelected() != 1) return;
    // Turns the selected object into its number, because EditRow goes by position in the node's
    // list.
    for (SInt32 n = 1; n <= node->CountTimeSlices(); ++n)
        if (node->NthTimeRange(n) == fSelection.At(1)) {
            EditRow(SInt16(n));
            return;
        }
}

void GTimeSeriesPane::EditRow(SInt16 n)
{
    FKineticsNode* node = GetKNode();
    OKineticsMarker* slice = node != nullptr ? node->NthTimeRange(n) : nullptr;
    if (slice == nullptr) return;
    SString name;
    slice->GetName(name);
    // Loads the times the dialog is to show. The name is a copy and the dialog writes its results
    // on OK alone, so Cancel leaves the slice unchanged.
    slice->GetBoundingTimes(fEditStart, fEditEnd);
    fEditedSlice = slice;
    bool option = false, choice = false;
    if (AskForSliceName(name, option, choice, false)) {
        slice->SetName(name);
        float a = fEditStart, b = fEditEnd;
        slice->SetBoundingTimes(a, b);
        DrawObjectChanged(slice);
    }
    fEditedSlice = nullptr;
}

// ---- the name dialog ------------------------------------------------------------------------------

bool GTimeSeriesPane::AskForDrawObjectName(SString& name, bool& option, bool& choice)
{
    return AskForSliceName(name, option, choice, false);
}

bool GTimeSeriesPane::AskForSliceName(SString& name, bool& option, bool& choice, bool unique)
{
    FKineticsNode* node = GetKNode();
    if (node == nullptr) return false;
    // Wanted for new slices only. For an existing one it could change the slice's own name before
    // the user sees it.
    if (unique) node->EnsureUnique(name);
    if (GetSample() == nullptr) return false;

    StDialogHandler handler(kTimeSliceNameDialogID, dynamic_cast<LCommander*>(GetWindow()));
    LWindow* dialog = handler.GetDialog();
    if (dialog == nullptr) return false;
    auto* nameField = FindRequiredPane<LEditField>(dialog, 'EBox', "theField");
    auto* okButton = FindRequiredPane<LPane>(dialog, 'Okay', "okButton");
    auto* warning = FindRequiredPane<LPane>(dialog, 'BadN', "warn");
    auto* startField = FindRequiredPane<LEditField>(dialog, 'Strt', "startTime");
    auto* endField = FindRequiredPane<LEditField>(dialog, 'EndT', "endTime");
    if (nameField == nullptr || okButton == nullptr || warning == nullptr || startField == nullptr ||
        endField == nullptr)
        return false;

    SString text;
    KSSetFieldText(startField, text.Assign(fEditStart, 0));
    KSSetFieldText(endField, text.Assign(fEditEnd, 0));
    // Names are cut to what the threshold's slice name holds.
    SString shown = name;
    if (shown.Length() > kKineticsSliceNameMax) shown.Truncate(kKineticsSliceNameMax);
    KSSetFieldText(nameField, shown);
    // The whole name starts out selected, so typing replaces it.
    nameField->ObeyCommand(cmd_SelectAll, nullptr);
    LCommander::SwitchTarget(nameField);
    warning->Hide();
    dialog->Show();

    // The name is judged before every pass and again at OK, since typing
    // sends no message.
    auto nameUsable = [&] {
        // The edited slice is left out of the check; otherwise changing just its times would be
        // refused because its own name is taken.
        const bool taken = node->NameExists(KSFieldText(nameField), fEditedSlice);
        taken ? warning->Show() : warning->Hide();
        taken ? okButton->Disable() : okButton->Enable();
        return !taken;
    };
    bool accepted = false;
    for (;;) {
        nameUsable();
        const MessageT message = handler.DoDialog();
        if (message == 'Help') {
            LaunchHelpUrl(kTimeSliceHelpPage);
        } else if (message == 'Cncl') {
            break;
        } else if (message == 'Okay' && nameUsable()) {
            name = KSFieldText(nameField);
            if (name.Length() > kKineticsSliceNameMax) name.Truncate(kKineticsSliceNameMax);
            // A time field without a leading number is read as 0.
            fEditStart = KSNumberOf(KSFieldText(startField));
            fEditEnd = KSNumberOf(KSFieldText(endField));
            accepted = true;
            break;
        }
    }
    // Reports whether the Option key was down when OK was accepted; after Cancel it is false.
    option = accepted && OptionKeyDown();
    choice = false;
    return accepted;
}

// ---- several slices at once ------------------------------------------------------------------------

void GTimeSeriesPane::CreateMultipleRanges()
{
    FKineticsNode* node = GetKNode();
    if (node == nullptr) return;
    StDialogHandler handler(kTimeSlicesDialogID, dynamic_cast<LCommander*>(GetWindow()));
    LWindow* dialog = handler.GetDialog();
    if (dialog == nullptr) return;
    auto* nameField = FindRequiredPane<LEditField>(dialog, 'Name', "name");
    auto* durationField = FindRequiredPane<LEditField>(dialog, 'Dura', "duration");
    auto* countField = FindRequiredPane<LEditField>(dialog, 'NRan', "nRanges");
    auto* okButton = dialog->FindPaneByID('Okay');
    if (nameField == nullptr || durationField == nullptr || countField == nullptr) return;

    float tmin = 0, tmax = 0;
    node->GetMinMaxTime(tmin, tmax);
    // The first duration comes from the count already in the dialog's field.
    TimeSliceSplit split(tmin, tmax, countField->GetValue());
    SString text;
    split.RoundToShown(text);
    KSSetFieldText(durationField, text);
    dialog->Show();

    // The fields are read before every pass and again at OK.
    auto readFields = [&] {
        SString shown;
        const SInt32 count = countField->GetValue();
        // Taken before the pass, which may change the split's count.
        const SInt32 before = split.Count();
        split.PassWithText(count, KSNumberOf(KSFieldText(durationField)), shown);
        // At most one field is rewritten in a pass, and never the one just edited. For a range of
        // 0 to 100, typing a count of 3 sets the duration to 33; typing a duration of 30 then sets
        // the count to 4. The next pass finds both fields matching and changes nothing.
        if (count != before)
            KSSetFieldText(durationField, shown);
        else if (split.Count() != before)
            countField->SetValue(split.Count());
        if (okButton != nullptr) split.Usable() ? okButton->Enable() : okButton->Disable();
        return split.Usable();
    };
    bool accepted = false;
    for (;;) {
        readFields();
        const MessageT message = handler.DoDialog();
        if (message == 'Cncl') break;
        if (message == 'Okay' && readFields()) {
            accepted = true;
            break;
        }
    }
    if (!accepted) return;

    const SString base = KSFieldText(nameField);
    // Half the frame height, so that all the new slices lie on one level in the middle of the
    // plot.
    const SInt16 level = SInt16(GetFrameSize().height / 2);
    SInt32 i = 0;
    for (const auto& [start, end] : split.Slices()) {
        ++i;
        float a = start, b = end;
        auto* slice = new OKineticsMarker(a, b, level, false);
        slice->SetKineticsNode(node);
        SString name = base;
        // Slices are numbered from 1 after the base name. A number already in use is incremented,
        // so existing slices keep their names.
        name.Append(i);
        while (node->FindMarkerByName(name, nullptr) != nullptr) name.IncrementName();
        slice->SetName(name);
        // Added after naming, so that the name search for the next slice already sees this one.
        AddDrawObject(slice);
        slice->SetBoundingTimes(a, b);
    }
    Refresh();
}

// ---- plot ---------------------------------------------------------------------------------------------

UInt32 GTimeSeriesPane::GetGraphFlags()
{
    // The result is dropped on purpose: the call has the node's series ready before the base class
    // works out its flags.
    if (FKineticsNode* node = GetKNode()) node->GetTimeSeries();
    return GObjectPane::GetGraphFlags();
}

const GVector* GTimeSeriesPane::GetPlotSeries()
{
    FKineticsNode* node = GetKNode();
    return node != nullptr ? node->GetPlotSeries() : nullptr;
}

void GTimeSeriesPane::ExecuteTask(TaskInput& input, TaskOutput& output)
{
    if (input.code != kGraphPlotTask) return;
    // Set to done in advance; the catch block overwrites it. Tasks with other codes leave the
    // output untouched.
    output.result = kTaskDone;
    try {
        // The series comes first, then the slices, then the plot that draws both.
        if (FKineticsNode* node = GetKNode()) node->GetTimeSeries();
        CollectTimeSlices();
        Plot();
    } catch (...) {
        // The error graph shows, and the table keeps what it had.
        PlotErrorGraph();
        output.result = 1;
    }
}

void GTimeSeriesPane::TaskFinished(TaskOutput& output)
{
    GGraphPane::TaskFinished(output);
    // The table is refilled after a successful plot only.
    if (output.code != kGraphPlotTask || output.result != kTaskDone) return;
    if (auto* node = dynamic_cast<FKineticsNode*>(GetTwistNode())) node->RangeDataIntoTable();
}

void GTimeSeriesPane::DrawSelf()
{
    const SDimension16 frame = GetFrameSize();
    // A new size needs a new plot picture.
    if (frame.width != fLastFrame.width || frame.height != fLastFrame.height) PurgePlot();
    GObjectPane::DrawSelf();
    // Stored after drawing, so the next call compares with the size last drawn. An unchanged size
    // keeps the plot picture.
    fLastFrame = frame;
}

// ---- drags -----------------------------------------------------------------------------------------

bool GTimeSeriesPane::ItemIsAcceptable(DragReference drag, ItemReference item)
{
    FlavorFlags flags = 0;
    if (GetFlavorFlags(drag, item, kTimeSliceDragFlavor, &flags) != noErr) return false;
    DragInfoRec record{};
    // The sender's id must be that of this pane, so slices can be moved within one plot but not
    // dropped into another.
    return ccrangepane::ReadDragRecord(drag, item, kTimeSliceDragFlavor, record) &&
           record.fSender == SLiveObjects::IdOf(this, SLiveObjects::kSender);
}

void GTimeSeriesPane::ReceiveDragItem(DragReference drag, ItemReference item, UInt32, Rect&)
{
    DragInfoRec record{};
    if (!ItemIsAcceptable(drag, item) || !ccrangepane::ReadDragRecord(drag, item, kTimeSliceDragFlavor, record))
        return;
    // The slice the drag names, never an address it carries.
    if (ObRangeMarker* slice = ccrangepane::MoveDraggedMarker(drag, record, fSelection)) DrawObjectChanged(slice);
}

void GTimeSeriesPane::DoDragReceive(DragRef drag)
{
    // The 0 and the empty rectangle are placeholders, since ReceiveDragItem ignores both
    // arguments.
    ccrangepane::ReceiveEveryItem(fDropArea, drag, [&](ItemReference item) {
        Rect bounds{};
        ReceiveDragItem(drag, item, 0, bounds);
    });
    Refresh();
}
