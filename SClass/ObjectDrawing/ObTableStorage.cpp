#include "SClass/ObjectDrawing/ObDrawFoundry.h"
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObTable.h"
#include "SClass/Strings/SXMLElement.h"

#include <cstdlib>
#include <string>

const char* const XMLAttr_OT_Dynamic = "dynamicSizing";
const char* const XMLAttr_OT_Resize = "forceResize";
const char* const XMLAttr_OT_RowHeader = "firstRowHeader";
const char* const XMLAttr_OT_ColumnHeader = "firstColumnHeader";
const char* const XMLAttr_OT_RowOffsets = "rowOffsets";
const char* const XMLAttr_OT_ColumnOffsets = "columnOffsets";
const char* const XMLAttr_OT_HorizJustification = "horizontalJustification";
const char* const XMLAttr_OT_VertJustification = "verticalJustification";
const char* const XMLElem_OT_Cell = "Cell";
const char* const XMLAttr_OT_CE_Row = "row";
const char* const XMLAttr_OT_CE_Column = "column";

SInt32 ObTable::sRepairedGrids = 0;

namespace {

std::string ObTableOffsetsText(const std::vector<SInt32>& offsets)
{
    std::string text;
    for (size_t i = 0; i < offsets.size(); ++i) {
        if (i > 0) text += ',';
        text += std::to_string(offsets[i]);
    }
    return text;
}

// Comma-separated decimals; a token that is not a number reads 0.
std::vector<SInt32> ObTableOffsetsFromText(const std::string& text)
{
    std::vector<SInt32> out;
    if (text.empty()) return out;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string token = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        out.push_back(static_cast<SInt32>(std::strtol(token.c_str(), nullptr, 10)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

bool ObTableFlag(SXMLElement* element, const char* name)
{
    SString value;
    return element->GetAttributeValue(name, value) && value.Length() == 1 && value.Data()[0] == '1';
}

void ObTableAddFlag(SXMLElement* element, const char* name, UInt8 on)
{
    element->AddAttribute(name, SString(on ? "1" : "0"));
}

std::string ObTableAttributeText(SXMLElement* element, const char* name)
{
    SString value;
    if (!element->GetAttributeValue(name, value)) return std::string();
    return std::string(reinterpret_cast<const char*>(value.Data()), static_cast<size_t>(value.Length()));
}

}  // namespace

void ObTable::StreamSelfToXML(SXMLElement* element)
{
    ObDraw::StreamSelfToXML(element);
    ObTableAddFlag(element, XMLAttr_OT_Dynamic, fDynamicSizing);
    ObTableAddFlag(element, XMLAttr_OT_Resize, fForceResize);
    ObTableAddFlag(element, XMLAttr_OT_RowHeader, fFirstRowHeader);
    ObTableAddFlag(element, XMLAttr_OT_ColumnHeader, fFirstColumnHeader);
    element->AddAttribute(XMLAttr_OT_RowOffsets, SString(ObTableOffsetsText(fRowOffsets).c_str()));
    element->AddAttribute(XMLAttr_OT_ColumnOffsets, SString(ObTableOffsetsText(fColumnOffsets).c_str()));
    // Centred, the default, is left out so older readers see nothing new.
    if (fHorizJustification != kJustifyCenter) {
        const SInt32 h = fHorizJustification;
        element->Add(XMLAttr_OT_HorizJustification, h);
    }
    if (fVertJustification != kObJustVCentre) {
        const SInt32 v = fVertJustification;
        element->Add(XMLAttr_OT_VertJustification, v);
    }
    for (const ObTableCell& cell : std::vector<ObTableCell>(fTableCells)) {
        if (cell.fObject == nullptr) continue;
        auto* child = new SXMLElement(SString(XMLElem_OT_Cell), 0);
        const SInt32 row = cell.fRow, column = cell.fCol;
        child->Add(XMLAttr_OT_CE_Row, row);
        child->Add(XMLAttr_OT_CE_Column, column);
        child->AddElement(ObDrawFoundry::StreamToXML(cell.fObject));
        element->AddElement(child);
    }
}

bool ObTable::RepairStoredAxes()
{
    bool repaired = false;
    const SInt32 step = PenWidth() + 4 + 5;
    for (std::vector<SInt32>* offsets : {&fRowOffsets, &fColumnOffsets}) {
        if (offsets->empty()) {
            offsets->push_back(step);
            repaired = true;
        }
        SInt32 previous = 0;
        for (SInt32& at : *offsets) {
            if (at <= previous) {
                at = previous + step;
                repaired = true;
            }
            previous = at;
        }
    }
    fNRows = static_cast<SInt32>(fRowOffsets.size());
    fNCols = static_cast<SInt32>(fColumnOffsets.size());
    return repaired;
}

void ObTable::StreamSelfFromXML(SXMLElement* element)
{
    ObDraw::StreamSelfFromXML(element);
    fDynamicSizing = ObTableFlag(element, XMLAttr_OT_Dynamic);
    fForceResize = ObTableFlag(element, XMLAttr_OT_Resize);
    fFirstRowHeader = ObTableFlag(element, XMLAttr_OT_RowHeader);
    fFirstColumnHeader = ObTableFlag(element, XMLAttr_OT_ColumnHeader);
    SInt32 h = kJustifyCenter, v = kObJustVCentre;
    element->Get(XMLAttr_OT_HorizJustification, h, static_cast<SInt32>(kJustifyCenter));
    element->Get(XMLAttr_OT_VertJustification, v, static_cast<SInt32>(kObJustVCentre));
    fHorizJustification = h >= kJustifyLeft && h <= kJustifyRight ? static_cast<EJustificationT>(h) : kJustifyCenter;
    fVertJustification =
        v >= kObJustTop && v <= kObJustBottom ? static_cast<EVertJustificationT>(v) : kObJustVCentre;
    fRowOffsets = ObTableOffsetsFromText(ObTableAttributeText(element, XMLAttr_OT_RowOffsets));
    fColumnOffsets = ObTableOffsetsFromText(ObTableAttributeText(element, XMLAttr_OT_ColumnOffsets));
    bool repaired = RepairStoredAxes();

    ObDrawView* view = GetDrawView();
    LArray read(sizeof(ObDraw*));
    SXMLElement* cellElement = nullptr;
    while (element->GetNextUnreadElement(XMLElem_OT_Cell, cellElement) != nullptr) {
        SInt32 row = 0, column = 0;
        cellElement->Get(XMLAttr_OT_CE_Row, row, 0);
        cellElement->Get(XMLAttr_OT_CE_Column, column, 0);
        SXMLElement* memberElement = nullptr;
        if (cellElement->GetNextUnreadElement(XMLElem_OD_Objects, memberElement) == nullptr) continue;
        ObDraw* member = ObDrawFoundry::StreamFromXML(memberElement, view);
        if (member == nullptr) continue;
        member->SetDrawView(view);
        member->SetPrefsSource(view != nullptr ? view->GetPreferences() : nullptr);
        member->AdjustForGrid();
        ObTableCell taken{};
        if (row < 0 || row >= fNRows || column < 0 || column >= fNCols || GetTableCell(row, column, taken)) {
            repaired = true;
            // Without a view to take it, the member is deleted here.
            if (view != nullptr) read.AddItem(&member);
            FreeMember(member);
            continue;
        }
        read.AddItem(&member);
        ObTableCell cell{row, column, member};
        AddItem(cell);
    }
    ObDrawView::AssignDependents(&read);
    if (repaired) {
        // Mended cells: the bounds and members follow the offsets again.
        CellsResized();
        RepositionCellItems();
        ++sRepairedGrids;
    }
}
