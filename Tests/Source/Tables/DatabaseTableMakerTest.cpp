// The confirmation before database tables are written: only Do It lets the
// pane write them, Help keeps the dialog, and the workspace's command runs
// it for the pane on duty.
#include "Source/Analysis/Tables/FDatabaseTableMaker.h"
#include "Source/UI/Workspace/TwistWidgets/TwistWidget.h"
#include "Tests/Source/Tables/TableDialogTestSupport.h"

using namespace tabledlgtest;

namespace {

// A pane that counts the tables it was asked to write.
class DBTableCountingPane : public TwistWidget {
public:
    void GetSelectedNodes(TSArray<FAnalysisNode*>&) override {}
    void BuildDBTables() override { ++built; }
    int built = 0;
};

// A pane with the base version: it writes nothing.
class DBTablePlainPane : public TwistWidget {
public:
    void GetSelectedNodes(TSArray<FAnalysisNode*>&) override {}
};

class DatabaseTableMakerTest : public TableDialogFixture {};

}  // namespace

TEST_F(DatabaseTableMakerTest, OnlyDoItWritesTheTables)
{
    struct Case {
        const char* what;
        std::vector<MessageT> presses;
        int built;
        size_t helpPages;
    };
    const Case cases[] = {
        {"cancel", {'Cncl'}, 0, 0},
        {"do it", {'DoIt'}, 1, 0},
        {"help, then do it", {'Help', 'Help', 'DoIt'}, 1, 2},
        {"other messages wait", {msg_Nothing, 'Othr', 'Cncl'}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TheURLOpenDouble().Reset();
        DBTableCountingPane pane;
        for (MessageT m : c.presses) Press(m);
        FDatabaseTableMaker maker(&pane, true, false);
        EXPECT_EQ(pane.built, c.built);
        ASSERT_EQ(TheURLOpenDouble().opened.size(), c.helpPages);
        if (c.helpPages > 0) {
            EXPECT_NE(TheURLOpenDouble().opened[0].find("html/dbtables.html"), std::string::npos);
        }
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
    }
}

TEST_F(DatabaseTableMakerTest, ThePlainPaneAndTheWorkspaceCommandAsk)
{
    DBTablePlainPane plain;
    Press('DoIt');
    FDatabaseTableMaker maker(&plain, false, true);

    // The command asks first; without a pane on duty it stops there.
    Press('Cncl');
    EXPECT_TRUE(workspace->ObeyCommand('Suro', nullptr));
    EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0);
}
