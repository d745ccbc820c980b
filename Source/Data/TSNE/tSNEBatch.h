#pragma once
// Batches of t-SNE runs read from a tab-separated text file: one row per
// run, each of which may change the settings, the selection, the base name
// and the population before its run and delete parameters after it. Rows
// with the same movie name are recorded into one grid movie, a cell per run.
// The window's loop runs the rows (Source/UI/TSNE/tSNEBatchHooks.h).
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/ListsAndIterators/TSArray.h"
#include "SClass/Strings/SString.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "Source/Data/TSNE/tSNERun.h"

#include <string>

class PicList;

// Columns of the run table.
enum tSNERunColumn : SInt32 {
    kRunColMovie = 0,
    kRunColIterations = 1,
    kRunColUpdate = 2,
    kRunColStart = 3,
    kRunColPerplexity = 4,
    kRunColTheta = 5,
    kRunColLieIter = 6,
    kRunColLieFactor = 7,
    kRunColMomIter = 8,
    kRunColMomStart = 9,
    kRunColMomFinal = 10,
    kRunColEta = 11,
    kRunColCommands = 13,
    kRunColBase = 14,
    kRunColFirstParameter = 15
};

// Splits text at ";" into trimmed, non-empty items; the first item whose
// upper-cased form begins with the upper-cased key gives value (its text
// after the first "=", the whole item without one) and true.
bool Has_tSNE_Command(const SString& text, SString key, SString& value);

// The run table of a file's text: LF and CR both end rows, double quotation
// marks are dropped, cells are split at tabs, and rows whose first cell is
// blank are left out. Row 0 is the header.
void tSNEReadRunTable(const SString& text, SStringTable& table);

// The cell's text, empty when the row or cell is missing.
SString tSNERunCell(const SStringTable& table, SInt32 row, SInt32 column);

// Whole numbers of columns 1 to 3 and decimals of columns 4 to 11: true
// when the cell is not blank (text that is no number reads 0).
bool tSNERunLong(const SStringTable& table, SInt32 row, SInt32 column, SInt32& value);
bool tSNERunFloat(const SStringTable& table, SInt32 row, SInt32 column, float& value);

// The start layout a column-3 cell asks for: the 'Init' item (1 deterministic,
// 2 principal components, 3 random seed, 4 specified seed, 5 + k the k-th
// existing pair whose base equals the text after "=" of the upper-cased
// cell) and the seed written into the seed field.
void tSNERunStart(const SString& cell, const SStringArray& pairBases, SInt32& item, SInt32& seed);

// The selection a row asks for from column 15 on, against the parameter
// menu's item texts from item 7 (menuItems[0] is item 7): "*P" in column 15
// takes every item beginning with "tSNE P" (last to first), otherwise the
// non-blank cells in order when there are more than two. A cell matches an
// item by its text or by the parameter name before ": " (case-insensitive);
// the selection holds parameter names. False when the row leaves the
// selection as it is.
bool tSNERunSelection(const SStringTable& table, SInt32 row, const SStringArray& menuItems, SStringArray& selection);

// The parameter name of a parameter-menu text ("name: stain" gives name).
SString tSNEMenuItemName(const SString& itemText);

// The movie file name of a column-0 cell: one safe file-name component
// (no "/", NUL, control characters, no leading "."; "." and ".." refused)
// followed by ".mov", at most 255 bytes, UTF-8. False when none can be made.
bool tSNEMovieFileName(const SString& movieName, std::string& fileName);

// The grid cell a "Pos=column,row" value gives (1-based in the text,
// 0-based out); false when the value holds no two positive whole numbers.
bool tSNERunPosition(const SString& value, SInt32& column, SInt32& row);

// One movie of a group's stored runs: each frame holds every run's frame of
// that number in its grid cell (cells of the first run's size); runs with
// fewer frames leave their cell empty later on. The stored lists are deleted
// and the arrays emptied; the caller owns the result (null for no runs).
PicList* tSNEComposeGridMovie(TSArray<PicList*>& runs, TSArray<SInt32>& columns, TSArray<SInt32>& rows);
