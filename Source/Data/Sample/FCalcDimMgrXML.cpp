// The "CompensationMatrices" element: every matrix text written as its names
// and values, and texts rebuilt from them when read.
#include "Source/Data/Sample/FCalcDimMgr.h"

#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Sample/FCalcDimMgrText.h"

#include <map>
#include <string>
#include <vector>

const char* const XMLElem_WS_CalcDimManager = "CompensationMatrices";
const char* const XMLAttr_CM_HideUnused = "HideUnusedMatrices";
const char* const XMLElem_CM_CompMatrix = "CompensationMatrix";
const char* const XMLAttr_CM_Name = "name";
const char* const XMLAttr_CM_Name_v3 = "matrixName";
const char* const XMLAttr_CM_Prefix = "prefix";
const char* const XMLAttr_CM_Suffix = "suffix";
const char* const XMLAttr_CM_UsageFlag = "usageFlag";
const char* const XMLElem_CM_Detector = "detector";
const char* const XMLAttr_CM_ColIdx = "detectorIndex";
const char* const XMLAttr_CM_ColName = "detectorName";
const char* const XMLElem_CM_MatrixRow = "Channel";
const char* const XMLAttr_CM_MR_Name = "name";
const char* const XMLElem_CM_MR_Entry = "ChannelValue";
const char* const XMLAttr_CM_EN_Name_v3 = "fluorName";
const char* const XMLAttr_CM_EN_Value_v3 = "spillValue";
const char* const XMLAttr_CM_EN_Name = "name";
const char* const XMLAttr_CM_EN_Value = "value";
const char* const XMLElem_CM_MatrixWeights = "Weights";
const char* const XMLAttr_CM_EN_WtValue = "weight";
const char* const XMLElem_CM_MatrixOrigin = "Origin";
const char* const XMLAttr_CM_EN_BkValue = "background";
const char* const XMLElem_CM_Background = "BackgroundMatrix";

namespace {

constexpr SInt32 kCalcDimXMLFigures = 16;

SString CalcDimXMLText(const std::string& s) { return SString(s.data(), static_cast<SInt32>(s.size())); }

SString CalcDimXMLNumber(double value)
{
    SString text;
    text.Assign(value, kCalcDimXMLFigures);
    return text;
}

std::string CalcDimXMLStd(const SString& s) { return std::string(s.Data(), static_cast<size_t>(s.Length())); }

// The child goes to its parent at once and is returned so that the caller can fill it in; no
// caller here deletes it.
SXMLElement* CalcDimXMLChild(SXMLElement* parent, const char* name)
{
    auto* child = new SXMLElement(SStringSt(name), 0);
    parent->AddElement(child);
    return child;
}

// Per-column values ("Weights", "Origin") of one matrix.
void CalcDimXMLAddColumns(SXMLElement* matrix, const char* element, const char* attribute,
                     const FCalcDimMgrMatrixParts& parts, const std::vector<double>& values)
{
    SXMLElement* list = CalcDimXMLChild(matrix, element);
    // Values pair with column names by position, and the shorter of the two lists ends the loop.
    for (size_t c = 0; c < values.size() && c < parts.colNames.size(); ++c) {
        SXMLElement* entry = CalcDimXMLChild(list, XMLElem_CM_MR_Entry);
        entry->AddAttribute(XMLAttr_CM_ColName, CalcDimXMLText(parts.colNames[c]));
        entry->AddAttribute(attribute, CalcDimXMLNumber(values[c]));
    }
}

// A text that cannot be parsed still gives an element, with empty name, prefix and suffix and its
// usage flag, so the matrices after it keep their positions in the list.
SXMLElement* CalcDimXMLMatrix(const SString& text, bool used)
{
    FCalcDimMgrMatrixParts parts;
    const bool readable = ParseCalcDimMgrMatrix(text, parts);
    auto* matrix = new SXMLElement(SStringSt(XMLElem_CM_CompMatrix), 0);
    matrix->AddAttribute(XMLAttr_CM_Name_v3, CalcDimXMLText(parts.name));
    matrix->AddAttribute(XMLAttr_CM_Prefix, CalcDimXMLText(parts.prefix));
    matrix->AddAttribute(XMLAttr_CM_Suffix, CalcDimXMLText(parts.suffix));
    matrix->AddAttribute(XMLAttr_CM_UsageFlag, SStringSt(used ? "1" : "0"));
    if (!readable) return matrix;
    const size_t r = static_cast<size_t>(parts.rows);
    // Detectors are written for a spectral matrix, which has column names of its own; for a square
    // one the reader takes the column names from the Channel rows. The written index counts from
    // 1, as the reader expects.
    if (parts.IsSpectral())
        for (size_t c = 0; c < parts.colNames.size(); ++c) {
            SXMLElement* detector = CalcDimXMLChild(matrix, XMLElem_CM_Detector);
            detector->AddAttribute(XMLAttr_CM_ColIdx, SString().Assign(static_cast<SInt32>(c + 1)));
            detector->AddAttribute(XMLAttr_CM_ColName, CalcDimXMLText(parts.colNames[c]));
        }
    for (size_t i = 0; i < r; ++i) {
        SXMLElement* row = CalcDimXMLChild(matrix, XMLElem_CM_MatrixRow);
        row->AddAttribute(XMLAttr_CM_MR_Name, CalcDimXMLText(parts.rowNames[i]));
        for (size_t c = 0; c < parts.colNames.size(); ++c) {
            SXMLElement* entry = CalcDimXMLChild(row, XMLElem_CM_MR_Entry);
            entry->AddAttribute(XMLAttr_CM_EN_Name_v3, CalcDimXMLText(parts.colNames[c]));
            // Values lie column after column: with r = 2, row i = 1 and column c = 2 are read at 1
            // + 2 * 2 = 5.
            entry->AddAttribute(XMLAttr_CM_EN_Value_v3, CalcDimXMLNumber(parts.values[i + c * r]));
        }
    }
    if (!parts.weights.empty()) CalcDimXMLAddColumns(matrix, XMLElem_CM_MatrixWeights, XMLAttr_CM_EN_WtValue, parts, parts.weights);
    if (!parts.origin.empty()) CalcDimXMLAddColumns(matrix, XMLElem_CM_MatrixOrigin, XMLAttr_CM_EN_BkValue, parts, parts.origin);
    if (parts.hasBackground) {
        SXMLElement* background = CalcDimXMLChild(matrix, XMLElem_CM_Background);
        // The background is r by r, with row names on both sides even for a spectral matrix. Its
        // tokens are written as they stood in the text, not converted to numbers, and a line with
        // too few tokens gives empty values for the rest.
        for (size_t j = 0; j < r; ++j) {
            SXMLElement* row = CalcDimXMLChild(background, XMLElem_CM_MatrixRow);
            row->AddAttribute(XMLAttr_CM_MR_Name, CalcDimXMLText(parts.rowNames[j]));
            for (size_t i = 0; i < r; ++i) {
                SXMLElement* entry = CalcDimXMLChild(row, XMLElem_CM_MR_Entry);
                entry->AddAttribute(XMLAttr_CM_EN_Name, CalcDimXMLText(parts.rowNames[i]));
                const std::vector<std::string>& tokens = parts.background[j];
                entry->AddAttribute(XMLAttr_CM_EN_Value, CalcDimXMLText(i < tokens.size() ? tokens[i] : std::string()));
            }
        }
    }
    return matrix;
}

// Gathers the direct children of that name in document order; grandchildren are not searched. The
// order matters, since matrices and background rows are identified by their position in it.
std::vector<SXMLElement*> CalcDimXMLChildren(SXMLElement* parent, const char* name)
{
    std::vector<SXMLElement*> out;
    for (SInt32 i = 0, n = parent->GetElementCount(); i < n; ++i) {
        SXMLElement* child = parent->GetElementAt(i);
        if (child != nullptr && child->GetName().IsEqual(SStringSt(name))) out.push_back(child);
    }
    return out;
}

// Leaves out untouched when the attribute is absent, so a caller can put a default there
// beforehand, as is done for prefix and suffix.
bool CalcDimXMLAttribute(SXMLElement* element, const char* name, std::string& out)
{
    SString value;
    if (!element->GetAttributeValue(name, value)) return false;
    out = CalcDimXMLStd(value);
    return true;
}

// The first present of two attributes.
bool CalcDimXMLEither(SXMLElement* element, const char* first, const char* second, std::string& out)
{
    // A first attribute that is present but empty still wins; the second is read when the first is
    // missing.
    return CalcDimXMLAttribute(element, first, out) || CalcDimXMLAttribute(element, second, out);
}

// Exact, case-sensitive match counted from 0, or -1. With duplicate names the first position is
// returned, so later columns of the same name receive no values.
long CalcDimXMLPosition(const std::vector<std::string>& names, const std::string& name)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<long>(i);
    return -1;
}

// Fields a and b become a, tab, b, carriage return; an empty list still adds the carriage return,
// which keeps the line count of the text right.
void CalcDimXMLAppendLine(std::string& text, const std::vector<std::string>& fields)
{
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) text.push_back('\t');
        text += fields[i];
    }
    text.push_back('\r');
}

// Per-column values of a "Weights" or "Origin" child; false when none.
bool CalcDimXMLReadColumns(SXMLElement* matrix, const char* element, const char* attribute,
                      const std::vector<std::string>& colNames, std::vector<std::string>& values, bool& clean)
{
    // The values vector must already have one slot per column name, because entries are stored by
    // column position. Slots without an entry stay as they were, and a repeated column keeps its
    // last value.
    bool any = false;
    for (SXMLElement* list : CalcDimXMLChildren(matrix, element))
        for (SXMLElement* entry : CalcDimXMLChildren(list, XMLElem_CM_MR_Entry)) {
            std::string name;
            std::string value;
            if (!CalcDimXMLAttribute(entry, XMLAttr_CM_ColName, name) || !CalcDimXMLAttribute(entry, attribute, value))
                continue;
            const long c = CalcDimXMLPosition(colNames, name);
            if (c < 0) continue;
            // Once false, clean stays false for the whole matrix. Entries for unknown columns were
            // passed over above, so a tab in one of those does not reject the matrix.
            clean = clean && CalcDimMgrTextIsClean(value);
            values[static_cast<size_t>(c)] = value;
            any = true;
        }
    return any;
}

// The matrix text of one "CompensationMatrix"; false when a text read from
// the element would break the text's lines or fields.
bool CalcDimXMLMatrixText(SXMLElement* matrix, std::string& name, std::string& text)
{
    // These defaults stand when the element has no prefix or suffix attribute; an attribute that
    // is present but empty replaces them with nothing.
    std::string prefix = "<";
    std::string suffix = ">";
    // The name is filled in before any check, because the caller lists it in its message when the
    // matrix is refused.
    CalcDimXMLEither(matrix, XMLAttr_CM_Name, XMLAttr_CM_Name_v3, name);
    CalcDimXMLAttribute(matrix, XMLAttr_CM_Prefix, prefix);
    CalcDimXMLAttribute(matrix, XMLAttr_CM_Suffix, suffix);
    bool clean = CalcDimMgrTextIsClean(name) && CalcDimMgrTextIsClean(prefix) && CalcDimMgrTextIsClean(suffix);
    const bool spectral = !name.empty() && name[0] == '*';

    const std::vector<SXMLElement*> detectors = CalcDimXMLChildren(matrix, XMLElem_CM_Detector);
    std::vector<std::string> colNames;
    if (spectral) {
        // Only indices from 1 to the number of detectors count, so a damaged
        // index cannot ask for a huge matrix.
        const long maxIndex = static_cast<long>(detectors.size());
        // With three detectors indexed 1, 3 and 7, the 7 is dropped, colNames grows to three and
        // its middle name stays empty. The order of the elements does not matter, as the index
        // chooses the slot.
        for (SXMLElement* detector : detectors) {
            std::string index;
            std::string detectorName;
            if (!CalcDimXMLAttribute(detector, XMLAttr_CM_ColIdx, index)) continue;
            CalcDimXMLAttribute(detector, XMLAttr_CM_ColName, detectorName);
            char* end = nullptr;
            const long k = std::strtol(index.c_str(), &end, 10);
            // Refuses an index without leading digits, and also one too large for a long, since
            // strtol then returns the largest long, which lies above maxIndex.
            if (end == index.c_str() || k < 1 || k > maxIndex) continue;
            if (static_cast<size_t>(k) > colNames.size()) colNames.resize(static_cast<size_t>(k));
            colNames[static_cast<size_t>(k - 1)] = detectorName;
        }
    }
    const std::vector<SXMLElement*> rowElements = CalcDimXMLChildren(matrix, XMLElem_CM_MatrixRow);
    std::vector<std::string> rowNames;
    // A row without a name still takes its place with an empty one, so rowNames[i] and
    // rowElements[i] stay in step for the value loop below.
    for (SXMLElement* row : rowElements) {
        std::string rowName;
        CalcDimXMLAttribute(row, XMLAttr_CM_MR_Name, rowName);
        rowNames.push_back(rowName);
    }
    // A square matrix has its row names as column names, so this has to wait until the rows are
    // read.
    if (!spectral) colNames = rowNames;
    for (const auto* list : {&rowNames, &colNames})
        for (const std::string& s : *list) clean = clean && CalcDimMgrTextIsClean(s);
    const size_t r = rowNames.size();
    const size_t c = colNames.size();

    // An empty string marks a value not given; it is replaced by a default when the lines are
    // written.
    std::vector<std::vector<std::string>> values(r, std::vector<std::string>(c));
    for (size_t i = 0; i < r; ++i)
        for (SXMLElement* entry : CalcDimXMLChildren(rowElements[i], XMLElem_CM_MR_Entry)) {
            std::string column;
            std::string value;
            // The writer's attribute names are tried first and the plain ones second, so entries
            // of either form are read, even mixed within one row.
            if (!CalcDimXMLEither(entry, XMLAttr_CM_EN_Name_v3, XMLAttr_CM_EN_Name, column)) continue;
            if (!CalcDimXMLEither(entry, XMLAttr_CM_EN_Value_v3, XMLAttr_CM_EN_Value, value)) continue;
            const long k = CalcDimXMLPosition(colNames, column);
            if (k < 0) continue;
            clean = clean && CalcDimMgrTextIsClean(value);
            values[i][static_cast<size_t>(k)] = value;
        }

    const std::vector<SXMLElement*> backgrounds = CalcDimXMLChildren(matrix, XMLElem_CM_Background);
    // Sized by rows on both sides, so a background entry is looked up among the row names and not
    // the column names.
    std::vector<std::vector<std::string>> background(r, std::vector<std::string>(r));
    if (!backgrounds.empty()) {
        // The first BackgroundMatrix is the one read. Its rows are matched by position and their
        // name attribute is not looked at, whereas the entries within a row are matched by name.
        const std::vector<SXMLElement*> rows = CalcDimXMLChildren(backgrounds.front(), XMLElem_CM_MatrixRow);
        for (size_t j = 0; j < rows.size() && j < r; ++j)
            for (SXMLElement* entry : CalcDimXMLChildren(rows[j], XMLElem_CM_MR_Entry)) {
                std::string column;
                std::string value;
                if (!CalcDimXMLAttribute(entry, XMLAttr_CM_EN_Name, column) ||
                    !CalcDimXMLAttribute(entry, XMLAttr_CM_EN_Value, value))
                    continue;
                const long k = CalcDimXMLPosition(rowNames, column);
                if (k < 0) continue;
                clean = clean && CalcDimMgrTextIsClean(value);
                background[j][static_cast<size_t>(k)] = value;
            }
    }
    std::vector<std::string> weights(c);
    std::vector<std::string> origin(c);
    const bool hasWeights = CalcDimXMLReadColumns(matrix, XMLElem_CM_MatrixWeights, XMLAttr_CM_EN_WtValue, colNames, weights, clean);
    const bool hasOrigin = CalcDimXMLReadColumns(matrix, XMLElem_CM_MatrixOrigin, XMLAttr_CM_EN_BkValue, colNames, origin, clean);
    // The one point of refusal: everything has been checked by now and text has not been touched
    // yet.
    if (!clean) return false;

    // The line order must be what ParseCalcDimMgrMatrix can read back. A square matrix M with rows
    // A and B and no values given becomes the lines M, < tab >, A tab B, 1.0 tab 0.0 and 0.0 tab
    // 1.0.
    text = name + "\r" + prefix + "\t" + suffix + "\r";
    CalcDimXMLAppendLine(text, rowNames);
    if (spectral) CalcDimXMLAppendLine(text, colNames);
    for (size_t i = 0; i < r; ++i) {
        std::vector<std::string> line(c);
        // Missing values come from the identity matrix, 1.0 on the diagonal and 0.0 elsewhere, so
        // a channel without entries is left unmixed.
        for (size_t k = 0; k < c; ++k) line[k] = !values[i][k].empty() ? values[i][k] : (i == k ? "1.0" : "0.0");
        CalcDimXMLAppendLine(text, line);
    }
    // A blank field would leave its line short of a value, so gaps get a stand-by number: 0 for
    // weights and origin, 1. for the background.
    auto fillMissing = [](std::vector<std::string>& v, const char* missing) {
        for (std::string& s : v)
            if (s.empty()) s = missing;
    };
    if (hasWeights) {
        text += "Weights\r";
        fillMissing(weights, "0");
        CalcDimXMLAppendLine(text, weights);
    }
    if (hasOrigin) {
        text += "Origin\r";
        fillMissing(origin, "0");
        CalcDimXMLAppendLine(text, origin);
    }
    // The mere presence of the element decides, not its entries: an empty BackgroundMatrix for two
    // rows gives two lines of 1. tab 1.
    if (!backgrounds.empty()) {
        text += std::string(kBackgroundInfoTag) + "\r";
        for (std::vector<std::string>& line : background) {
            fillMissing(line, "1.");
            CalcDimXMLAppendLine(text, line);
        }
    }
    return true;
}

}  // namespace

// Matrices are written in ID order, the text of ID n lying at fTexts[n - 1]. StreamFromXML counts
// positions in this same order, so the order must be kept.
SXMLElement* FCalcDimMgr::StreamToXML()
{
    auto* element = new SXMLElement(SStringSt(XMLElem_WS_CalcDimManager), 0);
    // An empty list with nothing hidden stays the bare element older
    // workspaces were written with.
    if (GetCount() == 0 && !fHideUnused) return element;
    element->AddAttribute(XMLAttr_CM_HideUnused, SStringSt(fHideUnused ? "1" : "0"));
    for (SInt32 id = 1; id <= GetCount(); ++id)
        element->AddElement(CalcDimXMLMatrix(fTexts[static_cast<size_t>(id - 1)], GetUsageFlag(id)));
    return element;
}

bool FCalcDimMgr::StreamFromXML(SXMLElement* element)
{
    if (element == nullptr) return false;
    std::string hide;
    // Hiding is on for exactly "1"; an absent attribute, as in the bare element, turns it off.
    fHideUnused = CalcDimXMLAttribute(element, XMLAttr_CM_HideUnused, hide) && hide == "1";
    std::vector<std::string> skipped;
    // Holds 0 for a skipped matrix. If the second of three is skipped and the others are added as
    // IDs 1 and 2, it reads 1, 0, 2.
    std::vector<SInt32> idOfPosition;   // [position in the element - 1]
    bool notified = false;
    for (SXMLElement* matrix : CalcDimXMLChildren(element, XMLElem_CM_CompMatrix)) {
        std::string name;
        std::string text;
        if (!CalcDimXMLMatrixText(matrix, name, text)) {
            skipped.push_back(name);
            idOfPosition.push_back(0);
            continue;
        }
        std::string usage;
        // A missing flag counts as used; just "0" clears it.
        const bool used = !CalcDimXMLAttribute(matrix, XMLAttr_CM_UsageFlag, usage) || usage != "0";
        // Named as the binary reader names them, so that IDs stay the same
        // whichever form the workspace was read from.
        const SInt32 id = Add(SString(text.data(), static_cast<SInt32>(text.size())), notified);
        // A full list has said so once; the rest cannot be added either.
        if (id <= 0) break;
        SetUsageFlag(id, used);
        idOfPosition.push_back(id);
    }
    element->SetAllRead();
    // With nothing skipped, the samples' positions are left as they are and no message is shown.
    if (!skipped.empty()) {
        // Samples name matrices by position: those after a skipped one
        // move up, and those of a skipped one are no longer compensated.
        RenumberSampleMatrices(idOfPosition);
        std::string message = "These compensation matrices hold a tab or line break in a name or value and were not read:";
        for (const std::string& s : skipped) {
            std::string shown = s;
            // The name itself may be what holds the tab or break, so these become spaces and each
            // name stays on one line of the message.
            for (char& ch : shown)
                if (ch == '\t' || ch == '\r' || ch == '\n') ch = ' ';
            message += "\r" + shown;
        }
        NotifyPlainText(SString(message.data(), static_cast<SInt32>(message.size())));
    }
    return true;
}
