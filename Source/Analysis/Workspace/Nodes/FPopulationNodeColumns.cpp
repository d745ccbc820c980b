// What a population shows as a row of the sample outline, and the column
// definitions it hands to the table editor when it is dropped there.
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"

#include "SClass/ListsAndIterators/SwappableArrays.h"
#include "SClass/Strings/SStringArray.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Gates/FBooleanGate.h"
#include "Source/Data/Gates/FGate.h"
#include "Source/Data/Gates/FPolygonGate.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Analysis/QYML/QYML.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FTableXMLNames.h"
#include "Source/Analysis/Workspace/Nodes/IAnalysisHost.h"
#include "Source/Analysis/Groups/SampleBatchPosition.h"

#include <memory>

namespace {

// Outline column kinds a population row fills itself.
enum : UInt8 {
    // These numbers belong to the outline's columns. A kind without a case in GetDisplayColumn,
    // the row's name for one, is left to TwistListNode there.
    kColumnStatistic = 2,
    kColumnCells = 3,
    kColumnGatingParameters = 11,
    kColumnGateCoordinates = 12,
    kColumnGateOffset = 13,
    kColumnGateCenterArea = 18,
    kColumnGateQYML = 19,
    kColumnProperty = 255,
};

// Table-editor column kinds with a meaning of their own.
enum : SInt32 {
    // A separate numbering from the outline kinds above, so the two must not be mixed: 12 is the
    // gate coordinates in an outline row but the compensation matrix here.
    kTableCount = 1,
    kTableFreqOfTotal = 2,
    kTableFreqOfParent = 3,
    kTableCompMatrix = 12,
};

const char* const kText_RefError = "RefError";
const char* const kText_FrequencyDifferenceGate = "(Frequency Difference Gate)";

// The attribute of an attribute column kind; null for kinds without one.
const char* AttributeOfKind(SInt32 kind)
{
    // Kinds 1, 2, 3 and 12 never get here from GetTableColumnsXML, which handles them in cases of
    // its own. Kinds 4, 9 and 13 have no entry, so they give null and add no column.
    switch (kind) {
        case 5: return "Comment";
        case 6: return "Path";
        case 7: return "GateName";
        case 8: return "SampleName";
        case 10: return "CompensationMatrixName";
        case 11: return "CompensationMatrix";
        case 14: return "GateParameters";
        case 15: return "GateCoordinates";
        case 16: return "GateQYML";
        case 17: return "GatePositionArea";
        case 18: return "GateOffsetVector";
        default: return nullptr;
    }
}

// The result can be null, so it is read through Pref and SigFigs, which have a fallback for that.
GenericPreferences* PrefsOf(IAnalysisHost* host)
{
    return PrefObj(host != nullptr ? host->AnalysisPreferences() : nullptr);
}

// Reads one preference through a pointer to member. id selects the record and field selects the
// value in it, so both must name the same preference. Without preferences the value comes from a
// default-constructed PreferencesRecord; it is returned by value because that record is a
// temporary.
template <typename T>
T Pref(GenericPreferences* prefs, UInt32 id, T PreferencesRecord::*field)
{
    return prefs != nullptr ? prefs->GetPreferenceSource(id)->*field : PreferencesRecord().*field;
}

// Three figures stand in when there are no preferences.
SInt32 SigFigs(GenericPreferences* prefs) { return prefs != nullptr ? prefs->GetSigFigs() : 3; }

// The fluorochromes and detectors of the sample's compensation matrix.
void CompMatrixSize(FSample* sample, SInt32& fluorochromes, SInt32& detectors)
{
    fluorochromes = sample->GetCompMatrixNFluors();
    detectors = sample->GetCompMatrixNDetectors();
}

// "xx" (and "yy") of a property pattern replaced by the numbers.
SString NumberedProperty(const char* pattern, SInt32 i, SInt32 j = 0)
{
    // Numbers start at 1, so j = 0 can mean that there is no second number, and "yy" is then left
    // alone. For a matrix element with i = 2 and j = 3, "xx" becomes 2 and "yy" becomes 3.
    SString text(pattern);
    SString number;
    number.Assign(i);
    text.Replace("xx", static_cast<const char*>(number));
    if (j > 0) {
        number.Assign(j);
        text.Replace("yy", static_cast<const char*>(number));
    }
    return text;
}

// "name" or "name:stain" of the sample's parameter.
void AppendParameter(SString& out, GParameter* parameter)
{
    // Appends to out instead of replacing it, so that two parameters can be joined into one text.
    // A parameter FL1 with the stain CD4 gives "FL1:CD4"; with a blank stain the colon is left out
    // too.
    out.Append(parameter->Name());
    SString stain;
    parameter->GetStain(stain);
    if (!stain.IsBlank()) {
        out.Append(':');
        out.Append(stain);
    }
}

}  // namespace

// GetDisplayColumn also has cases for the gate's coordinates, offset, center and area, vertex text
// and properties, which are not listed here. A kind added there is therefore not reported as used
// until it is added here as well.
bool FPopulationNode::UsesColumnType(UInt8 kind, SInt32)
{
    return kind == kColumnKindName || kind == kColumnStatistic || kind == kColumnCells ||
           kind == kColumnKindAnnotation || kind == kColumnGatingParameters;
}

void FPopulationNode::GetDisplayColumn(const SVColumn& column, SString& out, SInt32 row, bool flag,
                                       bool* errorShown)
{
    // Cleared first, so each early return below leaves an empty cell and not the text of an
    // earlier call.
    out.Clear();
    const UInt8 kind = column.columnType;
    FGate* gate = GetGate();
    if (kind == kColumnStatistic || kind == kColumnCells) {
        // Checked before any number is read, so a Boolean gate that refers to a missing node shows
        // neither a frequency nor a count. errorShown is shared by the columns of a row: the first
        // of the two columns drawn writes the text and sets it, the other stays blank. Without
        // errorShown both stay blank.
        auto* boolean = dynamic_cast<FBooleanGate*>(gate);
        if (boolean != nullptr && boolean->MissingNode()) {
            if (errorShown != nullptr && !*errorShown) {
                out.Assign(kText_RefError);
                *errorShown = true;
            }
            return;
        }
    }
    GenericPreferences* prefs = PrefsOf(GetHost());
    switch (kind) {
        case kColumnStatistic: {
            if (!Pref(prefs, WS_ShowGateFrequencies, &PreferencesRecord::WS_ShowGateFrequencies)) return;
            // Frequency(false) does not count, it only answers from what is known, and gives -1
            // while the count is unknown. That negative value survives the division below and is
            // stopped by the test before the output.
            float value = Frequency(false);
            if (Pref(prefs, WS_ShowFrequencyOfParent, &PreferencesRecord::WS_ShowFrequencyOfParent)) {
                // Both values are fractions of all the sample's events, so their quotient is the
                // fraction of the parent. With 0.06 for this node and 0.24 for the parent the cell
                // shows 25. Without a parent population the fraction of all events is shown.
                if (FPopulationNode* parent = ParentPopulation()) {
                    const float whole = parent->Frequency(false);
                    // Covers a parent that is empty (0) or not counted (-1), and also a NaN, for
                    // which a plain whole <= 0 would be false.
                    if (!(whole > 0)) return;
                    value /= whole;
                }
            }
            if (value >= 0) out.Assign(value * 100.0f, SigFigs(prefs));
            return;
        }
        case kColumnCells:
            // A count of 0 is a result and is shown; a negative one means not counted and leaves
            // the cell blank.
            if (const SInt32 count = Count(false); count >= 0) out.Assign(count);
            return;
        default: break;
    }
    auto* polygonGate = dynamic_cast<FPolygonGate*>(gate);
    // The kinds that use gate below without a null test of their own. The center and area kind is
    // not among them because it must still write "n/a" for a row without a gate.
    const bool gateColumn = kind == kColumnGatingParameters || kind == kColumnGateCoordinates ||
                            kind == kColumnGateOffset || kind == kColumnGateQYML || kind == kColumnProperty;
    if (gate == nullptr && gateColumn) return;
    switch (kind) {
        case kColumnGatingParameters: {
            if (gate->IsTreeGate()) {
                out.Assign(kText_FrequencyDifferenceGate);
                return;
            }
            FSample* sample = ParentSample();
            if (sample == nullptr) return;
            SStringArray names;
            gate->GetParmNames(names);
            // The second name is used only when the gate has two dimensions and the name is not
            // empty; the count is tested first so that names[1] is not read from a shorter list.
            const bool twoD = !gate->IsOneDimensionalGate() && names.GetCount() > 1 && !names[1]->IsEmpty();
            GParameter* x = names.GetCount() > 0 ? sample->FindParmByName(*names[0], false) : nullptr;
            GParameter* y = twoD ? sample->FindParmByName(*names[1], false) : nullptr;
            // The y parameter comes first, as in "FL2:CD8 vs. FL1:CD4". A parameter the sample
            // does not have is left out together with the " vs. ", so the other one stands alone.
            if (y != nullptr) AppendParameter(out, y);
            if (x != nullptr && y != nullptr) out.Append(" vs. ");
            if (x != nullptr) AppendParameter(out, x);
            return;
        }
        case kColumnGateCoordinates: gate->GetCoordinateString(out); return;
        case kColumnGateOffset: gate->GetOffsetVectorString(out); return;
        case kColumnGateQYML: gate->GetVertexQYMLString(out); return;
        case kColumnGateCenterArea: {
            if (polygonGate == nullptr || polygonGate->GetPolygon() == nullptr) {
                out.Assign("n/a");
                return;
            }
            float x = 0, y = 0, area = 0;
            // A non-null polygonGate implies a non-null gate, so gate needs no test here. A center
            // of 120 and 85 with an area of 3500 gives "{120,85: 3500}"; when y is 0 only x is
            // written, as in "{120: 3500}".
            gate->GetInfo(x, y, area, false);
            const SInt32 figures = SigFigs(prefs);
            out.Assign("{");
            out.Append(x, figures);
            if (y != 0) {
                out.Append(',');
                out.Append(y, figures);
            }
            out.Append(": ");
            out.Append(area, figures);
            out.Append('}');
            return;
        }
        case kColumnProperty: {
            SString heading;
            // The heading itself carries the request. Split at "_", its second token is the vertex
            // and its third the parameter name; with fewer than three tokens the cell stays blank.
            heading.Assign(column.heading);
            if (!heading.StartsWith(QYMLNodeProperty_GateVertexBase) || polygonGate == nullptr) return;
            SStringArray tokens;
            heading.GetTokens(tokens, "_");
            if (tokens.GetCount() < 3) return;
            SString xName, yName;
            polygonGate->GetPolyXChannelName(xName);
            polygonGate->GetPolyYChannelName(yName);
            bool isX = false;
            // The parameter name decides which coordinate is read, x being tried before y. A name
            // that is neither axis of the gate leaves the cell blank.
            if (tokens[2]->IsEqualCaseless(xName))
                isX = true;
            else if (!tokens[2]->IsEqualCaseless(yName))
                return;
            SString vertex(*tokens[1]);
            vertex.ToUpper();
            // Vertices are numbered from 1 in the heading and from 0 in the gate, so "3" asks for
            // index 2. "Q" in either case keeps the index -1.
            SInt32 index = -1;
            if (!vertex.IsEqual(SString("Q"))) {
                SInt32 n = 0;
                vertex.CopyTo(n);
                index = n - 1;
            }
            gate->GetCoordinate(index, isX, out);
            return;
        }
        default: TwistListNode::GetDisplayColumn(column, out, row, flag, errorShown); return;
    }
}

SXMLElement* FPopulationNode::GetTableColumnsXML(FGroup* group, SInt32 row, SInt32 kind)
{
    auto columns = std::make_unique<SXMLElement>(SString(""), 5);
    FSample* sample = ParentSample();
    // One identity is used for all the columns. It stays default-constructed without a parent
    // sample; with one, group and row are passed along so that the batch position can adjust it.
    SampleIDT id;
    if (sample != nullptr) {
        id = sample->GetSampleID();
        ModifySampleIDForBatchIteration(*sample, group, row, id);
    }
    SString subset;
    // A sample node stands for all its events, so it gets the ungated name in place of a
    // population path.
    if (GetType() == kSampleNode)
        subset.Assign(kText_UngatedName);
    else
        PopulationPath(subset);

    // Builds one column: the value type, the attribute that says what is measured, an optional
    // name, then the population and sample it is measured on. subset and id are captured by
    // reference and must be final before the first call. The element is released into columns only
    // once it is complete.
    auto add = [&](const char* valueType, const char* field, const SString& value, const SString* name) {
        auto column = std::make_unique<SXMLElement>(SString(XMLElem_TE_Column), 1);
        column->AddAttribute(XMLAttr_TE_CO_ValueType, SString(valueType));
        column->AddAttribute(field, value);
        if (name != nullptr) column->AddAttribute(XMLAttr_TE_CO_Name, *name);
        column->AddAttribute(XMLAttr_TE_CO_Gate, subset);
        id.StreamToXML(XMLElem_TE_CO_Sample, column.get());
        columns->AddElement(column.release());
    };

    switch (kind) {
        case kTableCount:
        case kTableFreqOfTotal:
        case kTableFreqOfParent: {
            // Frequency of parent is the starting choice. A sample node has no population above
            // it, so for it that request becomes the frequency of total.
            EStatType statistic = kStat_FreqOfParent;
            if (kind == kTableCount)
                statistic = kStat_Count;
            else if (kind == kTableFreqOfTotal || GetType() == kSampleNode)
                statistic = kStat_FreqOfTotal;
            add(XMLValue_TE_CO_Statistic, XMLAttr_TE_CO_Statistic, SString(kQyntelStatisticStrings[statistic]),
                nullptr);
            break;
        }
        case kTableCompMatrix: {
            SInt32 fluorochromes = 0, detectors = 0;
            if (sample != nullptr) CompMatrixSize(sample, fluorochromes, detectors);
            // A matrix of one or two fluorochromes shows no columns.
            if (fluorochromes <= 2) break;
            // Fluorochromes, then detectors, then the elements, with the detector running fastest.
            // A matrix of 3 fluorochromes and 4 detectors adds 3 + 4 + 12 = 19 columns. The loops
            // start at 1 because the property names are numbered from 1.
            for (SInt32 i = 1; i <= fluorochromes; ++i) {
                SString name("Matrix Fluor ");
                name.Append(i);
                add(XMLValue_TE_CO_Attribute, XMLAttr_TE_CO_AttributeName,
                    NumberedProperty(QYMLNodeProperty_CompMatrixFluorName, i), &name);
            }
            for (SInt32 j = 1; j <= detectors; ++j) {
                SString name("Matrix Detector ");
                name.Append(j);
                add(XMLValue_TE_CO_Attribute, XMLAttr_TE_CO_AttributeName,
                    NumberedProperty(QYMLNodeProperty_CompMatrixDetectorName, j), &name);
            }
            for (SInt32 i = 1; i <= fluorochromes; ++i)
                for (SInt32 j = 1; j <= detectors; ++j) {
                    SString name("%MF");
                    name.Append(i);
                    name.Append(" into MD");
                    name.Append(j);
                    add(XMLValue_TE_CO_Attribute, XMLAttr_TE_CO_AttributeName,
                        NumberedProperty(QYMLNodeProperty_CompMatrixElement, i, j), &name);
                }
            break;
        }
        default:
            // Kinds without an attribute of their own add no column.
            if (const char* attribute = AttributeOfKind(kind))
                add(XMLValue_TE_CO_Attribute, XMLAttr_TE_CO_AttributeName, SString(attribute), nullptr);
            break;
    }
    return columns.release();
}
