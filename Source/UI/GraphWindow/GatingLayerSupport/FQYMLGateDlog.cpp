/*
 * Shows the vertices of a gate as an editable table and writes the table back to the gate as text,
 * one vertex per line with a tab between x and y. Creation runs SetInfo, which can turn a drawn
 * gate into such text, then LoadContent, which fills the table; later edits arrive as messages in
 * ListenToMessage. EditStatus compares the table's text with fAppliedText to switch the apply
 * buttons, and Apply hands the text to the gate and invalidates its population. The cell editor
 * also takes dropped nodes and inserts text for them. Closing is deferred: a request sets a flag,
 * and SpendTime deletes the window.
 */
#include "Source/UI/GraphWindow/GatingLayerSupport/FQYMLGateDlog.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/PowerPlant/UWindowsUsher.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/ObjectDrawing/ObPolygon.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/Strings/SStringTable.h"
#include "SClass/Utilities/SFieldUtilities.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/UI/GraphWindow/GatingLayerSupport/GatePane.h"
#include "Source/UI/GraphWindow/GParentGraphWindow.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/HighLevelAppObjects/UsageTracker.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/UI/QYML/QYMLNodeDrops.h"
#include "Source/Analysis/QYML/UQYMLGateWindow.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Several of these codes serve twice, as the pane ID FinishCreateSelf looks up and as the message
// ListenToMessage switches on, so a change has to fit both uses.
constexpr MessageT kQYGateApply = 'Appl';
constexpr MessageT kQYGateApplyClose = 'ApCl';
constexpr MessageT kQYGateCancel = 'Canc';
constexpr MessageT kQYGateCopy = 'CCli';
constexpr MessageT kQYGatePaste = 'PCli';
constexpr MessageT kQYGateDeleteVertex = 'DVrt';
constexpr MessageT kQYGateInsertVertex = 'IVrt';
constexpr MessageT kQYGateCount = 'Extr';
constexpr MessageT kQYGateHelp = 'Help';
constexpr MessageT kQYGateEditField = 'Edit';
constexpr SInt32 kQYGateNumberWidth = 20;
constexpr ResIDT kQYGateTableTraits = 100;

const char* const kQYGateTooFew = "Gates must have at least 3 vertices.";
const char* const kQYGateVerticalRange =
    "The vertical position must be between zero and 1 and represents the fraction of the vertical axis where "
    "the gate will be drawn.";
const char* const kQYGateWrongDrop = "You must drag a statistics node or a gate into the QYML definition.";

void QYGateSetText(LPane* inPane, const SString& inText)
{
    if (inPane != nullptr) inPane->SetDescriptor(inText.PStr());
}

// Returns a copy; an empty string stands in when GetCell finds no cell.
SString QYGateCell(EditRowTableView* inTable, SInt32 inRow, SInt32 inColumn)
{
    const SString* cell = inTable->GetCell(inRow, inColumn);
    return cell != nullptr ? *cell : SString();
}

// Grows the table before writing, to three columns (number, x, y) and at least inRow + 1 rows.
// Writing row 4 of a three-row table makes five rows; the row count is not lowered here.
void QYGateSetCell(EditRowTableView* inTable, SInt32 inRow, SInt32 inColumn, const SString& inText)
{
    if (inTable->GetNRows() <= inRow || inTable->GetNCols() < 3) inTable->ExpandTo(std::max(inTable->GetNRows(), inRow + 1), 3);
    (*(*inTable)[inRow])[inColumn]->Assign(inText);
}

// A whole number written with digits only (blanks around allowed).
bool QYGateWholeNumber(const SString& inText, SInt32& outValue)
{
    SString text(inText);
    text.Trim(3);
    // Nine digits at most keep the value at or below 999999999, which fits an SInt32, so the sum
    // below cannot overflow. On refusal outValue is left as it was.
    if (text.IsEmpty() || text.Length() > 9) return false;
    // The characters are not terminated: read no further than the length.
    SInt32 value = 0;
    for (SInt32 i = 0; i < text.Length(); ++i) {
        const char c = text.Data()[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    outValue = value;
    return true;
}

}  // namespace

// ---- the cell editor ---------------------------------------------------------------------------------

DropSmartEditField::DropSmartEditField(LStream* inStream) : SSmartEditField(inStream), LDragAndDrop(nullptr, this)
{
    SetClassID(class_ID);
}

// The constructor gives the drag-and-drop base a null window, so the real one is filled in
// whenever the field is shown and taken away again in HideSelf.
void DropSmartEditField::ShowSelf()
{
    SSmartEditField::ShowSelf();
    mMacWindow = WindowPtrOf(GetWindow());
}

void DropSmartEditField::HideSelf()
{
    SSmartEditField::HideSelf();
    mMacWindow = nullptr;
}

FlavorType DropSmartEditField::FindGoodFlavor(DragReference inDragRef, ItemReference inItemRef)
{
    return QYMLFindNodeFlavor(inDragRef, inItemRef);
}

Boolean DropSmartEditField::ItemIsAcceptable(DragReference inDragRef, ItemReference inItemRef)
{
    return IsVisible() && IsEnabled() && DragIsFromThisApplication(inDragRef) &&
           FindGoodFlavor(inDragRef, inItemRef) != 0;
}

void DropSmartEditField::DoDragReceive(DragReference inDragRef)
{
    QYMLReceiveNodeDrop(inDragRef, [this](FAnalysisNode* node) { InsertTextForNode(node); });
}

// Builds the command that refers to one vertex coordinate of another population's gate. An empty
// result means there is nothing to insert: the gate is no polygon, has no vertices, or the answer
// is not a whole number from 1 to n. With five vertices, "3" passes while "0", "6" and "2.5" do
// not.
SString DropSmartEditField::VertexCommand(FPopulationNode* inPopulation, const SString& inAnswer,
                                          const SString& inParm)
{
    auto* gate = inPopulation != nullptr ? dynamic_cast<FPolygonGate*>(inPopulation->GetGate()) : nullptr;
    const SInt32 n = gate != nullptr && gate->GetPolygon() != nullptr ? gate->GetPolygon()->GetNVertices() : 0;
    SInt32 k = 0;
    if (n < 1 || !QYGateWholeNumber(inAnswer, k) || k < 1 || k > n) return SString();
    // "GateVertex_xx_yy" with the vertex number and the parameter.
    SString property(QYMLNodeProperty_GateVertexBase);
    property.Append('_');
    property.Append(k);
    property.Append('_');
    property.Append(inParm);
    SString path, command;
    inPopulation->PopulationPath(path);
    QYML::ConstructPropCommand(command, path, property, nullptr, false);
    return command;
}

// A statistics node supplies its own text; a population needs a vertex number from the user first;
// other nodes only bring up a notice. Each early return leaves the field's text as it was.
void DropSmartEditField::InsertTextForNode(FAnalysisNode* inNode)
{
    if (inNode == nullptr) return;
    SString text;
    const UInt32 type = inNode->GetType();
    if (type == kStatNodeType) {
        inNode->GetQYMLStatText(SString(), SString(), text, false);
    } else if (type == kPopulationNode) {
        auto* population = dynamic_cast<FPopulationNode*>(inNode);
        if (population == nullptr) {
            AssertionFailed("pNode", __FILE__, __LINE__);
            return;
        }
        auto* gate = dynamic_cast<FPolygonGate*>(population->GetGate());
        const SInt32 n = gate != nullptr && gate->GetPolygon() != nullptr ? gate->GetPolygon()->GetNVertices() : 0;
        // A gate without vertices has none to offer.
        if (n < 1) return;
        SString prompt("Enter the vertex number (1 - ");
        prompt.Append(n);
        prompt.Append("):");
        SString answer;
        if (!Ask(prompt, answer)) return;
        text = VertexCommand(population, answer, fParmName);
    } else {
        Notify(kQYGateWrongDrop);
        return;
    }
    if (text.IsEmpty()) return;
    SInt32 start = 0, end = 0;
    GetSelection(start, end);
    std::string content = LEditField::GetText();
    // std::string::replace throws when the start lies past the end of the text, and a negative
    // length would turn into a huge one. Clamping start first and end against start rules out
    // both: a selection of 9 to 12 in a five-character text becomes 5 to 5, so the new text is
    // appended.
    start = std::clamp<SInt32>(start, 0, SInt32(content.size()));
    end = std::clamp<SInt32>(end, start, SInt32(content.size()));
    content.replace(size_t(start), size_t(end - start), text.Data(), size_t(text.Length()));
    SetText(content);
    SetSelection(start + text.Length(), start + text.Length());
    // Sends the field's own message so that listeners learn of the inserted text; the dialog
    // answers kQYGateEditField by working out its buttons again.
    BroadcastMessage(GetMessage(), this);
    if (LWindow* window = GetWindow()) window->Select();
}

// ---- the window ----------------------------------------------------------------------------------------

FQYMLGateDlog::FQYMLGateDlog(LStream* inStream) : LWindow(inStream)
{
    mClassID = class_ID;
}

// Ends the periodic calls however the window is deleted, so SpendTime cannot be called on a
// destroyed object.
FQYMLGateDlog::~FQYMLGateDlog()
{
    StopRepeating();
}

// Returns null when the layout cannot be loaded, when the table, cell editor or count field is
// missing, or when SetInfo declines. An opened window deletes itself later in SpendTime, so a
// caller must neither delete the result nor count on it staying valid.
FQYMLGateDlog* FQYMLGateDlog::CreateFQYMLDialog(GatePane* inPane, ObPolygon* inPolygon, FPopulationNode* inPopulation)
{
    if (gUsageTracker != nullptr) gUsageTracker->AddUsage(kUsageCounter, 1.0f);
    // Registered each time: the class table may have been reset since.
    TRegistrar<FQYMLGateDlog>::Register();
    TRegistrar<DropSmartEditField>::Register();
    LWindow* window = nullptr;
    try {
        window = LWindow::CreateWindow(kLayoutID, nullptr);
    } catch (const LException&) {
        return nullptr;
    }
    auto* dialog = dynamic_cast<FQYMLGateDlog*>(window);
    // The pane tests come before SetInfo, so the user is not asked to convert a gate for a window
    // that could not be shown. The cast may have failed, hence window is deleted rather than
    // dialog.
    if (dialog == nullptr || dialog->fTable == nullptr || dialog->fEditField == nullptr ||
        dialog->fCountField == nullptr || !dialog->SetInfo(inPane, inPolygon, inPopulation)) {
        delete window;
        return nullptr;
    }
    if (dialog->fParent != nullptr && dialog->fParent->GetWorkspace() != nullptr)
        dialog->SetSuperCommander(dialog->fParent->GetWorkspace());
    dialog->NameWindow();
    SString path("Parent gate: ");
    if (dialog->fParent != nullptr) {
        SString parentPath;
        dialog->fParent->Path(parentPath);
        path.Append(parentPath);
    }
    QYGateSetText(dialog->FindPaneByID('Node'), path);
    // Listening begins before LoadContent, so messages caused by filling the count field may
    // already arrive; fLoading makes CountChanged ignore them.
    LinkListenerToBroadcastersDeep(dialog, dialog);
    Rect caption{}, table{};
    dialog->fYCaption->CalcLocalFrameRect(caption);
    dialog->fTable->CalcLocalFrameRect(table);
    // These opening measures are what ResizeFrameBy works from. The table width must also be known
    // before LoadContent, because FitColumns divides it among the columns.
    dialog->fCaptionLeft = caption.left;
    dialog->fInitialTableWidth = dialog->fTableWidth = table.right - table.left;
    dialog->LoadContent();
    dialog->EditStatus(false);
    UWindowsUsher::AddWindow(dialog);
    dialog->Show();
    dialog->Select();
    return dialog;
}

// A pane that is not found is reported by name, but creation goes on; a pane of the wrong class
// becomes null through the cast without a report. CreateFQYMLDialog then rejects a window without
// its table, cell editor or count field.
void FQYMLGateDlog::FinishCreateSelf()
{
    LWindow::FinishCreateSelf();
    auto find = [this](PaneIDT id, const char* name) {
        LPane* pane = FindPaneByID(id);
        if (pane == nullptr) AssertionFailed(name, __FILE__, __LINE__);
        return pane;
    };
    fCountField = dynamic_cast<LEditField*>(find(kQYGateCount, "fVertices"));
    fXCaption = find('XPrm', "fXParm");
    fYCaption = find('YPrm', "fYParm");
    fTable = dynamic_cast<EditRowTableView*>(find('CTab', "fTable"));
    fEditField = dynamic_cast<DropSmartEditField*>(find(kQYGateEditField, "fEditField"));
    find('Node', "gateName");
    fDeleteButton = dynamic_cast<LControl*>(find(kQYGateDeleteVertex, "delVrt"));
    fInsertButton = dynamic_cast<LControl*>(find(kQYGateInsertVertex, "insVrt"));
    fApplyButton = dynamic_cast<LControl*>(find(kQYGateApply, "apply"));
    fApplyCloseButton = dynamic_cast<LControl*>(find(kQYGateApplyClose, "applyClose"));
    if (fTable != nullptr) {
        fTable->fSingleColumn = false;
        fTable->fFirstColumnFixed = true;
        fTable->fEditOnActivate = false;
        fTable->fKeepWidths = true;
        fTable->SetSelectOnClick(false);
    }
}

// Settles the gate, population, parent and sample the dialog works on. A new gate, or one already
// defined by text, is then ready; a drawn gate is converted to text after the user agrees. False
// means that no window is to open.
bool FQYMLGateDlog::SetInfo(GatePane* inPane, ObPolygon* inPolygon, FPopulationNode* inPopulation)
{
    fPane = inPane;
    GraphSpec* spec = inPane != nullptr ? inPane->GetGraphSpec() : nullptr;
    // A new gate's vertices could not be placed on transformed axes.
    if (inPolygon == nullptr && spec != nullptr && spec->UsesTransformedParms()) return false;
    fGate = inPolygon != nullptr ? dynamic_cast<FPolygonGate*>(inPolygon->GetGate()) : nullptr;
    // An existing range is known by its polygon type even when there is no pane; a new gate has
    // only the dimensions of the graph to go by.
    fIsRange = (inPolygon != nullptr && inPolygon->GetType() == 'Trng') || (spec != nullptr && spec->Dimensions() == 1);
    if (fGate == nullptr && fPane == nullptr) {
        AssertionFailed("fGate or fGatePane", __FILE__, __LINE__);
        return false;
    }
    fPopulation = inPopulation != nullptr ? inPopulation : (fGate != nullptr ? fGate->GetPopulation() : nullptr);
    if (fPopulation != nullptr)
        fParent = fPopulation->ParentPopulation();
    else if (fPane != nullptr)
        fParent = dynamic_cast<FPopulationNode*>(fPane->GetTwistNode());
    // Without a parent population the sample is looked up from the population itself. Both can be
    // null, which leaves fParentSample null.
    FAnalysisNode* anchor = fParent != nullptr ? static_cast<FAnalysisNode*>(fParent) : fPopulation;
    fParentSample = anchor != nullptr ? anchor->ParentSample() : nullptr;
    if (fGate == nullptr || fGate->IsReferential()) return true;

    // A remembered Cancel would make the command do nothing without a word.
    if (!ConfirmButtonNames(kConvertConfirmation, "Convert", "Cancel", SInt32(kDialogCancelMessage))) return false;
    // The type is changed on the polygon and its gate together so that the two agree, and before
    // the test below, which lets only 'Tpol' and 'Trng' through.
    if (inPolygon->GetType() == 'Tpy4') {
        inPolygon->SetType('Tpol');
        fGate->SetGateType('Tpol');
    }
    const UInt32 kind = inPolygon->GetType();
    if (kind != 'Tpol' && kind != 'Trng') return false;
    SString text;
    // Writes x, tab, y for each vertex with a return between vertices and none after the last, the
    // same form CreateRefQYML produces and LoadContent reads.
    for (SInt32 i = 0; i < inPolygon->GetNVertices(); ++i) {
        const FloatPoint p = inPolygon->GetScalePoint(i);
        if (i > 0) text.Append('\r');
        text.Append(double(p.x), 0);
        text.Append('\t');
        text.Append(double(p.y), 0);
    }
    fGate->SetReferentialQYML(text);
    return true;
}

// Also makes the window a listener of the population. It runs again on each rename and after Apply
// has created a gate, so HasListener keeps it from being added twice.
void FQYMLGateDlog::NameWindow()
{
    SString title;
    if (fPopulation != nullptr) {
        fPopulation->GetName(title);
        if (!fPopulation->HasListener(this)) fPopulation->AddListener(this);
    } else {
        title.Assign("New QYML Gate");
    }
    title.Append(": Manually Edit Gate");
    QYGateSetText(this, title);
}

// The stored pointer is only compared with the panes of open graph windows, not followed, so it
// may be stale. LoadContent and Apply call this before they use fPane.
GatePane* FQYMLGateDlog::LivePane() const
{
    // The graph window may have closed since: its pane went with it.
    if (fPane == nullptr) return nullptr;
    for (LWindow* window : LWindow::WindowList())
        if (auto* graph = dynamic_cast<GParentGraphWindow*>(window); graph != nullptr && graph->GetGraphPane() == fPane)
            return fPane;
    return nullptr;
}

// The count field, not the table, decides how many vertices the gate has. Lowering it from 6 to 4
// leaves six rows in the table, of which CreateRefQYML writes the first four; raising it again
// brings the other two back.
SInt32 FQYMLGateDlog::VertexCount() const
{
    return fCountField != nullptr ? std::clamp<SInt32>(fCountField->GetValue(), 0, kMostVertices) : 0;
}

void FQYMLGateDlog::SetVertexCount(SInt32 inCount)
{
    if (fCountField != nullptr) fCountField->SetValue(inCount);
}

// Fills the table from the gate's text, or with blank rows for a new gate, and takes the result as
// the state that counts as applied. It runs at opening and whenever the population reports
// invalidated data, unless Apply caused that itself.
void FQYMLGateDlog::LoadContent()
{
    fLoading = true;
    fTable->FinishEditing();
    fEditedRow = -1;
    fXName.Clear();
    fYName.Clear();
    if (fGate != nullptr) {
        fGate->GetPolyXChannelName(fXName);
    } else if (GParameter* x = LivePane() != nullptr ? fPane->GetXParm() : nullptr) {
        x->GetName(fXName);
    }
    SString caption("X Parameter: ");
    caption.Append(fXName);
    QYGateSetText(fXCaption, caption);
    // A range has two x values and one shared vertical position, so its count field is locked and
    // fYName stays empty.
    if (fIsRange) {
        QYGateSetText(fYCaption, SString("Vertical Position (0-1)"));
        SetVertexCount(2);
        fCountField->Disable();
    } else {
        if (fGate != nullptr) {
            fGate->GetPolyYChannelName(fYName);
        } else if (GParameter* y = LivePane() != nullptr ? fPane->GetYParm() : nullptr) {
            y->GetName(fYName);
        }
        caption.Assign("Y Parameter: ");
        caption.Append(fYName);
        QYGateSetText(fYCaption, caption);
    }

    fTable->Clear();
    if (fGate != nullptr) {
        SString text;
        fGate->GetReferentialQYML(text);
        SStringArray lines;
        text.GetTokens(lines, "\r", 0, nullptr);
        SInt32 rows = 0;
        // A line that does not split into exactly two parts is skipped without using up a row.
        // Lines "10, tab, 20", "abc" and "30, tab, 40" therefore give two adjoining rows, and rows
        // ends at 2.
        for (SInt32 i = 0; i < lines.GetCount() && rows < kMostVertices; ++i) {
            SStringArray parts;
            if (lines[i]->GetTokens(parts, "\t", 0, nullptr) != 2) continue;
            QYGateSetCell(fTable, rows, 1, *parts[0]);
            QYGateSetCell(fTable, rows, 2, (!fIsRange || rows == 0) ? *parts[1] : SString());
            ++rows;
        }
        fKnownRows = rows;
        SetVertexCount(rows);
    } else {
        fKnownRows = VertexCount();
        for (SInt32 row = 0; row < fKnownRows; ++row) {
            QYGateSetCell(fTable, row, 1, SString(" "));
            QYGateSetCell(fTable, row, 2, SString(" "));
        }
    }
    NumberRows();
    // The baseline is built from the table rather than taken from the gate's text, so EditStatus
    // compares two texts made the same way and skipped lines do not show up as a change.
    CreateRefQYML(fAppliedText);

    fTable->SetSpacing(0, 2, 20, 4);
    fTable->SetGrid(1, 1, kGray5);
    TextTraitsRecord traits{};
    SStringTableByRow::LoadTextTraits(kQYGateTableTraits, traits);
    fTable->SetTableTextTraits(traits);
    fTable->SetTableRowHeight(traits.size + 4);
    FitColumns();
    fTable->RowsChanged();
    fTable->Refresh();
    fLoading = false;
}

// A table 300 wide gets columns of 20, 100 and 100.
void FQYMLGateDlog::FitColumns()
{
    fTable->SetColWidth(0, kQYGateNumberWidth);
    fTable->SetColWidth(1, fTableWidth / 3);
    fTable->SetColWidth(2, fTableWidth / 3);
}

// Rows count from 0 but are shown from 1. This has to run again after rows are added or removed,
// as the numbers are ordinary cell text.
void FQYMLGateDlog::NumberRows()
{
    for (SInt32 row = 0; row < fTable->GetNRows(); ++row) {
        SString number;
        number.Append(row + 1);
        QYGateSetCell(fTable, row, 0, number);
    }
}

// Builds the gate's text from the first VertexCount() rows. Both lines of a range take their
// vertical position from row 0: x values 100 and 200 with position 0.5 give the vertices (100,
// 0.5) and (200, 0.5).
void FQYMLGateDlog::CreateRefQYML(SString& outText)
{
    outText.Clear();
    // The cell being edited counts with what it holds now.
    SString pending;
    const bool editing = fTable->IsEditing() && fTable->GetEditedRow() >= 0;
    if (editing) fTable->GetCurrentEditValue(pending);
    auto cell = [&](SInt32 row, SInt32 column) {
        if (editing && row == fTable->GetEditedRow() && column == fTable->GetEditedColumn()) return pending;
        return QYGateCell(fTable, row, column);
    };
    const SInt32 count = VertexCount();
    for (SInt32 row = 0; row < count; ++row) {
        outText.Append(cell(row, 1));
        outText.Append('\t');
        outText.Append(cell(fIsRange ? 0 : row, 2));
        outText.Append('\r');
    }
    // Each line was ended with a return, so the last one is cut off. With a count of 0 there is
    // nothing to cut.
    if (!outText.IsEmpty()) outText.Truncate(outText.Length() - 1);
}

// Deleting needs more than three vertices, since a polygon may not fall below three: it is offered
// at 4 and no longer at 3. The apply buttons depend on the whole text, so typing the applied value
// back in switches them off again.
void FQYMLGateDlog::EditStatus(bool inEditing)
{
    EnDisable(fDeleteButton, inEditing && VertexCount() > 3 && !fIsRange);
    EnDisable(fInsertButton, inEditing && !fIsRange);
    SString text;
    CreateRefQYML(text);
    const bool changed = !text.IsEqual(fAppliedText);
    EnDisable(fApplyButton, changed);
    EnDisable(fApplyCloseButton, changed);
    // Column 1 is x; for any other column the cell editor is given the y name.
    fEditField->SetEditParmName(fTable->GetEditedColumn() == 1 ? fXName : fYName);
}

// Falls back on the row last placed for editing, because the edit may be over by the time a
// button's message arrives. Gives -1 when that row is not in the table, which makes DeleteVertex
// and InsertVertex do nothing.
SInt32 FQYMLGateDlog::CurrentRow() const
{
    const SInt32 row = fTable->IsEditing() ? fTable->GetEditedRow() : fEditedRow;
    return row >= 0 && row < fTable->GetNRows() ? row : -1;
}

// Once closing is requested, messages are ignored: the pointers may have been cleared, and the
// window only waits for SpendTime.
void FQYMLGateDlog::ListenToMessage(MessageT inMessage, void* ioParam)
{
    if (fCloseRequested) return;
    switch (inMessage) {
    case msg_BroadcasterDied:
        // Only the death of the population matters here. Its pointers are cleared before the close
        // request, since the window lives on until the next SpendTime.
        if (ioParam == static_cast<LBroadcaster*>(fPopulation)) {
            ForgetPopulation();
            RequestClose();
        }
        return;
    case kQYGateCancel: RequestClose(); return;
    case kNodeDataInvalidatedMessage:
        // fLoading is also set while Apply invalidates the population, so the dialog's own change
        // does not reload the table.
        if (!fLoading) LoadContent();
        return;
    case FPopulationNode::kNodeRenamedMessage: NameWindow(); return;
    case kQYGateApply: Apply(false); return;
    case kQYGateApplyClose: Apply(true); return;
    case kQYGateCopy: CopyTable(); return;
    case kQYGatePaste: PasteTable(); return;
    case kQYGateDeleteVertex: DeleteVertex(); return;
    case kQYGateInsertVertex: InsertVertex(); return;
    case kQYGateCount: CountChanged(); return;
    case kQYGateHelp: LaunchHelpUrl(kHelpPage); return;
    case kQYGateEditField:
        if (fTable->IsEditing()) EditStatus(true);
        return;
    case msg_ERTVAboutToEdit: {
        auto* cell = static_cast<RTVCell*>(ioParam);
        // A range has one vertical position, kept in the first row.
        if (cell != nullptr && fIsRange && cell->column == 2 && cell->row > 0) cell->row = -1;
        return;
    }
    case msg_ERTVNowPlacing:
        fEditedRow = fTable->GetEditedRow();
        EditStatus(true);
        return;
    case msg_ERTVFinishing: EditStatus(false); return;
    case msg_ERTVPreChange: {
        auto* text = static_cast<SString*>(ioParam);
        if (text == nullptr || !fIsRange || fTable->GetEditedColumn() != 2) return;
        double value = -1;
        // Only a plain number from 0 to 1 passes for a range's vertical position; 0 and 1
        // themselves are allowed, 1.2 or a formula is not. A refused entry is overwritten in place
        // with the text the cell still holds.
        if (text->IsNumericString(false)) text->CopyTo(value);
        if (!text->IsNumericString(false) || value < 0 || value > 1) {
            Notify(kQYGateVerticalRange);
            text->Assign(QYGateCell(fTable, fTable->GetEditedRow(), 2));
        }
        return;
    }
    case msg_ERTVCellChanged:
        fTable->SetColWidth(0, kQYGateNumberWidth);
        EditStatus(fTable->IsEditing());
        return;
    default: return;
    }
}

// Creates the gate first if there is none yet, then gives it the table's text. The vertex test
// comes before FinishEditing, so a refusal leaves the cell open. When a new gate's graph window is
// gone, nothing can be made and only the close request is carried out.
void FQYMLGateDlog::Apply(bool inClose)
{
    if (!fIsRange && VertexCount() < 3) {
        Notify(kQYGateTooFew);
        return;
    }
    fTable->FinishEditing();
    if (fGate == nullptr) {
        if (LivePane() == nullptr) {
            if (inClose) RequestClose();
            return;
        }
        // Placeholder corners: the vertex text places the gate.
        const SInt32 n = fIsRange ? 2 : VertexCount();
        Rect frame{};
        fPane->CalcLocalFrameRect(frame);
        std::vector<Point> points(static_cast<size_t>(n));
        for (SInt32 i = 0; i < n; ++i) {
            // Points alternate between two heights, so neighbours do not fall on one line: offsets
            // from the frame's top left are (20, 20), (40, 24), (20, 28) and so on, vertical
            // first.
            Point p{SInt16(frame.top + 20 + (i % 2) * 20), SInt16(frame.left + 20 + i * 4)};
            fPane->LocalToPortPoint(p);
            points[size_t(i)] = p;
        }
        ObDraw* object = fPane->CreateNewDrawObject(points.data(), n, fIsRange ? 'Trng' : 'Tpol', SString());
        auto* polygon = dynamic_cast<ObPolygon*>(object);
        fGate = polygon != nullptr ? dynamic_cast<FPolygonGate*>(polygon->GetGate()) : nullptr;
        if (fGate == nullptr) {
            if (inClose) RequestClose();
            return;
        }
        // The population exists only from here on. NameWindow puts its name in the title and
        // starts listening to it.
        fPopulation = fGate->GetPopulation();
        NameWindow();
    }
    SString text;
    CreateRefQYML(text);
    fGate->SetReferentialQYML(text);
    fAppliedText = text;
    if (fPopulation != nullptr) {
        // The calls below can send the invalidation message back to this window; with fLoading set
        // it is ignored and the table is not rebuilt in the middle of applying. The flag must be
        // cleared again afterwards, or later changes from elsewhere would go unseen.
        fLoading = true;
        fPopulation->AssignNodeListeners(true);
        fGate->UpdateReferential();
        fPopulation->InvalidateData(false);
        fPopulation->SetSource(nullptr, false);
        fPopulation->NodeContentChanged();
        fLoading = false;
    }
    EditStatus(false);
    if (inClose) RequestClose();
}

// Works on a copy, so dropping the number column leaves the shown table alone. FinishEditing comes
// first so that an open cell's text is included.
void FQYMLGateDlog::CopyTable()
{
    fTable->FinishEditing();
    SStringTable copy(*fTable);
    copy.DeleteColumn(0);
    copy.PutOnClipboard(SString("\t"), SString("\r"));
}

// Replaces the vertex values as a whole or not at all: the size is checked before any cell is
// written. Only the table changes; the gate follows with Apply.
void FQYMLGateDlog::PasteTable()
{
    fTable->FinishEditing();
    SString clip;
    clip.GetTextFromClipboard();
    // The pair has to be replaced before the single line feed. The other way round, each pair
    // would become two returns and put an empty row between the lines.
    clip.Replace("\r\n", "\r");
    clip.Replace("\n", "\r");
    SStringTable pasted;
    pasted.ParseTextToTable(clip, "\r", "\t");
    pasted.DeleteEmptyRows(false);
    pasted.DeleteEmptyColumns(false);
    // For a range only the x values are pasted; the vertical position in the first row stays.
    const SInt32 needed = fIsRange ? 1 : 2;
    const SInt32 rows = pasted.GetNRows();
    const SInt32 columns = rows > 0 ? pasted.GetNCols() : 0;
    if (columns != needed || rows != fKnownRows) {
        SString message("To replace all vertices, paste a tab-delimited table (eg from Excel) that has ");
        message.Append(fKnownRows);
        message.Append(" rows and ");
        message.Append(needed);
        message.Append(" columns.  Your clipping had ");
        message.Append(rows);
        message.Append(" rows and ");
        message.Append(columns);
        message.Append(" columns, which doesn't fit.");
        NotifyPlainText(message);
        return;
    }
    for (SInt32 row = 0; row < rows; ++row)
        for (SInt32 column = 0; column < needed; ++column) {
            const SString* cell = pasted.GetCell(row, column);
            // Column 0 holds the row numbers, so pasted columns land one further right.
            QYGateSetCell(fTable, row, column + 1, cell != nullptr ? *cell : SString());
        }
    NumberRows();
    fTable->Refresh();
    EditStatus(false);
}

void FQYMLGateDlog::DeleteVertex()
{
    // Read before FinishEditing, which ends the edit that names the row.
    const SInt32 row = CurrentRow();
    fTable->FinishEditing();
    if (row < 0 || fIsRange || VertexCount() <= 3) return;
    fTable->DeleteRow(UInt32(row));
    fKnownRows = std::min(fKnownRows, fTable->GetNRows());
    SetVertexCount(VertexCount() - 1);
    NumberRows();
    fTable->RowsChanged();
    EditStatus(false);
}

void FQYMLGateDlog::InsertVertex()
{
    const SInt32 row = CurrentRow();
    fTable->FinishEditing();
    if (row < 0 || fIsRange || VertexCount() >= kMostVertices) return;
    fTable->InsertRow(UInt32(row));
    QYGateSetCell(fTable, row, 1, SString(" "));
    QYGateSetCell(fTable, row, 2, SString(" "));
    // fKnownRows must be raised before the count field. With 5 vertices both go to 6; if the field
    // went first and its message arrived at once, CountChanged would find 5 known rows against 6
    // and blank row index 5, which now holds the last real vertex.
    fKnownRows = std::min(fKnownRows + 1, fTable->GetNRows());
    SetVertexCount(VertexCount() + 1);
    NumberRows();
    fTable->RowsChanged();
    EditStatus(false);
}

// Only adds rows: when the count drops, the surplus ones stay in the table and are left out of the
// text. fKnownRows is the number of rows filled so far, so raising the count blanks just the rows
// past it.
void FQYMLGateDlog::CountChanged()
{
    if (fLoading) return;
    // A count past what a gate reads is held at that.
    if (fCountField->GetValue() > kMostVertices) SetVertexCount(kMostVertices);
    const SInt32 count = VertexCount();
    if (count != fKnownRows) {
        while (fKnownRows < count) {
            QYGateSetCell(fTable, fKnownRows, 1, SString(" "));
            QYGateSetCell(fTable, fKnownRows, 2, SString(" "));
            ++fKnownRows;
        }
        NumberRows();
        fTable->SizeWidthsToText(0);
        fTable->SetColWidth(0, kQYGateNumberWidth);
        fTable->RowsChanged();
    }
    EditStatus(fTable->IsEditing());
}

void FQYMLGateDlog::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh)
{
    LWindow::ResizeFrameBy(inWidthDelta, inHeightDelta, inRefresh);
    // The frame can be resized before the panes are found or the opening width is recorded; there
    // is nothing to lay out then.
    if (fTable == nullptr || fYCaption == nullptr || fInitialTableWidth == 0) return;
    Rect table{};
    fTable->CalcLocalFrameRect(table);
    const SInt32 width = table.right - table.left;
    if (width == fTableWidth) return;
    fTableWidth = width;
    FitColumns();
    Rect caption{};
    fYCaption->CalcLocalFrameRect(caption);
    // The caption moves by half the table's growth: opened at 150 with a table 300 wide, it goes
    // to 180 when the table is 360. Working from the opening values keeps rounding from adding up
    // over many small resizes.
    const SInt32 left = fCaptionLeft + (width - fInitialTableWidth) / 2;
    fYCaption->MoveBy(SInt16(left - caption.left), 0, true);
    fTable->Refresh();
}

void FQYMLGateDlog::ForgetPopulation()
{
    fPopulation = nullptr;
    fGate = nullptr;
    fParent = nullptr;
    fParentSample = nullptr;
}

// Deleting the window at once would destroy it, and perhaps the button that sent the message,
// while ListenToMessage is still running. So the request is only noted, and SpendTime does the
// deletion later.
void FQYMLGateDlog::RequestClose()
{
    if (fCloseRequested) return;
    fCloseRequested = true;
    StartRepeating();
}

// The deletion must stay the last step, as no member may be touched after it.
void FQYMLGateDlog::SpendTime(const EventRecord&)
{
    StopRepeating();
    if (fCloseRequested) delete this;
}

// ---- the service ---------------------------------------------------------------------------------------

namespace {

// Reaches the dialog through the IQYMLGateWindow interface. OpenGateVertices passes no pane, so it
// needs a polygon with a polygon gate; SetInfo refuses when both gate and pane are missing.
class QYMLGateWindowService : public IQYMLGateWindow {
public:
    bool IsAvailable() override { return true; }
    void OpenGateVertices(ObPolygon* polygon, FPopulationNode* population) override
    {
        FQYMLGateDlog::CreateFQYMLDialog(nullptr, polygon, population);
    }
    void OpenForGatePane(GatePane* pane, ObPolygon* polygon, FPopulationNode* population) override
    {
        FQYMLGateDlog::CreateFQYMLDialog(pane, polygon, population);
    }
};

}  // namespace

void InstallQYMLGateWindow()
{
    // Being static, the service outlives this call, so the installed pointer stays valid;
    // installing again passes the same object.
    static QYMLGateWindowService sService;
    QYMLGateWindow::Install(&sService);
}
