// Every path that writes a person's file, failed at each of its writes,
// flushes and its rename in turn, on a full disk and with a folder that turns
// read-only before the rename: the file that was there stays byte for byte,
// no temporary file is left, and the failure reaches the person as a notice
// or an error code, never as success.
#include "Platform/CoreFoundation/CoreFoundation.h"
#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/Files.h"
#include "Source/FCSAndRelated/FCSDataDecoder.h"
#include "Source/Groups/FGroup.h"
#include "Source/Groups/FGroupMgr.h"
#include "Source/Preferences/QyntelAppPreferences.h"
#include "Source/Sample/ConcatenationRecord.h"
#include "Source/Sample/ExportTaskRecord.h"
#include "Source/Sample/FSample.h"
#include "Source/Sample/FSampleMgr.h"
#include "Source/Sample/FSampleWrite.h"
#include "Source/Tasks/TaskManager.h"
#include "Source/Workspace/FWorkspace.h"
#include "Source/Workspace/Nodes/FGroupNode.h"
#include "Source/Workspace/Nodes/FSampleNode.h"
#include "Source/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/FCSAndRelated/FCSTestFiles.h"
#include "Tests/Source/Sample/SampleFileSupport.h"
#include "Tests/Support/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Every regular file below the folder, by its path relative to it.
using FolderState = std::map<std::string, Bytes>;

FolderState FolderStateOf(const std::string& root)
{
    FolderState state;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (it->is_regular_file())
            state[std::filesystem::relative(it->path(), root).string()] = ReadFileBytes(it->path().string());
    }
    return state;
}

std::string DescribeFolderState(const FolderState& state)
{
    std::string out;
    for (const auto& [name, bytes] : state) out += name + " (" + std::to_string(bytes.size()) + " bytes) ";
    return out;
}

// A sample whose events the test read from a small file of its own.
class SweepSample : public FSample {
public:
    explicit SweepSample(FWorkspace* workspace) : FSample(workspace) {}
    SInt16 Reload(bool) override
    {
        fDataLoaded = 1;
        return 0;
    }
};

// What one save path needs: a workspace, a sample in it, the folder.
struct SaveScene {
    ScratchFolder folder;
    std::unique_ptr<FWorkspace> workspace;
    SweepSample* sample = nullptr;
    // The file the save writes, relative to the folder, and the others it
    // writes with it (all or none).
    std::string target;
    std::vector<std::string> alsoWritten;
    FGroup* group = nullptr;

    // The folder's "source.fcs" read into a sample of the workspace.
    void AddSample()
    {
        FCSFixture f;
        f.keywords = ListModeKeywords(2, 40);
        for (int e = 0; e < 40; ++e)
            for (int p = 0; p < 2; ++p) {
                const unsigned v = unsigned((e * 29 + p * 301) % 1024);
                f.data += std::string{char(v >> 8), char(v & 0xFF)};
            }
        const std::string path = folder.File("source.fcs");
        WriteFileBytes(path, BytesOf(BuildFCS(f)));
        sample = new SweepSample(workspace.get());
        FSSpec spec;
        FSPathMakeFSSpec(path, &spec);
        sample->SetSpecAndAlias(spec);
        ASSERT_EQ(sampletest::ReadIntoSample(sample, path), 0);
        sample->Reload(true);
        new FSampleNode(sample, SString("source.fcs"), workspace.get());
        workspace->GetSampleMgr()->Add(sample);
    }
};

// How a save ended as the person would see it.
struct SaveOutcome {
    bool reported = false;   // a notice or an error code came out
};

struct SavePath {
    const char* name;
    // Makes the files the save will replace or add to (no faults armed).
    std::function<void(SaveScene&)> prepare;
    std::function<SaveOutcome(SaveScene&)> save;
};

SaveOutcome NoticeOutcome()
{
    SaveOutcome o;
    o.reported = !TheNotificationDouble().notices.empty();
    return o;
}

SaveOutcome ThrowingSave(const std::function<void()>& save)
{
    SaveOutcome o;
    try {
        save();
    } catch (const LException& e) {
        o.reported = e.GetErrorCode() != noErr;
    }
    return o;
}

ExportTaskRecord ExportRecord(SaveScene& s, const char* name, UInt8 format)
{
    ExportTaskRecord r;
    FSPathMakeFSSpec(s.folder.File(name), &r.file);
    r.format = format;
    r.delimiter.Assign("\t");
    r.lineEnd.Assign("\r");
    r.keepUncompensated = true;
    return r;
}

std::string gPrefsDomain = "SweepPrefs";

const std::vector<SavePath>& SavePaths()
{
    static const std::vector<SavePath> paths = {
        {"workspace binary",
         [](SaveScene& s) {
             FSSpec spec = s.folder.Spec("Lab.qn");
             s.workspace->DoAESave(spec, '****');
             ASSERT_TRUE(s.workspace->IsSpecified());
             // Bytes no save of this workspace writes stand for the older file.
             WriteFileBytes(s.folder.File("Lab.qn"), BytesOf("the older workspace file"));
             s.workspace->SetModified(true);
             s.target = "Lab.qn";
         },
         [](SaveScene& s) {
             const bool saved = s.workspace->SaveWorkspaceToFile(false, false);
             SaveOutcome o = NoticeOutcome();
             EXPECT_EQ(saved, !o.reported);
             return o;
         }},
        {"workspace XML",
         [](SaveScene& s) {
             WriteFileBytes(s.folder.File("Lab.xml"), BytesOf("<older/>"));
             s.target = "Lab.xml";
         },
         [](SaveScene& s) {
             FSSpec spec = s.folder.Spec("Lab.xml");
             return ThrowingSave([&] { s.workspace->SaveAsXML(spec, kDuplicateFileReplace); });
         }},
        {"template over an older one",
         [](SaveScene& s) {
             FSSpec spec = s.folder.Spec("Lab.qn");
             s.workspace->DoAESave(spec, '****');
             TheFileDialogDouble().answerPaths.Push(s.folder.File("Lab.qnt"));
             s.workspace->SaveAsTemplate();
             ASSERT_TRUE(std::filesystem::exists(s.folder.File("Lab.qnt")));
             WriteFileBytes(s.folder.File("Lab.qnt"), BytesOf("the older template"));
             s.target = "Lab.qnt";
         },
         [](SaveScene& s) {
             TheFileDialogDouble().agreeToReplace = true;
             TheFileDialogDouble().answerPaths.Push(s.folder.File("Lab.qnt"));
             s.workspace->SaveAsTemplate();
             return NoticeOutcome();
         }},
        {"FCS export",
         [](SaveScene& s) {
             s.AddSample();
             s.target = "out.fcs";
         },
         [](SaveScene& s) {
             s.sample->WriteTheFile(ExportRecord(s, "out.fcs", kExportFCS).ToHandle());
             return NoticeOutcome();
         }},
        {"text export",
         [](SaveScene& s) {
             s.AddSample();
             s.target = "out.txt";
         },
         [](SaveScene& s) {
             s.sample->WriteTheFile(ExportRecord(s, "out.txt", kExportChannelText).ToHandle());
             return NoticeOutcome();
         }},
        {"concatenation",
         [](SaveScene& s) {
             s.AddSample();
             s.target = "joined.fcs";
         },
         [](SaveScene& s) {
             ConcatenationJob job;
             FSPathMakeFSSpec(s.folder.File("joined.fcs"), &job.file);
             job.populations.push_back({s.sample->GetSampleID(), SString()});
             // The task that runs it swallows the error: only the notice
             // reaches the person.
             ThrowingSave([&] { s.sample->Concatenate(BuildConcatenationRecord(job)); });
             return NoticeOutcome();
         }},
        {"database tables",
         [](SaveScene& s) {
             s.AddSample();
             s.group = s.workspace->GetGroupMgr()->CreateNewGroup(SString("G"), s.workspace.get());
             s.workspace->GetGroupWidget()->InsertNodeElement(s.group->GetNode(), nullptr, true);
             s.group->Add(s.sample->GetSampleID());
             s.group->GetNode()->SetSelected(true);
             s.target = "G/gating.dat";
             s.alsoWritten = {"G/boundary.dat", "G/statistics.dat"};
         },
         [](SaveScene& s) {
             TheExportDialogDouble().folderAnswers.Push(s.folder.Path());
             return ThrowingSave([&] { s.group->BuildDBTables(); });
         }},
        {"preferences",
         [](SaveScene& s) {
             setenv("XDG_CONFIG_HOME", s.folder.Path().c_str(), 1);
             CFStringRef domain = CFStringCreateWithCString(nullptr, gPrefsDomain.c_str(), kCFStringEncodingUTF8);
             CFStringRef key = CFStringCreateWithCString(nullptr, "Answer", kCFStringEncodingUTF8);
             CFStringRef value = CFStringCreateWithCString(nullptr, "first", kCFStringEncodingUTF8);
             CFPreferencesSetAppValue(key, value, domain);
             EXPECT_TRUE(CFPreferencesAppSynchronize(domain));
             CFStringRef second = CFStringCreateWithCString(nullptr, "second, longer than the first", kCFStringEncodingUTF8);
             CFPreferencesSetAppValue(key, second, domain);
             for (CFStringRef r : {domain, key, value, second}) CFRelease(r);
             s.target = "Qyntel/" + gPrefsDomain + ".plist";
             ASSERT_TRUE(std::filesystem::exists(s.folder.File(s.target)));
         },
         [](SaveScene&) {
             CFStringRef domain = CFStringCreateWithCString(nullptr, gPrefsDomain.c_str(), kCFStringEncodingUTF8);
             SaveOutcome o;
             o.reported = !CFPreferencesAppSynchronize(domain);
             CFRelease(domain);
             return o;
         }},
    };
    return paths;
}

class SafeSaveSweepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        RegisterFCSWorkerFunctions();
        const char* config = std::getenv("XDG_CONFIG_HOME");
        hadConfig = config != nullptr;
        if (config) savedConfig = config;
    }
    void TearDown() override
    {
        QyDisarmFileFaults();
        if (hadConfig)
            setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    // A scene of the path prepared with fresh doubles, ready to save.
    std::unique_ptr<SaveScene> Prepare(const SavePath& path, int round)
    {
        TheNotificationDouble().Reset();
        TheFileDialogDouble().Reset();
        TheClipboardDouble().Reset();
        gPrefsDomain = std::string("SweepPrefs") + std::to_string(round);
        auto scene = std::make_unique<SaveScene>();
        scene->workspace = std::make_unique<FWorkspace>();
        path.prepare(*scene);
        TheNotificationDouble().Reset();
        TheFileDialogDouble().Reset();
        return scene;
    }
    static void Close(std::unique_ptr<SaveScene>& scene)
    {
        // The workspace lets go of its files before the folder goes.
        scene->workspace.reset();
        scene.reset();
    }

    TaskManager manager;
    bool hadConfig = false;
    std::string savedConfig;
    int round = 0;
};

// True when the save put new contents under its target and left every other
// file as it was (no temporary file either).
bool SaveCompleted(const SaveScene& scene, const FolderState& before, const FolderState& after)
{
    auto written = after.find(scene.target);
    if (written == after.end()) return false;
    auto old = before.find(scene.target);
    if (old != before.end() && old->second == written->second) return false;
    FolderState rest = after;
    rest.erase(scene.target);
    for (const std::string& also : scene.alsoWritten)
        if (rest.erase(also) == 0) return false;
    FolderState restBefore = before;
    restBefore.erase(scene.target);
    return rest == restBefore;
}

// Fails step n = 1, 2, ... of every save until one completes. A failing step
// after the rename (the in-use mark of a saved workspace is best effort) may
// pass unreported, but only when the save is complete.
TEST_F(SafeSaveSweepTest, EachFailingWriteFlushOrRenameLeavesTheOldFileAndIsReported)
{
    for (const SavePath& path : SavePaths()) {
        SCOPED_TRACE(path.name);
        int reported = 0;
        for (SInt32 n = 1; n <= 400; ++n) {
            SCOPED_TRACE("failing step " + std::to_string(n));
            auto scene = Prepare(path, ++round);
            if (HasFatalFailure()) return;
            const FolderState before = FolderStateOf(scene->folder.Path());
            QyFileFaultPlan plan;
            plan.failAt = n;
            QyArmFileFaults(plan);
            const SaveOutcome outcome = path.save(*scene);
            const bool fired = QyFileFaultFired();
            QyDisarmFileFaults();
            const FolderState after = FolderStateOf(scene->folder.Path());
            if (outcome.reported) {
                ++reported;
                EXPECT_TRUE(fired) << "a save without a fault failed";
                EXPECT_EQ(after, before) << "before: " << DescribeFolderState(before) << "after: " << DescribeFolderState(after);
            } else {
                EXPECT_TRUE(SaveCompleted(*scene, before, after))
                    << "the failure passed for success; before: " << DescribeFolderState(before) << "after: " << DescribeFolderState(after);
            }
            Close(scene);
            if (!fired) break;
        }
        EXPECT_GE(reported, 2) << "too few steps were counted";
    }
}

// A file-size limit in a child process: writes past it fail as on a full
// disk. The limits cut each save at its start, half way and one byte short.
TEST_F(SafeSaveSweepTest, AFullDiskLeavesTheOldFileAndIsReported)
{
    for (const SavePath& path : SavePaths()) {
        SCOPED_TRACE(path.name);
        // The size of the file a complete save writes.
        off_t largest = 0;
        {
            auto scene = Prepare(path, ++round);
            if (HasFatalFailure()) return;
            const FolderState before = FolderStateOf(scene->folder.Path());
            ASSERT_FALSE(path.save(*scene).reported);
            const FolderState after = FolderStateOf(scene->folder.Path());
            ASSERT_TRUE(SaveCompleted(*scene, before, after));
            largest = static_cast<off_t>(after.at(scene->target).size());
            for (const std::string& also : scene->alsoWritten)
                largest = std::max(largest, static_cast<off_t>(after.at(also).size()));
            Close(scene);
        }
        ASSERT_GT(largest, 1);
        for (const off_t limit : {off_t(0), largest / 2, largest - 1}) {
            SCOPED_TRACE("limit " + std::to_string(limit));
            auto scene = Prepare(path, ++round);
            if (HasFatalFailure()) return;
            const FolderState before = FolderStateOf(scene->folder.Path());
            std::fflush(nullptr);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::alarm(30);   // a save that hangs fails the test instead
                std::signal(SIGXFSZ, SIG_IGN);
                struct rlimit r = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
                if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(3);
                const SaveOutcome outcome = path.save(*scene);
                ::_exit(outcome.reported ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status)) << "the saving child died, status " << status;
            EXPECT_EQ(WEXITSTATUS(status), 0) << "the failure passed for success";
            const FolderState after = FolderStateOf(scene->folder.Path());
            EXPECT_EQ(after, before) << "before: " << DescribeFolderState(before) << "after: " << DescribeFolderState(after);
            Close(scene);
        }
    }
}

// The folder turns read-only between the temporary file and the rename:
// really (chmod at the rename step) or as an injected refusal of the rename,
// which works for the superuser too, whom a read-only folder does not stop.
void CheckRenameRefused(const SavePath& path, std::unique_ptr<SaveScene> scene, bool injected)
{
    const std::string folder = scene->folder.Path();
    // The folder that holds the file being saved.
    const std::string holder = std::filesystem::path(scene->folder.File(scene->target)).parent_path().string();
    const FolderState before = FolderStateOf(folder);
    QyFileFaultPlan plan;
    plan.kinds = kQyFileStepReplace;
    plan.failAt = 1;
    if (injected) {
        plan.error = permErr;
    } else {
        plan.error = noErr;
        plan.before = [holder] { ::chmod(holder.c_str(), 0555); };
    }
    QyArmFileFaults(plan);
    const SaveOutcome outcome = path.save(*scene);
    const bool fired = QyFileFaultFired();
    QyDisarmFileFaults();
    ::chmod(holder.c_str(), 0700);
    EXPECT_TRUE(fired) << "the save renamed nothing";
    EXPECT_TRUE(outcome.reported) << "the failure passed for success";
    FolderState after = FolderStateOf(folder);
    if (!injected) {
        // A read-only folder also keeps the temporary file from being
        // removed: only the files that were there are compared.
        for (auto it = after.begin(); it != after.end();)
            it = before.count(it->first) == 0 ? after.erase(it) : std::next(it);
    }
    EXPECT_EQ(after, before) << "before: " << DescribeFolderState(before) << "after: " << DescribeFolderState(after);
    scene->workspace.reset();
}

TEST_F(SafeSaveSweepTest, ARefusedRenameKeepsTheOldFileAndIsReported)
{
    for (const SavePath& path : SavePaths()) {
        SCOPED_TRACE(path.name);
        auto scene = Prepare(path, ++round);
        if (HasFatalFailure()) return;
        CheckRenameRefused(path, std::move(scene), true);
    }
}

TEST_F(SafeSaveSweepTest, AFolderThatTurnsReadOnlyBeforeTheRenameKeepsTheOldFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as the superuser, whom a read-only folder does not stop; "
                        "ARefusedRenameKeepsTheOldFileAndIsReported covers the refusal";
    for (const SavePath& path : SavePaths()) {
        SCOPED_TRACE(path.name);
        auto scene = Prepare(path, ++round);
        if (HasFatalFailure()) return;
        CheckRenameRefused(path, std::move(scene), false);
    }
}

}  // namespace
