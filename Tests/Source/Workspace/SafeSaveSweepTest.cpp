// Every path that writes a person's file, failed at each of its writes,
// flushes and its rename in turn, on a full disk and with a folder that turns
// read-only before the rename: the file that was there stays byte for byte,
// no temporary file is left, and the failure reaches the person as a notice
// that names the file and says why, never as success.
#include "Platform/CoreFoundation/CoreFoundation.h"
#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/Files.h"
#include "Source/Data/FCSAndRelated/FCSDataDecoder.h"
#include "Source/Analysis/Groups/FGroup.h"
#include "Source/Analysis/Groups/FGroupMgr.h"
#include "Source/UI/Platforms/Compensation/DeCompensator.h"
#include "Source/Analysis/Workspace/Nodes/ConcatenationRecord.h"
#include "Source/Data/Sample/ExportTaskRecord.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/Sample/FSampleWrite.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FGroupNode.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/UI/Workspace/TwistWidgets/FGroupTwistWidget.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/PicFiles.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/FCSAndRelated/FCSTestFiles.h"
#include "Tests/Source/Sample/SampleFileSupport.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <grp.h>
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
    std::string notices;     // every notice shown, one a line
};

struct SavePath {
    const char* name;
    // The name a failure's notice must show (null: the path reports by its
    // result only).
    const char* told;
    // Makes the files the save will replace or add to (no faults armed).
    std::function<void(SaveScene&)> prepare;
    std::function<SaveOutcome(SaveScene&)> save;
};

std::string NoticesShown()
{
    std::string shown;
    for (const RecordedNotice& n : TheNotificationDouble().notices) shown += n.message + "\n";
    return shown;
}

SaveOutcome NoticeOutcome()
{
    SaveOutcome o;
    o.reported = !TheNotificationDouble().notices.empty();
    o.notices = NoticesShown();
    return o;
}

// A save that answers whether it saved: it must fail exactly when it tells.
SaveOutcome AnsweringSave(bool saved)
{
    SaveOutcome o = NoticeOutcome();
    EXPECT_EQ(saved, !o.reported);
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
    o.notices = NoticesShown();
    return o;
}

// What is wrong with how a failed save was told ("" when nothing): one
// notice naming the file and, when given, saying why in words.
std::string ToldProblem(const SavePath& path, const SaveOutcome& outcome, const char* reason)
{
    if (path.told == nullptr) return std::string();
    const std::string& shown = outcome.notices;
    if (shown.empty()) return "no notice";
    if (std::count(shown.begin(), shown.end(), '\n') != 1) return "more than one notice: " + shown;
    if (shown.find(std::string("\"") + path.told + "\"") == std::string::npos) return "the file is not named: " + shown;
    if (reason != nullptr && shown.find(reason) == std::string::npos) return std::string("not told \"") + reason + "\": " + shown;
    return std::string();
}

// A small picture of one block.
std::unique_ptr<Pic> BlockPicture()
{
    auto pic = std::make_unique<Pic>("block");
    Rect frame{0, 0, 20, 30};
    {
        StPicOpen open(pic.get(), frame);
        Rect block{4, 4, 16, 26};
        sPicGraph.PaintRect(&block);
    }
    return pic;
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
        {"workspace binary", "Lab.qn",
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
             return AnsweringSave(s.workspace->SaveWorkspaceToFile(false, false));
         }},
        {"workspace XML", "Lab.xml",
         [](SaveScene& s) {
             WriteFileBytes(s.folder.File("Lab.xml"), BytesOf("<older/>"));
             s.target = "Lab.xml";
         },
         [](SaveScene& s) {
             FSSpec spec = s.folder.Spec("Lab.xml");
             return ThrowingSave([&] { s.workspace->SaveAsXML(spec, kDuplicateFileReplace); });
         }},
        {"template over an older one", "Lab.qnt",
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
        {"FCS export", "out.fcs",
         [](SaveScene& s) {
             s.AddSample();
             s.target = "out.fcs";
         },
         [](SaveScene& s) {
             s.sample->WriteTheFile(ExportRecord(s, "out.fcs", kExportFCS).ToHandle());
             return NoticeOutcome();
         }},
        {"FCS export over a file chosen to be replaced", "older.fcs",
         [](SaveScene& s) {
             s.AddSample();
             WriteFileBytes(s.folder.File("older.fcs"), BytesOf("an older export"));
             s.target = "older.fcs";
         },
         [](SaveScene& s) {
             ExportTaskRecord r = ExportRecord(s, "older.fcs", kExportFCS);
             r.replace = true;
             s.sample->WriteTheFile(r.ToHandle());
             return NoticeOutcome();
         }},
        {"text export", "out.txt",
         [](SaveScene& s) {
             s.AddSample();
             s.target = "out.txt";
         },
         [](SaveScene& s) {
             s.sample->WriteTheFile(ExportRecord(s, "out.txt", kExportChannelText).ToHandle());
             return NoticeOutcome();
         }},
        {"concatenation", "joined.fcs",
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
        {"Save As over another file", "Other.qn",
         [](SaveScene& s) {
             // A new workspace: the file it leaves has no in-use mark to clear.
             WriteFileBytes(s.folder.File("Other.qn"), BytesOf("another workspace file"));
             s.workspace->SetModified(true);
             s.target = "Other.qn";
         },
         [](SaveScene& s) {
             TheFileDialogDouble().agreeToReplace = true;
             TheFileDialogDouble().answerPaths.Push(s.folder.File("Other.qn"));
             FSSpec chosen;
             return AnsweringSave(s.workspace->AskSaveAs(chosen, false));
         }},
        {"picture", "graph.png",
         [](SaveScene& s) {
             WriteFileBytes(s.folder.File("graph.png"), BytesOf("an older picture"));
             s.target = "graph.png";
         },
         [](SaveScene& s) {
             FSSpec spec = s.folder.Spec("graph.png");
             auto pic = BlockPicture();
             return AnsweringSave(SavePictToFile(spec, pic.get(), 'ogle', 'PNGf'));
         }},
        {"compensation matrix", "matrix.txt",
         [](SaveScene& s) {
             WriteFileBytes(s.folder.File("matrix.txt"), BytesOf("an older matrix"));
             s.target = "matrix.txt";
         },
         [](SaveScene& s) {
             TheFileDialogDouble().agreeToReplace = true;
             TheFileDialogDouble().answerPaths.Push(s.folder.File("matrix.txt"));
             DeCompensator editor;
             return AnsweringSave(editor.Save());
         }},
        {"database tables", "G",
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
        {"preferences", nullptr,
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
                EXPECT_EQ(ToldProblem(path, outcome, nullptr), "");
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
                if (!outcome.reported) ::_exit(1);
                const std::string told = ToldProblem(path, outcome, "the disk is full");
                if (!told.empty()) std::fprintf(stderr, "%s: %s\n", path.name, told.c_str());
                ::_exit(told.empty() ? 0 : 2);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status)) << "the saving child died, status " << status;
            EXPECT_NE(WEXITSTATUS(status), 1) << "the failure passed for success";
            EXPECT_NE(WEXITSTATUS(status), 2) << "the notice does not name the file or say the disk is full";
            EXPECT_EQ(WEXITSTATUS(status), 0);
            const FolderState after = FolderStateOf(scene->folder.Path());
            EXPECT_EQ(after, before) << "before: " << DescribeFolderState(before) << "after: " << DescribeFolderState(after);
            Close(scene);
        }
    }
}

// The folder turns read-only between the temporary file and the rename:
// really (chmod at the rename step) or as an injected refusal of the rename.
// What went wrong, one problem a line ("" when nothing).
std::string RenameRefusedProblems(const SavePath& path, SaveScene& scene, bool injected)
{
    const std::string folder = scene.folder.Path();
    // The folder that holds the file being saved.
    const std::string holder = std::filesystem::path(scene.folder.File(scene.target)).parent_path().string();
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
    const SaveOutcome outcome = path.save(scene);
    const bool fired = QyFileFaultFired();
    QyDisarmFileFaults();
    ::chmod(holder.c_str(), 0700);
    std::string problems;
    if (!fired) problems += "the save renamed nothing\n";
    if (!outcome.reported) problems += "the failure passed for success\n";
    const std::string told = ToldProblem(path, outcome, "no permission to write there");
    if (outcome.reported && !told.empty()) problems += told + "\n";
    FolderState after = FolderStateOf(folder);
    if (!injected) {
        // A read-only folder also keeps the temporary file from being
        // removed: only the files that were there are compared.
        for (auto it = after.begin(); it != after.end();)
            it = before.count(it->first) == 0 ? after.erase(it) : std::next(it);
    }
    if (after != before)
        problems += "before: " + DescribeFolderState(before) + "after: " + DescribeFolderState(after) + "\n";
    return problems;
}

TEST_F(SafeSaveSweepTest, ARefusedRenameKeepsTheOldFileAndIsReported)
{
    for (const SavePath& path : SavePaths()) {
        SCOPED_TRACE(path.name);
        auto scene = Prepare(path, ++round);
        if (HasFatalFailure()) return;
        EXPECT_EQ(RenameRefusedProblems(path, *scene, true), "");
        Close(scene);
    }
}

// The superuser is not stopped by a read-only folder: the save then runs in
// a child that has become an ordinary user owning the folder.
constexpr uid_t kOrdinaryUser = 65534;

void ChangeOwnerBelow(const std::string& root, uid_t owner)
{
    ::chown(root.c_str(), owner, owner);
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        ::lchown(it->path().c_str(), owner, owner);
    }
}

TEST_F(SafeSaveSweepTest, AFolderThatTurnsReadOnlyBeforeTheRenameKeepsTheOldFile)
{
    const bool superuser = ::geteuid() == 0;
    for (const SavePath& path : SavePaths()) {
        SCOPED_TRACE(path.name);
        auto scene = Prepare(path, ++round);
        if (HasFatalFailure()) return;
        if (!superuser) {
            EXPECT_EQ(RenameRefusedProblems(path, *scene, false), "");
            Close(scene);
            continue;
        }
        ChangeOwnerBelow(scene->folder.Path(), kOrdinaryUser);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(30);   // a save that hangs fails the test instead
            if (::setgroups(0, nullptr) != 0 || ::setgid(kOrdinaryUser) != 0 || ::setuid(kOrdinaryUser) != 0)
                ::_exit(3);
            const std::string problems = RenameRefusedProblems(path, *scene, false);
            if (!problems.empty()) std::fprintf(stderr, "%s: %s", path.name, problems.c_str());
            ::_exit(problems.empty() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the saving child died, status " << status;
        EXPECT_NE(WEXITSTATUS(status), 3) << "the child could not become an ordinary user";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "see the child's problems above";
        ChangeOwnerBelow(scene->folder.Path(), 0);
        Close(scene);
    }
}

}  // namespace
