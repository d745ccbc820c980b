// Text boxes drawn for a batch job: a placeholder first, the text drawn by
// the job's tasks in its place, the job counting the drawer until then.
#include "SClass/ObjectDrawing/ObDrawView.h"
#include "SClass/ObjectDrawing/ObTextBox.h"
#include "SClass/Utilities/Pic.h"
#include "Source/UI/QYML/QYMLTextBoxes.h"
#include "Source/UI/Tasks/MultiTaskPlaceHolder.h"
#include "Tests/Source/QYML/QYMLCommandsTestSupport.h"
#include "Tests/Source/Utilities/PicTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A view whose context gives every piece one sample.
class QYMLJobSampleView : public ObDrawView {
public:
    // Sets just the sample and leaves the second argument untouched; without a sample the keyword
    // command would have nothing to read $FIL from.
    void FillTextPieceInfo(QYMLPieceInfo& piece, char*&) override { piece.sample = sample; }
    FSample* sample = nullptr;
};

// An item that is no Pic gives an empty title, so a wrong kind of item fails the comparison
// instead of crashing the test.
std::string QYMLJobTitle(PicItem* item)
{
    auto* pic = dynamic_cast<Pic*>(item);
    if (pic == nullptr) return "";
    SString title;
    pic->GetTitle(title);
    return std::string(title.Data(), size_t(title.Length()));
}

class QYMLTextBoxJobTest : public qymltest::QYMLTreeTest {
protected:
    void SetUp() override
    {
        // The base goes first because it makes the sample and the key store used below.
        qymltest::QYMLTreeTest::SetUp();
        // Install hands back the service it replaces, which is kept so that TearDown can put it
        // back for other tests.
        mOld = ObTextTranslationService::Install(nullptr);
        InstallQYMLTextBoxes();
        view.sample = sample;
        Key("$FIL", "a.fcs");
    }
    void TearDown() override
    {
        ObTextTranslationService::Install(mOld);
        qymltest::QYMLTreeTest::TearDown();
    }
    IObTextTranslation* mOld = nullptr;
    QYMLJobSampleView view;
};

TEST_F(QYMLTextBoxJobTest, TheJobsTasksDrawTheTextInPlaceOfThePlaceholder)
{
    MultiTaskPlaceHolder job(nullptr, nullptr, 0, SString("batch"));
    ObTextBox box(&view);
    box.SetBounds(Rect{0, 0, 40, 200});
    box.SetText("File: <Keyword $FIL>", -1);
    Rect frame{};
    // The list has to live until the tasks have run, because the finished drawing takes the
    // placeholder's place in this same list.
    std::unique_ptr<PicList> list(box.MakePicture(frame, &job, false));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 1u);
    // Items are numbered from one, so item 1 is the sole entry.
    EXPECT_EQ(QYMLJobTitle(list->GetItem(1)), "Drawing textbox");
    EXPECT_EQ(job.PendingTasks(), 1);

    manager.DoTasks(false);
    EXPECT_EQ(job.PendingTasks(), 0);
    ASSERT_EQ(list->GetCount(), 1u);
    // The item is fetched again after the tasks, since the one seen before was the placeholder.
    // The count stays 1 because the drawing replaces it and is not appended.
    auto* drawing = dynamic_cast<Pic*>(list->GetItem(1));
    ASSERT_NE(drawing, nullptr);
    EXPECT_EQ(QYMLJobTitle(drawing), "DrawTextBox");
    EXPECT_NE(pictest::RecordOf(*drawing).find("File: a.fcs"), std::string::npos);
}

TEST_F(QYMLTextBoxJobTest, WithoutAJobTheTextIsDrawnAtOnce)
{
    ObTextBox box(&view);
    box.SetBounds(Rect{0, 0, 40, 200});
    box.SetText("File: <Keyword $FIL>", -1);
    Rect frame{};
    // With a null job there is nobody to count pending work, so the list already holds the
    // finished text and no task is queued.
    std::unique_ptr<PicList> list(box.MakePicture(frame, nullptr, false));
    ASSERT_EQ(list->GetCount(), 1u);
    auto* drawing = dynamic_cast<Pic*>(list->GetItem(1));
    ASSERT_NE(drawing, nullptr);
    EXPECT_NE(pictest::RecordOf(*drawing).find("File: a.fcs"), std::string::npos);
    EXPECT_EQ(manager.TaskCount(), 0);
}

}  // namespace
