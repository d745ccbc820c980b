// The prepared-answer queue every service double answers from: a question
// nobody prepared must fail the test that asked it, and answers a test
// leaves behind must be seen at its end.
#include "Tests/Support/ServiceDoubles.h"

#include "Platform/PowerPlant/StDialogHandler.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Each entry starts with the queue's name and a colon. Comparing with the colon included keeps a
// name from matching a longer one that begins the same way.
bool ListsUnused(const std::string& name)
{
    const std::vector<std::string> unused = UnusedPreparedAnswers();
    return std::any_of(unused.begin(), unused.end(),
                       [&](const std::string& line) { return line.rfind(name + ":", 0) == 0; });
}

}  // namespace

TEST(PreparedAnswers, AnswersComeInOrderThenAnUnpreparedQuestionFailsAndCancels)
{
    PreparedAnswers<std::string> paths("PathQuestion", "");
    paths.Push("a", "b");
    EXPECT_EQ(paths.Unused(), 2u);
    EXPECT_EQ(paths.Take(), "a");
    EXPECT_EQ(paths.Take(), "b");
    // Starts with a value that is neither an answer nor the fallback, so the check below proves
    // that Take returned the fallback given to the constructor.
    std::string answer = "unset";
    // The macro catches the failure that Take reports and fails this test if none comes, or if its
    // text lacks the given message.
    EXPECT_NONFATAL_FAILURE(answer = paths.Take("offering run.qn"),
                            "PathQuestion: asked without a prepared answer: offering run.qn");
    EXPECT_EQ(answer, "");
}

TEST(PreparedAnswers, ADefaultIsTakenSilentlyOnlyWhereAskedFor)
{
    PreparedAnswers<bool> stops("StopQuestion", false);
    stops.Push(true);
    EXPECT_TRUE(stops.TakeOrDefault());
    // The queue is empty now, yet no failure is reported: TakeOrDefault is for questions that a
    // test need not prepare.
    EXPECT_FALSE(stops.TakeOrDefault());
    EXPECT_EQ(stops.Unused(), 0u);
}

TEST(PreparedAnswers, LeftoversAreListedByNameUnlessAllowed)
{
    PreparedAnswers<int> left("LeftQuestion", 0);
    left.Push(1, 2);
    ASSERT_TRUE(ListsUnused("LeftQuestion"));
    const std::vector<std::string> unused = UnusedPreparedAnswers();
    EXPECT_NE(std::find(unused.begin(), unused.end(), "LeftQuestion: 2 unused"), unused.end());
    // This silences the report without removing anything; the two answers remain queued.
    left.AllowUnused();
    EXPECT_FALSE(ListsUnused("LeftQuestion"));
    left.Clear();   // a cleared queue is checked again
    left.Push(3);
    EXPECT_TRUE(ListsUnused("LeftQuestion"));
    left.Clear();
    EXPECT_FALSE(ListsUnused("LeftQuestion"));
}

TEST(PreparedAnswers, ACopyOfADoubleIsCheckedAsWell)
{
    // The copy's queues must be registered in their own right, or an answer left in them would go
    // unnoticed.
    NameQuestionDouble copy = TheNameQuestionDouble();
    copy.names.Push("CD4");
    EXPECT_TRUE(ListsUnused("NameQuestionDouble.names"));
    EXPECT_EQ(TheNameQuestionDouble().names.Unused(), 0u);
    // Emptied so that the leftover, put there on purpose, is not reported when the test ends.
    copy.names.Clear();
}

TEST(PreparedAnswers, ResettingTheDoublesEmptiesEveryQueueAndTheFrameworkDialogs)
{
    TheFileDialogDouble().answerPaths.Push("/tmp/x");
    // Allowed here on one queue by itself, so that the reset has such a permission to withdraw.
    TheFileDialogDouble().answerPaths.AllowUnused();
    TheWorkspaceWindowDouble().saveAnswers.Push(IWorkspaceWindowService::kSaveChanges);
    TheDragTrackerDouble().drops.Push(Point{1, 2});
    StDialogHandler::PrepareAnswer(MessageT(1));
    AllowUnusedAnswers();
    // Answers are still queued at this point; they are not listed because AllowUnusedAnswers
    // covers them all.
    EXPECT_TRUE(UnusedPreparedAnswers().empty());

    ResetServiceDoubles();
    for (const PreparedAnswersBase* q : PreparedAnswersBase::All()) {
        EXPECT_EQ(q->Unused(), 0u) << q->Name();
        EXPECT_FALSE(q->UnusedAllowed()) << q->Name();
    }
    // Dialog answers are kept apart from the registered queues, so the loop above does not cover
    // them.
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    TheNameQuestionDouble().names.Push("left");
    // The whole list is compared: after the reset a new leftover is reported again, and it is the
    // only one.
    EXPECT_EQ(UnusedPreparedAnswers(), std::vector<std::string>{"NameQuestionDouble.names: 1 unused"});
    TheNameQuestionDouble().names.Clear();
}
