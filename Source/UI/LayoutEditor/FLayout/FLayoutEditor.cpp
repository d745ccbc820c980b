// The layout editor's windows, records, stored forms and tasks.
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"

#include "Platform/Framework/LArray.h"
#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LBevelButton.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UScreens.h"
#include "Platform/PowerPlant/URegistrar.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/PanesAndViews/SEditField.h"
#include "SClass/SRecListWindow/SEditListView.h"
#include "SClass/SRecListWindow/SRecListWindow.h"
#include "SClass/Strings/SXMLDamage.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Strings/SXMLWPElement.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Documents/LayoutEditor/FLayout/FChartItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FAnnotationItem.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutListBox.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutStream.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Documents/LayoutEditor/FLayout/FLEItemStatTable.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/SampleIDT.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/FWorkspaceXMLNames.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr SInt16 kOldLayoutsNotReadMessage = 88;
constexpr SInt32 kCorruptLayoutsCounter = 72;
constexpr float kCorruptLayoutsCount = 1000.0f;
const char* const kCorruptLayoutsText = "This workspace had one or more corrupted Layouts that were erased.";
// Bytes of a record beyond its name, layout data and milestone log: type,
// flags, the tab and the two size fields.
constexpr SInt32 kLayoutRecordOverhead = 13;

// The magnification menu of the editor window: items 1-10, item 11 fits.
constexpr float kMagnificationFactors[] = {4.0f, 2.0f, 1.5f, 1.0f, 0.75f, 0.6667f, 0.5f, 0.3333f, 0.25f, 0.125f};
// This table runs parallel to kMagnificationFactors: the entry at index item - 1 belongs to menu
// item "item" in both. ChangeMagnification searches here and applies the factor at the same index,
// so both must keep the same length and the same order from largest to smallest.
constexpr float kMagnificationPercents[] = {400.0f, 200.0f, 150.0f, 100.0f, 75.0f, 66.67f, 50.0f, 33.33f, 25.0f, 12.5f};
constexpr SInt16 kMagnificationLevels = 10;
constexpr SInt16 kMagnificationFitItem = 11;

// Reads four bytes, most significant first, whatever the alignment of p or the byte order of the
// machine. The bytes go through unsigned char because a plain char of 0x80 or more could be
// negative and spoil the upper bits. There is no length check here: the caller must know that four
// bytes exist.
UInt32 LeBig32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (UInt32(u[0]) << 24) | (UInt32(u[1]) << 16) | (UInt32(u[2]) << 8) | UInt32(u[3]);
}

UInt16 LeBig16(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<UInt16>((u[0] << 8) | u[1]);
}

// Writes the most significant byte first, the order LeBig32 reads: 118 goes out as 00 00 00 76.
void LeAppend32(std::string& out, UInt32 v)
{
    out += static_cast<char>(v >> 24);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

void LeAppend16(std::string& out, UInt16 v)
{
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

// A null handle gives -1 and an empty one 0. The stored form keeps that difference, so a record
// without a layout can be told from one whose layout has no bytes.
SInt32 LeHandleSize(Handle h)
{
    return h != nullptr ? static_cast<SInt32>(GetHandleSize(h)) : -1;
}

// Writes a length word and then the bytes. A null handle becomes the word FFFFFFFF with nothing
// after it, which UnpackRecord reads back as -1; an empty handle becomes a zero word.
void LeAppendHandle(std::string& out, Handle h)
{
    const SInt32 size = LeHandleSize(h);
    LeAppend32(out, static_cast<UInt32>(size));
    if (size > 0) out.append(*h, static_cast<size_t>(size));
}

// The caller owns the result. With size 0 nothing is copied, so bytes may be null, as when
// UnpackRecord makes an empty log. Running out of memory throws, so a returned handle can be used
// without a test.
Handle LeNewHandle(const char* bytes, SInt32 size)
{
    Handle h = NewHandle(size);
    ThrowIfMemFail_(h);
    if (size > 0) std::memcpy(*h, bytes, static_cast<size_t>(size));
    return h;
}

Handle LeCopyHandle(Handle h)
{
    if (h == nullptr) return nullptr;
    return LeNewHandle(*h, static_cast<SInt32>(GetHandleSize(h)));
}

// For a record that owns its handles. They are cleared after disposal, so a second call does
// nothing, but another copy of the same record still holds the old pointers. ReadFields therefore
// checks the rows before it calls this.
void LeFreeRecordHandles(DataListElement& record)
{
    if (record.payload != nullptr) DisposeHandle(record.payload);
    if (record.milestones != nullptr) DisposeHandle(record.milestones);
    record.payload = nullptr;
    record.milestones = nullptr;
    record.payloadLength = 0;
}

}  // namespace

// ---- creation ---------------------------------------------------------------------------------

FLayoutEditor::FLayoutEditor(LCommander* super, FWorkspace* workspace) : SLayoutEditor(super), fWorkspace(workspace) {}

FLayoutEditor::~FLayoutEditor()
{
    // The windows go after this object has become a plain document: their
    // page must not reach back to this editor then.
    if (FLayoutView* view = GetLayoutView()) {
        view->EditorDeleting();
        view->SetLayoutEditor(nullptr);
    }
    // A view given through SetLayoutView can be a different one from the window's page, which
    // GetLayoutView prefers. It is detached only while it still points here, so a view that has
    // since moved to another editor keeps its link.
    if (fLayoutView != nullptr && fLayoutView->GetLayoutEditor() == this) fLayoutView->SetLayoutEditor(nullptr);
    fWorkView.reset();
    // The rows own the handles; the buffer only borrowed them.
    fRecordBuffer.payload = nullptr;
    fRecordBuffer.milestones = nullptr;
}

void FLayoutEditor::FinishCreateSelf()
{
    // The windows are built when the person first asks for the editor; until
    // then the records and the stored placement are all there is.
    fWindowsWanted = true;
}

// Makes sure that both windows exist and tells whether they do. Once they are built a call costs
// one test, so Select and Show can call it each time. It returns false before FinishCreateSelf has
// run or while no creator for the list window class is registered.
bool FLayoutEditor::EnsureWindows()
{
    if (fEditorWindow != nullptr) return true;
    if (!fWindowsWanted || URegistrar::FindCreator(SRecListWindow::class_ID) == nullptr) return false;
    // A copy taken before anything is built, so that placing the new windows in the screen corners
    // cannot alter the placement restored afterwards.
    const SRecListPersistanceRec placement = fPlacement;
    // A list window left without its editor window is thrown away, because the base class is asked
    // for the pair again. The pointer is cleared so that the test after the build sees only a new
    // window.
    delete fWindow;
    fWindow = nullptr;
    SLayoutEditor::FinishCreateSelf(kLayoutListWindowID, kLayoutEditorWindowID, 1, kViewPane);
    if (fWindow == nullptr || fEditorWindow == nullptr) return false;
    BuildWindowContents();
    // A rectangle with no width means that no placement was stored. The editor window then goes
    // beside the workspace's window, and if there is none it stays in the corner chosen by
    // BuildWindowContents.
    if (placement.editorWindow.right > placement.editorWindow.left) {
        SetSRecListPersistanceRec(placement, false);
    } else if (fWorkspace != nullptr && fWorkspace->GetWindow() != nullptr) {
        fWorkspace->ShoulderToShoulder(fEditorWindow, false);
    }
    if (CountVisibleElements() > 0) ResetWindowInfo();
    return true;
}

void FLayoutEditor::BuildWindowContents()
{
    // EnsureWindows has already checked both window pointers, so they are used here without a
    // test. Panes are looked up by number and may be absent; apart from the asserted view, a
    // missing pane only means that its feature is left out.
    if (SEditListView* list = EditorList()) LinkTextFieldsToEditList(list);
    fWindow->SetConstrainedWidth(true);
    fEditorWindow->SetConstrainedWidth(false);
    FLayoutView* view = GetLayoutView();
    AssertMsg_(view != nullptr, "view");
    if (view != nullptr) view->SetLayoutEditor(this);
    // The editor window at the top right of the main screen less 24 pixels
    // all round, the list window at its bottom left.
    PlaceWindowsInScreenCorners(24, 24);
    fPlaceholderBox = dynamic_cast<LStdCheckBox*>(fEditorWindow->FindPaneByID(kPlaceholderPane));
    // No page has been loaded yet, so the preference is looked up without any layout's own
    // settings. WriteFields sets the box again from the page's preferences when a record is shown.
    if (fPlaceholderBox != nullptr)
        fPlaceholderBox->SetValue(PreferenceOrFactory(nullptr, LE_UsePlaceholders).LE_UsePlaceholders ? 1 : 0);
    if (view != nullptr) view->SetStatbox(dynamic_cast<LCaption*>(fEditorWindow->FindPaneByID(kStatusPane)));
    // Keys go to the page when the window comes to the front, not to the name field.
    if (view != nullptr && view->GetSuperCommander() == fEditorWindow) fEditorWindow->SetLatentSub(view);
    fEditorWindow->EnablePlaceholder(true);
    // A double click in the list sends the same code as the identifier of the 'Optn' control that
    // is listened to below.
    if (SEditListView* list = EditorList()) list->SetDblClickMsg('Optn');
    for (PaneIDT id : {kLayoutArea, kStatusPane})
        if (LPane* pane = fEditorWindow->FindPaneByID(id)) pane->Enable();
    fMagButton = dynamic_cast<LBevelButton*>(fEditorWindow->FindPaneByID(kMagnificationPane));
    // The window already passes on what the controls of its pages broadcast:
    // listening as well would obey every click twice.
    auto listenTo = [this](LControl* control) {
        // The test is made for each control, so one that already reports to the editor window does
        // not get this object as a second listener.
        if (control != nullptr && !control->HasListener(fEditorWindow)) control->AddListener(this);
    };
    if (fMagButton != nullptr) {
        listenTo(fMagButton);
        fMagButton->Enable();
        fMagButton->Show();
    }
    for (PaneIDT id : {kValuePopupPane, kPrevPane, kNextPane, PaneIDT('Optn'), PaneIDT('Btch'), PaneIDT('View'),
                       kPlaceholderPane, PaneIDT('Help')})
        listenTo(dynamic_cast<LControl*>(fEditorWindow->FindPaneByID(id)));
    // 75 percent selects menu item 5: searching up from the smallest, 75 is the first entry above
    // 75 - 1. 'SetM' also sets the page's magnification, so button and page start out in
    // agreement. The parameter must be an SInt32 for this command.
    SInt32 percent = 75;
    ChangeMagnification('SetM', &percent);
    SetPageBreaks(2);
    // A name given before the windows existed was kept in fWindowTitle and reaches the window only
    // here.
    if (!fWindowTitle.IsEmpty()) fEditorWindow->SetDescriptor(fWindowTitle.PStr());
    if (gPrefsMgr != nullptr) gPrefsMgr->AddListener(this);
}

void FLayoutEditor::Select()
{
    // When the windows cannot be built the request is dropped, and the base class is not asked to
    // select a window that does not exist.
    if (EnsureWindows()) SRecListDocument::Select();
}

void FLayoutEditor::Show()
{
    if (EnsureWindows()) SRecListDocument::Show();
}

StringPtr FLayoutEditor::GetDescriptor(Str255 outDescriptor) const
{
    SString text;
    if (fWorkspace != nullptr) fWorkspace->GetDescriptor(text);
    text.Append(" - Layout Editor");
    // The result is a Pascal string with its length in byte 0, so 255 characters are the limit.
    // The cut comes after the suffix is added, so with a very long workspace name it is the end of
    // the suffix that goes.
    if (text.Length() > 255) text.Truncate(255);
    outDescriptor[0] = static_cast<unsigned char>(text.Length());
    std::memcpy(outDescriptor + 1, text.Data(), static_cast<size_t>(text.Length()));
    return outDescriptor;
}

void FLayoutEditor::SetWindowName(const SString& name)
{
    SLayoutEditor::SetWindowName(name);
    if (fEditorWindow != nullptr) fEditorWindow->SetDescriptor(fWindowTitle.PStr());
}

FLayoutView* FLayoutEditor::GetLayoutView() const
{
    // The window's page wins over a view set through SetLayoutView. Before the windows are built
    // the second is returned, and it can be null, so callers must test the result.
    if (fEditorWindow != nullptr)
        if (auto* view = dynamic_cast<FLayoutView*>(fEditorWindow->FindPaneByID(kViewPane))) return view;
    return fLayoutView;
}

void FLayoutEditor::SetLayoutView(FLayoutView* view)
{
    fLayoutView = view;
    if (view != nullptr) view->SetLayoutEditor(this);
}

FLayoutView* FLayoutEditor::WorkView()
{
    // Only a page that knows this editor finds the workspace that graph
    // items are read for; the window's page does not while it is built.
    if (FLayoutView* view = GetLayoutView(); view != nullptr && view->GetLayoutEditor() == this) return view;
    // This page is made on first need and kept until the editor goes, so layouts can be parsed and
    // read from XML without any window. WorkView therefore does not return null, unlike
    // GetLayoutView.
    if (!fWorkView) {
        fWorkView = std::make_unique<FLayoutView>();
        fWorkView->SetLayoutEditor(this);
    }
    return fWorkView.get();
}

GenericPreferences& FLayoutEditor::LayoutPreferences()
{
    // The search goes from the page's own preferences to the workspace's; PrefObj then has its say
    // on the result, even when it is null. If that still gives nothing, an object owned by this
    // editor serves, so the caller always gets a usable reference.
    FLayoutView* view = GetLayoutView();
    GenericPreferences* prefs = view != nullptr ? view->GetPreferences() : nullptr;
    if (prefs == nullptr && fWorkspace != nullptr) prefs = fWorkspace->WorkspacePreferences();
    prefs = PrefObj(prefs);
    if (prefs == nullptr) {
        if (!fOwnPreferences) fOwnPreferences = std::make_unique<GenericPreferences>();
        prefs = fOwnPreferences.get();
    }
    return *prefs;
}

LView* FLayoutEditor::GetScrollView() { return GetLayoutView(); }

// ---- records ----------------------------------------------------------------------------------

void FLayoutEditor::SetDirty(bool dirty)
{
    // Only a change of state goes further. Either direction marks the workspace as modified, even
    // going back to clean, so code that must restore the mark quietly calls
    // SRecListDocument::SetDirty instead, as the StKeepEditMarks destructor does.
    if (dirty == IsDirty()) return;
    SRecListDocument::SetDirty(dirty);
    if (fWorkspace != nullptr) fWorkspace->SetModified(true);
}

SInt32 FLayoutEditor::UpdateRecord(bool clearAfter)
{
    // Without an editor window nothing can be pending.
    if (fEditorWindow == nullptr) return -1;
    return SLayoutEditor::UpdateRecord(clearAfter);
}

void FLayoutEditor::ReportCorruptLayouts()
{
    // The usage counter is raised on every call, but the person is told only once per editor. A
    // list with several bad parts, found by SetData and again by UnpackRecord, thus brings up one
    // notice.
    TaskApplicationService::Get().AddUsage(kCorruptLayoutsCounter, kCorruptLayoutsCount);
    if (fCorruptReported != 0) return;
    fCorruptReported = 1;
    Notify(kCorruptLayoutsText);
}

void FLayoutEditor::SetData(Handle data)
{
    if (data == nullptr || *data == nullptr || GetHandleSize(data) == 0) return;
    const Size size = GetHandleSize(data);
    // The length word does not count its own four bytes: a handle of 100 bytes must carry 96. The
    // sum is unsigned, and a word near the top of the range wraps to 0 to 3, which cannot equal a
    // size of at least 4.
    if (size >= 4 && LeBig32(*data) + 4 == static_cast<UInt32>(size)) {
        SLayoutEditor::SetData(data);
        return;
    }
    // A list whose length word disagrees with its size: read as far as the
    // handle goes.
    ReportCorruptLayouts();
    // With fewer than four bytes there is no length word to correct, so the records stay as they
    // were.
    if (size < 4) return;
    // The correction is made in a copy, because the caller still owns data and its bytes must not
    // change. A handle of 50 bytes gets the length word 46, whatever it said before.
    Handle fixed = LeCopyHandle(data);
    const UInt32 rest = static_cast<UInt32>(size - 4);
    (*fixed)[0] = static_cast<char>(rest >> 24);
    (*fixed)[1] = static_cast<char>(rest >> 16);
    (*fixed)[2] = static_cast<char>(rest >> 8);
    (*fixed)[3] = static_cast<char>(rest);
    // The copy is needed only during the call. It is freed whether the reading succeeds or throws,
    // and the exception goes on to the caller.
    try {
        SLayoutEditor::SetData(fixed);
    } catch (...) {
        DisposeHandle(fixed);
        throw;
    }
    DisposeHandle(fixed);
}

void FLayoutEditor::PackRecord(Handle data)
{
    // A record is a length word, type, flags, the name ended by a tab, then layout and log, each
    // behind its own length word. The first word leaves out its own four bytes: a name of 5
    // letters, a layout of 100 bytes and no log give 5 + 100 + 0 + 13 = 118, and 122 bytes are
    // appended.
    const SInt32 nameLength = fRecordBuffer.name[0];
    const SInt32 layoutSize = std::max<SInt32>(0, LeHandleSize(fRecordBuffer.payload));
    const SInt32 logSize = std::max<SInt32>(0, LeHandleSize(fRecordBuffer.milestones));
    std::string bytes;
    bytes.reserve(static_cast<size_t>(4 + nameLength + layoutSize + logSize + kLayoutRecordOverhead));
    LeAppend32(bytes, static_cast<UInt32>(nameLength + layoutSize + logSize + kLayoutRecordOverhead));
    LeAppend16(bytes, static_cast<UInt16>(fRecordBuffer.kind));
    LeAppend16(bytes, fRecordBuffer.flags);
    // Names are kept as Mac Roman bytes; a tab would end the name early.
    for (SInt32 i = 1; i <= nameLength; ++i) {
        const char c = static_cast<char>(fRecordBuffer.name[i]);
        // One byte is replaced by one byte, so the record length written above stays right.
        bytes += c == '\t' ? ' ' : c;
    }
    bytes += '\t';
    LeAppendHandle(bytes, fRecordBuffer.payload);
    LeAppendHandle(bytes, fRecordBuffer.milestones);
    // The record goes behind whatever the handle already holds. *data is read again only after the
    // resize, because SetHandleSize may move the block.
    const Size old = GetHandleSize(data);
    SetHandleSize(data, old + static_cast<Size>(bytes.size()));
    ThrowIfMemError_();
    std::memcpy(*data + old, bytes.data(), bytes.size());
}

SInt32 FLayoutEditor::UnpackRecord(char* data, SInt32 size)
{
    InitRecord();
    // size: the bytes after the record's length field up to the end of the
    // list. A bad record stops the reading (0 consumed): the rest of the
    // list cannot be found.
    auto bad = [&]() -> SInt32 {
        LeFreeRecordHandles(fRecordBuffer);
        InitRecord();
        ReportCorruptLayouts();
        return 0;
    };
    // From here on each length is checked against what is left before it is used. The smallest
    // record has 9 bytes after its length word: type, flags, the tab of an empty name and a layout
    // length, or 2 + 2 + 1 + 4. The comparison with size is unsigned, so a length with its top bit
    // set is refused too.
    if (data == nullptr || size <= 8) return bad();
    const UInt32 recordLength = LeBig32(data);
    if (recordLength > static_cast<UInt32>(size) || recordLength < 9) return bad();
    const char* body = data + 4;
    const SInt32 end = static_cast<SInt32>(recordLength);
    fRecordBuffer.kind = static_cast<SInt16>(LeBig16(body));
    fRecordBuffer.flags = LeBig16(body + 2);
    SInt32 p = 4;
    // The search stops at the end of this record, so a missing tab cannot turn the start of the
    // next record into part of the name.
    const char* tab = static_cast<const char*>(std::memchr(body + p, '\t', static_cast<size_t>(end - p)));
    if (tab == nullptr) return bad();
    const SInt32 nameLength = static_cast<SInt32>(tab - (body + p));
    SInt32 keep = nameLength;
    // A name over the limit is cut at its first space when one lies within the limit, otherwise at
    // the limit itself. A long name that begins "Final report for" is kept as "Final". Only the
    // kept text shrinks: the reading position still moves past the whole stored name and its tab.
    if (nameLength > kLayoutNameMax) {
        const char* space = static_cast<const char*>(std::memchr(body + p, ' ', kLayoutNameMax));
        keep = space != nullptr ? static_cast<SInt32>(space - (body + p)) : kLayoutNameMax;
    }
    SString name;
    name.Assign(body + p, keep);
    SetListElementName(fRecordBuffer, name);
    p += nameLength + 1;
    if (p + 4 > end) return bad();
    const SInt32 layoutSize = static_cast<SInt32>(LeBig32(body + p));
    p += 4;
    // -1 stands for a record without layout data.
    if (layoutSize < -1 || layoutSize > end - p) return bad();
    if (layoutSize >= 0) {
        fRecordBuffer.payload = LeNewHandle(body + p, layoutSize);
        fRecordBuffer.payloadLength = static_cast<UInt32>(layoutSize);
        p += layoutSize;
    }
    // A record may end right after its layout data, and then it has no log.
    if (p < end) {
        // A remainder too short for a length word counts as no log. A log length that does not fit
        // gives an empty log instead of rejecting the record, so the layout already read is kept.
        SInt32 logSize = p + 4 <= end ? static_cast<SInt32>(LeBig32(body + p)) : -1;
        p += 4;
        // -1: written without a log.
        if (logSize >= 0 && logSize <= end - p)
            fRecordBuffer.milestones = LeNewHandle(body + p, logSize);
        else if (logSize != -1)
            fRecordBuffer.milestones = LeNewHandle(nullptr, 0);
    }
    // The count consumed comes from the stated record length, not from the reading position, so
    // bytes left over after the log are skipped and the next record is found. A length of 118
    // gives 122, just what PackRecord appended.
    return end + 4;
}

void FLayoutEditor::AddRecord(bool isNew, SInt16 kind)
{
    LayoutInfoRec info{};
    // A duplicate keeps the settings of the layout it copies.
    DataListElement source{};
    // The selection and its settings are read before the base class adds the row, while the
    // selected row is still the layout being copied. source only borrows that row's handles and
    // must not free them.
    const SInt32 row = FirstSelectedRow();
    if (!isNew && row >= 0) GetRecord(row, source);
    if (source.payload != nullptr)
        FLayoutStream::LayoutInfoPeek(source.payload, info);
    else
        GetWorkspaceDefaultLayoutInfo(info);
    SLayoutEditor::AddRecord(isNew, kind);
    if (FLayoutView* view = GetLayoutView()) {
        // A new layout follows the workspace's preferences, not those the
        // page shown before had of its own; a duplicate keeps its copy's.
        if (isNew && view->GetPreferences() != nullptr) view->GetPreferences()->UndefineAllPreferences();
        view->SetLayoutInfo(info);
    }
    AttributeChanged();
}

void FLayoutEditor::GetWorkspaceDefaultLayoutInfo(LayoutInfoRec& info)
{
    // The workspace's preferences come first, then the application's, then the built-in defaults,
    // so info is filled in every case.
    GenericPreferences* prefs = fWorkspace != nullptr ? fWorkspace->WorkspacePreferences() : nullptr;
    if (prefs == nullptr) prefs = gPrefsMgr;
    if (prefs != nullptr)
        prefs->GetDefaultLayoutInfo(info);
    else
        QyntelPrefsObject::DefaultLayoutInfo(info);
}

void FLayoutEditor::InitializeRecord()
{
    LayoutInfoRec info{};
    LayoutPreferences().GetDefaultLayoutInfo(info);
    // The settings are written over those inside the stored layout, through the handle the buffer
    // already has. A record without a layout has nowhere to keep them and passes unchanged.
    if (fRecordBuffer.payload != nullptr) FLayoutStream::OverwriteInfoRec(fRecordBuffer.payload, &info);
    ResetIterationValue();
}

void FLayoutEditor::DeleteRecord(SInt32 row)
{
    SLayoutEditor::DeleteRecord(row);
    if (fEditorWindow != nullptr && fEditorWindow->FindPaneByID(kPlaceholderPaneNumber) != nullptr) {
        fEditorWindow->Refresh();
        if (FLayoutView* view = GetLayoutView()) {
            SString none;
            view->SelectionChanged(none);
        }
    }
}

SEditField* FLayoutEditor::NameField() const
{
    // Null until the windows are built, and null if the pane is of another class, so callers test
    // it.
    return fEditorWindow != nullptr ? dynamic_cast<SEditField*>(fEditorWindow->FindPaneByID(kNameFieldPane)) : nullptr;
}

void FLayoutEditor::ReadFields()
{
    // Brings the name field and the page into fRecordBuffer. Without a window the buffer stays as
    // it is. The name must be set first, because the later steps look up rows by it to learn who
    // holds the old handles.
    if (fEditorWindow == nullptr) return;
    SEditField* field = NameField();
    AssertMsg_(field != nullptr, "pane");
    fRecordBuffer.kind = kLayoutRecordType;
    fRecordBuffer.flags = 0;
    if (field != nullptr) {
        SString name;
        field->GetDescriptor(name);
        if (name.Length() > kLayoutNameMax) name.Truncate(kLayoutNameMax);
        SetListElementName(fRecordBuffer, name);
    }
    FLayoutView* view = GetLayoutView();
    // A page that did not load is never written back: the record keeps
    // what was stored.
    if (view == nullptr) return;
    if (view->IsPageUnreadable()) {
        // The buffer is cleared after every update, so the stored bytes are
        // taken again from the row shown: its own handles when it is found
        // under its name, copies for a duplicate under a new one.
        if (fRecordBuffer.payload != nullptr) return;
        bool found = false;
        const SInt32 byName = Find(fRecordBuffer.name, found);
        const SInt32 row = found ? byName : FirstSelectedRow();
        if (row < 0) return;
        DataListElement stored{};
        GetRecord(row, stored);
        if (found) {
            fRecordBuffer.payload = stored.payload;
            fRecordBuffer.milestones = stored.milestones;
        } else {
            fRecordBuffer.payload = LeCopyHandle(stored.payload);
            fRecordBuffer.milestones = LeCopyHandle(stored.milestones);
        }
        fRecordBuffer.payloadLength = stored.payloadLength;
        return;
    }
    // The page writes its log into this handle while it gives its data, so it must exist
    // beforehand. Until both are handed to the buffer they belong to this method, and each early
    // way out disposes of the log.
    Handle log = NewHandle(0);
    ThrowIfMemFail_(log);
    Handle page = nullptr;
    try {
        page = view->GetData(log);
    } catch (...) {
        DisposeHandle(log);
        throw;
    }
    if (page == nullptr) {
        // No page to take (the view has no editor yet): keep the record's.
        DisposeHandle(log);
        return;
    }
    // The buffer shares its handles with the row it was loaded from. When the
    // page is stored under another row's name, that row still holds them.
    bool found = false;
    // If the page of layout "A" is stored under the existing name "B", target is B's row while the
    // buffer still shares A's handles. Freeing them would leave row A pointing at released memory,
    // so the loop looks through the rows other than the target.
    const SInt32 target = Find(fRecordBuffer.name, found);
    bool heldElsewhere = false;
    for (SInt32 row = 0, n = CountVisibleElements(); row < n && !heldElsewhere; ++row) {
        if (found && row == target) continue;
        DataListElement other{};
        GetRecord(row, other);
        heldElsewhere = (fRecordBuffer.payload != nullptr && other.payload == fRecordBuffer.payload) ||
                        (fRecordBuffer.milestones != nullptr && other.milestones == fRecordBuffer.milestones);
    }
    if (heldElsewhere) {
        // The buffer lets go of the handles without disposing of them, since the other row remains
        // their owner.
        fRecordBuffer.payload = nullptr;
        fRecordBuffer.milestones = nullptr;
    }
    // The row itself must not keep the handles freed here: a page resized
    // reads its fields back without storing them, and the row would hold
    // freed memory until the next update.
    DataListElement own{};
    if (found) GetRecord(target, own);
    // These comparisons need the old handle values, so they must come before LeFreeRecordHandles
    // clears the buffer. If the handles were held elsewhere the buffer is already null and both
    // answers are false.
    const bool ownPayload = found && fRecordBuffer.payload != nullptr && own.payload == fRecordBuffer.payload;
    const bool ownLog = found && fRecordBuffer.milestones != nullptr && own.milestones == fRecordBuffer.milestones;
    LeFreeRecordHandles(fRecordBuffer);
    fRecordBuffer.milestones = log;
    fRecordBuffer.payload = page;
    fRecordBuffer.payloadLength = static_cast<UInt32>(GetHandleSize(page));
    if (ownPayload || ownLog) {
        // Only the handles the row shared with the buffer are replaced. A payload or log that
        // belonged to the row alone stays in place.
        if (ownPayload) {
            own.payload = page;
            own.payloadLength = fRecordBuffer.payloadLength;
        }
        if (ownLog) own.milestones = log;
        SetNthVisibleElement(target, own);
    }
}

void FLayoutEditor::WriteFields(bool clear)
{
    // Filling the field and the page goes through the same setters as an edit. The guard notes the
    // dirty and modified marks now and puts them back when the method ends, so merely showing a
    // layout does not count as a change.
    StKeepEditMarks showingOnly(this);
    FLayoutView* view = GetLayoutView();
    SEditField* field = NameField();
    if (clear) {
        if (view != nullptr) {
            view->DeleteAllDrawObjects();
            view->SetData(nullptr);
        }
        if (field != nullptr) field->SetDescriptor(SString("").PStr());
    } else {
        if (field != nullptr) field->SetDescriptor(fRecordBuffer.name);
        if (view != nullptr) view->SetData(fRecordBuffer.payload);
    }
    if (fPlaceholderBox != nullptr && view != nullptr)
        fPlaceholderBox->SetValue(PreferenceOrFactory(view->GetPreferences(), LE_UsePlaceholders).LE_UsePlaceholders ? 1
                                                                                                                 : 0);
    // This comes last because the image size depends on the page that was just loaded or emptied.
    if (view != nullptr) view->AdjustImageSize();
}

void FLayoutEditor::LinkTextFieldsToEditList(SEditListView* list)
{
    SEditField* field = NameField();
    AssertMsg_(field != nullptr, "pane");
    if (field != nullptr && list != nullptr) list->SetAlias(field);
}

void FLayoutEditor::ClearUndoBuffer()
{
    if (FLayoutView* view = GetLayoutView()) view->ClearUndoBuffer();
}

void FLayoutEditor::CurrentRecordName(SString& name)
{
    name.Assign("");
    const SInt32 row = FirstSelectedRow();
    if (row < 0) return;
    // This loads the row into fRecordBuffer and replaces what was there, so a caller with edits
    // still in the buffer must save them first. With no row selected the name stays empty and the
    // buffer is untouched.
    GetRecord(row);
    name.Assign(fRecordBuffer.name);
}

// ---- binary workspace section -----------------------------------------------------------------

void FLayoutEditor::Write(SCommonStreamIO& stream)
{
    WriteRecordBlock(stream, "SLayout Editor.");
}

void FLayoutEditor::Read(SCommonStreamIO& stream)
{
    SAnimationCursor progress(0, 0, 0, kReadingLayoutDefinitionsTitle);
    Handle data = nullptr;
    // The block is read before its version is looked at, so the stream stands behind it even when
    // the layouts are too old to use.
    stream.ReadHandle(data);
    // A stream of unknown version (-1) is of the current one.
    const SInt32 version = stream.GetVersion();
    // data belongs to this method throughout. UnpackRecord copies what it keeps into new handles,
    // so the block can be released after reading as well as after an exception.
    try {
        if (version >= 0 && version < kFirstReadableLayoutVersion)
            Notify(kOldLayoutsNotReadMessage, nullptr);
        else
            SetData(data);
    } catch (...) {
        if (data != nullptr) DisposeHandle(data);
        throw;
    }
    if (data != nullptr) DisposeHandle(data);
}

// ---- XML --------------------------------------------------------------------------------------

SXMLElement* FLayoutEditor::StreamToXML()
{
    // Edits still on the page are stored first, or the XML would hold the previous state of the
    // layout shown. The saver is needed because writing each row loads it into fRecordBuffer.
    UpdateRecord(false);
    StCurRecordSaver saver(this);
    auto element = std::make_unique<SXMLElement>(SStringSt(XMLElem_WS_LayoutEditor), 1 + GetNRecords());
    element->AddElement(new SXMLWPElement(this));
    for (SInt32 row = 0, n = CountVisibleElements(); row < n; ++row) element->AddElement(GetSingleLayoutAsXML(row));
    return element.release();
}

bool FLayoutEditor::StreamFromXML(SXMLElement* element, const SXMLReadContext& context)
{
    if (element == nullptr) return false;
    Rect editorWindow{0, 0, 0, 0};
    bool open = false;
    // The position is read first but applied only after the layouts have been added.
    const bool placed = ReadXMLWindowPosition(element, editorWindow, open);
    SXMLElement* layout = nullptr;
    while (element->GetNextUnreadElement(XMLElem_LE_Layout, layout) != nullptr) {
        try {
            // Each layout is read within its own try block, so a damaged one can be dropped and
            // the loop goes on with the next. An exception that MayDropAsDamaged refuses still
            // ends the whole read.
            MakeRecordFromXML(layout, context);
        } catch (const LException& e) {
            // One damaged layout goes; the others stay.
            if (!MayDropAsDamaged(e)) throw;
            DropDamagedElement(*layout, XMLAttr_LE_Name, SString());
        }
    }
    if (placed) ApplyXMLWindowPosition(editorWindow, open);
    return true;
}

SXMLElement* FLayoutEditor::GetSingleLayoutAsXML(SInt32 row)
{
    // Loads the row into fRecordBuffer, so pending edits must already be stored, as both callers
    // do with UpdateRecord. The element returned belongs to the caller.
    GetRecord(row);
    auto element = std::make_unique<SXMLElement>(SStringSt(XMLElem_LE_Layout), 4);
    element->AddAttribute(XMLAttr_LE_Name, SString(fRecordBuffer.name));
    SInt32 type = fRecordBuffer.kind;
    SInt32 flags = fRecordBuffer.flags;
    // The defaults given here must stay the same as those MakeRecordFromXML falls back on when the
    // attributes are absent.
    element->Add(XMLAttr_LE_Type, type, kLayoutXMLDefaultType);
    element->Add(XMLAttr_LE_Flags, flags, 0);
    if (fRecordBuffer.payload != nullptr && GetHandleSize(fRecordBuffer.payload) > 0) {
        // A layout that does not parse goes out by its name alone, so that
        // the rest of the document or copy is still written; the record keeps
        // its stored bytes for the binary form.
        if (std::unique_ptr<FLayoutStream> stream = ParseStoredLayout(fRecordBuffer.payload))
            stream->StreamToXML(element.get());
    }
    return element.release();
}

SInt32 FLayoutEditor::MakeRecordFromXML(SXMLElement* layout, const SXMLReadContext& context)
{
    if (layout == nullptr) return -1;
    layout->ConvertAttributes();
    SString name;
    layout->GetAttributeValue(XMLAttr_LE_Name, name);
    SInt32 type = kLayoutXMLDefaultType;
    SInt32 flags = 0;
    GetWholeNumber(layout, XMLAttr_LE_Type, type, kLayoutXMLDefaultType);
    GetWholeNumber(layout, XMLAttr_LE_Flags, flags, 0);
    Handle page = nullptr;
    {
        // The stream builds the stored form, and DetachDataHandle takes the handle away from it
        // before the stream goes out of scope. From then on page belongs to the new record.
        FLayoutStream stream(LayoutPreferences(), fWorkspace);
        stream.StreamFromXML(layout, WorkView(), context);
        page = stream.DetachDataHandle();
    }
    DataListElement record;
    InitRecordBuffer(record);
    record.kind = static_cast<SInt16>(type);
    record.flags = static_cast<UInt16>(flags);
    record.payload = page;
    record.payloadLength = page != nullptr ? static_cast<UInt32>(GetHandleSize(page)) : 0;
    // Names are cut to the record's field before they are made unique: rows
    // are found by name, and two long names cut afterwards would become one.
    const SString full(name);
    SInt32 keep = kLayoutNameMax, row = 0;
    for (;;) {
        // Each round starts again from the full name, because EnsureUnique may have lengthened the
        // last try. If the unique name comes out two characters over the limit, keep drops by two
        // and the shorter name is tried. The row is asked for anew each time, since it goes with
        // the name.
        name = full;
        if (name.Length() > keep) name.Truncate(keep);
        row = EnsureUnique(name, true);
        if (name.Length() <= kLayoutNameMax || keep <= 1) break;
        keep -= name.Length() - kLayoutNameMax;
        // The floor of one character makes the loop end even when the addition takes up nearly the
        // whole field.
        if (keep < 1) keep = 1;
    }
    if (name.Length() > kLayoutNameMax) name.Truncate(kLayoutNameMax);
    SetListElementName(record, name);
    InsertRecord(row, record);
    layout->SetAllRead();
    return row;
}

SXMLElement* FLayoutEditor::GetLayoutAsXML(SInt16 row)
{
    UpdateRecord(false);
    auto scrap = std::make_unique<SXMLElement>(SStringSt(XMLElem_LE_LayoutAsScrap), 2);
    scrap->AddElement(GetSingleLayoutAsXML(row));
    // The samples the layout refers to travel with it, so that AddNewLayoutFromXML can match the
    // identifiers in its items to those of the receiving workspace.
    SampleIDTArray ids;
    AddReferencedSamples(row, ids);
    if (fWorkspace != nullptr && fWorkspace->GetSampleMgr() != nullptr)
        scrap->AddElement(fWorkspace->GetSampleMgr()->GetListAsXML(ids));
    scrap->ConvertAttributes();
    return scrap.release();
}

void FLayoutEditor::AddNewLayoutFromXML(SXMLElement* scrap)
{
    if (scrap == nullptr) return;
    UpdateRecord(false);
    StCurRecordSaver saver(this);
    SXMLElement* layout = scrap->GetFirstElement(XMLElem_LE_Layout);
    if (layout == nullptr) return;
    SInt32 row = MakeRecordFromXML(layout);
    if (row < 0) return;
    ClearSelected(row);
    // The two arrays belong together: AddXMLList fills them with the identifiers of the copy and
    // those used here. Without a sample list both stay empty, and the items are still passed
    // through the same rewriting.
    SampleIDTArray oldIDs;
    SampleIDTArray newIDs;
    if (SXMLElement* list = scrap->GetFirstElement(XMLElem_WS_SampleList);
        list != nullptr && fWorkspace != nullptr && fWorkspace->GetSampleMgr() != nullptr)
        fWorkspace->GetSampleMgr()->AddXMLList(list, oldIDs, newIDs);
    DataListElement record;
    GetRecord(row, record);
    if (record.payload == nullptr) return;
    // The items name samples as the other workspace knew them.
    Handle remapped = nullptr;
    {
        // The source reads a copy, so the row's own bytes stay whole until the new layout is
        // complete. If reading an item throws, the row keeps what MakeRecordFromXML stored.
        FLayoutStream source(LeCopyHandle(record.payload), WorkView(), fWorkspace, 0, 0);
        LayoutInfoRec info{};
        source.GetLayoutInfo(info);
        // The target starts with the settings read from the source, because the loop below carries
        // over only the items.
        FLayoutStream target(LayoutPreferences(), info, fWorkspace);
        ObDraw* item = nullptr;
        while (source.NextItem(item)) {
            item->RemapSampleIDs(oldIDs, newIDs);
            item->PutSelf(&target, nullptr);
        }
        remapped = target.DetachDataHandle();
    }
    // record shares these handles with the row, which points at freed memory until ReplaceRecord
    // has run. Nothing may read the row between the two.
    LeFreeRecordHandles(record);
    record.payload = remapped;
    record.payloadLength = static_cast<UInt32>(GetHandleSize(remapped));
    ReplaceRecord(row, record);
    SetDirty(true);
}

void FLayoutEditor::AddReferencedSamples(SampleIDTArray& ids)
{
    for (SInt32 row = 0, n = CountVisibleElements(); row < n; ++row) AddReferencedSamples(static_cast<SInt16>(row), ids);
}

void FLayoutEditor::AddReferencedSamples(SInt16 row, SampleIDTArray& ids)
{
    DataListElement record;
    GetRecord(row, record);
    // A record without layout bytes refers to no samples, and there is nothing to parse.
    if (record.payload == nullptr || GetHandleSize(record.payload) == 0) return;
    // A layout that does not load refers to nothing that can be known.
    std::unique_ptr<FLayoutStream> stream = ParseStoredLayout(record.payload);
    ObDraw* item = nullptr;
    while (stream && stream->NextItem(item)) item->AddReferencedSamples(ids);
}

std::unique_ptr<FLayoutStream> FLayoutEditor::ParseStoredLayout(Handle payload)
{
    // The stream takes over the handle it is given, so it gets a copy and the record keeps its own
    // bytes. Only an LException is turned into a null result; callers must test for it. Other
    // exceptions pass through.
    Handle copy = LeCopyHandle(payload);
    try {
        return std::make_unique<FLayoutStream>(copy, WorkView(), fWorkspace, 0, 0);
    } catch (const LException&) {
        // A failed parse leaves the copy with us.
        if (copy != nullptr) DisposeHandle(copy);
        return nullptr;
    }
}

// ---- layout records by name -------------------------------------------------------------------

bool FLayoutEditor::GetState(const SString& name, LayoutInfoRec& info)
{
    bool found = false;
    const SInt32 row = Find(name, found);
    // For an unknown name info is left as the caller had it.
    if (!found) return false;
    DataListElement record;
    GetRecord(row, record);
    FLayoutStream::LayoutInfoPeek(record.payload, info);
    return true;
}

void FLayoutEditor::SetState(const SString& name, LayoutInfoRec& info)
{
    {
        StCurRecordSaver saver(this);
        bool found = false;
        const SInt32 row = Find(name, found);
        if (found) {
            DataListElement record;
            GetRecord(row, record);
            // record is a copy of the row but shares its payload handle, so writing into it
            // changes the stored layout directly and no ReplaceRecord is needed.
            if (record.payload != nullptr) FLayoutStream::OverwriteInfoRec(record.payload, &info);
            SEditField* field = NameField();
            SString shown;
            if (field != nullptr) field->GetDescriptor(shown);
            // The page is changed only when the name field shows this layout. Otherwise the
            // settings would land on the page of a different one.
            if (field != nullptr && shown.IsEqual(name)) {
                FLayoutView* view = GetLayoutView();
                AssertMsg_(view != nullptr, "view");
                if (view != nullptr) {
                    view->SetLayoutInfo(info);
                    view->Refresh();
                }
            }
        }
    }
    // This runs whether or not a layout of that name exists, so the values chosen last are
    // remembered either way. The saver's scope has ended by then.
    LayoutPreferences().SetLayoutPrefs(static_cast<SInt32>(info.reportType), info.batchPanelsPerPage,
                                       info.defaultColumns, info.printColumns);
}

void FLayoutEditor::SetState(const SString& name, LayoutInfoRec& info, bool makeDefault)
{
    // The defaults are stored on three levels, layout, workspace and application, because
    // GetWorkspaceDefaultLayoutInfo and InitializeRecord begin their search at different ones. The
    // layout itself is then changed in the same way as without makeDefault.
    if (makeDefault) {
        LayoutPreferences().SetDefaultLayoutInfo(info);
        if (fWorkspace != nullptr && fWorkspace->WorkspacePreferences() != nullptr)
            fWorkspace->WorkspacePreferences()->SetDefaultLayoutInfo(info);
        if (gPrefsMgr != nullptr) gPrefsMgr->SetDefaultLayoutInfo(info);
    }
    SetState(name, info);
}

// ---- items for chart items --------------------------------------------------------------------

namespace {

// The top-left of a chart item's stored position on the magnified page.
Point LeScaledTopLeft(const Rect& position, float magnification)
{
    // The casts drop the fraction: a top of 101 at magnification 0.75 is 75.75 and becomes 75. The
    // result must fit 16 bits, the size of a QuickDraw coordinate.
    return Point{static_cast<SInt16>(position.top * magnification), static_cast<SInt16>(position.left * magnification)};
}

}  // namespace

// None of the three is added to the page: the chart item does that.
FLegendItem* FLayoutEditor::CreateOverlayLegend(FChartItem* item)
{
    AssertMsg_(item != nullptr, "inLayoutItem");
    FLayoutView* view = GetLayoutView();
    AssertMsg_(view != nullptr, "view");
    if (item == nullptr || view == nullptr) return nullptr;
    auto* legend = new FLegendItem(view);
    legend->SetParentItem(item);
    // Its rows are the item's layers.
    legend->SetLegendData(item->GetLegendData());
    legend->SetBounds(item->GetLegendPosition());
    return legend;
}

FAnnotationItem* FLayoutEditor::CreateAnnotationItem(FChartItem* item)
{
    AssertMsg_(item != nullptr, "inLayoutItem");
    FLayoutView* view = GetLayoutView();
    AssertMsg_(view != nullptr, "view");
    if (item == nullptr || view == nullptr) return nullptr;
    Point where = LeScaledTopLeft(item->GetAnnotationPosition(), view->GetPosMagnification());
    // A box of no width at that corner: the text box sizes itself to its
    // text and must not start without a width.
    auto* annotation = new FAnnotationItem(view);
    // The starting box is 10 by 10 from the scaled corner. A corner at top 75 and left 40 gives
    // 75, 40, 85, 50 in the order top, left, bottom, right.
    annotation->SetBounds(Rect{where.v, where.h, SInt16(where.v + 10), SInt16(where.h + 10)});
    annotation->SetParentItem(item);
    annotation->SetTextTraits(item->GetAnnotationTextTraits());
    return annotation;
}

FLEItemStatTable* FLayoutEditor::CreateStatTableItem(FChartItem* item)
{
    AssertMsg_(item != nullptr, "inLayoutItem");
    FLayoutView* view = GetLayoutView();
    AssertMsg_(view != nullptr, "view");
    if (item == nullptr || view == nullptr) return nullptr;
    const Point where = LeScaledTopLeft(item->GetStatTablePosition(), view->GetPosMagnification());
    auto* table = new FLEItemStatTable(view->GetPreferences(), view, where);
    table->SetParentItem(item);
    return table;
}

// ---- workspace notifications ------------------------------------------------------------------

void FLayoutEditor::StatisticChanged(FAnalysisNode* node)
{
    // This and the three notifications after it act only in the kEditing state. In any other state
    // they are dropped, not kept for later.
    if (GetEditState() != kEditing) return;
    FLayoutView* view = GetLayoutView();
    AssertMsg_(view != nullptr, "view");
    if (view != nullptr) view->StatisticChanged(node);
}

void FLayoutEditor::NodesAddedToWS()
{
    if (GetEditState() != kEditing) return;
    if (FLayoutView* view = GetLayoutView()) view->NodesAddedToWS();
}

void FLayoutEditor::CompensationChanged(FSample* sample)
{
    if (GetEditState() != kEditing) return;
    if (FLayoutView* view = GetLayoutView()) view->CompensationChanged(sample);
}

void FLayoutEditor::GroupChanged()
{
    if (GetEditState() == kEditing) AttributeChanged();
}

// ---- page controls ----------------------------------------------------------------------------

void FLayoutEditor::ChangeMagnification(SInt32 command, void* param)
{
    // 'SetM' moves the menu and sets the page, 'MagV' moves only the menu, and any other command
    // applies the item the menu already shows. The parameter's type goes with the command: an
    // SInt16 for 'MagV' and an SInt32 for 'SetM'.
    if (fMagButton == nullptr) return;
    FLayoutView* view = GetLayoutView();
    SInt32 item = fMagButton->GetCurrentMenuItem();
    switch (command) {
    case 'smlr':
    case 'bigr': {
        // The menu runs from large to small, so smaller means the next item up. It stops at item
        // 10 and does not run on to the fit item 11, while 'bigr' from item 11 goes to item 10 and
        // stops at item 1.
        if (command == 'smlr' && item <= kMagnificationLevels - 1) ++item;
        if (command == 'bigr' && item >= 2) --item;
        SInt16 value = static_cast<SInt16>(item);
        ChangeMagnification('MagV', &value);
        // 'MagV' has moved only the menu, so the button's listeners are told as if the person had
        // chosen the item. The nested call has also set the title, which is why this case returns
        // at once.
        fMagButton->BroadcastMessage('PMag', nullptr);
        return;
    }
    case 'MagV':
        if (param != nullptr) fMagButton->SetCurrentMenuItem(*static_cast<SInt16*>(param));
        break;
    case 'SetM': {
        const float percent = param != nullptr ? static_cast<float>(*static_cast<SInt32*>(param)) : 100.0f;
        SInt16 chosen = 1;
        // The search goes from the smallest level upward and takes the first one more than percent
        // - 1. The slack of one lets a whole number find a broken one: 67 gives 66.67, item 6. A
        // value between levels takes the next larger, so 60 gives item 6 as well, and one above
        // the table stays at item 1.
        for (SInt16 i = kMagnificationLevels; i >= 1; --i) {
            if (kMagnificationPercents[i - 1] > percent - 1.0f) {
                chosen = i;
                break;
            }
        }
        fMagButton->SetCurrentMenuItem(chosen);
        if (view != nullptr) view->SetMagnification(kMagnificationFactors[chosen - 1]);
        break;
    }
    default: {
        // The fit item is passed to the page as -1, which is no real factor. An item outside the
        // menu's range leaves the page at full size.
        float factor = 1.0f;
        if (item >= 1 && item <= kMagnificationLevels)
            factor = kMagnificationFactors[item - 1];
        else if (item == kMagnificationFitItem)
            factor = -1.0f;
        if (view != nullptr) view->SetMagnification(factor);
        break;
    }
    }
    SString title(fMagButton->GetMenuItemText(fMagButton->GetCurrentMenuItem()).c_str());
    fMagButton->SetDescriptor(title.PStr());
}

void FLayoutEditor::SetPageBreaks(SInt32 breaks)
{
    if (FLayoutView* view = GetLayoutView()) view->SetPageBreaks(breaks);
}

void FLayoutEditor::SetScaleToPage(bool scale)
{
    if (FLayoutView* view = GetLayoutView()) view->ScaleToPage(scale ? 1 : 0);
}

bool FLayoutEditor::GetForcePlaceholders()
{
    // Output being generated must show the real graphs, so this test comes before the check box.
    // The box, where it exists, decides over the state kept by the base class.
    if (IsGeneratingOutput()) return false;
    if (fPlaceholderBox != nullptr) return fPlaceholderBox->GetValue() != 0;
    return SLayoutEditor::GetForcePlaceholders();
}

void FLayoutEditor::ForcePlaceHolders(bool force)
{
    // Work already queued for the page is cancelled before placeholders are switched on. Switching
    // them off cancels nothing.
    if (force) {
        FLayoutView* view = GetLayoutView();
        if (view != nullptr) view->CancelTasks();
    }
    if (fPlaceholderBox != nullptr) {
        fPlaceholderBox->SetValue(force ? 1 : 0);
        if (fEditorWindow != nullptr) fEditorWindow->Refresh();
    }
    // The base class keeps the state too, so GetForcePlaceholders has an answer when there is no
    // check box.
    SLayoutEditor::ForcePlaceHolders(force);
}

// ---- tasks ------------------------------------------------------------------------------------

void FLayoutEditor::PostEditorTask(UInt32 code, Handle data)
{
    // Takes over data in every case: it goes to the task manager with the input, or is disposed of
    // here when there is no manager. The caller must not use or free it afterwards.
    TaskInput input;
    input.code = code;
    input.data = data;
    if (TaskManager* manager = gTaskManager) {
        manager->AddTask(kLayoutTaskType, kLayoutTaskPriority, this, input, nullptr, 0);
    } else if (data != nullptr) {
        DisposeHandle(data);
    }
}

void FLayoutEditor::ExecuteTask(TaskInput& input, TaskOutput&)
{
    switch (input.code) {
    case kLayoutTaskSwitch: {
        // The command travels as four bytes, most significant first. Data of any other size is
        // ignored instead of being read as a command.
        if (input.data != nullptr && GetHandleSize(input.data) == 4) {
            const CommandT command = static_cast<CommandT>(LeBig32(*input.data));
            ObeyCommand(command, nullptr);
        }
        // This stands outside the size test, so placeholders are switched off even when the data
        // was not usable.
        ForcePlaceHolders(false);
        break;
    }
    case kLayoutTaskViewClick: {
        if (input.data != nullptr && GetHandleSize(input.data) == sizeof(LayoutListClick)) {
            LayoutListClick click{};
            // The click is copied out whole in the machine's own layout, so both ends must use the
            // same LayoutListClick. The copy also avoids relying on the alignment of the handle's
            // bytes.
            std::memcpy(&click, *input.data, sizeof click);
            // The task runs later than the click it stands for, so the window and its list are
            // looked up again now, and a missing one just skips the replay.
            auto* list = fEditorWindow != nullptr ? dynamic_cast<FLayoutListBox*>(EditorList()) : nullptr;
            if (list != nullptr) list->ReplayClick(click);
        }
        ForcePlaceHolders(false);
        break;
    }
    default:
        AssertMsg_(false, "false");
        break;
    }
}

SInt32 FLayoutEditor::SampleLoaded(TaskInput&) { return kTaskNeedsNoEvents; }

void FLayoutEditor::ExecutorSamples(TaskInput&, TSArray<FSample*>&) {}

// ---- scope guards -----------------------------------------------------------------------------

StForcePlaceHolder::StForcePlaceHolder(FLayoutEditor* editor) : fEditor(editor), fWasForced(0)
{
    AssertMsg_(fEditor != nullptr, "fEditor");
    if (fEditor == nullptr) return;
    // The state is read before it is changed, or the destructor would restore the forced one.
    fWasForced = fEditor->GetForcePlaceholders() ? 1 : 0;
    fEditor->ForcePlaceHolders(true);
}

StKeepEditMarks::StKeepEditMarks(FLayoutEditor* editor) : fEditor(editor)
{
    if (fEditor == nullptr) return;
    // Both marks are noted, because the editor's own SetDirty changes the workspace's mark as well
    // as its own.
    fDirty = fEditor->IsDirty();
    fModified = fEditor->fWorkspace != nullptr && fEditor->fWorkspace->IsModified();
}

StKeepEditMarks::~StKeepEditMarks()
{
    if (fEditor == nullptr) return;
    // The document's own setter: the editor's would mark the workspace again.
    fEditor->SRecListDocument::SetDirty(fDirty);
    if (fEditor->fWorkspace != nullptr) fEditor->fWorkspace->SetModified(fModified);
}

// Puts back the state found at construction instead of simply switching off. With nested guards
// the inner one finds placeholders on and leaves them on, and only the outer one returns to the
// first state.
StForcePlaceHolder::~StForcePlaceHolder()
{
    if (fEditor == nullptr) return;
    try {
        fEditor->ForcePlaceHolders(fWasForced != 0);
    } catch (...) {
        // Restoring the check box must not end the program.
    }
}
