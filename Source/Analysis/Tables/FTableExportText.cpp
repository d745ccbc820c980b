/*
 * Turns cell texts into the forms the table can be exported in. The XML route takes an exported
 * tab-separated text, splits it back into lines and cells, builds an element tree, writes that to
 * a stream and converts the finished bytes. The layout route starts from the viewer's source text
 * instead, whose cells may be QYML commands, and fills lists of titles, columns and rows; its
 * trailer is appended separately to bytes the caller holds. On both routes single commas divide a
 * title into pieces and doubled ones stand for a comma.
 */
#include "Source/Analysis/Tables/FTableExportText.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/TextUtils.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/Strings/StringUtilities.h"
#include "SClass/Strings/SXMLElement.h"
#include "Platform/Toolbox/MacMemory.h"

#include <algorithm>
#include <cstring>
#include <memory>

const char* const kTableXMLDocType = "Qyntel_Table";
const char* const XMLElem_TX_Table = "Table";
const char* const XMLElem_TX_Row = "Row";
const char* const XMLElem_TX_Entry = "Entry";

namespace {

const char* const kExportTransposedCorner = "Statistic";
const char* const kExportEditorCornerTitle = "Ancestry\rSubset\rValue Type\rFor";
const char* const kExportPlainCornerTitle = "ID";
// Matches the number of lines in the editor's corner title above, so that padded column titles are
// at least as tall as it.
constexpr int kExportLayoutTitleLines = 4;
constexpr SInt16 kExportTrailerTopLeft = 6400;
constexpr SInt16 kExportTrailerBottomRight = 12800;

const char* const kExportAttrSample = "sample";
const char* const kExportAttrName = "name";
const char* const kExportAttrPopulation = "population";
const char* const kExportAttrStatistic = "statistic";
const char* const kExportAttrParameter = "parameter";
const char* const kExportAttrValue = "value";

// Returns a reference, so the empty text for a short row has to be static to outlive the call. The
// result for a present cell is valid only as long as row is unchanged.
const SString& ExportCellOrEmpty(const std::vector<SString>& row, size_t index)
{
    static const SString kEmpty;
    return index < row.size() ? row[index] : kEmpty;
}

void ExportAppendBigEndian32(std::string& data, UInt32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        data.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void ExportAppendLittleEndian16(std::string& data, SInt16 value)
{
    const auto v = static_cast<UInt16>(value);
    data.push_back(static_cast<char>(v & 0xFF));
    data.push_back(static_cast<char>(v >> 8));
}

}  // namespace

namespace tableexport {

void UndoubleCommas(SString& text)
{
    text.Replace(",,", ",");
}

// Commas are paired from the left, so "a,,b,c" gives "a,b" and "c", while "a,,,b" gives "a," and
// "b": the first two commas make a literal one and the third separates.
void SplitAtCommas(const SString& text, std::vector<SString>& pieces)
{
    pieces.clear();
    SString piece;
    const char* p = text.Data();
    const SInt32 n = text.Length();
    for (SInt32 i = 0; i < n; ++i) {
        if (p[i] != ',') {
            piece.Append(p[i]);
        } else if (i + 1 < n && p[i + 1] == ',') {
            piece.Append(',');
            ++i;
        } else {
            pieces.push_back(piece);
            piece.Clear();
        }
    }
    pieces.push_back(piece);
}

void SplitAt(const SString& text, char separator, std::vector<SString>& pieces)
{
    pieces.clear();
    // The leading :: reaches the global two-argument splitter, which this function's own name
    // hides inside the namespace.
    for (const std::string& field : ::SplitAt(std::string_view(text.Data(), size_t(text.Length())), separator))
        pieces.emplace_back(field.data(), SInt32(field.size()));
}

void ConvertText(const FTableExportGrid& grid, bool transpose, SString& out)
{
    // The text as rows of visible cells first; transposing then only swaps
    // the indexes.
    std::vector<size_t> visible;
    // A column without an entry in hidden counts as visible, so hidden may be shorter than labels.
    for (size_t c = 0; c < grid.labels.size(); ++c)
        if (c >= grid.hidden.size() || !grid.hidden[c])
            visible.push_back(c);

    std::vector<std::vector<SString>> lines;
    lines.reserve(grid.rows.size() + 1);
    std::vector<SString>& titles = lines.emplace_back();
    for (size_t c : visible) {
        SString title(grid.labels[c]);
        UndoubleCommas(title);
        titles.push_back(title);
    }
    for (const std::vector<SString>& row : grid.rows) {
        std::vector<SString>& line = lines.emplace_back();
        for (size_t c : visible)
            line.push_back(ExportCellOrEmpty(row, c));
    }

    out.Clear();
    // With 4 visible columns and 2 grid rows, lines holds 3 rows of 4 cells: the plain text is 3
    // lines of 4 cells, the transposed one 4 lines of 3. With no visible column the plain text is
    // still one bare carriage return per line, the transposed text is empty.
    const size_t width = transpose ? lines.size() : visible.size();
    const size_t height = transpose ? visible.size() : lines.size();
    for (size_t r = 0; r < height; ++r) {
        for (size_t c = 0; c < width; ++c) {
            if (c > 0)
                out.Append('\t');
            // The corner word takes the place of the first visible column's title, which the
            // transposed text therefore does not contain.
            if (transpose && r == 0 && c == 0)
                out.Append(kExportTransposedCorner);
            else
                out.Append(transpose ? lines[c][r] : lines[r][c]);
        }
        out.Append('\r');
    }
}

SXMLElement* MakeXMLTree(const SString& text)
{
    std::vector<SString> lines;
    SplitAt(text, '\r', lines);
    std::vector<SString> titles;
    if (!lines.empty())
        SplitAt(lines[0], '\t', titles);

    // Each title once: either one name, or up to three pieces.
    struct TitleAttributes {
        bool named = false;
        std::vector<SString> pieces;
    };
    std::vector<TitleAttributes> forTitle(titles.size());
    for (size_t t = 0; t < titles.size(); ++t) {
        TitleAttributes& a = forTitle[t];
        // A title counts as a name only when it has text and no comma at all. Even a doubled comma
        // sends it to the pieces: "A,,B" becomes the single piece "A,B", stored as the population.
        a.named = !titles[t].IsEmpty() && titles[t].Find(',') < 0;
        if (a.named)
            continue;
        SplitAtCommas(titles[t], a.pieces);
        // Exactly three pieces make the fixed indexes below valid: missing ones become empty and
        // are left out as attributes later, pieces past the third are dropped. "CD4,Mean,FL1:"
        // ends as population "CD4", statistic "Mean" and parameter "FL1".
        a.pieces.resize(3);
        SString& parameter = a.pieces[2];
        parameter.Trim(3, " \t");
        if (parameter.EndsWith(':'))
            parameter.Truncate(parameter.Length() - 1);
    }

    auto table = std::make_unique<SXMLElement>(SString(XMLElem_TX_Table), 0);
    std::vector<SString> cells;
    for (size_t l = 1; l < lines.size(); ++l) {
        // Also passes over the empty piece that follows the final carriage return, which would
        // otherwise add a row without entries.
        if (lines[l].IsBlank())
            continue;
        SplitAt(lines[l], '\t', cells);
        auto row = new SXMLElement(SString(XMLElem_TX_Row), 0);
        table->AddElement(row);
        // Cell 0 is the row label. It gets no entry of its own but is repeated as the sample
        // attribute of the row's entries, so an entry can be read without its neighbours.
        for (size_t c = 1; c < cells.size(); ++c) {
            if (cells[c].IsBlank())
                continue;
            auto entry = new SXMLElement(SString(XMLElem_TX_Entry), 0);
            row->AddElement(entry);
            entry->AddAttribute(kExportAttrSample, cells[0]);
            // A line may have more cells than there are titles; the surplus cells keep only their
            // sample and value.
            if (c < forTitle.size()) {
                const TitleAttributes& a = forTitle[c];
                if (a.named) {
                    entry->AddAttribute(kExportAttrName, titles[c]);
                } else {
                    static const char* const kPieceNames[3] = {kExportAttrPopulation, kExportAttrStatistic,
                                                               kExportAttrParameter};
                    for (int i = 0; i < 3; ++i)
                        if (!a.pieces[i].IsBlank())
                            entry->AddAttribute(kPieceNames[i], a.pieces[i]);
                }
            }
            entry->AddAttribute(kExportAttrValue, cells[c]);
        }
    }
    return table.release();
}

void MacRomanToLatin1(const char* bytes, size_t count, std::string& out)
{
    out.clear();
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const auto b = static_cast<UInt8>(bytes[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            continue;
        }
        // Mac Roman 0x8E is U+00E9 and becomes the single byte 0xE9. The test is on the Unicode
        // code, not on the Mac Roman byte, since the two sets order their upper halves
        // differently.
        const UInt32 code = MacRomanToUnicode(b);
        if (code <= 0xFF) {
            out.push_back(static_cast<char>(code));
        } else {
            out.append("&#");
            out.append(std::to_string(code));
            out.push_back(';');
        }
    }
}

void MakeXMLDocument(const SString& text, std::string& outBytes)
{
    std::unique_ptr<SXMLElement> tree(MakeXMLTree(text));
    SHandleStream stream;
    tree->CreateDocumentFromXMLTree(stream, XMLKey_Prologue, kTableXMLDocType);
    Handle data = stream.GetDataHandle();
    const Size size = data != nullptr ? GetHandleSize(data) : 0;
    // The conversion has to come after the document is written: the ampersands of the numeric
    // references would be ordinary text to be escaped if they were put into the tree. Without data
    // the empty literal stands in, so a null handle is not dereferenced.
    MacRomanToLatin1(size > 0 ? *data : "", static_cast<size_t>(size), outBytes);
}

void LayoutHeaderTitle(const SString& sourceTitle, SString& out)
{
    std::vector<SString> pieces;
    SplitAtCommas(sourceTitle, pieces);
    // Pads but does not cut: "A,B" becomes "A\rB\r\r", while a title of five pieces keeps five
    // lines.
    if (pieces.size() < kExportLayoutTitleLines)
        pieces.resize(kExportLayoutTitleLines);
    out.Clear();
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            out.Append('\r');
        out.Append(pieces[i]);
    }
}

void MakeLayoutTableLists(const SString& source, bool madeByEditor, LayoutTableLists& out)
{
    out = LayoutTableLists();
    std::vector<SString> lines;
    SplitAt(source, '\r', lines);
    std::vector<SString> titles;
    SplitAt(lines[0], '\t', titles);

    // The source's own first title is replaced by the corner title, which is why the loop below
    // starts at 1.
    out.titles.emplace_back(madeByEditor ? kExportEditorCornerTitle : kExportPlainCornerTitle);
    for (size_t t = 1; t < titles.size(); ++t) {
        SString title;
        LayoutHeaderTitle(titles[t], title);
        out.titles.push_back(title);
    }

    std::vector<SString> cells;
    // The first data line alone decides the columns, one for each of its cells; later lines
    // contribute only rows. Without a data line there are titles but no columns.
    if (lines.size() > 1)
        SplitAt(lines[1], '\t', cells);
    for (size_t c = 0; c < cells.size(); ++c) {
        LayoutTableColumn column;
        QYMLPieceType type = kQYMLTextPiece;
        SString name, path, sampleText;
        if (c == 0) {
            column.type = kQYMLPropertyPiece;
            column.command = QYMLNodeProperty_SampleName;
        } else if (SString command(cells[c]);
                   QYML::GetCommandPieces(command, type, name, path, sampleText, false, SString())) {
            column.type = type;
            column.path = path;
            column.command = name;
        } else {
            // A cell that does not parse as a command becomes a text column showing the cell as it
            // stands; type keeps its default and path stays empty.
            column.command = cells[c];
        }
        out.columns.push_back(column);
    }

    for (size_t l = 1; l < lines.size(); ++l) {
        SplitAt(lines[l], '\t', cells);
        if (cells.size() < 2)
            continue;
        QYMLPieceType type = kQYMLTextPiece;
        SString name, path, sampleText;
        // The second cell names the row's sample, since the first is only the label. A line
        // without a second cell, or with one that is not a command, gives no row, so rows can be
        // fewer than data lines.
        SString command(cells[1]);
        if (!QYML::GetCommandPieces(command, type, name, path, sampleText, false, SString()))
            continue;
        LayoutTableRow row;
        row.sample.ConvertFromString(sampleText);
        row.control = true;
        out.rows.push_back(row);
    }
}

// Adds to the end of data and leaves what is there. The bytes are put out one by one, so the
// result does not depend on the machine's byte order: 6400 is 0x1900 and is written as 00 19,
// 12800 is 0x3200 and is written as 00 32.
void AppendLayoutTrailer(std::string& data, UInt32 workspaceIdentity, UInt32 creationTime)
{
    ExportAppendBigEndian32(data, workspaceIdentity);
    ExportAppendBigEndian32(data, creationTime);
    ExportAppendLittleEndian16(data, kExportTrailerTopLeft);
    ExportAppendLittleEndian16(data, kExportTrailerTopLeft);
    ExportAppendLittleEndian16(data, kExportTrailerBottomRight);
    ExportAppendLittleEndian16(data, kExportTrailerBottomRight);
}

}  // namespace tableexport
