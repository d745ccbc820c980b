/*
 * Keeps a numbered list of compensation matrix texts for a workspace, with usage and background
 * flags in parallel vectors indexed by ID minus one. The static entries first pick a manager
 * through ManagerFor and then work on that manager's list. Texts enter through Add, which settles
 * name clashes and hands out the next ID; AddIfNotPresent and the binary Read both go through it.
 * Samples hold only the matrix number, so the position of a text in the list must stay stable
 * while samples refer to it.
 */
#include "Source/Data/Sample/FCalcDimMgr.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Utilities/UFailedCheck.h"
#include "Source/Data/Gates/GatePopulationAccess.h"
#include "Source/Data/Sample/FCalcDimMgrText.h"
#include "Source/Data/Platforms/Compensation/UCompensationWindows.h"
#include "Source/Data/Platforms/UPlatformWorkspace.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <unordered_set>

const SString kInputTransformGain1Offset1("InputParameterTransform_Gain1_Offset1");
const SString kInputTransformGain1Offset1BigWidth("InputParameterTransform_Gain1_Offset1_BigWidth");
const char* const kAcquisitionDefinedName = "Acquisition-defined";

namespace {
constexpr SInt16 kSameMatrixNameNotification = 3;
// Before this stream version the texts were stored as handles; up to the
// next the flags were not stored.
constexpr SInt32 kLastHandleTextVersion = 31;
constexpr SInt32 kLastVersionWithoutFlags = 106;
// Relative difference under which a stored value counts as the same.
constexpr double kSameMatrixValueTolerance = 0.001;

// The difference is measured relative to the stored value: with 200 stored, 200.1 matches (0.0005)
// and 200.3 does not (0.0015). A stored zero matches only zero, which also avoids dividing by it.
// The negated comparison makes a NaN count as different.
bool CalcDimSameValues(const std::vector<double>& stored, const std::vector<double>& added)
{
    if (stored.size() != added.size()) return false;
    for (size_t i = 0; i < stored.size(); ++i) {
        const double s = stored[i];
        const double v = added[i];
        if (s == 0.0 ? v != 0.0 : !(std::fabs((s - v) / s) < kSameMatrixValueTolerance)) return false;
    }
    return true;
}

// Weights or an origin present on one side only make the vector sizes differ, so such matrices do
// not match.
bool CalcDimSameContent(const FCalcDimMgrMatrixParts& stored, const FCalcDimMgrMatrixParts& added)
{
    return stored.rows == added.rows && stored.cols == added.cols && CalcDimSameValues(stored.values, added.values) &&
           CalcDimSameValues(stored.weights, added.weights) && CalcDimSameValues(stored.origin, added.origin);
}

std::string CalcDimLowerName(const SString& name)
{
    std::string s(name.Data(), static_cast<size_t>(name.Length()));
    // The cast to unsigned char is needed because tolower is undefined for negative char values
    // other than EOF.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Managers of live workspaces, oldest first.
std::vector<FCalcDimMgr*>& Registry()
{
    static std::vector<FCalcDimMgr*> sRegistry;
    return sRegistry;
}

FCalcDimMgr& ProcessWideManager()
{
    static FCalcDimMgr sManager;
    return sManager;
}

// The first line, up to the first CR.
SString FirstLine(const SString& text)
{
    // The first line serves as the matrix name throughout; a text without a CR is all name.
    const SInt32 cr = text.Find('\r');
    if (cr < 0) return text;
    SString line(text);
    line.Truncate(cr);
    return line;
}
}  // namespace

FCalcDimMgr::FCalcDimMgr(FWorkspace* workspace) : fWorkspace(workspace)
{
    // A manager without a workspace stays out of the registry, so the process-wide one is reached
    // only as the last resort of ManagerFor.
    if (fWorkspace != nullptr) Registry().push_back(this);
}

FCalcDimMgr::~FCalcDimMgr()
{
    auto& registry = Registry();
    // For a manager that was never registered, remove finds nothing and the erase has no effect.
    registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
}

FCalcDimMgr* FCalcDimMgr::ManagerFor(const FSample* sample)
{
    // Touching the registry before the process-wide manager is built makes the registry outlive it
    // at exit, which matters because the manager's destructor uses the registry.
    const auto& registry = Registry();
    FWorkspace* workspace = sample != nullptr ? sample->GetWorkspace() : nullptr;
    if (workspace != nullptr) {
        // Searched from the newest, so the manager made last wins if two serve the same workspace.
        // A workspace with no manager falls through to the process-wide one, not to the newest
        // manager.
        for (auto it = registry.rbegin(); it != registry.rend(); ++it)
            if ((*it)->fWorkspace == workspace) return *it;
    } else if (!registry.empty()) {
        return registry.back();
    }
    return &ProcessWideManager();
}

void FCalcDimMgr::FindByID(SInt32 matrix, SString& text, FSample* sample)
{
    if (matrix < 0) {
        // Emptied first, so a negative number without a sample yields an empty text; for 0 or a
        // number beyond the list GetText leaves the text as it was.
        text.Clear();
        if (sample != nullptr) sample->ConvertKeyCompToQY(text);
        return;
    }
    ManagerFor(sample)->GetText(matrix, text);
}

void FCalcDimMgr::RemoveAllMatrices() { ManagerFor(nullptr)->Clear(); }

void FCalcDimMgr::GetNthName(SInt32 number, SString& name) { ManagerFor(nullptr)->GetName(number, name); }

bool FCalcDimMgr::HasBackgroundInfo(SInt32 matrix) { return ManagerFor(nullptr)->GetBackgroundFlag(matrix); }

void FCalcDimMgr::DoComp(SInt32 id, FPopulationNode* node)
{
    FSample* sample = node != nullptr ? GatePopulationAccess::Get().ParentSample(node) : nullptr;
    if (sample == nullptr) return;
    SString text;
    FindByID(id, text, sample);
    // The text started empty and FindByID does not fill it for an unknown ID, so empty means there
    // is nothing to apply.
    if (text.IsEmpty()) return;
    // The same matrix again is replaced too: its values may have changed.
    sample->AddCompensationParms(id, text, false);
    // Computed results are dropped only if the sample's current compensation is this matrix.
    if (sample->GetCompensatorID() == id) sample->NewCompInvalidate();
}

SInt32 FCalcDimMgr::Add(const SString& text, bool& notified)
{
    if (GetCount() >= kMAXCOMPS) {
        SString message("A workspace holds at most ");
        message.Append(kMAXCOMPS);
        message.Append(" compensation matrices; the matrix \"");
        message.Append(FirstLine(text));
        message.Append("\" was not added.");
        NotifyPlainText(message);
        return 0;
    }
    // The caller's text is left alone; only the stored copy is renamed on a clash.
    SString copy(text);
    const SString original = FirstLine(text);
    SString name(original);
    // The names in use, gathered once: candidates are then checked in
    // constant time (a list of many equal names made adding cubic).
    std::unordered_set<std::string> used;
    used.reserve(fTexts.size());
    for (const SString& existing : fTexts) {
        const SString line = FirstLine(existing);
        used.emplace(static_cast<const char*>(line), static_cast<size_t>(line.Length()));
    }
    // The keys hold the exact bytes of the name, so names differing only in case can coexist here,
    // unlike in EnsureUniqueMatrixName.
    auto inUse = [&used](const SString& candidate) {
        return used.count(std::string(static_cast<const char*>(candidate), static_cast<size_t>(candidate.Length()))) != 0;
    };
    // Since notified belongs to the caller, a run of additions sharing one variable shows the
    // notification at most once.
    while (inUse(name)) {
        if (!notified) {
            Notify(kSameMatrixNameNotification, nullptr);
            notified = true;
        }
        name.IncrementName();
    }
    if (!name.IsEqual(original)) {
        // Only the name is cut out; the CR after it and the matrix body stay in place.
        copy.Delete(0, original.Length());
        copy.Insert(0, static_cast<const char*>(name));
    }
    // The ID is the count plus one, so it must be taken before the text is appended. With 4
    // matrices stored the new one gets 5 and lands at index 4.
    const SInt32 id = NewCalcDimID();
    SetBackgroundInfoFlag(id, text);
    SetUsageFlag(id, true);
    fTexts.push_back(copy);
    PlatformWorkspace::Get().MarkModified(fWorkspace, false);
    return id;
}

SInt32 FCalcDimMgr::AddIfNotPresent(const SString& text)
{
    // Content is compared before anything is added, so a match returns its existing ID even when
    // the list is full. If nothing matches and the list is full, the result is the 0 from Add.
    FCalcDimMgrMatrixParts added;
    if (ParseCalcDimMgrMatrix(text, added)) {
        FCalcDimMgrMatrixParts stored;
        for (size_t i = 0; i < fTexts.size(); ++i)
            if (ParseCalcDimMgrMatrix(fTexts[i], stored) && CalcDimSameContent(stored, added))
                return static_cast<SInt32>(i + 1);
    } else if (const SInt32 id = FindText(text); id != 0) {
        return id;
    }
    bool notified = true;   // a name clash is resolved silently
    return Add(text, notified);
}

SInt32 FCalcDimMgr::EnsureUniqueMatrixName(SString& name) const
{
    // Both sides are lowercased, so "Comp" is taken when "comp" is stored. The result is the
    // number of matrices, not an ID.
    std::unordered_set<std::string> used;
    for (const SString& text : fTexts) used.insert(CalcDimLowerName(FirstLine(text)));
    while (used.count(CalcDimLowerName(name)) != 0) name.IncrementName();
    return GetCount();
}

SInt32 FCalcDimMgr::CreatePromptInfo(SString& name, SStringArray& names) const
{
    names.Clear();
    for (const SString& text : fTexts) {
        const SString line = FirstLine(text);
        // Stored names can repeat, since Replace does not check them, so each name is listed only
        // the first time it occurs.
        bool listed = false;
        for (SInt32 i = 0; i < names.GetCount() && !listed; ++i) listed = names[i]->IsEqual(line);
        if (!listed) names.InsertItemAt(names.GetCount(), line);
    }
    return EnsureUniqueMatrixName(name);
}

bool FCalcDimMgr::IsCompCmd(SInt32 command) { return command >= kFirstCompCommand && command <= kLastCompCommand; }

void FCalcDimMgr::RenumberSampleMatrices(const std::vector<SInt32>& idOf)
{
    FSampleMgr* samples = PlatformWorkspace::Get().Samples(fWorkspace);
    if (samples == nullptr) return;
    for (SInt32 i = 1, n = samples->SampleCount(); i <= n; ++i) {
        FSample* sample = samples->GetSample(i);
        if (sample == nullptr) continue;
        const SInt32 id = sample->GetCompensatorID();
        // Each sample is read and set once, so a new number is not mapped again. With idOf {1, 0,
        // 2}, number 3 becomes 2 and number 2 becomes 0; zero, negative numbers and those beyond
        // idOf are kept.
        if (id > 0 && static_cast<size_t>(id) <= idOf.size()) sample->SetCompensatorID(idOf[static_cast<size_t>(id - 1)]);
    }
}

SInt32 FCalcDimMgr::FindByName(const SString& name) const
{
    for (size_t i = 0; i < fTexts.size(); ++i)
        if (FirstLine(fTexts[i]).IsEqual(name)) return static_cast<SInt32>(i + 1);
    return 0;
}

SInt32 FCalcDimMgr::FindText(const SString& text) const
{
    // Compares whole texts, name included, unlike FindByName, which looks at the first line only.
    for (size_t i = 0; i < fTexts.size(); ++i)
        if (fTexts[i].IsEqual(text)) return static_cast<SInt32>(i + 1);
    return 0;
}

void FCalcDimMgr::Replace(SInt32 id, const SString& text)
{
    // An ID outside the list is ignored. Otherwise the usage flag is kept and the name is stored
    // as given, without the clash handling of Add.
    if (id < 1 || id > GetCount()) return;
    fTexts[static_cast<size_t>(id - 1)] = text;
    SetBackgroundInfoFlag(id, text);
}

bool FCalcDimMgr::GetText(SInt32 id, SString& text) const
{
    if (id < 1 || id > GetCount()) return false;
    text.Assign(fTexts[static_cast<size_t>(id - 1)]);
    return true;
}

void FCalcDimMgr::GetName(SInt32 id, SString& name) const
{
    name.Clear();
    if (id < 0)
        name.Assign(kAcquisitionDefinedName);
    else if (id >= 1 && id <= GetCount())
        name.Assign(FirstLine(fTexts[static_cast<size_t>(id - 1)]));
}

void FCalcDimMgr::Clear()
{
    // Numbering starts again at 1 afterwards; the matrix numbers held by samples are not touched
    // here.
    fTexts.clear();
    fBackgroundInfo.clear();
    fUsage.clear();
    fHideUnused = false;
}

bool FCalcDimMgr::FlagAt(const std::vector<bool>& flags, SInt32 id)
{
    // A flag vector may be shorter than the list of texts, and a missing entry reads as false.
    return id >= 1 && static_cast<size_t>(id) <= flags.size() && flags[static_cast<size_t>(id - 1)];
}

void FCalcDimMgr::SetFlagAt(std::vector<bool>& flags, SInt32 id, bool value)
{
    if (id < 1) return;
    // Setting ID 5 in a vector of two grows it to five, with IDs 3 and 4 false.
    if (flags.size() < static_cast<size_t>(id)) flags.resize(static_cast<size_t>(id), false);
    flags[static_cast<size_t>(id - 1)] = value;
}

bool FCalcDimMgr::GetUsageFlag(SInt32 id) const { return FlagAt(fUsage, id); }

void FCalcDimMgr::SetUsageFlag(SInt32 id, bool used) { SetFlagAt(fUsage, id, used); }

bool FCalcDimMgr::GetBackgroundFlag(SInt32 id) const { return FlagAt(fBackgroundInfo, id); }

void FCalcDimMgr::SetBackgroundInfoFlag(SInt32 id, const SString& text)
{
    // A find position of 0 counts as found, hence the comparison with >= 0.
    SetFlagAt(fBackgroundInfo, id, text.Find(kBackgroundInfoTag) >= 0);
}

void FCalcDimMgr::SetAllUsageFlags()
{
    // Flags are cleared before the samples are asked, so without a sample manager they all end up
    // false. Samples with a zero or negative number mark nothing.
    std::fill(fUsage.begin(), fUsage.end(), false);
    FSampleMgr* samples = PlatformWorkspace::Get().Samples(fWorkspace);
    if (samples == nullptr) return;
    const SInt32 n = samples->SampleCount();
    for (SInt32 i = 1; i <= n; ++i)
        if (FSample* sample = samples->GetSample(i); sample != nullptr && sample->GetCompensatorID() > 0)
            SetUsageFlag(sample->GetCompensatorID(), true);
}

void FCalcDimMgr::Write(SCommonStreamIO& stream)
{
    stream.LogMilestone(SString("CalcDimMgr (compensation matrices)."), SString());
    stream << GetCount();
    stream << static_cast<UInt8>(fHideUnused ? 1 : 0);
    for (SInt32 id = 1; id <= GetCount(); ++id) {
        // The background flag is not written, because Add derives it again from the text on
        // reading.
        stream << fTexts[static_cast<size_t>(id - 1)];
        stream << static_cast<UInt8>(GetUsageFlag(id) ? 1 : 0);
    }
}

void FCalcDimMgr::Read(SCommonStreamIO& stream)
{
    // A stream of unknown version (-1) is of the current one.
    const SInt32 version = stream.GetVersion();
    const bool hasFlags = version < 0 || version > kLastVersionWithoutFlags;
    // Version 31 has handle texts and no flags, 100 has string texts and no flags, and 107 has
    // string texts with flags.
    const bool textsAsHandles = version >= 0 && version <= kLastHandleTextVersion;
    SInt32 count = 0;
    stream >> count;
    // Each matrix takes at least its 4-byte length; no workspace holds more
    // than kMAXCOMPS.
    if (count < 0 || count > kMAXCOMPS || count > (stream.GetLength() - stream.GetMarker()) / 4)
        Throw_(err_BadStreamData);
    UInt8 hide = 0;
    if (hasFlags) stream >> hide;
    fHideUnused = hide != 0;
    // Shared by the whole loop, so a file with many name clashes notifies once.
    bool notified = false;
    for (SInt32 i = 1; i <= count; ++i) {
        SString text;
        if (textsAsHandles) {
            Handle h = nullptr;
            stream.ReadHandle(h);
            // A null handle still adds an empty text, so the matrices after it keep their
            // positions.
            if (h != nullptr) {
                {
                    // Unlocked before the handle goes: the locker's end
                    // writes into it.
                    StHandleLocker lock(h);
                    text.Assign(*h, GetHandleSize(h));
                }
                DisposeHandle(h);
            }
        } else {
            stream >> text;
        }
        // A list already filled by other means is not read into.
        if (GetCount() >= kMAXCOMPS) Throw_(err_BadStreamData);
        // IDs continue after matrices already in the list; they equal the stored positions only if
        // the list was empty before.
        const SInt32 id = Add(text, notified);
        // Streams without flags leave this at 1, so their matrices count as used.
        UInt8 used = 1;
        if (hasFlags) stream >> used;
        SetUsageFlag(id, used != 0);
    }
}

namespace {

class NoCompMatrixCommand final : public ICompMatrixCommand {
public:
    // Touches nothing and reports the command as not applied, which ObeyCompCommand passes on to
    // its caller.
    bool Apply(FWorkspace*, TwistWidget*, SInt32, const SString&, FAnalysisNode*) override { return false; }
};

}  // namespace

template <>
ICompMatrixCommand& ServiceSlot<ICompMatrixCommand>::Default()
{
    static NoCompMatrixCommand sDefault;
    return sDefault;
}

bool FCalcDimMgr::ObeyCompCommand(SInt32 command, TwistWidget* widget, FAnalysisNode* node)
{
    // Command 16005 gives ID 5. The range test comes before GetText in the condition, so an ID
    // from a foreign command is not looked up.
    const SInt32 id = command - (kFirstCompCommand - 1);
    SString text;
    if (widget == nullptr || !IsCompCmd(command) || !GetText(id, text)) return false;
    return CompMatrixCommand::Get().Apply(fWorkspace, widget, id, text, node);
}
