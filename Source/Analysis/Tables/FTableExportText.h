#pragma once
// The table window's exports as texts, over a plain grid of cell texts: the
// tab-separated text, the XML document, and the lists of a layout
// statistics table copied to the clipboard with the trailer that names its
// workspace. The viewer only collects what its grid shows.
#include "Platform/Toolbox/MacTypes.h"
#include "SClass/Strings/SString.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Parameters/SampleIDT.h"

#include <string>
#include <vector>

class SXMLElement;

// The document type of the XML export.
extern const char* const kTableXMLDocType;   // "Qyntel_Table"
extern const char* const XMLElem_TX_Table;   // "Table"
extern const char* const XMLElem_TX_Row;     // "Row"
extern const char* const XMLElem_TX_Entry;   // "Entry"

// What the grid shows: per grid column (the first holds the row labels) its
// label as the grid keeps it (commas inside a piece doubled) and whether it
// is hidden; per grid row the cell texts (missing cells read as empty).
struct FTableExportGrid {
    std::vector<SString> labels;
    std::vector<bool> hidden;
    std::vector<std::vector<SString>> rows;
};

namespace tableexport {

// Every ",," becomes ",", scanning left to right.
void UndoubleCommas(SString& text);
// The pieces between commas; ",," stands for a comma inside a piece. An
// empty text gives one empty piece.
void SplitAtCommas(const SString& text, std::vector<SString>& pieces);
// Pieces between separators; a final separator gives a last empty piece.
void SplitAt(const SString& text, char separator, std::vector<SString>& pieces);

// The tab-separated text: titles, then one line per grid row, hidden
// columns left out, every line ended by a carriage return, no quoting.
// Transposed, line k is visible column k and the first cell is "Statistic".
void ConvertText(const FTableExportGrid& grid, bool transpose, SString& out);

// The element tree of the XML export ("Table" of "Row" of "Entry") from an
// exported text (title line first); the caller owns it.
SXMLElement* MakeXMLTree(const SString& text);
// The whole XML document from an exported text, as the bytes of the file:
// prologue, document type and tree, in ISO-8859-1.
void MakeXMLDocument(const SString& text, std::string& outBytes);
// Mac Roman bytes as ISO-8859-1; a character ISO-8859-1 lacks becomes a
// numeric character reference ("&#8226;").
void MacRomanToLatin1(const char* bytes, size_t count, std::string& out);

// ---- the table as a layout statistics table ----

struct LayoutTableRow {
    SampleIDT sample;
    SString path;
    bool control = false;
};

struct LayoutTableColumn {
    SString path;
    QYMLPieceType type = kQYMLTextPiece;
    SString command;
};

struct LayoutTableLists {
    std::vector<SString> titles;
    std::vector<LayoutTableRow> rows;
    std::vector<LayoutTableColumn> columns;
};

// A source title as a header title: the pieces between commas (a doubled
// comma is a comma) on separate lines, padded with empty lines to four.
void LayoutHeaderTitle(const SString& sourceTitle, SString& out);
// The header titles, columns and rows of a layout table made from the
// viewer's source text (QYML cells). madeByEditor gives the four-line first
// title.
void MakeLayoutTableLists(const SString& source, bool madeByEditor, LayoutTableLists& out);

// The 16 bytes after the layout stream: the workspace's identity and its
// creation time (big-endian), then the rectangle 6400, 6400, 12800, 12800
// (top, left, bottom, right; 16-bit, little-endian).
void AppendLayoutTrailer(std::string& data, UInt32 workspaceIdentity, UInt32 creationTime);

}  // namespace tableexport
