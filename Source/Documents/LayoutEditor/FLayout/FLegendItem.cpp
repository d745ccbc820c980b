/*
 * Draws a chart's legend as a table: one row per layer under a bold header, with a colour box and,
 * if wanted, a line sample to the left of the table's cells. The layer array is borrowed from
 * outside through SetLegendData, while the columns and cell texts live in a sub-table that the
 * legend creates and disposes of. Row i of the sub-table must stand for layer i, so a change to
 * the layers has to be followed by FillSubTable, ItemAdded or DeleteRow. Drawing also fits the
 * legend's bounds to its contents, and MakePicture can hand the cell texts to a batched copy of
 * the table that is filled later. The same columns, owner identifier and grid colour go to a
 * binary stream and to XML.
 */
#include "Source/Documents/LayoutEditor/FLayout/FLegendItem.h"

#include "Platform/Framework/LArray.h"
#include "Platform/Framework/LException.h"
#include "Platform/QuickDraw/Quickdraw.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FilesAndStreams/SHandleStream.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/ObjectDrawing/ObArrow.h"
#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObTextLayout.h"
#include "SClass/Strings/SXMLDamage.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "SClass/Utilities/StPicTextState.h"
#include "Source/Documents/LayoutEditor/FLayout/FChartItem.h"
#include "Source/Documents/LayoutEditor/FLayout/FLegendStatSubTable.h"
#include "Source/Documents/LayoutEditor/FLayout/FLEItemStatTable.h"
#include "Source/Documents/LayoutEditor/StatTables/FLEStatTable.h"
#include "Source/Data/Preferences/PreferenceLookup.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Analysis/Workspace/Nodes/FAnalysisNode.h"
#include "Source/Analysis/Workspace/Nodes/FGraphNode.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Parameters/StatisticTypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---- the legend item ----

const char* const XMLElem_LE_Layer = "Layer";

namespace {

const char* const kLegendLayerName = "name";
const char* const kLegendLayerSample = "sampleID";
const char* const kLegendLayerFill = "fillColor";
const char* const kLegendLayerLine = "lineColor";
const char* const kLegendLayerDash = "dashLength";
const char* const kLegendLayerPen = "penWidth";
const char* const kLegendLayerFilled = "filled";
const char* const kLegendLayerControl = "control";
const char* const kLegendGridColor = "graphGridColor";
const char* const kLegendColumn = "Column";
const char* const kLegendColumnType = "Type";
const char* const kLegendColumnCommand = "Command";
const char* const kLegendColumnHeading = "heading";

void PutLegendColor(LStream& out, const RGBColor& c) { out << c.red << c.green << c.blue; }
void GetLegendColor(LStream& in, RGBColor& c) { in >> c.red >> c.green >> c.blue; }

// Turns a failed string read into err_BadStreamData, so a cut-off stream stops the parse instead
// of leaving a half-filled record.
void ReadLegendString(LStream& in, SString& out)
{
    if (!out.StreamFrom(in))
        Throw_(err_BadStreamData);
}

// Starts from the default and passes it on as the fallback too, so the result is defined even when
// the attribute is missing.
SInt32 LegendXMLInt(SXMLElement* e, const char* name, SInt32 defaultValue)
{
    SInt32 value = defaultValue;
    GetWholeNumber(e, name, value, defaultValue);
    return value;
}

FLegendColumn LegendColumnOf(UInt8 type, const char* command, const char* heading)
{
    FLegendColumn column;
    column.type = type;
    column.command = command;
    column.heading = heading;
    return column;
}

// Takes a zero-based index, while LArray counts from 1, hence the + 1. A null array, a negative
// index or one past the end gives null, and callers rely on that instead of checking the range
// first.
LegendSpec* LegendLayerAt(LArray* layers, SInt32 index)
{
    LegendSpec* spec = nullptr;
    if (layers == nullptr || index < 0 || !layers->FetchItemAt(index + 1, &spec))
        return nullptr;
    return spec;
}

}  // namespace

// ---- LegendSpec ----

void LegendSpec::PutSelf(SHandleStream* stream, bool withName) const
{
    // The field order here is the format: GetSelf reads the same fields in the same order.
    // withName must have the same value on both sides, because nothing in the stream tells whether
    // a name was written.
    LStream& out = *stream;
    if (withName)
        name.StreamTo(out);
    sample.PutSelf(stream);
    PutLegendColor(out, fillColor);
    PutLegendColor(out, lineColor);
    out << flags << dashLength << penWidth << filled;
}

void LegendSpec::GetSelf(SHandleStream* stream, bool withName)
{
    LStream& in = *stream;
    if (withName)
        ReadLegendString(in, name);
    sample.GetSelf(stream);
    GetLegendColor(in, fillColor);
    GetLegendColor(in, lineColor);
    in >> flags >> dashLength >> penWidth >> filled;
}

void LegendSpec::StreamToXML(SXMLElement* layer) const
{
    if (layer == nullptr)
        return;
    layer->AddAttribute(kLegendLayerName, name);
    sample.StreamToXML(kLegendLayerSample, layer);
    layer->Add(kLegendLayerFill, fillColor);
    layer->Add(kLegendLayerLine, lineColor);
    // The last arguments, 0 for the dash and 1 for the pen, equal the fallbacks in StreamFromXML.
    // Change them in both places or a layer will not come back with the values it was saved with.
    layer->Add(kLegendLayerDash, SInt32(dashLength), 0);
    layer->Add(kLegendLayerPen, SInt32(penWidth), 1);
    layer->Add(kLegendLayerFilled, SInt32(filled), 0);
    // Of all the flag bits, the control bit alone goes into the XML; the binary form keeps the
    // whole field.
    layer->Add(kLegendLayerControl, SInt32(flags & kLegendSpecControl), 0);
}

void LegendSpec::StreamFromXML(SXMLElement* layer)
{
    if (layer == nullptr)
        return;
    layer->GetAttributeValue(kLegendLayerName, name, "");
    sample.Clear();
    sample.StreamFromXML(kLegendLayerSample, layer);
    // The current colours serve as their own fallbacks, so a layer element without these
    // attributes leaves them as they were. The dash, pen and filled values below go back to fixed
    // defaults instead.
    layer->Get(kLegendLayerFill, fillColor, fillColor);
    layer->Get(kLegendLayerLine, lineColor, lineColor);
    dashLength = SInt16(LegendXMLInt(layer, kLegendLayerDash, 0));
    penWidth = SInt16(LegendXMLInt(layer, kLegendLayerPen, 1));
    // Any non-zero number counts as filled and is stored as 1.
    filled = LegendXMLInt(layer, kLegendLayerFilled, 0) != 0 ? 1 : 0;
    // Sets or clears the control bit by itself, leaving the other flag bits as they were before
    // the read.
    if (LegendXMLInt(layer, kLegendLayerControl, 0) != 0)
        flags |= kLegendSpecControl;
    else
        flags &= ~kLegendSpecControl;
}

// ---- construction ----

FLegendItem::FLegendItem(ObDrawView* view) : ObTextBox(view)
{
    // Init comes first because it creates the sub-table and sets the type; the white fill, black
    // line and line style are then laid over that state. A null view means no preferences source.
    Init(view != nullptr ? view->GetPreferences() : nullptr);
    SetFillColor(RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
    SetLineColor(RGBColor{0, 0, 0});
    LineStyleT style{};
    SetLineAttributes(style, 1, 1, 0, 0);
    SetLineStyle(style);
}

FLegendItem::FLegendItem(SHandleStream& stream, ObDrawView* view) try : ObTextBox(stream, view) {
    // Init zeroes fParentStreamID and makes the empty sub-table, so it has to run before anything
    // of the legend's own is read from the stream.
    Init(view != nullptr ? view->GetPreferences() : nullptr);
    LStream& in = stream;
    stream.GetLong(fParentStreamID);
    // A stream with a negative version is read as the current item version, which selects the
    // branches below.
    SInt32 version = stream.GetVersion();
    if (version < 0)
        version = ObDrawView::kItemsStreamVersion;
    // Streams older than kLegendColumnsVersion end after the owner identifier for this item. They
    // get two fixed columns, Sample and Path, and keep the grid colour set by Init.
    if (version < kLegendColumnsVersion) {
        AddColumnAt(0, LegendColumnOf(kStatTableProperty, QYMLNodeProperty_SampleName, "Sample"));
        AddColumnAt(1, LegendColumnOf(kStatTableProperty, "Path", "Path"));
        return;
    }
    RemoveAllColumns();
    SInt32 count = 0;
    // The count is checked against the bytes left before the loop trusts it. With 20 bytes left,
    // 20 / 8 allows 2 columns, so a count of 3 raises err_BadStreamData.
    stream.GetLong(count);
    // Each column takes at least its type and the command's length.
    if (count < 0 || count > (stream.GetLength() - stream.GetMarker()) / 8)
        Throw_(err_BadStreamData);
    for (SInt32 i = 0; i < count; ++i) {
        FLegendColumn column;
        SInt32 type = 0;
        stream.GetLong(type);
        // Keeps the low byte; AddColumnAt then turns a type it does not know into a text column.
        column.type = UInt8(type & 0xFF);
        ReadLegendString(in, column.command);
        // Headings are present from the version after kLegendHeadingsVersion on. In older streams
        // the heading stays empty.
        if (version > kLegendHeadingsVersion)
            ReadLegendString(in, column.heading);
        AddColumnAt(i, column);
    }
    // The test is strictly greater: a stream of exactly kLegendColumnsVersion has columns but no
    // grid colour, and reading one would eat into the next item's bytes.
    if (version > kLegendColumnsVersion)
        GetLegendColor(in, fGridColor);
} catch (const LException& e) {
    // The handler belongs to the whole constructor, base class included, so a read error in
    // ObTextBox passes through here as well. A constructor's handler cannot swallow the exception:
    // the object is never made.
    ThrowLayoutDependentReadError(e);
}

FLegendItem::~FLegendItem()
{
    // fParent is cleared before the call, so whatever ClearLegend does with this legend finds it
    // already detached. A chart that has since taken another legend is left alone. fLayers is not
    // freed here, since the legend does not own it.
    if (fParent != nullptr) {
        FChartItem* parent = fParent;
        fParent = nullptr;
        if (parent->GetLegendItem() == this)
            parent->ClearLegend();
    }
    // The table outlives this call until DeleteExec has dealt with it, so it must first forget its
    // pointer to the legend.
    if (FLegendStatSubTable* table = fSubTable) {
        fSubTable = nullptr;
        table->ForgetLegend();
        table->DeleteExec();
    }
}

// Shared by both constructors. It looks at fSubTable before assigning it, so the member must
// already hold null or a valid table when this runs.
void FLegendItem::Init(GenericPreferences* prefs)
{
    if (prefs != nullptr)
        SetPrefsSource(prefs);
    SetType(SInt32(kObLegendType));
    SetEditable(false);
    fLayers = nullptr;
    fParent = nullptr;
    fParentStreamID = 0;
    // Zero means not measured yet. DrawSelf, Point2Row and MakePicture test for it and call
    // SetRowHeight when they need a real height.
    fRowHeight = 0;
    fSelectedRow = -1;
    fMakingPicture = 0;
    fShowLineStyle = 0;
    fShowFullName = 0;
    fGridColor = kGray2;
    if (fSubTable != nullptr) {
        fSubTable->ForgetLegend();
        fSubTable->DeleteExec();
    }
    fSubTable = new FLegendStatSubTable(prefs, this);
}

// ---- parent and layers ----

void FLegendItem::SetParentItem(FChartItem* parent)
{
    fParent = parent;
    // Detaching forgets the owner read: after the page is renumbered that
    // identifier may name another graph item.
    if (parent == nullptr)
        fParentStreamID = 0;
    if (parent != nullptr && fSubTable != nullptr)
        fSubTable->SetWorkspace(parent->GetWorkspace());
}

ObDraw* FLegendItem::GetDependentsController() { return fParent; }

// A live parent's present identifier wins over the one read from the file; the latter matters
// until AssignDependentsFrom has found the chart.
SInt32 FLegendItem::OwnerStreamIdentifier()
{
    return fParent != nullptr ? fParent->GetStreamIdentifier() : fParentStreamID;
}

// Second step of loading: once all objects of the page exist, the identifier read earlier is
// turned into a pointer. When no chart matches, a parent set by other means is kept, and the
// identifier is cleared only when there is none.
void FLegendItem::AssignDependentsFrom(LArray* objects)
{
    // A legend whose graph item cannot be found stays on the page by itself
    // and names no owner when written.
    FChartItem* parent = FindChartItemByStreamID(objects, fParentStreamID);
    if (parent == nullptr) {
        if (fParent == nullptr)
            fParentStreamID = 0;
        return;
    }
    // AttachLegend may set fParent itself; the test below fills it in if it is still null, so the
    // link holds in both directions.
    parent->AttachLegend(this);
    if (fParent == nullptr)
        fParent = parent;
}

void FLegendItem::AddUnselectedDependentsToList(LArray* list)
{
    if (fParent != nullptr)
        fParent->AddUnselectedDependentsToList(list);
}

void FLegendItem::Move(SInt16 dh, SInt16 dv)
{
    ObTextBox::Move(dh, dv);
    if (fParent != nullptr)
        fParent->LegendMoved(dh, dv);
}

void FLegendItem::SetLegendData(LArray* layers)
{
    // Keeps the pointer and copies nothing, so the array must stay alive until another one, or
    // null, is set. Passing null does not invalidate the parent's picture.
    fLayers = layers;
    FillSubTable();
    Refresh();
    if (fParent != nullptr && layers != nullptr)
        fParent->InvalidatePicture();
}

SInt32 FLegendItem::NRows() const { return fLayers != nullptr ? SInt32(fLayers->GetCount()) : 0; }

LegendSpec* FLegendItem::LayerOfRow(SInt32 row) const { return LegendLayerAt(fLayers, row); }

// Call this after the layer is in fLayers, because -1 stands for the last layer there. With 3
// layers, -1 becomes index 2, and the chart is asked for node 3 since CurrentGraphNode counts from
// 1. Without a parent the row is added with a null node.
void FLegendItem::ItemAdded(SInt32 index)
{
    if (fLayers == nullptr || fSubTable == nullptr)
        return;
    if (index == -1)
        index = NRows() - 1;
    // Clamping to the table's row count keeps the insertion in range when the table has fewer rows
    // than there are layers.
    index = std::clamp<SInt32>(index, 0, fSubTable->CountRows());
    FAnalysisNode* node = fParent != nullptr ? fParent->CurrentGraphNode(index + 1) : nullptr;
    fSubTable->AddNodeAt(index, node);
}

// Removes the table's row and leaves fLayers alone; the owner of the layers removes the matching
// layer itself.
void FLegendItem::DeleteRow(SInt32 row)
{
    if (fSubTable != nullptr && row >= 0 && row < fSubTable->CountRows())
        fSubTable->DeleteRow(row);
}

// Rebuilds all rows in layer order, so that row i and layer i agree again. It needs the layers set
// first, as each ItemAdded asks NRows and the parent's nodes.
void FLegendItem::FillSubTable()
{
    if (fLayers == nullptr || fSubTable == nullptr)
        return;
    fSubTable->DeleteRows();
    for (SInt32 i = 0, n = NRows(); i < n; ++i)
        ItemAdded(i);
}

// Makes sure that every statistic column has something to show: for each layer whose node is a
// population, a missing statistic node is added under it and a recalculation is scheduled. This
// changes the analysis tree, not just the legend.
void FLegendItem::AddStatsToSubsets()
{
    if (fLayers == nullptr || fParent == nullptr)
        return;
    for (SInt32 c = 0, columns = CountColumns(); c < columns; ++c) {
        const FLegendColumn column = ColumnAt(c);
        if (column.type != kStatTableStatistic)
            continue;
        for (SInt32 i = 1, n = NRows(); i <= n; ++i) {
            // Layers whose node is not a population, or that have no node, are skipped.
            auto* node = dynamic_cast<FPopulationNode*>(fParent->CurrentGraphNode(i));
            if (node == nullptr)
                continue;
            FSample* sample = node->ParentSample();
            if (sample == nullptr)
                AssertionFailed("sample", __FILE__, __LINE__);
            EStatType kind{};
            SString name;
            SString parameter;
            SInt32 percentile = 0;
            // Splits the column's command into statistic kind, display name, parameter and
            // percentile, which together identify the node to look for.
            StatQYMLDeconstruction(column.command, kind, name, parameter, percentile);
            SString stain;
            // A statistic without a parameter, or with one the sample does not have, keeps an
            // empty stain.
            if (GParameter* p = parameter.IsEmpty() ? nullptr : sample->FindParmByName(parameter, false))
                p->GetStain(stain);
            // Without this test a second call would add the same statistic again under the same
            // population.
            if (node->HasStatNode(kind, parameter, percentile) != nullptr)
                continue;
            auto* stat = new FStatNode(name, node->GetIndent() + 1, kind, parameter, stain, percentile,
                                       node->GetWorkspace());
            node->InsertChild(stat, true);
            node->ScheduleRecalculate(true);
        }
    }
}

// Replaces this legend's columns with the other's; rows and layers are not touched. The test for
// other == this matters because removing the columns first would empty the very table being
// copied.
void FLegendItem::CopyTableFromLegendItem(FLegendItem* other)
{
    if (other == nullptr || other == this)
        return;
    RemoveAllColumns();
    for (SInt32 i = 0, n = other->CountColumns(); i < n; ++i)
        AddColumnAt(i, other->ColumnAt(i));
}

SInt32 FLegendItem::CountColumns() const { return fSubTable != nullptr ? fSubTable->CountColumns() : 0; }

// An index out of range gives a default column, not an error. The piece type is cast straight to
// the column type, so the two numberings have to stay equal.
FLegendColumn FLegendItem::ColumnAt(SInt32 index) const
{
    FLegendColumn column;
    if (fSubTable == nullptr || index < 0 || index >= CountColumns())
        return column;
    QYMLPieceType type = kQYMLTextPiece;
    fSubTable->GetContents(index, type, column.command, column.heading);
    column.type = UInt8(type);
    return column;
}

void FLegendItem::AddColumnAt(SInt32 index, const FLegendColumn& column)
{
    if (fSubTable == nullptr)
        return;
    // An index past the end appends, so callers may pass CountColumns() or a running counter.
    // Types above kQYMLPropertyPiece become text, which keeps odd values from a damaged file out
    // of the cast.
    index = std::clamp<SInt32>(index, 0, CountColumns());
    const auto type = static_cast<QYMLPieceType>(column.type <= UInt8(kQYMLPropertyPiece) ? column.type : UInt8(kQYMLTextPiece));
    fSubTable->AddQYMLAt(index, type, column.command, column.heading);
}

void FLegendItem::RemoveAllColumns()
{
    if (fSubTable != nullptr)
        fSubTable->DeleteColumns();
}

// Chooses columns for a legend. If the preferences list any, these fill an empty table and an
// existing table is left as it is. Otherwise the choice depends on what differs between the
// layers: an empty table gets a full set, and one with columns gets just the missing Sample or
// Gate column.
void FLegendItem::EnsureColumns()
{
    GenericPreferences* prefs = GetPrefsSource();
    const SStringArray& entries = PreferenceOrFactory(prefs, LE_LegendColumns).LE_LegendColumns;
    const char* count = kQyntelStatisticStrings[10];
    const char* parent = kQyntelStatisticStrings[8];
    const char* total = kQyntelStatisticStrings[7];
    SInt32 next = CountColumns();
    if (entries.GetCount() > 0) {
        if (next != 0)
            return;
        static const char kKeywordPrefix[] = "Keyword: ";
        // sizeof counts the closing zero, hence the - 1: the prefix is 9 characters long.
        constexpr SInt32 kKeywordPrefixLength = sizeof kKeywordPrefix - 1;
        struct Named {
            const char* entry;
            const char* heading;
            UInt8 type;
            const char* command;
        };
        const Named named[] = {{"GateName", "Gate", kStatTableProperty, QYMLNodeProperty_Name},
                               {"Path", "Path", kStatTableProperty, "Path"},
                               {"SampleName", "Sample", kStatTableProperty, QYMLNodeProperty_SampleName},
                               {"Comment", "Comments", kStatTableProperty, "Comment"},
                               {count, "Count", kStatTableStatistic, count},
                               {parent, "%", kStatTableStatistic, parent},
                               {total, "%Total", kStatTableStatistic, total}};
        for (SInt32 i = 0; i < entries.GetCount(); ++i) {
            const SString& entry = *entries[i];
            bool added = false;
            for (const Named& n : named)
                if (entry.IsEqual(SString(n.entry))) {
                    AddColumnAt(next++, LegendColumnOf(n.type, n.command, n.heading));
                    added = true;
                    break;
                }
            // The entry must be longer than the prefix, so a bare "Keyword: " adds nothing.
            // "Keyword: Date" gives a keyword column with the command "Date" and an empty heading.
            // Entries that match neither form are passed over.
            if (!added && entry.Length() > kKeywordPrefixLength &&
                std::strncmp(entry.Data(), kKeywordPrefix, kKeywordPrefixLength) == 0) {
                FLegendColumn column;
                column.type = kStatTableKeyword;
                column.command.Assign(entry.Data() + kKeywordPrefixLength, entry.Length() - kKeywordPrefixLength);
                AddColumnAt(next++, column);
            }
        }
        return;
    }

    // Every layer is compared with the first. With one layer or none both flags stay true, and the
    // layers count as being alike.
    bool sameSample = true;
    bool sameName = true;
    const LegendSpec* first = LegendLayerAt(fLayers, 0);
    for (SInt32 i = 1, n = NRows(); first != nullptr && i < n; ++i) {
        const LegendSpec* layer = LegendLayerAt(fLayers, i);
        if (layer == nullptr)
            continue;
        sameSample = sameSample && layer->sample.sampleID == first->sample.sampleID;
        sameName = sameName && layer->name.IsEqual(first->name);
    }
    // True when all layers share one name and that name is empty or the ungated text; a legend
    // without layers also counts as ungated.
    const bool ungated =
        sameName && (first == nullptr || first->name.IsEmpty() || first->name.IsEqual(SString(kText_UngatedName)));

    bool hasGate = false;
    bool hasSample = false;
    // Looks at property columns alone: a keyword or statistic column with the same command does
    // not stand in for Gate or Sample.
    for (SInt32 c = 0, n = CountColumns(); c < n; ++c) {
        const FLegendColumn column = ColumnAt(c);
        if (column.type != kStatTableProperty)
            continue;
        hasGate = hasGate || column.command.IsEqual(SString(QYMLNodeProperty_Name));
        hasSample = hasSample || column.command.IsEqual(SString(QYMLNodeProperty_SampleName));
    }

    // One sample gives Gate plus a statistic. Two samples with the same gate name give Sample plus
    // a statistic, and with different names Sample, Gate and a statistic. The statistic is Count
    // for ungated layers, as a percentage would say little there, else % or %Total by preference.
    if (next == 0) {
        if (sameSample) {
            AddColumnAt(next++, LegendColumnOf(kStatTableProperty, QYMLNodeProperty_Name, "Gate"));
        } else {
            AddColumnAt(next++, LegendColumnOf(kStatTableProperty, QYMLNodeProperty_SampleName, "Sample"));
            if (!sameName)
                AddColumnAt(next++, LegendColumnOf(kStatTableProperty, QYMLNodeProperty_Name, "Gate"));
        }
        if (ungated)
            AddColumnAt(next++, LegendColumnOf(kStatTableStatistic, count, "Count"));
        else if (PreferenceOrFactory(prefs, WS_ShowFrequencyOfParent).WS_ShowFrequencyOfParent)
            AddColumnAt(next++, LegendColumnOf(kStatTableStatistic, parent, "%"));
        else
            AddColumnAt(next++, LegendColumnOf(kStatTableStatistic, total, "%Total"));
        return;
    }
    if (!sameSample && !hasSample)
        AddColumnAt(CountColumns(), LegendColumnOf(kStatTableProperty, QYMLNodeProperty_SampleName, "Sample"));
    if (!sameName && !hasGate)
        AddColumnAt(CountColumns(), LegendColumnOf(kStatTableProperty, QYMLNodeProperty_Name, "Gate"));
}

// ---- display ----

void FLegendItem::SetShowLineStyle(bool on)
{
    fShowLineStyle = on ? 1 : 0;
    InvalidateText(nullptr);
}

float FLegendItem::ViewMagnification() const { return fView != nullptr ? fView->GetMagnification() : 1.0f; }

// The product is cut, not rounded: size 9 at magnification 1.5 is 13.5 and gives 13.
SInt16 FLegendItem::MagnifiedTextSize(SInt16 size) const { return SInt16(size * ViewMagnification()); }

// May be 0 even when fRowHeight is not, for example 15 at 0.05 gives 0.75, cut to 0. Code that
// divides by it must check first.
SInt16 FLegendItem::ScaledRowHeight() const { return SInt16(fRowHeight * ViewMagnification()); }

// Leaves the old height when there is no view. An ascent of 9 and a descent of 3 give a row of 9 +
// 3 + 3 = 15, before magnification.
void FLegendItem::SetRowHeight()
{
    if (fView == nullptr)
        return;
    StColorPenState pen;
    StPicTextState text;
    const TextTraitsRecord traits = ObTextBox::GetTextTraits();
    FontInfo info{};
    SetTextMode(traits, &info);
    fRowHeight = SInt16(info.ascent + info.descent + 3);
}

// The row height is measured with the traits' own size, whatever the view's
// magnification, so the view's magnification is left alone.
void FLegendItem::SetTextTraits(TextTraitsRecord traits)
{
    ObTextBox::SetTextTraits(traits);
    SetRowHeight();
}

// Worked out in unscaled units and scaled at the end. With bounds at left 10, top 20 and a row
// height of 15, the text starts at 13 + 2 * 15 + 4 = 47 and runs from 23 to 23 + 15 - 3 = 35.
// Without colour boxes it starts at 13.
Rect FLegendItem::GetHeaderTextRect() const
{
    Rect inner = GetBounds();
    InsetRect(&inner, 3, 3);
    Rect r{inner.top, inner.left, SInt16(inner.top + fRowHeight), inner.right};
    const Rect box = GetColorBoxRect(0);
    if (box.right > box.left)
        r.left = SInt16(r.left + 2 * fRowHeight + 4);
    r.bottom = SInt16(r.bottom - 3);
    Rect scaled;
    ScaleRect(r, PosMagnification(), scaled);
    return scaled;
}

// Rows run from the bottom up: row 0 is the lowest, and the last layer sits right under the
// header. With 3 rows of 15 and the bounds' top at 20, row 2 spans 38 to 53 and row 0 spans 68 to
// 83. The result is already scaled.
Rect FLegendItem::GetRowRect(SInt32 row) const
{
    Rect inner = GetBounds();
    InsetRect(&inner, 3, 3);
    const SInt32 n = NRows();
    Rect r{SInt16(inner.top + (n - row) * fRowHeight), inner.left, SInt16(inner.top + (n - row + 1) * fRowHeight),
           inner.right};
    Rect scaled;
    ScaleRect(r, PosMagnification(), scaled);
    return scaled;
}

// An empty rectangle means that no box is shown; other methods test right > left for this. At
// magnification 1 with rows of 15, the box is a square of 15 - 2 * 2 = 11, set 4 in from the row's
// left edge. The gaps never shrink below 1 pixel.
Rect FLegendItem::GetColorBoxRect(SInt32 row) const
{
    if (fParent != nullptr && fParent->GetHideLegendColorLine())
        return Rect{};
    const float m = ViewMagnification();
    const SInt16 s2 = SInt16(std::max(2 * m, 1.0f));
    const SInt16 s4 = SInt16(std::max(4 * m, 1.0f));
    const SInt16 srh = ScaledRowHeight();
    const Rect r = GetRowRect(row);
    return Rect{SInt16(r.bottom - srh + s2), SInt16(r.left + s4), SInt16(r.bottom - s2),
                SInt16(r.left + s4 + srh - 2 * s2)};
}

Rect FLegendItem::GetLineBoxRect(SInt32 row) const
{
    Rect box = GetColorBoxRect(row);
    if (box.right <= box.left)
        return Rect{};
    const float m = ViewMagnification();
    const SInt16 s2 = SInt16(std::max(2 * m, 1.0f));
    // Same size as the colour box, moved right by its height and one gap: 11 + 2 = 13 at
    // magnification 1 with rows of 15.
    OffsetRect(&box, SInt16(box.bottom - box.top + s2), 0);
    return box;
}

Rect FLegendItem::GetRowTextRect(SInt32 row) const
{
    const float m = ViewMagnification();
    const SInt16 s2 = SInt16(std::max(2 * m, 1.0f));
    const SInt16 s4 = SInt16(std::max(4 * m, 1.0f));
    Rect r = GetRowRect(row);
    const Rect box = GetColorBoxRect(row);
    // Room for two boxes is kept whenever colour boxes show, even if line samples are off, so
    // switching the samples does not shift the texts.
    if (box.right > box.left)
        r.left = SInt16(r.left + s4 + 2 * ScaledRowHeight());
    r.right = SInt16(r.right - SInt16(s2 + 2 * m));
    return r;
}

// The inverse of GetRowRect for a point in scaled coordinates. With 3 rows of 15 and the top at
// 20, v = 40 gives 3 - 20 / 15 = 2. A point on the header gives NRows(), and one far below gives a
// negative number, so callers must check the range.
SInt32 FLegendItem::Point2Row(Point pt)
{
    if (ScaledRowHeight() == 0)
        SetRowHeight();
    const SInt16 srh = ScaledRowHeight();
    // A row height that cannot be measured leaves the point on no row.
    if (srh < 1)
        return -1;
    const Rect scaled = ScaledBounds();
    return NRows() - (pt.v - scaled.top) / srh;
}

bool FLegendItem::ColorLineShown() const
{
    const Rect box = GetColorBoxRect(0);
    return box.right > box.left;
}

// The legend counts as computing while its table still has tasks to finish.
UInt8 FLegendItem::ValidityState()
{
    return fSubTable != nullptr && fSubTable->GetTaskCount() > 0 ? UInt8(kObContentComputing)
                                                                 : UInt8(kObContentReady);
}

namespace {

// A layer's colour: painted in its line colour, framed in black.
void DrawLegendColorBox(const Rect& box, const RGBColor& color)
{
    if (box.right <= box.left)
        return;
    sPicGraph.RGBForeColor(&color);
    sPicGraph.PaintRect(&box);
    const RGBColor black{0, 0, 0};
    sPicGraph.RGBForeColor(&black);
    sPicGraph.FrameRect(&box);
}

// A sample of a layer's line: the area under it when filled, the line
// (dashed when dash > 0) across the middle, and a frame.
void DrawLegendLineStyle(const Rect& box, bool filled, SInt16 width, SInt16 dash)
{
    if (box.right <= box.left)
        return;
    const RGBColor black{0, 0, 0};
    sPicGraph.RGBForeColor(&black);
    // The middle of the box is both the top of the filled area and the line's centre.
    const SInt16 mid = SInt16(box.top + (box.bottom - box.top) / 2);
    if (filled) {
        const Rect under{mid, box.left, box.bottom, box.right};
        sPicGraph.PaintRect(&under);
    }
    if (width > 0) {
        // Centres a thick line on the middle: width 3 with the middle at 50 starts at 49.
        const SInt16 v = SInt16(mid - width / 2);
        DrawSimpleDashedLine(1, width, Point{v, SInt16(box.left + 1)}, Point{v, box.right}, dash, dash, nullptr);
    }
    // Resets the pen, so the line's width does not carry over to the frame.
    sPicGraph.PenNormal();
    sPicGraph.FrameRect(&box);
}

}  // namespace

void FLegendItem::DrawSelf(RGBColor* color, SInt16 penSize, SInt16 dh, SInt16 dv)
{
    StColorPenState pen;
    StPicTextState text;
    const TextTraitsRecord traits = GetTextTraits();
    const float m = ViewMagnification();
    SetTextMode(traits.fontNumber, MagnifiedTextSize(traits.size), traits.style, nullptr);
    // Skipped while a picture is being made, so that the table's widths do not change the bounds
    // that the picture is built from.
    if (!fMakingPicture && fSubTable != nullptr && m > 0) {
        // The legend is as wide as its table.
        fSubTable->ComputeColumnWidths(m);
        const SInt32 tableWidth = fSubTable->GetTableDrawWidth();
        const Rect row0 = GetRowTextRect(0);
        const SInt32 width = row0.right - row0.left;
        if (tableWidth != width) {
            Rect bounds = GetBounds();
            // Bounds are unscaled while the widths are scaled, so the difference is divided by the
            // magnification: a table 240 wide in a space of 200 at magnification 2 moves the right
            // edge by 20. The clamp keeps the result within 16 bits.
            bounds.right = SInt16(std::clamp<SInt32>(bounds.right + SInt32((tableWidth - width) / m), -32768, 32767));
            SetBounds(bounds);
        }
    }
    // Must come before the height below is computed; with a row height of 0 the legend would
    // shrink to its margins.
    if (fRowHeight == 0)
        SetRowHeight();
    if (fView != nullptr && fView->GetForcePlaceholders()) {
        DrawPlaceholder(nullptr, nullptr);
        if (GetSelect())
            DrawHandles();
        return;
    }
    // ...and as tall as its header and rows.
    Rect bounds = GetBounds();
    // One row more than the layers, for the header, and 3 above and below: 3 rows of 15 give 3 +
    // 15 * 4 + 3 = 66. Computed in 32 bits, then clamped.
    const SInt32 bottom = bounds.top + 3 + SInt32(fRowHeight) * (NRows() + 1) + 3;
    if (bounds.bottom != bottom) {
        bounds.bottom = SInt16(std::clamp<SInt32>(bottom, -32768, 32767));
        SetBounds(bounds);
    }
    // The base class draws the box first, so its fill lies under the rows.
    ObTextBox::DrawSelf(color, penSize, dh, dv);
    DrawAllLines();
}

void FLegendItem::DrawAllLines()
{
    sPicGraph.PenNormal();
    const TextTraitsRecord traits = GetTextTraits();
    DrawHeader(traits);
    // The header has switched to bold text, so the plain style is set again before the rows.
    SetTextMode(traits.fontNumber, MagnifiedTextSize(traits.size), traits.style, nullptr);
    for (SInt32 row = 0, n = NRows(); row < n; ++row)
        DrawRow(row);
    InvertSelection();
}

void FLegendItem::DrawHeader(const TextTraitsRecord& traits)
{
    // Bit 1 is QuickDraw's bold, added to whatever style the traits have.
    SetTextMode(traits.fontNumber, MagnifiedTextSize(traits.size), SInt16(traits.style | 1), nullptr);
    StPicGroup group(true);
    StColorPenState pen;
    sPicGraph.RGBForeColor(&traits.color);
    if (fMakingPicture || fSubTable == nullptr)
        return;
    const Rect header = GetHeaderTextRect();
    fSubTable->DrawHeader(header.left, header.bottom, ScaledRowHeight(), fGridColor, ColorLineShown());
}

// Nothing is drawn without a parent chart or for a missing layer. The box and line sample are
// drawn even while a picture is being made; the cell texts are not.
void FLegendItem::DrawRow(SInt32 row)
{
    if (fParent == nullptr)
        return;
    const LegendSpec* layer = LayerOfRow(row);
    if (layer == nullptr)
        return;
    StPicGroup group(true);
    StColorPenState pen;
    StPicTextState text;
    DrawLegendColorBox(GetColorBoxRect(row), layer->lineColor);
    const TextTraitsRecord traits = GetTextTraits();
    sPicGraph.RGBForeColor(&traits.color);
    if (fShowLineStyle != 0)
        DrawLegendLineStyle(GetLineBoxRect(row), layer->filled != 0, layer->penWidth, layer->dashLength);
    if (fMakingPicture || fSubTable == nullptr)
        return;
    // The line sample leaves the colour black, so the text colour is set again. Face 2 is
    // QuickDraw's italic and marks control layers.
    sPicGraph.RGBForeColor(&traits.color);
    sPicGraph.TextFace(layer->IsControl() ? 2 : 0);
    const Rect r = GetRowTextRect(row);
    fSubTable->DrawRow(row, r.left, r.bottom, ScaledRowHeight(), fGridColor, ColorLineShown());
}

// Returns a picture list that the caller owns. It holds the legend's own picture without texts,
// followed either by the whole legend drawn at once, when job is null, or by an empty picture and
// a batched table that gets the list to draw into.
PicList* FLegendItem::MakePicture(Rect& outRect, MultiTaskProcessor* job, bool setFont)
{
    const TextTraitsRecord traits = GetTextTraits();
    if (setFont) {
        SetTextMode(traits.fontNumber, MagnifiedTextSize(traits.size), traits.style, nullptr);
        if (fSubTable != nullptr)
            fSubTable->ComputeColumnWidths(1.0f);
    }
    // Neither the frame nor the table's texts are drawn by the ordinary
    // drawing: the frame follows the batch's own texts.
    const RGBColor frameColor = GetLineColor();
    const UInt8 wasMaking = fMakingPicture;
    // Puts the flag and the line colour back on every way out, exceptions included. Without it the
    // legend would stay without its frame and texts on screen.
    struct Restore {
        FLegendItem* legend;
        RGBColor frame;
        UInt8 making;
        ~Restore()
        {
            legend->fMakingPicture = making;
            legend->SetLineColor(frame);
        }
    } restore{this, frameColor, wasMaking};
    fMakingPicture = 1;
    SetLineColor(gColorOfNoFill);

    // The object's own picture: fill, colour boxes and line samples, no texts.
    // Drawing it also measures a row height never measured on screen, which
    // the row records below are made from.
    Rect ownFrame{};
    std::unique_ptr<PicList> own(ObDraw::MakePicture(ownFrame, nullptr, false));
    // Read after the drawing above, because DrawSelf may have changed the bounds' bottom to fit
    // the rows.
    outRect = GetBounds();
    auto list = std::make_unique<PicList>(outRect, "LegendItem makepic list", 'PLst');
    list->SetGrouped(true);
    list->AddPic(own.release(), ownFrame, 0x7FFFFFFF);

    if (job == nullptr) {
        // Nothing would draw the table later: the legend draws itself whole,
        // with the texts its own table holds now.
        fMakingPicture = wasMaking;
        SetLineColor(frameColor);
        auto* now = new Pic("FLeg Make pic now");
        {
            Rect where = outRect;
            StPicOpen open(now, where);
            DrawSelf(nullptr, 1, 0, 0);
        }
        list->AddPic(now, outRect, 0x7FFFFFFF);
        return list.release();
    }

    auto* placeholder = new Pic("Drawing textbox");
    {
        Rect where = outRect;
        StPicOpen open(placeholder, where);
    }
    list->AddPic(placeholder, outRect, 0x7FFFFFFF);
    if (fSubTable == nullptr)
        return list.release();

    // A batch page read from its stream was never drawn: its rows have no
    // height yet, and every row record would sit on the top edge.
    if (fRowHeight == 0)
        SetRowHeight();
    const SInt32 rows = NRows();
    // One record per row in layer order, then one for the header at the end. The flag has two
    // meanings: for a row it marks a control layer, for the header it tells whether colour boxes
    // are shown.
    auto records = std::make_unique<LArray>(sizeof(LegendRowRecord));
    SInt32 rightmost = outRect.left;
    for (SInt32 r = 0; r < rows; ++r) {
        const Rect text = GetRowTextRect(r);
        const LegendSpec* layer = LayerOfRow(r);
        LegendRowRecord record;
        record.left = text.left;
        record.baseline = text.bottom;
        record.flag = layer != nullptr && layer->IsControl() ? 1 : 0;
        records->AddItem(&record);
        rightmost = std::max<SInt32>(rightmost, text.right);
    }
    const Rect header = GetHeaderTextRect();
    LegendRowRecord headerRecord;
    headerRecord.left = header.left;
    headerRecord.baseline = header.bottom;
    headerRecord.flag = ColorLineShown() ? 1 : 0;
    records->AddItem(&headerRecord);

    Rect margins{};
    if (rows > 0) {
        const Rect first = GetRowTextRect(0);
        const Rect last = GetRowTextRect(rows - 1);
        // Rows run upwards, so the last row gives the top and row 0 the bottom. At magnification
        // 1, with the legend from 20 to 86 and 3 rows of 15, the top margin is 20 - 38 = -18 and
        // the bottom margin 86 - 83 = 3.
        margins = Rect{SInt16(outRect.top - last.top), SInt16(outRect.left - first.left),
                       SInt16(outRect.bottom - first.bottom), SInt16(outRect.right - rightmost)};
    }
    GenericPreferences* prefs = fView != nullptr ? fView->GetPreferences() : GetPrefsSource();
    auto* batched = new FBatchedLegendSubTable(prefs, *fSubTable);
    RGBColor grid = fGridColor;
    RGBColor frame = frameColor;
    TextTraitsRecord batchTraits = traits;
    Rect pictureRect = outRect;
    // The records pass to the batched table, while the list remains the caller's and is lent as a
    // plain pointer, so it has to live as long as the table may draw into it.
    batched->SetDrawIntoPict(records.release(), batchTraits, list.get(), pictureRect, job, frame, margins,
                             fRowHeight, grid, ColorLineShown());
    // Rows copied with the table are dropped and made again from the chart's present nodes, in the
    // order of the records. SetReady comes last, when all rows are in.
    batched->DeleteRows();
    for (SInt32 i = 0; i < rows; ++i)
        batched->AddNodeAt(i, fParent != nullptr ? fParent->CurrentGraphNode(i + 1) : nullptr);
    batched->SetReady();
    return list.release();
}

// ---- storage ----

void FLegendItem::PutSelf(SHandleStream* stream, Handle milestones)
{
    if (stream == nullptr)
        return;
    if (milestones != nullptr) {
        SString id;
        id.Assign(fParentStreamID);
        SCommonStreamIO::LogMilestone(*stream, milestones, SString("Legend Item, parent item ID"), id);
    }
    ObTextBox::PutSelf(stream, milestones);
    LStream& out = *stream;
    // This order must match the reading constructor: owner, column count, then type, command and
    // heading for each column, then the grid colour. Headings and colour are written without a
    // condition, so the stream's version must be above both version limits tested there.
    stream->PutLong(OwnerStreamIdentifier());
    stream->PutLong(SInt32(CountColumns()));
    for (SInt32 i = 0; i < CountColumns(); ++i) {
        if (milestones != nullptr) {
            SString index;
            index.Assign(i);
            SCommonStreamIO::LogMilestone(*stream, milestones, SString("...Column #"), index);
        }
        const FLegendColumn column = ColumnAt(i);
        stream->PutLong(SInt32(column.type));
        column.command.StreamTo(out);
        column.heading.StreamTo(out);
    }
    PutLegendColor(out, fGridColor);
}

void FLegendItem::StreamSelfToXML(SXMLElement* element)
{
    if (element == nullptr)
        return;
    ObTextBox::StreamSelfToXML(element);
    element->Add(XMLAttr_OD_ParentIdentifier, OwnerStreamIdentifier());
    element->Add(kLegendGridColor, fGridColor);
    for (SInt32 i = 0, n = CountColumns(); i < n; ++i) {
        const FLegendColumn column = ColumnAt(i);
        auto* c = new SXMLElement(SString(kLegendColumn), 0);
        // Caps the index at 3, the last type name used here; a higher type would read past the
        // names.
        c->AddAttribute(kLegendColumnType, SString(*XMLValue_QYML_Types[std::min<UInt8>(column.type, 3)]));
        c->AddAttribute(kLegendColumnCommand, column.command);
        c->AddAttribute(kLegendColumnHeading, column.heading);
        element->AddElement(c);
    }
}

void FLegendItem::StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context)
{
    if (element == nullptr)
        return;
    ObTextBox::StreamSelfFromXML(element, context);
    // Set again after the base class has read its part, so the item is a legend whatever type the
    // element gave.
    SetType(SInt32(kObLegendType));
    fParentStreamID = 0;
    GetWholeNumber(element, XMLAttr_OD_ParentIdentifier, fParentStreamID, 0);
    // An element without this attribute falls back to black, not to the kGray2 of a new legend.
    element->Get(kLegendGridColor, fGridColor, RGBColor{0, 0, 0});
    // Reading replaces the columns, so those already in the table go first; otherwise the ones
    // read would be added behind them.
    RemoveAllColumns();
    SXMLElement* cursor = nullptr;
    while (SXMLElement* c = element->GetNextUnreadElement(kLegendColumn, cursor)) {
        FLegendColumn column;
        const SInt32 type = c->MatchAttributeValueFromList(kLegendColumnType, XMLValue_QYML_Types, 0);
        // A type name that is not in the list becomes type 0, and the column is kept.
        column.type = UInt8(type >= 0 && type <= 3 ? type : 0);
        c->GetAttributeValue(kLegendColumnCommand, column.command, "");
        c->GetAttributeValue(kLegendColumnHeading, column.heading, "");
        AddColumnAt(CountColumns(), column);
    }
}

// Text style, justification and rotation belong to text boxes that lay out
// their own text.
SInt16 FLegendItem::GetAttribute(ObAttribute attribute, void* value, bool compare)
{
    if (attribute == 10 || attribute == 11 || attribute == 13)
        return 0;
    return ObTextBox::GetAttribute(attribute, value, compare);
}

bool FLegendItem::SetAttribute(ObAttribute attribute, void* value)
{
    // The same three attributes as in GetAttribute; keep both lists alike, or an attribute could
    // be set that is never reported.
    if (attribute == 10 || attribute == 11 || attribute == 13)
        return false;
    return ObTextBox::SetAttribute(attribute, value);
}
