/*
 * Keeps a workspace's calibration standards as an array of pointers to heap records, which the
 * array owns, and carries them through XML and a binary stream. Both readers and the naming dialog
 * append through AddStandard, which checks nothing, so the callers decide which names are allowed.
 * The XML reader and the dialog refuse empty names and those already listed, while the binary
 * reader takes the records as they come. Applying a standard is left to one hook that all managers
 * share.
 */
#include "Source/Data/Parameters/CalibrationStandard.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Parameters/UNameQuestionService.h"

#include <cmath>
#include <memory>

const char* const XMLElem_WS_CalibManager = "Calibrations";

// One child of "Calibrations" per standard; its attributes are the fields of
// the binary record.
const char* const XMLElem_CB_Standard = "CalibrationStandard";
// StreamToXML and StreamFromXML share these names. After a change to one, the value in documents
// already saved would no longer be found and would read as its default.
const char* const XMLAttr_CB_Kind = "kind";
const char* const XMLAttr_CB_Name = "name";
const char* const XMLAttr_CB_SourceParameter = "sourceParameter";
const char* const XMLAttr_CB_Logarithmic = "logarithmic";
const char* const XMLAttr_CB_Offset = "offset";
const char* const XMLAttr_CB_GainOrDecades = "gainOrDecades";

namespace {

// A static inside a function is set up at first use, so the hook can be installed at any time,
// even before a manager exists.
FCalibrationMgr::ApplyHook& TheCalibrationApplyHook()
{
    static FCalibrationMgr::ApplyHook sHook = nullptr;
    return sHook;
}

// Names are at most 255 characters in every form.
void AssignStandardName(SString& to, const SString& from)
{
    to.Assign(from.Data(), from.Length() > 255 ? 255 : from.Length());
}

// The counted form fits its 255 characters by its type. The other form can be longer and is
// clipped; if it cannot be read, eofErr is thrown and ends the whole Read.
void ReadStandardName(SCommonStreamIO& stream, SString& name, bool counted)
{
    if (counted) {
        Str255 text;
        stream.ReadPString(text);
        name.Assign(text);
    } else {
        SString read;
        if (!read.StreamFrom(stream))
            Throw_(eofErr);
        AssignStandardName(name, read);
    }
}

}  // namespace

FCalibrationMgr::FCalibrationMgr(FWorkspace* workspace)
    : LArray(sizeof(CalibrationStandard*)), fWorkspace(workspace)
{
}

FCalibrationMgr::~FCalibrationMgr()
{
    // The items are plain pointers, so the base class would free only the pointers and not the
    // records behind them.
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(GetCount()); ++i) {
        CalibrationStandard* standard = nullptr;
        if (FetchItemAt(i, &standard))
            delete standard;
    }
}

void FCalibrationMgr::SetApplyHook(ApplyHook hook) { TheCalibrationApplyHook() = hook; }

namespace {

// The sign of a zero is kept: an offset of -0.0 marks a standard defined
// from the peaks of a population.
void AddStandardNumber(SXMLElement& element, const char* name, float value)
{
    // -0.0f == 0.0f is true, so only signbit tells the two apart. The text is written out as "-0"
    // so that the sign does not depend on how a number is formatted.
    if (value == 0.0f && std::signbit(value))
        element.AddAttribute(name, SString("-0"));
    else
        element.Add(name, static_cast<double>(value));
}

float GetStandardNumber(SXMLElement& element, const char* name)
{
    double value = 0.0;
    element.Get(name, value, 0.0);
    return static_cast<float>(value);
}

}  // namespace

SXMLElement* FCalibrationMgr::StreamToXML()
{
    if (GetCount() == 0)
        return nullptr;
    // Held by a unique_ptr until it is returned, so an exception while the children are being made
    // frees the element and what it holds.
    auto element = std::make_unique<SXMLElement>(SStringSt(XMLElem_WS_CalibManager), 0);
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(GetCount()); ++i) {
        CalibrationStandard* s = nullptr;
        if (!FetchItemAt(i, &s) || s == nullptr)
            continue;
        auto child = std::make_unique<SXMLElement>(SStringSt(XMLElem_CB_Standard), 0);
        child->Add(XMLAttr_CB_Kind, static_cast<SInt32>(s->kind));
        child->AddAttribute(XMLAttr_CB_Name, s->name);
        child->AddAttribute(XMLAttr_CB_SourceParameter, s->sourceParameter);
        child->Add(XMLAttr_CB_Logarithmic, s->logarithmic);
        AddStandardNumber(*child, XMLAttr_CB_Offset, s->offset);
        AddStandardNumber(*child, XMLAttr_CB_GainOrDecades, s->gainOrDecades);
        element->AddElement(child.release());
    }
    return element.release();
}

bool FCalibrationMgr::StreamFromXML(SXMLElement* element)
{
    if (element == nullptr)
        return false;
    SXMLElement* child = nullptr;
    while (element->GetNextUnreadElement(XMLElem_CB_Standard, child) != nullptr) {
        CalibrationStandard s;
        SString name, source;
        child->GetAttributeValue(XMLAttr_CB_Name, name, "");
        child->GetAttributeValue(XMLAttr_CB_SourceParameter, source, "");
        AssignStandardName(s.name, name);
        AssignStandardName(s.sourceParameter, source);
        SInt32 kind = 0;
        child->Get(XMLAttr_CB_Kind, kind, 0);
        s.kind = static_cast<SInt16>(kind);
        child->Get(XMLAttr_CB_Logarithmic, s.logarithmic, false);
        s.offset = GetStandardNumber(*child, XMLAttr_CB_Offset);
        s.gainOrDecades = GetStandardNumber(*child, XMLAttr_CB_GainOrDecades);
        CalibrationStandard* existing = nullptr;
        // Standards added earlier in this loop are found too, so of two children with one name the
        // first wins. The names were already clipped to 255 characters, and two that differ only
        // after that count as equal.
        if (s.name.IsEmpty() || FindStandardByName(s.name, existing))
            continue;
        AddStandard(s);
    }
    return true;
}

ArrayIndexT FCalibrationMgr::AddStandard(const CalibrationStandard& standard)
{
    // The array stores the bytes of the pointer, not the record, which is why the size of copy is
    // passed. The caller may hand in a local record.
    CalibrationStandard* copy = new CalibrationStandard(standard);
    return AddItem(&copy, sizeof copy);
}

bool FCalibrationMgr::GetStandard(SInt16 index, CalibrationStandard*& standard)
{
    if (index < 1 || static_cast<UInt32>(index) > GetCount())
        return false;
    return FetchItemAt(index, &standard);
}

// standard is set only when the answer is true. It points at the list's own record, so the caller
// must not delete it.
bool FCalibrationMgr::FindStandardByName(const SString& name, CalibrationStandard*& standard)
{
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(GetCount()); ++i) {
        CalibrationStandard* s = nullptr;
        if (FetchItemAt(i, &s) && s != nullptr && s->name.IsEqual(name)) {
            standard = s;
            return true;
        }
    }
    return false;
}

bool FCalibrationMgr::CreateCalibrationStandard(CalibrationStandard& standard, FSample*)
{
    SString name("Absolute");
    CalibrationStandard* existing = nullptr;
    // Moves on to the next name until one is free, so the dialog opens with a proposal that can be
    // accepted as it stands.
    while (FindStandardByName(name, existing))
        name.IncrementName();

    // Serves the dialog and the test after it. The text is trimmed first, so "Absolute" with
    // spaces around it is in use when "Absolute" is listed, and spaces alone count as empty.
    auto check = [this](const SString& fieldText) {
        SString text(fieldText);
        text.Trim();
        NameDialogState state;
        CalibrationStandard* found = nullptr;
        state.nameInUse = FindStandardByName(text, found);
        state.okayEnabled = !state.nameInUse && text.Length() > 0;
        return state;
    };
    if (!NameQuestionService::Get().AskForName(kCalibrationNameDialogID, kCalibrationHelpPage, name,
                                                check))
        return false;
    // The dialog's answer is checked again: a name in use or an empty one
    // never reaches the list.
    name.Trim();
    if (!check(name).okayEnabled)
        return false;
    // The caller's record takes the name as well; the list gets its own copy of it.
    AssignStandardName(standard.name, name);
    AddStandard(standard);
    return true;
}

void FCalibrationMgr::Write(SCommonStreamIO& stream)
{
    stream.LogMilestone(SString("Calibration manager."), SString());
    // Read takes this number as its loop count. The records carry no length or tag, so the order
    // and width of the fields here and in Read must change together.
    stream << static_cast<UInt32>(GetCount());
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(GetCount()); ++i) {
        CalibrationStandard* s = nullptr;
        FetchItemAt(i, &s);
        stream << s->kind;
        s->name.StreamTo(stream);
        s->sourceParameter.StreamTo(stream);
        // Written as one byte of 0 or 1, so the stream does not depend on how bool is stored.
        const UInt8 log = s->logarithmic ? 1 : 0;
        stream.WriteBlock(&log, 1);
        stream << s->offset << s->gainOrDecades;
    }
}

SInt32 FCalibrationMgr::Read(SCommonStreamIO& stream)
{
    UInt32 count = 0;
    stream >> count;
    // Version 31 still reads counted strings and 32 the newer form; a negative version also takes
    // the newer form.
    const bool counted = stream.GetVersion() >= 0 && stream.GetVersion() <= kLastPStringCalibrationVersion;
    SInt32 n = 0;
    for (UInt32 i = 0; i < count; ++i) {
        CalibrationStandard s;
        stream >> s.kind;
        ReadStandardName(stream, s.name, counted);
        ReadStandardName(stream, s.sourceParameter, counted);
        UInt8 log = 0;
        stream.ReadBlock(&log, 1);
        s.logarithmic = log != 0;
        stream >> s.offset >> s.gainOrDecades;
        // Added without a look at the names, and standards listed before the call stay, so the
        // result counts only the records read here.
        AddStandard(s);
        ++n;
    }
    return n;
}

bool FCalibrationMgr::IsDerivedCmd(SInt32 command)
{
    return command >= kFirstCalibrationCommand && command <= kLastCalibrationCommand;
}

bool FCalibrationMgr::ObeyDerivedCommand(SInt32 command, void* widget, void* node)
{
    // Command 17001 gives the hook standard 1 and 17100 gives 100, however long the list is;
    // GetStandard answers false past its end.
    if (TheCalibrationApplyHook() != nullptr)
        TheCalibrationApplyHook()(*this, command - 17000, widget, node);
    return true;
}
