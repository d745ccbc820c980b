/*
 * Runs the window in which a text box's source is edited, from creation to self-deletion.
 * CreateQYMLEditor ties the window to its box and fills the panes from it. A button press is only
 * noted in fPendingChoice, and SpendTime acts on it later. OK and the close box go through the
 * box's StopEditing, while Cancel deletes the window directly. The destructor tells the box in
 * either case, so the box must not be told separately.
 */
#include "Source/QYML/QYMLEditor.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/URegistrar.h"

namespace {

constexpr MessageT kQYMLEditorOK = 'Okay';
constexpr MessageT kQYMLEditorCancel = 'Cncl';

}  // namespace

QYMLEditor::QYMLEditor(LStream* inStream) : LWindow(inStream)
{
    mClassID = class_ID;
}

QYMLEditor::~QYMLEditor()
{
    StopRepeating();
    // The pointer is cleared before the box is called, so a call back into Update, DoClose or
    // SpendTime finds no box to work on.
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
    if (box == nullptr) return nullptr;
    LWindow* window = nullptr;
    try {
        window = LWindow::CreateWindow(kLayoutID, nullptr);
    } catch (const LException&) {
        return nullptr;
    }
    // A window of another class is of no use here and is deleted; when CreateWindow gave null, the
    // cast is null too and the delete does nothing.
    auto* editor = dynamic_cast<QYMLEditor*>(window);
    if (editor == nullptr) {
        delete window;
        return nullptr;
    }
    // From here on, deleting the editor reports to the box through EditorClosing.
    editor->fBox = box;
    editor->fWorkspace = workspace;
    const SString text = box->GetText();
    if (auto* field = dynamic_cast<LTextEditView*>(editor->FindPaneByID(kTextPane))) {
        field->SetText(std::string(text.Data(), size_t(text.Length())));
        field->SelectAll();
    }
    if (auto* resize = dynamic_cast<LControl*>(editor->FindPaneByID(kResizeBox)))
        resize->SetValue(box->GetSizeToText() != 0 ? 1 : 0);
    return editor;
}

void QYMLEditor::FinishCreateSelf()
{
    LWindow::FinishCreateSelf();
    // A button absent from the layout is skipped, and the window still opens.
    for (PaneIDT id : {PaneIDT(kQYMLEditorOK), PaneIDT(kQYMLEditorCancel)})
        if (auto* button = dynamic_cast<LControl*>(FindPaneByID(id))) button->AddListener(this);
}

std::string QYMLEditor::GetEditedText()
{
    // Without a text pane the result is an empty string, which Update would then write to the box.
    auto* field = dynamic_cast<LTextEditView*>(FindPaneByID(kTextPane));
    return field != nullptr ? field->GetText() : std::string();
}

void QYMLEditor::ShowAndSelect()
{
    Show();
    Select();
}

void QYMLEditor::Update()
{
    if (fBox == nullptr) return;
    // The resize choice is set first, so SetText already runs under the new setting.
    if (auto* resize = dynamic_cast<LControl*>(FindPaneByID(kResizeBox)))
        fBox->ChangeSizeToText(resize->GetValue() != 0 ? 1 : 0);
    const std::string text = GetEditedText();
    fBox->SetText(text.data(), SInt32(text.size()));
}

void QYMLEditor::Close()
{
    // The text is not taken here; a caller that wants it kept calls Update first. The object is
    // gone on return.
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
    if (message != kQYMLEditorOK && message != kQYMLEditorCancel) return;
    // A second press before SpendTime runs replaces the first.
    fPendingChoice = message;
    StartRepeating();
}

void QYMLEditor::SpendTime(const EventRecord&)
{
    // Copied and reset first, because both branches below can destroy this window, after which no
    // member may be touched.
    const MessageT choice = fPendingChoice;
    fPendingChoice = 0;
    StopRepeating();
    if (choice == kQYMLEditorOK && fBox != nullptr && fBox->GetEditor() == this) {
        fBox->StopEditing();
        return;
    }
    // OK also ends here when the box is gone or has another editor; the typed text is then
    // dropped.
    if (choice == kQYMLEditorOK || choice == kQYMLEditorCancel) delete this;
}
