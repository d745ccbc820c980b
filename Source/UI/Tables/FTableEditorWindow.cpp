// The table editor's windows: the list of tables and the editor window with
// the selected table's name, column list and attribute pop-up; its commands,
// the record fields, the iteration settings of the selected table and the
// drags of whole tables and of nodes onto the column list.
#include "Source/UI/Tables/FTableEditor.h"

#include "Platform/CoreFoundation/CFString.h"
#include "Platform/Framework/LException.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UScreens.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Toolbox/Resources.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "SClass/PanesAndViews/SEditField.h"
#include "SClass/PanesAndViews/SListBox.h"
#include "SClass/SRecListWindow/SEditListView.h"
#include "SClass/SRecListWindow/SRecListWindow.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutOptionsDlog.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSampleList.h"
#include "Source/UI/Sample/FSamplePickKeywordDialog.h"
#include "Source/UI/Tables/FTableColumnDialogs.h"
#include "Source/UI/Tables/FTableColumnListBox.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/TreeIterator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr CommandT kCmdBringWorkspaceForward = 2018;
constexpr SInt16 kTablesHelpPage = 6;
constexpr SInt16 kDeleteTableConfirmation = 43;
// Content type of the editor window's one view.
constexpr SInt16 kTableContentType = 1;
// Drag modifier of a copy.
constexpr SInt32 kOptionDragFlag = 2048;
const char* const kKeywordDialogPrompt =
    "Choose one or more keywords from the list below.  The Include button adds the selected keywords to the Table.";

// The attribute pop-up of the editor window, in order ("-" a separator).
const char* const kAttributeItems[] = {"Count",
                                       "Frequency",
                                       "Frequency of Parent",
                                       "-",
                                       "Comment",
                                       "Gating Path",
                                       "Gate Name",
                                       "Sample Name",
                                       "-",
                                       "Compensation Matrix Name",
                                       "Compensation Matrix",
                                       "Compensation Matrix Elements",
                                       "-",
                                       "Gate Parameters",
                                       "Gate Coordinates",
                                       "Gate QYML",
                                       "Gate Center & Area",
                                       "Magnetic Gate Offset"};

// Callers must read the field that has the same name as the id they pass, as in
// TablePrefs(workspace, X).X. Without a workspace a null preferences pointer is handed on.
const PreferencesRecord& TablePrefs(FWorkspace* workspace, UInt32 id)
{
    return PreferenceOrFactory(workspace != nullptr ? workspace->WorkspacePreferences() : nullptr, id);
}

}  // namespace

// The order matters: first drop pointers to windows that are gone, then close an open edit while
// its rows still exist, then detach the list from the rows, and last delete the rows.
FTableEditor::~FTableEditor()
{
    ForgetDeadWindows();
    FinishColumnEditing();
    // The list may outlive the rows it shows while the windows go.
    if (fListBox != nullptr)
        fListBox->SetDataList(nullptr);
    if (fColumnData != nullptr) {
        fColumnData->Clear();
        delete fColumnData;
        fColumnData = nullptr;
    }
}

// Clears the pointers to windows that no longer exist. The column list and the attribute pop-up
// are panes of the editor window, so their pointers go with it. Code that may run after a window
// has closed must call this before it uses them.
void FTableEditor::ForgetDeadWindows()
{
    // Windows belong to the framework, which may delete them before the
    // document goes (when every window is closed at once).
    const std::vector<LWindow*>& live = LWindow::WindowList();
    // Compares addresses and does not touch the window behind the pointer, which may already be
    // deleted.
    auto alive = [&](LWindow* window) { return std::find(live.begin(), live.end(), window) != live.end(); };
    if (fWindow != nullptr && !alive(fWindow))
        fWindow = nullptr;
    if (fEditorWindow != nullptr && !alive(fEditorWindow)) {
        fEditorWindow = nullptr;
        fListBox = nullptr;
        fAttributePopup = nullptr;
    }
}

// Does nothing without a list box. Call it before the rows are replaced, moved or deleted, since
// an open edit belongs to a row that is still in its place.
void FTableEditor::FinishColumnEditing()
{
    if (fListBox != nullptr)
        fListBox->FinishEditing();
}

// ---- creation and identity ---------------------------------------------------------------

void FTableEditor::FinishCreateSelf()
{
    // The windows are built when the person first asks for the editor:
    // until then the records and the stored placement are all there is.
    fWindowsWanted = true;
}

// Builds the windows on first need and returns true once the editor window exists. Select and Show
// go through it, and a false result means that the editor has its records but nothing to show.
bool FTableEditor::EnsureWindows()
{
    // Needed before the test below: a stale pointer would look like an open window.
    ForgetDeadWindows();
    if (fEditorWindow != nullptr)
        return true;
    // Without the window classes (a program without screens) the editor
    // keeps its records only.
    if (!fWindowsWanted || URegistrar::FindCreator(SRecListWindow::class_ID) == nullptr)
        return false;
    // Copied before the build, because BuildWindowContents places the windows in the screen
    // corners. The copy is applied afterwards and overrides that.
    const SRecListPersistanceRec placement = fPlacement;
    // A list window left without its editor window is thrown away, since the base class call below
    // makes the pair together.
    if (fWindow != nullptr) {
        delete fWindow;
        fWindow = nullptr;
    }
    SRecListDocument::FinishCreateSelf(kListWindowID, kEditorWindowID, kTableContentType);
    if (fWindow == nullptr || fEditorWindow == nullptr)
        return false;
    BuildWindowContents();
    // A stored placement wins; else the editor stands beside its workspace.
    SetSRecListPersistanceRec(placement, false);
    LWindow* beside = fWorkspace != nullptr ? fWorkspace->GetWindow() : nullptr;
    // A rectangle without width counts as no stored placement: left 0 and right 0 put the editor
    // beside the workspace window, while left 100 and right 500 keep the stored place.
    if (beside != nullptr && (placement.editorWindow.right <= placement.editorWindow.left))
        fWorkspace->ShoulderToShoulder(fEditorWindow, false);
    return true;
}

void FTableEditor::Select()
{
    if (EnsureWindows())
        SRecListDocument::Select();
}

void FTableEditor::Show()
{
    if (EnsureWindows())
        SRecListDocument::Show();
}

// Fills and connects the panes of two freshly made windows. EnsureWindows calls it after it has
// checked both window pointers, so they are used here without a test. Pane pointers found here
// stay valid as long as the editor window does.
void FTableEditor::BuildWindowContents()
{
    if (SEditListView* list = EditorList())
        LinkTextFieldsToEditList(list);
    SetKeepSorted(true);
    fWindow->SetConstrainedWidth(true);
    fEditorWindow->SetConstrainedWidth(false);

    fAttributePopup = dynamic_cast<SPopupMenu*>(fEditorWindow->FindPaneByID(kAttributePopupPane));
    AssertMsg_(fAttributePopup != nullptr, "attribute");
    if (fAttributePopup != nullptr) {
        // Emptied before the items are added, so they count from 1 in the order of
        // kAttributeItems: "Count" is 1, "Frequency" 2 and "Frequency of Parent" 3.
        fAttributePopup->RemoveAll();
        for (const char* item : kAttributeItems)
            fAttributePopup->Append(SString(item));
        // The preference runs against the menu order: 0 selects item 3, 1 selects item 2 and 2
        // selects item 1. For 3 a second preference chooses between items 3 and 2. Other values
        // leave the pop-up as it is.
        switch (TablePrefs(fWorkspace, TE_DefaultStatistic).TE_DefaultStatistic) {
        case 0: fAttributePopup->SetValue(3); break;
        case 1: fAttributePopup->SetValue(2); break;
        case 2: fAttributePopup->SetValue(1); break;
        case 3:
            fAttributePopup->SetValue(TablePrefs(fWorkspace, WS_ShowFrequencyOfParent).WS_ShowFrequencyOfParent ? 3
                                                                                                              : 2);
            break;
        default: break;
        }
    }

    fListBox = dynamic_cast<FTableColumnListBox*>(fEditorWindow->FindPaneByID(kColumnListPane));
    AssertMsg_(fListBox != nullptr, "fListBox");
    if (fListBox != nullptr) {
        fListBox->InitListBox(this);
        // Windows built again keep the rows list they had.
        if (fColumnData == nullptr)
            fColumnData = new SListData;
        // Empties a rows list kept from earlier windows, whose rows belong to what was shown then.
        fColumnData->Clear();
        fListBox->SetDataList(fColumnData);
        fListBox->SetParent(this);
        fListBox->SetDropFlavor(0xFFFF);
        // ObeyCommand answers this message by opening the attributes of the selected column, and
        // 'TOpt' from the record list by opening the options.
        fListBox->SetDblClickMsg('Info');
        fListBox->SetAttributePopup(fAttributePopup);
    }

    // The editor window at the top right of the main screen, the list
    // window at its bottom left.
    PlaceWindowsInScreenCorners(24, 16);
    if (SEditListView* list = EditorList())
        list->SetDblClickMsg('TOpt');
    // SetWindowName may have run before there was a window; the title it kept is put on now.
    if (!fWindowTitle.IsEmpty())
        fEditorWindow->SetDescriptor(fWindowTitle.PStr());
}

// The title is stored even without a window, because the windows are built later and
// BuildWindowContents picks it up.
void FTableEditor::SetWindowName(const SString& workspaceName)
{
    fWindowTitle.Assign(workspaceName);
    fWindowTitle.Append(" - Table Editor");
    if (fEditorWindow != nullptr)
        fEditorWindow->SetDescriptor(fWindowTitle.PStr());
}

// Writes a Pascal string: a length byte followed by the text, without a closing zero.
StringPtr FTableEditor::GetDescriptor(Str255 outDescriptor) const
{
    SString text;
    if (fWorkspace != nullptr)
        fWorkspace->GetDescriptor(text);
    text.Append(" - Table Editor");
    // The length must fit in one byte, and Str255 has room for 255 characters after it. A long
    // workspace name therefore cuts into the suffix.
    if (text.Length() > 255)
        text.Truncate(255);
    outDescriptor[0] = static_cast<unsigned char>(text.Length());
    std::memcpy(outDescriptor + 1, text.Data(), static_cast<size_t>(text.Length()));
    return outDescriptor;
}

// Returns true whatever the argument, so this editor does not hold up quitting.
Boolean FTableEditor::AttemptQuitSelf(SInt32)
{
    return true;
}

void FTableEditor::SetDirty(bool dirty)
{
    // Two cases change nothing: the state is already as asked, or a stored record is just being
    // shown. WriteFields sets fShowingRecord around its SetData call for the second case.
    if (dirty == IsDirty() || (dirty && fShowingRecord))
        return;
    SRecListDocument::SetDirty(dirty);
    if (fWorkspace != nullptr)
        fWorkspace->SetModified(true);
}

// Reports an already dirty editor to the workspace again, which SetDirty(true) would not do
// because it returns when the state is unchanged.
void FTableEditor::CheckDirty()
{
    if (IsDirty() && fWorkspace != nullptr)
        fWorkspace->SetModified(true);
}

void FTableEditor::PostCheckForDrops()
{
    if (fWorkspace != nullptr)
        fWorkspace->CheckForDrops();
}

// The list box pointer is null until the windows are built and again after they are gone.
LView* FTableEditor::GetScrollView()
{
    AssertMsg_(fListBox != nullptr, "tclb");
    return fListBox;
}

// Looks the pane up on each call and keeps no pointer. The result is null without a window or when
// the pane has another class, so callers must test it.
SEditField* FTableEditor::NameField() const
{
    return fEditorWindow != nullptr ? dynamic_cast<SEditField*>(fEditorWindow->FindPaneByID(kNameFieldPane)) : nullptr;
}

void FTableEditor::LinkTextFieldsToEditList(SEditListView* list)
{
    SEditField* field = NameField();
    AssertMsg_(field != nullptr, "pane");
    // Ties the name field to the record list as the editor of its names.
    if (field != nullptr && list != nullptr)
        list->SetAlias(field);
}

// ---- commands ----------------------------------------------------------------------------

Boolean FTableEditor::ObeyCommand(CommandT command, void* param)
{
    // Menu commands and the messages of the panes both end here, since ListenToMessage passes on
    // what it does not handle itself. The cases here return true even when there was nothing to
    // do; what they do not know goes to the base class.
    switch (command) {
    case cmd_Save:
        // The tables are saved with their workspace, so the command is passed on to it.
        return fWorkspace != nullptr ? fWorkspace->ObeyCommand(cmd_Save, param) : true;
    case 234:
        // Null and -1 clear the column selection; with another parameter it stays as it is.
        if (param == reinterpret_cast<void*>(-1) || param == nullptr) {
            if (fListBox != nullptr)
                fListBox->UnselectAll();
        }
        return true;
    case kCmdBringWorkspaceForward: {
        LWindow* window = fWorkspace != nullptr ? fWorkspace->GetWindow() : nullptr;
        AssertMsg_(window != nullptr, "win");
        if (window != nullptr)
            window->Select();
        return true;
    }
    case 'AdFo':
    case 'Form':
        if (fListBox != nullptr)
            fListBox->InsertFormula(-1);
        return true;
    case 'AdKW':
    case 'Keyw':
        KeywordDialog();
        return true;
    case 'Add ':
    case 'Edit':
        AddRecord(true, 0);
        return true;
    case 'CpTb': {
        const SInt32 row = FirstSelectedRow();
        if (row < 0)
            return true;
        std::unique_ptr<SXMLElement> scrap(GetTableAsXML(static_cast<SInt16>(row)));
        // The clipboard is written only when there is XML to put there, so a failed copy leaves
        // its old contents alone.
        if (scrap != nullptr) {
            SString text;
            scrap->StreamTo(text);
            UScrap::SetData(kTableScrapFlavor, text.Data(), text.Length(), true);
        }
        return true;
    }
    case 'DoIt':
    case 'TVuw':
    case 'View':
        DoIt('View');
        return true;
    case 'Help':
        LaunchHelpUrl(kTablesHelpPage);
        return true;
    case 'Info':
        if (fListBox != nullptr)
            fListBox->EditAttributes(-1);
        return true;
    case 'PsTb':
        if (UScrap::HasData(kTableScrapFlavor))
            PasteTable();
        return SRecListDocument::ObeyCommand(command, param);
    case 'Remv':
        // The base class removes the tables, and it is called only after the person confirms. Both
        // answers count as handled.
        if (ConfirmButtonNames(kDeleteTableConfirmation, "Delete", "Cancel", 'Canc'))
            SRecListDocument::ObeyCommand(command, param);
        return true;
    case 'STAT':
        SummaryStatDialog();
        return true;
    case 'TOpt':
        DoOptions();
        return true;
    default: return SRecListDocument::ObeyCommand(command, param);
    }
}

void FTableEditor::FindCommandStatus(CommandT command, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                                     Str255 outName)
{
    outUsesMark = false;
    outMark = 0;
    switch (command) {
    case cmd_Print:
    case cmd_Copy:
    case 'Copy': outEnabled = false; return;
    case kCmdBringWorkspaceForward:
    case 'AdKW':
    case 'CpTb':
    case 'Form':
    case 'TOpt':
    case 'TVuw': outEnabled = true; return;
    // The attributes dialog works on one column: it needs a selection whose first and last row are
    // the same.
    case 'Info':
        outEnabled = fListBox != nullptr && fListBox->FirstSelectedRow() >= 0 &&
                     fListBox->FirstSelectedRow() == fListBox->LastSelectedRow();
        return;
    case 'PsTb': outEnabled = UScrap::HasData(kTableScrapFlavor); return;
    default: LCommander::FindCommandStatus(command, outEnabled, outUsesMark, outMark, outName); return;
    }
}

// Two messages concern the editor itself, a drop on the column list and the death of a pane; the
// others are treated as commands with the same code.
void FTableEditor::ListenToMessage(MessageT message, void* param)
{
    if (message == msg_TableColumnDrop) {
        HandleDrop(param);
        return;
    }
    if (message == msg_BroadcasterDied) {
        // The cast gives the address of the broadcaster part, which is what the message carries.
        // With several base classes it may differ from the address of the list box, and the
        // comparison would miss.
        if (fListBox != nullptr && param == static_cast<LBroadcaster*>(fListBox))
            fListBox = nullptr;
        return;
    }
    ObeyCommand(static_cast<CommandT>(message), param);
}

void FTableEditor::DoIt()
{
    DoIt('View');
}

void FTableEditor::DoIt(SInt32)
{
    // Stores the edited fields first, so the table is made from what the window shows.
    UpdateRecord(false);
    const SInt32 row = FirstSelectedRow();
    if (row >= 0)
        MakeTable(row);
}

void FTableEditor::DoOptions()
{
    if (FirstSelectedRow() < 0)
        return;
    // Making the dialog object is the whole call here; it is gone again when the method returns.
    FLayoutOptionsDlog dialog(this);
}

void FTableEditor::PasteTable()
{
    // The clipboard data is copied out of the handle, so the handle can be disposed of before the
    // text is parsed. With nothing on the clipboard the text stays empty.
    std::string data;
    Handle h = NewHandle(0);
    ThrowIfMemFail_(h);
    const SInt32 size = UScrap::GetData(kTableScrapFlavor, h);
    if (size > 0)
        data.assign(*h, static_cast<size_t>(GetHandleSize(h)));
    DisposeHandle(h);
    AddTableFromScrapText(data);
    if (fEditorWindow != nullptr)
        fEditorWindow->Refresh();
}

// Returns false before touching the list when the text cannot be read, has another outer element
// or holds no table.
bool FTableEditor::AddTableFromScrapText(const std::string& text)
{
    // Text from the clipboard goes through the reader and checks of a
    // workspace file: an element of the right name holding a table.
    auto scrap = std::make_unique<SXMLElement>();
    if (!ParseTableXMLText(*scrap, text.data(), static_cast<SInt32>(text.size())))
        return false;
    if (!scrap->GetName().IsEqual(SStringSt(XMLElem_TE_TableAsScrap)) ||
        scrap->GetFirstElement(XMLElem_TE_Table) == nullptr)
        return false;
    scrap->ConvertAttributes();
    // Passes a plain pointer: the element still belongs to this method and is deleted on return,
    // so the new record cannot keep it.
    AddNewTableFromXML(scrap.get());
    return true;
}

// Adds one column for each keyword chosen from the workspace's samples. Without samples there is
// nothing to choose from and the dialog does not open.
void FTableEditor::KeywordDialog()
{
    if (fWorkspace == nullptr)
        return;
    TSArray<FSample*> samples;
    TableKeywordSamples(fWorkspace, samples);
    if (samples.GetCount() == 0)
        return;
    SStringArray chosen;
    {
        // The inner block ends the picker before the columns are added; the chosen keywords live
        // outside it.
        FSamplePickKeywordDialog picker(samples, chosen, SString(kKeywordDialogPrompt), false);
        picker.DlogLoop();
    }
    if (fListBox == nullptr)
        return;
    // The first sample goes along with every keyword, whichever samples the keyword was found in.
    for (SInt32 i = 0; i < chosen.GetCount(); ++i)
        fListBox->InsertKeyword(*chosen[i], samples[0]);
}

// ---- record editing ----------------------------------------------------------------------

void FTableEditor::AddRecord(bool blank, SInt16 position)
{
    // The base class adds the record and must come first: ChangeSelectedTable below works on the
    // selected table, which has to be the new one. A record that is not blank returns early and
    // keeps the settings it came with.
    SRecListDocument::AddRecord(blank, position);
    if (!blank)
        return;
    ChangeSelectedTable([](SXMLElement& table) {
        table.AddAttribute(XMLAttr_TE_Iterator, SStringSt(kText_IterateByNth));
        table.AddAttribute(XMLAttr_TE_Discriminator, SStringSt(kTableDefaultDiscriminator));
    });
}

// Completes a record in the buffer with an iterator and a discriminator and writes it back. Values
// already there are kept, but an empty one is replaced like an absent one.
void FTableEditor::InitializeRecord()
{
    std::unique_ptr<SXMLElement> table(GetRecordAsXML(fRecordBuffer, true));
    // The XML now holds the contents, so the old handles can go before StreamTo fills the payload
    // anew.
    FreeRecordHandles(fRecordBuffer);
    SString value;
    if (!table->GetAttributeValue(XMLAttr_TE_Iterator, value) || value.IsEmpty())
        value.Assign(kText_IterateByNth);
    table->AddAttribute(XMLAttr_TE_Iterator, value);
    if (!table->GetAttributeValue(XMLAttr_TE_Discriminator, value) || value.IsEmpty())
        value.Assign(kTableDefaultDiscriminator);
    table->AddAttribute(XMLAttr_TE_Discriminator, value);
    table->StreamTo(fRecordBuffer.payload);
    // The length is stored beside the payload and must be set again after each StreamTo.
    fRecordBuffer.payloadLength = static_cast<UInt32>(GetHandleSize(fRecordBuffer.payload));
}

// Turns what the window shows into the record buffer, the reverse of WriteFields. The name comes
// from its field and the columns from the list box; the iteration settings, the group and the
// summary have no field here and are taken over from the stored record.
void FTableEditor::ReadFields()
{
    fRecordBuffer.kind = kTableRecordKind;
    fRecordBuffer.flags = 0;
    SEditField* field = NameField();
    AssertMsg_(field != nullptr, "pane");
    SString name(fRecordBuffer.name);
    if (field != nullptr) {
        field->GetDescriptor(name);
        // The name is read back from the record after it has been set, so the XML carries the name
        // exactly as the record holds it.
        SetListElementName(fRecordBuffer, name);
        name.Assign(fRecordBuffer.name);
    }

    // The settings of the table selected in the record list: the one
    // edited, or the one a new record is duplicated from.
    SString iterator;
    SString discriminator;
    SString group;
    SString summary;
    // Without this step the new payload would lose these settings, since the element that the list
    // box hands out is rebuilt as the whole table.
    GetAdditionalTableInformation(iterator, discriminator, group, summary);
    FreeRecordHandles(fRecordBuffer);

    SXMLElement* columns = nullptr;
    if (fListBox != nullptr)
        fListBox->GetData(columns);
    // Takes ownership of the element that GetData made. Without a list box or data an empty table
    // element takes its place, so the record still gets a payload.
    std::unique_ptr<SXMLElement> table(columns != nullptr ? columns
                                                          : new SXMLElement(SStringSt(XMLElem_TE_Table), 0));
    table->SetName(SStringSt(XMLElem_TE_Table));
    table->ConvertAttributes();
    table->AddAttribute(XMLAttr_TE_Name, name);
    if (fRecordBuffer.kind != kTableRecordKind)
        table->Add(XMLAttr_TE_Type, SInt32(fRecordBuffer.kind));
    if (fRecordBuffer.flags != 0)
        table->Add(XMLAttr_TE_Flags, SInt32(fRecordBuffer.flags));
    table->AddAttribute(XMLAttr_TE_Iterator, iterator);
    table->AddAttribute(XMLAttr_TE_Discriminator, discriminator);
    if (!group.IsEmpty())
        table->AddAttribute(XMLAttr_TE_Group, group);
    // The summary travels as text and is parsed back into a child element. Text that cannot be
    // read adds nothing.
    if (!summary.IsBlank()) {
        auto element = std::make_unique<SXMLElement>();
        if (ParseTableXMLText(*element, summary))
            table->AddElement(element.release());
    }
    table->StreamTo(fRecordBuffer.payload);
    fRecordBuffer.payloadLength = static_cast<UInt32>(GetHandleSize(fRecordBuffer.payload));
}

// Shows the record buffer in the window, or empties the window when clear is set. A buffer without
// a payload changes nothing unless clear is set.
void FTableEditor::WriteFields(bool clear)
{
    if (!clear && fRecordBuffer.payload == nullptr)
        return;
    SEditField* field = NameField();
    if (clear) {
        if (field != nullptr)
            field->SetName(SString());
        if (fListBox != nullptr && fColumnData != nullptr) {
            FinishColumnEditing();
            fColumnData->Clear();
            fListBox->Refresh();
        }
    } else {
        if (field != nullptr)
            field->SetName(SString(fRecordBuffer.name));
        std::unique_ptr<SXMLElement> table(GetRecordAsXML(fRecordBuffer, true));
        if (fListBox != nullptr) {
            // An open in-place edit belongs to what was shown before.
            FinishColumnEditing();
            // Showing a stored table is no edit: neither the editor nor the
            // workspace becomes modified by it.
            const bool wasShowing = fShowingRecord;
            // Makes SetDirty ignore the changes that SetData reports. The earlier value is kept
            // and put back, also when SetData throws; a flag left on would make the editor ignore
            // real edits from then on.
            fShowingRecord = true;
            try {
                fListBox->SetData(table.get());
            } catch (...) {
                fShowingRecord = wasShowing;
                throw;
            }
            fShowingRecord = wasShowing;
        }
    }
    ShowTableSettings(fRecordBuffer);
}

// ---- iteration settings of the selected table -------------------------------------------

void FTableEditor::ReadTableSettings(DataListElement& record, SString& iterator, SString& discriminator,
                                     SString& group, SString& summary)
{
    // The defaults go in first, so a record without a payload or without these attributes still
    // gives usable settings. An attribute that is present replaces its default, even if it is
    // empty.
    iterator.Assign(kText_IterateByNth);
    discriminator.Assign(kTableDefaultDiscriminator);
    group.Clear();
    summary.Clear();
    if (record.payload == nullptr)
        return;
    std::unique_ptr<SXMLElement> table(GetRecordAsXML(record, true));
    SString value;
    if (table->GetAttributeValue(XMLAttr_TE_Iterator, value))
        iterator.Assign(value);
    if (table->GetAttributeValue(XMLAttr_TE_Discriminator, value))
        discriminator.Assign(value);
    table->GetAttributeValue(XMLAttr_TE_Group, group);
    // The summary is handed out as XML text, the form that the summary dialog and SetSummaryStats
    // work with. It stays empty when the table has no such element.
    if (SXMLElement* statistics = table->GetFirstElement(XMLElem_TE_SS_SummaryStatistics))
        statistics->StreamTo(summary);
}

void FTableEditor::GetIterationAttribute(SString& iterator)
{
    SString discriminator, group, summary;
    GetAdditionalTableInformation(iterator, discriminator, group, summary);
}

void FTableEditor::GetDiscriminator(SString& discriminator)
{
    SString iterator, group, summary;
    GetAdditionalTableInformation(iterator, discriminator, group, summary);
}

// Reads the stored record of the selected table and not the edit buffer, so changes still open in
// the window show up after UpdateRecord. Without a selected record just the iterator and
// discriminator are set, and group and summary stay as the caller passed them.
void FTableEditor::GetAdditionalTableInformation(SString& iterator, SString& discriminator, SString& group,
                                                 SString& summary)
{
    const SInt32 row = FirstSelectedRow();
    DataListElement record;
    InitRecordBuffer(record);
    if (row < 0 || !GetNthVisibleElement(row, record)) {
        iterator.Assign(kText_IterateByNth);
        discriminator.Assign(kTableDefaultDiscriminator);
        return;
    }
    ReadTableSettings(record, iterator, discriminator, group, summary);
}

// The one path by which settings of the selected table change: read the record, let change alter
// its XML, store it and show it again. Without a selected record change is not called. The body is
// in this file, so other files go through the setters below.
template <class Change>
void FTableEditor::ChangeSelectedTable(Change change)
{
    const SInt32 row = FirstSelectedRow();
    DataListElement record;
    InitRecordBuffer(record);
    if (row < 0 || !GetNthVisibleElement(row, record))
        return;
    std::unique_ptr<SXMLElement> table(GetRecordAsXML(record, true));
    // Frees the old payload once the XML has been read from it; StreamTo then makes the new one.
    FreeRecordHandles(record);
    change(*table);
    table->StreamTo(record.payload);
    record.payloadLength = static_cast<UInt32>(GetHandleSize(record.payload));
    SetNthVisibleElement(row, record);
    // Loads the stored record into the editor's buffer, which would otherwise still hold the state
    // before the change.
    GetRecord(row);
    ShowTableSettings(record);
    RecordBatchIDs(row);
}

// Tells the column list which iterator and discriminator apply. The group and the summary are read
// along with them but not needed.
void FTableEditor::ShowTableSettings(DataListElement& record)
{
    SString iterator, discriminator, group, summary;
    ReadTableSettings(record, iterator, discriminator, group, summary);
    if (fListBox != nullptr)
        fListBox->SetIterationSettings(iterator, discriminator);
}

void FTableEditor::SetIterationAttribute(const SString& iterator)
{
    ChangeSelectedTable([&](SXMLElement& table) { table.AddAttribute(XMLAttr_TE_Iterator, iterator); });
}

void FTableEditor::SetDiscriminator(const SString& discriminator)
{
    ChangeSelectedTable([&](SXMLElement& table) { table.AddAttribute(XMLAttr_TE_Discriminator, discriminator); });
}

void FTableEditor::SetAdditionalTableInformation(SString& iterator, SString& discriminator, SString& group)
{
    // Sets all three in one change, so the record is rewritten and shown once and not three times.
    ChangeSelectedTable([&](SXMLElement& table) {
        table.AddAttribute(XMLAttr_TE_Iterator, iterator);
        table.AddAttribute(XMLAttr_TE_Discriminator, discriminator);
        // An empty group is left out.
        table.AddAttribute(XMLAttr_TE_Group, group, "");
    });
}

void FTableEditor::SetSummaryStats(SString& summary)
{
    ChangeSelectedTable([&](SXMLElement& table) {
        // Removes every old summary, so the table ends up with at most one. Each deletion lets
        // GetFirstElement find the next, until it returns null.
        while (SXMLElement* old = table.GetFirstElement(XMLElem_TE_SS_SummaryStatistics))
            table.DeleteElement(old);
        auto element = std::make_unique<SXMLElement>();
        // A blank text takes the summary off the table, as does one that cannot be parsed.
        if (!summary.IsBlank() && ParseTableXMLText(*element, summary))
            table.AddElement(element.release());
    });
}

// Gives the group to iterate over and the step n. A group name that is empty or unknown falls back
// to the current group; without a workspace the group is null, so callers must test it.
void FTableEditor::GetIterationByNthInfo(FGroup*& group, SInt32& n)
{
    SString iterator, discriminator, name, summary;
    GetAdditionalTableInformation(iterator, discriminator, name, summary);
    group = nullptr;
    if (fWorkspace != nullptr) {
        if (!name.IsEmpty())
            group = fWorkspace->GetGroupByName(name);
        if (group == nullptr)
            group = fWorkspace->GetCurrentGroup();
    }
    // The step stays 1 for other iterators. When iterating by number the discriminator is read as
    // a decimal: "25" gives 25, and text without a leading number gives 0.
    n = 1;
    if (iterator.IsEqual(SStringSt(kText_IterateByNth))) {
        n = static_cast<SInt32>(std::strtol(StdOfSString(discriminator).c_str(), nullptr, 10));
    }
}

// ---- drags of whole tables ---------------------------------------------------------------

void FTableEditor::AddDragInfo(SInt32 row, DragReference drag, ItemReference item)
{
    // The record list asks once for each selected row.
    if (row < 0 || row >= CountVisibleElements())
        return;
    // A table is dragged by reference: the record names the workspace, this editor and the row,
    // and the receiver fetches the XML at the drop through ResolveDraggedTable.
    DragInfoRec record;
    InitDragInfoRec(record);
    record.fKind = kTableScrapFlavor;
    SetDragWorkspace(record, fWorkspace);
    SetDragSender(record, this);
    // The option key is read as the drag item is made, not at the drop.
    record.fModifiers = OptionKeyDown() ? kOptionDragFlag : 0;
    record.fIndex = row;
    // The record names objects of this process: it never leaves it.
    AddDragItemFlavor(drag, item, kTableScrapFlavor, &record, sizeof record, flavorSenderOnly);
}

bool FTableEditor::ListItemIsAcceptable(DragReference drag, ItemReference item)
{
    // A list that is itself the source of the running drag refuses the item, so a table is not
    // copied onto its own list.
    SEditListView* list = EditorList();
    if (list != nullptr && list->IsDragging())
        return false;
    FlavorFlags flags = 0;
    // Asking for the flags is just the test for whether the item has a table flavor; their value
    // is not used.
    return GetFlavorFlags(drag, item, kTableScrapFlavor, &flags) == noErr;
}

FTableEditor* FTableEditor::ResolveDraggedTable(const DragInfoRec& record)
{
    // The ids name live objects of this process; anything else is skipped.
    auto* source = static_cast<FTableEditor*>(SLiveObjects::Find(record.fSender, SLiveObjects::kSender));
    // The sender must still exist and belong to the workspace that the drag record names. A null
    // result tells ListDragReceive to skip the item.
    if (source == nullptr || source->GetWorkspace() != GetDragWorkspace(record))
        return nullptr;
    // The row number dates from the start of the drag, so it is checked against the list as it is
    // now.
    if (record.fIndex < 0 || record.fIndex >= source->CountVisibleElements())
        return nullptr;
    return source;
}

// Adds a copy of each dragged table to this list and leaves the source as it is. An item that
// cannot be used is skipped and does not stop the others.
void FTableEditor::ListDragReceive(DragReference drag)
{
    if (!DragIsFromThisApplication(drag))
        return;
    UInt16 items = 0;
    CountDragItems(drag, &items);
    // The Drag Manager numbers items from 1, so the loop includes the last number.
    for (UInt32 i = 1; i <= items; ++i) {
        ItemReference item = 0;
        GetDragItemReferenceNumber(drag, i, &item);
        DragInfoRec record;
        Size size = sizeof record;
        // The size must be exactly that of the record before its bytes are copied into one.
        if (GetFlavorDataSize(drag, item, kTableScrapFlavor, &size) != noErr || size != sizeof record)
            continue;
        if (GetFlavorData(drag, item, kTableScrapFlavor, &record, &size, 0) != noErr)
            continue;
        FTableEditor* source = ResolveDraggedTable(record);
        if (source == nullptr)
            continue;
        std::unique_ptr<SXMLElement> scrap(source->GetTableAsXML(static_cast<SInt16>(record.fIndex)));
        if (scrap != nullptr)
            AddNewTableFromXML(scrap.get());
    }
    if (fEditorWindow != nullptr)
        fEditorWindow->Refresh();
}

// ---- drops on the column list -----------------------------------------------------------

void FTableEditor::SaveDropUndoSnapshot()
{
    // Saves the state of the whole workspace for undo, if that is switched on. It must run before
    // the drop changes a row, or undo would bring back the changed list.
    if (fWorkspace == nullptr || !TablePrefs(fWorkspace, QY_EnableGeneralUndo).QY_EnableGeneralUndo)
        return;
    const bool versioning = TablePrefs(fWorkspace, WS_FileVersioning).WS_FileVersioning;
    const std::string undoText = QyCopyLocalizedString("Undo Drag Sample", "UndoStrings");
    const std::string redoText = QyCopyLocalizedString("Redo Drag Sample", "UndoStrings");
    // Both strings are created here and so must be released here after the call. Creation can
    // fail, and CFRelease must not be given null, hence the tests below.
    CFStringRef undoName = CFStringCreateWithCString(nullptr, undoText.c_str(), kCFStringEncodingUTF8);
    CFStringRef redoName = CFStringCreateWithCString(nullptr, redoText.c_str(), kCFStringEncodingUTF8);
    fWorkspace->SaveWorkspaceToHandle(false, versioning, undoName, redoName, false);
    if (undoName != nullptr)
        CFRelease(undoName);
    if (redoName != nullptr)
        CFRelease(redoName);
}

// Handles a drop on the column list, which either moves its own columns or makes columns from
// dragged analysis nodes. The items are taken one by one, and insertion moves on with them so that
// they land in the order of the drag.
void FTableEditor::HandleDrop(void* dropRecord)
{
    auto* drop = static_cast<DropRowInfoRec*>(dropRecord);
    // Columns belong to a table, so a drop without a selected one is ignored.
    if (drop == nullptr || FirstSelectedRow() < 0 || fListBox == nullptr)
        return;
    DragReference drag = drop->drag;
    UInt16 items = 0;
    CountDragItems(drag, &items);
    if (items == 0)
        return;
    {
        ItemReference first = 0;
        GetDragItemReferenceNumber(drag, 1, &first);
        // The first item decides for the whole drag: dragged columns take no snapshot, other drags
        // do.
        if (fListBox->FindGoodNodeFlavor(drag, first) != kTableColumnDragFlavor)
            SaveDropUndoSnapshot();
    }

    const SInt32 rows = fColumnData != nullptr ? fColumnData->CountVisibleElements() : 0;
    SInt32 insertion = drop->dropRow;
    // Keeps the insertion point within 0 and the row count. With 5 rows, -1 means the top and
    // gives 0, while 9 or -3 gives 5, the end.
    if (insertion < 0 || insertion > rows)
        insertion = insertion == -1 ? 0 : rows;
    SInt32 movedFromAbove = 0;
    bool nodesDropped = false;
    for (UInt32 i = 1; i <= items; ++i) {
        ItemReference item = 0;
        GetDragItemReferenceNumber(drag, i, &item);
        const FlavorType flavor = fListBox->FindGoodNodeFlavor(drag, item);
        if (flavor == 0)
            continue;
        DragInfoRec record;
        Size size = sizeof record;
        if (GetFlavorDataSize(drag, item, flavor, &size) != noErr || size != sizeof record ||
            GetFlavorData(drag, item, flavor, &record, &size, 0) != noErr)
            continue;
        // Rows are about to shift, and an open edit would otherwise end up on another row.
        FinishColumnEditing();
        if (flavor == kTableColumnDragFlavor) {
            // Rows move only within this list.
            if (GetDragSender(record) != static_cast<SAbstractDragItem*>(fListBox) &&
                GetDragSender(record) != static_cast<void*>(fListBox))
                continue;
            const SInt32 count = fColumnData != nullptr ? fColumnData->CountVisibleElements() : 0;
            // The item's number is its row when the drag began; rows
            // moved down from above it have shifted it up since.
            const SInt32 from = static_cast<SInt32>(item) - movedFromAbove;
            // Rows may have gone since the drag began, so the corrected number is checked against
            // the present count.
            if (from < 0 || from >= count)
                continue;
            fListBox->MoveRow(from, std::min(insertion, count));
            // With the drop at 3, rows 0 and 1 go down: row 0 moves, the counter becomes 1, and
            // item 1 is then found at row 0. With the drop at 0, rows 2 and 3 go up: the counter
            // stays 0 and insertion runs from 0 to 1 to 2.
            if (from < insertion)
                ++movedFromAbove;
            else
                ++insertion;
            continue;
        }
        auto* node = dynamic_cast<FAnalysisNode*>(GetDragNode(record));
        // A dragged object that is not an analysis node gives no columns.
        if (node == nullptr)
            continue;
        nodesDropped = true;
        TreeIterator walk(node, false, true);
        STreeNode* each = nullptr;
        // The walk starts at the dropped node, and each analysis node it yields is inserted as a
        // column source.
        while (walk.Next(each)) {
            auto* analysis = dynamic_cast<FAnalysisNode*>(each);
            if (analysis == nullptr)
                continue;
            // A node may give more than one column.
            const SInt32 before = fColumnData != nullptr ? fColumnData->CountVisibleElements() : 0;
            fListBox->InsertNodeAt(analysis->Alias(0), static_cast<short>(insertion));
            // Moves on by the rows really added: at insertion 2, growth from 5 to 7 rows gives 4.
            // A node that adds no row leaves the insertion point where it is.
            insertion += (fColumnData != nullptr ? fColumnData->CountVisibleElements() : 0) - before;
        }
    }
    // Runs after the last item, whether or not any of them could be used, so the mark for the drop
    // position does not stay on screen.
    fListBox->CleanInsertionLine();
    if (nodesDropped && fWorkspace != nullptr)
        fWorkspace->ReleaseNodeLists();
}
