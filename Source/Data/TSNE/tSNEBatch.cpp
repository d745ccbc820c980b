/*
 * Reads the cells of a batch table into numbers, start choices, selections, file names and grid
 * positions, and joins the recorded runs of a group into one movie. Text enters through
 * tSNEReadRunTable, and the row readers then fetch cells through tSNERunCell, which turns a
 * missing cell into an empty one. Most readers report by their result whether the row asks for
 * anything, so a caller can keep its present setting. The grid positions that tSNERunPosition
 * gives are the columns and rows tSNEComposeGridMovie expects.
 */
#include "Source/Data/TSNE/tSNEBatch.h"

#include "Platform/Geometry/QDGeometry.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SafeFileName.h"
#include "SClass/FunctionLibraries/SStdLib.h"
#include "SClass/Utilities/Pic.h"

#include <algorithm>
#include <memory>

namespace {

// Grid positions beyond this many cells would push a composed frame past
// the 16-bit picture coordinates.
constexpr SInt32 kMaxGridCells = 32;
// Taken off the stem's byte limit, so that stem and suffix together still fit a file name.
constexpr size_t kMovieSuffixBytes = 4;   // ".mov"

SString UpperCopy(const SString& s)
{
    SString upper(s);
    upper.ToUpper();
    return upper;
}

}  // namespace

bool Has_tSNE_Command(const SString& text, SString key, SString& value)
{
    SStringArray items;
    text.GetTokens(items, ";", 1 | 2);
    items.RemoveEmptyStrings();
    key.ToUpper();
    value.Clear();
    for (SInt32 i = 0; i < items.GetCount(); ++i) {
        const SString& item = *items[i];
        // Only a copy is upper-cased, so value keeps the case of the text. With key "pos", the
        // text "a=1; Pos=2,3" gives "2,3". The test is on the beginning only, so a longer word
        // starting with the key matches too.
        if (!UpperCopy(item).StartsWith(key.Data())) continue;
        const SInt32 equals = item.Find('=');
        if (equals >= 0)
            item.Substring(value, equals + 1);
        else
            value = item;
        return true;
    }
    return false;
}

void tSNEReadRunTable(const SString& text, SStringTable& table)
{
    SString copy(text);
    // A CR LF pair becomes two row ends; the empty row between them is dropped below with the
    // other rows whose first cell is blank.
    copy.Replace('\n', '\r');
    copy.Append('\r');
    copy.StripAnyOf("\"");
    table.ParseTextToTable(copy, "\r", "\t");
    table.DeleteRowsWithBlankCol(kRunColMovie);
}

SString tSNERunCell(const SStringTable& table, SInt32 row, SInt32 column)
{
    const SString* cell = table.GetCell(row, column);
    return cell != nullptr ? SString(*cell) : SString();
}

namespace {

// A number of a cell that is not blank; text that is no number reads 0.
template <class T>
bool RunNumber(const SStringTable& table, SInt32 row, SInt32 column, T& value)
{
    const SString cell = tSNERunCell(table, row, column);
    // A blank cell leaves value untouched, so the setting from before this row stays in force.
    if (cell.IsBlank()) return false;
    T read = 0;
    // Reset in case a failed conversion left something in read.
    if (cell.CopyTo(read) != 1) read = 0;
    value = read;
    return true;
}

}  // namespace

bool tSNERunLong(const SStringTable& table, SInt32 row, SInt32 column, SInt32& value)
{
    return RunNumber(table, row, column, value);
}

bool tSNERunFloat(const SStringTable& table, SInt32 row, SInt32 column, float& value)
{
    return RunNumber(table, row, column, value);
}

void tSNERunStart(const SString& cell, const SStringArray& pairBases, SInt32& item, SInt32& seed)
{
    const SString upper = UpperCopy(cell);
    // Only a cell taken as a number sets a seed; the named starts leave it at 0.
    seed = 0;
    if (upper.StartsWith("DET")) {
        item = 1;
    } else if (upper.StartsWith("PRI")) {
        item = 2;
    } else if (upper.StartsWith("RAN")) {
        item = 3;
    } else if (upper.StartsWith("PCA")) {
        // The cell is upper-cased before the base is compared, so only a
        // base written in capitals can be found.
        SString base;
        const SInt32 equals = upper.Find('=');
        if (equals >= 0) upper.Substring(base, equals + 1);
        // Stands when no base matches: the run then uses a random seed. A match with the second
        // pair, k = 1, gives item 6.
        item = 3;
        for (SInt32 k = 0; k < pairBases.GetCount(); ++k)
            if (pairBases[k]->IsEqual(base)) {
                item = 5 + k;
                break;
            }
    } else {
        SInt32 read = 0;
        // Text that is no number and none of the words above ends up here as a specified seed of
        // 0.
        if (cell.CopyTo(read) != 1) read = 0;
        seed = read;
        item = 4;
    }
}

SString tSNEMenuItemName(const SString& itemText)
{
    const SInt32 colon = itemText.Find(": ");
    // Text without the separator is taken whole as the name.
    if (colon < 0) return itemText;
    SString name;
    itemText.Substring(name, 0, colon);
    return name;
}

bool tSNERunSelection(const SStringTable& table, SInt32 row, const SStringArray& menuItems, SStringArray& selection)
{
    const SString first = tSNERunCell(table, row, kRunColFirstParameter);
    SStringArray cells;
    const SStringArray* rowCells = table.GetRow(row);
    const SInt32 last = rowCells != nullptr ? rowCells->GetCount() : 0;
    for (SInt32 c = kRunColFirstParameter; c < last; ++c) {
        const SString cell = tSNERunCell(table, row, c);
        if (!cell.IsBlank()) cells.InsertItemAt(cells.GetCount(), cell);
    }
    const bool prefixed = first.StartsWith('*');
    // One or two filled cells are not enough to replace the selection, which is left as it was; a
    // leading "*" needs no others.
    if (!prefixed && cells.GetCount() <= 2) return false;

    selection.Clear();
    if (prefixed) {
        // "*3" looks for items beginning with "tSNE 3", so "tSNE 30" would be taken as well. The
        // row's further cells play no part in this form.
        SString prefix("tSNE ");
        SString rest;
        first.Substring(rest, 1);
        prefix.Append(rest);
        for (SInt32 i = menuItems.GetCount() - 1; i >= 0; --i)
            if (menuItems[i]->StartsWith(prefix.Data()))
                selection.InsertItemAt(selection.GetCount(), tSNEMenuItemName(*menuItems[i]));
        return true;
    }
    // Cells are kept in their order; only those the menu shows stay.
    for (SInt32 k = 0; k < cells.GetCount(); ++k) {
        const SString& cell = *cells[k];
        for (SInt32 i = 0; i < menuItems.GetCount(); ++i) {
            const SString name = tSNEMenuItemName(*menuItems[i]);
            if (menuItems[i]->IsEqualCaseless(cell) || name.IsEqualCaseless(cell)) {
                // A parameter named by two cells enters once, at the place of the first. If no
                // cell matches, the selection ends up empty and the answer is still true.
                selection.AddUnique(name);
                break;
            }
        }
    }
    return true;
}

bool tSNEMovieFileName(const SString& movieName, std::string& fileName)
{
    fileName.clear();
    // A leading period would hide the file; it becomes "-" like the other
    // refused characters.
    SString name(movieName);
    // Replaces the whole run of leading periods, so "..a" becomes "--a"; periods further on stay.
    for (SInt32 i = 0; i < name.Length() && *name[i] == '.'; ++i) *name[i] = '-';
    std::string stem;
    if (!MakeSafeFileNameMacRoman(name, stem, kSafeFileNameMaxBytes - kMovieSuffixBytes)) return false;
    fileName = stem + ".mov";
    return true;
}

bool tSNERunPosition(const SString& value, SInt32& column, SInt32& row)
{
    SStringArray parts;
    value.GetTokens(parts, ",", 1 | 2);
    if (parts.GetCount() < 2) return false;
    SInt32 c = 0, r = 0;
    if (parts[0]->CopyTo(c) != 1 || parts[1]->CopyTo(r) != 1) return false;
    // The limit applies to the 1-based numbers: "3,2" gives column 2 and row 1, while "33,1" is
    // refused. On refusal column and row keep their old values.
    if (c < 1 || r < 1 || c > kMaxGridCells || r > kMaxGridCells) return false;
    column = c - 1;
    row = r - 1;
    return true;
}

PicList* tSNEComposeGridMovie(TSArray<PicList*>& runs, TSArray<SInt32>& columns, TSArray<SInt32>& rows)
{
    const SInt32 n = runs.GetCount();
    std::unique_ptr<PicList> composed;
    if (n > 0) {
        // The first run sets the cell size for all, and runs of another size are drawn into that
        // same rectangle. columns and rows must hold an entry for each run.
        const Rect cell = runs[0]->BoundingRect(false);
        const SInt32 width = cell.right - cell.left;
        const SInt32 height = cell.bottom - cell.top;
        SInt32 maxColumn = 0, maxRow = 0, frames = 0;
        for (SInt32 i = 0; i < n; ++i) {
            maxColumn = std::max(maxColumn, columns[i]);
            maxRow = std::max(maxRow, rows[i]);
            frames = std::max(frames, SInt32(runs[i]->GetCount()));
        }
        Rect whole = cell;
        // The union of the cells in use: with a 100 by 80 cell, a largest column of 2 and a
        // largest row of 1 give 300 by 160.
        whole.right = SInt16(whole.right + width * maxColumn);
        whole.bottom = SInt16(whole.bottom + height * maxRow);
        composed = std::make_unique<PicList>(whole, nullptr, 'PLst');
        // Frames are numbered from 1 in GetItem, and the longest run decides how many there are.
        for (SInt32 f = 1; f <= frames; ++f) {
            auto frame = std::make_unique<Pic>("sneFrame");
            {
                // Recording lasts as long as this object, so the inner scope has to close before
                // the frame is handed to the list.
                StPicOpen open(frame.get(), whole);
                for (SInt32 i = 0; i < n; ++i) {
                    if (SInt32(runs[i]->GetCount()) < f) continue;
                    Rect where = cell;
                    OffsetRect(&where, SInt16(columns[i] * width), SInt16(rows[i] * height));
                    runs[i]->GetItem(f)->Draw(&where);
                }
            }
            composed->AddPic(frame.release(), whole, 0x7FFFFFFF);
        }
    }
    // The runs are deleted only after the last frame is drawn. This happens for every call, so the
    // caller must not use the lists again.
    for (SInt32 i = 0; i < n; ++i) delete runs[i];
    runs.TrimTo(0);
    columns.TrimTo(0);
    rows.TrimTo(0);
    return composed.release();
}
