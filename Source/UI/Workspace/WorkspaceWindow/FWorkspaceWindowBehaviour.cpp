// What the workspace does with its window and the rows selected in it as a
// whole: statistic rows shown or hidden, renaming, cloning gates, export,
// printing the samples list, the wheel and the parameter pop-up of the
// selected sample.
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/UWorkspaceGroupDialogs.h"
#include "Source/UI/Workspace/WorkspaceWindowWork.h"

#include "Platform/PowerPlant/LScrollBar.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UScreens.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/ListsAndIterators/SListData.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/PanesAndViews/SListBox.h"
#include "Source/Data/FCSAndRelated/FKeywordList.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/UI/Sample/FExporter.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Tasks/TaskApplicationService.h"
#include "Source/Data/Utilities/FPrinting.h"
#include "Source/Data/Utilities/FTabularPrintout.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/TwistListRootNode.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/UI/Workspace/TwistWidgets/FSplitViewCMgr.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <memory>
#include <set>

namespace {

// These two numbers go to Notify with no extra text; the first belongs to renaming a sample, the
// second to the group of all samples.
constexpr SInt16 kShowsFilenameNotice = 74;
constexpr SInt16 kAllSamplesAttributesNotice = 83;
// Listeners retitle what shows a renamed node.
constexpr MessageT msg_WorkspaceNodeRenamed = 9008;
// Height of the column headings when the bar has no frame.
constexpr SInt16 kPrintHeadingHeight = 20;

// How far the pane's local coordinates are shifted horizontally in its port.
SInt16 WorkspacePortShiftH(const LPane& pane)
{
    // Mapping the local origin into the port gives the shift itself. The difference between two
    // panes' shifts carries a horizontal position from one pane to the other, which DoPrint uses
    // for the headings.
    Point p = {0, 0};
    pane.LocalToPortPoint(p);
    return p.h;
}

}  // namespace

// ---- statistic rows ------------------------------------------------------------------------

void WorkspaceWindowWork::ApplyStatisticsVisibility(FWorkspace& workspace, TwistWidget* pane)
{
    // A pane without a tree is left alone, so this may be called before the outline has been
    // filled.
    if (pane == nullptr || pane->GetTree() == nullptr) return;
    // Showing or hiding rows changes how tall the image is, so its size is adjusted after the tree
    // has changed and before the redraw. In another order the pane would be sized for the old
    // rows.
    pane->GetTree()->SetVisibleByType(kStatisticNode, workspace.IsShowingStats());
    pane->AdjustImageSize();
    pane->Refresh();
}

void WorkspaceWindowWork::ShowStatisticRows(FWorkspace& workspace)
{
    // Both panes read the same workspace flag, so they have to be brought up to date together or
    // they would disagree about statistics.
    ApplyStatisticsVisibility(workspace, workspace.GetSampleWidget());
    ApplyStatisticsVisibility(workspace, workspace.GetGroupWidget());
}

// ---- rename, clone, export -----------------------------------------------------------------

void WorkspaceWindowWork::Rename(FWorkspace& workspace)
{
    RenameSelectedRow(workspace, WorkspaceCommandService::Get().OnDutyPane(&workspace));
}

// Works on one selected row of the samples or the groups pane. A sample pane row is renamed by its
// node; in the groups pane a group goes through the edit dialog and a population through its node.
void WorkspaceWindowWork::RenameSelectedRow(FWorkspace& workspace, TwistWidget* onDuty)
{
    FSampleTwistWidget* samplesPane = workspace.GetSampleWidget();
    // No pane on duty counts as the samples pane, and a pane other than that one counts as the
    // groups pane.
    const bool samples = onDuty == nullptr || onDuty == samplesPane;
    TwistWidget* pane = samples ? static_cast<TwistWidget*>(samplesPane)
                                : static_cast<TwistWidget*>(workspace.GetGroupWidget());
    if (pane == nullptr) return;
    TSArray<FAnalysisNode*> selected;
    pane->GetSelectedNodes(selected);
    // With no row or several rows selected nothing happens, since one name cannot go to several
    // nodes.
    if (selected.GetCount() != 1) return;
    FAnalysisNode* node = selected[0];
    if (node == nullptr) return;
    const UInt32 type = node->GetType();
    if (type == kSampleNode) {
        GenericPreferences* prefs = PrefObj(workspace.WorkspacePreferences());
        // The notice does not end the command: the rename goes on after it when the preference
        // shows file names.
        if (prefs != nullptr && prefs->GetPreferenceSource(WS_ShowFilename)->WS_ShowFilename)
            Notify(kShowsFilenameNotice, "");
    }
    if (samples) {
        // A cancelled name dialog still answers true: only a new name counts.
        SString before, after;
        node->GetName(before);
        const bool renamed = node->Rename();
        node->GetName(after);
        if (renamed && !after.IsEqual(before)) {
            workspace.SetModified(true);
            // Sent only after the name has really changed, so listeners read the new name from the
            // node. Layouts are told for samples only.
            node->BroadcastMessage(msg_WorkspaceNodeRenamed, node);
            if (type == kSampleNode) workspace.GroupsChangedForLayouts();
        }
    } else if (type == kGroupNode) {
        auto* groupNode = dynamic_cast<FGroupNode*>(node);
        FGroup* group = groupNode != nullptr ? groupNode->GetGroup() : nullptr;
        // The group of all samples gets a notice in place of the dialog, so its attributes are
        // never edited from here.
        if (group != nullptr && group->GetID() == kAllSamplesGroupID)
            Notify(kAllSamplesAttributesNotice, "");
        else if (group != nullptr)
            WorkspaceGroupDialogs::Get().RunEditGroupDialog(&workspace, group);
    } else if (type == kPopulationNode) {
        if (node->Rename()) workspace.SetModified(true);
    }
    workspace.Refresh();
}

// Acts only when the samples pane is on duty or no pane is. The selection may hold rows of mixed
// kinds; only population rows have their clone status changed.
void WorkspaceWindowWork::Clone(FWorkspace& workspace)
{
    FSampleTwistWidget* samples = workspace.GetSampleWidget();
    TwistWidget* onDuty = WorkspaceCommandService::Get().OnDutyPane(&workspace);
    if (samples == nullptr || (onDuty != nullptr && onDuty != samples)) return;
    TSArray<FAnalysisNode*> selected;
    samples->GetSelectedNodes(selected);
    if (selected.GetCount() == 0 || selected[0] == nullptr) return;
    // The first selected row sets the direction for the whole selection. If it is a clone and the
    // next two are not, all three are asked to become plain gates; if it is plain, all three are
    // asked to become clones.
    const bool unclone = selected[0]->IsClone();
    for (SInt32 i = 0; i < selected.GetCount(); ++i) {
        FAnalysisNode* node = selected[i];
        if (node == nullptr || node->GetType() != kPopulationNode) continue;
        // A false answer ends the loop, but rows already changed stay changed, which is why the
        // workspace is still marked modified below.
        if (!node->ChangeCloneStatus(!unclone, true)) break;
    }
    workspace.SetModified(true);
    workspace.Refresh();
}

void WorkspaceWindowWork::Export(FWorkspace& workspace)
{
    FSampleTwistWidget* samplesPane = workspace.GetSampleWidget();
    FGroupTwistWidget* groupsPane = workspace.GetGroupWidget();
    TwistWidget* onDuty = WorkspaceCommandService::Get().OnDutyPane(&workspace);
    if (onDuty == nullptr || onDuty == samplesPane) {
        if (samplesPane == nullptr) return;
        TSArray<FAnalysisNode*> selected;
        samplesPane->GetSelectedNodes(selected);
        // A set counts each sample once however many of its rows are selected. Three rows from two
        // samples give three nodes but two entries, so both flags passed to FExporter are true;
        // two rows of one sample give true and false.
        std::set<FSample*> samples;
        for (SInt32 i = 0; i < selected.GetCount(); ++i)
            if (selected[i] != nullptr) samples.insert(selected[i]->ParentSample());
        FExporter(samplesPane, selected.GetCount() > 1, samples.size() > 1);
    } else if (groupsPane != nullptr) {
        // The groups pane passes fixed flags, whatever is selected in it.
        FExporter(groupsPane, false, true);
    }
}

// ---- printing the samples list -------------------------------------------------------------

TwistWidget::StDeferImageSize::StDeferImageSize(TwistWidget* pane) : fPane(pane)
{
    // A counter rather than a flag lets guards on the same pane nest. The guard keeps a plain
    // pointer, so the pane must outlive it.
    if (fPane != nullptr) ++fPane->fImageSizeDeferrals;
}

// Only the last guard to go resizes. With two nested, the inner one takes the count from 2 to 1
// and leaves; the outer one takes it to 0 and adjusts the image once, if a resize is pending.
TwistWidget::StDeferImageSize::~StDeferImageSize()
{
    if (fPane == nullptr || --fPane->fImageSizeDeferrals > 0 || !fPane->fImageSizePending) return;
    fPane->fImageSizePending = false;
    fPane->AdjustImageSize();
}

// Draws the rows first to last, both included, with the painting and printing flags raised. The
// earlier values are put back afterwards, not cleared, so a call made during painting leaves that
// state as it was.
void TwistWidget::PrintRows(SInt32 first, SInt32 last)
{
    const bool wasPainting = fPainting;
    const bool wasPrinting = fPrinting;
    fPainting = true;
    fPrinting = true;
    DrawRows(first, last);
    fPainting = wasPainting;
    fPrinting = wasPrinting;
}

// Records the column headings as one picture and each page of rows as another, hands them to the
// printout and prints it with the workspace's layout. Answers false when there are no rows to
// print, otherwise what Print answers.
bool WorkspaceWindowWork::DoPrint(FWorkspace& workspace)
{
    FSampleTwistWidget* pane = workspace.GetSampleWidget();
    if (pane == nullptr || pane->CountRows() == 0) return false;
    const SInt32 rows = pane->CountRows();
    // At least 1, so that a row height of zero never reaches the page arithmetic.
    const SInt32 rowHeight = std::max<SInt32>(1, pane->GetRowHeight());
    SDimension32 image{};
    pane->GetImageSize(image);
    const SDimension32 body{image.width + 1, image.height};
    FSplitViewCMgr* bar = workspace.GetColumnManager();
    // The heading starts with the width of the rows and the default height. With a column bar the
    // width comes from its image, and the height from its image or, when that is zero, from its
    // frame; an empty frame leaves the default.
    SDimension32 header{body.width, kPrintHeadingHeight};
    Rect barFrame{0, 0, kPrintHeadingHeight, 0};
    if (bar != nullptr) {
        SDimension32 barImage{};
        bar->GetImageSize(barImage);
        bar->CalcLocalFrameRect(barFrame);
        header.width = barImage.width + 1;
        if (barImage.height > 0) header.height = barImage.height;
        else if (barFrame.bottom > barFrame.top) header.height = barFrame.bottom - barFrame.top;
    }

    long pageHeight = 0;
    // The printout is made before the pages are counted, because pageHeight passes through its
    // constructor before PageRows reads it.
    FTabularPrintout printout(header, SDimension32{body.width, rows * rowHeight}, 0, pageHeight);
    SInt32 rowsPerPage = 1, pages = 0;
    FTabularPrintout::PageRows(rows, rowHeight, pageHeight, rowsPerPage, pages);

    // Headings and rows line up on paper as they do in the window.
    Point paneImageLeft;
    pane->ImageToLocalPoint(SPoint32{0, 0}, paneImageLeft);
    const SInt16 paneLeft = paneImageLeft.h;
    // Goes from the pane's coordinates to the port and back into the bar's. With paneLeft 0, a
    // pane shift of 10 and a bar shift of 4, the headings start at 6 in the bar, right above the
    // rows.
    const SInt16 barLeft =
        bar != nullptr ? static_cast<SInt16>(paneLeft + WorkspacePortShiftH(*pane) - WorkspacePortShiftH(*bar)) : 0;
    // Rect fields hold 16 bits, while positions in a long list need 32. Values outside the range
    // stop at its end, so 40000 becomes 32767 and does not wrap to a negative number.
    const auto clip16 = [](SInt32 v) { return static_cast<SInt16>(std::clamp<SInt32>(v, -32768, 32767)); };
    {
        // The picture is made even without a bar, and then nothing is recorded into it.
        auto title = std::make_unique<Pic>("WS print title");
        Rect frame{barFrame.top, barLeft, clip16(SInt32(barFrame.top) + header.height),
                   clip16(SInt32(barLeft) + header.width)};
        if (bar != nullptr) {
            // The recorder's scope ends before the picture is released to the printout, so
            // recording is closed by the time ownership passes on.
            StPicOpen recording(title.get(), frame);
            bar->PrintHeadings(barLeft);
        }
        printout.AddTitlePict(title.release());
    }
    for (SInt32 p = 0; p < pages; ++p) {
        const SInt32 first = p * rowsPerPage;
        // The last page may be short. With 45 rows at 20 a page, the pages cover rows 0 to 19, 20
        // to 39 and 40 to 44.
        const SInt32 end = std::min(first + rowsPerPage, rows);
        // The rows are drawn at their place in the pane's local coordinates, so the picture frame
        // has to start there too and not at zero.
        const SInt32 top = pane->ImageToLocalV(first * rowHeight);
        // The bottom takes one pixel more than the rows: 20 rows of 16 from top 0 end at 321. The
        // right edge follows the heading's width, so that rows and headings are equally wide.
        Rect frame{clip16(top), paneLeft, clip16(top + (end - first) * rowHeight + 1), clip16(SInt32(paneLeft) + header.width)};
        auto page = std::make_unique<Pic>("WS page");
        {
            StPicOpen recording(page.get(), frame);
            // The end of the page is exclusive here but PrintRows includes its last row, hence the
            // minus one.
            pane->PrintRows(first, end - 1);
        }
        printout.AddPagePict(page.release(), frame);
    }

    PageLayout layout;
    SString noTitle, groupName;
    // Without a current group the name passed to the layout stays empty.
    if (FGroup* group = workspace.GetCurrentGroup()) group->GetName(groupName);
    GenericPreferences* preferences = workspace.WorkspacePreferences();
    FPrint::DefaultLayout(layout, preferences, &workspace, noTitle, groupName);
    const bool printed = printout.Print(layout, preferences);
    pane->Refresh();
    return printed;
}

// ---- the parameter pop-up, the wheel and placing windows -----------------------------------

bool WorkspaceWindowWork::FillDimensionPopUp(FWorkspace& workspace, SMenuUtility* menu, SInt16 menuID)
{
    if (workspace.GetSampleWidget() == nullptr || menu == nullptr) return false;
    // The menu is filled from the sample that owns the first selected population. Without such a
    // node or sample the answer is false and the menu has not been touched.
    auto* node = dynamic_cast<FAnalysisNode*>(workspace.FirstSelectedPopulation(false));
    FSample* sample = node != nullptr ? node->ParentSample() : nullptr;
    if (sample == nullptr) return false;
    return sample->FillDimensionPopUp(menu, false, menuID, false, false);
}

void WorkspaceWindowWork::ScrollWheel(FWorkspace& workspace, SInt32 delta, bool horizontal)
{
    TwistWidget* pane = WorkspaceCommandService::Get().OnDutyPane(&workspace);
    if (pane == nullptr) pane = workspace.GetSampleWidget();
    if (pane == nullptr) return;
    // Only the sign of delta counts, so 1 and 3 both move the image by one step. The step is a row
    // height sideways as well.
    const SInt32 step = delta >= 1 ? -pane->GetRowHeight() : pane->GetRowHeight();
    if (horizontal)
        pane->ScrollPinnedImageBy(step, 0, true);
    else
        pane->ScrollPinnedImageBy(0, step, true);
    // The image was moved directly, so the scroll bars have to be told. This applies only when the
    // scroller is the pane's immediate superview.
    if (auto* scroller = dynamic_cast<LScroller*>(pane->GetSuperView())) scroller->AdjustScrollBars();
}

// ---- keywords, parameters, reagents and the rows as text -----------------------------------

namespace {
constexpr SInt32 kNewKeywordUsageCounter = 49;
constexpr SInt16 kCopiedSound = 132;
const char kAddKeywordPrompt[] = "Enter a name for the new keyword:";
const char kAddKeywordTaken[] = "This keyword name already exists... new keyword names must be unique.";
}  // namespace

void WorkspaceWindowWork::AddKeywordToList(FWorkspace& workspace)
{
    FKeywordList& keywords = workspace.GetKeywordList();
    SStringArray taken;
    // The dialog gets the existing names to refuse duplicates, and ignoring case makes "userkey"
    // clash with "UserKey".
    taken.SetCaseSensitive(false);
    for (SInt32 i = 0; i < keywords.GetCount(); ++i) {
        SString name;
        unsigned char numeric = 0;
        if (keywords.GetKeyword(i, name, numeric, nullptr)) taken.InsertItemAt(taken.GetCount(), name);
    }
    // KeywordExists works on a copy, so the name being tested stays as it is.
    auto exists = [&keywords](const SString& name) {
        SString copy(name);
        return keywords.KeywordExists(copy);
    };
    // The suggested name is incremented until it is free, so accepting it unchanged does not run
    // into the duplicate message.
    SString answer("UserKey");
    while (exists(answer)) answer.IncrementName();
    if (!AskLimited(SString(kAddKeywordPrompt), answer, taken, kAddKeywordTaken, false)) return;
    // Trimming may turn an accepted name into an empty or a taken one, so both are checked again
    // after it: an empty name ends the command, a taken one is incremented.
    answer.Trim(3, " \t");
    if (answer.IsEmpty()) return;
    while (exists(answer)) answer.IncrementName();
    workspace.AddKeyword(answer, SString(""));
    // The column is added after the workspace has the keyword; without a column manager the
    // keyword is still added and counted.
    if (FSplitViewCMgr* columns = workspace.GetColumnManager()) columns->AddKeywordToDisplay(answer);
    TaskApplicationService::Get().AddUsage(kNewKeywordUsageCounter, 1);
}

void WorkspaceWindowWork::CopySamplesAsList(FWorkspace& workspace)
{
    FSampleTwistWidget* pane = workspace.GetSampleWidget();
    if (pane == nullptr) return;
    SString text;
    // The text comes from the samples pane, whichever pane is on duty.
    pane->GetRowsAsText(text);
    text.PutOnClipboard();
    PlaySound(true, kCopiedSound);
}
