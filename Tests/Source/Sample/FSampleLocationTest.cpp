// Finding a sample's moved data file again, and the small location services
// (file name, URL keywords, information text).
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/FunctionLibraries/SAliasUtilities.h"
#include "Source/Data/FCSAndRelated/FCSStream.h"
#include "Source/Data/FCSAndRelated/FFCSHeader.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Source/FCSAndRelated/FCSTestFiles.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// Builds the bytes of a small list-mode file with two parameters and two events. The tests give a
// file its identity through $BTIM: the same time stands for the sample's own acquisition, another
// time for a different one. $FIL is the name recorded inside the file and may differ from its name
// on disk.
std::string DataFile(const char* btim, const char* fil, const KeywordPairs& extra = {})
{
    FCSFixture f;
    f.keywords = ListModeKeywords(2, 2, 16, "1,2");
    f.keywords.push_back({"$DATE", "01-JAN-2020"});
    f.keywords.push_back({"$BTIM", btim});
    f.keywords.push_back({"$FIL", fil});
    for (const auto& k : extra) f.keywords.push_back(k);
    // Two events of two 16-bit values, low byte first as "1,2" says: 1, 2, 3, 4. The length of 8
    // must be given, because a string built from the literal alone would end at the first zero
    // byte.
    f.data = std::string("\x01\x00\x02\x00\x03\x00\x04\x00", 8);
    return BuildFCS(f);
}

// The relocation double plays the person: a test queues choices and files before a reload, then
// counts in asked and browsed what was consulted. Members are destroyed in reverse order, so the
// workspace goes before its scratch folder, and samples held in a test body go before both.
class FSampleLocationTest : public ::testing::Test {
public:
    void SetUp() override
    {
        FCSRelocationService::Install(&TheFCSRelocationDouble());
    }
    void TearDown() override
    {
        // A cancelled search leaves the global task manager cancelled. Without this reset the flag
        // would carry over into the next test.
        if (gTaskManager != nullptr) gTaskManager->SetCancelled(false);
    }

    // The parent folders are made first, since writing a file does not create them. Folders that
    // already exist are accepted, so a test can put several files in one place or replace a file.
    std::string Put(const std::string& relative, const std::string& bytes)
    {
        const std::string path = folder.File(relative);
        fs::create_directories(fs::path(path).parent_path());
        WriteFileBytes(path, BytesOf(bytes));
        return path;
    }
    // Takes a listed sample out of its workspace's list before it goes.
    struct Unlist {
        FWorkspace* workspace;
        void operator()(FSample* sample) const
        {
            // The manager is told while the sample still exists; deleting first would leave its
            // list with a pointer to freed memory.
            workspace->GetSampleMgr()->SampleNodeDeleted(sample);
            delete sample;
        }
    };
    using KnownSample = std::unique_ptr<FSample, Unlist>;

    // A sample that has read its file's keywords once (its identity).
    KnownSample Known(const std::string& path)
    {
        FSSpec spec;
        EXPECT_EQ(FSPathMakeFSSpec(path, &spec), noErr);
        KnownSample sample(new FSample(spec, &workspace), Unlist{&workspace});
        // This read must come before a test moves or replaces the file, because the keywords
        // learned here are what candidates are later compared with.
        EXPECT_EQ(sample->Reload(false), 0);
        // Listed, as every sample of a workspace is: the realias list names
        // samples by identity.
        workspace.GetSampleMgr()->Add(sample.get());
        return sample;
    }
    void Move(const std::string& from, const std::string& to)
    {
        // A rename fails when the target's parent folder does not exist. Moving a single file
        // leaves its old folder behind, empty, which matters to tests that need the folder gone
        // too.
        fs::create_directories(fs::path(folder.File(to)).parent_path());
        fs::rename(folder.File(from), folder.File(to));
    }
    static std::string PathOf(FSample& sample) { return FSSpecPath(sample.GetFSSpec()); }

    ScratchFolder folder;
    FWorkspace workspace;
};

// ---- moved files -----------------------------------------------------------------------------

TEST_F(FSampleLocationTest, FileAtItsPlaceIsReadWithoutAskingAnybody)
{
    auto sample = Known(Put("run/a.fcs", DataFile("10:00:00", "a.fcs")));
    sample->Purge(0);
    EXPECT_EQ(sample->Reload(true), 0);
    EXPECT_TRUE(TheFCSRelocationDouble().asked.empty());
}

// One answer has to serve two samples. Finding a.fcs records the move to new/run1, and b.fcs is
// then looked for there under its own name, with no further answer queued.
TEST_F(FSampleLocationTest, SecondFileOfAMovedFolderIsFoundBesideTheFirstWithoutADialog)
{
    auto a = Known(Put("old/run1/a.fcs", DataFile("10:00:00", "a.fcs")));
    auto b = Known(Put("old/run1/b.fcs", DataFile("11:00:00", "b.fcs")));
    Move("old", "new");
    auto& dialog = TheFCSRelocationDouble();
    dialog.choices.Push(kFileSearchBrowse);
    dialog.files.Push(folder.File("new/run1/a.fcs"));

    ASSERT_EQ(a->Reload(true), 0);
    ASSERT_EQ(dialog.asked.size(), 1u);
    EXPECT_EQ(dialog.asked[0].fileName, "a.fcs");
    // The folder reported is the old one with links resolved. It no longer exists and canonical
    // throws for such a path, so the scratch folder is resolved and the lost part appended as
    // text.
    EXPECT_EQ(dialog.asked[0].folderPath, fs::canonical(folder.Path()).string() + "/old/run1");
    EXPECT_FALSE(dialog.asked[0].volumeMissing);
    EXPECT_EQ(PathOf(*a), folder.File("new/run1/a.fcs"));
    // The file specification and the alias must both follow the move; with one left behind, a
    // later look-up would lead to the old place.
    EXPECT_EQ(AliasPath(a->GetAlias()), folder.File("new/run1/a.fcs"));
    EXPECT_EQ(workspace.GetNRealiases(), 1);

    ASSERT_EQ(b->Reload(true), 0);
    // The count is still the one from a.fcs, so b.fcs was found without a question.
    EXPECT_EQ(dialog.asked.size(), 1u);
    EXPECT_EQ(PathOf(*b), folder.File("new/run1/b.fcs"));
    EXPECT_TRUE(b->DataLoaded());
}

// The stored name b.fcs exists nowhere after the move. The match comes from $FIL, tube2.fcs, tried
// in the folder where a.fcs was found.
TEST_F(FSampleLocationTest, RenamedFileIsFoundByItsFILKeywordInTheFolderOfAFileFoundAgain)
{
    auto a = Known(Put("old/a.fcs", DataFile("10:00:00", "a.fcs")));
    auto b = Known(Put("old/b.fcs", DataFile("11:00:00", "tube2.fcs")));
    Move("old/a.fcs", "new/a.fcs");
    Move("old/b.fcs", "new/tube2.fcs");
    TheFCSRelocationDouble().choices.Push(kFileSearchBrowse);
    TheFCSRelocationDouble().files.Push(folder.File("new/a.fcs"));
    ASSERT_EQ(a->Reload(true), 0);
    ASSERT_EQ(b->Reload(true), 0);
    EXPECT_EQ(PathOf(*b), folder.File("new/tube2.fcs"));
    EXPECT_EQ(TheFCSRelocationDouble().asked.size(), 1u);
}

TEST_F(FSampleLocationTest, SearchChoiceFindsTheFileBelowTheNearestFolderLeft)
{
    auto c = Known(Put("old/deep/c.fcs", DataFile("12:00:00", "c.fcs")));
    Move("old/deep/c.fcs", "elsewhere/x/c.fcs");
    // With old gone, the nearest folder left above old/deep/c.fcs is the scratch folder itself.
    // The search must go down two levels from there to reach elsewhere/x/c.fcs.
    fs::remove_all(folder.File("old"));
    TheFCSRelocationDouble().choices.Push(kFileSearchSearch);
    ASSERT_EQ(c->Reload(true), 0);
    EXPECT_EQ(PathOf(*c), folder.File("elsewhere/x/c.fcs"));
    // Other missing files are now looked for beside it.
    EXPECT_EQ(workspace.GetNRealiases(), 1);
    EXPECT_EQ(TheFCSRelocationDouble().browsed, 0);
}

TEST_F(FSampleLocationTest, FailedRemountShowsNotice53ThenTheOpenDialog)
{
    auto c = Known(Put("old/c.fcs", DataFile("12:00:00", "c.fcs")));
    Move("old/c.fcs", "moved/c.fcs");
    auto& dialog = TheFCSRelocationDouble();
    // The file has merely moved, so remounting cannot bring it back. The queued file is then taken
    // by the open dialog that follows the notice, which is why browsed ends at 1.
    dialog.choices.Push(kFileSearchRemount);
    dialog.files.Push(folder.File("moved/c.fcs"));
    ASSERT_EQ(c->Reload(true), 0);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    // Searching backwards from position 0 can match at the very start alone, so this checks how
    // the notice begins and leaves the rest of its wording open.
    EXPECT_EQ(TheNotificationDouble().notices[0].message.rfind("Qyntel still can't find the file \"c.fcs\".", 0), 0u);
    EXPECT_EQ(dialog.browsed, 1);
}

// A candidate beside the file found again is refused unless it is a regular
// file inside that folder holding the sample's data; the stored location
// stays as it was, and the person is asked.
TEST_F(FSampleLocationTest, RefusedCandidatesLeaveTheLocationUnchanged)
{
    struct Case {
        const char* what;
        std::function<void(FSampleLocationTest&)> place;   // puts something at new/b.fcs
    };
    const Case kCases[] = {
        {"a folder", [](FSampleLocationTest& t) { fs::create_directories(t.folder.File("new/b.fcs")); }},
        {"a link to a file outside the folder",
         [](FSampleLocationTest& t) {
             // The linked file has the right time and name, so its content would match. What rules
             // it out is that it lies outside the folder new.
             const std::string outside = t.Put("outside/b.fcs", DataFile("11:00:00", "b.fcs"));
             fs::create_symlink(outside, t.folder.File("new/b.fcs"));
         }},
        {"another acquisition", [](FSampleLocationTest& t) { t.Put("new/b.fcs", DataFile("23:59:59", "b.fcs")); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder.File("old"));
        fs::remove_all(folder.File("new"));
        fs::remove_all(folder.File("outside"));
        // A workspace remembers where files were found again, so each case gets its own; otherwise
        // a move recorded in one case could influence the next.
        FWorkspace ws;
        // Known would tie the sample to the fixture's workspace, so samples are made here for ws.
        // They are not listed, and plain deletion is enough. They are declared after ws and so go
        // before it.
        auto load = [&](const char* name, const char* btim) {
            FSSpec spec;
            FSPathMakeFSSpec(Put(std::string("old/") + name, DataFile(btim, name)), &spec);
            auto s = std::make_unique<FSample>(spec, &ws);
            EXPECT_EQ(s->Reload(false), 0);
            return s;
        };
        auto a = load("a.fcs", "10:00:00");
        auto b = load("b.fcs", "11:00:00");
        Move("old/a.fcs", "new/a.fcs");
        fs::remove(folder.File("old/b.fcs"));
        c.place(*this);
        auto& dialog = TheFCSRelocationDouble();
        // Counts and queued answers must start afresh, because the checks below expect exactly two
        // questions in each case.
        dialog.Reset();
        // The first choice answers for a.fcs, whose new folder then supplies the candidate for
        // b.fcs. The second answers the question that follows when that candidate is refused.
        dialog.choices.Push(kFileSearchBrowse, kFileSearchCancel);
        dialog.files.Push(folder.File("new/a.fcs"));
        ASSERT_EQ(a->Reload(true), 0);

        EXPECT_EQ(b->Reload(true), fnfErr);
        EXPECT_EQ(dialog.asked.size(), 2u);
        EXPECT_FALSE(b->DataLoaded());
        EXPECT_EQ(AliasPath(b->GetAlias()), folder.File("old/b.fcs"));
        EXPECT_EQ(FSSpecPath(b->GetFSSpec()), folder.File("old/b.fcs"));
        if (gTaskManager != nullptr) {
            EXPECT_TRUE(gTaskManager->IsCancelled());
            // Cancelling for b.fcs set this global flag; it is cleared so that the next case does
            // not start out cancelled.
            gTaskManager->SetCancelled(false);
        }
    }
}

TEST_F(FSampleLocationTest, ChosenFileThatIsNotTheSamplesIsRefusedAfterOneMoreTry)
{
    auto a = Known(Put("old/a.fcs", DataFile("10:00:00", "a.fcs")));
    const std::string wrong = Put("new/a.fcs", DataFile("09:00:00", "a.fcs"));
    fs::remove(folder.File("old/a.fcs"));
    auto& dialog = TheFCSRelocationDouble();
    dialog.choices.Push(kFileSearchBrowse);
    // The wrong file differs in its time, 09:00:00 against 10:00:00. It uses up the first try and
    // brings the notice; the second entry ends the second try without a file.
    dialog.files.Push(wrong, "");
    EXPECT_EQ(a->Reload(true), fnfErr);
    EXPECT_EQ(dialog.browsed, 2);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_EQ(AliasPath(a->GetAlias()), folder.File("old/a.fcs"));
    // A refused choice must not be remembered as a move, or other samples would be looked for
    // beside the wrong file.
    EXPECT_EQ(workspace.GetNRealiases(), 0);
}

// Taken from the folder new, "../secret/b.fcs" would lead to a file that exists and holds the
// right data. The expected fnfErr therefore shows that the name was refused for being a path, not
// for its content.
TEST_F(FSampleLocationTest, FILKeywordNamingAPathIsNotFollowed)
{
    auto a = Known(Put("old/a.fcs", DataFile("10:00:00", "a.fcs")));
    auto b = Known(Put("old/b.fcs", DataFile("11:00:00", "../secret/b.fcs")));
    Move("old/a.fcs", "new/a.fcs");
    Move("old/b.fcs", "secret/b.fcs");
    TheFCSRelocationDouble().choices.Push(kFileSearchBrowse, kFileSearchCancel);
    TheFCSRelocationDouble().files.Push(folder.File("new/a.fcs"));
    ASSERT_EQ(a->Reload(true), 0);
    EXPECT_EQ(b->Reload(true), fnfErr);
}

TEST_F(FSampleLocationTest, RelocationDuringTheReadRestartsOnTheNewFile)
{
    // The file at the sample's place is another acquisition; the person
    // points at the right one, which is read from its own HEADER and TEXT.
    auto a = Known(Put("a.fcs", DataFile("10:00:00", "a.fcs")));
    // Same path and name but another start time, so the mismatch shows up when the file is read,
    // not when it is located.
    Put("a.fcs", DataFile("08:00:00", "a.fcs"));
    const std::string right = Put("right/a.fcs", DataFile("10:00:00", "a.fcs"));
    TheFCSRelocationDouble().files.Push(right);
    ASSERT_EQ(a->Reload(true), 0);
    EXPECT_EQ(PathOf(*a), right);
    EXPECT_TRUE(a->DataLoaded());
    ASSERT_FALSE(TheNotificationDouble().notices.empty());
    EXPECT_EQ(TheNotificationDouble().notices[0].message.rfind("Qyntel could not find the right data file:", 0), 0u);
}

// The part before the hash sign, "Experiment twelve ", is how the long $FIL name begins, so three
// entries pass the name test. The keywords then rule out #1 by its time, and #3 is a folder, which
// leaves #2.
TEST_F(FSampleLocationTest, FolderSearchComparesNamesBeforeHashThenKeywords)
{
    const char* fil = "Experiment twelve tube one long name.fcs";
    auto sample = Known(Put("orig/x.fcs", DataFile("10:00:00", fil)));
    Put("pool/Experiment twelve #1", DataFile("09:00:00", fil));   // other acquisition
    Put("pool/Experiment twelve #2", DataFile("10:00:00", fil));   // ours
    Put("pool/Unrelated", "not a data file");
    fs::create_directories(folder.File("pool/Experiment twelve #3"));
    FSSpec pool = folder.Spec("pool"), found;
    ASSERT_TRUE(sample->SearchDirectoryForOurFile(pool, &found));
    EXPECT_EQ(FSSpecPath(found), folder.File("pool/Experiment twelve #2"));
    // The stored location is the caller's to change.
    EXPECT_EQ(PathOf(*sample), folder.File("orig/x.fcs"));

    FSSpec other = folder.Spec("orig");
    // Two outcomes pass: nothing found, or the sample's own file found. The check fails if the
    // search reports success with any other path.
    EXPECT_FALSE(sample->SearchDirectoryForOurFile(other, &found) &&
                 FSSpecPath(found) != folder.File("orig/x.fcs"));
}

TEST_F(FSampleLocationTest, PathAndRemoteSamplesAreNotSearched)
{
    FSSpec spec = folder.Spec("gone.fcs");
    FSample path(spec, &workspace);
    path.SetFileLocator(kFileLocFilePath);
    // Even with the argument true, a sample located by path reports the absent file at once and no
    // question is asked. The remote sample below has no local file to look for and succeeds.
    EXPECT_EQ(path.PrepForRead(true), fnfErr);
    FSample remote(&workspace);
    remote.SetFileLocator(kFileLocURL);
    EXPECT_EQ(remote.PrepForRead(false), 0);
    EXPECT_TRUE(TheFCSRelocationDouble().asked.empty());
}

// ---- location data, names, URLs, information -------------------------------------------------

TEST_F(FSampleLocationTest, LocationDataIsAFreshAliasForLocalFilesAndNothingForRemoteOnes)
{
    FSSpec spec;
    FSPathMakeFSSpec(Put("a.fcs", DataFile("10:00:00", "a.fcs")), &spec);
    FSample local(spec, &workspace);
    Handle data = nullptr;
    SInt32 size = 0;
    bool dispose = false;
    local.GetFileLocationData(data, size, dispose);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(dispose);
    // The handle is a separate one that the caller must dispose of, as the dispose flag says.
    // Handing out the sample's own alias would let a caller free it under the sample.
    EXPECT_NE(data, local.GetAlias());
    EXPECT_EQ(size, static_cast<SInt32>(GetHandleSize(data)));
    EXPECT_EQ(AliasPath(data), folder.File("a.fcs"));
    DisposeHandle(data);

    // A sample read from a workspace with only its alias finds the file
    // quietly, where the alias says it is.
    FSample restored(&workspace);
    AliasHandle alias = nullptr;
    ASSERT_EQ(MakeNewAlias(&spec, &alias), noErr);
    restored.SetAliasHandle(alias);
    EXPECT_EQ(FSSpecPath(restored.GetFSSpec()), folder.File("a.fcs"));
    SString name;
    restored.GetFileName(name);
    EXPECT_EQ(Str(name), "a.fcs");

    local.ForceRelocation();
    EXPECT_EQ(local.GetAlias(), nullptr);
    // The variable still holds the handle disposed of above, so the null check shows that the call
    // resets its outputs even when there is no alias to give.
    local.GetFileLocationData(data, size, dispose);
    EXPECT_EQ(data, nullptr);
    EXPECT_FALSE(dispose);

    FSample remote(&workspace);
    remote.SetFileLocator(kFileLocURL);
    remote.GetFileLocationData(data, size, dispose);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
}

TEST_F(FSampleLocationTest, URLKeywordsAndTheFTPRecoding)
{
    struct Case {
        const char* url;
        bool recode;
        const char* resolved;
        const char* server;
        const char* path;
    };
    const Case kCases[] = {
        {"ftp://data.example.org/runs/tube.fcs", true, "http://data.example.org/runs/tube.fcs",
         "data.example.org", "runs/tube.fcs"},
        {"ftp://data.example.org/runs/tube.fcs", false, "ftp://data.example.org/runs/tube.fcs",
         "data.example.org", "runs/tube.fcs"},
        {"https://host", true, "https://host", "host", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.url);
        FWorkspace ws;
        // Recoding is a preference of the workspace, so it is set before the URL is translated,
        // and each case has a workspace of its own.
        ws.WorkspacePreferences()->SetPreferenceSource(QY_RecodeFTPAsHTTP)->QY_RecodeFTPAsHTTP = c.recode;
        FSample sample(&ws);
        sample.SetFileLocator(kFileLocURL);
        sample.GetInfo().url.Assign(c.url);
        FFCSHeader* header = new FFCSHeader;
        sample.SetFCSHeader(header);
        sample.SetURLKeywords();
        SString value;
        sample.GetKeywordValue(kSampleURL, value, true);
        EXPECT_EQ(Str(value), c.resolved);
        sample.GetKeywordValue(kSampleURLServer, value, true);
        EXPECT_EQ(Str(value), c.server);
        sample.GetFileName(value);
        EXPECT_EQ(Str(value), c.path);
        // Translated once: a later change of the stored URL keeps the key.
        sample.GetInfo().url.Assign("ftp://other/x");
        sample.TranslateURL();
        EXPECT_EQ(Str(sample.GetResolvedURL()), c.resolved);
    }
}

TEST_F(FSampleLocationTest, InformationTextListsTheLabelsOnceAndCutsLongValues)
{
    // A value of 200 characters is over the limit: the text keeps the first 132 and states the
    // original length.
    const std::string longValue(200, 'v');
    auto sample = Known(Put("a.fcs", DataFile("10:00:00", "a.fcs",
                                              {{"$SYS", "Linux"}, {"$P2S", "CD3"}, {"LONG", longValue}})));
    Handle info = nullptr, parameters = nullptr;
    // Starts out filled so that the check at the end proves the call empties it for a sample
    // without compensation.
    SString compensation("x");
    sample->GetSampleInfo(info, parameters, compensation);
    ASSERT_NE(info, nullptr);
    const std::string text(*info, static_cast<size_t>(GetHandleSize(info)));
    // The labelled lines come from $DATE, $SYS and $FIL. Lines end in a carriage return, and an
    // empty line separates them from the full keyword list.
    EXPECT_EQ(text.rfind("Date: 01-JAN-2020\rSystem: Linux\rFile: a.fcs\r\rList of all keywords:\r", 0), 0u);
    size_t systems = 0;
    // Counts every occurrence by searching on from one past the last match; a second one would
    // mean that $SYS was labelled again in the keyword list.
    for (size_t p = text.find("System: "); p != std::string::npos; p = text.find("System: ", p + 1)) ++systems;
    EXPECT_EQ(systems, 1u);
    EXPECT_NE(text.find("LONG: " + std::string(132, 'v') +
                        " ... Keyword value truncated; was originally 200 characters long.\r"),
              std::string::npos);
    // The handle's size includes a closing zero byte, so code that takes the text by size must
    // allow for it.
    EXPECT_EQ(text.back(), '\0');
    // The label from $P2S follows its parameter's name, while the first parameter has none. The
    // length is 3 + 1 + 7 characters plus the closing zero, 12 in all.
    EXPECT_EQ(std::string(*parameters, static_cast<size_t>(GetHandleSize(parameters))),
              std::string("FL1\rFL2 CD3\0", 12));
    EXPECT_TRUE(compensation.IsEmpty());
    DisposeHandle(info);
    DisposeHandle(parameters);
}

}  // namespace
