/*
 * Gives the record-list document its plain layout-editor behaviour, with most hooks left as
 * neutral defaults for a derived editor to override. The state kept here is the page view's pane
 * ID, the window title and the placeholder flag that stands in for a check box.
 */
#include "Source/UI/LayoutEditor/SLayout/SLayoutEditor.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Utilities/SAnimationCursor.h"

SLayoutEditor::SLayoutEditor(LCommander* super) : SRecListDocument(super) {}

SLayoutEditor::~SLayoutEditor() = default;

void SLayoutEditor::FinishCreateSelf(SInt16 listID, SInt16 editorID, SInt32 editorViews, SInt32 viewID)
{
    // Stored before the base class builds the windows, so the ID is already set while that runs.
    fViewID = static_cast<PaneIDT>(viewID);
    SRecListDocument::FinishCreateSelf(listID, editorID, static_cast<SInt16>(editorViews));
}

FLayoutView* SLayoutEditor::GetLayoutView() const { return nullptr; }

void SLayoutEditor::SetState(const SString&, LayoutInfoRec&, bool) {}

void SLayoutEditor::WriteFields(bool) {}
void SLayoutEditor::ReadFields() {}
void SLayoutEditor::LinkTextFieldsToEditList(SEditListView*) {}
LView* SLayoutEditor::GetScrollView() { return nullptr; }
void SLayoutEditor::GetDefaultRowName(SString& name) { name.Assign("Layout"); }
void SLayoutEditor::CurrentRecordName(SString& name) { name.Assign(""); }

void SLayoutEditor::Write(SCommonStreamIO& stream)
{
    WriteRecordBlock(stream, "SLayout Editor.");
}

void SLayoutEditor::Read(SCommonStreamIO&) {}

void SLayoutEditor::SuggestFileName(SString& name) { name.Assign(""); }
bool SLayoutEditor::GetForcePlaceholders() { return fForcedWithoutBox; }
void SLayoutEditor::ForcePlaceHolders(bool force) { fForcedWithoutBox = force; }

void SLayoutEditor::SetWindowName(const SString& name)
{
    // Assign replaces the old title, so renaming does not pile up suffixes: "Page 1" becomes "Page
    // 1 - Layout Editor".
    fWindowTitle.Assign(name);
    fWindowTitle.Append(" - Layout Editor");
}

Boolean SLayoutEditor::ObeyCommand(CommandT command, void* param)
{
    return SRecListDocument::ObeyCommand(command, param);
}
