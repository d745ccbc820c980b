// The layout editor's commands and the output of the page shown: print,
// copy, save as a picture, open in a program, put into the notebook.
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutOptionsDlog.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/SRecListWindow/SRecListWindow.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/HighLevelAppObjects/QyntelMessages.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutStream.h"
#include "Source/Data/Utilities/FPrinting.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/VavArer.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr CommandT kCmdSave = 5;
constexpr CommandT kCmdPageSetup = 8;
constexpr CommandT kCmdPrint = 9;
constexpr CommandT kCmdCut = 12;
constexpr CommandT kCmdCopy = 13;
constexpr CommandT kCmdPaste = 14;
constexpr CommandT kCmdToolChanged = 203;
constexpr CommandT kCmdBringWorkspaceForward = 2018;
constexpr CommandT kCmdTransposeAxes = 5511;
constexpr SInt16 kLayoutHelpPage = 5;
constexpr SInt16 kDeleteLayoutConfirmation = 42;
constexpr SInt16 kPlaceholdersOnConfirmation = 31;
constexpr SInt16 kGraphsComputingNotice = 122;
constexpr SInt16 kLayoutOutputSound = 132;
constexpr SInt16 kCopyMenuTextIndex = 21;
constexpr SInt32 kPageBreaksOnOpen = 2;
const char* const kLayoutNotebookTitle = "Layout Graphic";
const char* const kIteratingFileName = "Qyntel Layout";

// A file name that stays one path component: no separators, no leading dot,
// no control characters; empty becomes the default.
SString LayoutSafeFileName(const SString& name)
{
    std::string text(name.Data(), static_cast<size_t>(name.Length()));
    // Any byte that could split a path or act as a control code becomes a dash, so "Day 1/Day 2"
    // gives "Day 1-Day 2". The cast matters where char is signed: a UTF-8 byte such as 0xC3 would
    // otherwise be negative, count as below 32 and be replaced too.
    for (char& c : text)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 32) c = '-';
    while (!text.empty() && (text.front() == '.' || text.front() == ' ')) text.erase(text.begin());
    // A name made only of dots and spaces has been stripped to nothing by now, so it takes the
    // default as well.
    if (text.empty()) text = kIteratingFileName;
    return SString(text.c_str());
}

// The long a command's parameter points to, or fallback without one.
SInt32 LayoutCommandLong(void* param, SInt32 fallback)
{
    // A non-null param must point to a full SInt32, since its type cannot be checked here.
    return param != nullptr ? *static_cast<SInt32*>(param) : fallback;
}

}  // namespace

// Takes menu commands and, through ListenToMessage, the messages of the buttons. True means the
// command was dealt with, which includes the cases where there is no view and nothing happens;
// codes without a case go on to SLayoutEditor.
Boolean FLayoutEditor::ObeyCommand(CommandT command, void* param)
{
    FLayoutView* view = GetLayoutView();
    switch (command) {
    case kCmdSave:
        // The workspace does the saving, so an editor without one reports the command as not
        // handled.
        return fWorkspace != nullptr ? fWorkspace->ObeyCommand(kCmdSave, param) : false;
    case kCmdPageSetup:
        if (view != nullptr) view->PageSetup(5);
        return true;
    case kCmdPrint:
    case 'Prin':
        // Both codes are passed on as kCmdPrint because the switch in OutputOneFrame knows only
        // that one for printing.
        LayoutOutput(kCmdPrint);
        return true;
    case kCmdCopy:
        // Selected objects are copied as objects. 'Copy' further down is another matter: it
        // ignores the selection and puts a picture of the page on the scrap by way of
        // LayoutOutput.
        if (view != nullptr && view->AnySelected())
            view->CopyToScrap();
        else
            DoIt(kCmdCopy);
        return true;
    case kCmdPaste:
        // From the list or the buttons, what was copied goes onto the page.
        if (view != nullptr && view->PasteableItems()) {
            view->PasteFromScrap();
            return true;
        }
        return SLayoutEditor::ObeyCommand(command, param);
    case kCmdToolChanged:
        if (param != nullptr && view != nullptr) {
            SInt32 tool = 0;
            // The tool code is the second four bytes behind param, so a sender has to supply at
            // least eight. The bytes are copied instead of read through a pointer, which makes no
            // demand on their alignment. A code of 0 leaves the tool as it is.
            std::memcpy(&tool, static_cast<char*>(param) + 4, sizeof tool);
            if (tool != 0) view->SetToolCallback(tool);
        }
        return true;
    case kCmdBringWorkspaceForward: {
        LWindow* window = fWorkspace != nullptr ? fWorkspace->GetWindow() : nullptr;
        AssertMsg_(window != nullptr, "win");
        if (window != nullptr) window->Select();
        return true;
    }
    case kCmdTransposeAxes:
        if (view != nullptr) view->TransposeAxes();
        return true;
    case cmd_AddRecord:
    case cmd_RemoveRecords:
        return AddOrRemoveLayout(command, param);
    case 'Arow':
    case 'Next':
    case 'Prev':
    case 'Valu':
        ChangeIterationValue(command);
        return true;
    case 'Btch':
    case 'View':
        DoIt(command);
        return true;
    case 'CMTb':
        if (view != nullptr) view->InsertCompMatrix();
        return true;
    case 'Clck':
        if (view != nullptr) view->Clockerize();
        return true;
    case 'Copy':
        LayoutOutput(kCmdCopy);
        return true;
    case 'CpLy':
        CopyLayoutToScrap();
        return true;
    case 'DoIt':
        // Accepted without doing anything, which keeps it from reaching SLayoutEditor through the
        // default case.
        return true;
    case 'Exec':
    case 'Save':
    case 'SciB':
        // These three go through unchanged, as OutputOneFrame tells them apart by the same codes.
        LayoutOutput(command);
        return true;
    case 'OpOr':
        if (view != nullptr) view->OpenOriginalNodes();
        return true;
    case 'Optn':
        DoOptions();
        return true;
    case 'PBrk':
        SetPageBreaks(LayoutCommandLong(param, kPageBreaksOnOpen));
        return true;
    case 'PCNN':
        if (view != nullptr) view->CreatePCYByY(nullptr);
        return true;
    case 'PCPl':
        if (view != nullptr) view->PolyChromatize();
        return true;
    case 'PMag':
    case 'bigr':
    case 'smlr':
        ChangeMagnification(command, param);
        return true;
    case 'PgSt':
        if (view != nullptr) view->PageSetup(LayoutCommandLong(param, 0));
        return true;
    case 'PlcH':
        if (view != nullptr) view->ChangePlaceholder();
        return true;
    case 'PsLy':
        PasteLayoutFromScrap();
        return SLayoutEditor::ObeyCommand(command, param);
    case 'YByY':
        if (view != nullptr) view->CreateYByY(nullptr);
        return true;
    case 'Tarw':
    case 'Trct':
    case 'Tlin':
    case 'Ttxt':
    case 'TTbl':
        // A tool button turned on chooses its tool; turning the current one
        // off only puts its button back on.
        if (view != nullptr) {
            // No parameter counts as on. With 'Tarw' current, 'Trct' turned on sets the new tool;
            // a later off message from 'Tarw' then matches neither branch and is ignored. A second
            // click on 'Trct' sends off for the current tool, and its button is shown pressed
            // again.
            const bool on = param == nullptr || *static_cast<SInt32*>(param) != 0;
            if (on && view->GetTool() != static_cast<UInt32>(command)) view->SetTool(command);
            else if (view->GetTool() == static_cast<UInt32>(command)) view->ShowToolInButtons();
        }
        return true;
    case 'Help':
        LaunchHelpUrl(kLayoutHelpPage);
        return true;
    default:
        return SLayoutEditor::ObeyCommand(command, param);
    }
}

Boolean FLayoutEditor::AddOrRemoveLayout(CommandT command, void* param)
{
    FLayoutView* view = GetLayoutView();
    // With placeholders already forced the page can change at once, so this detour is taken only
    // when they are off and a graph is still being computed.
    if (!GetForcePlaceholders() && view != nullptr && view->AnyObjectsComputing()) {
        // Changing the page now would wait for its graphs: cancel them and
        // come back once the task manager runs.
        ForcePlaceHolders(true);
        // The command travels in the task's handle as four bytes, highest first: 0x01020304 is
        // stored as 01 02 03 04. Shifting fixes that order whatever the processor's own byte order
        // is, and whoever reads the handle must put the code together the same way.
        Handle data = NewHandle(4);
        ThrowIfMemFail_(data);
        const UInt32 code = static_cast<UInt32>(command);
        (*data)[0] = static_cast<char>(code >> 24);
        (*data)[1] = static_cast<char>(code >> 16);
        (*data)[2] = static_cast<char>(code >> 8);
        (*data)[3] = static_cast<char>(code);
        PostEditorTask(kLayoutTaskSwitch, data);
        return true;
    }
    // The question comes after the detour above, so a postponed removal has not asked yet when it
    // returns there. Cancelling also returns true: the command was handled, and the layout stays.
    if (command == cmd_RemoveRecords &&
        !ConfirmButtonNames(kDeleteLayoutConfirmation, "Delete Layout", "Cancel", 0))
        return true;
    return SLayoutEditor::ObeyCommand(command, param);
}

// Turns the first selected layout into XML text and puts it on the scrap under the flavour that
// PasteLayoutFromScrap looks for. With no row selected, or no XML for it, the scrap keeps what it
// had.
void FLayoutEditor::CopyLayoutToScrap()
{
    const SInt32 row = FirstSelectedRow();
    if (row < 0) return;
    std::unique_ptr<SXMLElement> scrap(GetLayoutAsXML(static_cast<SInt16>(row)));
    if (scrap == nullptr) return;
    SString text;
    scrap->StreamTo(text);
    UScrap::SetData(kLayoutScrapFlavor, text.Data(), text.Length(), true);
}

// Fetches the layout text from the scrap and leaves the checking to AddLayoutFromScrapText. False
// means that no layout was added.
bool FLayoutEditor::PasteLayoutFromScrap()
{
    if (!UScrap::HasData(kLayoutScrapFlavor)) return false;
    Handle h = NewHandle(0);
    ThrowIfMemFail_(h);
    std::string data;
    // The bytes are copied into the string before the handle is disposed of. A result of zero or
    // less leaves the string empty, and AddLayoutFromScrapText turns that down.
    if (UScrap::GetData(kLayoutScrapFlavor, h) > 0) data.assign(*h, static_cast<size_t>(GetHandleSize(h)));
    DisposeHandle(h);
    return AddLayoutFromScrapText(data);
}

// Adds a layout only when the text is not empty, parses as XML and has the root element name of a
// layout on the scrap; otherwise the list is left alone. The element belongs to this method and is
// deleted on return, so AddNewLayoutFromXML must not hold on to it.
bool FLayoutEditor::AddLayoutFromScrapText(const std::string& text)
{
    auto scrap = std::make_unique<SXMLElement>();
    SString xml;
    xml.Assign(text.data(), static_cast<SInt32>(text.size()));
    if (text.empty() || !scrap->StreamFrom(xml) ||
        !scrap->GetName().IsEqual(SStringSt(XMLElem_LE_LayoutAsScrap)))
        return false;
    AddNewLayoutFromXML(scrap.get());
    if (fEditorWindow != nullptr) fEditorWindow->Refresh();
    return true;
}

// Decides what the menus and buttons offer. The conditions mirror what ObeyCommand needs to do
// anything useful, so a change to a command there usually calls for a look at its case here.
void FLayoutEditor::FindCommandStatus(CommandT command, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                                      Str255 outName)
{
    outUsesMark = false;
    FLayoutView* view = GetLayoutView();
    switch (command) {
    case kCmdPageSetup:
    case kCmdPrint:
    case kCmdBringWorkspaceForward:
    case 'CpLy':
    case 'Optn':
    case 'bigr':
    case 'smlr':
        outEnabled = true;
        return;
    case kCmdCut:
        outEnabled = view != nullptr && view->AnySelected();
        return;
    case kCmdPaste:
        if (view != nullptr && view->PasteableItems()) {
            outEnabled = true;
            return;
        }
        LCommander::FindCommandStatus(command, outEnabled, outUsesMark, outMark, outName);
        return;
    case kCmdCopy:
        outEnabled = true;
        // The name goes out as a Pascal string: a length byte, then the characters, with no
        // terminator. "Copy" would be stored as 4, C, o, p, y. The limit of 255 is both the
        // largest length one byte can hold and the room left in a Str255. Callers that want no
        // name pass null.
        if (outName != nullptr) {
            const char* text = kQyntelAlternativeMenuItems[kCopyMenuTextIndex];
            const size_t n = std::min<size_t>(std::strlen(text), 255);
            outName[0] = static_cast<unsigned char>(n);
            std::memcpy(outName + 1, text, n);
        }
        return;
    case kCmdTransposeAxes:
    case 'Clck':
    case 'OpOr':
    case 'PCPl':
        outEnabled = view != nullptr && view->SelectedIncludeGraphs();
        return;
    case 'CMTb':
        outEnabled = view != nullptr && fWorkspace != nullptr && fWorkspace->FirstSelectedWSSample() != nullptr;
        return;
    case 'PCNN':
    case 'YByY':
        outEnabled = view != nullptr && view->SingleGraphSelected();
        return;
    case 'PsLy':
        outEnabled = UScrap::HasData(kLayoutScrapFlavor);
        return;
    case 'View':
        outEnabled = view != nullptr && view->IsBatchable();
        return;
    default:
        LCommander::FindCommandStatus(command, outEnabled, outUsesMark, outMark, outName);
        return;
    }
}

// Messages without a case here are obeyed as commands, which is how a button that broadcasts
// 'Trct' or 'Save' gets to ObeyCommand with its value as param.
void FLayoutEditor::ListenToMessage(MessageT message, void* param)
{
    switch (message) {
    case msg_LayoutDrop:
        HandleDrop(param);
        return;
    // Has to be stopped here, or the default case would hand it to ObeyCommand as if it were a
    // command.
    case msg_BroadcasterDied:
        return;
    case 'PgCg':
        if (FLayoutView* view = GetLayoutView()) view->PageSetup(-1);
        return;
    case msg_PreferencesChanged:
        if (fEditorWindow != nullptr) fEditorWindow->Refresh();
        return;
    default:
        ObeyCommand(static_cast<CommandT>(message), param);
        return;
    }
}

// Gives 'Exec' and 'Save' the name of their file. While the view iterates, the fixed name is used
// in place of the selected layout's; a layout's own name is made fit for a path first.
void FLayoutEditor::SuggestFileName(SString& name)
{
    FLayoutView* view = GetLayoutView();
    if (view != nullptr && view->IsIterating()) {
        name.Assign(kIteratingFileName);
        return;
    }
    const SInt32 row = FirstSelectedRow();
    if (row >= 0)
        name.Assign(GetNthName(row));
    else
        name.Assign("");
    name = LayoutSafeFileName(name);
}

void FLayoutEditor::DoOptions()
{
    FLayoutView* view = GetLayoutView();
    if (view == nullptr) return;
    LayoutInfoRec info{};
    view->GetLayoutInfo(info);
    SString group = info.GetGroupName();
    {
        // The dialog lives in a block of its own so that it is gone, with whatever it stores on
        // the way, before the record is read again.
        FLayoutOptionsDlog dialog(this, group);
    }
    // The dialog stored the iteration and batch mode in the record.
    view->GetLayoutInfo(info);
    // The group name is the one value carried over from the local string; the rest of the record
    // is the fresh copy just read. Writing back the copy from before the dialog would undo the
    // modes set in it. A name of 140 characters is stored as its first 127.
    if (group.Length() > 127) group.Truncate(127);
    info.SetGroupName(group);
    view->SetLayoutInfo(info);
}

// Brings the selected layout's record up to date, loads it, and passes a stream over a copy of it
// to OutputOneFrame. Without a view, a selected row or a payload, nothing is put out.
void FLayoutEditor::LayoutOutput(SInt32 command)
{
    FLayoutView* view = GetLayoutView();
    AssertMsg_(view != nullptr, "view");
    if (view == nullptr) return;
    const SInt32 row = FirstSelectedRow();
    if (row < 0) return;
    // Comes before GetRecord so that the record loaded below already includes the present state of
    // the page.
    UpdateRecord(false);
    GetRecord(row);
    if (fRecordBuffer.payload == nullptr) return;
    // The stream gets a handle of its own, so whatever happens to it leaves fRecordBuffer.payload
    // untouched.
    Handle copy = NewHandle(GetHandleSize(fRecordBuffer.payload));
    ThrowIfMemFail_(copy);
    std::memcpy(*copy, *fRecordBuffer.payload, static_cast<size_t>(GetHandleSize(copy)));
    FLayoutStream stream(copy, view, fWorkspace, 0, 0);
    OutputOneFrame(stream, command);
}

// Makes one picture of the page's objects and sends it where the command says. The result is true
// only when a copy, file or notebook item was made; printing returns false and so also goes
// without the sound at the end.
bool FLayoutEditor::OutputOneFrame(FLayoutStream&, SInt32 command)
{
    FLayoutView* view = GetLayoutView();
    if (view == nullptr) return false;
    // Output stops here whichever button is chosen. Turning placeholders off only starts the
    // redraw with real graphs, and the user gives the command again once they are there.
    if (GetForcePlaceholders()) {
        if (ConfirmButtonNames(kPlaceholdersOnConfirmation, "Turn off placeholders", "Cancel", 0)) {
            if (fPlaceholderBox != nullptr) fPlaceholderBox->SetValue(0);
            SLayoutEditor::ForcePlaceHolders(false);
            if (fEditorWindow != nullptr) fEditorWindow->Refresh();
        }
        return false;
    }
    if (!view->AllObjectsValid()) {
        Notify(kGraphsComputingNotice, nullptr);
        return false;
    }
    // The smart pointer frees the picture on all the early returns below; the destinations are
    // only lent it.
    std::unique_ptr<Pic> picture(view->MakePictFromObjects(false, command != kCmdCopy));
    if (!picture) return false;
    bool done = false;
    switch (command) {
    case kCmdPrint:
        DoPrint(picture.get());
        return false;
    case kCmdCopy:
        picture->PutScrap(true);
        done = true;
        break;
    case 'Exec':
    case 'Save': {
        // The program that opens it is the application's own choice, never a
        // workspace's or a layout's.
        const bool open = command == 'Exec';
        if (open && (gPrefsMgr == nullptr || !gPrefsMgr->VerifyLayoutApp())) return false;
        SString name;
        SuggestFileName(name);
        // 'PICT' stands unless the preference supplies another format.
        OSType format = 'PICT';
        PreferencesService::Get().PreferenceOSType(view->GetPreferences(), "Gr_GraphicsFileFormat", format);
        done = picture->SaveToFile(name, 'PICT', open, format);
        break;
    }
    case 'SciB': {
        VavArer* notebook = fWorkspace != nullptr ? fWorkspace->GetVavArer() : nullptr;
        if (notebook == nullptr) return false;
        SString title(kLayoutNotebookTitle);
        done = notebook->AddItem(picture.get(), title) != nullptr;
        break;
    }
    default:
        return false;
    }
    if (done && !PreferenceOrFactory(nullptr, QY_MuteSounds).QY_MuteSounds) PlaySound(true, kLayoutOutputSound);
    return done;
}

void FLayoutEditor::DoPrint(Pic* picture)
{
    FLayoutView* view = GetLayoutView();
    if (view == nullptr || picture == nullptr) return;
    LayoutInfoRec info{};
    view->GetLayoutInfo(info);
    Rect extent = view->GetImageRect();
    PageLayout layout;
    SString name;
    const SInt32 row = FirstSelectedRow();
    if (row >= 0) name.Assign(GetNthName(row));
    SString group = info.GetGroupName();
    GenericPreferences* prefs = view->GetPreferences();
    // Fills in the whole page layout from the preferences, so it has to run before the lines
    // below, which replace single values with the ones kept in this layout's own record.
    FPrint::DefaultLayout(layout, prefs, fWorkspace, name, group);
    layout.pageWidth = info.singlePageBodyWidth;
    layout.pageHeight = info.singlePageBodyHeight;
    // A hidden header or footer is expressed as one of height zero.
    if (info.singlePageHideHeader != 0) layout.headerHeight = 0;
    if (info.singlePageHideFooter != 0) layout.footerHeight = 0;
    layout.downFirst = (info.layoutFlags & kLayoutPrintDown) != 0;
    long error = 0;
    // The workspace's preferences come first here; the view's are used only by an editor without a
    // workspace.
    FPrint job(fWorkspace != nullptr ? fWorkspace->WorkspacePreferences() : prefs, &error);
    // A view that has not measured its page yet prints the whole picture.
    const bool measured = extent.right > extent.left && extent.bottom > extent.top;
    job.PrintContinuous(picture, layout, 0.1f, measured ? &extent : nullptr);
}
