// The batch text-box drawer: every piece refreshed by a task, the drawing
// put in place of the placeholder after the last one, the job's count kept,
// the box fitted to its text, the frame and inset, and a job that goes first.
#include "Source/Analysis/QYML/QYMLDrawer.h"

#include "SClass/Utilities/Pic.h"
#include "Tests/Source/QYML/QYMLCommandsTestSupport.h"
#include "Tests/Source/Utilities/PicTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using qymltest::QYMLTreeTest;

// Stands in for the batch job that a drawer reports to. It keeps a running count of tasks and the
// cancelled flag of each decrement, so a test can check both that the calls balance and how the
// work ended. The broadcaster is a member, so destroying the job destroys it too, which is how a
// test makes the job go before the drawer.
class FakeJob : public QYMLDrawerJob {
public:
    void IncrementTasks() override { ++pending; }
    void DecrementTasks(UInt8 cancelled) override
    {
        // Nothing stops the count at zero, so one decrement too many shows up as a negative
        // number.
        --pending;
        decrements.push_back(cancelled);
    }
    LBroadcaster& JobBroadcaster() override { return broadcaster; }

    int pending = 0;
    std::vector<UInt8> decrements;
    LBroadcaster broadcaster;
};

TextTraitsRecord Traits(SInt16 justification)
{
    TextTraitsRecord traits{};
    traits.size = 12;
    traits.justification = justification;
    traits.mode = srcOr;
    return traits;
}

// Adds a page with one placeholder picture to the sample and tree of the base fixture. The fixture
// keeps ownership of the page and the job and hands the drawer plain pointers to them.
class QYMLDrawerTest : public QYMLTreeTest {
protected:
    void SetUp() override
    {
        QYMLTreeTest::SetUp();
        placeholder = new Pic("Drawing textbox");
        list = std::make_unique<PicList>(Rect{0, 0, 300, 400}, "page");
        list->AddPic(placeholder, Rect{10, 20, 40, 220}, 0);
    }
    void Start(const char* text, Rect box, SInt16 justification, SInt16 penSize, const RGBColor* border,
               bool fit)
    {
        const TextTraitsRecord traits = Traits(justification);
        // The lambda answers with the fixture's sample whatever piece it is asked about, so the
        // base SetUp must have run before this.
        QYMLDrawer::Start(SString(text), [this](const QYMLPieceInfo&, const char*) { return sample; }, 4, box,
                          traits, true, list.get(), job.get(), penSize, nullptr, border, kRotationNone, fit);
    }
    void NewPlaceholder()
    {
        // Lets a loop start another drawing: without a fresh picture at item 1, Drawing() would
        // find the result of the previous round.
        placeholder = new Pic("Drawing textbox");
        list->Replace(1, placeholder, false);
    }
    // The drawing that replaced the placeholder (and took the title of
    // text-box pictures), or null.
    Pic* Drawing() const
    {
        // The placeholder is a Pic as well, so the cast alone can't tell the two apart; the title
        // decides.
        auto* pic = dynamic_cast<Pic*>(list->GetItem(1));
        if (pic == nullptr) return nullptr;
        SString title;
        pic->GetTitle(title);
        return title.IsEqual(SString("DrawTextBox")) ? pic : nullptr;
    }

    std::unique_ptr<FakeJob> job = std::make_unique<FakeJob>();
    std::unique_ptr<PicList> list;
    Pic* placeholder = nullptr;
};

bool Contains(const std::string& record, const std::string& bytes)
{
    return record.find(bytes) != std::string::npos;
}

TEST_F(QYMLDrawerTest, EveryPieceIsRefreshedByATaskAndTheTextIsDrawnAfterTheLast)
{
    Key("$FIL", "a.fcs");
    Start("File: <Keyword $FIL> n=<Statistic /A:Count>", Rect{0, 0, 100, 300}, 0, 0, nullptr, false);
    EXPECT_EQ(manager.TaskCount(), 4);  // one per piece, text included
    // The job counts the whole text box once, however many pieces it has: four tasks, one pending.
    EXPECT_EQ(job->pending, 1);
    EXPECT_EQ(job->broadcaster.CountListeners(), 1);
    EXPECT_EQ(Drawing(), nullptr);

    manager.DoTasks(false);
    Pic* drawing = Drawing();
    ASSERT_NE(drawing, nullptr);
    EXPECT_TRUE(Contains(pictest::RecordOf(*drawing), "File: a.fcs n=60"));
    EXPECT_EQ(job->pending, 0);
    EXPECT_EQ(job->decrements, std::vector<UInt8>{0});
    EXPECT_EQ(job->broadcaster.CountListeners(), 0);  // the drawer has gone
    EXPECT_EQ(manager.TaskCount(), 0);
}

TEST_F(QYMLDrawerTest, AnEmptyTextIsDrawnAtOnceSinceNoTaskWillCallBack)
{
    Start("", Rect{0, 0, 100, 300}, 0, 0, nullptr, false);
    EXPECT_EQ(manager.TaskCount(), 0);
    EXPECT_NE(Drawing(), nullptr);
    // Start has nothing left open when it returns, so the job's count is already balanced without
    // DoTasks.
    EXPECT_EQ(job->pending, 0);
    EXPECT_EQ(job->broadcaster.CountListeners(), 0);
}

TEST_F(QYMLDrawerTest, FittingToTextWidensTheBoxAtMostTo32767)
{
    struct Case {
        SInt16 right;
        SInt16 fittedRight;
    } cases[] = {{1000, 6000}, {30000, 32767}};
    for (const Case& c : cases) {
        // Flush right: the used rectangle reaches the widened right edge.
        NewPlaceholder();
        Start("x", Rect{0, 100, 50, c.right}, -1, 0, nullptr, true);
        manager.DoTasks(false);
        Pic* drawing = Drawing();
        ASSERT_NE(drawing, nullptr) << c.right;
        EXPECT_EQ(drawing->OriginalRect().right, c.fittedRight);
        EXPECT_EQ(drawing->OriginalRect().top, 0);
        EXPECT_GT(drawing->OriginalRect().left, 100);  // shrunk to the text
    }
}

TEST_F(QYMLDrawerTest, TheTextIsInsetByThePenWithOrWithoutAFrame)
{
    const Rect box{0, 10, 100, 300};
    const RGBColor red{0xFFFF, 0, 0};
    for (const RGBColor* border : {static_cast<const RGBColor*>(nullptr), &red}) {
        NewPlaceholder();
        Start("inset", box, 0, 3, border, false);
        manager.DoTasks(false);
        Pic* drawing = Drawing();
        ASSERT_NE(drawing, nullptr);
        const std::string record = pictest::RecordOf(*drawing);
        // The frame is recorded around the full box, not the inset one, and only when a border
        // colour is given.
        EXPECT_EQ(Contains(record, pictest::Bytes().Code("RF").R(0, 10, 100, 300).str()), border != nullptr);
        // The box's left edge 10 plus the pen size 3 gives 13, in both rounds.
        EXPECT_TRUE(Contains(record, pictest::Bytes().Code("MT").S16(13).str())) << "text at the inset left edge";
        EXPECT_TRUE(Contains(record, "inset"));
    }
}

TEST_F(QYMLDrawerTest, AJobThatGoesFirstLeavesThePlaceholderAndTakesTheDrawerWithIt)
{
    Start("n=<Statistic /A:Count>", Rect{0, 0, 100, 300}, 0, 0, nullptr, false);
    // One task for the text "n=" and one for the statistic; neither has run when the job goes.
    EXPECT_EQ(manager.TaskCount(), 2);
    job.reset();
    EXPECT_EQ(manager.TaskCount(), 0);
    // Running the manager afterwards shows that no leftover task reaches the destroyed job or
    // replaces the picture.
    manager.DoTasks(false);
    EXPECT_EQ(list->GetItem(1), placeholder);
}

}  // namespace
