// Command pieces evaluated against a real sample and tree: keyword values,
// statistics looked up or computed, node properties, the path walk and the
// dependent nodes, the figures setting around a statistic, and keyword
// values that refer to themselves.
#include "SClass/Strings/SStringArray.h"
#include "Source/Data/Parameters/StatisticTypes.h"
#include "Tests/Source/QYML/QYMLCommandsTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using qymltest::QYMLTreeTest;
using qymltest::Translate;
using qymltest::Translation;

// Opens the protected look-ups.
class OpenQYML : public QYML {
public:
    using QYML::GetNode;
};

// A population that answers every statistic itself: it notes the figures
// setting it was asked under and throws when told to.
class ProbePopulation : public FPopulationNode {
public:
    explicit ProbePopulation(const char* name) : FPopulationNode(SString(name)) {}
    bool GetStatValue(const SString&, const SString&, SString& out, bool, bool) override
    {
        figuresSeen.push_back(SString::fFloatingPointSigFigs);
        if (fail) throw std::runtime_error("no value");
        out.Assign("1.5");
        return true;
    }
    using FPopulationNode::GetStatValue;
    std::vector<SInt32> figuresSeen;
    bool fail = false;
};

TEST_F(QYMLTreeTest, KeywordCommandsGiveTheSampleValueWithoutLineBreaksOrTabs)
{
    Key("$FIL", "a.fcs");
    Key("Multi", "one\rtwo\tthree");
    Key("Empty", "");
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        {"<Keyword $FIL>", "a.fcs"},
        {"<k $fil>", "a.fcs"},
        {"[<Keyword Multi>]", "[onetwothree]"},
        {"[<Keyword Empty>]", "[]"},
        {"[<Keyword $NONE>]", "[ ]"},          // missing: one blank
        {"<Keyword 0.7.99:$FIL>", "a.fcs"},     // the command's own sample part is not used
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.text), c.result) << c.text;

    QYML alone;
    EXPECT_EQ(Translate(alone, "<Keyword $FIL>", nullptr, kQYMLComputeNow).text, "Keyword not found");
}

TEST_F(QYMLTreeTest, CommandResultsPassThroughTheTextTranslationPlainTextDoesNot)
{
    Key("$FIL", "a.fcs");
    SStringTable table;
    table[0]->InsertItemAt(0, SString("a"));
    table[0]->InsertItemAt(1, SString("A"));
    QYML translator;
    translator.SetTextTranslation(table);
    EXPECT_EQ(Translate(translator, "a: <Keyword $FIL> <Property /A:SampleName>", sample, kQYMLComputeNow).text,
              "a: A.fcs S");
}

TEST_F(QYMLTreeTest, StatisticCommandsResolveTheirPathBelowThePiecesSample)
{
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        {"<Statistic /A:Count>", "60"},
        {"<Statistic A/B:Count>", "40"},
        {"<Statistic :Count>", "100"},                 // empty path: the sample node
        {"<Statistic /A//B:Count>", "60"},             // an empty part ends the walk
        {"<Statistic *0.9.9/A/B:Count>", "40"},        // the target's identity is not used
        {"<Statistic /a:Count>", "60"},                // names compare without case
        {"<Statistic /A/B/C:Count>", kInvalidStatString},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.text), c.result) << c.text;

    QYML alone;
    EXPECT_EQ(Translate(alone, "<Statistic /A:Count>", nullptr, kQYMLComputeNow).text, "(n/a)");
}

TEST_F(QYMLTreeTest, LookingUpLeavesUnknownValuesToTasksButAMissingPathIsAnswered)
{
    // Nothing is counted yet: the look-up finds no value and a task is queued.
    QYML pending;
    Translation t = Translate(pending, "[<Statistic /A:Count>]", sample, kQYMLQueueTasks);
    EXPECT_EQ(t.state, QYML::kParsedParsing);
    EXPECT_FALSE(t.allResolved);
    EXPECT_EQ(t.text, "[?]");
    EXPECT_EQ(manager.TaskCount(), 1);

    // A population that was just deleted is answered at once, not by a task.
    b->SetDestroying(true);
    QYML gone;
    t = Translate(gone, "[<Statistic A/B:Count>]", sample, kQYMLQueueTasks);
    b->SetDestroying(false);
    EXPECT_EQ(t.state, QYML::kParsedComplete);
    EXPECT_EQ(t.text, std::string("[") + kInvalidStatString + "]");
    EXPECT_EQ(manager.TaskCount(), 1);

    manager.DoTasks(false);
    char* text = nullptr;
    SInt32 length = 0;
    ASSERT_EQ(pending.GetParsedText(text, length), QYML::kParsedComplete);
    EXPECT_EQ(std::string(text, size_t(length)), "[60]");

    // Now counted, a look-up finds it without a task.
    QYML known;
    t = Translate(known, "<Statistic /A:Count>", sample, kQYMLQueueTasks);
    EXPECT_EQ(t.text, "60");
    EXPECT_TRUE(t.allResolved);
    EXPECT_EQ(manager.TaskCount(), 0);
}

TEST_F(QYMLTreeTest, PropertyCommandsAnswerFromTheNodeOrSayTheSubsetIsMissing)
{
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        {"<Property /A:GateName>", "A"},
        {"<Property A/B:GateName>", "B"},
        {"<Property /A/B:SampleName>", "S"},
        {"<Property :Path>", "Ungated"},
        {"<Property /A:NoSuchProperty>", ""},
        {"<Property /Gone:GateName>", "Subset does not exist"},
        {"[<Property /A:CompMatrixValue_2>]", "[]"},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.text), c.result) << c.text;
}

TEST_F(QYMLTreeTest, TheUniversalPathReplacesEveryStatisticAndPropertyTarget)
{
    ASSERT_EQ(Run("<Statistic A/B:Count>"), "40");
    QYML translator;
    SString path("/A/B");
    translator.SetUniversalPath(path);
    EXPECT_EQ(Translate(translator, "<Statistic /A:Count> <Statistic /Other:Count> <Property /A:GateName>", sample,
                        kQYMLComputeNow)
                  .text,
              "40 40 B");
}

TEST_F(QYMLTreeTest, NodePathsAreWalkedByExactNamesAndEndAtAnEmptyPart)
{
    OpenQYML translator;
    QYMLPieceInfo piece;
    piece.type = kQYMLStatisticPiece;
    piece.sample = sample;
    struct Case {
        const char* path;
        FAnalysisNode* node;
    } cases[] = {
        {"", root}, {"A", a}, {"a/b", b}, {"A//B", a}, {"A/", a},
        {" A", nullptr}, {"B", nullptr}, {"A/B/C", nullptr}, {"/A", root},
    };
    for (const Case& c : cases) {
        SString path(c.path);
        EXPECT_EQ(translator.GetNode(piece, path), c.node) << c.path;
    }

    SString path("A/B");
    b->SetDestroying(true);
    EXPECT_EQ(translator.GetNode(piece, path), nullptr);
    b->SetDestroying(false);
    a->SetDestroying(true);  // the first child itself is going
    EXPECT_EQ(translator.GetNode(piece, path), nullptr);
    a->SetDestroying(false);

    piece.sample = nullptr;
    EXPECT_EQ(translator.GetNode(piece, path), nullptr);
}

TEST_F(QYMLTreeTest, EachCommandDependsOnTheNodeItReads)
{
    QYML translator;
    Translate(translator, "x<Keyword $FIL><Statistic /A:Count><Property A/B:GateName><Statistic /Gone:Count>", sample,
              kQYMLPlaceholder);
    LArray* pieces = translator.Pieces();
    ASSERT_EQ(pieces->GetCount(), 5u);
    FAnalysisNode* expected[] = {nullptr, root, a, b, nullptr};
    for (SInt32 i = 1; i <= 5; ++i) {
        QYMLPieceInfo piece;
        ASSERT_TRUE(pieces->FetchItemAt(i, &piece));
        EXPECT_EQ(translator.GetDependentNode(piece), expected[i - 1]) << i;
        if (i == 2) {
            piece.sample = nullptr;
            EXPECT_EQ(translator.GetDependentNode(piece), nullptr);
        }
    }
}

TEST_F(QYMLTreeTest, StatisticsAreFormattedUnderTheTranslatorsFiguresWhichAreRestoredAfterwards)
{
    auto* probe = new ProbePopulation("P");
    Add(root, "P", 0, 9, probe);
    const SInt32 saved = SString::fFloatingPointSigFigs;
    SString::fFloatingPointSigFigs = 3;

    struct Case {
        SInt32 translatorFigures;
        bool fail;
        std::vector<SInt32> seen;
        const char* result;
    } cases[] = {
        {5, false, {5}, "[1.5]"},
        {-1, false, {0}, "[1.5]"},  // -1: the string library's own default
        // A throwing node fails the look-up and the computation: no result.
        {6, true, {6, 6}, "[]"},
    };
    for (const Case& c : cases) {
        probe->figuresSeen.clear();
        probe->fail = c.fail;
        QYML translator;
        translator.fSigFigs = c.translatorFigures;
        EXPECT_EQ(Translate(translator, "[<Statistic /P:Median:FL1>]", sample, kQYMLComputeNow).text, c.result);
        EXPECT_EQ(probe->figuresSeen, c.seen);
        EXPECT_EQ(SString::fFloatingPointSigFigs, 3);
    }
    SString::fFloatingPointSigFigs = saved;
}

TEST_F(QYMLTreeTest, KeywordValuesThatReferToThemselvesEndInsteadOfRecursingForever)
{
    Key("$A", "QYML=<Keyword $A>");
    Key("$B", "QYML=b<Keyword $C>");
    Key("$C", "QYML=c<Keyword $B>");
    // Each value names the next one ten times: evaluated in full this would
    // be 10^40 evaluations.
    for (int i = 0; i < 40; ++i) {
        std::string value = "QYML=";
        for (int k = 0; k < 10; ++k) value += "<Keyword $W" + std::to_string(i + 1) + ">";
        Key(("$W" + std::to_string(i)).c_str(), value.c_str());
    }
    Key("$W40", "w");
    Key("$X", "QYML=<Keyword $Y>!");
    Key("$Y", "y");

    EXPECT_EQ(Run("<Keyword $A>"), "QYML=<Keyword $A>");
    EXPECT_EQ(Run("<Keyword $B>"), "bcQYML=b<Keyword $C>");
    EXPECT_FALSE(Run("<Keyword $W0>").empty());
    EXPECT_EQ(Run("<Keyword $X>"), "y!");  // an honest reference is evaluated

    SString value;
    EXPECT_TRUE(sample->GetKeywordValue(SString("$X"), value, false));
    EXPECT_EQ(Str(value), "y!");
}

}  // namespace
