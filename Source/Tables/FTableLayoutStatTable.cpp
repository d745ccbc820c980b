/*
 * Writes a statistics table into a layout stream in its stored form. WriteLayoutStatTable builds a
 * temporary ObDraw object, gives it a position and calls its PutSelf, which writes the ObDraw part
 * first, then titles, rows, columns, formatting and static texts. The fields written here carry no
 * tags: their order and widths are the format, so a field added, dropped or resized shifts
 * everything after it for a reader. The lists and the static texts are only borrowed and must stay
 * alive until the call returns.
 */
#include "Source/Tables/FTableLayoutStatTable.h"

#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "SClass/ObjectDrawing/ObDraw.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObTextBox.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SStringTable.h"
#include "Source/Preferences/QyntelAppPreferences.h"

namespace {

constexpr RGBColor kStatTableWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kStatTableBlack{0, 0, 0};
constexpr RGBColor kStatTableGrid{0xBBBB, 0xBBBB, 0xBBBB};
constexpr RGBColor kStatTableHeaderGrey{0xDDDD, 0xDDDD, 0xDDDD};
constexpr SInt16 kStatTableHeaderBorder = 2;
constexpr SInt16 kStatTableOuterBorder = 2;
constexpr SInt16 kStatTableGridWidth = 1;
constexpr SInt16 kStatTableHorizontalMargin = 4;

// The font name goes out as a fixed block of 256 bytes however short the name is, which keeps each
// traits record the same size.
void PutStatTableTraits(LStream& stream, const TextTraitsRecord& t)
{
    stream << t.size << t.style << t.justification << t.mode << t.color.red << t.color.green << t.color.blue
           << t.fontNumber;
    stream.WriteBlock(t.fontName, 256);
}

void PutStatTableColor(LStream& stream, const RGBColor& c) { stream << c.red << c.green << c.blue; }

// Only the stored form is needed here: the object is never drawn.
class LayoutStatTableRecord : public ObDraw {
public:
    LayoutStatTableRecord(const tableexport::LayoutTableLists& lists, const SStringTable* staticTexts)
        : ObDraw(kObStatTableType), fLists(lists), fStatic(staticTexts)
    {
    }
    void DrawSelf(RGBColor*, SInt16, SInt16, SInt16) override {}

    void PutSelf(SHandleStream* stream, Handle milestones) override
    {
        ObDraw::PutSelf(stream, milestones);
        LStream& out = *stream;
        SStringArray titles;
        // The titles are copied into an SStringArray because that type supplies the stored form.
        // Each pass appends one element, so the order of the list is kept.
        for (const SString& t : fLists.titles)
            *titles[SStringArray::NextNewElement] = t;
        titles.StreamTo(out);

        // The count comes before the items so that a reader knows how many follow; with no rows,
        // only a 0 is written. The cast fixes the width at 32 bits, since the size of size_t
        // depends on the platform.
        out << UInt32(fLists.rows.size());
        for (const tableexport::LayoutTableRow& row : fLists.rows) {
            out << SInt32(row.sample.reservedID) << SInt32(row.sample.batchID) << SInt32(row.sample.sampleID);
            row.path.StreamTo(out);
            out << UInt8(row.control ? 1 : 0);
        }
        // Columns follow the same pattern as rows: a 32-bit count, then path, type and command for
        // each one.
        out << UInt32(fLists.columns.size());
        for (const tableexport::LayoutTableColumn& column : fLists.columns) {
            column.path.StreamTo(out);
            out << SInt32(column.type);
            column.command.StreamTo(out);
        }

        // Header row formatted, no header column; rows are samples and the
        // table came from the table editor's kind of lists.
        out << UInt8(1) << UInt8(0) << UInt8(1) << UInt8(1);
        // A layout stream carries its view's preferences.
        const TextTraitsRecord traits = ObTextBox::DefaultTextTraits(dynamic_cast<GenericPreferences*>(stream));
        // Both traits records get the same values, yet both must be written, because the colours
        // after them are found by position alone.
        PutStatTableTraits(out, traits);
        PutStatTableTraits(out, traits);
        PutStatTableColor(out, kStatTableHeaderGrey);
        PutStatTableColor(out, kStatTableBlack);
        PutStatTableColor(out, kStatTableBlack);
        PutStatTableColor(out, kStatTableGrid);
        PutStatTableColor(out, kStatTableWhite);
        out << kStatTableHeaderBorder << kStatTableOuterBorder << kStatTableGridWidth << kStatTableHorizontalMargin
            << SInt16(0);
        out << SInt8(1) << SInt8(1);
        // Neither array is given an entry, but each is still written so that the fields after them
        // keep their place.
        SwappableSInt32Array heights, widths;
        heights.WriteSelf(*stream);
        widths.WriteSelf(*stream);

        // The string follows the flag in both cases. With a flag of 0 it holds nothing, so the
        // flag is what tells a missing table from one without text.
        out << UInt8(fStatic != nullptr ? 1 : 0);
        SString texts;
        if (fStatic != nullptr)
            fStatic->StreamToString(texts);
        texts.StreamTo(out);
    }

private:
    const tableexport::LayoutTableLists& fLists;
    const SStringTable* fStatic;
};

}  // namespace

void WriteLayoutStatTable(SHandleStream& stream, const tableexport::LayoutTableLists& lists, Point topLeft,
                          const SStringTable* staticTexts)
{
    LayoutStatTableRecord table(lists, staticTexts);
    // The rectangle has no extent, as only the corner is known here: a topLeft of v 10, h 20 gives
    // top 10, left 20, bottom 10, right 20.
    Rect bounds{topLeft.v, topLeft.h, topLeft.v, topLeft.h};
    table.SetBounds(bounds);
    table.PutSelf(&stream, nullptr);
}
