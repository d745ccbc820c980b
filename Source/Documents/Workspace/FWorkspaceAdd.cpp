// Adding samples: the file chooser, the walk through folders (each folder that
// yields samples becomes a group), one data file becoming a sample, and
// samples copied from another workspace.
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/IWorkspaceViews.h"

#include "Platform/Toolbox/DateTimeUtils.h"
#include "Platform/Toolbox/TextUtils.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Utilities/QYObjectChooser.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Data/FCSAndRelated/FCSFileStream.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/HighLevelAppObjects/FErrMgr.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Platforms/DerivedParameters/DerivedParameterManager.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "SClass/FunctionLibraries/SFileNotices.h"
#include "Source/Documents/Workspace/WorkspaceCommandTable.h"

#include <sys/stat.h>

#include <string>
#include <vector>

// When the last "no data files in this directory" notice was shown (ticks),
// across all workspaces.
UInt32 gLastErrorNotified = 0;

namespace {

constexpr SInt16 kNotLegalFCSNotice = 22;
constexpr SInt16 kEmptyFolderNotice = 45;
constexpr SInt16 kOldExportFormatNotice = 101;
// Ten seconds between two empty-folder notices.
constexpr UInt32 kEmptyFolderNoticeTicks = 600;
// A folder's group is blue and bold.
constexpr RGBColor kFolderGroupColor = {0, 0, 50000};
constexpr SInt16 kFolderGroupStyle = 1;
// Progress while a folder is examined: title 8 "Examining files in directory".
constexpr SInt16 kExamineCursorFirst = 128;
constexpr SInt16 kExamineCursorCount = 95;
constexpr SInt16 kExamineCursorStep = 10;
constexpr SInt16 kExamineTitle = 8;

const char kAddSamplesTitle[] = "Add Samples";
const char kAddSamplesMessage[] =
    "Select one or more data files, or a folder (all data files within the folder will be added).";

// What a folder's item is to the walk. A link to a folder is not walked, so a
// link back up cannot make the walk endless.
enum class FolderItemKind { kFile, kFolder, kLinkToFolder };

// Sorts one folder item by what lies at the path itself, not behind it: lstat reports a link as a
// link, and only then does stat follow it. A link to a data file, or a dangling link, counts as a
// file.
FolderItemKind KindOfFolderItem(const std::string& path)
{
    struct stat st {};
    // An item that cannot be examined still goes on as a file, so AddFile decides what becomes of
    // it and the walk does not stop here.
    if (::lstat(path.c_str(), &st) != 0) return FolderItemKind::kFile;
    if (S_ISDIR(st.st_mode)) return FolderItemKind::kFolder;
    if (!S_ISLNK(st.st_mode)) return FolderItemKind::kFile;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? FolderItemKind::kLinkToFolder
                                                                  : FolderItemKind::kFile;
}

// Any folder, links followed (an item the person chose).
bool IsAnyFolder(const std::string& path)
{
    struct stat st {};
    // Unlike KindOfFolderItem, stat follows links, so a link to a folder that was picked directly
    // is walked, while the same link met inside a folder is passed over.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// ---- choosing -----------------------------------------------------------------------------------

bool FWorkspace::AskToChooseFiles(std::vector<FSSpec>& out, bool& recurse)
{
    out.clear();
    // A chosen folder is walked to its full depth; the caller gets this answer only through the
    // out parameter.
    recurse = true;
    QYObjectChooser chooser;
    chooser.GetDialogOptions()->allowMultipleFiles = true;
    if (!chooser.AskChooseFileOrFolder(SString("Qyntel"), SString(kAddSamplesTitle), SString(kAddSamplesMessage)))
        return false;
    const SInt32 n = chooser.GetNumberOfFiles();
    out.reserve(static_cast<size_t>(n));
    // The chooser numbers its files from 1, so the loop runs to n inclusive; three files are read
    // as 1, 2 and 3.
    for (SInt32 i = 1; i <= n; ++i) {
        FSSpec item{};
        chooser.GetFileSpec(i, item);
        out.push_back(item);
    }
    return true;
}

bool FWorkspace::AskToChooseFolder(FSSpec& out)
{
    LFileChooser chooser;
    return chooser.AskChooseFolder(out);
}

void FWorkspace::AddSamples(bool toCurrentGroup)
{
    // A null target means no criteria test in AddFile. With a target, a data file whose sample
    // does not match that group's criteria is dropped again. Without a group widget there is no
    // pane group to ask for.
    FGroup* target = toCurrentGroup && fGroupWidget != nullptr ? fViews->GroupsPaneGroup() : nullptr;
    std::vector<FSSpec> chosen;
    bool recurse = true;
    if (AskToChooseFiles(chosen, recurse))
        for (FSSpec& item : chosen) AddFSSpec(recurse, item, target);
    AutoComp();
}

// The folder variant takes the depth from its caller and passes no target group, so samples are
// not filtered by criteria. Cancelling the dialog leaves the workspace untouched.
void FWorkspace::AddSampleFolder(bool recurse)
{
    FSSpec folder{};
    if (!AskToChooseFolder(folder)) return;
    AddFSSpec(recurse, folder, nullptr);
    AutoComp();
}

// ---- adding ---------------------------------------------------------------------------------------

FSample* FWorkspace::AddFSSpec(bool recurse, FSSpec& spec, FGroup* group)
{
    const std::string path = FSSpecPath(spec);
    if (path.empty() || !FSpExists(&spec)) return nullptr;
    FSample* sample = nullptr;
    if (IsAnyFolder(path)) {
        // The panes take their new size once, after the whole folder.
        const auto deferred = fViews->DeferImageSizes();
        // The outermost folder gets an empty prefix, so its group bears the plain folder name.
        if (!ProcessFolder(spec, recurse, group, SString())) {
            const UInt32 now = TickCount();
            // The tick count starts near 0 with the process, so 0 cannot mean "never".
            static bool sEmptyFolderNotified = false;
            // The first notice of the process is shown whatever the clock says; later ones need
            // more than 600 ticks since the last. Shown at tick 1000, it stays silent at 1600 and
            // appears again at 1601. The unsigned subtraction gives the right distance even when
            // the tick count has wrapped past its maximum.
            if (!sEmptyFolderNotified || now - gLastErrorNotified > kEmptyFolderNoticeTicks) {
                sEmptyFolderNotified = true;
                gLastErrorNotified = now;
                Notify(kEmptyFolderNotice, nullptr);
            }
            return nullptr;
        }
        // A sub-folder's group became current during the walk while later
        // files of the outer folder were still added to the pane: show the
        // current group's samples only.
        if (FGroup* current = GetCurrentGroup(); current != nullptr && fGroupWidget != nullptr)
            SetGroup(current->GetID(), true);
        else
            fViews->LayoutGroupChanged();
    } else {
        const UInt8 code = AddFile(spec, sample, group);
        // Only this code leads to a notice here. For a refused file AddFile has shown its own
        // text, and a sample failing the criteria is dropped without a word.
        if (code == kAddFileNothingAdded) {
            NotifyFileNotAdded(spec);
            return sample;
        }
        // A file read as a list has done its own inserting and group switching in AddFile, and
        // there is no single sample to return, so the caller gets null although something may have
        // been added.
        if (code != kAddFileSampleAdded) return nullptr;
        FGroup* current = fViews->GroupsPaneGroup();
        // The new sample joins the group shown in the pane, so that it appears where the person is
        // looking. The all-samples group and live groups are left out and get no explicit Add
        // here.
        if (current != nullptr && current->GetID() != kAllSamplesGroupID && sample != nullptr && !current->IsLive()) {
            current->Add(sample->GetSampleID());
            fGroupMgr->ReAddAllGroupAnalyses(sample, nullptr);
        }
        fViews->LayoutGroupChanged();
    }
    fViews->RefreshGroupsPane();
    fViews->AdjustSamplesPane();
    Refresh();
    SetModified(true);
    return sample;
}

// Returns whether anything usable was found in this folder or, with recurse, below it. Files are
// offered to AddFile one by one, and the group is made only when the first sample arrives, so a
// folder holding nothing but sub-folders gets no group of its own.
bool FWorkspace::ProcessFolder(const FSSpec& folder, bool recurse, FGroup* group, const SString& prefix)
{
    std::vector<FSSpec> items;
    // A folder that cannot be listed answers like an empty one; inside a walk the outer folder
    // simply goes on with its next item.
    if (FSpGetFolderItems(&folder, items) != noErr) return false;
    const SString name = ::FileDisplayName(folder);
    // Children are told only their direct parent's name, not the whole path. For folders A, B in A
    // and C in B, the groups are named "A", "A:B" and "B:C".
    SString childPrefix(name);
    childPrefix.Append(":");
    bool found = false;
    FGroup* folderGroup = nullptr;
    const float n = items.empty() ? 1.0f : static_cast<float>(items.size());
    SAnimationCursor cursor(kExamineCursorFirst, kExamineCursorCount, kExamineCursorStep, kExamineTitle, false);
    for (size_t i = 0; i < items.size(); ++i) {
        // The first argument is the share already done and the second the share of this item: the
        // fourth of eight items ticks with 0.375 and 0.125. A true answer ends this folder's loop,
        // and what was added so far stays.
        if (cursor.DoTick(static_cast<float>(i) / n, 1.0f / n)) break;
        FSSpec& item = items[i];
        const FolderItemKind kind = KindOfFolderItem(FSSpecPath(item));
        if (kind == FolderItemKind::kFolder) {
            // The recurse test comes first, so without it a sub-folder is neither opened nor
            // counted as found.
            if (recurse && ProcessFolder(item, recurse, group, childPrefix)) found = true;
            continue;
        }
        // A link to a folder is neither walked nor read as a file.
        if (kind == FolderItemKind::kLinkToFolder) continue;
        FSample* sample = nullptr;
        const UInt8 code = AddFile(item, sample, group);
        // A refused file, one read as a list and one failing the criteria all count as found; this
        // keeps the empty-folder notice away from a folder that did hold something recognised.
        if (code != kAddFileNothingAdded) found = true;
        if (code != kAddFileSampleAdded || sample == nullptr) continue;
        bool madeNow = false;
        if (folderGroup == nullptr) {
            // The name must be unused among the groups, so it is incremented until FindByName
            // finds none. Adding the same folder twice therefore makes a second group and does not
            // mix its samples into the first.
            SString groupName(prefix);
            groupName.Append(name);
            while (fGroupMgr->FindByName(groupName) != nullptr) groupName.IncrementName();
            folderGroup = fGroupMgr->CreateNewGroup(groupName, this);
            AssertMsg_(folderGroup != nullptr, "newGroup");
            folderGroup->SetColor(kFolderGroupColor);
            folderGroup->SetStyle(kFolderGroupStyle);
            FGroupNode* node = folderGroup->GetNode();
            AssertMsg_(node != nullptr, "groupNode");
            fViews->InsertNode(node, nullptr, true);
            madeNow = true;
        }
        // The sample is added before the group is made current below, so the group already has a
        // member when it is first shown.
        folderGroup->Add(sample->GetSampleID());
        // Done once per folder, on its first sample; later samples join without switching the
        // current group again.
        if (madeNow) {
            SetGroup(folderGroup->GetID(), true);
            SetModified(true);
        }
    }
    return found;
}

void FWorkspace::ApplyAcquisitionCompensation(FSample* sample)
{
    if (sample == nullptr) return;
    if (sample->HasKeywordDefinedCompMatrix(nullptr, nullptr)) SetKeywordCompensation(true);
    // Also without a matrix it can apply: the sample tells of one it cannot.
    sample->ApplyKeywordCompensation(false);
}

SString FWorkspace::FileDisplayName(const FSSpec& spec) { return ::FileDisplayName(spec); }

void FWorkspace::NotifyAboutFile(SInt16 inNotice, const SString& inFileName, const SString& inReason)
{
    ::NotifyAboutFile(inNotice, inFileName, inReason);
}

// Tells the reason that the last AddFile call left in fNotAddedReason, so it must run before
// another file is tried. It stays silent when AddFile has already shown a notice of its own. The
// folder walk does not call it, which spares the person one notice per foreign file.
void FWorkspace::NotifyFileNotAdded(const FSSpec& spec)
{
    if (fNotAddedTold) return;
    NotifyAboutFile(kNotLegalFCSNotice, ::FileDisplayName(spec), fNotAddedReason);
}

// Turns a file kind that cannot be added into words for the notice. The kind is looked at first;
// only for the remaining kinds is the size asked, so an empty file is told apart from one with
// foreign contents.
SString FWorkspace::ReasonNotADataFile(const FSSpec& spec, SInt16 inKind)
{
    switch (inKind) {
    case kQyFileWorkspace: return SString("it is a workspace; open it instead of adding it");
    case kQyFileXML: return SString("it is an XML document; a workspace in XML is opened, not added");
    case kQyFileCSData: return SString("it is in an old export format");
    default: break;
    }
    struct stat st {};
    if (::stat(FSSpecPath(spec).c_str(), &st) == 0 && st.st_size == 0) return SString("the file is empty");
    return SString("it does not begin with \"FCS\" and is no other kind of file that Qyntel reads");
}

// Decides by the file's kind what becomes of it and answers with a code. The sample parameter is
// set only together with kAddFileSampleAdded; on every other way out, an exception included, it
// stays null. For kAddFileNothingAdded the reason is left in fNotAddedReason, or fNotAddedTold
// says that the person already knows.
UInt8 FWorkspace::AddFile(FSSpec& spec, FSample*& sample, FGroup* group)
{
    sample = nullptr;
    // Both fields are reset for each file, so a reason from an earlier file cannot turn up in the
    // notice for this one.
    fNotAddedReason.Clear();
    fNotAddedTold = false;
    const SInt16 kind = FCSFileStream::GetQyntelFileType(spec);
    switch (kind) {
    case kQyFileTooLarge:
    case kQyFileUnreadable: {
        // The file name is the person's text: shown as it is, never read
        // for the dialog's markers.
        SString notice("Qyntel cannot open the file \"");
        notice.Append(::FileDisplayName(spec));
        notice.Append(kind == kQyFileTooLarge ? "\" (it is bigger than 2 GBytes in length)."
                                              : "\" (probably because the permissions are improper).");
        NotifyPlainText(notice);
        return kAddFileRefused;
    }
    case kQyFileCSData:
        NotifyAboutFile(kOldExportFormatNotice, ::FileDisplayName(spec), SString());
        fNotAddedTold = true;
        return kAddFileNothingAdded;
    case kQyFileExport:
    case kQyFileSummary: {
        FGroupNode* node = kind == kQyFileExport ? ReadDeskSummaryFile(&spec) : ReadSummaryFile(&spec);
        if (node == nullptr) {
            fNotAddedReason.Assign("no group could be read from this summary file");
            return kAddFileNothingAdded;
        }
        // A node that already has a parent is in the tree and is not inserted a second time.
        if (node->Parent(0) == nullptr) fViews->InsertNode(node, nullptr, true);
        SetGroup(node->GetGroupID(), true);
        SetModified(true);
        return kAddFileReadAsList;
    }
    case kQyFileURLList:
        ConvertListFileAndLoad(&spec);
        return kAddFileReadAsList;
    case kQyFileData:
        break;
    default:
        fNotAddedReason = ReasonNotADataFile(spec, kind);
        return kAddFileNothingAdded;
    }
    SString title;
    // The check supplies the title that later names the node, and it is handed fNotAddedReason to
    // explain a failure. It comes before any sample is made, so there is nothing to clean up here.
    if (!FCSFileStream::CheckFCSFile(spec, title, &fNotAddedReason)) return kAddFileNothingAdded;
    auto* made = new FSample(spec, this);
    // Declared outside the try so that the handler can tell whether the node, and with it the
    // sample, has to be discarded.
    FSampleNode* node = nullptr;
    try {
        // A failed load leaves a sample without events; the sample reports why.
        made->Reload(false);
        // A TEXT that describes no parameter the reader could take leaves
        // nothing to show: the file is not added.
        if (made->GetNParms() <= 0) {
            made->DeleteExec();
            fNotAddedReason.Assign("its TEXT segment describes no parameter that Qyntel can read");
            return kAddFileNothingAdded;
        }
        made->LoadStainNames(this);
        // Tested only after the file is loaded and the stain names are set, and before a node
        // exists, so a mismatch has just the sample itself to delete.
        if (group != nullptr && !group->SampleMatchesCriteria(made, false)) {
            made->DeleteExec();
            return kAddFileFailedCriteria;
        }
        // Slashes are replaced in the title before it names the node: "CD4/CD8" becomes "CD4-CD8".
        title.Replace('/', '-');
        title.Trim();
        node = new FSampleNode(made, title, this);
        node->SetDefaultGraphCharacteristics();
        node->ExtractComment();
        ApplyAcquisitionCompensation(made);
    } catch (...) {
        // Not the workspace's yet: what was made for the file goes with the
        // failure (the node takes its sample with it).
        if (node != nullptr)
            FAnalysisNode::DiscardDetached(node);
        else
            made->DeleteExec();
        throw;
    }
    // From here on the sample is handed to the caller and the manager; the handler above no longer
    // covers it.
    sample = made;
    fSampleMgr->Add(made);
    GenericPreferences* prefs = PrefObj(WorkspacePreferences());
    if (prefs != nullptr && prefs->GetPreferenceSource(DV_AddQCParameter)->DV_AddQCParameter) {
        SStringArray none;
        DerivedParameterManager(*made).AddQCParm(none);
    }
    // The groups hear of the sample last, when its node, compensation and any QC parameter are in
    // place.
    fGroupMgr->NewSampleInWorkspace(made);
    SetModified(true);
    return kAddFileSampleAdded;
}

// ---- samples of another workspace ---------------------------------------------------------------

FSampleNode* FWorkspace::AddCopyOfSample(FSample* source)
{
    if (source == nullptr) return nullptr;
    // A remote sample has no local file to add again, so its URL and header are collected in
    // fDropSummary and null is returned; FinishDragReceipt does the adding.
    if (source->GetFileLocator() == kFileLocURL) {
        // Remote samples arrive as lines of a summary, added in one go when
        // the drop is over.
        if (fDropSummary.GetCount() == 0) fDropSummary[SStringArray::NextNewElement]->Assign("SUMMARY_FILE 1");
        SString url;
        source->GetSampleURL(url);
        fDropSummary[SStringArray::NextNewElement]->Assign(url);
        SString header;
        if (FFCSHeader* h = source->GetFCSHeader()) h->GetHeader(header);
        // Appended even when the sample has no header, so that the lines stay in pairs.
        fDropSummary[SStringArray::NextNewElement]->Assign(header);
        return nullptr;
    }
    FSSpec file = source->GetFSSpec();
    FSample* added = AddFSSpec(false, file, nullptr);
    if (added == nullptr) return nullptr;
    // The file on disk was read afresh, so the source's keyword values are laid over it; values
    // changed in the other workspace come along this way. The index starts at 1.
    if (FFCSHeader* h = source->GetFCSHeader()) {
        const SInt32 n = h->GetCount();
        for (SInt32 i = 1; i <= n; ++i) {
            SString key;
            SString value;
            h->GetKeywordValueByIndex(i, key, value);
            added->SetKeywordValue(key, value, false, false);
        }
    }
    // A compensation ID is not carried over as a number: the matrix text is looked up for the
    // source, entered in this workspace's manager and applied under the ID that it gives back.
    // Without a manager the ID is 0 and nothing is applied.
    if (source->GetCompensatorID() > 0) {
        SString text;
        FCalcDimMgr::FindByID(source->GetCompensatorID(), text, source);
        if (!text.IsEmpty()) {
            const SInt32 matrix = fCalcDimMgr != nullptr ? fCalcDimMgr->AddIfNotPresent(text) : 0;
            if (matrix > 0) FCalcDimMgr::DoComp(matrix, added->GetNode());
        }
    }
    return added->GetNode();
}

// To be called once after the last AddCopyOfSample of a drop; without remote samples it does
// nothing.
void FWorkspace::FinishDragReceipt()
{
    if (fDropSummary.GetCount() == 0) return;
    // The lines are copied and the member is emptied before they are processed, so the next drop
    // starts with a fresh marker line even if adding these fails.
    SStringArray lines;
    for (SInt32 i = 0; i < fDropSummary.GetCount(); ++i) lines[SStringArray::NextNewElement]->Assign(*fDropSummary[i]);
    fDropSummary.Clear();
    AddSummaryHandle(lines, SString());
}

// ---- the commands adding samples ------------------------------------------------------------------

void RegisterWorkspaceAddCommands(WorkspaceCommandTable& table)
{
    using Status = WorkspaceCommandStatus;
    using Call = WorkspaceCommandCall;
    // Shared by the commands that need a target to be enabled.
    constexpr WorkspaceStatusRule withTarget = [](Status& c) { return c.Enable(c.HasTarget()); };
    // The option state becomes toCurrentGroup, so with option the pane's group filters the chosen
    // files by its criteria.
    table.Add('AddF', withTarget, [](Call& c) {
        c.workspace.AddSamples(c.option);
        return true;
    });
    table.Add('AddU', withTarget, [](Call& c) {
        c.workspace.AddRemoteFiles();
        return true;
    });
    // The same action with the group always used, hence enabled by a group selection and not by a
    // target.
    table.Add('AddG', [](Status& c) { return c.Enable(c.s.groupSelection); }, [](Call& c) {
        c.workspace.AddSamples(true);
        return true;
    });
    table.Add({'AddD', 'AddX'}, [](Status& c) { return c.OffUnless(c.HasTarget()); }, nullptr);
}
