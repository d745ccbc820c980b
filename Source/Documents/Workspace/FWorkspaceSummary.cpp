// Text files that describe many samples without their events: summary files
// (one TEXT segment per line), desk summary files (records delimited by
// "ftp://" lines, optionally preceded by calibration tables) and lists of
// remote data files; and the checks of addresses and names from outside
// that they share.
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/IWorkspaceViews.h"

#include "Platform/Framework/LException.h"
#include "Platform/Framework/LFile.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Data/FCSAndRelated/FCSFileStream.h"
#include "Source/Data/FCSAndRelated/FCSHandleStream.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/HighLevelAppObjects/FErrMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Data/FTP/URemoteFilesService.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr SInt16 kSummaryVersionNotice = 30;
constexpr SInt16 kReadingSummaryTitle = 14;
constexpr SInt32 kLocationLineLimit = 250;
constexpr char kDelimStr[] = "ftp://";
// A group of samples read from a file is blue and bold.
constexpr RGBColor kListGroupColor = {0, 0, 50000};
constexpr SInt16 kListGroupStyle = 1;

const char kText_NoNetwork[] =
    "Remote data files cannot be fetched: this copy of Qyntel has no network access.";
const char kText_BadCalibration[] =
    "The calibration tables at the start of this summary file are malformed; the file was not read.";
const char kText_BadRemoteFolderName[] =
    "The name of the remote folder cannot name a file; the files were not added.";

class HeadlessRemoteFiles : public IRemoteFilesService {
public:
    bool NavView(SStringArray&, SInt16) override { return false; }
    OSErr GetRemoteFiles(SStringArray&, const SString&, FSSpec&) override { return Refuse(); }
    OSErr GetRemoteFilesList(SStringArray&, FSSpec&, const SString&) override { return Refuse(); }

private:
    static OSErr Refuse()
    {
        Notify(kText_NoNetwork);
        return unimpErr;
    }
};

// The whole data fork; empty and false when it cannot be read.
bool ReadWholeFile(FSSpec& spec, std::string& out)
{
    out.clear();
    try {
        LFile file(spec);
        file.OpenDataFork(fsRdPerm);
        Handle h = file.ReadDataFork();
        StHandleBlock block(h);
        out.assign(*h, static_cast<size_t>(GetHandleSize(h)));
        return true;
    } catch (const LException&) {
        return false;
    }
}

bool StartsWithCaseless(std::string_view text, const char* word)
{
    const size_t n = std::strlen(word);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (SString::ToUpper(text[i]) != word[i]) return false;
    return true;
}

// The line at pos (without its end); pos moves past a CR, an LF or a CR-LF.
std::string_view NextLine(std::string_view data, size_t& pos)
{
    const size_t start = pos;
    while (pos < data.size() && data[pos] != '\r' && data[pos] != '\n') ++pos;
    const std::string_view line = data.substr(start, pos - start);
    if (pos < data.size() && data[pos] == '\r') ++pos;
    if (pos < data.size() && data[pos] == '\n') ++pos;
    return line;
}

// The whole text as a number (surrounding blanks allowed).
bool ParseNumber(std::string_view text, double& out)
{
    const std::string s(text);
    const char* begin = s.c_str();
    char* end = nullptr;
    out = std::strtod(begin, &end);
    if (end == begin) return false;
    while (*end == ' ' || *end == '\t') ++end;
    return *end == 0 && std::isfinite(out);
}

std::vector<std::string_view> SplitTabs(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

// A calibration table of a desk summary file: points as (x, 10^y) floats.
struct DeskCalibration {
    std::string parameter;
    std::string name;
    std::vector<float> pairs;
};

// The calibration blocks from pos; pos ends at the first line that does not
// begin with "CALIB" (that line unread). False for a malformed block.
bool ReadCalibrationBlocks(std::string_view data, size_t& pos, std::vector<DeskCalibration>& out)
{
    for (;;) {
        size_t next = pos;
        const std::string_view head = NextLine(data, next);
        if (!StartsWithCaseless(head, "CALIB")) return true;
        const std::vector<std::string_view> fields = SplitTabs(head);
        double n = 0;
        if (fields.size() < 3 || !ParseNumber(fields[2], n) || n < 2 || n != std::floor(n) || n > 1e6)
            return false;
        DeskCalibration table;
        table.parameter.assign(fields[1]);
        if (next >= data.size()) return false;
        table.name.assign(NextLine(data, next));
        for (SInt32 i = 0; i < static_cast<SInt32>(n); ++i) {
            if (next >= data.size()) return false;
            const std::vector<std::string_view> point = SplitTabs(NextLine(data, next));
            double x = 0, y = 0;
            if (point.size() != 2 || !ParseNumber(point[0], x) || !ParseNumber(point[1], y)) return false;
            // Both must fit the stored 32-bit floats.
            if (std::fabs(x) > 1e37 || std::fabs(y) > 37) return false;
            table.pairs.push_back(static_cast<float>(x));
            table.pairs.push_back(static_cast<float>(std::pow(10.0, y)));
        }
        out.push_back(std::move(table));
        pos = next;
    }
}

// The next "ftp://" at or after from that begins a line (follows a CR or an
// LF); npos when none.
size_t FindRecordStart(std::string_view data, size_t from)
{
    for (size_t at = data.find(kDelimStr, from); at != std::string_view::npos; at = data.find(kDelimStr, at + 1))
        if (at > 0 && (data[at - 1] == '\r' || data[at - 1] == '\n')) return at;
    return std::string_view::npos;
}

// The calibration tables of a desk summary, as the lookup-table manager
// numbers them, with the parameter each calibrates.
struct AppliedCalibration {
    SString parameter;   // upper-cased
    SInt32 table;
};

// Gives each parameter of the sample the first table whose parameter name
// equals its own, whatever the case: offset the calibrated value of the
// first point, decades the decades from the first point to the last.
void ApplyCalibrations(FWorkspace* workspace, FSample* sample, const std::vector<AppliedCalibration>& tables)
{
    if (tables.empty()) return;
    for (SInt16 k = 0; k < sample->GetNParms(); ++k) {
        GParameter* parameter = sample->GetParm(k, false);
        if (parameter == nullptr) continue;
        SString name(parameter->Name());
        name.ToUpper();
        for (const AppliedCalibration& c : tables) {
            if (!name.IsEqual(c.parameter)) continue;
            const std::vector<float>* pairs = workspace->GetTableFloats(c.table);
            if (pairs != nullptr && pairs->size() >= 4) {
                const float first = (*pairs)[1];
                const float last = (*pairs)[pairs->size() - 1];
                parameter->SetCalibrationTable(c.table, first,
                                               static_cast<float>(std::log10(last) - std::log10(first)));
            }
            break;
        }
    }
}

// The location of a sample as it is kept and shown: without credentials, and
// at most limit bytes when a limit is given. Credentials go before the cut,
// else a long user name or password would be kept in part.
SString LocationText(const char* text, SInt32 length, SInt32 limit = -1)
{
    SString location;
    location.Assign(text, length);
    StripURLCredentials(location);
    if (limit < 0 || location.Length() <= limit) return location;
    SString cut;
    cut.Assign(location.Data(), limit);
    return cut;
}

// A new group named for a file, blue and bold; its node must exist.
FGroup* NewListGroup(FWorkspace* workspace, const SString& name)
{
    FGroup* group = workspace->GetGroupMgr()->CreateNewGroup(name, workspace);
    AssertMsg_(group != nullptr, "newGroup");
    group->SetColor(kListGroupColor);
    group->SetStyle(kListGroupStyle);
    AssertMsg_(group->GetNode() != nullptr, "groupNode");
    return group;
}

// A reading that ends by an exception keeps the samples made: a new group
// that received some is shown, an empty one goes.
void SettleNewGroupAfterFailure(FWorkspace* workspace, FGroup* group)
{
    if (group == nullptr) return;
    FGroupNode* node = group->GetNode();
    if (group->GetCount() > 0) {
        workspace->GetViews().InsertNode(node, nullptr, true);
        return;
    }
    workspace->GroupDying(group);
    node->Delete();
}

// Deletes the stream's copy of the header store the way stores go.
struct HeaderRelease {
    void operator()(FFCSHeader* header) const { header->DeleteExec(); }
};

// One sample from a TEXT segment: parsed, given a new identity and the
// location, added to the workspace and to group. Parser errors are thrown.
FSample* MakeSampleFromText(FWorkspace* workspace, FGroup* group, const char* text, SInt32 length,
                            const SString& location, EFileLocationT kind,
                            const std::vector<AppliedCalibration>* calibrations)
{
    FCSHandleStream stream(static_cast<FSample*>(nullptr));
    stream.ResetData(const_cast<char*>(text), length);
    stream.ParseTextOnly();
    std::unique_ptr<FFCSHeader, HeaderRelease> header(new FFCSHeader(*stream.GetFCSHeader(false)));
    stream.DeleteFCSHeader();

    SampleInfo info;
    FSample::InitSampleInfo(info);
    stream.GetInfo(info);
    FSampleMgr* manager = workspace->GetSampleMgr();
    info.sampleID = manager->NewSampleID();
    info.url.Assign(location);
    info.locationKind = kind;

    TSArray<GParameter*> parameters;
    std::vector<std::unique_ptr<GParameter>> owned;
    for (SInt16 i = 0; i < info.parameterCount; ++i) {
        owned.push_back(std::make_unique<GParameter>(static_cast<FSample*>(nullptr)));
        parameters.InsertItem(i, owned.back().get());
    }
    stream.GetParms(parameters);
    std::unique_ptr<FSample> sample(kind == kFileLocURL
                                        ? new FSample(&info, workspace, parameters.GetData())
                                        : new FSample(&info, parameters.GetData(), workspace));
    for (auto& p : owned) p.release();
    stream.DecreaseParmCt(0);

    FFCSHeader* store = header.release();
    sample->SetFCSHeader(store);
    if (kind == kFileLocURL) sample->SetURLKeywords();
    workspace->AddFCSHeader(store);
    sample->ReconfigureParameters(sample->WorkspaceIsNew());
    if (calibrations != nullptr) ApplyCalibrations(workspace, sample.get(), *calibrations);

    SString descriptor;
    sample->GetDescriptor(descriptor);
    FSample* made = sample.release();
    FSampleNode* node = new FSampleNode(made, descriptor, workspace);
    manager->Add(made);
    node->SetDefaultGraphCharacteristics();
    made->LoadStainNames(workspace);
    workspace->ApplyAcquisitionCompensation(made);
    group->Add(made->GetSampleID());
    workspace->GetGroupMgr()->NewSampleInWorkspace(made);
    return made;
}

}  // namespace

template <>
IRemoteFilesService& ServiceSlot<IRemoteFilesService>::Default()
{
    static HeadlessRemoteFiles sDefault;
    return sDefault;
}

// ---- summary files ------------------------------------------------------------------------

FGroupNode* FWorkspace::ReadSummaryFile(FSSpec* spec)
{
    std::string bytes;
    if (spec == nullptr || !ReadWholeFile(*spec, bytes)) return nullptr;
    Handle h = NewHandle(static_cast<Size>(bytes.size()));
    ThrowIfMemFail_(h);
    std::memcpy(*h, bytes.data(), bytes.size());
    SStringArray lines(h, '\r');
    DisposeHandle(h);
    SString name;
    name.Assign(spec->name);
    return AddSummaryHandle(lines, name);
}

FGroupNode* FWorkspace::AddSummaryHandle(SStringArray& ioLines, SString groupName)
{
    AssertMsg_(ioLines.GetCount() > 0 && (~*ioLines[0]).StartsWith("SUMMARY_FILE"), "SUMMARY_FILE");
    ioLines.RemoveStrings(true, 0);
    const SString& first = *ioLines[0];
    const SInt32 space = first.Find(' ');
    double version = 0;
    if (space < 0 || !ParseNumber(std::string_view(first.Data() + space + 1,
                                                   static_cast<size_t>(first.Length() - space - 1)),
                                  version) ||
        version != 1) {
        Notify(kSummaryVersionNotice, nullptr);
        return nullptr;
    }

    const bool newGroup = !groupName.IsEmpty();
    FGroup* group = newGroup ? NewListGroup(this, groupName) : GetCurrentGroup();
    AssertMsg_(group != nullptr && group->GetNode() != nullptr, "groupNode");

    try {
        SAnimationCursor cursor(0, 0, 0, kReadingSummaryTitle);
        const SInt32 count = ioLines.GetCount();
        for (SInt32 i = 1; i + 1 < count; i += 2) {
            if (cursor.DoTick(static_cast<float>(i) / count, 2.0f / count)) break;
            const SString location = LocationText(ioLines[i]->Data(), ioLines[i]->Length());
            const SString& text = *ioLines[i + 1];
            MakeSampleFromText(this, group, text.Data(), text.Length(), location, kFileLocURL, nullptr);
        }
    } catch (...) {
        if (newGroup) SettleNewGroupAfterFailure(this, group);
        throw;
    }
    fViews->LayoutGroupChanged();
    return group->GetNode();
}

// ---- desk summary files -------------------------------------------------------------------

FGroupNode* FWorkspace::ReadDeskSummaryFile(FSSpec* spec)
{
    std::string bytes;
    if (spec == nullptr || !ReadWholeFile(*spec, bytes)) return nullptr;
    const std::string_view data(bytes);

    size_t pos = 0;
    const std::string_view firstLine = NextLine(data, pos);
    std::vector<AppliedCalibration> calibrations;
    if (StartsWithCaseless(firstLine, "EXPORT_III")) {
        std::vector<DeskCalibration> tables;
        if (!ReadCalibrationBlocks(data, pos, tables)) {
            Notify(kText_BadCalibration);
            return nullptr;
        }
        for (DeskCalibration& t : tables) {
            Handle h = NewHandle(static_cast<Size>(t.pairs.size() * sizeof(float)));
            ThrowIfMemFail_(h);
            StHandleBlock block(h);
            std::memcpy(*h, t.pairs.data(), t.pairs.size() * sizeof(float));
            SString name;
            name.Assign(t.name.data(), static_cast<SInt32>(t.name.size()));
            const SInt32 index = AddCalibrationTable(name, reinterpret_cast<float**>(h), Biexponential());
            SString parameter;
            parameter.Assign(t.parameter.data(), static_cast<SInt32>(t.parameter.size()));
            parameter.ToUpper();
            calibrations.push_back({parameter, index});
        }
        // The first record starts at the first "ftp://" from here on.
        const size_t at = data.find(kDelimStr, pos);
        pos = at == std::string_view::npos ? data.size() : at;
    }

    SString groupName;
    groupName.Assign(spec->name);
    FGroup* group = NewListGroup(this, groupName);
    try {
        SAnimationCursor cursor(0, 0, 0, kReadingSummaryTitle);
        while (pos < data.size()) {
            // The location line: blanks skipped, ended by CR, LF or NUL.
            while (pos < data.size() && (data[pos] == ' ' || data[pos] == '\t')) ++pos;
            const size_t lineStart = pos;
            while (pos < data.size() && data[pos] != '\r' && data[pos] != '\n' && data[pos] != 0) ++pos;
            const size_t lineLength = pos - lineStart;
            if (pos < data.size()) {
                if (data[pos] == '\r' && pos + 1 < data.size() && data[pos + 1] == '\n') ++pos;
                ++pos;
            }
            const size_t textStart = pos;
            const size_t next = FindRecordStart(data, textStart);
            const size_t textEnd = next == std::string_view::npos ? data.size() : next;
            pos = textEnd;
            SAnimationCursor::AnyTick(false);
            const SString location =
                LocationText(data.data() + lineStart, static_cast<SInt32>(lineLength), kLocationLineLimit);
            MakeSampleFromText(this, group, data.data() + textStart, static_cast<SInt32>(textEnd - textStart),
                               location, kFileLocElectricDesk, &calibrations);
        }
    } catch (...) {
        SettleNewGroupAfterFailure(this, group);
        throw;
    }
    fViews->LayoutGroupChanged();
    return group->GetNode();
}

// ---- remote files -------------------------------------------------------------------------

void FWorkspace::ConvertListFileAndLoad(FSSpec* spec)
{
    std::string bytes;
    if (spec == nullptr || !ReadWholeFile(*spec, bytes)) return;
    SStringArray urls;
    size_t start = 0;
    bool firstLine = true;
    for (size_t i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n') continue;
        if (!firstLine) urls[SStringArray::NextNewElement]->Assign(bytes.data() + start, static_cast<SInt32>(i - start));
        firstLine = false;
        start = i + 1;
    }
    SString name;
    name.Assign(spec->name);
    FSSpec summary{};
    // A summary that could not be made is not added.
    if (RemoteFilesService::Get().GetRemoteFilesList(urls, summary, name) != noErr) return;
    AddFSSpec(false, summary, nullptr);
    AutoComp();
}

void FWorkspace::AddRemoteFiles()
{
    SStringArray list;
    if (!RemoteFilesService::Get().NavView(list, kRemoteBrowseChooseFiles) || list.GetCount() == 0) return;
    // The summary is named after the remote folder: the next-to-last part of
    // its address.
    SString folder(*list[0]);
    StripURLCredentials(folder);
    SString name;
    const SInt32 last = folder.FindReverse('/');
    if (last > 0) {
        const SInt32 before = folder.FindReverse('/', last - 1);
        folder.Substring(name, before + 1, last - before - 1);
    }
    if (!IsSafeFileNameComponent(name)) {
        Notify(kText_BadRemoteFolderName);
        return;
    }
    FSSpec summary{};
    if (RemoteFilesService::Get().GetRemoteFiles(list, name, summary) != noErr) return;
    AddFSSpec(false, summary, nullptr);
    AutoComp();
}

