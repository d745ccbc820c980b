/*
 * Keeps a workspace's calibration standards: it names new ones, finds them by position or name,
 * stores them in a binary stream and hands calibration commands to a hook. The list holds pointers
 * to heap copies that the manager owns, so pointers it gives out die with it. New and loaded
 * standards both enter through AddStandard. Write and Read must keep the same field order, as the
 * stream carries no field marks.
 */
#include "Source/Platforms/Calibration/CalibrationStandard.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "Source/Platforms/Calibration/UNameQuestionService.h"


namespace {

FCalibrationMgr::ApplyHook& TheCalibrationApplyHook()
{
    // One hook serves all managers; it stays null until SetApplyHook is called.
    static FCalibrationMgr::ApplyHook sHook = nullptr;
    return sHook;
}

// Names are at most 255 characters in every form.
void AssignStandardName(SString& to, const SString& from)
{
    to.Assign(from.Data(), from.Length() > 255 ? 255 : from.Length());
}

void ReadStandardName(SCommonStreamIO& stream, SString& name, bool counted)
{
    // The counted form has a length byte and so cannot pass 255 characters; the other form can be
    // longer and goes through AssignStandardName, which cuts it.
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
    // Positions start at 1. The array's items are bare pointers, so each standard has to be
    // deleted here.
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(GetCount()); ++i) {
        CalibrationStandard* standard = nullptr;
        if (FetchItemAt(i, &standard))
            delete standard;
    }
}

void FCalibrationMgr::SetApplyHook(ApplyHook hook) { TheCalibrationApplyHook() = hook; }

void FCalibrationMgr::StreamToXML() {}

bool FCalibrationMgr::StreamFromXML(SXMLElement* element) { return element != nullptr; }

ArrayIndexT FCalibrationMgr::AddStandard(const CalibrationStandard& standard)
{
    // The list gets its own copy, so the caller's standard may go out of scope. AddItem is given
    // the address of the pointer because the pointer itself is the item.
    CalibrationStandard* copy = new CalibrationStandard(standard);
    return AddItem(&copy, sizeof copy);
}

bool FCalibrationMgr::GetStandard(SInt16 index, CalibrationStandard*& standard)
{
    // Valid positions run from 1 to the count; for others the caller's pointer is left untouched.
    if (index < 1 || static_cast<UInt32>(index) > GetCount())
        return false;
    return FetchItemAt(index, &standard);
}

bool FCalibrationMgr::FindStandardByName(const SString& name, CalibrationStandard*& standard)
{
    // The first match wins; without one, the output pointer keeps its old value.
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
    // The suggested name is incremented until no standard in the list has it.
    while (FindStandardByName(name, existing))
        name.IncrementName();

    // Used by the dialog and again on its answer, so both apply one rule. It trims a copy, so
    // spaces around a name don't make it count as new.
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
    // The caller's standard receives the name too, since the list only gets a copy.
    AssignStandardName(standard.name, name);
    AddStandard(standard);
    return true;
}

void FCalibrationMgr::Write(SCommonStreamIO& stream)
{
    stream.LogMilestone(SString("Calibration manager."), SString());
    stream << static_cast<UInt32>(GetCount());
    for (ArrayIndexT i = 1; i <= static_cast<ArrayIndexT>(GetCount()); ++i) {
        CalibrationStandard* s = nullptr;
        FetchItemAt(i, &s);
        stream << s->kind;
        s->name.StreamTo(stream);
        s->sourceParameter.StreamTo(stream);
        // Written as a single byte, 0 or 1, which fixes its size in the stream; Read takes any
        // non-zero byte as true.
        const UInt8 log = s->logarithmic ? 1 : 0;
        stream.WriteBlock(&log, 1);
        stream << s->offset << s->gainOrDecades;
    }
}

SInt32 FCalibrationMgr::Read(SCommonStreamIO& stream)
{
    UInt32 count = 0;
    stream >> count;
    // Versions from 0 to the limit hold counted names; negative versions and later ones hold the
    // other form.
    const bool counted = stream.GetVersion() >= 0 && stream.GetVersion() <= kLastPStringCalibrationVersion;
    SInt32 n = 0;
    // Standards are added to those already in the list. If a name cannot be read, the throw leaves
    // the earlier ones in place.
    for (UInt32 i = 0; i < count; ++i) {
        CalibrationStandard s;
        stream >> s.kind;
        ReadStandardName(stream, s.name, counted);
        ReadStandardName(stream, s.sourceParameter, counted);
        UInt8 log = 0;
        stream.ReadBlock(&log, 1);
        s.logarithmic = log != 0;
        stream >> s.offset >> s.gainOrDecades;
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
    // The hook gets the command relative to 17000, so 17003 arrives as 3. Without a hook the
    // command still counts as obeyed.
    if (TheCalibrationApplyHook() != nullptr)
        TheCalibrationApplyHook()(*this, command - 17000, widget, node);
    return true;
}
