/*
 * Keeps the compensation scripts in one string table, a row per script with the name in column 0
 * and the script's XML text in column 1. The binary form streams that table as it is, while the
 * XML form parses each text back into an element on the way out and stores each child element as
 * text on the way in. Running a script needs only its name, so RunAllScripts walks the rows and
 * hands each name to RunScript.
 */
#include "Source/UI/Platforms/Compensation/FAutoCompensation.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SXMLElement.h"

#include <cstring>
#include <memory>

const char* const XMLElem_AC_Script = "Script";
const char* const XMLAttr_AC_AS_Name = "name";
const char* const XMLAttr_AC_AS_OverrideComp = "overrideCompensation";
const char* const XMLElem_AC_AS_Matching = "MatchingCriteria";
const char* const XMLAttr_AC_AS_MatchKey = "primaryKeyword";
const char* const XMLAttr_AC_AS_SecondaryKey = "secondaryKeyword";
const char* const XMLAttr_AC_AS_SecondaryValue = "secondaryValue";
const char* const XMLElem_AC_AS_ValidateComp = "ValidateCompensation";
const char* const XMLAttr_AC_VC_MinEvents = "minimumEventCount";
const char* const XMLAttr_AC_VC_HaltScript = "haltScript";
const char* const XMLElem_AC_AS_Parameter = "ParameterDefinition";
const char* const XMLAttr_AC_AS_ParmName = "parameterName";
const char* const XMLAttr_AC_AS_ParmKeyword = "searchKeyword";
const char* const XMLAttr_AC_AS_ParmKeyValue = "searchValue";
const char* const XMLAttr_AC_AS_PosGate = "positiveGate";
const char* const XMLAttr_AC_AS_NegGate = "negativeGate";
const char* const XMLValue_AC_AS_UnivNeg = "Universal Negative";

namespace {
constexpr SInt32 kNameColumn = 0;
constexpr SInt32 kTextColumn = 1;
}  // namespace

FAutoCompensation::FAutoCompensation(FWorkspace* workspace) : fWorkspace(workspace) {}

FAutoCompensation::~FAutoCompensation() = default;

bool FAutoCompensation::GetScript(SInt32 i, SString& name, SString& text) const
{
    const SString* n = fScripts.GetCell(i, kNameColumn);
    // On false neither output is touched, so callers that ignore the result keep whatever their
    // strings held before.
    if (i < 0 || i >= GetScriptCount() || n == nullptr) return false;
    name.Assign(*n);
    const SString* t = fScripts.GetCell(i, kTextColumn);
    if (t != nullptr)
        text.Assign(*t);
    else
        text.Clear();
    return true;
}

void FAutoCompensation::SetScript(const SString& name, const SString& text)
{
    // The search ends on the first caseless match or one past the last row. With three scripts and
    // no match, row is 3 and fScripts[3] below becomes the new row.
    SInt32 row = 0;
    while (row < GetScriptCount()) {
        const SString* n = fScripts.GetCell(row, kNameColumn);
        if (n != nullptr && n->IsEqualCaseless(name)) break;
        ++row;
    }
    SStringArray* r = fScripts[row];
    r->operator[](kNameColumn)->Assign(name);
    r->operator[](kTextColumn)->Assign(text);
}

void FAutoCompensation::DeleteScript(SInt32 i)
{
    if (i >= 0 && i < GetScriptCount()) fScripts.DeleteRow(static_cast<UInt32>(i));
}

// ---- running ------------------------------------------------------------------------------

SInt32 FAutoCompensation::RunAllScripts()
{
    // Each script's own "overrideCompensation" decides which samples.
    constexpr SInt32 kRunAllScriptsMode = -1;
    SInt32 result = GetScriptCount();
    for (SInt32 i = 0; i < GetScriptCount(); ++i) {
        SString name, text, setName;
        if (GetScript(i, name, text)) result = RunScript(name, setName, kRunAllScriptsMode);
    }
    return result;
}

// ---- binary form --------------------------------------------------------------------------

void FAutoCompensation::Write(SCommonStreamIO& stream)
{
    stream.LogMilestone(SString("Autocompensation scripts."), SString());
    fScripts.StreamTo(stream);
}

void FAutoCompensation::Read(SCommonStreamIO& stream)
{
    // Clearing comes before the version test, so a stream too old to hold scripts still leaves the
    // table empty. Versions 0 to 94 stop there, while a negative version or 95 and above goes on
    // to the table.
    fScripts.Clear();
    const SInt32 version = stream.GetVersion();
    if (version >= 0 && version <= kLastVersionWithoutScripts) return;
    try {
        if (!fScripts.StreamFrom(stream)) Throw_(err_BadStreamData);
    } catch (...) {
        // A table that failed halfway may hold some rows, so they go before the error is passed
        // on.
        fScripts.Clear();
        throw;
    }
}

// ---- XML form -----------------------------------------------------------------------------

SXMLElement* FAutoCompensation::StreamToXML()
{
    auto element = std::make_unique<SXMLElement>(SString(kXMLElementName), GetScriptCount());
    for (SInt32 i = 0; i < GetScriptCount(); ++i) {
        SString name, text;
        GetScript(i, name, text);
        auto script = std::make_unique<SXMLElement>();
        // A script never written by the editor has no text yet: its name
        // alone keeps it.
        if (text.Length() == 0 || !script->StreamFrom(text) || std::strcmp(script->GetName(), XMLElem_AC_Script) != 0)
            script = std::make_unique<SXMLElement>(SString(XMLElem_AC_Script), XMLAttr_AC_AS_Name, name);
        // The parent takes over the child here, and the unique_ptr covers it only up to this
        // point.
        element->AddElement(script.release());
    }
    return element.release();
}

SInt32 FAutoCompensation::StreamFromXML(SXMLElement* element)
{
    if (element == nullptr) return 0;
    SXMLElement* child = nullptr;
    // The call moves child on to the next unread "Script" element and returns null after the last
    // one.
    while (element->GetNextUnreadElement(XMLElem_AC_Script, child) != nullptr) {
        SString name, text;
        child->GetAttributeValue(XMLAttr_AC_AS_Name, name);
        // The whole element is kept as text, with its matching, validation and parameter children,
        // so none of them is read one by one here.
        child->StreamTo(text);
        child->SetAllRead();
        // Rows are added without looking for the name, so unlike SetScript a repeated name gives a
        // second row.
        SStringArray* row = fScripts[SStringArray::NextNewElement];
        row->operator[](kNameColumn)->Assign(name);
        row->operator[](kTextColumn)->Assign(text);
    }
    return 0;
}
