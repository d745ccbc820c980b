// Text boxes: editing in the editor window, the information dialog, and the
// analysis nodes a translation depends on.
#include "SClass/ObjectDrawing/ObTextBox.h"

#include "Platform/Framework/LBroadcaster.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UCursor.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObLayoutLink.h"
#include "SClass/Utilities/UFailedCheck.h"

#include <algorithm>

namespace {

constexpr SInt32 kTextBoxInfoDialogID = 4319;
constexpr PaneIDT kTextBoxStylePane = 'TSty';
// Messages of analysis nodes and workspaces: data, drawing or names changed.
constexpr MessageT kTextBoxNodeDataChanged = 9001;
constexpr MessageT kTextBoxNodeRenamed = 9008;
constexpr const char* kTextBoxCheckSource = "SClass/ObjectDrawing/ObTextBox";

}  // namespace

// ---- editing ---------------------------------------------------------------------------------------

FWorkspace* ObTextBox::EditingWorkspace()
{
    ObLayoutViewLink* layout = fView != nullptr ? fView->GetLayoutLink() : nullptr;
    ObLayoutEditorLink* editor = layout != nullptr ? layout->GetLayoutEditorLink() : nullptr;
    if (editor == nullptr) AssertionFailed("editor", kTextBoxCheckSource, __LINE__);
    return editor->GetWorkspace();
}

void ObTextBox::StartEditing(bool sizeOnNextDraw)
{
    if (!IsEditable()) return;
    if (fEditor == nullptr) {
        fSizeOnNextDraw = sizeOnNextDraw ? 1 : 0;
        FWorkspace* workspace = EditingWorkspace();
        fEditor = ObTextTranslationService::Get().OpenEditor(*this, workspace);
        if (fEditor == nullptr) return;
        UCursor::SetArrow();
    }
    fEditor->ShowAndSelect();
}

void ObTextBox::StartEditing()
{
    // A box made with the text tool outside a layout is no failed check.
    ObLayoutViewLink* layout = fView != nullptr ? fView->GetLayoutLink() : nullptr;
    if (layout == nullptr || layout->GetLayoutEditorLink() == nullptr) return;
    StartEditing(true);
}

void ObTextBox::StopEditing()
{
    if (fEditor == nullptr) return;
    IObTextEditor* editor = fEditor;
    // A box being destroyed has no use for the edited text.
    if (!fDestroying) editor->Update();
    fEditor = nullptr;
    // The closing may delete this box (EditorClosing): nothing after it.
    editor->Close();
}

void ObTextBox::EditorClosing()
{
    fEditor = nullptr;
    if (fDestroying) return;
    if (fText == nullptr || GetHandleSize(fText) == 0) {
        if (fView != nullptr) fView->RemoveDrawObject(this);
        DeleteExec();
        return;
    }
    RecordBatchSampleID();
}

void ObTextBox::MagnificationChanged()
{
    StopEditing();
}

SInt32 ObTextBox::DoInfoDlog(SInt32)
{
    if (IsEditable()) {
        StartEditing(false);
        return 1;
    }
    return ObDraw::DoInfoDlog(kTextBoxInfoDialogID);
}

void ObTextBox::EnableInfoPanes(LWindow* window)
{
    ObDraw::EnableInfoPanes(window);
    if (window == nullptr) return;
    if (LPane* style = window->FindPaneByID(kTextBoxStylePane)) style->Enable();
}

// ---- dependencies ---------------------------------------------------------------------------------

bool ObTextBox::DependsOn(const FAnalysisNode* node) const
{
    return std::any_of(fDependentNodes.begin(), fDependentNodes.end(),
                       [node](const ObTextDependency& d) { return d.node == node; });
}

void ObTextBox::CollectDependentNodes()
{
    ClearDependentNodes();
    const SString source = GetText();
    ObTextTranslationService::Get().DependentNodes(*this, source.Data(), source.Length(), fDependentNodes);
    for (const ObTextDependency& d : fDependentNodes)
        if (d.broadcaster != nullptr) d.broadcaster->AddListener(this);
}

void ObTextBox::ClearDependentNodes()
{
    // A node that has gone already dropped its link: only live ones are asked.
    for (const ObTextDependency& d : fDependentNodes)
        if (d.broadcaster != nullptr && HasBroadcaster(d.broadcaster)) d.broadcaster->RemoveListener(this);
    fDependentNodes.clear();
}

bool ObTextBox::InvalidateText(FAnalysisNode* node)
{
    if (node != nullptr && !DependsOn(node)) return false;
    // A change made by the box's own running task is no reason to translate again.
    if (ObTextTranslationService::Get().IsExecuting(*this)) return false;
    SetValidityByte(kObContentNeeded);
    AttemptPurge();
    DropTranslation();
    if (fView != nullptr) fView->DrawObjectChanged(this);
    Refresh();
    return true;
}

void ObTextBox::PurgeUnlocked()
{
    ClearDependentNodes();
    DropTranslation();
    if (fView != nullptr) fView->DrawObjectChanged(this);
}

void ObTextBox::ListenToMessage(MessageT message, void* param)
{
    switch (message) {
        case kTextBoxNodeDataChanged:
        case kTextBoxNodeRenamed:
            if (!ObTextTranslationService::Get().IsExecuting(*this)) InvalidateText(nullptr);
            break;
        case msg_BroadcasterDied:
            // The dying node's address must not be compared again.
            std::erase_if(fDependentNodes,
                          [param](const ObTextDependency& d) { return d.broadcaster == param; });
            InvalidateText(nullptr);
            break;
        case 'QYtx': Refresh(); break;
        default: break;
    }
}

void ObTextBox::FillTextPieceInfo(QYMLPieceInfo& piece, char*& text)
{
    if (fView != nullptr) fView->FillTextPieceInfo(piece, text);
}
