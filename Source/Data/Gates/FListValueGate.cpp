/*
 * Keeps a gate's list of integers and moves it between memory, a binary stream and XML. The
 * integers can come from a sample-information table: ParseSampleInfoTable splits its text into
 * rows, ValuesForText picks the values whose text matches, and CreateListValueGate makes a
 * population from such a list. Both readers respect kMaxListValues, but a binary count above it is
 * an error, while XML drops the excess. The order of the values is kept and matters to
 * IsGateEquivalent.
 */
#include "Source/Data/Gates/FListValueGate.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SXMLDamage.h"
#include "SClass/Strings/SXMLElement.h"
#include "SClass/Strings/StringUtilities.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Data/Gates/GateNodeCreation.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Sample/FSample.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

const char* const XMLAttr_GT_LV_NValues = "nValues";
const char* const XMLAttr_GT_LV_Values = "values";

namespace {

// The decimal integer the text begins with (blanks first allowed); 0 when
// none. False when the number does not fit 32 bits.
bool LeadingInteger(const std::string& text, SInt32& out)
{
    // strtol sets errno on overflow but does not clear it, so an old value would look like a
    // failure. The explicit bounds matter where long has 64 bits. "12ab" gives 12 and "ab" gives
    // 0, both with true; on false, out is left alone.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = end == text.c_str() ? 0 : static_cast<SInt32>(v);
    return true;
}

}  // namespace

FListValueGate::FListValueGate() { Init(); }

FListValueGate::FListValueGate(const FListValueGate& source, SInt16 gateBit,
                               FPopulationNode* population)
    : FGate(source, gateBit, population), fListValues(source.fListValues)
{
    Init();
}

FListValueGate::FListValueGate(UInt32, SCommonStreamIO& stream, FSample*)
{
    Init();
    SInt32 n = 0;
    stream >> n;
    // The count is checked against the limit and the bytes left before the loop, so a damaged
    // count fails before a value is stored: 10 values need 40 bytes.
    const SInt64 left = static_cast<SInt64>(stream.GetLength()) - stream.GetMarker();
    if (n < 0 || n > kMaxListValues || static_cast<SInt64>(n) * 4 > left)
        Throw_(err_BadStreamData);
    for (SInt32 i = 0; i < n; ++i)
        stream >> fListValues[i];
    fStainNames.Clear();
}

FListValueGate::~FListValueGate() = default;

void FListValueGate::Init() { fGateType = kGateTypeListValue; }

void FListValueGate::WriteSelf(SCommonStreamIO& stream)
{
    FGate::WriteSelf(stream);
    stream.LogMilestone(SString("ListValue gate specifics."), SString());
    const SInt32 n = fListValues.GetCount();
    stream << n;
    for (SInt32 i = 0; i < n; ++i)
        stream << fListValues[i];
}

void FListValueGate::StreamSelfToXML(SXMLElement* element)
{
    FGate::StreamSelfToXML(element);
    const SInt32 n = fListValues.GetCount();
    element->Add(XMLAttr_GT_LV_NValues, n);
    std::string text;
    for (SInt32 i = 0; i < n; ++i) {
        if (i > 0)
            text += ',';
        text += std::to_string(fListValues[i]);
    }
    element->AddAsElement(XMLAttr_GT_LV_Values, SStringOfStd(text));
}

void FListValueGate::StreamSelfFromXML(SXMLElement* element, const SXMLReadContext& context)
{
    if (!element)
        return;
    FGate::StreamSelfFromXML(element, context);
    fListValues.Clear();
    SInt32 n = 0;
    GetWholeNumber(element, XMLAttr_GT_LV_NValues, n, SInt32(0));
    SString content;
    element->GetAsElement(XMLAttr_GT_LV_Values, content);
    if (n <= 0 || content.IsEmpty())
        return;
    const std::vector<std::string> tokens = SplitAt(StdOfSString(content), ',');
    // The smallest of the three wins: a count of 5 with "1,2,3" reads three values, and a count of
    // 2 reads just 1 and 2.
    const size_t count = std::min<size_t>({static_cast<size_t>(n), tokens.size(),
                                           static_cast<size_t>(kMaxListValues)});
    // k advances only for numbers that fit 32 bits, so a token out of range is left out without a
    // gap in the list. A token that is not a number is stored as 0.
    SInt32 k = 0;
    for (size_t i = 0; i < count; ++i) {
        SInt32 v = 0;
        if (LeadingInteger(tokens[i], v))
            fListValues[k++] = v;
    }
}

bool FListValueGate::IsGateEquivalent(FGate* other)
{
    if (!FGate::IsGateEquivalent(other))
        return false;
    auto* gate = dynamic_cast<FListValueGate*>(other);
    AssertMsg_(gate, "comparator");
    const SInt32 n = fListValues.GetCount();
    if (n != gate->fListValues.GetCount())
        return false;
    // Values are compared place by place, so the lists 1, 2 and 2, 1 are not equivalent.
    for (SInt32 i = 0; i < n; ++i) {
        if (fListValues[i] != gate->fListValues[i])
            return false;
    }
    return true;
}

bool FListValueGate::IsSampleInformationParameter(FSample* sample, SInt32 n)
{
    if (!sample)
        return false;
    SString name("QY_P"), value;
    name.Append(n);
    name.Append("TYPE");
    return sample->GetKeywordValue(name, value, true) && value.StartsWith('K');
}

void FListValueGate::ParseSampleInfoTable(const SString& text, SampleInfoTable& table)
{
    table = SampleInfoTable();
    std::string s = StdOfSString(text);
    // A CR LF pair becomes two CRs, and the empty line between them is dropped in the loop below.
    for (char& c : s) {
        if (c == '\n')
            c = '\r';
    }
    std::erase(s, '"');
    bool header = true;
    for (const std::string& line : SplitAt(s, '\r')) {
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        std::vector<std::string> cells = SplitAt(line, '\t');
        if (header) {
            for (size_t i = 1; i < cells.size(); ++i)
                *table.columnNames[table.columnNames.GetCount()] = SStringOfStd(cells[i]);
            header = false;
            continue;
        }
        // A gate holds no more values than one read from a file.
        if (table.values.size() >= static_cast<size_t>(kMaxListValues))
            break;
        // A first cell with no number, or one too large, gives 0 and the row is kept. values and
        // texts so stay equally long and share one row index.
        SInt32 value = 0;
        LeadingInteger(cells[0], value);
        SStringArray texts;
        for (size_t i = 1; i < cells.size(); ++i)
            *texts[texts.GetCount()] = SStringOfStd(cells[i]);
        table.values.push_back(value);
        table.texts.push_back(texts);
    }
}

void FListValueGate::ValuesForText(const SampleInfoTable& table, SInt32 column,
                                   const SString& valueText, TSArray<SInt32>& values)
{
    values.Clear();
    if (column < 0) {
        SInt32 v = 0;
        LeadingInteger(StdOfSString(valueText), v);
        values[0] = v;
        return;
    }
    for (size_t row = 0; row < table.values.size(); ++row) {
        const SStringArray& texts = table.texts[row];
        // Columns count from 0 after the first cell. A row too short to have the column is passed
        // over, repeated values are kept, and no match leaves the list empty.
        if (column < texts.GetCount() && texts[column]->IsEqual(valueText))
            values[values.GetCount()] = table.values[row];
    }
}

FPopulationNode* FListValueGate::CreateListValueGate(FAnalysisNode* parent, SString& name,
                                                     TSArray<SInt32>& values, SStringArray& parmNames)
{
    FGateMgr* mgr = nullptr;
    GateSampleOf(parent, mgr);
    FListValueGate* gate = mgr ? mgr->MakeListValueGate() : nullptr;
    if (!gate)
        return nullptr;
    // The gate gets its parameters and values before it is handed over with its population, so it
    // does not join the tree half filled.
    gate->SetParmNameArray(parmNames);
    gate->SetListValues(values);
    return AddGatePopulation(gate, parent, name);
}
