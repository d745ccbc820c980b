// Translating a text for one sample in one call: computing at once, leaving
// unknown statistics to tasks (the translator then goes by itself, also
// when its sample goes first), the population path that stands for every
// target, and the callers that evaluate keyword values and QYML.
#include "Source/Analysis/QYML/QYMLSingleSample.h"

#include "Tests/Source/QYML/QYMLCommandsTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qymltest::QYMLTreeTest;

struct Evaluation {
    bool complete;
    std::string result;
};

Evaluation Evaluate(FSample* sample, const char* text, bool compute, const char* path = nullptr)
{
    QYMLSingleSample evaluator(sample);
    SString source(text), result("old");
    bool complete;
    if (path != nullptr) {
        SString universal(path);
        complete = evaluator.Evaluate(source, universal, result, compute);
    } else {
        complete = evaluator.Evaluate(source, result, compute);
    }
    return {complete, Str(result)};
}

TEST_F(QYMLTreeTest, TextsWithoutStatisticsCompleteInBothModes)
{
    Key("$FIL", "a.fcs");
    for (bool compute : {true, false}) {
        const Evaluation e = Evaluate(sample, "file <Keyword $FIL> of <Property /A:GateName>: {{1+2}}", compute);
        EXPECT_TRUE(e.complete);
        EXPECT_EQ(e.result, "file a.fcs of A: 3.0");
    }
    EXPECT_EQ(manager.TaskCount(), 0);
}

TEST_F(QYMLTreeTest, WithoutComputingAnUnknownStatisticIsLeftToTasksAndFoundLater)
{
    Evaluation e = Evaluate(sample, "n=<Statistic /A:Count>", false);
    EXPECT_FALSE(e.complete);
    EXPECT_EQ(e.result, "");
    EXPECT_EQ(manager.TaskCount(), 1);

    // The evaluator is gone; its translator runs the task and goes too.
    manager.DoTasks(false);
    EXPECT_EQ(manager.TaskCount(), 0);
    e = Evaluate(sample, "n=<Statistic /A:Count>", false);
    EXPECT_TRUE(e.complete);
    EXPECT_EQ(e.result, "n=60");
}

TEST_F(QYMLTreeTest, ComputingAnswersAtOnce)
{
    const Evaluation e = Evaluate(sample, "<Statistic A/B:Count>/<Statistic /A:Count>", true);
    EXPECT_TRUE(e.complete);
    EXPECT_EQ(e.result, "40/60");
    EXPECT_EQ(manager.TaskCount(), 0);
}

TEST_F(QYMLTreeTest, ThePathStandsForEveryStatisticAndPropertyTarget)
{
    const Evaluation e = Evaluate(sample, "<Statistic /Other:Count> <Property :GateName>", true, "/A/B");
    EXPECT_TRUE(e.complete);
    EXPECT_EQ(e.result, "40 B");
}

TEST_F(QYMLTreeTest, ATranslatorLeftWithTasksStopsWhenItsSampleGoes)
{
    EXPECT_FALSE(Evaluate(sample, "<Statistic /A:Count> <Statistic A/B:Count>", false).complete);
    EXPECT_EQ(manager.TaskCount(), 2);
    root->Delete();  // takes the sample with it
    root = nullptr;
    EXPECT_EQ(manager.TaskCount(), 0);
    manager.DoTasks(false);
}

TEST_F(QYMLTreeTest, KeywordValuesAndSampleCalculationsAreEvaluated)
{
    Key("$CYT", "Analyser 9");
    Key("Formula", "QYML=<Keyword $CYT> / {{2*3}}");
    SString value;
    EXPECT_TRUE(sample->GetKeywordValue(SString("Formula"), value, false));
    EXPECT_EQ(Str(value), "Analyser 9 / 6.0");
    EXPECT_TRUE(sample->GetKeywordValue(SString("Formula"), value, true));
    EXPECT_EQ(Str(value), "QYML=<Keyword $CYT> / {{2*3}}");

    SString text("<Statistic /A:Count> of <Keyword $CYT>"), result;
    EXPECT_TRUE(sample->CalculateQYML(text, result, -1, true));
    EXPECT_EQ(Str(result), "60 of Analyser 9");
}

}  // namespace
