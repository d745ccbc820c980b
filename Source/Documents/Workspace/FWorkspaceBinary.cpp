// The binary workspace file: the workspace's own section, the whole file
// around it, reading with the gates of older formats, and the in-use mark.
#include "Source/Documents/Workspace/FWorkspace.h"

#include "Platform/Framework/LException.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/Toolbox/DateTimeUtils.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Platform/Toolbox/TextUtils.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Strings/SStringFormat.h"
#include "SClass/Strings/SXMLDamage.h"
#include "SClass/Utilities/SAnimationCursor.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/Data/Parameters/CalibrationStandard.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskApplicationService.h"
#include "Source/Data/Utilities/FFileStream.h"
#include "Source/Documents/Workspace/IWorkspaceViews.h"
#include "Source/Analysis/Workspace/Nodes/UGraphWindowService.h"
#include "Source/Documents/Workspace/VavArer.h"
#include "Source/Documents/Workspace/UWorkspaceQuestions.h"
#include "Source/Documents/Workspace/WorkspaceFileHeader.h"
#include "Source/Documents/Workspace/WorkspaceReferenceCheck.h"
#include "Source/Documents/Workspace/WorkspaceStore.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <utility>

namespace {

// The notebook's window controller: the workspace's, else the one
// registered with the notebook.
INotebookView* NotebookWindow(const IWorkspaceViews& views, VavArer* notebook)
{
    // Either source may be missing, so the result can be null. Both callers test for that: writing
    // then stores zero bounds, and reading drops the stored ones.
    if (INotebookView* view = views.NotebookView()) return view;
    return notebook != nullptr ? notebook->GetView() : nullptr;
}
constexpr SInt16 kReadingWorkspaceTitle = 11;        // "Reading Workspace"
constexpr SInt32 kWorkspacesReadUsageCounter = 4;
// Usage counter of the oldest binary format read in the usage period.
constexpr SInt32 kLowestVersionReadUsageCounter = 73;
constexpr SInt16 kTooNewNotification = 60;
constexpr SInt16 kLayoutsUnreadableNotification = 189;
constexpr SInt16 kCorruptWorkspaceNotification = 76;
constexpr SInt16 kNoWritePermissionNotification = 27;
constexpr SInt16 kIncompleteFileConfirmation = 40;
constexpr SInt16 kPartlyReadNotification = 214;
constexpr SInt16 kChangedSinceSavedNotification = 215;
// Version 21 is refused with the same notice as 20 and below but ends in another error code, so it
// is tested apart from the "too old" limit.
constexpr SInt32 kUnreadableVersion21 = 21;
constexpr SInt32 kLastVersionTooOld = 20;

// Format versions after which a part of the workspace section is stored.
constexpr SInt32 kKeywordListStreamForm = 80;
// Each of these gates is tested with "greater than", so the constant is the last version without
// the part. With 39 for the lookup tables, a version 39 file has none and a version 40 file is the
// first from which they are read.
constexpr SInt32 kStainListStreamForm = 36;
constexpr SInt32 kLookupTablesStored = 39;
constexpr SInt32 kKeywordCompensationStored = 64;
constexpr SInt32 kNotebookStored = 75;
constexpr SInt32 kSortCriteriaStored = 90;
constexpr SInt32 kPreferencesStored = 98;
constexpr SInt32 kLastConsistencyCheckForced = 109;
constexpr SInt32 kVersionListStored = 101;
// Gates of the header.
constexpr SInt32 kCreationDateStored = 95;
// The header gates work the same way: a mark found in a version 104 header is ignored, one in
// version 105 counts.
constexpr SInt32 kInUseMarkStored = 104;
constexpr SInt32 kFileLengthStored = 58;

constexpr SInt32 kOldStainItemSize = 32;   // a counted name of at most 31 characters

void Milestone(SCommonStreamIO& stream, const char* label) { stream.LogMilestone(SString(label), SString()); }

SInt32 WorkspaceBytesLeft(LStream& stream) { return stream.GetLength() - stream.GetMarker(); }

// A length-prefixed block (the stream checks the length against its data);
// the caller owns the handle, never null.
Handle ReadBlockHandle(LStream& stream)
{
    // ReadHandle may leave the handle null. An empty handle takes its place, so callers can ask
    // for its size and go through zero bytes without a test of their own.
    Handle h = nullptr;
    stream.ReadHandle(h);
    if (h == nullptr) h = NewHandle(0);
    ThrowIfMemFail_(h);
    return h;
}

bool RectTouches(const Rect& a, const Rect& b)
{
    // The first rectangle must have an area, so an all-zero or inverted one touches nothing. The
    // comparisons are strict: a rectangle from 0 to 100 does not touch one that begins at 100.
    return a.left < a.right && a.top < a.bottom && a.left < b.right && b.left < a.right && a.top < b.bottom &&
           b.top < a.bottom;
}

// A read failure with its code.
struct ReadFailure {
    // A type of its own lets ReadWorkspace tell a deliberate refusal from an unexpected exception,
    // which alone leads to the "corrupt workspace" notice.
    SInt16 code;
};
}  // namespace

// ---- the workspace section ----

void FWorkspace::ReplaceKeywordList(FKeywordList* list)
{
    // The workspace owns its list. The old one is deleted before the new one is stored, so
    // pointers to it end here and the list passed in must not be the one already held.
    delete fKeywordList;
    fKeywordList = list;
}

// Gives the stream pointers to this object's two dictionaries, or takes them away again. Both are
// emptied either way, so no entries carry over from one file to the next. Without a stream
// argument the workspace's own file stream is used. Each call with true needs a later call with
// false, or the stream keeps pointing into this object.
void WorkspaceStore::AssignStreamCompressions(bool assign, SCommonStreamIO* stream)
{
    SCommonStreamIO* target = stream != nullptr ? stream : fWs.GetFileStream();
    fGSDictionary.Clear();
    fBGDictionary.Clear();
    if (target == nullptr) return;
    target->SetGSCompression(assign ? &fGSDictionary : nullptr);
    target->SetBGCompression(assign ? &fBGDictionary : nullptr);
}

void WorkspaceStore::UpdateVersionList()
{
    const SString version = GetAppVersionString();
    const SInt32 n = fVersionList.Length(), v = version.Length();
    // Only the tail of the list is compared, so saving repeatedly with one application version
    // adds it once. "Pre 8.5" saved by version 9.0 becomes "Pre 8.5; 9.0" and stays so at the next
    // save by 9.0.
    if (n >= v && std::equal(version.Data(), version.Data() + v, fVersionList.Data() + (n - v))) return;
    fVersionList.Append("; ");
    fVersionList.Append(version);
}

// Writes each part without a gate, in the order in which ReadWorkspaceSection takes them at the
// current version. The reader finds a part only by having consumed the ones before it, so a change
// here needs the same change there, behind a new version gate.
void WorkspaceStore::Write(SCommonStreamIO* stream)
{
    SCommonStreamIO* target = stream != nullptr ? stream : fWs.GetFileStream();
    ThrowIfNil_(target);
    SCommonStreamIO& s = *target;

    Milestone(s, "Workspace keywordlist.");
    // Without samples the keywords are dropped, in the open workspace as well as in the file. The
    // replacement also ensures that the list streamed next is not null.
    if (fWs.GetSampleMgr() == nullptr || fWs.GetSampleMgr()->SampleCount() == 0 || fWs.KeywordListOrNull() == nullptr)
        fWs.ReplaceKeywordList(new FKeywordList);
    fWs.KeywordListOrNull()->StreamTo(s);

    Milestone(s, "Workspace stain channel list.");
    fWs.GetStainChannelList().StreamTo(s);

    Milestone(s, "Workspace column manager.");
    fWs.GetViews().WriteColumns(s);

    // The count is stored in 16 signed bits and the reader refuses negative ones, so it is capped:
    // of 40000 entries the first 32767 are written.
    const SInt32 realiases = std::min<SInt32>(fWs.GetRealiases().GetCount(), 0x7FFF);
    s << static_cast<SInt16>(realiases);
    for (SInt32 i = 0; i < realiases; ++i) fWs.GetRealiases()[i].PutSelf(&s);

    Milestone(s, "Workspace Calibration Tables.");
    fWs.WriteCalibrationTables(s);

    s << static_cast<UInt8>(fWs.GetKeywordCompensation() ? 1 : 0);

    // These values are written even without a window, as zeros, because the reader expects them in
    // front of the notebook in any case.
    Rect bounds{0, 0, 0, 0};
    SInt32 paneSize = 0;
    INotebookView* view = NotebookWindow(fWs.GetViews(), fWs.GetVavArer());
    if (view != nullptr) view->GetWindowInfo(bounds, paneSize);
    s << bounds.top << bounds.left << bounds.bottom << bounds.right << paneSize;
    if (fWs.GetVavArer() != nullptr) {
        fWs.GetVavArer()->StreamTo(s);
    } else {
        // An empty notebook holds the place of a missing one. Leaving it out would make the reader
        // take the sort criteria for notebook data.
        VavArer empty;
        empty.StreamTo(s);
    }

    // The two 16-bit fields of each criterion are stored big-endian.
    TSArray<SVColumn> criteria(fWs.SortCriteria());
    // The bytes are swapped in the local array, so that the workspace's own criteria stay in host
    // order and usable after the save.
    for (SInt32 i = 0; i < criteria.GetCount(); ++i) SwapSVColumnHostToBig(&criteria[i]);
    criteria.StreamTo(s);

    fWs.GetViews().WriteAutoCompensation(s);

    Milestone(s, "Workspace Preferences.");
    SString preferences;
    // With no preferences an empty string is still written, which keeps the version list where the
    // reader looks for it.
    if (fWs.WorkspacePreferences() != nullptr) fWs.WorkspacePreferences()->StorePreferences(preferences, false);
    s << preferences;

    Milestone(s, "Workspace version list.");
    // Must come before the list is streamed, so that the file names the version that is saving it.
    UpdateVersionList();
    s << fVersionList;
}

void WorkspaceStore::Read()
{
    ThrowIfNil_(fWs.GetFileStream());
    ReadWorkspaceSection(*fWs.GetFileStream(), false);
}

// Reads the parts in the order of Write, skipping those that the format version did not have yet.
// A snapshot is taken to be in the current format whatever the file's version is. It also keeps
// sort criteria without a value type and does not force the consistency check.
void WorkspaceStore::ReadWorkspaceSection(SCommonStreamIO& s, bool snapshot)
{
    const SInt32 version = snapshot ? kCurrentWorkspaceVersion : fWs.GetFileVersion();

    if (version > kKeywordListStreamForm) {
        fWs.ReplaceKeywordList(new FKeywordList(static_cast<LStream&>(s)));
    } else {
        // The old form is two blocks, first the text of the keywords and then the table of
        // offsets. They must be read in this order.
        StHandleBlock text(ReadBlockHandle(s));
        StHandleBlock stored(ReadBlockHandle(s));
        // The table holds big-endian offsets; an empty one stands for one 0.
        const Size count = std::max<Size>(GetHandleSize(stored) / 4, 1);
        StHandleBlock offsets(NewHandle(count * 4));
        ThrowIfMemFail_(static_cast<Handle>(offsets));
        // The raw pointers are taken after the last allocation above, as the block behind a handle
        // may move when memory is allocated.
        auto* host = reinterpret_cast<UInt32*>(*static_cast<Handle>(offsets));
        const auto* big = reinterpret_cast<const unsigned char*>(*static_cast<Handle>(stored));
        // Converts whole entries only. A table of 10 bytes gives 2 offsets and its last 2 bytes
        // are ignored; an empty one gives a count of 1, fails the size test and stores a single 0.
        for (Size i = 0; i < count; ++i)
            host[i] = GetHandleSize(stored) >= 4 * (i + 1) ? BigEndianBytes::Get32(big + 4 * i) : 0;
        fWs.ReplaceKeywordList(new FKeywordList(static_cast<char**>(static_cast<Handle>(text)),
                                                reinterpret_cast<UInt32**>(static_cast<Handle>(offsets))));
    }

    // Emptied first because the old form below adds its names one at a time to whatever the list
    // holds.
    fWs.GetStainChannelList().Clear();
    if (version > kStainListStreamForm) {
        if (!fWs.GetStainChannelList().StreamFrom(s)) Throw_(err_BadStreamData);
    } else {
        StHandleBlock items(ReadBlockHandle(s));
        const Size size = GetHandleSize(items);
        const auto* bytes = reinterpret_cast<const unsigned char*>(*static_cast<Handle>(items));
        // The old list is an array of fixed records. A remainder shorter than a record is skipped:
        // 70 bytes give two names and 6 unused bytes.
        for (Size at = 0; at + kOldStainItemSize <= size; at += kOldStainItemSize) {
            // The first byte is the length. A damaged value such as 200 is cut to 31, which keeps
            // the name inside its own record and, for the last one, inside the block.
            const SInt32 length = std::min<SInt32>(bytes[at], kOldStainItemSize - 1);
            fWs.AddStainChannelName(SString(reinterpret_cast<const char*>(bytes + at + 1), length));
        }
    }
    fWs.GetStainChannelList().Sort();
    fWs.GetViews().ReadColumns(s);

    SInt16 realiases = 0;
    s >> realiases;
    // A damaged count is caught here, before the list is touched: it may not be negative, nor more
    // than the rest of the file could hold at one sample ID each.
    if (realiases < 0 || realiases > WorkspaceBytesLeft(s) / static_cast<SInt32>(sizeof(SampleIDT)))
        Throw_(err_BadStreamData);
    fWs.MutableRealiases().Clear();
    for (SInt32 i = 0; i < realiases; ++i) fWs.MutableRealiases()[i].GetSelf(&s);

    // If the tables throw, the notice can name them within the workspace section. The detail is
    // cleared after they are read, so that a later failure is not blamed on them.
    NoteReadPlaceDetail("its calibration tables");
    if (version > kLookupTablesStored) fWs.ReadCalibrationTables(s);
    NoteReadPlaceDetail(nullptr);

    if (version > kKeywordCompensationStored) {
        UInt8 flag = 0;
        s >> flag;
        fWs.SetKeywordCompensation(flag != 0);
    }

    if (version > kNotebookStored) {
        NoteReadPlaceDetail("its notebook");
        Rect bounds;
        SInt32 paneSize = 0;
        s >> bounds.top >> bounds.left >> bounds.bottom >> bounds.right >> paneSize;
        if (fWs.GetVavArer() != nullptr) {
            fWs.GetVavArer()->StreamFrom(s);
        } else {
            // The notebook's bytes must be consumed even when there is nowhere to keep them, or
            // the parts after it would be read from the wrong position.
            VavArer unused;
            unused.StreamFrom(s);
        }
        if (INotebookView* view = NotebookWindow(fWs.GetViews(), fWs.GetVavArer())) view->SetWindowInfo(bounds, paneSize);
    }

    if (version > kSortCriteriaStored) {
        fWs.SortCriteria().Clear();
        if (!fWs.SortCriteria().StreamFrom(s)) Throw_(err_BadStreamData);
        for (SInt32 i = 0; i < fWs.SortCriteria().GetCount(); ++i) {
            SVColumn& criterion = fWs.SortCriteria()[i];
            // Streaming leaves the 16-bit fields as stored, big-endian. They must be in host order
            // before the value type is tested below.
            SwapSVColumnBigToHost(&criterion);
            // A damaged length byte would have the heading read past its field.
            const UInt8 room = sizeof criterion.heading - 1;
            if (criterion.heading[0] > room) criterion.heading[0] = room;
        }
        // Criteria without a value type compare nothing.
        if (!snapshot)
            for (SInt32 i = fWs.SortCriteria().GetCount() - 1; i >= 0; --i)
                if (fWs.SortCriteria()[i].columnType == 0) fWs.SortCriteria().DeleteItem(i);
    }

    NoteReadPlaceDetail("its compensation settings");
    fWs.GetViews().ReadAutoCompensation(s);
    NoteReadPlaceDetail(nullptr);

    if (version > kPreferencesStored) {
        SString preferences;
        s >> preferences;
        if (fWs.WorkspacePreferences() != nullptr) {
            // Application-wide settings stay the application's.
            SStringArray unread;
            fWs.WorkspacePreferences()->LoadPreferences(preferences, EPreferenceScope::kWorkspace, &unread);
            // Together with the gate above, this turns the check on for files of versions 99 to
            // 109, whatever their stored preferences say. From 110 on the stored choice stands.
            if (!snapshot && version <= kLastConsistencyCheckForced)
                fWs.WorkspacePreferences()->SetPreferenceSource(DV_CheckConsistency)->DV_CheckConsistency = true;
        }
    }

    if (version > kVersionListStored)
        s >> fVersionList;
    else
        fVersionList.Assign("Pre 8.5");
}

// ---- the whole file ----

void WorkspaceStore::FillWorkspaceFileHeader(WorkspaceFileHeader& header)
{
    // Leaves the file length to WriteWorkspaceFile, which knows it only after the sections are
    // written.
    header.Init(kCurrentWorkspaceVersion);
    if (fWs.GetWindow() != nullptr) fWs.GetWindow()->GetGlobalBounds(header.windowRect);
    fWs.GetViews().GetEditorPlacements(header);
    const Rect desktop = GraphWindowService::Get().DesktopBounds();
    // Clamped before the cast, since a negative width would turn into a huge unsigned one: -5
    // would be stored as 4294967291.
    header.desktopWidth = static_cast<UInt32>(std::max(0, desktop.right - desktop.left));
    header.desktopHeight = static_cast<UInt32>(std::max(0, desktop.bottom - desktop.top));
    header.creationDate = fWs.GetCreationDate();
    header.saveDate = QyGetDateTime();
}

void WorkspaceStore::GetReferencedSamples(SampleIDTArray& referenced)
{
    fWs.GetViews().AddReferencedSamples(referenced);
}

void WorkspaceStore::WriteManagerSections(SCommonStreamIO& stream, bool inTemplate, SampleIDTArray& referenced)
{
    // All managers are checked before the first one writes, so a missing one throws without
    // leaving some of these sections in the stream. The order of the writes below is the order in
    // which ReadManagerSections reads.
    ThrowIfNil_(fWs.GetGroupMgr());
    ThrowIfNil_(fWs.GetSampleMgr());
    ThrowIfNil_(fWs.GetCalcDimMgr());
    ThrowIfNil_(fWs.GetCalibrationMgr());
    ThrowIfNil_(fWs.GetTableEditor());
    fWs.GetGroupMgr()->Write(stream, inTemplate);
    fWs.GetSampleMgr()->Write(stream, inTemplate, referenced);
    fWs.GetCalcDimMgr()->Write(stream);
    fWs.GetCalibrationMgr()->Write(stream);
    fWs.GetViews().WriteEditors(stream);
}

// Returns true only when everything up to the layouts was read, which tells the caller that the
// stream position can be compared with the file's end. Damage in the groups, samples, matrices or
// calibration throws; damage in the tables or layouts gives a notice and false.
bool WorkspaceStore::ReadManagerSections(SCommonStreamIO& stream)
{
    ThrowIfNil_(fWs.GetGroupMgr());
    ThrowIfNil_(fWs.GetSampleMgr());
    ThrowIfNil_(fWs.GetCalcDimMgr());
    ThrowIfNil_(fWs.GetCalibrationMgr());
    ThrowIfNil_(fWs.GetTableEditor());
    // Progress goes nowhere when no cursor is active. Each step starts where the one before ended:
    // 0.05 + 0.5 = 0.55, then 0.6, then 0.65, and the last span reaches 1.0.
    auto tick = [](float fraction, float span) {
        if (SAnimationCursor* cursor = SAnimationCursor::sCurAnimationCursor) cursor->DoTick(fraction, span);
    };
    NoteReadPlace("the groups");
    fWs.GetGroupMgr()->Read(stream, fWs.GetViews().GroupRowsPane());
    tick(0.05f, 0.5f);
    NoteReadPlace("the samples");
    fWs.GetSampleMgr()->Read(stream);
    NoteReadPlace("the compensation matrices");
    fWs.GetCalcDimMgr()->Read(stream);
    NoteReadPlace("the calibration");
    fWs.GetCalibrationMgr()->Read(stream);
    // Runs after the samples, the compensation matrices and the calibration have all been read.
    fWs.GetSampleMgr()->PrepAllComps();
    tick(0.55f, 0.05f);
    // Tables and layouts close the file and nothing before them refers to
    // them: damaged, they are left out and the rest opens.
    NoteReadPlace("the table editor");
    try {
        fWs.GetViews().ReadTableEditor(stream);
    } catch (...) {
        FWorkspace::NotifyAboutFile(kLayoutsUnreadableNotification, ReadFileName(),
                                    DamageReason("; its tables were left out with the layouts"));
        tick(0.6f, 0.4f);
        // After a throw the stream stands somewhere inside the tables, so the start of the layouts
        // is unknown and they are given up too.
        return false;
    }
    tick(0.6f, 0.05f);
    bool whole = false;
    // While recovering, the layouts are not read at all. The result then stays false, and the
    // caller skips the check of the file's end.
    if (!fWs.IsRecovering()) {
        NoteReadPlace("the layout editor");
        try {
            fWs.GetViews().ReadLayoutEditor(stream);
            whole = true;
        } catch (...) {
            FWorkspace::NotifyAboutFile(kLayoutsUnreadableNotification, ReadFileName(), DamageReason(""));
        }
    }
    tick(0.65f, 0.35f);
    return whole;
}

SInt16 WorkspaceStore::CheckReadEnd(LStream& stream, const WorkspaceFileHeader& header, SString& reason)
{
    // Must be taken first: the position at entry is where the last section ended, and the search
    // for the checksum record moves it. Returns 0 when all agrees, else the number of a notice
    // with the reason filled in.
    const SInt32 read = stream.GetMarker();
    const SInt32 length = stream.GetLength();
    // Where the sections end: before the checksum record when the file
    // ends with one, else where the header says the file ends.
    SInt32 end = fWs.GetFileVersion() > kFileLengthStored ? static_cast<SInt32>(header.fileLength) : length;
    bool hasChecksum = false;
    UInt32 checksum = 0;
    // A shorter file has no room for both a header and a record, and looking for one could seek to
    // before its start.
    if (length >= kWorkspaceFileHeaderSize + kWorkspaceChecksumRecordSize) {
        UInt32 tag = 0, covered = 0;
        stream.SetMarker(length - kWorkspaceChecksumRecordSize, streamFrom_Start);
        stream >> tag >> covered >> checksum;
        // The last bytes of a file without a record can be anything, so the tag and the covered
        // length must both fit. The record is three 32-bit numbers, 12 bytes: in a file of 5012
        // bytes the covered length must be 5000, and the sections must end there.
        if (tag == kWorkspaceChecksumTag && covered == static_cast<UInt32>(length - kWorkspaceChecksumRecordSize)) {
            hasChecksum = true;
            end = static_cast<SInt32>(covered);
        }
    }
    // This also shows a record whose tag is damaged. The end then comes from the header, whose
    // length counts the record, so it lies past the byte where the sections stopped.
    if (read != end) {
        // A damaged count (an unwritten sector reads as zeros) makes a part
        // read as empty, and what follows it is read from the wrong bytes.
        reason.Assign("it is damaged: its parts end at byte ");
        reason.Append(read);
        reason.Append(", not at byte ");
        reason.Append(end);
        reason.Append(" as the file says");
        reason.Append(read < end ? "; part of the samples' analyses, tables or layouts read as empty and was left out"
                                 : "; its parts run into bytes that are not theirs");
        return kPartlyReadNotification;
    }
    // Compared only once the position agrees. A difference here means that the parts could be read
    // to their end but some bytes have changed.
    if (hasChecksum && WorkspaceChecksum(stream, end) != checksum) {
        reason.Assign("its bytes no longer match the checksum written when it was saved");
        return kChangedSinceSavedNotification;
    }
    return 0;
}

void WorkspaceStore::NoteReadPlace(const char* inPart, SInt32 inNumber)
{
    // Starting a new part clears the name and detail of the one before, so those two must be noted
    // after this call. A null part clears the place altogether.
    fReadPart = inPart != nullptr ? inPart : "";
    fReadNumber = inNumber;
    fReadName.Clear();
    fReadDetail.clear();
}

void WorkspaceStore::NoteReadPlaceName(const SString& inName) { fReadName = inName; }

void WorkspaceStore::NoteReadPlaceDetail(const char* inDetail) { fReadDetail = inDetail != nullptr ? inDetail : ""; }

// Puts the noted pieces together, for example: the workspace section, its notebook. A number
// appears only above 0 and a name in quotes. The text is empty when no place is noted.
SString WorkspaceStore::DescribeReadPlace() const
{
    std::string text = fReadPart;
    if (fReadNumber > 0) text += " " + std::to_string(fReadNumber);
    SString out(text.data(), static_cast<SInt32>(text.size()));
    if (!fReadName.IsEmpty()) {
        out.Append(" \"");
        out.Append(fReadName);
        out.Append("\"");
    }
    if (!fReadDetail.empty()) {
        out.Append(", ");
        out.Append(fReadDetail.c_str());
    }
    return out;
}

void WorkspaceStore::NotifyAboutReadRecord(const char* inDone, const char* inWhat)
{
    // The caller supplies the verb and the end of the sentence. The spaces around them and the
    // full stop are added here, so neither text should bring its own.
    SString notice("Qyntel ");
    notice.Append(inDone);
    notice.Append(" ");
    notice.Append(DescribeReadPlace());
    notice.Append(" of the workspace \"");
    notice.Append(ReadFileName());
    notice.Append("\" ");
    notice.Append(inWhat);
    notice.Append(".");
    NotifyPlainText(notice);
}

SString WorkspaceStore::ReadFileName() const
{
    // The open stream names the file actually being read; the workspace's own file is used only
    // when there is no stream.
    FSSpec spec{};
    if (fWs.GetFileStream() != nullptr) fWs.GetFileStream()->GetSpecifier(spec);
    else spec = fWs.GetFSSpec();
    return FWorkspace::FileDisplayName(spec);
}

// Gives, for example: it is damaged in the samples at byte 5120. Must be called before the stream
// is moved or another place is noted, as both are looked up here. The outcome is appended as it
// is, so it brings its own separator, like the "; " of the table notice.
SString WorkspaceStore::DamageReason(const char* inOutcome) const
{
    // The place and the byte where reading stopped.
    SString out("it is damaged");
    const SString place = DescribeReadPlace();
    if (!place.IsEmpty()) {
        out.Append(" in ");
        out.Append(place);
    }
    if (fWs.GetFileStream() != nullptr) {
        out.Append(" at byte ");
        out.Append(static_cast<SInt32>(fWs.GetFileStream()->GetMarker()));
    }
    out.Append(inOutcome != nullptr ? inOutcome : "");
    return out;
}

void WorkspaceStore::WriteWorkspaceFile(SCommonStreamIO& stream, bool inTemplate)
{
    FWorkspace::StReading reading(fWs);
    // The dictionaries are attached to the stream passed in, which need not be the workspace's
    // own, and both ways out of this method detach them from that same stream.
    AssignStreamCompressions(true, &stream);
    try {
        stream.SetVersion(kCurrentWorkspaceVersion);
        stream.SetMarker(0, streamFrom_Start);
        Milestone(stream, "Initiating stream.");
        SampleIDTArray referenced;
        GetReferencedSamples(referenced);
        WorkspaceFileHeader header;
        FillWorkspaceFileHeader(header);
        // This first header holds the place at the start of the file. It is written again below,
        // once the length is known.
        FWorkspace::WriteWorkspaceFileHeader(&stream, header);
        fWs.Write(&stream);
        WriteManagerSections(stream, inTemplate, referenced);
        const SInt32 end = stream.GetMarker();
        // The length counts the checksum record, so that a file cut in it
        // is told as cut by every reader.
        const SInt32 total = end + kWorkspaceChecksumRecordSize;
        // Cuts off what is left of a longer earlier content. If 9000 bytes are overwritten by
        // sections ending at 7000, the record must end the file at 7012; behind old bytes,
        // CheckReadEnd would not find it.
        if (stream.GetLength() > end) stream.SetLength(end);
        header.fileLength = static_cast<UInt32>(total);
        stream.SetMarker(0, streamFrom_Start);
        // The final header has to be in place before the checksum is taken.
        FWorkspace::WriteWorkspaceFileHeader(&stream, header);
        const UInt32 checksum = WorkspaceChecksum(stream, end);
        // The checksum works through the stream and may leave the marker elsewhere, so the
        // position is set again. The record's three fields go out in the order CheckReadEnd reads
        // them.
        stream.SetMarker(end, streamFrom_Start);
        stream << static_cast<UInt32>(kWorkspaceChecksumTag) << static_cast<UInt32>(end) << checksum;
        stream.SetMarker(0, streamFrom_Start);
    } catch (...) {
        AssignStreamCompressions(false, &stream);
        throw;
    }
    AssignStreamCompressions(false, &stream);
}

// ---- reading a file ----

bool WorkspaceStore::ReadWorkspace()
{
    // Kept so that each way out restores the earlier state instead of simply ending it. It is also
    // the return value: true if the workspace was already in the reading state.
    const bool wasReading = fWs.IsReading();
    fWs.SetReading(true);
    fReadError = 0;
    TaskApplicationService::Get().AddUsage(kWorkspacesReadUsageCounter, 1);
    SAnimationCursor cursor(0, 0, 0, kReadingWorkspaceTitle);
    // Populations whose records hold values out of range, left out.
    StXMLDroppedParts dropped;
    // What the file's end or checksum says, told with the parts left out.
    SInt16 damage = 0;
    SString damageReason;
    // Used where the user has been told or has cancelled, or where the opener gives the message.
    // The handler for this type passes the code on without another notice.
    auto fail = [](SInt16 code) { throw ReadFailure{code}; };
    try {
        ThrowIfNil_(fWs.GetFileStream());
        FFileStream& stream = *fWs.GetFileStream();
        AssignStreamCompressions(true);
        stream.SetMarker(0, streamFrom_Start);
        WorkspaceFileHeader header;
        NoteReadPlace("the header");
        FWorkspace::ReadWorkspaceFileHeader(&stream, header);
        // No notice here: the opener tells what is no workspace.
        if (!header.HasValidMagic()) fail(kWSReadBadMagic);

        // Must be set before the sections are read, as ReadWorkspaceSection takes its gates from
        // it.
        fWs.SetFileVersion(static_cast<SInt32>(header.version));
        TaskApplicationService::Get().KeepLowestUsage(kLowestVersionReadUsageCounter,
                                                      static_cast<float>(fWs.GetFileVersion()));
        fWs.SetCreationDate(fWs.GetFileVersion() > kCreationDateStored ? header.creationDate : 0);

        // A time of 0 means that no mark is set, which is how MarkAsNotOpen clears it. The
        // question comes before any section is loaded, so that cancelling leaves those parts of
        // the workspace as they were.
        if (fWs.GetFileVersion() > kInUseMarkStored && header.inUseTime != 0 &&
            !WorkspaceQuestions::Get().Confirm(MakeInUseQuestionText(header, QyGetDateTime()), "Open", "Cancel"))
            fail(kWSReadInUseCancelled);

        // Versions read are 22 to the current one; a version above 0x7FFFFFFF
        // reads as negative and is refused as too old.
        if (fWs.GetFileVersion() <= kLastVersionTooOld) {
            FWorkspace::NotifyAboutFile(TooOldWorkspaceNotification(fWs.GetFileVersion()), ReadFileName(), SString());
            fail(kWSReadTooOld);
        }
        if (fWs.GetFileVersion() == kUnreadableVersion21) {
            FWorkspace::NotifyAboutFile(TooOldWorkspaceNotification(fWs.GetFileVersion()), ReadFileName(), SString());
            fail(kWSReadFailed);
        }
        if (fWs.GetFileVersion() > kCurrentWorkspaceVersion) {
            const SString needed = header.MinimumAppVersionText();
            Notify(kTooNewNotification, static_cast<const char*>(needed));
            fail(kWSReadTooNew);
        }

        // The file is shorter than when it was saved. As the length counts the checksum record, a
        // file of 8000 bytes whose header says 8012 is noticed here even if only the record was
        // cut.
        if (fWs.GetFileVersion() > kFileLengthStored && static_cast<UInt32>(stream.GetLength()) < header.fileLength) {
            if (!WorkspaceQuestions::Get().ConfirmNumbered(kIncompleteFileConfirmation, SString(), "Try Reading",
                                                           "Cancel", 0))
                fail(kWSReadShortCancelled);
        }

        // A stored position that lies wholly off the present desktop is ignored, so the window
        // does not open where nobody can reach it.
        if (fWs.GetWindow() != nullptr && RectTouches(header.windowRect, GraphWindowService::Get().DesktopBounds()))
            fWs.GetWindow()->DoSetBounds(header.windowRect);

        stream.SetVersion(fWs.GetFileVersion());
        // The sections begin at this fixed offset, wherever reading the header left the marker.
        stream.SetMarker(kWorkspaceFileHeaderSize, streamFrom_Start);
        cursor.DoTick(0.05f);

        NoteReadPlace("the workspace section");
        fWs.Read();
        const bool whole = ReadManagerSections(stream);
        NoteReadPlace(nullptr);
        // Nothing may move the stream between the last section and this check. When tables or
        // layouts were left out, the position says nothing about the file's end, so the check is
        // skipped.
        if (whole) damage = CheckReadEnd(stream, header, damageReason);
        CheckReadReferences(fWs);

        // Best effort: a file that cannot be marked opens with a warning.
        if (!fWs.MarkAsOpen()) Notify(kNoWritePermissionNotification, nullptr);
        fWs.ReassignNodeListeners();
        fWs.GetCalcDimMgr()->SetAllUsageFlags();
        fWs.RemoveUnusedTables(fWs.GetSampleMgr());
        // The group selected in the groups pane is the current one.
        if (fWs.GetGroupWidget() != nullptr) fWs.SetCurrentGroup(fWs.GetViews().GroupsPaneGroup());
        fWs.GetViews().AdjustColumns();
        fWs.GetViews().RestoreEditorPlacements(header);
    } catch (const ReadFailure& failure) {
        AssignStreamCompressions(false);
        fReadError = failure.code;
        fWs.SetReading(wasReading);
        Throw_(fReadError);
    } catch (...) {
        AssignStreamCompressions(false);
        // A code that is already set is kept and gives no second notice. Otherwise the damage is
        // told here, while the stream still stands where reading stopped.
        if (fReadError == 0) {
            fReadError = kWSReadFailed;
            FWorkspace::NotifyAboutFile(kCorruptWorkspaceNotification, ReadFileName(), DamageReason(""));
        }
        fWs.SetReading(wasReading);
        Throw_(fReadError);
    }
    AssignStreamCompressions(false);
    // Filling the workspace must not count as a change by the user.
    fWs.SetModified(false);
    fWs.SetReading(wasReading);
    // One notice for the file: what its end or checksum says, with the
    // parts left out or kept.
    if (damage != 0) {
        damageReason.Append(ReadPartsLines(dropped));
        FWorkspace::NotifyAboutFile(damage, ReadFileName(), damageReason);
    } else if (dropped.Count() > 0) {
        NotifyPlainText(ReadPartsNotice(ReadFileName(), dropped));
    }
    return wasReading;
}

// ---- the in-use mark ----

namespace {
// Rewrites the header of the workspace file in place; false when the file
// cannot be opened for writing or is no workspace file.
template <class Change>
bool RewriteHeader(const FSSpec& file, Change change)
{
    FFileStream stream(file);
    stream.OpenDataFork(fsRdWrPerm);
    try {
        WorkspaceFileHeader header;
        stream.SetMarker(0, streamFrom_Start);
        FWorkspace::ReadWorkspaceFileHeader(&stream, header);
        if (!header.HasValidMagic()) {
            stream.CloseDataFork();
            return false;
        }
        // The change gets the header as it was read, so the fields it does not touch go back with
        // their old values.
        change(header);
        stream.SetMarker(0, streamFrom_Start);
        FWorkspace::WriteWorkspaceFileHeader(&stream, header);
    } catch (...) {
        // A failure to close is swallowed here, so that the error which caused it all is the one
        // the caller sees.
        try {
            stream.CloseDataFork();
        } catch (...) {
        }
        throw;
    }
    // Closed outside the try block: an error at this point goes straight to the caller, without a
    // second attempt to close.
    stream.CloseDataFork();
    return true;
}
}  // namespace

namespace {
// The user's full name (the account's login name when it has none), Mac Roman.
SString UserFullName()
{
    std::string name;
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    // The strings of the entry lie in the local buffer, so they are copied into the name before
    // the function returns.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        // The field can hold more items after the name, parted by commas: "Full Name,Room 5" gives
        // "Full Name". Without a comma the whole field is taken.
        if (found->pw_gecos != nullptr) name = std::string(found->pw_gecos).substr(0, std::string(found->pw_gecos).find(','));
        if (name.empty() && found->pw_name != nullptr) name = found->pw_name;
    }
    if (name.empty())
        if (const char* user = getenv("USER")) name = user;
    const std::string macRoman = UTF8ToMacRoman(name);
    return SString(macRoman.data(), static_cast<SInt32>(macRoman.size()));
}
}  // namespace

bool WorkspaceStore::CanMarkInUse() const
{
    // Marks are written only to a local file that is open, not to a workspace with a remote
    // address, and not while the file versioning preference is on. Without preferences, marking is
    // allowed.
    if (fWs.GetFileStream() == nullptr || !fWs.GetRemoteURL().IsEmpty()) return false;
    return fWs.WorkspacePreferences() == nullptr ||
           !fWs.WorkspacePreferences()->GetPreferenceSource(WS_FileVersioning)->WS_FileVersioning;
}

bool WorkspaceStore::MarkAsOpen()
{
    // Nothing to mark counts as success, so the reader shows its warning only when an attempt to
    // write the mark has failed.
    if (!CanMarkInUse()) return true;
    FSSpec file;
    fWs.GetFileStream()->GetSpecifier(file);
    const SString user = UserFullName();
    try {
        // The flag records whether the mark in the file is this workspace's own; MarkAsNotOpen
        // relies on it. Any error while writing ends as false instead of stopping the opening.
        fHoldsInUseMark = RewriteHeader(file, [&](WorkspaceFileHeader& header) {
            header.inUseTime = QyGetDateTime();
            header.SetInUseUser(user);
        });
    } catch (...) {
        fHoldsInUseMark = false;
    }
    return fHoldsInUseMark;
}

void WorkspaceStore::MarkAsNotOpen()
{
    // A mark this workspace did not set is left alone: after a refused read
    // it is the other user's, and a file that could not be marked (read-only)
    // has nothing to clear, so its Save As is not refused.
    if (!fHoldsInUseMark || !CanMarkInUse()) return;
    FSSpec file;
    fWs.GetFileStream()->GetSpecifier(file);
    // A file deleted or moved away since took its mark with it; refusing
    // here would leave Save As, the only way to keep the work, refused too.
    if (!FSpExists(&file)) {
        fHoldsInUseMark = false;
        return;
    }
    // Only the time is reset, and 0 alone means "not in use"; the user name may stay in the
    // header. If the rewrite throws, the error reaches the caller and the flag stays set, so a
    // later call tries again.
    RewriteHeader(file, [](WorkspaceFileHeader& header) { header.inUseTime = 0; });
    fHoldsInUseMark = false;
}
