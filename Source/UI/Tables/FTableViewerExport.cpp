// Exports of the table window: text, XML, clipboard, layout, notebook, print.
#include "Source/UI/Tables/FTableViewer.h"

#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LFileChooser.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Toolbox/TextUtils.h"
#include "SClass/FilesAndStreams/SafeFileName.h"
#include "SClass/FunctionLibraries/SAppLaunch.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/FunctionLibraries/SFileNotices.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/Utilities/Pic.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/Documents/LayoutEditor/FLayout/FLayoutStream.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"
#include "Source/Analysis/Tables/FTableExportText.h"
#include "Source/Documents/LayoutEditor/StatTables/FTableLayoutStatTable.h"
#include "Source/UI/Tables/FTableView.h"
#include "Source/UI/Tables/FTableViewTitles.h"
#include "Source/UI/Workspace/WorkspaceAccess.h"
#include "Source/Data/Utilities/FPrinting.h"
#include "Source/Data/Utilities/FTabularPrintout.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/VavArer.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

// Sends the table out as a text file, XML file, clipboard text, layout object, notebook entry or
// printed pages. Save, SaveAsXML and a copy without a selection take their text from ConvertText,
// which reads the live grid; the layout object is built from fSource and the notebook entry from
// fText. Both file exports ask for a place first and write through one helper that reports
// failures. Exports end by setting fTableUsed, and a cancelled or failed file export returns
// before that.
constexpr SInt16 kExportTableCopiedSound = 132;
constexpr SInt16 kExportFileNotReplacedNotification = 35;
constexpr SInt16 kExportLaunchFailedNotification = 128;
constexpr SInt16 kExportLayoutFormulaConfirmation = 41;
constexpr OSType kExportTableTextFileType = 'TEXT';
constexpr OSType kExportTableXMLCreator = 'QYNt';
constexpr unsigned short kExportLaunchFlags = 0x4C00;
constexpr size_t kExportMostLinesCopiedAsLayoutTable = 50;
constexpr SInt16 kExportLayoutTablePosition = 25;
constexpr PaneIDT kExportTitleBarPaneID = 'TITL';
constexpr char kExportNotebookEntryName[] = "Table";

// The suggested name of an export file: one safe path component, in the
// dialog's character set.
std::string ExportFileName(const SString& name)
{
    std::string safe;
    // A name that cannot be made into a safe file name is replaced by "Table", so the dialog still
    // gets a suggestion.
    if (!MakeSafeFileNameMacRoman(name, safe))
        safe = "Table";
    return UTF8ToMacRoman(safe);
}

// Asks where to export, suggesting name; false when cancelled.
bool AskExportFile(const SString& name, FSSpec& file)
{
    LFileDesignator designator;
    if (!designator.AskDesignateFile(ExportFileName(name)))
        return false;
    designator.GetFileSpec(file);
    return true;
}

// The bytes as the whole file; when that fails, the notice names the file
// and the reason: "could not delete previously-existing file" only where
// something stood in the way, else the plain failed save.
bool WriteExportFile(const char* data, size_t count, FSSpec& file, OSType creator)
{
    // Must be asked before writing: afterwards the file may be there because of this very call,
    // and the wrong notice would be chosen.
    const bool existed = FSpExists(&file);
    const OSErr err = WriteFile(const_cast<char*>(data), static_cast<long>(count), file, creator, kExportTableTextFileType);
    if (err == noErr)
        return true;
    NotifyFileError(existed ? kExportFileNotReplacedNotification : kSaveFailedNotice, file, err);
    return false;
}

}  // namespace

void FTableViewer::ConvertText(SString& out, bool transpose, bool allRows)
{
    out.Clear();
    if (fTable == nullptr)
        return;
    UInt32 rows = 0, columns = 0;
    fTable->GetTableSize(rows, columns);
    // Leaves out grid rows below the data, such as summary rows: with 10 data rows in a grid of
    // 12, only the first 10 are taken.
    if (!allRows)
        rows = std::min(rows, fTableRows);

    FTableExportGrid grid;
    for (UInt32 c = 1; c <= columns; ++c) {
        SString label;
        fTable->GetColumnLabel(SInt32(c), label);
        grid.labels.push_back(label);
        // Hidden columns stay in the grid and are only flagged, so that labels, flags and cells
        // all share one column index.
        grid.hidden.push_back(fTable->IsHidden(SInt32(c)));
    }
    grid.rows.resize(rows);
    for (UInt32 r = 1; r <= rows; ++r) {
        for (UInt32 c = 1; c <= columns; ++c) {
            SString cell;
            GetCellString(STableCell{r, c}, cell);
            // The table view counts from 1 and the vectors from 0: grid row 3 lands in rows[2],
            // and columns follow in the order they are appended.
            grid.rows[r - 1].push_back(cell);
        }
    }
    tableexport::ConvertText(grid, transpose, out);
}

void FTableViewer::Save(bool openAfterwards)
{
    FSSpec file{};
    if (!AskExportFile(fWindowTitle, file))
        return;

    SString text;
    ConvertText(text, false, true);
    // The preferred program's code serves twice: it is stamped on the file as its creator and then
    // used to find the program to launch.
    const OSType creator = PreferenceOrFactory(WorkspacePrefsOf(GetWorkspace()), TE_DefaultApplication).TE_DefaultApplication;
    if (!WriteExportFile(text.Data(), size_t(text.Length()), file, creator))
        return;

    if (openAfterwards) {
        FSSpec app{};
        unsigned char running = 0;
        ProcessSerialNumber process{};
        // No program recorded for the code: the desktop's default opens it.
        if (FindAppFromSig(creator, &app, &running, &process) != noErr)
            FSClearSpec(&app);
        // A failed launch only brings up a notice. The file is already written, so the sound and
        // fTableUsed still follow.
        if (LaunchAppWithDoc(running, &app, &process, &file, 0, kExportLaunchFlags) != noErr)
            Notify(kExportLaunchFailedNotification, "");
    }
    PlaySound(true, kExportTableCopiedSound);
    fTableUsed = true;
}

void FTableViewer::SaveAsXML()
{
    SString name(fWindowTitle);
    name.Append(".xml");
    FSSpec file{};
    if (!AskExportFile(name, file))
        return;

    SString text;
    // Takes the data rows only, where Save writes every grid row.
    ConvertText(text, false, false);
    std::string document;
    tableexport::MakeXMLDocument(text, document);
    if (!WriteExportFile(document.data(), document.size(), file, kExportTableXMLCreator))
        return;
    PlaySound(true, kExportTableCopiedSound);
    fTableUsed = true;
}

void FTableViewer::Copy(bool transpose, bool forLayout)
{
    // A selection is copied by the grid itself; the transpose setting applies to the whole-table
    // text below.
    if (fTable != nullptr && fTable->AnySelectedCells()) {
        fTable->CopySelection();
    } else {
        SString text;
        ConvertText(text, transpose, true);
        text.PutOnClipboard(kExportTableTextFileType, true);
        PlaySound(true, kExportTableCopiedSound);
    }
    // Comes after the text, because it adds a second form of the table to the same clipboard.
    AddLETableToScrap(forLayout);
    fTableUsed = true;
}

void FTableViewer::AddLETableToScrap(bool forLayout)
{
    if (fSource == nullptr)
        return;
    // Row 0 stays empty: the layout table's header row is its titles.
    SStringTable staticTexts(SInt32(fTableRows) + 1);
    // Row r keeps its number, since row 0 is reserved, while columns shift down by one: grid cell
    // {1, 1} goes to row 1, column 0.
    for (UInt32 r = 1; r <= fTableRows; ++r) {
        for (UInt32 c = 1; c <= fTableColumns; ++c) {
            SString cell;
            GetCellString(STableCell{r, c}, cell);
            *(*staticTexts[SInt32(r)])[SInt32(c) - 1] = cell;
        }
    }
    // The question comes up only for a layout copy of a table with formulas; the tests before it
    // stop a plain copy from ever showing the dialog.
    const bool isStatic =
        forLayout && fFormulas.GetNRows() > 0 &&
        ConfirmButtonNames(kExportLayoutFormulaConfirmation, "Static", "Live (No formulas)", 0);

    const SString source(fSource);
    std::vector<SString> lines, titles;
    tableexport::SplitAt(source, '\r', lines);
    tableexport::SplitAt(lines[0], '\t', titles);
    // A plain copy leaves the layout object out when the source has more than 50 lines, title line
    // included, or more than 50 titles: 50 lines still pass, 51 do not. A copy meant for the
    // layout has no such limit.
    if (!forLayout && (lines.size() > kExportMostLinesCopiedAsLayoutTable || titles.size() > kExportMostLinesCopiedAsLayoutTable))
        return;

    tableexport::LayoutTableLists lists;
    tableexport::MakeLayoutTableLists(source, fEditor != nullptr, lists);

    FLayoutEditor* editor = fWorkspace != nullptr ? fWorkspace->GetLayoutEditor() : nullptr;
    FLayoutView* view = editor != nullptr ? editor->GetLayoutView() : nullptr;
    GenericPreferences* viewPrefs = view != nullptr ? view->GetPreferences() : nullptr;
    GenericPreferences fallback;
    // The layout view's preferences come first, then the workspace's, then the default-made
    // fallback. The fallback is declared before the stream so that it outlives it.
    FLayoutStream stream(viewPrefs != nullptr ? *viewPrefs
                         : WorkspacePrefsOf(fWorkspace) != nullptr ? *WorkspacePrefsOf(fWorkspace)
                                                                  : fallback,
                         fWorkspace);
    const Point at{kExportLayoutTablePosition, kExportLayoutTablePosition};
    // With static chosen, the cell texts gathered above go along; null means the layout table gets
    // none of them.
    WriteLayoutStatTable(stream, lists, at, isStatic ? &staticTexts : nullptr);

    Handle data = stream.GetDataHandle();
    // Copied by the handle's size and not as a C string, since the data may hold zero bytes, and
    // into a string so that the trailer can be appended.
    std::string bytes(*data, size_t(GetHandleSize(data)));
    tableexport::AppendLayoutTrailer(bytes, fWorkspace != nullptr ? fWorkspace->GetIdentityToken() : 0,
                                     fWorkspace != nullptr ? fWorkspace->GetCreationTime() : 0);
    // The false keeps what is already on the clipboard, so the copied text stays there beside the
    // layout object.
    UScrap::SetData('Objs', bytes.data(), SInt32(bytes.size()), false);
}

void FTableViewer::CopyToVavArer()
{
    VavArer* notebook = fWorkspace != nullptr ? fWorkspace->GetVavArer() : nullptr;
    if (notebook == nullptr || fText == nullptr)
        return;
    const SString text(fText);
    std::vector<SString> lines, cells;
    tableexport::SplitAt(text, '\r', lines);
    SStringTable table;
    SInt32 row = 0;
    for (const SString& line : lines) {
        // An empty line does not advance row, so a closing return or a gap leaves no blank row in
        // the notebook table.
        if (line.IsEmpty())
            continue;
        tableexport::SplitAt(line, '\t', cells);
        for (size_t c = 0; c < cells.size(); ++c)
            *(*table[row])[SInt32(c)] = cells[c];
        ++row;
    }
    SString name(kExportNotebookEntryName);
    // A null result means no entry was made, and the table is then not marked as used.
    if (notebook->AddItem(table, name) != nullptr)
        fTableUsed = true;
}

void FTableViewer::Print()
{
    if (fTable == nullptr)
        return;
    auto* titleBar = fWindow != nullptr ? dynamic_cast<FTableViewTitles*>(fWindow->FindPaneByID(kExportTitleBarPaneID))
                                        : nullptr;
    UInt32 rows = 0, columns = 0;
    fTable->GetTableSize(rows, columns);
    // At least 1, because the height divides below.
    const SInt32 rowHeight = std::max<SInt32>(1, fTable->GetRowHeight(1));
    SDimension32 titleImage{0, 0};
    if (titleBar != nullptr)
        titleBar->GetImageSize(titleImage);
    const SInt32 width = fTable->CumulativeWidth(1, SInt32(columns)) + 1;

    // Starts at 0, goes into the printout's constructor and is read only afterwards, so the
    // printout has to be made before the rows per page are worked out.
    long pageHeight = 0;
    FTabularPrintout printout(SDimension32{width, titleImage.height},
                              SDimension32{width, rowHeight * SInt32(rows)}, 0, pageHeight);
    const SInt32 rowsPerPage = SInt32((pageHeight - 1) / rowHeight + 1);
    // Rounds up: 100 rows at 44 per page give 99 / 44 + 1 = 3 pages.
    const SInt32 pages = (SInt32(rows) - 1) / rowsPerPage + 1;

    // Rect fields hold 16 bits. A large table is held at the limit instead of wrapping to a
    // negative edge: 40000 becomes 32767.
    const auto clip16 = [](SInt32 v) { return static_cast<SInt16>(std::clamp<SInt32>(v, -32768, 32767)); };
    {
        auto title = std::make_unique<Pic>("table view title");
        Rect frame{0, 0, 0, 0};
        if (titleBar != nullptr) {
            titleBar->CalcLocalFrameRect(frame);
            frame.bottom = clip16(SInt32(frame.top) + titleImage.height);
            frame.right = clip16(SInt32(frame.left) + width);
            // Records what is drawn until this block ends, so the picture is closed before it is
            // handed to the printout. Print mode is on just for this one Draw.
            StPicOpen recording(title.get(), frame);
            titleBar->fPrintMode = true;
            titleBar->Draw();
            titleBar->fPrintMode = false;
        }
        printout.AddTitlePict(title.release());
    }

    // Switched on before the cell rectangles are read and off after the last page, so measuring
    // and drawing happen in the same mode.
    fTable->SetPrinting(true);
    for (SInt32 p = 0; p < pages && columns > 0; ++p) {
        // With 44 rows per page and 100 rows, the third page (p = 2) runs from row 89 to row 100,
        // the second bound being cut from 132.
        const UInt32 firstRow = UInt32(p * rowsPerPage + 1);
        const UInt32 lastRow = UInt32(std::min((p + 1) * rowsPerPage, SInt32(rows)));
        // An empty table can still count as one page; firstRow is then 1 and lastRow 0, and no
        // page is recorded.
        if (firstRow > lastRow)
            break;
        const STableCell topLeft{firstRow, 1};
        const STableCell bottomRight{lastRow, columns};
        Rect first{}, last{};
        fTable->GetLocalCellRect(topLeft, first);
        fTable->GetLocalCellRect(bottomRight, last);
        // The frame is taken from the first and last cell of the page and reaches one unit further
        // down and right.
        Rect frame{first.top, first.left, clip16(SInt32(last.bottom) + 1), clip16(SInt32(last.right) + 1)};
        auto page = std::make_unique<Pic>("table page");
        {
            StPicOpen recording(page.get(), frame);
            fTable->DrawCellRange(topLeft, bottomRight);
        }
        printout.AddPagePict(page.release(), frame);
    }
    fTable->SetPrinting(false);

    GenericPreferences* prefs = WorkspacePrefsOf(fWorkspace);
    PageLayout layout;
    SString noText;
    FPrint::DefaultLayout(layout, prefs, fWorkspace, noText, fGroupName);
    // The table counts as used only when Print reports success.
    if (printout.Print(layout, prefs))
        fTableUsed = true;
}
