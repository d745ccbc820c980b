// The binary workspace file: the header's bytes, the workspace section and
// its format gates, reading whole files (refusals, the in-use question, cut
// files), the in-use mark and the compensation matrices' section.
#include "Platform/Framework/LException.h"
#include "Platform/Framework/LHandleStream.h"
#include "Platform/Toolbox/DateTimeUtils.h"
#include "SClass/FilesAndStreams/SCommonStreamIO.h"
#include "SClass/FunctionLibraries/SDialogs.h"
#include "SClass/Strings/SStringFormat.h"
#include "Source/Data/Gates/FEventNumberGate.h"
#include "Source/Data/Gates/FGateMgr.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "SClass/Strings/SXMLElement.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/UI/LayoutEditor/FLayout/FLayoutEditor.h"
#include "Source/UI/Platforms/Compensation/FAutoCompensation.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/UI/Tables/FTableEditor.h"
#include "Source/Data/Utilities/FFileStream.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/WorkspaceFileHeader.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Source/Workspace/WorkspaceTreeBuilders.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Writes the most significant byte first: 0x11223344 becomes 11 22 33 44, because the shift runs
// 24, 16, 8, 0. The tests use it to patch fields inside an already saved file.
void PutBE32(Bytes& b, size_t at, UInt32 v)
{
    // The checked at() throws when a patch would land outside the file, so a wrong offset fails
    // the test instead of overwriting memory.
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// The counterpart of PutBE32 for looking into saved files.
UInt32 GetBE32(const Bytes& b, size_t at)
{
    // Each byte is widened to UInt32 before it is shifted, so a first byte of 0x80 or more, as in
    // the date 0xC0ADACFF, never passes through a signed int.
    return (UInt32(b.at(at)) << 24) | (UInt32(b.at(at + 1)) << 16) | (UInt32(b.at(at + 2)) << 8) | UInt32(b.at(at + 3));
}

// The notification's text as the dialogs show it (without "*" and help page).
std::string NotifyText(SInt16 n)
{
    SString text;
    GetDialogText(kQyntelNotifyStringsTable, n, text);
    std::string s = Str(text);
    // Only one leading asterisk is removed; one further on in the text stays.
    if (!s.empty() && s[0] == '*') s.erase(0, 1);
    // Everything from the marker onwards is dropped, not just the marker itself.
    const size_t url = s.find("*URL*");
    return url == std::string::npos ? s : s.substr(0, url);
}

// The notifications shown, by number, among the ones asked about.
bool Notified(SInt16 n, const std::string& replacement = "")
{
    // The expected wording comes from the same string table, so the tests name notices by number
    // and hold no copy of the texts.
    std::string text = NotifyText(n);
    // Only the first marker is filled in. With the default empty replacement it simply vanishes,
    // so such a notice is still found when the inserted words stand at the start or end of the
    // text, but not when they stand in its middle.
    if (const size_t at = text.find("*STR*"); at != std::string::npos) text.replace(at, 5, replacement);
    // A substring match is enough, so the recorded message may carry more around the text. An
    // empty table text would match whatever was recorded, so the number asked for has to have a
    // text.
    for (const RecordedNotice& notice : TheNotificationDouble().notices)
        if (notice.message.find(text) != std::string::npos) return true;
    return false;
}

// Milestone labels and their offsets in a stream's log.
std::map<std::string, SInt32> MilestoneOffsets(const SString& log)
{
    // The log is rows ended by a carriage return with tab-separated columns: the offset is taken
    // from the first column and the label from the third. A row starting with 1024 and ending in
    // "Workspace keywordlist." gives that label the offset 1024.
    std::map<std::string, SInt32> offsets;
    const std::string text = Str(log);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\r', start);
        // The last row may lack its carriage return; it then runs to the end of the text, and
        // start moves past the end, which stops the loop.
        if (end == std::string::npos) end = text.size();
        const std::string row = text.substr(start, end - start);
        // In a row without a tab, tab1 is npos and tab1 + 1 wraps to 0, so the second search finds
        // nothing either and the row is skipped below.
        const size_t tab1 = row.find('\t'), tab2 = row.find('\t', tab1 + 1);
        // Rows that don't begin with a digit, such as headings, are passed over. emplace keeps the
        // first offset when a label occurs again.
        if (!row.empty() && std::isdigit(static_cast<unsigned char>(row[0])) && tab2 != std::string::npos)
            offsets.emplace(row.substr(tab2 + 1), std::stoi(row.substr(0, tab1)));
        start = end + 1;
    }
    return offsets;
}

// Sample comparison criteria are held in column records, so a criterion is built as a column; this
// only puts position and width first.
SVColumn Criterion(SInt16 tab, SInt16 width, UInt8 type, const char* heading)
{
    return ColumnOfType(type, heading, tab, width);
}

// Gives each test fresh service doubles and a scratch folder, and two ways to move a workspace
// through bytes: Saved turns one into a file image, Open turns an image, often patched in between,
// back into a workspace.
class WorkspaceBinaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        // Failed checks have to count from zero, since the test of refused versions expects that a
        // refusal reports none.
        TheFailedCheckDouble().reports.clear();
    }

    // The whole file of ws as a save writes it (milestones into log).
    static Bytes Saved(FWorkspace& ws, SString* log = nullptr)
    {
        CommonHandleStream stream;
        // Logging has to be on before the write, because milestones are noted while the stream is
        // being filled.
        if (log != nullptr) stream.EnableMilestoneLogging();
        ws.WriteWorkspaceFile(stream, false);
        if (log != nullptr) *log = stream.GetMilestones();
        return StreamBytes(stream);
    }

    // A workspace made as for an opened file (no standard groups), still
    // without a file.
    std::unique_ptr<FWorkspace> OpenedWorkspace()
    {
        // The placeholder is plain text on purpose: finishing the workspace with it takes the path
        // of an opened file but leaves no stream attached, so the caller can set a stream of its
        // own afterwards.
        WriteFileBytes(folder.File("none.txt"), BytesOf("not a workspace"));
        auto ws = std::make_unique<FWorkspace>(static_cast<LCommander*>(nullptr));
        FSSpec none = folder.Spec("none.txt");
        ws->FinishCreateSelf(&none, kWorkspaceAppFile, kNoUndoRedoAction);
        // Checked here because the callers go on to attach their own stream, and one already
        // present would mean the placeholder had been taken for a workspace.
        EXPECT_EQ(ws->GetFileStream(), nullptr);
        return ws;
    }

    // Reads bytes as the workspace file name: 0 on success, else the code
    // thrown. The file stays open in the returned workspace.
    std::unique_ptr<FWorkspace> Open(const Bytes& bytes, SInt16& code, const std::string& name = "w.qn")
    {
        // The bytes are written anew at each call, so opening the same name twice starts from the
        // given image and not from what the previous workspace left in the file.
        WriteFileBytes(folder.File(name), bytes);
        auto ws = OpenedWorkspace();
        // The stream is not deleted here. The workspace holds it after SetFileStream, and the file
        // stays in use until the workspace is destroyed, which is why some tests put the workspace
        // in a block of its own.
        auto* stream = new FFileStream(folder.Spec(name));
        ws->SetFileStream(stream);
        // The fork is opened for reading only, although a successful read also puts the in-use
        // mark into the file on disk.
        stream->OpenDataFork(fsRdPerm);
        code = 0;
        try {
            ws->ReadWorkspace();
        } catch (const LException& thrown) {
            code = static_cast<SInt16>(thrown.GetErrorCode());
        }
        // The code is both thrown and kept in the workspace, and the two have to agree; on success
        // both are 0.
        EXPECT_EQ(ws->GetReadError(), code);
        // The reading state has to end after a thrown error as well as after a success.
        EXPECT_FALSE(ws->IsReading());
        return ws;
    }

    // A fixture member outlives the locals of the test body, so the workspaces of a test are
    // closed before the folder goes.
    ScratchFolder folder;
};

// ---- the header ----

TEST_F(WorkspaceBinaryTest, HeaderBytesAreBigEndianAtTheirOffsetsAndReadBack)
{
    WorkspaceFileHeader header;
    header.Init(kCurrentWorkspaceVersion);
    // All eight bytes differ, so a swapped pair or a shifted field shows up as 1 to 8 out of order
    // in the written bytes.
    header.windowRect = {0x0102, 0x0304, 0x0506, 0x0708};
    header.tableEditorRec.listWindow = {1, 2, 3, 4};
    header.tableEditorRec.flags = 0x11223344;
    // A negative coordinate shows that the sign survives: -1 has to appear as FF FF.
    header.layoutEditorRec.editorWindow = {-1, 0, 0, 0};
    header.desktopWidth = 1600;
    header.fileLength = 0x00ABCDEF;
    header.creationDate = 0xC0ADACFF;
    header.saveDate = 0xC0ADAD00;
    header.inUseTime = 0xDEADBEEF;
    // 70 characters are more than the field takes. It spans bytes 104 to 167, so 63 characters and
    // a closing zero remain.
    header.SetInUseUser(SString(std::string(70, 'u').c_str()));
    // The copy is taken before writing, so that a writer that turned the caller's record to
    // big-endian in place would be noticed.
    const WorkspaceFileHeader before = header;

    CommonHandleStream stream;
    FWorkspace::WriteWorkspaceFileHeader(&stream, header);
    EXPECT_EQ(std::memcmp(&before, &header, sizeof header), 0);   // the caller's record stays
    const Bytes b = StreamBytes(stream);
    ASSERT_EQ(b.size(), 1024u);

    // Eight bytes of magic, the name padded with two zeros, then the version 125 in four bytes;
    // the window rectangle follows at byte 20.
    const Bytes start = {'Q', 'y', 'n', 't', 'e', 'l', 0, 0, 0, 0, 0, 125, 0, 0, 0, 0, 0, 0, 0, 0,
                         1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 28), start);
    EXPECT_EQ(Bytes(b.begin() + 28, b.begin() + 40), Bytes(12, 0));   // empty identity
    // The table editor's record starts at byte 40 with its window, has its flags at 56, and the
    // layout editor's window comes at 68.
    EXPECT_EQ(Bytes(b.begin() + 40, b.begin() + 48), (Bytes{0, 1, 0, 2, 0, 3, 0, 4}));
    EXPECT_EQ(Bytes(b.begin() + 56, b.begin() + 60), (Bytes{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(Bytes(b.begin() + 68, b.begin() + 70), (Bytes{0xFF, 0xFF}));
    EXPECT_EQ(GetBE32(b, 80), 1600u);
    EXPECT_EQ(GetBE32(b, 88), 0x00ABCDEFu);
    EXPECT_EQ(GetBE32(b, 92), 0xC0ADACFFu);
    EXPECT_EQ(GetBE32(b, 96), 0xC0ADAD00u);
    EXPECT_EQ(GetBE32(b, 100), 0xDEADBEEFu);
    EXPECT_EQ(Bytes(b.begin() + 104, b.begin() + 167), Bytes(63, 'u'));   // at most 63 characters
    EXPECT_EQ(b[167], 0);
    EXPECT_EQ(Bytes(b.begin() + 168, b.begin() + 176), (Bytes{'9', '.', '9', '.', '6', 0, 0, 0}));
    // The fields end at byte 176, and the other 848 bytes up to 1024 have to be zero, not leftover
    // memory.
    EXPECT_EQ(Bytes(b.begin() + 176, b.end()), Bytes(848, 0));

    stream.SetMarker(0, streamFrom_Start);
    WorkspaceFileHeader read;
    FWorkspace::ReadWorkspaceFileHeader(&stream, read);
    // The whole record is compared, so reading has to restore each field and leave nothing in it
    // byte-swapped.
    EXPECT_EQ(std::memcmp(&read, &before, sizeof read), 0);
    EXPECT_TRUE(read.HasValidMagic());
    EXPECT_EQ(Str(read.MinimumAppVersionText()), "9.9.6");

    // A header cut short is an error, not garbage.
    CommonHandleStream shortStream;
    // 1000 bytes still hold all the fields, which end at 176; the read must fail all the same
    // because a header is 1024 bytes.
    shortStream.WriteBlock(b.data(), 1000);
    shortStream.SetMarker(0, streamFrom_Start);
    EXPECT_THROW(FWorkspace::ReadWorkspaceFileHeader(&shortStream, read), LException);
}

// The phrase changes its unit at 60 seconds, beyond 60 minutes, at 60 hours and at 30 days, and
// the tests sit on both sides of these steps.
TEST_F(WorkspaceBinaryTest, InUseQuestionTellsTheTimeSinceTheMark)
{
    // The value lies above 2^31, so it would turn negative in a signed 32-bit integer; the elapsed
    // time has to be worked out unsigned.
    constexpr UInt32 now = 3'000'000'000u;
    constexpr UInt32 minute = 60, hour = 3600, day = 86400;
    // Amounts are cut down, not rounded: 60 hours are 2.5 days and give 2, 45 days give 1 month,
    // 400 days divided by 30 give 13. The plural stays even for 1, and the comma belongs to the
    // phrase because the user's name follows it in the question.
    const struct {
        UInt32 ago;
        const char* phrase;
    } cases[] = {
        {0, "0 seconds ago,"},
        {59, "59 seconds ago,"},
        {60, "1 minutes ago,"},
        {59 * minute + 59, "59 minutes ago,"},
        {61 * minute, "1 hours ago,"},
        {59 * hour, "59 hours ago,"},
        {60 * hour, "2 days ago,"},
        {29 * day, "29 days ago,"},
        {30 * day, "1 months ago,"},
        {45 * day, "1 months ago,"},
        {400 * day, "13 months ago,"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Str(ElapsedSinceInUsePhrase(now - c.ago, now)), c.phrase) << c.ago;
    // A mark one second in the future, as from a clock that differs, would wrap to an enormous
    // unsigned difference; it gets a phrase without a number instead.
    EXPECT_EQ(Str(ElapsedSinceInUsePhrase(now + 1, now)), "recently");

    WorkspaceFileHeader header;
    header.Init(kCurrentWorkspaceVersion);
    header.inUseTime = now - 5;
    header.SetInUseUser(SString("Ann Lee"));
    EXPECT_EQ(Str(MakeInUseQuestionText(header, now)),
              "This workspace is currently open (or was open when Qyntel crashed).  It was last being used 5 "
              "seconds ago, by user \"Ann Lee\".  If that user is still working on it, then you will overwrite "
              "each other's work.  Do you still want to open it?");
}

// ---- the workspace section ----

TEST_F(WorkspaceBinaryTest, AWorkspaceWithoutSamplesWritesAnEmptyKeywordList)
{
    // Writing makes the keyword list anew from the samples. With none there, the keyword added by
    // hand has to disappear from both the file and the workspace.
    FWorkspace ws;
    ws.AddKeyword(SString("$CYT"), SString("Analyzer"));
    ASSERT_EQ(ws.GetKeywordList().GetCount(), 1);
    CommonHandleStream stream;
    ws.Write(&stream);
    const Bytes b = StreamBytes(stream);
    // The keyword list's form: an empty name list (count 0), no flags.
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), Bytes(4, 0));
    EXPECT_EQ(ws.GetKeywordList().GetCount(), 0);
}

// Write changes the workspace it saves: it appends the running application's version to the list,
// but only if that is not there yet.
TEST_F(WorkspaceBinaryTest, VersionListGetsTheApplicationVersionOnce)
{
    FWorkspace ws;
    const std::string version = Str(GetAppVersionString());
    CommonHandleStream first, second;
    ws.Write(&first);
    // The separator comes before the entry even when the list was empty.
    EXPECT_EQ(Str(ws.GetVersionList()), "; " + version);
    ws.Write(&second);
    EXPECT_EQ(Str(ws.GetVersionList()), "; " + version);
    // Had the second write added the version again, its section would be longer.
    EXPECT_EQ(StreamBytes(first), StreamBytes(second));

    // An existing entry is kept and the new one goes behind it.
    ws.SetVersionList(SString("Pre 8.5"));
    ws.UpdateVersionList();
    EXPECT_EQ(Str(ws.GetVersionList()), "Pre 8.5; " + version);
}

// The section as written now, cut down to what older formats stored.
TEST_F(WorkspaceBinaryTest, OlderFormatsStoreLessOfTheSection)
{
    FWorkspace source;
    // Added in the order CD8, CD4, but expected back with CD4 first: the list is kept sorted, not
    // in the order of adding.
    source.AddStainChannelName(SString("CD8"));
    source.AddStainChannelName(SString("CD4"));
    source.AddNewRealiasedSampleID(SampleIDT{1, 2, 3});
    source.SetKeywordCompensation(true);
    // The call hands back a pointer to the workspace's own array, so the assignments below change
    // what is saved.
    TSArray<SVColumn>* criteria = nullptr;
    source.GetSampleComparisonCriteria(criteria, false);
    (*criteria)[0] = Criterion(1, 0, 3, "$DATE");
    (*criteria)[1] = Criterion(0, 1, 0, "Name");   // compares nothing
    source.SetVersionList(SString("; 9.0"));
    // Writing adds the application version to the list set above, so this is what the section
    // really contains.
    const std::string written9 = "; 9.0; " + Str(GetAppVersionString());

    CommonHandleStream written;
    written.EnableMilestoneLogging();
    source.Write(&written);
    const Bytes all = StreamBytes(written);
    auto at = MilestoneOffsets(written.GetMilestones());
    // Checked first because the map's index operator would quietly give a missing label the offset
    // 0, and the cases below would then cut the section to nothing.
    ASSERT_TRUE(at.count("Autocompensation scripts.") && at.count("Workspace Preferences.") &&
                at.count("Workspace version list."));
    // The realias entry before the tables: reserved, batch, sample identifiers.
    const size_t entry = static_cast<size_t>(at["Workspace Calibration Tables."]) - 12;
    EXPECT_EQ(Bytes(all.begin() + entry - 2, all.begin() + entry + 12),
              (Bytes{0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3}));

    // Each row cuts the section where its format ended. Formats 91, 95 and 100 have no version
    // list and get "Pre 8.5" in its place. Consistency checking is forced on for 100 and 109,
    // which store preferences but come before 110. Only the snapshot read keeps both criteria; the
    // others drop the one that compares nothing.
    const struct {
        SInt32 version;
        SInt32 end;                 // the bytes that format stored
        bool snapshot;
        SInt32 criteria;            // kept after reading
        std::string versionList;
        bool consistencyForced;
    } cases[] = {
        {91, at["Autocompensation scripts."], false, 1, "Pre 8.5", false},
        {95, at["Workspace Preferences."], false, 1, "Pre 8.5", false},
        {100, at["Workspace version list."], false, 1, "Pre 8.5", true},
        {109, static_cast<SInt32>(all.size()), false, 1, written9, true},
        {110, static_cast<SInt32>(all.size()), false, 1, written9, false},
        {kCurrentWorkspaceVersion, static_cast<SInt32>(all.size()), true, 2, written9, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        CommonHandleStream stream;
        // Only the first c.end bytes are copied, so a reader that expects a later part runs out of
        // data.
        stream.WriteBlock(all.data(), c.end);
        stream.SetMarker(0, streamFrom_Start);
        // The version goes to both the stream and the workspace, so that whichever of the two a
        // format gate asks gives the same answer.
        stream.SetVersion(c.version);
        FWorkspace ws;
        ws.SetFileVersion(c.version);
        ws.ReadWorkspaceSection(stream, c.snapshot);
        EXPECT_EQ(stream.GetMarker(), c.end);   // exactly what was stored is read

        SStringArray& stains = ws.GetStainChannelList();
        ASSERT_EQ(stains.GetCount(), 2);
        EXPECT_EQ(Str(*stains[0]), "CD4");
        ASSERT_EQ(ws.GetNRealiases(), 1);
        EXPECT_EQ(ws.GetRealiases()[0].sampleID, 3u);
        EXPECT_EQ(ws.GetRealiases()[0].reservedID, 1u);
        EXPECT_TRUE(ws.GetKeywordCompensation());
        TSArray<SVColumn>* read = nullptr;
        ws.GetSampleComparisonCriteria(read, false);
        ASSERT_EQ(read->GetCount(), c.criteria);
        // Position 1 identifies the $DATE criterion, the one that must be there in each case.
        EXPECT_EQ((*read)[0].tabPosition, 1);
        EXPECT_EQ((*read)[0].columnType, 3);
        EXPECT_EQ(Str(ws.GetVersionList()), c.versionList);
        PreferencesRecord* prefs = ws.WorkspacePreferences()->GetPreferenceSource(DV_CheckConsistency);
        EXPECT_EQ(ws.WorkspacePreferences()->DefinesPreference(DV_CheckConsistency), c.consistencyForced);
        // The value is looked at only where the workspace defines the preference itself; otherwise
        // it says nothing about this file.
        if (c.consistencyForced) {
            EXPECT_TRUE(prefs->DV_CheckConsistency);
        }
    }
}

// Builds by hand a section in the oldest format, since Write produces only the present one. The
// parts have to be in the order in which the reader takes them: keywords, their offsets, stains,
// columns, realias entries.
TEST_F(WorkspaceBinaryTest, TheOldestFormatReadsItsPackedKeywordAndStainLists)
{
    CommonHandleStream stream;
    // Keyword text: flag byte (bit 0 numeric) and a counted name per item;
    // then the big-endian offsets of the items and of their end.
    const Bytes text = {1, 4, 'T', 'I', 'M', 'E', 0, 5, '$', 'D', 'A', 'T', 'E'};
    // Each variable part is preceded by its size in bytes, not by the number of its items.
    stream << SInt32(text.size());
    stream.WriteBlock(text.data(), SInt32(text.size()));
    // 12 is the size of the three offsets that follow. The first item takes 1 + 1 + 4 = 6 bytes
    // and starts at 0, the second takes 1 + 1 + 5 = 7 and starts at 6, and the end is at 13.
    stream << SInt32(12) << SInt32(0) << SInt32(6) << SInt32(13);
    // Stains: 32-byte counted names.
    Bytes stains(64, 0);
    stains[0] = 3, stains[1] = 'C', stains[2] = 'D', stains[3] = '8';
    // 31 is the longest name a slot can hold, as the length byte takes one of the 32; the name
    // fills the slot to the end without a closing zero.
    stains[32] = 31;
    std::memset(&stains[33], 'x', 31);
    stream << SInt32(stains.size());
    stream.WriteBlock(stains.data(), SInt32(stains.size()));
    // Column set without pane heights, then one realias entry.
    SVColumn column = Criterion(0, 100, 1, "Name");
    // WriteBlock copies the record's bytes as they are in memory, so they have to be big-endian
    // beforehand. The column is not usable as a host record after this.
    SwapSVColumnHostToBig(&column);
    stream << SInt32(sizeof column);
    stream.WriteBlock(&column, sizeof column);
    // The count 1, then the reserved, batch and sample identifiers, of which only the last is set.
    stream << SInt16(1) << UInt32(0) << UInt32(0) << UInt32(12);
    const SInt32 end = stream.GetMarker();
    stream.SetMarker(0, streamFrom_Start);
    stream.SetVersion(kOldestWorkspaceFileVersion);

    FWorkspace ws;
    ws.SetFileVersion(kOldestWorkspaceFileVersion);
    ws.ReadWorkspaceSection(stream, false);
    // Ending exactly here shows that each size was honoured and that nothing of the later formats
    // was expected.
    EXPECT_EQ(stream.GetMarker(), end);
    FKeywordList& keywords = ws.GetKeywordList();
    SString name;
    unsigned char numeric = 0;
    ASSERT_EQ(keywords.GetCount(), 2);
    // Keywords are numbered from 0 here, unlike samples and matrices, which start at 1.
    ASSERT_TRUE(keywords.GetKeyword(0, name, numeric, nullptr));
    EXPECT_EQ(Str(name), "TIME");
    EXPECT_EQ(numeric, 1);
    ASSERT_EQ(ws.GetStainChannelList().GetCount(), 2);
    EXPECT_EQ(Str(*ws.GetStainChannelList()[0]), "CD8");
    EXPECT_EQ(Str(*ws.GetStainChannelList()[1]), std::string(31, 'x'));
    ASSERT_EQ(ws.GetNRealiases(), 1);
    EXPECT_EQ(ws.GetRealiases()[0].sampleID, 12u);
    // This format stores no version list, so the reader fills in the text used for files older
    // than that list.
    EXPECT_EQ(Str(ws.GetVersionList()), "Pre 8.5");
}

TEST_F(WorkspaceBinaryTest, DamagedSectionCountsAreRefused)
{
    FWorkspace source;
    CommonHandleStream written;
    written.EnableMilestoneLogging();
    source.Write(&written);
    Bytes all = StreamBytes(written);
    auto at = MilestoneOffsets(written.GetMilestones());
    // The realias count lies right before the calibration tables.
    const size_t realias = static_cast<size_t>(at["Workspace Calibration Tables."]) - 2;
    // 0x7FFF claims 32767 entries of 12 bytes, 393204 bytes in all, far more than the section has.
    // 0xFFFF is -1 as a signed 16-bit number, so a check against the upper limit alone would let
    // it pass.
    for (const UInt16 count : {UInt16(0x7FFF), UInt16(0xFFFF)}) {
        Bytes damaged = all;
        damaged[realias] = static_cast<unsigned char>(count >> 8);
        damaged[realias + 1] = static_cast<unsigned char>(count);
        CommonHandleStream stream;
        stream.WriteBlock(damaged.data(), SInt32(damaged.size()));
        stream.SetMarker(0, streamFrom_Start);
        FWorkspace ws;
        EXPECT_THROW(ws.ReadWorkspaceSection(stream, false), LException) << count;
    }

    // The oldest format's packed keyword text claiming more than there is.
    CommonHandleStream old;
    // The size claims 2147483632 bytes while only four follow; it has to be refused by comparison
    // with the data left.
    old << SInt32(0x7FFFFFF0) << SInt32(0);
    old.SetMarker(0, streamFrom_Start);
    FWorkspace ws;
    ws.SetFileVersion(kOldestWorkspaceFileVersion);
    EXPECT_THROW(ws.ReadWorkspaceSection(old, false), LException);
}

// ---- whole files ----

TEST_F(WorkspaceBinaryTest, WrittenWorkspaceReadsBackWhole)
{
    FWorkspace source;
    source.AddStainChannelName(SString("CD3"));
    source.AddNewRealiasedSampleID(SampleIDT{0, 0, 7});
    source.SetKeywordCompensation(true);
    bool notified = false;
    // A matrix text has its name in the first line, then the delimiters, the channel names and one
    // line of coefficients per channel, with carriage returns between lines.
    source.GetCalcDimMgr()->Add(SString("Comp\r<\t>\rFL1\tFL2\r1\t0.1\r0.2\t1\r"), notified);
    source.GetCalcDimMgr()->SetHideUnused(true);
    // Works out the usage flags afresh from the samples; as there are none, the matrix becomes
    // unused, and this is the state the reopened file has to show.
    source.GetCalcDimMgr()->SetAllUsageFlags();   // no sample uses it
    source.WorkspacePreferences()->SetPreferenceSource(WS_HideRowLines)->WS_HideRowLines = true;
    const SInt32 groups = source.GetGroupMgr()->GetGroupCount();

    SString log;
    const Bytes file = Saved(source, &log);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 12), (Bytes{'Q', 'y', 'n', 't', 'e', 'l', 0, 0, 0, 0, 0, 125}));
    // The header records the length of the complete file, which lets a reader tell a cut file from
    // a whole one.
    EXPECT_EQ(GetBE32(file, 88), file.size());
    EXPECT_EQ(GetBE32(file, 92), source.GetCreationDate());
    EXPECT_EQ(GetBE32(file, 100), 0u);   // a save carries no in-use mark
    auto at = MilestoneOffsets(log);
    EXPECT_EQ(at["Initiating stream."], 0);
    // The first section starts right behind the 1024 bytes of the header.
    EXPECT_EQ(at["Workspace keywordlist."], 1024);

    SInt16 code = -1;
    auto ws = Open(file, code);
    ASSERT_EQ(code, 0);
    // Reading fills the workspace through many setters, yet a freshly opened file must not count
    // as changed.
    EXPECT_FALSE(ws->IsModified());
    EXPECT_EQ(ws->GetFileVersion(), kCurrentWorkspaceVersion);
    EXPECT_EQ(ws->GetCreationDate(), source.GetCreationDate());
    EXPECT_EQ(Str(*ws->GetStainChannelList()[0]), "CD3");
    EXPECT_EQ(ws->GetNRealiases(), 1);
    EXPECT_TRUE(ws->GetKeywordCompensation());
    EXPECT_EQ(Str(ws->GetVersionList()), "; " + Str(GetAppVersionString()));
    // The opened workspace was made without the standard groups, so a matching count has to come
    // from the file.
    EXPECT_EQ(ws->GetGroupMgr()->GetGroupCount(), groups);
    FCalcDimMgr* matrices = ws->GetCalcDimMgr();
    ASSERT_EQ(matrices->GetCount(), 1);
    SString name;
    matrices->GetName(1, name);
    EXPECT_EQ(Str(name), "Comp");
    EXPECT_TRUE(matrices->GetHideUnused());
    EXPECT_FALSE(matrices->GetUsageFlag(1));   // no sample uses it
    EXPECT_TRUE(ws->WorkspacePreferences()->GetPreferenceSource(WS_HideRowLines)->WS_HideRowLines);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    EXPECT_TRUE(TheWorkspaceQuestionsDouble().questions.empty());

    // The same workspace written again gives the same bytes but the dates
    // and the checksum that covers them (a save may fall in the next second).
    Bytes again = Saved(*ws);
    Bytes first = file;
    // The file ends in 12 bytes: this tag, four more bytes and the checksum in the last four.
    // Finding the tag confirms that the checksum is where the loop clears it.
    ASSERT_EQ(std::string(again.end() - 12, again.end() - 8), "QYsm");
    // The save date at byte 96 and the checksum are set to zero in both copies, so whatever still
    // differs is a real difference in content.
    for (Bytes* bytes : {&again, &first}) {
        PutBE32(*bytes, 96, 0);
        PutBE32(*bytes, bytes->size() - 4, 0);
    }
    // Equal sizes are required first, since std::mismatch below walks both buffers over the length
    // of the first one.
    ASSERT_EQ(again.size(), first.size());
    EXPECT_TRUE(again == first) << "first difference at "
                                << std::mismatch(again.begin(), again.end(), first.begin()).first - again.begin();
}

// Two samples of one ID in a file: each keeps its own name and analyses,
// the second under a new ID.
TEST_F(WorkspaceBinaryTest, SamplesOfOneIDKeepTheirOwnAnalysesUnderIDsOfTheirOwn)
{
    FWorkspace source;
    const char* const names[] = {"first.fcs", "second.fcs"};
    const char* const own[] = {"First own", "Second own"};
    FSample* samples[2] = {};
    for (int i = 0; i < 2; ++i) {
        samples[i] = wssample::AddBareSample(source, names[i]);
        samples[i]->MakeGateMgr();
        // Each sample gets a population of its own under a different name, so the analyses can be
        // told apart after reading.
        FEventNumberGate* events = samples[i]->GetGateMgr()->MakeEventGate();
        events->SetGateBounds(0, 9);
        wstree::AddPopulation(samples[i]->GetNode(), samples[i]->GetNode(), own[i], events);
    }
    // Set only after both samples are built, to give the file two samples under one ID.
    samples[1]->SetSampleID(samples[0]->GetSampleID());
    SInt16 code = -1;
    auto ws = Open(Saved(source), code);
    ASSERT_EQ(code, 0);
    FSampleMgr* read = ws->GetSampleMgr();
    ASSERT_EQ(read->SampleCount(), 2);
    std::vector<UInt32> ids;
    for (SInt32 i = 1; i <= 2; ++i) {
        FSample* sample = read->GetSample(i);
        SString name;
        sample->GetNode()->GetName(name);
        SCOPED_TRACE(Str(name));
        ASSERT_TRUE(Str(name) == names[i - 1]);
        // Looking the sample up by its ID must give the same object; with a shared ID, at least
        // one of the two would get the other.
        EXPECT_EQ(ws->GetSampleByID(sample->GetSampleID()), sample);
        EXPECT_NE(ws->FindPopulationByPath(sample->GetSampleID(), SString(own[i - 1])), nullptr);
        // For i = 1 this asks for own[1] and for i = 2 for own[0], the other sample's population,
        // which must not turn up here.
        EXPECT_EQ(ws->FindPopulationByPath(sample->GetSampleID(), SString(own[2 - i])), nullptr);
        ids.push_back(sample->GetSampleID().sampleID);
    }
    EXPECT_NE(ids[0], ids[1]);
}

// Uses a sound file of the present format and changes only the version number, so the refusal can
// come from nothing else.
TEST_F(WorkspaceBinaryTest, VersionsOutsideTheReadRangeAreRefused)
{
    FWorkspace source;
    const Bytes file = Saved(source);
    // 21 counts as a failed read, while the listed versions from 20 down are too old; 126 is one
    // above the current 125. The notice depends on the version too: 177 for 20 and 13, 82 for 10
    // and 9, 58 for 8 and 7, 60 for the newer one and 59 for the rest.
    const struct {
        UInt32 version;
        SInt16 notification;
        SInt16 code;
    } cases[] = {
        {21, 59, kWSReadFailed},  {20, 177, kWSReadTooOld}, {13, 177, kWSReadTooOld},
        {12, 59, kWSReadTooOld},  {11, 59, kWSReadTooOld},  {10, 82, kWSReadTooOld},
        {9, 82, kWSReadTooOld},   {8, 58, kWSReadTooOld},   {7, 58, kWSReadTooOld},
        {0, 59, kWSReadTooOld},   {126, 60, kWSReadTooNew},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        TheNotificationDouble().Reset();
        Bytes patched = file;
        PutBE32(patched, 8, c.version);
        // Fills the eight bytes of the minimum version text, padded with zeros; the notice is
        // looked up with "10.2", without the leading space.
        std::memcpy(&patched[168], " 10.2\0\0\0", 8);
        SInt16 code = 0;
        auto ws = Open(patched, code);
        EXPECT_EQ(code, c.code);
        ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
        EXPECT_TRUE(Notified(c.notification, "10.2"));
        // Refusing a file is an expected outcome and must not be reported as a failed internal
        // check.
        EXPECT_EQ(TheFailedCheckDouble().reports.size(), 0u);
    }
}

// Usage counter 73 keeps the oldest format read in the usage period, refused
// files included (the version is known before the read is refused).
TEST_F(WorkspaceBinaryTest, TheOldestFormatReadIsKeptInItsUsageCounter)
{
    FWorkspace source;
    const Bytes file = Saved(source);
    // The rows build on each other, as the counter is not reset between them: 125 leaves 104 in
    // place, 95 lowers it, 100 and the refused 126 leave 95, and 22 lowers it again.
    const struct {
        UInt32 version;
        float kept;
    } opened[] = {{104, 104}, {125, 104}, {95, 95}, {100, 95}, {126, 95}, {22, 22}};
    TaskApplicationDouble& app = TheTaskApplicationDouble();
    // 0 stands for nothing read yet. The first file has to replace it, though 0 is less than its
    // version.
    EXPECT_EQ(app.usage[73], 0.0f);
    for (const auto& c : opened) {
        SCOPED_TRACE(c.version);
        Bytes patched = file;
        PutBE32(patched, 8, c.version);
        SInt16 code = 0;
        TheNotificationDouble().Reset();
        // The result code is left unchecked, as the body is still in the present format and need
        // not be readable under the patched version; the counter alone matters here.
        auto ws = Open(patched, code);
        EXPECT_EQ(app.usage[73], c.kept);
    }
}

TEST_F(WorkspaceBinaryTest, HeaderGatesFollowTheFileVersion)
{
    FWorkspace source;
    Bytes file = Saved(source);
    PutBE32(file, 92, 0xC0ADACFF);
    PutBE32(file, 100, 12345);   // not an in-use mark before version 105
    for (const UInt32 version : {95u, 100u, 104u}) {
        SCOPED_TRACE(version);
        PutBE32(file, 8, version);
        SInt16 code = 0;
        auto ws = Open(file, code);
        EXPECT_EQ(ws->GetFileVersion(), SInt32(version));
        // The creation date bytes are taken from the file for 100 and 104, but not for 95, where
        // the date stays 0.
        EXPECT_EQ(ws->GetCreationDate(), version > 95 ? 0xC0ADACFFu : 0u);
        EXPECT_TRUE(TheWorkspaceQuestionsDouble().questions.empty());
    }

    // Bad magic: nothing shown.
    TheNotificationDouble().Reset();
    Bytes notOurs = file;
    // Byte 6 is one of the two zeros that pad the magic, so the padding is compared as well as the
    // letters.
    notOurs[6] = '!';
    SInt16 code = 0;
    Open(notOurs, code);
    EXPECT_EQ(code, kWSReadBadMagic);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

TEST_F(WorkspaceBinaryTest, AWorkspaceMarkedInUseAsksBeforeOpening)
{
    FWorkspace source;
    Bytes file = Saved(source);
    // Two hours back, so that the question has to say "2 hours ago" even if a few seconds pass
    // during the test.
    PutBE32(file, 100, QyGetDateTime() - 2 * 3600);
    // Eight bytes copy the name together with its closing zero.
    std::memcpy(&file[104], "Bo Chen", 8);

    SInt16 code = 0;
    // The answer has to be waiting before the file is opened, because the question comes up in the
    // middle of the read.
    TheWorkspaceQuestionsDouble().answers.Push(false);
    {
        // The block destroys the workspace, so the bytes read afterwards show what closing does to
        // the file.
        auto ws = Open(file, code, "inuse.qn");
        EXPECT_EQ(code, kWSReadInUseCancelled);
        ASSERT_EQ(TheWorkspaceQuestionsDouble().questions.size(), 1u);
        const RecordedWorkspaceQuestion& q = TheWorkspaceQuestionsDouble().questions[0];
        EXPECT_NE(q.text.find("It was last being used 2 hours ago, by user \"Bo Chen\"."), std::string::npos);
        EXPECT_EQ(q.confirmButton, "Open");
        EXPECT_EQ(q.cancelButton, "Cancel");
    }
    // Closing the refused workspace left the other user's mark.
    Bytes after = ReadFileBytes(folder.File("inuse.qn"));
    EXPECT_EQ(GetBE32(after, 100), GetBE32(file, 100));

    TheWorkspaceQuestionsDouble().answers.Push(true);
    const UInt32 before = QyGetDateTime();
    {
        auto ws = Open(file, code, "inuse.qn");
        EXPECT_EQ(code, 0);
        // Now the mark is this user's.
        after = ReadFileBytes(folder.File("inuse.qn"));
        // Compared with a time taken before the open and not with an exact value, since the clock
        // may move on in between.
        EXPECT_GE(GetBE32(after, 100), before);
        EXPECT_NE(after[104], 0);
        // Only the header changed.
        EXPECT_EQ(Bytes(after.begin() + 1024, after.end()), Bytes(file.begin() + 1024, file.end()));
    }
    // Closing clears the time and leaves the name.
    after = ReadFileBytes(folder.File("inuse.qn"));
    EXPECT_EQ(GetBE32(after, 100), 0u);
    EXPECT_NE(after[104], 0);
}

// The in-use mark is a courtesy to other users; if it cannot be written, the user is warned but
// can still read the file and save it under another name.
TEST_F(WorkspaceBinaryTest, AFileThatCannotBeMarkedOpensWithAWarningAndSavesElsewhere)
{
    FWorkspace source;
    const Bytes file = Saved(source);
    const struct {
        const char* name;
        bool readOnly;   // else removed after opening
    } cases[] = {{"gone.qn", false}, {"locked.qn", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.readOnly && ::geteuid() == 0) continue;   // the superuser writes any file
        TheNotificationDouble().Reset();
        TheFileDialogDouble().Reset();
        WriteFileBytes(folder.File(c.name), file);
        if (c.readOnly) std::filesystem::permissions(folder.File(c.name), std::filesystem::perms::owner_read);
        auto ws = OpenedWorkspace();
        auto* stream = new FFileStream(folder.Spec(c.name));
        ws->SetFileStream(stream);
        stream->OpenDataFork(fsRdPerm);
        // The open file is still read, but nothing can be written to its name.
        if (!c.readOnly) std::filesystem::remove(folder.File(c.name));
        EXPECT_NO_THROW(ws->ReadWorkspace());
        EXPECT_TRUE(Notified(27));
        // The removed file must stay removed: trying to mark it must not create it again. The
        // locked one is still there.
        EXPECT_EQ(std::filesystem::exists(folder.File(c.name)), c.readOnly);

        // No mark of this workspace's is in the way of the Save As the
        // warning asks for.
        TheNotificationDouble().Reset();
        const std::string copy = std::string("copy-") + c.name;
        TheFileDialogDouble().answerPaths.Push(folder.File(copy));
        FSSpec chosen;
        EXPECT_TRUE(ws->AskSaveAs(chosen, false));
        EXPECT_TRUE(TheNotificationDouble().notices.empty());
        const Bytes saved = ReadFileBytes(folder.File(copy));
        // Makes sure that there is a whole header before the in-use time at byte 100 is read from
        // it.
        ASSERT_GT(saved.size(), 1024u);
        EXPECT_NE(GetBE32(saved, 100), 0u);   // the new file is marked
        if (c.readOnly) {
            // Neither the attempt to mark the file nor the save elsewhere may have altered the
            // locked original.
            EXPECT_EQ(ReadFileBytes(folder.File(c.name)), file);
            std::filesystem::permissions(folder.File(c.name), std::filesystem::perms::owner_all);
        }
    }
}

TEST_F(WorkspaceBinaryTest, AReadFailingAfterTheMarkLeavesNoMarkBehind)
{
    // The last step of a read hands the layout editor its window placement.
    struct PlacementFails : FLayoutEditor {
        // Failing in the last step lets the rest of the read happen first, including the writing
        // of the in-use mark.
        void SetSRecListPersistanceRec(const SRecListPersistanceRec&, bool) override { Throw_(memFullErr); }
    };
    FWorkspace source;
    const Bytes file = Saved(source);
    WriteFileBytes(folder.File("w.qn"), file);
    // Declared outside the block so that it outlives the workspace that points to it.
    PlacementFails editor;
    {
        auto ws = OpenedWorkspace();
        ws->SetLayoutEditor(&editor);
        auto* stream = new FFileStream(folder.Spec("w.qn"));
        ws->SetFileStream(stream);
        stream->OpenDataFork(fsRdPerm);
        SInt16 code = 0;
        try {
            ws->ReadWorkspace();
        } catch (const LException& thrown) {
            code = static_cast<SInt16>(thrown.GetErrorCode());
        }
        // The memory error thrown by the editor does not reach the caller as it is; the read
        // reports its general failure code.
        EXPECT_EQ(code, kWSReadFailed);
        // The mark is in the file at this moment, which proves that the failure came after marking
        // and that its later absence is due to the closing.
        EXPECT_NE(GetBE32(ReadFileBytes(folder.File("w.qn")), 100), 0u);
        // The editor is a local of this test, so it is detached before the workspace goes.
        ws->SetLayoutEditor(nullptr);
    }
    // The failed workspace took back its own mark: the next open asks nothing.
    EXPECT_EQ(GetBE32(ReadFileBytes(folder.File("w.qn")), 100), 0u);
}

TEST_F(WorkspaceBinaryTest, CutFilesFailCleanlyAtEveryLength)
{
    FWorkspace source;
    source.AddStainChannelName(SString("CD19"));
    source.AddNewRealiasedSampleID(SampleIDT{0, 0, 4});
    bool notified = false;
    source.GetCalcDimMgr()->Add(SString("M\r<\t>\rA\tB\r1\t0\r0\t1\r"), notified);
    SString log;
    const Bytes file = Saved(source, &log);
    const auto at = MilestoneOffsets(log);
    ASSERT_TRUE(at.count("Table Editor."));
    // The table editor's offset divides the outcomes: data before it is essential, data from it on
    // can be left out.
    const SInt32 tables = at.at("Table Editor.");

    // These lengths lie around the edges in the header: nothing at all, the end of the magic at 8,
    // the end of the version at 12 and the end of the header at 1024.
    std::vector<SInt32> cuts = {0, 1, 7, 8, 12, 1023, 1024, 1025};
    // A cut one byte before, at and after the start of each section tries the counts and sizes
    // that stand at its front; the bounds leave out the empty and the uncut file.
    for (const auto& [label, offset] : at)
        for (SInt32 d : {-1, 0, 1})
            if (offset + d > 0 && offset + d < SInt32(file.size())) cuts.push_back(offset + d);
    // The fixed seed gives the same 40 cuts in each run, so a failure can be repeated.
    std::mt19937 random(11);
    for (int i = 0; i < 40; ++i) cuts.push_back(SInt32(random() % file.size()));

    for (const SInt32 cut : cuts) {
        SCOPED_TRACE(cut);
        TheNotificationDouble().Reset();
        TheWorkspaceQuestionsDouble().Reset();
        // From 1024 bytes on the header is whole and its recorded length exceeds the file's, so
        // the user is asked. A shorter file fails in the header, before there is a length to
        // compare.
        if (cut >= 1024) TheWorkspaceQuestionsDouble().answers.Push(true);   // "Try Reading"
        SInt16 code = 0;
        Open(Bytes(file.begin(), file.begin() + cut), code);
        if (cut >= 1024) {
            ASSERT_EQ(TheWorkspaceQuestionsDouble().questions.size(), 1u);
            EXPECT_EQ(TheWorkspaceQuestionsDouble().questions[0].confirmButton, "Try Reading");
        }
        // Even a cut exactly at the start of the tables opens, as everything essential lies before
        // it.
        if (cut >= tables) {
            // Tables and layouts that cannot be read are left out with a notice.
            EXPECT_EQ(code, 0);
            EXPECT_TRUE(Notified(189));
        } else {
            EXPECT_EQ(code, kWSReadFailed);
        }
    }

    // "Cancel" on the incomplete file.
    TheWorkspaceQuestionsDouble().answers.Push(false);
    SInt16 code = 0;
    // A single missing byte is enough to raise the question.
    Open(Bytes(file.begin(), file.end() - 1), code);
    EXPECT_EQ(code, kWSReadShortCancelled);
    SString confirmation;
    GetDialogText(kQyntelConfirmStringsTable, 40, confirmation);
    EXPECT_EQ(TheWorkspaceQuestionsDouble().questions.back().text, Str(confirmation));

    // A file of version 58 has no recorded length to check.
    Bytes old = file;
    PutBE32(old, 8, 58);
    TheWorkspaceQuestionsDouble().Reset();
    Open(Bytes(old.begin(), old.end() - 1), code);
    EXPECT_TRUE(TheWorkspaceQuestionsDouble().questions.empty());
}

// Tables and layouts close the file and nothing before them needs them: a
// damaged table section leaves out the tables and the layouts after them, a
// damaged layout section the layouts alone; one notice names the file and
// the section, and the rest opens.
TEST_F(WorkspaceBinaryTest, DamagedTableAndLayoutSectionsAreLeftOutWithOneNotice)
{
    FWorkspace source;
    source.AddStainChannelName(SString("CD19"));
    // Table and layout are made from minimal elements that carry just a name, enough to give each
    // editor one visible element to count.
    SXMLElement table(SStringSt(XMLElem_TE_Table), 0);
    table.AddAttribute(XMLAttr_TE_Name, SString("T"));
    source.GetTableEditor()->MakeRecordFromXML(&table);
    SXMLElement layout(SStringSt(XMLElem_LE_Layout), 0);
    layout.AddAttribute(XMLAttr_LE_Name, SString("L"));
    source.GetLayoutEditor()->MakeRecordFromXML(&layout);
    SString log;
    const Bytes file = Saved(source, &log);
    const auto at = MilestoneOffsets(log);
    ASSERT_TRUE(at.count("Table Editor.") && at.count("SLayout Editor."));

    const struct {
        const char* section;
        const char* reason;   // in the notice
        SInt32 tables, layouts;
    } cases[] = {
        {"Table Editor.", "it is damaged in the table editor at byte ", 0, 0},
        {"SLayout Editor.", "it is damaged in the layout editor at byte ", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        // The section's record block claims more bytes than the file holds.
        Bytes damaged = file;
        // Each of these sections begins with the size of its record block; the patched value is
        // 2147483632 bytes.
        PutBE32(damaged, size_t(at.at(c.section)), 0x7FFFFFF0u);
        TheNotificationDouble().Reset();
        SInt16 code = -1;
        auto ws = Open(damaged, code, "damaged.qn");
        EXPECT_EQ(code, 0);
        EXPECT_EQ(ws->GetStainChannelList().GetCount(), 1);
        EXPECT_EQ(ws->GetTableEditor()->CountVisibleElements(), c.tables);
        EXPECT_EQ(ws->GetLayoutEditor()->CountVisibleElements(), c.layouts);
        // Damage in the tables also costs the layouts, but that must not lead to a second notice.
        ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
        EXPECT_TRUE(Notified(189));
        const std::string& notice = TheNotificationDouble().notices.front().message;
        EXPECT_NE(notice.find("File \"damaged.qn\": " + std::string(c.reason)), std::string::npos) << notice;
        // The notice may speak of lost tables only when they are lost: in the layout case the
        // table survives and the phrase must be absent.
        EXPECT_EQ(notice.find("its tables were left out") != std::string::npos, c.tables == 0) << notice;
    }
    // Whole, both come back without a word.
    TheNotificationDouble().Reset();
    SInt16 code = -1;
    auto ws = Open(file, code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ws->GetTableEditor()->CountVisibleElements(), 1);
    EXPECT_EQ(ws->GetLayoutEditor()->CountVisibleElements(), 1);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
}

// ---- compensation matrices ----

TEST(CompensationMatricesBinary, NamesStayUniqueAndTheSectionReadsBack)
{
    // This suite does not use the fixture, so the doubles have to be installed by hand.
    InstallServiceDoubles();
    FCalcDimMgr manager;
    bool notified = false;
    const SString text("CompMatrix\r<\t>\rFL1\tFL2\r1\t0.1\r0.2\t1\r");
    EXPECT_EQ(manager.Add(text, notified), 1);
    // The same text is accepted a second time under a new ID; a name already in use gets a number
    // behind it instead of being refused.
    EXPECT_EQ(manager.Add(text, notified), 2);
    // A text without matrix lines is kept too, marked as background, and its name goes through the
    // same numbering.
    EXPECT_EQ(manager.Add(SString("CompMatrix\rBackgroundInfo\r"), notified), 3);
    // Two of the three additions had to be renamed, but notified is passed along between the calls
    // and holds back the second notice.
    EXPECT_EQ(TheNotificationDouble().notices.size(), 1u);   // once per batch
    // IDs start at 1, so the first entry only fills the place of index 0.
    const char* names[] = {"", "CompMatrix", "CompMatrix-1", "CompMatrix-2"};
    for (SInt32 id = 1; id <= 3; ++id) {
        SString name;
        manager.GetName(id, name);
        EXPECT_EQ(Str(name), names[id]);
    }
    SString renamed;
    manager.GetText(2, renamed);
    // The name is the first line of the text, so renaming has to change the text as well; the
    // coefficients stay as they were.
    EXPECT_EQ(Str(renamed), "CompMatrix-1\r<\t>\rFL1\tFL2\r1\t0.1\r0.2\t1\r");
    EXPECT_TRUE(manager.GetBackgroundFlag(3));
    EXPECT_FALSE(manager.GetBackgroundFlag(1));
    SString acquisition;
    // -1 is no stored matrix but stands for the one defined at acquisition, which has a fixed
    // name.
    manager.GetName(-1, acquisition);
    EXPECT_EQ(Str(acquisition), "Acquisition-defined");
    manager.SetUsageFlag(2, false);
    manager.SetHideUnused(true);

    CommonHandleStream stream;
    stream.SetVersion(kCurrentWorkspaceVersion);
    manager.Write(stream);
    const Bytes b = StreamBytes(stream);
    // The count 3 in four bytes, then the byte for hiding unused matrices.
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 5), (Bytes{0, 0, 0, 3, 1}));

    stream.SetMarker(0, streamFrom_Start);
    FCalcDimMgr read;
    TheNotificationDouble().Reset();
    read.Read(stream);
    // Ending at the very end shows that the reader takes just as much as the writer produced.
    EXPECT_EQ(stream.GetMarker(), stream.GetLength());
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    ASSERT_EQ(read.GetCount(), 3);
    EXPECT_TRUE(read.GetHideUnused());
    // Only matrix 2 was marked unused, so the flags have to come back for each matrix separately.
    EXPECT_TRUE(read.GetUsageFlag(1));
    EXPECT_FALSE(read.GetUsageFlag(2));
    SString text2;
    read.GetText(2, text2);
    EXPECT_EQ(Str(text2), Str(renamed));
}

TEST(CompensationMatricesBinary, OlderFormatsAndDamage)
{
    InstallServiceDoubles();
    // Version 106: no hide byte, no usage bytes (all used); up to 31 the
    // texts are handles.
    for (const SInt32 version : {31, 106}) {
        CommonHandleStream stream;
        // The same bytes serve both versions: a count and one text, with neither of the later
        // bytes.
        stream << SInt32(1);
        stream << SString("Old\r");
        stream.SetMarker(0, streamFrom_Start);
        // Has to be set before reading, since the reader decides by the stream's version which
        // bytes to expect.
        stream.SetVersion(version);
        FCalcDimMgr read;
        read.Read(stream);
        ASSERT_EQ(read.GetCount(), 1) << version;
        EXPECT_TRUE(read.GetUsageFlag(1));
        EXPECT_FALSE(read.GetHideUnused());
        SString text;
        read.GetText(1, text);
        EXPECT_EQ(Str(text), "Old\r");
    }

    // The present layout is a four-byte count, the hide byte, then per matrix a four-byte length,
    // the text and a usage byte. The third row claims 0x00100000 = 1048576 characters and has one;
    // the fourth is complete except for its last byte.
    const Bytes damaged[] = {
        {0x7F, 0xFF, 0xFF, 0xFF, 0},             // count beyond the data
        {0xFF, 0xFF, 0xFF, 0xFF, 0},             // negative count
        {0, 0, 0, 1, 0, 0x00, 0x10, 0, 0, 'x'},  // text longer than the data
        {0, 0, 0, 1, 0, 0, 0, 0, 1, 'x'},        // usage byte missing
    };
    for (const Bytes& b : damaged) {
        CommonHandleStream stream;
        stream.WriteBlock(b.data(), SInt32(b.size()));
        stream.SetMarker(0, streamFrom_Start);
        stream.SetVersion(kCurrentWorkspaceVersion);
        FCalcDimMgr read;
        EXPECT_THROW(read.Read(stream), LException);
    }
}

}  // namespace

// ---- layouts ----

// Layouts saved in the binary file come back with their names and bytes.
TEST_F(WorkspaceBinaryTest, LayoutsSurviveASaveAndReopen)
{
    auto ws = OpenedWorkspace();
    FLayoutEditor* editor = ws->GetLayoutEditor();
    ASSERT_NE(editor, nullptr);
    // The second name contains characters that have a meaning in XML, so a missing or doubled
    // escape would change it on the way.
    for (const char* name : {"First page", "Second & <last>"}) {
        SXMLElement layout(SStringSt(XMLElem_LE_Layout), 1);
        layout.AddAttribute(XMLAttr_LE_Name, SString(name));
        editor->MakeRecordFromXML(&layout);
    }
    // GetData hands over a handle that the caller has to dispose of, here and after reopening.
    Handle before = editor->GetData();
    // The size is passed along because the data may contain zero bytes; the copy is made before
    // the handle is disposed of.
    const std::string beforeBytes(*before, static_cast<size_t>(GetHandleSize(before)));
    DisposeHandle(before);

    SInt16 code = -1;
    auto reopened = Open(Saved(*ws), code, "layouts.qn");
    ASSERT_EQ(code, 0);
    FLayoutEditor* read = reopened->GetLayoutEditor();
    ASSERT_EQ(read->CountVisibleElements(), 2);
    // Names are numbered from 0 here, and the order of adding has to be kept.
    EXPECT_TRUE(read->GetNthName(0).IsEqual(SString("First page")));
    EXPECT_TRUE(read->GetNthName(1).IsEqual(SString("Second & <last>")));
    Handle after = read->GetData();
    // Comparing the bytes also covers what the names and the count do not show.
    EXPECT_EQ(std::string(*after, static_cast<size_t>(GetHandleSize(after))), beforeBytes);
    DisposeHandle(after);
}
