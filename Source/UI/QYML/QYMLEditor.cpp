/*
 * Builds the editor window of a text box from its layout, fills its panes from the box and the
 * workspace, and writes them back on demand. CreateQYMLEditor returns a window only after
 * FillFromBox has found the required panes. Controls broadcast to ListenToMessage, which acts at
 * once for the menus, Update and Help, but leaves OK and Cancel to SpendTime. The box and the
 * window point at each other: a close that keeps the text goes through the box's StopEditing, and
 * the destructor tells the box that its editor is closing.
 */
#include "Source/UI/QYML/QYMLEditor.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/PowerPlant/UWindowsUsher.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/ObjectDrawing/ObDrawContainer.h"
#include "SClass/ObjectDrawing/ObDrawInfoDialog.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObTable.h"
#include "SClass/PanesAndViews/SPaneUtilities.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "SClass/Utilities/SClassUtils.h"
#include "SClass/Utilities/SFieldUtilities.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/UI/QYML/QYMLEditView.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleList.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"

#include <algorithm>

namespace {

// The first four are messages the buttons broadcast, the last four are pane IDs. Both have to
// match the layout: a button with another code does nothing, and an attribute pane with another ID
// is skipped.
constexpr MessageT kQYMLEditorOK = 'Okay';
constexpr MessageT kQYMLEditorCancel = 'Cncl';
constexpr MessageT kQYMLEditorUpdate = 'Upda';
constexpr MessageT kQYMLEditorHelp = 'Help';
constexpr PaneIDT kQYMLEditorFill = 'FPop';
constexpr PaneIDT kQYMLEditorLine = 'PPop';
constexpr PaneIDT kQYMLEditorWidth = 'Wght';
constexpr PaneIDT kQYMLEditorRotation = 'Rota';

}  // namespace

QYMLEditor::QYMLEditor(LStream* inStream) : LWindow(inStream)
{
    mClassID = class_ID;
}

QYMLEditor::~QYMLEditor()
{
    // The order matters: no more SpendTime calls, then fBox is cleared, then the box is told.
    // Update and DoClose test fBox, so a call back into this window from the box finds nothing to
    // work on.
    StopRepeating();
    ObTextBox* box = fBox;
    fBox = nullptr;
    // The box may delete itself here (an empty box leaves its layout). A
    // failed check while it records its batch sample has reported itself;
    // it must not leave a destructor.
    if (box == nullptr) return;
    try {
        box->EditorClosing();
    } catch (...) {
    }
}

QYMLEditor* QYMLEditor::CreateQYMLEditor(ObTextBox* box, FWorkspace* workspace)
{
    // Registered each time: the class table may have been reset since.
    TRegistrar<QYMLEditor>::Register();
    // Both classes must be known before CreateWindow reads the layout, because PowerPlant makes
    // each pane from its registered class ID.
    TRegistrar<QYMLEditView>::Register();
    if (box == nullptr) return nullptr;
    LWindow* window = nullptr;
    try {
        window = LWindow::CreateWindow(kLayoutID, nullptr);
    } catch (const LException&) {
        return nullptr;
    }
    auto* editor = dynamic_cast<QYMLEditor*>(window);
    if (editor == nullptr) {
        delete window;
        return nullptr;
    }
    // FillFromBox reads fBox and fWorkspace, so both are set first.
    editor->SetTextBox(box);
    editor->SetWorkspace(workspace);
    if (!editor->FillFromBox()) {
        // Not the box's editor yet: it must not hear of this one closing.
        editor->fBox = nullptr;
        delete editor;
        return nullptr;
    }
    UWindowsUsher::AddWindow(editor);
    return editor;
}

bool QYMLEditor::FillFromBox()
{
    // A layout outside a workspace has no samples or keywords to offer.
    if (fBox == nullptr) AssertionFailed("fBox", __FILE__, __LINE__);
    fKeyMenu = FindRequiredPane<SPopupMenu>(this, kKeywordMenu, "fKeyMenu");
    fSampleMenu = FindRequiredPane<SPopupMenu>(this, kSampleMenu, "fSampleMenu");
    fEditView = FindRequiredPane<QYMLEditView>(this, kTextPane, "fEditView");
    fResizeToText = FindRequiredPane<LControl>(this, kResizeBox, "fResizeToText");
    if (fBox == nullptr || fKeyMenu == nullptr || fSampleMenu == nullptr || fEditView == nullptr ||
        fResizeToText == nullptr)
        return false;

    // From here on setting a control may reach ListenToMessage. Resetting the keyword menu to item
    // 1 below inserts nothing, because KeywordChosen ignores items under 2.
    LinkListenerToBroadcastersDeep(this, this);
    fResizeToText->SetValue(fBox->GetSizeToText() != 0 ? 1 : 0);

    fSampleMenu->RemoveAll();
    fSampleIDs.clear();
    FGroup* group = fWorkspace != nullptr ? AnalysisHostOf(fWorkspace)->CurrentGroup() : nullptr;
    FSampleList* samples = group != nullptr ? group->GetSampleList() : nullptr;
    // Get counts from 1 and ends the list with null. Each pass adds one menu item and one ID, so
    // menu item n belongs to fSampleIDs[n - 1]; KeywordChosen relies on that.
    for (SInt32 i = 1; samples != nullptr && samples->Get(i) != nullptr; ++i) {
        FSample* sample = samples->Get(i);
        SString name;
        sample->GetDescriptor(name);
        fSampleMenu->Append(name);
        fSampleIDs.push_back(sample->GetSampleID());
    }

    fKeyMenu->RemoveAll();
    fKeyMenu->Append(SString("Select..."));
    SStringArray keywords;
    GenericPreferences* prefs = PrefObj(WorkspacePrefsOf(fWorkspace));
    const bool allKeywords = prefs != nullptr && prefs->GetPreferenceSource(QY_ShowAllKeywords)->QY_ShowAllKeywords;
    FGroup::GetAllAttributeNames(fWorkspace, keywords, allKeywords, true);
    fKeyMenu->Append(keywords);
    fKeyMenu->SetValue(1);

    fEditView->SetText(fBox->GetText());
    InstallFontSpecs(this, fBox->GetTextTraits(), kFontPanes);
    if (auto* fill = dynamic_cast<SPopUpPalette*>(FindPaneByID(kQYMLEditorFill))) fill->SetColor(fBox->GetFillColor());
    if (auto* line = dynamic_cast<SPopUpPalette*>(FindPaneByID(kQYMLEditorLine))) line->SetColor(fBox->GetLineColor());
    if (auto* width = dynamic_cast<LControl*>(FindPaneByID(kQYMLEditorWidth)))
        width->SetValue(LineWidthToPopupVal(fBox->LineWidth()));
    // The menu counts from 1 and rotations from 0: rotation 2 shows as item 3, and Update takes
    // the 1 off again.
    if (auto* rotation = dynamic_cast<LControl*>(FindPaneByID(kQYMLEditorRotation)))
        rotation->SetValue(SInt32(fBox->GetRotation()) + 1);
    SwitchTarget(fEditView);
    return true;
}

std::string QYMLEditor::GetEditedText()
{
    return fEditView != nullptr ? fEditView->GetText() : std::string();
}

void QYMLEditor::ShowAndSelect()
{
    Show();
    Select();
}

void QYMLEditor::Update()
{
    if (fBox == nullptr || fEditView == nullptr) return;
    fBox->ChangeSizeToText(fResizeToText->GetValue() != 0 ? 1 : 0);
    SString text;
    fEditView->GetText(text);
    fBox->SetText(text.Data(), text.Length());
    // The view gets its own text back so that commands typed by hand are broken into pieces and
    // shown in their source form.
    fEditView->SetText(text);
    if (fBox->GetSizeToText() != 0) fBox->SizeToText();

    ObDrawView* view = fBox->GetDrawView();
    GenericPreferences* prefs = PrefObj(view != nullptr ? view->GetPreferences() : nullptr);
    TextTraitsRecord traits = fBox->GetTextTraits();
    // The traits start from the preferences, or from the box when its view has none, and the font
    // panes are then laid over them.
    if (prefs != nullptr) traits = prefs->GetPreferenceSource(LE_TextboxTraits)->LE_TextboxTraits;
    ExtractFontSpecs(this, traits, kFontPanes);
    if (auto* fill = dynamic_cast<SPopUpPalette*>(FindPaneByID(kQYMLEditorFill))) fBox->SetFillColor(fill->GetColor());
    if (auto* line = dynamic_cast<SPopUpPalette*>(FindPaneByID(kQYMLEditorLine))) fBox->SetLineColor(line->GetColor());
    if (auto* width = dynamic_cast<LControl*>(FindPaneByID(kQYMLEditorWidth)))
        fBox->SetLineWeight(PopupToWidth(width->GetValue()));
    fBox->SetTextTraits(traits);
    // Items 1 to 3 become rotations 0 to 2; the clamp keeps a menu with no choice, value 0, from
    // turning into -1.
    if (auto* rotation = dynamic_cast<LControl*>(FindPaneByID(kQYMLEditorRotation)))
        fBox->ChangeRotation(static_cast<ERotation>(std::clamp<SInt32>(rotation->GetValue() - 1, 0, 2)));

    auto* table = dynamic_cast<ObTable*>(fBox->GetContainer());
    if (table != nullptr) {
        table->RepositionCellItems();
        table->Refresh();
    } else {
        fBox->Refresh();
    }
    Refresh();
}

void QYMLEditor::KeywordChosen()
{
    const SInt32 item = fKeyMenu->GetValue();
    if (item < 2) return;
    SString keyword;
    fKeyMenu->GetStringValue(keyword);
    FGroup::AddToGlobalAttributeFavorites(keyword);
    const SInt32 sampleItem = fSampleMenu->GetValue();
    SampleIDT identity{};
    // Without a valid sample item the pointer stays null and the command is made with no sample.
    // Item 3 takes fSampleIDs[2].
    SampleIDT* sample = nullptr;
    if (!fSampleIDs.empty() && sampleItem >= 1 && size_t(sampleItem) <= fSampleIDs.size()) {
        identity = fSampleIDs[size_t(sampleItem - 1)];
        sample = &identity;
    }
    SString command;
    QYML::ConstructKeyCommand(command, keyword, sample, false);
    fEditView->InsertText(command);
    fKeyMenu->SetValue(1);
    SwitchTarget(fEditView);
}

void QYMLEditor::Close()
{
    // The destructor tells the box; the caller must not use the window after this.
    delete this;
}

void QYMLEditor::DoClose()
{
    // The close box keeps what was typed, as OK does.
    if (fBox != nullptr && fBox->GetEditor() == this) {
        fBox->StopEditing();  // takes the text, then closes this window
        return;
    }
    LWindow::DoClose();
}

void QYMLEditor::ListenToMessage(MessageT message, void*)
{
    switch (message) {
    case kKeywordMenu: KeywordChosen(); return;
    case kAnyEditBox:
        if (auto* any = dynamic_cast<LControl*>(FindPaneByID(kAnyEditBox))) fEditView->SetQYMLAware(any->GetValue() == 0);
        return;
    case kQYMLEditorUpdate: Update(); return;
    case kQYMLEditorHelp: LaunchHelpUrl(kHelpPage); return;
    case kQYMLEditorOK:
    case kQYMLEditorCancel:
        // A second click before SpendTime runs replaces the first choice.
        fPendingChoice = message;
        StartRepeating();
        return;
    default: return;
    }
}

void QYMLEditor::SpendTime(const EventRecord&)
{
    // The choice is copied and the repeating ended first, since both branches below can destroy
    // this object and no member may be touched afterwards.
    const MessageT choice = fPendingChoice;
    fPendingChoice = 0;
    StopRepeating();
    if (choice == kQYMLEditorOK && fBox != nullptr && fBox->GetEditor() == this) {
        fBox->StopEditing();
        return;
    }
    // Cancel comes here without Update, so the box keeps its text and attributes. OK comes here
    // only when the box is gone or has another editor.
    if (choice == kQYMLEditorOK || choice == kQYMLEditorCancel) delete this;
}
