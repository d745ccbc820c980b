/*
 * Draws a grid of plots for a population and the populations above it, setting a gated and an
 * ungated event layer against each other, with text labels under the plots. CreateAnalysis builds
 * the window, SetPopulation fills the chain and SchedulePic queues a task that ends in MakePic,
 * which reads the controls only when it runs. Control changes come in through ListenToMessage and
 * ObeyCommand and mostly end in another SchedulePic. fChain and fPopulation are cleared together
 * when a chain member dies, and fClosing stops further pictures. Deletion goes through the
 * framework when the window is idle, else through a queued task that finds the window by its id.
 */
#include "Source/UI/GraphWindow/FBackGateAnalysis.h"

#include "Platform/Framework/LBroadcaster.h"
#include "Platform/PowerPlant/LCommander.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/ObjectDrawing/ObTextLayout.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SFieldUtilities.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Tasks/WindowIDRegistry.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"
#include "Source/Documents/Workspace/VavArer.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

// Item number in the magnification pop-up, not a factor. It is shared by the windows of one run:
// AttemptClose stores the current item here when the save box is checked, and FinishCreateSelf
// starts new windows from it.
SInt32 kBGA_MagMenuValue = 3;

namespace {

// Never destroyed: a window closed during static teardown still finds it.
TWindowIDRegistry<FBackGateAnalysis>& BackGateWindowRegistry()
{
    static auto* registry = new TWindowIDRegistry<FBackGateAnalysis>;
    return *registry;
}

constexpr UInt32 kBackGateCloseTask = 'ClGW';
constexpr SInt16 kBackGateCloseTaskType = 57;
constexpr UInt32 kBackGateClosePriority = 9990;
constexpr SInt16 kBackGateCopiedSound = 132;

// Runs the close tasks of back-gating windows.
class BackGateCloseExecutor : public TaskExecutor {
public:
    SInt32 SampleLoaded(TaskInput&) override { return kTaskNeedsNoEvents; }
    void ExecuteTask(TaskInput& input, TaskOutput& output) override
    {
        // Cancelled is the answer for both early returns below: input that is not a close task,
        // and a window that is already gone.
        output.result = kTaskCancelled;
        UInt32 id = 0;
        if (!ReadWindowIDTaskInput(input, kBackGateCloseTask, id)) return;
        // The task carries an id instead of a pointer because the window may be deleted while the
        // task waits. Its destructor takes the id out of the registry, so the lookup then gives
        // null.
        FBackGateAnalysis* window = FBackGateAnalysis::FindByID(id);
        if (window == nullptr) return;
        // Deleting now would destroy the window while its own picture task is still running on it,
        // so the close is tried again later.
        if (window->IsExecuting()) {
            output.result = kTaskRetryLater;
            return;
        }
        delete window;
        output.result = kTaskDone;
    }
};

// Graph type and layer flag of a graph-type menu item (the flag clears the
// layer's high-resolution flag).
struct BackGateLayerType {
    SInt32 type;
    bool flag;
};
// Item 2 shares type 5521 with the default and differs only in the flag. Item 1 and values outside
// the menu take the default, 5521 with the flag off.
BackGateLayerType BackGateLayerOfItem(SInt32 item)
{
    switch (item) {
    case 2: return {5521, true};
    case 3: return {5523, false};
    case 4: return {5522, false};
    default: return {5521, false};
    }
}

const PreferencesRecord& BackGatePrefs(FWorkspace* workspace, UInt32 id)
{
    return PreferenceOrFactory(WorkspacePrefsOf(workspace), id);
}

SString BackGateNodeName(FPopulationNode* node)
{
    SString name;
    if (node != nullptr) node->GetName(name);
    return name;
}

// The colour itself when it shows on white, else a darker shade.
RGBColor BackGateLabelColour(const RGBColor& c)
{
    return SColorUtilities::GoodContrast(c, kWhite) ? c : SColorUtilities::Darken(c);
}

}  // namespace

// The id is taken at construction, so a close task can name this window at any later point of its
// life.
FBackGateAnalysis::FBackGateAnalysis(LStream* stream) : SPictureWindow(stream), fWindowID(BackGateWindowRegistry().Add(this))
{
    mClassID = class_ID;
}

FBackGateAnalysis::~FBackGateAnalysis()
{
    BackGateWindowRegistry().Remove(fWindowID);
    // No picture may outlive the chain it was drawn from in a queued task.
    if (gTaskManager != nullptr) gTaskManager->RemoveTask(this, kBackGatePictureTask);
}

FBackGateAnalysis* FBackGateAnalysis::FindByID(UInt32 id)
{
    return BackGateWindowRegistry().Find(id);
}

// One executor serves the close tasks of all these windows. It is separate from the window because
// the task deletes the window and its executor has to survive that.
TaskExecutor& FBackGateAnalysis::Closer()
{
    static BackGateCloseExecutor closer;
    return closer;
}

// Gives null for a null population, a window that can't be created, or a population SetPopulation
// refuses. The window is shown only after it is accepted, so a refused one is deleted unseen.
FBackGateAnalysis* FBackGateAnalysis::CreateAnalysis(FPopulationNode* population)
{
    if (population == nullptr) return nullptr;
    auto* window =
        dynamic_cast<FBackGateAnalysis*>(LWindow::CreateWindow(kBackGateWindowID, LCommander::GetTopCommander()));
    if (window == nullptr) return nullptr;
    if (!window->SetPopulation(population)) {
        delete window;
        return nullptr;
    }
    window->Show();
    window->Select();
    return window;
}

// ---- panes ---------------------------------------------------------------------------------------

SPicture* FBackGateAnalysis::PicPane()
{
    auto* pane = dynamic_cast<SPicture*>(FindPaneByID('Pict'));
    if (pane == nullptr) AssertionFailed("picPane", __FILE__, __LINE__);
    return pane;
}

// The check text goes to AssertionFailed when the pane is missing or is of another class. The
// other typed lookups here work the same way.
LStdPopupMenu* FBackGateAnalysis::Popup(PaneIDT id, const char* check)
{
    auto* popup = dynamic_cast<LStdPopupMenu*>(FindPaneByID(id));
    if (popup == nullptr) AssertionFailed(check, __FILE__, __LINE__);
    return popup;
}

SPopUpColorPalette* FBackGateAnalysis::Palette(PaneIDT id, const char* check)
{
    auto* palette = dynamic_cast<SPopUpColorPalette*>(FindPaneByID(id));
    if (palette == nullptr) AssertionFailed(check, __FILE__, __LINE__);
    return palette;
}

LStdCheckBox* FBackGateAnalysis::CheckBox(PaneIDT id, const char* check)
{
    auto* box = dynamic_cast<LStdCheckBox*>(FindPaneByID(id));
    if (box == nullptr) AssertionFailed(check, __FILE__, __LINE__);
    return box;
}

LEditField* FBackGateAnalysis::ColumnField()
{
    auto* field = dynamic_cast<LEditField*>(FindPaneByID('NCol'));
    if (field == nullptr) AssertionFailed("nCols", __FILE__, __LINE__);
    return field;
}

// Null once a chain member has died, because fPopulation is cleared then.
FWorkspace* FBackGateAnalysis::Workspace() const
{
    return fPopulation != nullptr ? fPopulation->GetWorkspace() : nullptr;
}

// ---- set-up --------------------------------------------------------------------------------------

void FBackGateAnalysis::FinishCreateSelf()
{
    // The picture window's own set-up would link the magnification pop-up a
    // second way; this window links all its controls below.
    LWindow::FinishCreateSelf();
    // Setting a control sends its message, which would come back through ObeyCommand and act on
    // half-filled controls. The earlier state is remembered so that a window that was not
    // listening is not switched on here.
    const bool listening = IsListening();
    StopListening();
    // This runs twice: first from the framework while the window is created, with no population
    // yet, then from SetPopulation. Only the second pass has a workspace whose preferences can
    // fill the controls.
    if (fPopulation != nullptr) {
        FWorkspace* workspace = Workspace();
        Popup('FTyp', "foreType")->SetValue(BackGatePrefs(workspace, BG_GatedGraphType).BG_GatedGraphType);
        Popup('BTyp', "backType")->SetValue(BackGatePrefs(workspace, BG_UngatedGraphType).BG_UngatedGraphType);
        Palette('BClr', "backColor")->SetColor(BackGatePrefs(workspace, BG_UngatedEventColor).BG_UngatedEventColor);
        Palette('FClr', "foreColor")->SetColor(BackGatePrefs(workspace, BG_GatedEventColor).BG_GatedEventColor);
        Palette('BckC', "backgroundColor")->SetColor(BackGatePrefs(workspace, BG_BackgroundColor).BG_BackgroundColor);
        CheckBox('GBak', "gatedOverlay")->SetValue(BackGatePrefs(workspace, BG_FullyGated).BG_FullyGated ? 1 : 0);
    }
    LStdPopupMenu* magnification = Popup('PMag', "magMenu");
    // The inner max keeps the upper limit from falling below 1 when the menu is empty, which
    // std::clamp does not allow. A stored 3 in a menu of two items becomes 2.
    magnification->SetValue(std::clamp<SInt32>(kBGA_MagMenuValue, 1, std::max<SInt32>(1, magnification->CountMenuItems())));
    // Called directly because the window is not listening, so the pop-up's new value does not
    // apply itself.
    AdjustToMagnification();
    LinkListenerToBroadcastersDeep(this, this);
    if (listening) StartListening();
}

// Returns false for null, and for a chain of fewer than two members, where there is no parent
// population to compare with. In the second case the window is already partly set up, and
// CreateAnalysis deletes it.
bool FBackGateAnalysis::SetPopulation(FPopulationNode* population)
{
    if (population == nullptr) return false;
    std::vector<FPopulationNode*> chain;
    {
        TreeIterator it(population, true, false);
        STreeNode* node = nullptr;
        bool first = true;
        while (it.Next(node)) {
            // The node itself is not stored, only its parent, and only when that parent is a
            // population. The first node is passed over, and the population is appended after the
            // loop, so it is the last member of the chain.
            if (first) {
                first = false;
                continue;
            }
            if (auto* parent = dynamic_cast<FPopulationNode*>(node->Parent())) chain.push_back(parent);
        }
    }
    chain.push_back(population);
    fChain = chain;
    // Has to be set before FinishCreateSelf, which reaches the preferences through the
    // population's workspace.
    fPopulation = population;
    FinishCreateSelf();
    // Listening to the members brings in their data changes, which redraw the picture, and their
    // deaths, which close the window.
    for (FPopulationNode* member : fChain) member->AddListener(this);
    if (fChain.size() < 2) return false;

    const SInt32 n = SInt32(fChain.size());
    // The grid starts with one column per chain member up to four: three members give 3 columns,
    // seven give 4.
    ColumnField()->SetValue(n < 5 ? n : 4);
    fName = BackGateNodeName(population);
    SString title(fName);
    title.Append(": Backgating Analysis");
    SetDescriptor(title.PStr());
    SchedulePic();
    return true;
}

// ---- tasks ---------------------------------------------------------------------------------------

void FBackGateAnalysis::SchedulePic()
{
    // The old picture goes at once, so the pane does not show plots that no longer match the
    // controls. This happens even when the window is closing and no task follows.
    if (SPicture* pane = PicPane()) pane->SetPicture(nullptr, false);
    if (gTaskManager == nullptr || fClosing) return;
    TaskInput input;
    input.code = kBackGatePictureTask;
    NewTask(kBackGatePictureTaskType, kBackGatePicturePriority, this, input, kThisScheduler, 1);
}

// Nothing is left to do here, since MakePic has already handed the picture to the pane.
void FBackGateAnalysis::TaskFinished(TaskOutput&) {}

void FBackGateAnalysis::ExecuteTask(TaskInput& input, TaskOutput& output)
{
    if (input.code != kBackGatePictureTask) {
        output.result = kTaskFailed;
        AssertionFailed("false", __FILE__, __LINE__);
    }
    MakePic();
}

// The answer is the sample's own data status, so the picture task can wait for its events. Without
// a population or sample it reports that events are not loaded.
SInt32 FBackGateAnalysis::SampleLoaded(TaskInput&)
{
    FSample* sample = fPopulation != nullptr ? fPopulation->ParentSample() : nullptr;
    return sample != nullptr ? sample->DataStatus() : kTaskEventsNotLoaded;
}

// Names the one sample the plots are drawn from, or leaves the list empty when the population is
// gone.
void FBackGateAnalysis::ExecutorSamples(TaskInput&, TSArray<FSample*>& samples)
{
    samples.Clear();
    if (FSample* sample = fPopulation != nullptr ? fPopulation->ParentSample() : nullptr)
        samples.InsertItem(samples.GetCount(), sample);
}

// ---- the picture ---------------------------------------------------------------------------------

void FBackGateAnalysis::MakePic()
{
    SPicture* pane = PicPane();
    // A picture task queued before a chain member died can still arrive here. The cleared chain
    // and population make it leave without drawing.
    if (pane == nullptr || fPopulation == nullptr || fChain.empty()) return;
    const SInt32 n = SInt32(fChain.size());

    // 1. The controls.
    const SInt32 columns = std::max<SInt32>(ColumnField()->GetValue(), 1);
    fColumns = columns;
    const BackGateLayerType gatedLayer = BackGateLayerOfItem(Popup('FTyp', "foreType")->GetValue());
    const BackGateLayerType ungatedLayer = BackGateLayerOfItem(Popup('BTyp', "backType")->GetValue());
    bool gatedFlag = gatedLayer.flag, ungatedFlag = ungatedLayer.flag;
    RGBColor gatedColour = Palette('FClr', "foreColor")->GetColor();
    RGBColor ungatedColour = Palette('BClr', "backColor")->GetColor();
    RGBColor background = Palette('BckC', "backgroundColor")->GetColor();
    const bool fullyGated = CheckBox('GBak', "gatedOverlay")->GetValue() != 0;
    // The checked overlay box adds bit 8, giving 0x20008 instead of 0x20000. The same box also
    // decides whether the right label shows a star.
    const UInt32 flags = 0x20000 | (fullyGated ? 8u : 0u);

    // 2. The list.
    auto list = std::make_unique<PicList>(Rect{0, 0, 50, 50}, "Backgate analysis", 'PLst');

    // 3. Names of the members drawn on their parent's events.
    auto drawn = [this](SInt32 i) { return dynamic_cast<FPopulationNode*>(fChain[size_t(i)]->Parent()) != nullptr; };
    // Members without a parent population keep an empty name, so an index into names still matches
    // the same index in fChain.
    std::vector<SString> names(static_cast<size_t>(n));
    for (SInt32 i = 0; i < n; ++i)
        if (drawn(i)) names[size_t(i)] = BackGateNodeName(fChain[size_t(i)]);

    // 4. Label style: the axes' text, one style step up (plain becomes bold).
    TextTraitsRecord traits = StandardGraphTextTraits();
    PreferencesService::Get().TextTraits(WorkspacePrefsOf(Workspace()),
                                         "GW_GraphAxesTextTraits", traits);
    traits.style = SInt16(traits.style + 1);

    // 5. Every label box has the size of the longest possible label.
    SString measured("Ungated");
    // Names A, B and C give "UngatedA", "B" and "C" on three lines. That is as many lines as the
    // right label has, so the measured height fits it.
    for (const SString& name : names) {
        measured.Append(name);
        measured.Append('\r');
    }
    // The last return is cut off, since it would otherwise add an empty line to the measured
    // height.
    if (measured.Length() > 0 && measured.Data()[measured.Length() - 1] == '\r') measured.Truncate(measured.Length() - 1);
    Rect used{0, 0, 0, 0};
    // Rect fields run top, left, bottom, right, so this box is 1000 wide. Only the area reported
    // in used matters, and it sets the size of the label boxes.
    DrawTextBox(measured, Rect{0, 0, 10, 1000}, traits, false, used, false, false, false, kRotationNone);
    const SInt16 labelWidth = SInt16(used.right - used.left);
    const SInt16 labelHeight = SInt16(used.bottom - used.top);

    // 6. The grid.
    fLabels.clear();
    // The top left corner of the next plot. A member that gives no plot leaves it where it is.
    SInt32 x = 0, y = 0;
    for (SInt32 i = 0; i < n; ++i) {
        FPopulationNode* member = fChain[size_t(i)];
        auto* parent = dynamic_cast<FPopulationNode*>(member->Parent());
        if (parent == nullptr) continue;
        std::unique_ptr<PicItem> plot;
        {
            StPicGroup group(true);
            plot.reset(parent->DefiningGatePict(member, fPopulation, flags, &ungatedColour, &gatedColour,
                                                &background, ungatedLayer.type, gatedLayer.type, &ungatedFlag,
                                                &gatedFlag));
        }
        if (plot == nullptr) continue;
        Rect r = plot->BoundingRect(false);
        // Moves the plot from its own coordinates to the grid position. A plot whose corner is at
        // 12, 8 and belongs at 300, 0 is shifted by 288 and -8.
        OffsetRect(&r, SInt16(x - r.left), SInt16(y - r.top));
        // With 3 columns, i = 2 ends the first row: x returns to 0 and y moves past the plot, the
        // labels and the gap of 5. A plot 200 high with labels 40 high moves y by 245.
        if ((i + 1) % columns != 0) {
            x += r.right - r.left;
        } else {
            x = 0;
            y += (r.bottom - r.top) + labelHeight + 5;
        }
        // release() hands the plot to the list, so from here on only the rectangle r may be used.
        list->AddPic(plot.release(), r, 0x7FFFFFFF);

        PlotLabels labels;
        labels.plot = r;
        // The left label names the members before this one. With A, B and C, the plot for C reads
        // A, B, and the first has none before it and reads "Ungated".
        if (i == 0) labels.left = SString("Ungated");
        for (SInt32 j = 0; j < i; ++j) {
            if (j > 0) labels.left.Append('\r');
            labels.left.Append(names[size_t(j)]);
        }
        // The right label names the whole chain, with a star in this member's place unless it is
        // the last or the overlay is fully gated. With A, B and C, the plot for B reads A, *, C,
        // or A, B, C when fully gated.
        for (SInt32 j = 0; j < n; ++j) {
            if (j > 0) labels.right.Append('\r');
            labels.right.Append(j == i && i != n - 1 && !fullyGated ? SString("*") : names[size_t(j)]);
        }
        // The two boxes stand on either side of the plot's middle, 5 away from it and 5 below the
        // plot. For a plot from 0 to 200 both ways and a 60 by 40 label, the left box spans 35 to
        // 95, the right 105 to 200, and both end at 245, where the next row starts.
        const SInt16 middle = SInt16(r.left + (r.right - r.left) / 2);
        const SInt16 top = SInt16(r.bottom + 5);
        const Rect leftBox{top, SInt16(middle - labelWidth - 5), SInt16(top + labelHeight), SInt16(middle - 5)};
        const Rect rightBox{top, SInt16(middle + 5), SInt16(top + labelHeight), r.right};
        for (int side = 0; side < 2; ++side) {
            const Rect& box = side == 0 ? leftBox : rightBox;
            TextTraitsRecord t = traits;
            // The left label takes the ungated colour and the right the gated one, which ties the
            // text to the layers. Contrast is tested against white because the chosen background
            // goes only to the plots, not under the labels.
            t.color = BackGateLabelColour(side == 0 ? ungatedColour : gatedColour);
            Rect textUsed{0, 0, 0, 0};
            Pic* text = DrawTextBoxPic(side == 0 ? labels.left : labels.right, box, box, t, false, textUsed, 0,
                                       kRotationNone, nullptr, nullptr);
            if (text != nullptr) list->AddPic(text, box, 0x7FFFFFFF);
        }
        fLabels.push_back(labels);
    }

    // 7. The pane takes the list.
    list->SetBoundingRect(false);
    // Copied before release() empties the pointer, because the window sizing below still needs the
    // measurements.
    const Rect bounds = list->BoundingRect(false);
    pane->SetPicture(list.release(), true);

    // 8. The first picture, and one after a new column count, size the window.
    if (fResizePending) {
        const float m = pane->GetMagnification() > 0 ? pane->GetMagnification() : 1.0f;
        SDimension16 frame{};
        pane->GetFrameSize(frame);
        Rect r;
        GetGlobalBounds(r);
        // The edge moves by the difference between the magnified picture and the present pane. A
        // picture 600 wide at 0.5 needs 300, so with a frame of 250 a right edge at 400 moves to
        // 450. The window is then capped at 1000 wide and 800 high, with its top left corner
        // fixed.
        const SInt32 right = r.right + SInt32(m * float(bounds.right - bounds.left)) - frame.width;
        const SInt32 bottom = r.bottom + SInt32(m * float(bounds.bottom - bounds.top)) - frame.height;
        r.right = SInt16(std::min<SInt32>(right, r.left + 1000));
        r.bottom = SInt16(std::min<SInt32>(bottom, r.top + 800));
        if (r.right > r.left && r.bottom > r.top) DoSetBounds(r);
        fResizePending = false;
    }
    Refresh();
}

// ---- magnification -------------------------------------------------------------------------------

void FBackGateAnalysis::AdjustToMagnification()
{
    SPicture* pane = PicPane();
    LStdPopupMenu* popup = Popup('PMag', "magMenu");
    std::string text = popup->GetMenuItemText(popup->GetCurrentMenuItem());
    // Drops the percent sign, so "150%" is read as 150 and becomes 1.5. Text without a number
    // reads as 0, and the test below then leaves the magnification alone.
    if (!text.empty()) text.pop_back();
    const float m = float(std::strtod(text.c_str(), nullptr) * 0.01);
    if (!(m > 0)) return;
    // Read before SetMagnification replaces it. The scroll position is scaled by m / old so that
    // the same part stays in view: 100 at 1.0 becomes 150 at 1.5.
    const float old = pane->GetMagnification() > 0 ? pane->GetMagnification() : 1.0f;
    SPoint32 scroll{};
    pane->GetScrollPosition(scroll);
    pane->SetMagnification(m);
    pane->InitPicture();
    pane->ScrollPinnedImageTo(SInt32(float(scroll.h) * m / old), SInt32(float(scroll.v) * m / old), false);
    Refresh();
}

void FBackGateAnalysis::ChangeMagnification(SInt32 delta)
{
    LStdPopupMenu* popup = Popup('PMag', "magMenu");
    // Steps by menu position, not by factor, and stops at both ends: item 1 with a delta of -1
    // stays 1.
    const SInt32 item = std::clamp<SInt32>(popup->GetCurrentMenuItem() + delta, 1,
                                           std::max<SInt32>(1, popup->CountMenuItems()));
    const bool listening = IsListening();
    // With listening on, the new value would also arrive as a 'PMag' message and the adjustment
    // would run twice.
    StopListening();
    popup->SetValue(item);
    if (listening) StartListening();
    AdjustToMagnification();
}

// ---- commands ------------------------------------------------------------------------------------

void FBackGateAnalysis::FindCommandStatus(CommandT command, Boolean& enabled, Boolean& usesMark, UInt16& mark,
                                          Str255 name)
{
    // Cleared first, so values left over from the caller do not count if the inherited method
    // leaves them untouched.
    enabled = false;
    usesMark = false;
    SPictureWindow::FindCommandStatus(command, enabled, usesMark, mark, name);
}

// Serves menu commands and control messages alike, since ListenToMessage passes on what it does
// not handle itself. That is why pane ids such as 'BClr' appear among the cases.
Boolean FBackGateAnalysis::ObeyCommand(CommandT command, void* param)
{
    // Looked up without PicPane, so a missing pane raises no assertion here. The cases that need a
    // picture then do nothing but still count as handled.
    SPicture* pane = dynamic_cast<SPicture*>(FindPaneByID('Pict'));
    PicItem* picture = pane != nullptr ? pane->GetPic() : nullptr;
    switch (command) {
    case cmd_SaveAs:
    case 'Save':
    case 'Exec':
        if (picture != nullptr) {
            OSType format = 'PICT';
            PreferencesService::Get().PreferenceOSType(nullptr, "Gr_GraphicsFileFormat", format);
            SString name(fName);
            picture->SaveToFile(name, 'PICT', command == 'Exec', format);
        }
        return true;
    case cmd_Print:
    case 'Prin':
        if (pane != nullptr) pane->Print();
        return true;
    case cmd_Copy:
    case 'Copy':
        if (picture != nullptr) {
            picture->PutScrap(true);
            PlaySound(true, kBackGateCopiedSound);
        }
        return true;
    // These change what is drawn but not the grid, so fResizePending stays as it is and the user's
    // window size is kept.
    case kNodeDataInvalidatedMessage:
    case 'BClr':
    case 'BTyp':
    case 'BckC':
    case 'FClr':
    case 'FTyp':
    case 'GBak':
        SchedulePic();
        return true;
    case 'Help':
        LaunchHelpUrl(kBackGateHelpPage);
        return true;
    case 'NCol': {
        // Has the same lower limit as MakePic, so typing 0 while one column is shown compares
        // equal and draws nothing new.
        const SInt32 columns = std::max<SInt32>(ColumnField()->GetValue(), 1);
        if (columns != fColumns) {
            fResizePending = true;
            SchedulePic();
        }
        return true;
    }
    case 'PMag':
        AdjustToMagnification();
        return true;
    case 'SciB':
        if (picture != nullptr)
            if (VavArer* notebook = NotebookOf(Workspace())) {
                SString title(fName);
                title.Append(": Backgating Analysis");
                notebook->AddItem(picture, title);
            }
        return true;
    case 'bigr':
        ChangeMagnification(-1);
        return true;
    case 'smlr':
        ChangeMagnification(1);
        return true;
    default:
        return SPictureWindow::ObeyCommand(command, param);
    }
}

void FBackGateAnalysis::ListenToMessage(MessageT message, void* param)
{
    if (message == msg_BroadcasterDied) {
        const bool member = std::any_of(fChain.begin(), fChain.end(), [param](FPopulationNode* node) {
            // The message carries the address of the broadcaster part, which can differ from the
            // node's own address. The cast to LBroadcaster has to come before the one to void* for
            // the comparison to hold.
            return static_cast<void*>(static_cast<LBroadcaster*>(node)) == param;
        });
        if (!member) return;
        // A member of the chain goes: nothing may draw from it any more.
        fChain.clear();
        // Cleared before closing starts, so a picture task still in the queue finds nothing to
        // draw. ScheduleClose may delete this window, so no member is touched after it.
        fPopulation = nullptr;
        ScheduleClose(false);
        return;
    }
    ObeyCommand(message, param);
}

// ---- opened again on a rebuilt workspace -------------------------------------------------------------

LWindow* FBackGateAnalysis::ShownWindow()
{
    // A window that is closing or has lost its population does not count as shown.
    return fClosing || fPopulation == nullptr ? nullptr : this;
}

WindowAgain FBackGateAnalysis::Again()
{
    WindowAgain again;
    again.nodes.push_back(fPopulation);
    // The settings are captured by value because this window may be gone when the function runs.
    // It opens a new window on the node it is given, and a node that is not a population gives
    // null.
    again.open = [settings = GetSettings()](FWorkspace&, const std::vector<FAnalysisNode*>& nodes) -> LWindow* {
        FBackGateAnalysis* window = CreateAnalysis(dynamic_cast<FPopulationNode*>(nodes.front()));
        if (window != nullptr) window->ApplySettings(settings);
        return window;
    };
    return again;
}

// Reads the controls that ApplySettings writes back, so a new control needs a line in both.
// Magnification is kept as a menu item number.
FBackGateAnalysis::Settings FBackGateAnalysis::GetSettings()
{
    Settings s;
    s.gatedType = Popup('FTyp', "foreType")->GetValue();
    s.ungatedType = Popup('BTyp', "backType")->GetValue();
    s.gated = Palette('FClr', "foreColor")->GetColor();
    s.ungated = Palette('BClr', "backColor")->GetColor();
    s.background = Palette('BckC', "backgroundColor")->GetColor();
    s.fullyGated = CheckBox('GBak', "gatedOverlay")->GetValue() != 0;
    s.savePrefs = CheckBox('Pref', "savePrefs")->GetValue() != 0;
    s.columns = ColumnField()->GetValue();
    s.magnification = Popup('PMag', "magMenu")->GetCurrentMenuItem();
    return s;
}

void FBackGateAnalysis::ApplySettings(const Settings& s)
{
    {
        // Restoring the controls one by one would otherwise start a picture for each message. One
        // adjustment and one SchedulePic at the end cover them together.
        const bool listening = IsListening();
        StopListening();
        Popup('FTyp', "foreType")->SetValue(s.gatedType);
        Popup('BTyp', "backType")->SetValue(s.ungatedType);
        Palette('FClr', "foreColor")->SetColor(s.gated);
        Palette('BClr', "backColor")->SetColor(s.ungated);
        Palette('BckC', "backgroundColor")->SetColor(s.background);
        CheckBox('GBak', "gatedOverlay")->SetValue(s.fullyGated ? 1 : 0);
        CheckBox('Pref', "savePrefs")->SetValue(s.savePrefs ? 1 : 0);
        ColumnField()->SetValue(s.columns);
        Popup('PMag', "magMenu")->SetValue(s.magnification);
        if (listening) StartListening();
    }
    AdjustToMagnification();
    // CreateAnalysis has only queued the first picture, so clearing this now keeps MakePic from
    // resizing the reopened window.
    fResizePending = false;
    SchedulePic();
}

// ---- closing -------------------------------------------------------------------------------------

void FBackGateAnalysis::AttemptClose()
{
    // A missing save box raises no assertion here and counts as unchecked, so closing goes on
    // without saving.
    LStdCheckBox* save = dynamic_cast<LStdCheckBox*>(FindPaneByID('Pref'));
    if (save != nullptr && save->GetValue() != 0) {
        if (auto* prefs = dynamic_cast<QyntelAppPreferences*>(PrefObj(nullptr))) {
            RGBColor gated = Palette('FClr', "foreColor")->GetColor();
            RGBColor ungated = Palette('BClr', "backColor")->GetColor();
            RGBColor background = Palette('BckC', "backgroundColor")->GetColor();
            bool fullyGated = CheckBox('GBak', "gatedOverlay")->GetValue() != 0;
            prefs->SetBackgatePrefs(Popup('FTyp', "foreType")->GetValue(), Popup('BTyp', "backType")->GetValue(),
                                    gated, ungated, background, fullyGated);
        }
        // Stored outside the preferences object, so it is kept even when that object is not
        // available, but only until the program ends.
        kBGA_MagMenuValue = Popup('PMag', "magMenu")->GetCurrentMenuItem();
    }
    SetBeingDeleted();
    ScheduleClose(false);
}

void FBackGateAnalysis::ScheduleClose(bool force)
{
    // Closing starts only once. A second request, such as a member dying while the close task
    // waits, ends here, and SchedulePic tests the same flag.
    if (fClosing) return;
    fClosing = true;
    const bool running = IsExecuting();
    if (running) {
        RequestCancel();
    } else if (!force) {
        // The qualified call below passes over this class's own AttemptClose, which would come
        // back here, find fClosing set and close nothing.
        SetBeingDeleted();
        // The framework's close deletes the window.
        LWindow::AttemptClose();
        return;
    }
    // Reached when a task is running or the close is forced. The window is hidden at once but
    // stays alive until the close task deletes it, which that task puts off while the window is
    // still executing.
    Hide();
    if (gTaskManager == nullptr) return;
    TaskInput input = MakeWindowIDTaskInput(kBackGateCloseTask, fWindowID);
    gTaskManager->AddTask(kBackGateCloseTaskType, kBackGateClosePriority, &Closer(), input, nullptr, 0);
}
