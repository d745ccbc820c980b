// Y-by-Y grids of graph items on a layout page: one graph of the template's
// population for every pair of chosen parameters (rows Y, columns X), and
// the polychromatic variant with coloured row and column headers.
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"

#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/Dialogs/FStDialogEditor.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/ObjectDrawing/ObTextBox.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutItem.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutYByY.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"

#include <vector>

namespace {

// Graph item attributes set on the copies.
enum : SInt32 {
    // These numbers are handed to SetAttribute as ObAttribute values, so they must stay equal to
    // the ones the graph item answers to.
    kYBXParameter = 24,
    kYBYParameter = 25,
    kYBGraphTypeIndex = 26,
    kYBSmoothing = 28,
    kYBShowStatTable = 39,
    kYBShowAnnotation = 40,
    kYBShowLegend = 48,
    kYBHideXTicks = 49,
    kYBHideYTicks = 50,
    kYBHideXNumbers = 51,
    kYBHideYNumbers = 52,
    kYBHideXLabel = 53,
    kYBHideYLabel = 54,
    kYBYLabelText = 69,
};
constexpr SInt32 kYBHistogramTypeIndex = 7;

// Text box attributes of the polychromatic headers.
enum : SInt32 { kYBFontName = 8, kYBTextSize = 9, kYBTextStyle = 10, kYBJustify = 11, kYBTextColor = 12, kYBRotation = 13 };
// Size and style are used twice: YBMakePCGrid puts them in the traits it measures with, and
// YBStyleHeader sets them on the text box. Were the two to differ, the headers would be centred by
// the wrong width.
constexpr SInt16 kYBHeaderSize = 24;
constexpr SInt16 kYBHeaderStyle = 1;     // bold
constexpr SInt16 kYBHeaderCentred = 1;
constexpr SInt16 kYBHeaderVertical = 2;

constexpr MessageT kYBCancel = 'Canc';
constexpr MessageT kYBCreate = 'Cre8';
constexpr MessageT kYBCompensated = 'Comp';
constexpr ResIDT kYBListTraits = 138;
const char kYBBullet[] = "\xA5";   // Mac Roman bullet: the row is chosen
// The name column is filled but given no width: the person sees the descriptor while the matrix
// dialog reads the name back from the cell.
constexpr SInt32 kYBMarkColumn = 0, kYBDescriptorColumn = 1, kYBNameColumn = 2;

void YBSetFlag(ObDraw* item, SInt32 attribute, bool on)
{
    // SetAttribute takes an untyped pointer, so the size of the variable matters: flags go in as
    // one byte, not as a bool or an integer.
    UInt8 value = on ? 1 : 0;
    item->SetAttribute(ObAttribute(attribute), &value);
}

void YBSetText(ObDraw* item, SInt32 attribute, const SString& text)
{
    // SetAttribute wants a pointer to a string that is not const, hence the local copy.
    SString value(text);
    item->SetAttribute(ObAttribute(attribute), &value);
}

// The template: the given item, else the first selected object when it is a
// graph item.
FLayoutItem* YBTemplate(FLayoutView* view, FLayoutItem* item)
{
    if (item != nullptr)
        return item;
    ObDrawList selection = view->Selection();
    // Only the first object of the selection counts, and the list starts at 1. If it is a text box
    // the result is null even when a graph is selected after it.
    return selection.Count() > 0 ? dynamic_cast<FLayoutItem*>(selection.At(1)) : nullptr;
}

// Accepts null and passes it on, so YBRunDialog can call it before it tests the template.
FSample* YBSampleOf(FLayoutItem* item)
{
    FGraphNode* node = item != nullptr ? item->CurrentGraphNode(1) : nullptr;
    return node != nullptr ? node->ParentSample() : nullptr;
}

// A row of the parameter list.
struct YBParameterRow {
    SString name;
    SString descriptor;
    bool usual = false;        // offered unmarked in a first dialog
    bool compensated = false;
};

// Lists the sample's parameters in their own order and rates each one. In a sample with a
// compensation matrix, an uncompensated fluorescence parameter is not usual, while its compensated
// partner is; without a matrix both kinds of fluorescence are. Time and event number are never
// usual. With the drop flag set, these and the uncompensated ones of a sample with a matrix are
// left out altogether. A null sample gives an empty list.
std::vector<YBParameterRow> YBParameterRows(FSample* sample, bool dropUncompensatedFluorescence)
{
    std::vector<YBParameterRow> rows;
    if (sample == nullptr)
        return rows;
    const bool hasMatrix = sample->GetCompensatorID() != 0;
    for (SInt16 i = 0; i < sample->GetNParms(); ++i) {
        GParameter* p = sample->GetParm(i, true);
        if (p == nullptr)
            continue;
        YBParameterRow row;
        p->GetName(row.name);
        p->GetDescriptor(row.descriptor);
        row.compensated = p->IsCompensated();
        const bool special = p->IsTime() || p->IsEventNumber();
        const bool fluorescence = GParameter::IsFluorescenceParameter(row.name, p);
        row.usual = !special && (!fluorescence || !hasMatrix || row.compensated);
        if (dropUncompensatedFluorescence && (special || (hasMatrix && fluorescence && !row.compensated)))
            continue;
        rows.push_back(row);
    }
    return rows;
}

bool YBHolds(const SStringArray& names, const SString& name)
{
    for (SInt32 i = 0; i < names.GetCount(); ++i)
        if (names[i]->IsEqual(name))
            return true;
    return false;
}

// The list pane and its three columns: mark, descriptor, (hidden) name.
class YBParameterList {
public:
    // Must run before any other method, since they all use the pane without testing it. The pane
    // is only pointed at; this class does not dispose of it.
    void Attach(ListTableView* list)
    {
        fList = list;
        fList->AllowMultipleSelect(true);
        fList->SetSpacing(2, 4, 1, 1);
        fList->SetGrid(1, 1, kGray2);
        fList->SetTableTextTraits(kYBListTraits);
        fList->SetTableRowHeight(14);
    }
    // Replaces the whole list. Row r of the pane is rows[r] with marked[r], so marked needs an
    // entry for every row; the dialogs build both in one pass. The matrix dialog later relies on
    // this match between row numbers and its own vector.
    void Fill(const std::vector<YBParameterRow>& rows, const std::vector<bool>& marked)
    {
        fList->Clear();
        fList->ExpandTo(static_cast<SInt32>(rows.size()), 3);
        for (size_t r = 0; r < rows.size(); ++r) {
            SStringArray& row = *(*fList)[static_cast<SInt32>(r)];
            *row[kYBMarkColumn] = SString(marked[r] ? kYBBullet : "");
            *row[kYBDescriptorColumn] = rows[r].descriptor;
            *row[kYBNameColumn] = rows[r].name;
        }
        fList->SetColWidth(0, 15);
        fList->SetColWidth(1, 200);
        // Width 0 hides the name column; its cells can still be read.
        fList->SetColWidth(2, 0);
        fList->RowsChanged();
    }
    SInt32 Rows() const { return fList->GetNRows(); }
    // Whatever text is in the mark cell counts as a mark, and a missing cell counts as unmarked.
    bool Marked(SInt32 r) const
    {
        const SString* mark = fList->GetCell(r, kYBMarkColumn);
        return mark != nullptr && !mark->IsEmpty();
    }
    // Changes the cell but does not redraw; the caller refreshes the pane once after its last
    // change.
    void Mark(SInt32 r, bool on) { *(*(*fList)[r])[kYBMarkColumn] = SString(on ? kYBBullet : ""); }
    bool Selected(SInt32 r) const { return fList->IsSelected(r); }
    SString Cell(SInt32 r, SInt32 c) const
    {
        const SString* s = fList->GetCell(r, c);
        return s != nullptr ? *s : SString();
    }
    // A double click on row r: with rows selected, they all become marked
    // when r was unmarked, else unmarked; without, only r changes.
    void ToggleFrom(SInt32 r) { ToggleRowMarksFrom(*fList, r, kYBMarkColumn, kYBBullet); }
    ListTableView* Pane() const { return fList; }

private:
    ListTableView* fList = nullptr;
};

// Frees the template's copy whatever happens while the grid is built.
struct StYBCopy {
    // The handle is owned here from the moment CopyItemsInList returns it, and every cell is
    // inserted from it. The struct must not be copied, as both copies would dispose of the same
    // handle.
    Handle data;
    ~StYBCopy()
    {
        if (data != nullptr)
            DisposeHandle(data);
    }
};

// One copy of the template inserted on the page, or null.
ObDraw* YBInsertCopy(FLayoutView* view, Handle copy)
{
    view->UnselectAll();
    return view->InsertItems(copy, false, 0, 0, false, false);
}

void YBGroup(FLayoutView* view, const std::vector<ObDraw*>& made)
{
    // Group works on the selection, so the selection is rebuilt to hold exactly the objects made.
    // The template stays outside the group, and with nothing made nothing is grouped.
    view->UnselectAll();
    if (made.empty())
        return;
    for (ObDraw* item : made)
        view->SelectObject(item);
    view->Group();
}

// ---- the N-by-N grid --------------------------------------------------------------------------

struct YBChosen {
    SString name;
    bool selected = false;
};

// Lays out the grid beside the template. Half takes the columns to the right of the diagonal, full
// takes all of them, single takes all columns but only the selected rows; the diagonal is filled
// only with histograms. Four parameters give 6 cells for half, 12 for full and 3 for single with
// one row selected, or 10, 16 and 4 with histograms.
void YBMakeGrid(FLayoutView* view, FLayoutItem* templ, SInt32 kind, bool histograms, const std::vector<YBChosen>& chosen)
{
    const SInt32 n = static_cast<SInt32>(chosen.size());
    SInt32 selectedCount = 0;
    for (const YBChosen& c : chosen)
        selectedCount += c.selected ? 1 : 0;

    ObDrawList one;
    one.Append(templ);
    StYBCopy copy{view->CopyItemsInList(one)};
    if (copy.data == nullptr)
        return;
    const Rect b = templ->GetBounds();
    // The first cell starts where the template ends: a template from 100 to 300 puts it at 300 to
    // 500, at the same height.
    Rect first = b;
    ::OffsetRect(&first, static_cast<SInt16>(b.right - b.left), 0);
    const Rect a = templ->GetAlignmentBounds(true);
    // Cells are stepped by the alignment bounds less one, so neighbouring frames overlap by one
    // unit and share a border line instead of drawing a double one.
    const SInt32 cw = (a.right - a.left) - 1, ch = (a.bottom - a.top) - 1;

    const bool half = kind == kYByYHalfMatrix, full = kind == kYByYFullMatrix, single = kind == kYByYSingleMatrix;
    // The column of the next selected chosen parameter after r.
    auto nextSelectedAfter = [&](SInt32 r) {
        for (SInt32 c = r + 1; c < n; ++c)
            if (chosen[static_cast<size_t>(c)].selected)
                return c;
        // No column has the number -1, so the comparison with c below simply fails when no
        // selected parameter follows.
        return SInt32(-1);
    };

    std::vector<ObDraw*> made;
    // In a half matrix without histograms the last parameter's row would hold nothing but its
    // empty diagonal, so it is not laid out.
    const SInt32 lastRow = half && !histograms ? n - 2 : n - 1;
    SInt32 laidOut = 0;
    for (SInt32 r = 0; r <= lastRow; ++r) {
        if (single && !chosen[static_cast<size_t>(r)].selected)
            continue;
        // Single matrices place rows by how many were laid out before, not by parameter number, so
        // skipped rows leave no gaps.
        const SInt32 L = single ? laidOut : r;
        const SInt32 c0 = half ? r + (histograms ? 0 : 1) : 0;
        for (SInt32 c = c0; c < n; ++c) {
            const bool diagonal = c == r;
            if (diagonal && !histograms)
                continue;
            ObDraw* item = YBInsertCopy(view, copy.data);
            if (item == nullptr)
                continue;
            made.push_back(item);

            SInt32 p = c;
            // Closes the gap the missing diagonal leaves. In a half matrix every column moves one
            // to the left, so column 1 lands at position 0. In a one-row matrix only columns after
            // the diagonal move: with row 1 of four, columns 0, 2 and 3 land at 0, 1 and 2.
            // Elsewhere the gap stays, because other rows need that column.
            if ((half && !histograms) || (single && !histograms && selectedCount == 1 && c > r))
                p = c - 1;
            Rect cell = first;
            ::OffsetRect(&cell, static_cast<SInt16>(p * cw), static_cast<SInt16>(L * ch));
            item->SetBounds(cell);

            YBSetFlag(item, kYBShowStatTable, false);
            YBSetFlag(item, kYBShowAnnotation, false);
            YBSetFlag(item, kYBShowLegend, false);
            YBSetFlag(item, kYBHideXNumbers, true);
            YBSetFlag(item, kYBHideYNumbers, true);

            bool xKept = false, yKept = false;
            if (half) {
                // Columns start at the diagonal or just after it, so the X axis is labelled on the
                // first graph of each row only. With histograms the Y test accepts both the
                // diagonal and the graph next to it.
                xKept = histograms ? c <= r : c <= r + 1;
                yKept = c <= r + 1;
            } else if (full) {
                // X labels go along the bottom and Y labels down the left side. Without histograms
                // the bottom right and top left corners are empty, so the graph above the one and
                // the graph to the right of the other carry the label instead.
                xKept = r == n - 1 || (!histograms && r == n - 2 && c == n - 1);
                yKept = c == 0 || (!histograms && r == 0 && c == 1);
            } else {
                // The bottom row is the last one laid out. Without histograms it lacks its own
                // parameter's column, so the row above labels that column. With rows 1 and 3
                // selected out of four, the graph at row 1, column 3 keeps its X label because row
                // 3 has no graph there.
                xKept = L == selectedCount - 1 ||
                        (!histograms && selectedCount >= 2 && L == selectedCount - 2 && c == nextSelectedAfter(r));
                yKept = c == 0 || (!histograms && selectedCount >= 2 && r == 0 && c == 1);
            }
            YBSetFlag(item, kYBHideXLabel, !xKept);
            YBSetFlag(item, kYBHideXTicks, !xKept);
            YBSetFlag(item, kYBHideYLabel, !yKept);
            YBSetFlag(item, kYBHideYTicks, !yKept);

            YBSetText(item, kYBXParameter, chosen[static_cast<size_t>(c)].name);
            // Off the diagonal the graph shows column against row and is finished. What follows
            // turns a diagonal cell into a smoothed histogram of the one parameter.
            if (!diagonal) {
                YBSetText(item, kYBYParameter, chosen[static_cast<size_t>(r)].name);
                continue;
            }
            SInt32 histogram = kYBHistogramTypeIndex;
            item->SetAttribute(ObAttribute(kYBGraphTypeIndex), &histogram);
            YBSetFlag(item, kYBSmoothing, true);
            // A histogram's Y axis does not name the row's parameter, so the name is written as
            // label text where the label stands for the row, and the label is hidden elsewhere.
            // This must follow the flags set above, since it overrides the Y label one.
            if ((half && r < n - 1) || (full && r == 0))
                YBSetText(item, kYBYLabelText, chosen[static_cast<size_t>(r)].name);
            else
                YBSetFlag(item, kYBHideYLabel, true);
        }
        ++laidOut;
    }
    YBGroup(view, made);
}

// What both grid dialogs share: the parameter list, Cancel, the marks that
// double clicks toggle, and Create, which ends the dialog.
class YBGridDialog : public FStDialogEditor {
public:
    YBGridDialog(ResIDT dialog, FLayoutView* view, FLayoutItem* templ)
        : FStDialogEditor(dialog, LCommander::GetTopCommander()), fView(view), fTemplate(templ)
    {
        fList.Attach(FindRequiredPane<ListTableView>(GetDialog(), 'PLis', "list"));
        // Double clicks in the list reach Run as messages only because the dialog listens to the
        // pane.
        fList.Pane()->AddListener(this);
    }

    void Run()
    {
        // What the controls broadcast while the dialog was set up is no
        // choice of the person's.
        ClearQueue();
        for (;;) {
            // Runs before every wait, so the controls are brought in line with whatever the
            // previous message changed.
            BeforeWait();
            const MessageT message = DoDialog();
            if (message == kYBCancel)
                return;
            if (message == kYBCreate) {
                // Create runs while the dialog is still up, as it reads the choices from the
                // panes.
                Create();
                return;
            }
            if (message == msg_RTVDoubleClickRow) {
                // The message's parameter points at the row number; without one the double click
                // is ignored.
                if (const auto* row = static_cast<const SInt32*>(GetParam()))
                    fList.ToggleFrom(*row);
            } else {
                Other(message);
            }
        }
    }

protected:
    // Hooks for the two dialogs: BeforeWait updates controls, Other gets the messages Run does not
    // handle itself, and Create must be supplied.
    virtual void BeforeWait() {}
    virtual void Other(MessageT) {}
    virtual void Create() = 0;

    FLayoutView* fView;
    FLayoutItem* fTemplate;
    YBParameterList fList;
};

class YBMatrixDialog : public YBGridDialog {
public:
    // Looks up the panes, then restores the remembered choices. The sample must not be null;
    // YBRunDialog sees to that.
    YBMatrixDialog(FLayoutView* view, FLayoutItem* templ, FSample* sample)
        : YBGridDialog(kYByYDialogID, view, templ)
    {
        LWindow* d = GetDialog();
        fHist = FindRequiredPane<LControl>(d, 'Hist', "hist");
        fFull = FindRequiredPane<LControl>(d, 'FMat', "fullMatrix");
        fHalf = FindRequiredPane<LControl>(d, 'HMat', "halfMatrix");
        fSingle = FindRequiredPane<LControl>(d, 'SMat', "singleMatrix");
        // The first index is the matrix kind and the second tells whether histograms are on.
        // BeforeWait compares the first index with Kind(), so this order must agree with the
        // values of the kind constants.
        fPictures[0][1] = FindRequiredPane<LControl>(d, 'HMBt', "halfMatButton");
        fPictures[1][1] = FindRequiredPane<LControl>(d, 'FMBt', "fullMatButton");
        fPictures[2][1] = FindRequiredPane<LControl>(d, 'SMBt', "singleMatButton");
        fPictures[0][0] = FindRequiredPane<LControl>(d, 'HNBt', "halfMatNoHButton");
        fPictures[1][0] = FindRequiredPane<LControl>(d, 'FNBt', "fullMatNoHButton");
        fPictures[2][0] = FindRequiredPane<LControl>(d, 'SNBt', "singleMatNoHButton");
        fCreate = FindRequiredPane<LControl>(d, 'Cre8', "create");
        fChooseComp = FindRequiredPane<LControl>(d, 'Comp', "chooseComp");

        // Marking the compensated parameters is offered only for a sample that has a compensation
        // matrix.
        fChooseComp->SetVisible(sample->GetCompensatorID() != 0);
        const YByYChoices& memory = RememberedYByYChoices();
        fHist->SetValue(memory.previousHistoSelect != 0 ? 1 : 0);
        LControl* radio = memory.previousMatrixState == kYByYHalfMatrix   ? fHalf
                          : memory.previousMatrixState == kYByYFullMatrix ? fFull
                                                                          : fSingle;
        radio->SetValue(1);

        fRows = YBParameterRows(sample, false);
        std::vector<bool> marked;
        // Remembered names decide the marks when there are any; otherwise the usual parameters
        // start marked. Names missing from this sample are passed over.
        for (const YBParameterRow& row : fRows)
            marked.push_back(memory.previousParameters.GetCount() > 0 ? YBHolds(memory.previousParameters, row.name)
                                                                      : row.usual);
        fList.Fill(fRows, marked);
    }

protected:
    void Other(MessageT message) override
    {
        if (message != kYBCompensated)
            return;
        // Sets every row's mark anew, so uncompensated rows lose theirs. Row numbers index fRows
        // directly, which holds because the list was filled from it in the same order.
        for (SInt32 r = 0; r < fList.Rows(); ++r)
            fList.Mark(r, fRows[static_cast<size_t>(r)].compensated);
        fList.Pane()->Refresh();
    }

private:
    SInt32 Kind() const
    {
        return fFull->GetValue() != 0 ? kYByYFullMatrix : fSingle->GetValue() != 0 ? kYByYSingleMatrix : kYByYHalfMatrix;
    }

    void BeforeWait() override
    {
        const SInt32 kind = Kind();
        const SInt32 h = fHist->GetValue() != 0 ? 1 : 0;
        // Exactly the picture for the current kind and histogram setting is shown; the other five
        // are hidden.
        for (SInt32 k = 0; k < 3; ++k)
            for (SInt32 withHist = 0; withHist < 2; ++withHist)
                fPictures[k][withHist]->SetVisible(k == kind && withHist == h);
        const bool anySelected = fList.Pane()->SelectionCount() > 0;
        // A single matrix is made of the selected rows, so without a selection it would have none.
        if (kind == kYByYSingleMatrix && !anySelected)
            fCreate->Disable();
        else
            fCreate->Enable();
    }

    void Create() override
    {
        const SInt32 kind = Kind();
        const bool histograms = fHist->GetValue() != 0;
        std::vector<YBChosen> chosen;
        SStringArray names;
        for (SInt32 r = 0; r < fList.Rows(); ++r) {
            const bool selected = fList.Selected(r);
            // Marked rows take part, and in a single matrix selected rows do too, marked or not.
            // With A and B marked and C selected, the grid has one row, C, and the columns A, B
            // and C as they stand in the list.
            if (!fList.Marked(r) && !(kind == kYByYSingleMatrix && selected))
                continue;
            chosen.push_back(YBChosen{fList.Cell(r, kYBNameColumn), selected});
            *names[names.GetCount()] = chosen.back().name;
        }
        // The choices are stored before the count is tested, so they are remembered even when no
        // grid is made. An empty list of names counts as no memory the next time.
        YByYChoices& memory = RememberedYByYChoices();
        memory.previousParameters = names;
        memory.previousHistoSelect = histograms ? 1 : 0;
        memory.previousMatrixState = kind;
        // One parameter has no partner to be plotted against.
        if (chosen.size() < 2)
            return;
        YBMakeGrid(fView, fTemplate, kind, histograms, chosen);
    }

    LControl* fHist = nullptr;
    LControl* fFull = nullptr;
    LControl* fHalf = nullptr;
    LControl* fSingle = nullptr;
    LControl* fPictures[3][2] = {};
    LControl* fCreate = nullptr;
    LControl* fChooseComp = nullptr;
    std::vector<YBParameterRow> fRows;
};

// ---- the polychromatic grid ---------------------------------------------------------------------

struct YBColourChoice {
    SInt32 rowChannel, columnChannel;
    RGBColor rowColour, columnColour;
};

// The cases follow the order of the colour menu, counting from 1. Option 2 puts the row parameter
// on channel 0 in red and the column parameter on channel 1 in green. The default serves the third
// entry and any other value.
YBColourChoice YBColours(SInt32 option)
{
    switch (option) {
        case 1: return {0, 2, kRed, kBlue};
        case 2: return {0, 1, kRed, kHalfGreen};
        default: return {1, 2, kHalfGreen, kBlue};
    }
}

SInt16 YBTextWidth(const SString& text, const TextTraitsRecord& traits)
{
    // The width is measured in the current port's font, so the traits must be set first; they stay
    // set afterwards. The length is capped because TextWidth takes a 16-bit byte count.
    UTextTraits::SetPortTextTraits(traits);
    return ::TextWidth(text.Data(), 0, static_cast<SInt16>(std::min<SInt32>(text.Length(), 32767)));
}

void YBStyleHeader(ObTextBox* box, const TextTraitsRecord& traits, const RGBColor& colour, bool vertical)
{
    SInt16 justify = kYBHeaderCentred, size = kYBHeaderSize, style = kYBHeaderStyle, rotation = kYBHeaderVertical;
    RGBColor c = colour;
    // The font name is a Pascal string: byte 0 is the length and the characters start at byte 1.
    SString font(reinterpret_cast<const char*>(traits.fontName + 1), traits.fontName[0]);
    box->SetAttribute(ObAttribute(kYBJustify), &justify);
    box->SetAttribute(ObAttribute(kYBTextSize), &size);
    box->SetAttribute(ObAttribute(kYBTextColor), &c);
    box->SetAttribute(ObAttribute(kYBTextStyle), &style);
    // Only row headers are turned; column headers keep the rotation the box was made with.
    if (vertical)
        box->SetAttribute(ObAttribute(kYBRotation), &rotation);
    box->SetAttribute(ObAttribute(kYBFontName), &font);
}

// Builds a full square, diagonal included, with a coloured header for each row and column. Three
// descriptors give 9 graphs and 6 headers, grouped as 15 objects if every insertion succeeds.
void YBMakePCGrid(FLayoutView* view, FLayoutItem* templ, const SStringArray& descriptors, SInt32 colourOption,
                  SInt32 scalingOption)
{
    const SInt32 n = descriptors.GetCount();
    const YBColourChoice colours = YBColours(colourOption);
    // Maps the menu's 1, 2, 3 to 1, 3, 5.
    const SInt32 scaling = 2 * scalingOption - 1;

    ObDrawList one;
    one.Append(templ);
    StYBCopy copy{view->CopyItemsInList(one)};
    if (copy.data == nullptr)
        return;
    Rect b = templ->GetBounds();
    Rect a = templ->GetAlignmentBounds(true);
    // Both rectangles move by the same amount, so the margin between bounds and frame is kept. The
    // extra 30 across and 40 down make room for the headers, which stand 15 to the left of the
    // frame and 30 above it.
    const SInt16 dh = static_cast<SInt16>(b.right - b.left + 30);
    ::OffsetRect(&b, dh, 40);
    ::OffsetRect(&a, dh, 40);
    const SInt32 cw = (a.right - a.left) - 1, ch = (a.bottom - a.top) - 1;

    TextTraitsRecord traits = StandardGraphTextTraits();
    if (GenericPreferences* prefs = view->GetPreferences())
        traits = prefs->GetPreferenceSource(LE_TextboxTraits)->LE_TextboxTraits;
    // Size and style replace those of the preferences, so that the measured text is the text
    // YBStyleHeader will produce.
    traits.size = kYBHeaderSize;
    traits.style = kYBHeaderStyle;
    SString sourcePath;
    if (FGraphNode* node = templ->OriginalGraphNode(0))
        node->PopulationPath(sourcePath);

    std::vector<ObDraw*> made;
    for (SInt32 i = 0; i < n; ++i) {
        const SString& di = *descriptors[i];
        const SInt32 w = YBTextWidth(di, traits);
        // Centres the text over column i by going back half a cell and half the text width from
        // the frame's right edge, then adds twice the right margin. With a.right 500, b.right 505,
        // cell width 200 and text width 60, column 1 gets 500 + 200 - 100 - 30 + 10 = 580.
        const Point columnAt{static_cast<SInt16>(a.top - 30),
                             static_cast<SInt16>(a.right + i * cw - cw / 2 - w / 2 + 2 * (b.right - a.right))};
        if (ObTextBox* header = view->AddTextAtLocalPoint(columnAt, di, -1)) {
            YBStyleHeader(header, traits, colours.columnColour, false);
            made.push_back(header);
        }
        // The row header is turned, so its text width w runs down the page and is halved in the
        // vertical sum. With a.bottom 400, b.bottom 410, cell height 200 and w 60, row 0 starts at
        // 275.
        const Point rowAt{static_cast<SInt16>(i * ch + a.bottom - ch / 2 - w / 2 + (b.bottom - a.bottom) / 2),
                          static_cast<SInt16>(a.left - 15)};
        if (ObTextBox* header = view->AddTextAtLocalPoint(rowAt, di, -1)) {
            YBStyleHeader(header, traits, colours.rowColour, true);
            made.push_back(header);
        }
        for (SInt32 j = 0; j < n; ++j) {
            ObDraw* item = YBInsertCopy(view, copy.data);
            if (item == nullptr)
                continue;
            made.push_back(item);
            Rect cell = b;
            ::OffsetRect(&cell, static_cast<SInt16>(j * cw), static_cast<SInt16>(i * ch));
            item->SetBounds(cell);
            YBSetFlag(item, kYBShowStatTable, false);
            YBSetFlag(item, kYBShowAnnotation, false);
            YBSetFlag(item, kYBShowLegend, false);
            for (SInt32 hidden : {kYBHideXNumbers, kYBHideYNumbers, kYBHideXLabel, kYBHideYLabel})
                YBSetFlag(item, hidden, true);
            // X ticks remain on the bottom row and Y ticks on the first column; numbers and labels
            // are hidden everywhere, as the headers name the parameters.
            YBSetFlag(item, kYBHideXTicks, i != n - 1);
            YBSetFlag(item, kYBHideYTicks, j != 0);
            auto* chart = dynamic_cast<FChartItem*>(item);
            GraphSpec* spec = chart != nullptr ? chart->GetGraphSpec() : nullptr;
            // A copy without a graph spec keeps its place in the grid and in the group, but gets
            // no polychromatic settings.
            if (spec == nullptr)
                continue;
            spec->SetType(kGraphTypePolyChromatic);
            // The row's descriptor goes on the row channel and the column's on the other, matching
            // the header colours. On the diagonal both channels show the same parameter.
            spec->SetPCPlotParameter(colours.rowChannel, PCPlotParameter{di, scaling, 0.0});
            spec->SetPCPlotParameter(colours.columnChannel, PCPlotParameter{*descriptors[j], scaling, 0.0});
            spec->SetPCPlotSourcePath(sourcePath);
        }
    }
    YBGroup(view, made);
}

class YBPolychromaticDialog : public YBGridDialog {
public:
    YBPolychromaticDialog(FLayoutView* view, FLayoutItem* templ, FSample* sample)
        : YBGridDialog(kPCYByYDialogID, view, templ)
    {
        LWindow* d = GetDialog();
        FindRequiredPane<LControl>(d, 'Cre8', "create");
        fColours = FindRequiredPane<SPopupMenu>(d, 'COpt', "colorOption");
        fScaling = FindRequiredPane<SPopupMenu>(d, 'AOpt', "algOption");

        const YByYChoices& memory = RememberedYByYChoices();
        fColours->RemoveAll();
        // The order of these entries is the order of the cases in YBColours and must change
        // together with it.
        for (const char* item : {"Red & Blue", "Red & Green", "Green & Blue"})
            fColours->Append(SString(item));
        fColours->SetValue(memory.pcColorOption);
        fScaling->SetValue(memory.pcAlgOption);

        const std::vector<YBParameterRow> rows = YBParameterRows(sample, true);
        std::vector<bool> marked;
        // Marks are remembered by descriptor here, not by name, and without a memory no row starts
        // marked, unlike in the matrix dialog.
        for (const YBParameterRow& row : rows)
            marked.push_back(memory.previousPCParameters.GetCount() > 0 &&
                             YBHolds(memory.previousPCParameters, row.descriptor));
        fList.Fill(rows, marked);
    }

protected:
    void Create() override
    {
        SStringArray chosen;
        for (SInt32 r = 0; r < fList.Rows(); ++r)
            if (fList.Marked(r))
                *chosen[chosen.GetCount()] = fList.Cell(r, kYBDescriptorColumn);
        YByYChoices& memory = RememberedYByYChoices();
        // Remembered even when fewer than two are chosen and no grid is made.
        memory.previousPCParameters = chosen;
        memory.pcColorOption = fColours->GetValue();
        memory.pcAlgOption = fScaling->GetValue();
        if (chosen.GetCount() >= 2)
            YBMakePCGrid(fView, fTemplate, chosen, memory.pcColorOption, memory.pcAlgOption);
    }

    SPopupMenu* fColours = nullptr;
    SPopupMenu* fScaling = nullptr;
};

// Without a template graph item of a sample nothing happens.
template <class Dialog>
void YBRunDialog(FLayoutView* view, FLayoutItem* item)
{
    // Both dialogs come through here, so their constructors may count on a template and a sample
    // that are not null. The dialog lives on the stack and is gone when Run returns.
    FLayoutItem* templ = YBTemplate(view, item);
    FSample* sample = YBSampleOf(templ);
    if (templ == nullptr || sample == nullptr)
        return;
    Dialog dialog(view, templ, sample);
    dialog.Run();
}

}  // namespace

YByYChoices& RememberedYByYChoices()
{
    // Made on the first call and shared by both dialogs until the program ends. Callers get a
    // reference, so what Create writes is what the next dialog reads.
    static YByYChoices choices;
    return choices;
}

void ResetYByYChoices()
{
    // Overwrites the shared object in place, so references already handed out stay valid and see
    // the defaults.
    RememberedYByYChoices() = YByYChoices();
}

void FLayoutView::CreateYByY(FLayoutItem* item)
{
    // A null item is allowed: the first selected object then serves as the template, if it is a
    // graph item.
    YBRunDialog<YBMatrixDialog>(this, item);
}

void FLayoutView::CreatePCYByY(FLayoutItem* item)
{
    YBRunDialog<YBPolychromaticDialog>(this, item);
}
