// Every writer of a file the person chooses, pointed at the data file a
// sample of an open workspace reads its events from (or at an open
// workspace's file): refused with the save-failed notice naming the file,
// nothing written, the file's bytes as they were.
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/SMovie/SMovie.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/PicFiles.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Data/Sample/ExportTaskRecord.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Documents/Workspace/VavArer.h"
#include "Source/UI/Platforms/Compensation/DeCompensator.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/FCSAndRelated/FCSTestFiles.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class FilesInUseWritersTest : public ::testing::Test {
public:
    void SetUp() override
    {
        InstallServiceDoubles();
        savedManager = gTaskManager;
        gTaskManager = &manager;
        tube = AddEventsFile("tube.fcs");
        other = AddEventsFile("other.fcs");
        ASSERT_NE(tube, nullptr);
        ASSERT_NE(other, nullptr);
    }
    void TearDown() override
    {
        manager.DeleteAllTasks();
        gTaskManager = savedManager;
    }

    // A data file of 200 events of 2 parameters, added to the workspace.
    FSample* AddEventsFile(const std::string& name)
    {
        FCSFixture f;
        f.keywords = ListModeKeywords(2, 200);
        for (int e = 0; e < 200; ++e)
            for (int p = 0; p < 2; ++p) {
                const unsigned v = unsigned((e * 37 + p * 511) % 1024);
                f.data += std::string{char(v >> 8), char(v & 0xFF)};
            }
        const std::string path = data.File(name);
        std::ofstream(path, std::ios::binary) << BuildFCS(f);
        FSSpec spec{};
        EXPECT_EQ(FSPathMakeFSSpec(path, &spec), noErr);
        return workspace.AddFSSpec(false, spec, nullptr);
    }

    // What the writers queued, run as the task manager runs it.
    void RunQueuedTasks()
    {
        const std::vector<TaskItem*> items(manager.QueuedTasks().begin(), manager.QueuedTasks().end());
        for (TaskItem* item : items) {
            TaskOutput out;
            item->executor->ExecuteTask(item->input, out);
        }
        manager.DeleteAllTasks();
    }

    void ExportSelected(FSample* sample, unsigned char format)
    {
        sample->GetNode()->SetSelected(true);
        SStringArray parameters, extra;
        char delimiter[] = "\t", lineEnd[] = "\n";
        workspace.GetSampleWidget()->ExportData(parameters, true, false, delimiter, lineEnd, format, 0, true, extra);
        RunQueuedTasks();
    }

    ScratchFolder data;
    TaskManager manager;
    TaskManager* savedManager = nullptr;
    FWorkspace workspace;
    FSample* tube = nullptr;
    FSample* other = nullptr;
};

struct ChosenFileWriter {
    const char* what;
    std::function<void(FilesInUseWritersTest&)> write;
};

std::unique_ptr<Pic> InUseTestPicture()
{
    auto pic = std::make_unique<Pic>("block");
    Rect frame{0, 0, 20, 30};
    StPicOpen open(pic.get(), frame);
    Rect block{4, 4, 16, 26};
    sPicGraph.PaintRect(&block);
    return pic;
}

}  // namespace

class FilesInUseWritersTableTest : public FilesInUseWritersTest {
protected:
    // Each writer in turn, the save dialog answering path (the person agrees
    // to replace it): refused and told, the folder exactly as it was.
    void ExpectEveryWriterRefuses(const std::vector<ChosenFileWriter>& writers, const std::string& path)
    {
        const std::string leaf = std::filesystem::path(path).filename().string();
        for (const ChosenFileWriter& w : writers) {
            SCOPED_TRACE(w.what);
            const Bytes before = ReadFileBytes(path);
            const std::vector<std::string> names = data.Names();
            TheNotificationDouble().Reset();
            TheFileDialogDouble().Reset();
            TheFileDialogDouble().agreeToReplace = true;
            TheFileDialogDouble().answerPaths.Push(path);
            w.write(*this);
            EXPECT_EQ(ReadFileBytes(path), before) << leaf << " was written over";
            EXPECT_EQ(data.Names(), names) << "a file was written beside it";
            // Save As XML warns of its format first; the refusal comes last.
            tube->GetNode()->SetSelected(false);
            other->GetNode()->SetSelected(false);
            if (TheNotificationDouble().notices.empty()) {
                ADD_FAILURE() << "nothing told";
                continue;
            }
            EXPECT_NE(TheNotificationDouble().notices.back().message.find("File \"" + leaf + "\": the file is in use."),
                      std::string::npos)
                << TheNotificationDouble().notices.back().message;
        }
    }
};

TEST_F(FilesInUseWritersTableTest, NoWriterWritesOverASamplesDataFile)
{
    const std::vector<ChosenFileWriter> writers = {
        {"FCS export", [](FilesInUseWritersTest& t) { t.ExportSelected(t.tube, kExportFCS); }},
        {"text export", [](FilesInUseWritersTest& t) { t.ExportSelected(t.tube, kExportChannelText); }},
        // Another sample's export aimed at the file: the same refusal.
        {"FCS export of another sample", [](FilesInUseWritersTest& t) { t.ExportSelected(t.other, kExportFCS); }},
        {"concatenation",
         [](FilesInUseWritersTest& t) {
             t.tube->GetNode()->SetSelected(true);
             t.other->GetNode()->SetSelected(true);
             TheConcatenationDialogDouble().answers.Push([](ConcatenationSettings&) { return true; });
             t.workspace.GetSampleWidget()->ConcatenateFiles();
             t.RunQueuedTasks();
         }},
        {"compensation matrix",
         [](FilesInUseWritersTest&) {
             DeCompensator editor;
             EXPECT_FALSE(editor.Save());
         }},
        {"notebook text",
         [](FilesInUseWritersTest& t) {
             VavArerEntry entry(&t.workspace);
             entry.SetType('Text');
             const char text[] = "a note";
             Handle h = NewHandle(static_cast<Size>(std::strlen(text)));
             std::memcpy(*h, text, std::strlen(text));
             entry.SetData(h);
             EXPECT_FALSE(entry.DoOutput('Save'));
         }},
        {"Save As", [](FilesInUseWritersTest& t) {
             FSSpec chosen;
             EXPECT_FALSE(t.workspace.AskSaveAs(chosen, false));
         }},
        {"Save As Template", [](FilesInUseWritersTest& t) { t.workspace.SaveAsTemplate(); }},
        {"Save As XML", [](FilesInUseWritersTest& t) { t.workspace.SaveAsXML(); }},
    };
    ExpectEveryWriterRefuses(writers, data.File("tube.fcs"));
    EXPECT_TRUE(manager.QueuedTasks().empty());
}

// A picture or a movie takes a file whose name its kind allows: a sample's
// data file may bear one, and a second name of the data file (a hard link)
// is the same file.
TEST_F(FilesInUseWritersTableTest, PictureAndMovieSavesRefuseADataFileUnderAnyName)
{
    ASSERT_EQ(::link(data.File("tube.fcs").c_str(), data.File("tube.png").c_str()), 0);
    ScratchFolder movieFolder;
    FSSpec movieSpec = movieFolder.FolderSpec();
    SInt32 movieFolderID = 0;
    Boolean isFolder = false;
    ASSERT_EQ(FSpGetDirectoryID(&movieSpec, &movieFolderID, &isFolder), noErr);
    const std::vector<ChosenFileWriter> writers = {
        {"picture",
         [](FilesInUseWritersTest&) {
             auto pic = InUseTestPicture();
             SString name("graph");
             EXPECT_FALSE(SavePictToFile(pic.get(), name, 'ogle', false, 'PNGf'));
         }},
        {"movie",
         [movieFolderID](FilesInUseWritersTest&) {
             PicList frames(Rect{0, 0, 20, 30}, "movie");
             frames.AddPic(InUseTestPicture().release(), Rect{0, 0, 20, 30}, 0x7FFFFFFF);
             SMovie movie(frames, movieFolderID);
             ASSERT_NE(movie.GetMovie(), nullptr);
             EXPECT_NE(movie.SaveAs(), noErr);
         }},
    };
    ExpectEveryWriterRefuses(writers, data.File("tube.png"));
}

// Another open workspace's file is held as well; the file of no document is
// written as before.
TEST_F(FilesInUseWritersTableTest, AnotherWorkspacesFileIsHeldAFreeFileIsWritten)
{
    FWorkspace second;
    FSSpec secondFile = data.Spec("Second.qn");
    second.DoAESave(secondFile, '****');
    ASSERT_TRUE(std::filesystem::exists(data.File("Second.qn")));
    const std::vector<ChosenFileWriter> writers = {
        {"FCS export", [](FilesInUseWritersTest& t) { t.ExportSelected(t.tube, kExportFCS); }},
        {"compensation matrix",
         [](FilesInUseWritersTest&) {
             DeCompensator editor;
             EXPECT_FALSE(editor.Save());
         }},
    };
    ExpectEveryWriterRefuses(writers, data.File("Second.qn"));

    // A file nobody holds: the export replaces it.
    std::ofstream(data.File("old.fcs")) << "an older export";
    TheNotificationDouble().Reset();
    TheFileDialogDouble().agreeToReplace = true;
    TheFileDialogDouble().answerPaths.Push(data.File("old.fcs"));
    ExportSelected(tube, kExportFCS);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    const Bytes written = ReadFileBytes(data.File("old.fcs"));
    ASSERT_GE(written.size(), 6u);
    EXPECT_EQ(std::string(written.begin(), written.begin() + 6), "FCS2.0");
}
