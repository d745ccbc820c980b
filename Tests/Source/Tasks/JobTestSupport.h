#pragma once
// Shared by the job (multi-task place holder) tests: a task manager and a
// scratch folder for the job's movie per test, and picture lists of frames
// that tell when they go.
#include "Source/UI/Tasks/MultiTaskPlaceHolder.h"

#include "Platform/Toolbox/Files.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace jobtest {

// Tells when it goes.
class WatchedFrameList : public PicList {
public:
    explicit WatchedFrameList(bool& gone) : PicList(Rect{0, 0, 40, 60}, "movie", 'PLst'), fGone(gone) {}
    ~WatchedFrameList() override { fGone = true; }

private:
    bool& fGone;
};

// Frames of 40 by 60 pixels, each a block one pixel lower than the one
// before, painted in the colours in turn.
inline PicList* FrameList(int frames, bool& gone, const std::vector<RGBColor>& colours)
{
    auto list = std::make_unique<WatchedFrameList>(gone);
    for (int i = 0; i < frames; ++i) {
        Rect r = {0, 0, 40, 60};
        auto pic = std::make_unique<Pic>("frame");
        {
            StPicOpen open(pic.get(), r);
            sPicGraph.RGBForeColor(&colours[size_t(i) % colours.size()]);
            Rect block = {SInt16(5 + i), 5, 30, 50};
            sPicGraph.PaintRect(&block);
        }
        list->AddPic(pic.release(), r, 0x7FFFFFFF);
    }
    return list.release();
}

// The task manager and a scratch folder (mFolder, its id mFolderID) of the
// test's own; the jobs and their tasks go before the folder.
template <class Base>
class JobFolderFixture : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (gTaskManager == nullptr) mTasks = std::make_unique<TaskManager>();
        gTaskManager->DeleteAllTasks();
        TheNotificationDouble().Reset();
        std::string templ = (std::filesystem::temp_directory_path() / "qy-jobs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        mFolder = templ;
        FSSpec folder;
        ASSERT_EQ(FSPathMakeFSSpec(mFolder, &folder), noErr);
        Boolean isFolder = false;
        ASSERT_EQ(FSpGetDirectoryID(&folder, &mFolderID, &isFolder), noErr);
    }
    void TearDown() override
    {
        MultiTaskPlaceHolder::DeleteAllJobs();
        gTaskManager->DeleteAllTasks();
        mTasks.reset();
        Base::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(mFolder, ec);
    }

    std::unique_ptr<TaskManager> mTasks;
    std::string mFolder;
    SInt32 mFolderID = 0;
};

}  // namespace jobtest
