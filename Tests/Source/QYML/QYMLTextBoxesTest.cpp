// Text boxes of drawings translating through the text language, and taking
// statistic nodes dropped from a workspace.
#include "Source/UI/QYML/QYMLTextBoxes.h"

#include "SClass/ObjectDrawing/ObTextBox.h"
#include "SClass/PanesAndViews/SDragTask.h"
#include "Tests/Source/Workspace/Nodes/StatNodeTestSample.h"
#include "Source/Analysis/Workspace/Nodes/FPopulationNode.h"
#include "Source/Analysis/Workspace/Nodes/FStatNode.h"

#include "Tests/Support/NodeDragSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class QYMLTextBoxesTest : public stattree::StatTree {
protected:
    void SetUp() override
    {
        stattree::StatTree::SetUp();
        // The earlier service is saved before the text boxes install theirs, and goes back before
        // the base tears down its tree.
        fOld = ObTextTranslationService::Install(nullptr);
        InstallQYMLTextBoxes();
    }
    void TearDown() override
    {
        ObTextTranslationService::Install(fOld);
        stattree::StatTree::TearDown();
    }
    static std::string TextOf(const ObTextBox& box)
    {
        // The string is built from data and length, so a zero inside the text would not cut it
        // short.
        const SString t = box.GetText();
        return std::string(t.Data(), size_t(t.Length()));
    }
    // Drops one node record per node on the box.
    static void DropNodes(ObTextBox& box, const std::vector<TwistListNode*>& nodes)
    {
        // The records go through the box's own drop area, the same way a drag by hand would
        // arrive.
        DropNodeRecords(*box.GetDropArea(), nodes, kObStatNodeFlavor);
    }

    IObTextTranslation* fOld = nullptr;
};

TEST_F(QYMLTextBoxesTest, DroppedStatisticsAppendTheirCommandAndOtherNodesAreSkipped)
{
    FStatNode* median = Stat(a, kStat_Median, "FL1-H");
    SString command;
    // The expected command is asked of the node itself, so this test fixes how a drop is joined to
    // the text, not how a command is spelled.
    median->GetLayoutText(command);
    // A carriage return parts the existing text from the appended command.
    const std::string expected = std::string("N\r") + std::string(command.Data(), size_t(command.Length()));

    ObTextBox box(nullptr);
    box.SetText("N", -1);
    // The first node leaves no trace, not even an empty line, so the separator appears once.
    DropNodes(box, {a, median});
    EXPECT_EQ(TextOf(box), expected);

    // A node gone since the drag began is skipped.
    DragInfoRec record{};
    InitDragInfoRec(record);
    // The record is filled while the node still exists and the node is deleted before the drop, so
    // the box receives a record whose node is gone and must notice this without using it.
    SetDragNode(record, median);
    median->Delete();
    DragRef drag = nullptr;
    NewDrag(&drag);
    AddDragItemFlavor(drag, 1, kObStatNodeFlavor, &record, sizeof record, 0);
    ObTextBox late(nullptr);
    late.SetText("N", -1);
    late.GetDropArea()->DoDragReceive(drag);
    DisposeDrag(drag);
    EXPECT_EQ(TextOf(late), "N");
}

TEST_F(QYMLTextBoxesTest, PlainTextTranslatesToItselfAndCommandsAreReplaced)
{
    ObTextBox box(nullptr);
    box.SetText("Plain words", -1);
    SString out;
    // The same out string serves both translations, so the second call also has to replace what
    // the first one left.
    box.TranslateQYMLNow(nullptr, 100, out);
    EXPECT_EQ(std::string(out.Data(), size_t(out.Length())), "Plain words");

    box.SetText("x <Keyword $FIL> y", -1);
    box.TranslateQYMLNow(nullptr, 100, out);
    const std::string translated(out.Data(), size_t(out.Length()));
    // The value put in for the keyword is left open; what counts is that the command is gone and
    // the plain text before it is still at the start.
    EXPECT_EQ(translated.find("<Keyword"), std::string::npos) << translated;
    EXPECT_EQ(translated.rfind("x ", 0), 0u) << translated;
}

}  // namespace
