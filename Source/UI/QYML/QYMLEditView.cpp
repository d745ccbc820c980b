/*
 * Edits text that holds QYML commands and keeps the caret and selection ends from resting inside a
 * command while fQYMLAware is set. Key presses and edit commands run in the base view first; if
 * the text changed, it is rebuilt through SetText, and then the selection is adjusted. The
 * adjustment needs the selection from before the action, kept in fLastSelStart and fLastSelEnd, to
 * tell which way the user moved. Analysis nodes dropped on the view are turned into commands and
 * inserted as text.
 */
#include "Source/UI/QYML/QYMLEditView.h"

#include "Platform/PowerPlant/LWindow.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/UI/QYML/QYMLNodeDrops.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Data/Parameters/StatisticTypes.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"
#include "Source/Analysis/Workspace/Nodes/TwistListNode.h"

#include "Platform/Framework/LArray.h"

namespace {
constexpr SInt16 kQYMLEditPlatformNodeNotice = 138;
// A command shorter than this cannot begin in the text's last characters.
constexpr SInt32 kQYMLEditShortestCommand = 5;
}  // namespace

QYMLEditView::QYMLEditView(LStream* inStream) : LTextEditView(inStream), LDragAndDrop(nullptr, this)
{
    SetClassID(class_ID);
}

void QYMLEditView::ShowSelf()
{
    LTextEditView::ShowSelf();
    // The constructor hands LDragAndDrop a null window, so the real one is filled in here, and
    // HideSelf clears it again.
    mMacWindow = WindowPtrOf(GetWindow());
}

void QYMLEditView::HideSelf()
{
    LTextEditView::HideSelf();
    mMacWindow = nullptr;
}

// Shows the display value of each piece that BreakText finds, joined in order. Text that yields no
// pieces is shown unchanged. GetText returns what is shown, so it can differ from what was passed
// in.
void QYMLEditView::SetText(const SString& inText)
{
    QYML translator(true);
    char* broken = nullptr;
    LArray* pieces = nullptr;
    std::string shown;
    if (translator.BreakText(inText.Data(), inText.Length(), broken, pieces) > 0 && pieces != nullptr) {
        for (SInt32 i = 1; i <= SInt32(pieces->GetCount()); ++i) {
            SString piece;
            translator.GetDisplayValue(i, piece);
            shown.append(piece.Data(), size_t(piece.Length()));
        }
    } else {
        shown.assign(inText.Data(), size_t(inText.Length()));
    }
    LTextEditView::SetText(shown);
}

void QYMLEditView::GetText(SString& outText) const
{
    const std::string text = LTextEditView::GetText();
    outText.Assign(text.data(), SInt32(text.size()));
}

void QYMLEditView::InsertText(const SString& inText)
{
    LTextEditView::InsertText(std::string(inText.Data(), size_t(inText.Length())));
}

void QYMLEditView::SetQYMLAware(bool inAware)
{
    // Storing first makes the old and new selection equal, which counts as forward: a caret inside
    // a command then moves to the command's end.
    StoreCurrentValues();
    fQYMLAware = inAware;
    AdjustSelectionRange();
}

void QYMLEditView::StoreCurrentValues()
{
    fLastSelStart = mBuffer.selStart;
    fLastSelEnd = mBuffer.selEnd;
}

// Walks from the start of the text, skipping whole commands, until one spans the position. With a
// command at 4 to 14, position 9 becomes 14 going forward and 4 going back; 4 and 14 themselves
// stay, as they are its edges.
void QYMLEditView::AdjustPosition(const std::string& inText, SInt32& ioPos, bool inForward)
{
    const SInt32 length = SInt32(inText.size());
    for (SInt32 i = 0; i < length - kQYMLEditShortestCommand && i < ioPos;) {
        SInt32 end = 0;
        if (!QYML::ValidQYMLCommandStart(inText.data() + i, length - i, end) || end <= 0) {
            ++i;
            continue;
        }
        if (i + end <= ioPos) {
            i += end;
            continue;
        }
        ioPos = inForward ? i + end : i;
        return;
    }
}

void QYMLEditView::AdjustSelectionRange()
{
    if (!fQYMLAware) return;
    SInt32 start = mBuffer.selStart, end = mBuffer.selEnd;
    const SInt32 length = mBuffer.Size();
    // Forward means neither end moved left. Shrinking a selection from 10-20 to 10-15 counts as
    // backward, so with a command at 12 to 18 the end goes on to 12.
    const bool forward = start >= fLastSelStart && end >= fLastSelEnd;
    const std::string& text = mBuffer.text;
    if (start == end) {
        // The two ends of the text cannot lie inside a command, so they need no search.
        if (start == 0 || start == length) return;
        AdjustPosition(text, start, forward);
        end = start;
    } else {
        if (start > 0) AdjustPosition(text, start, forward);
        if (end != length) AdjustPosition(text, end, forward);
    }
    if (start != mBuffer.selStart || end != mBuffer.selEnd) SetSelection(start, end);
}

void QYMLEditView::UserChangedText()
{
    // Read before SetText replaces the text, and put back afterwards.
    const SInt32 start = mBuffer.selStart, end = mBuffer.selEnd;
    SString text;
    GetText(text);
    SetText(text);
    SetSelection(start, end);
}

Boolean QYMLEditView::HandleKeyPress(const EventRecord& inKeyEvent)
{
    StoreCurrentValues();
    // The text is compared because the handled result does not say whether it changed: an arrow
    // key can be handled and leave the text as it was.
    const std::string before = mBuffer.text;
    const Boolean handled = LTextEditView::HandleKeyPress(inKeyEvent);
    if (mBuffer.text != before) UserChangedText();
    AdjustSelectionRange();
    return handled;
}

Boolean QYMLEditView::ObeyCommand(CommandT inCommand, void* ioParam)
{
    // Copy leaves the text alone, so it skips the rebuild and only has its selection adjusted.
    const bool edit = inCommand == cmd_Cut || inCommand == cmd_Copy || inCommand == cmd_Paste || inCommand == cmd_Clear;
    if (!edit) return LTextEditView::ObeyCommand(inCommand, ioParam);
    StoreCurrentValues();
    const std::string before = mBuffer.text;
    const Boolean handled = LTextEditView::ObeyCommand(inCommand, ioParam);
    if (mBuffer.text != before) UserChangedText();
    AdjustSelectionRange();
    return handled;
}

void QYMLEditView::TextClicked()
{
    // The reverse of the key order: the click is measured against the stored selection, and its
    // adjusted result becomes the base for the next action.
    AdjustSelectionRange();
    StoreCurrentValues();
}

FlavorType QYMLEditView::FindGoodFlavor(DragReference inDragRef, ItemReference inItemRef)
{
    return QYMLFindNodeFlavor(inDragRef, inItemRef);
}

Boolean QYMLEditView::ItemIsAcceptable(DragReference inDragRef, ItemReference inItemRef)
{
    return IsVisible() && IsEnabled() && IsEditable() && DragIsFromThisApplication(inDragRef) &&
           FindGoodFlavor(inDragRef, inItemRef) != 0;
}

void QYMLEditView::DoDragReceive(DragReference inDragRef)
{
    QYMLReceiveNodeDrop(inDragRef, [this](FAnalysisNode* dragged) {
        // The ancestors below the sample, the node, then its subtree.
        TreeIterator walk(dragged, true, true);
        for (STreeNode* entry = nullptr; walk.Next(entry);) {
            // An alias entry stands for another node, and the command is made from that one.
            // Entries that are not analysis nodes are skipped.
            STreeNode* master = entry->Alias() != nullptr ? entry->Alias() : entry;
            if (auto* node = dynamic_cast<FAnalysisNode*>(master)) InsertTextForNode(node);
        }
    });
}

void QYMLEditView::InsertTextForNode(FAnalysisNode* inNode)
{
    if (inNode == nullptr) return;
    const UInt32 type = inNode->GetType();
    SString command;
    if (type == kStatNodeType) {
        inNode->GetQYMLStatText(SString(), SString(), command, false);
    } else if (type >= kKineticsNode && type <= kOverlayNode) {
        Notify(kQYMLEditPlatformNodeNotice, nullptr);
        return;
    } else {
        FWorkspace* workspace = inNode->GetWorkspace();
        GenericPreferences* prefs = PrefObj(WorkspacePrefsOf(workspace));
        // Without preferences the frequency of total is used.
        const bool ofParent =
            prefs != nullptr && prefs->GetPreferenceSource(WS_ShowFrequencyOfParent)->WS_ShowFrequencyOfParent;
        const SString statistic(kQyntelStatisticStrings[ofParent ? kStat_FreqOfParent : kStat_FreqOfTotal]);
        inNode->GetQYMLStatText(statistic, SString(), command, false);
    }
    if (command.IsEmpty()) return;
    InsertText(command);
}
