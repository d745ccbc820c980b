// Recent workspaces and remembered dialog answers in the application's
// preferences, with the writes to the store counted.
#include "Source/Data/Preferences/QyntelAppPreferences.h"

#include "Platform/PowerPlant/LCommander.h"
#include "Platform/Toolbox/Files.h"
#include "Platform/Toolbox/MacMemory.h"
#include "Tests/Source/HighLevelAppObjects/AppPreferencesFixture.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class RecentItemsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = std::make_unique<CountingStorePreferences>();
        InstallCountingApplicationPreferences(*app);
        QyntelAppPreferences::fRecentItems.Clear();
    }
    void TearDown() override
    {
        for (AliasHandle a : aliases) DisposeHandle(a);
        QyntelAppPreferences::fRecentItems.Clear();
        app.reset();
    }

    AliasHandle Alias(const std::string& name)
    {
        FSSpec spec;
        FSPathMakeFSSpec("/tmp/qy-recent-items/" + name, &spec);
        AliasHandle alias = nullptr;
        EXPECT_EQ(MakeNewAlias(&spec, &alias), noErr);
        aliases.push_back(alias);
        return alias;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (SInt32 i = 0; i < QyntelAppPreferences::fRecentItems.GetCount(); ++i)
            out.push_back(Str(*QyntelAppPreferences::fRecentItems[i]));
        return out;
    }
    SHandleArray& List() { return app->OwnRecord().QY_RecentWorkspaces; }

    std::unique_ptr<CountingStorePreferences> app;
    std::vector<AliasHandle> aliases;
};

using RecentNameList = std::vector<std::string>;

TEST_F(RecentItemsTest, NewItemsGoFirstTheSameOneOnlyOnceAndOlderOnesMoveUp)
{
    app->AddToRecentItems(Alias("a.wsp"));
    EXPECT_EQ(app->writes, 1);
    LCommander::SetUpdateCommandStatus(false);
    // The same workspace again: nothing changes, nothing is written.
    app->AddToRecentItems(Alias("a.wsp"));
    EXPECT_EQ(app->writes, 1);
    EXPECT_FALSE(LCommander::GetUpdateCommandStatus());
    ASSERT_EQ(List().GetCount(), 1);
    EXPECT_EQ(List().GetType(0), QyntelAppPreferences::kRecentFileItem);
    // The list keeps its own copy of the alias.
    EXPECT_NE(List().GetHandle(0), aliases[0]);

    app->AddToRecentItems(Alias("b.wsp"));
    SString remote("https://host.example/w/c.wsp");
    app->AddToRecentItems(remote);
    EXPECT_EQ(app->writes, 3);
    EXPECT_TRUE(LCommander::GetUpdateCommandStatus());
    EXPECT_EQ(Names(), (RecentNameList{"https://host.example/w/c.wsp", "b.wsp", "a.wsp"}));
    EXPECT_EQ(List().GetType(0), QyntelAppPreferences::kRecentRemoteItem);

    // An older item moves up in memory; it is stored with the next write.
    app->AddToRecentItems(Alias("a.wsp"));
    EXPECT_EQ(app->writes, 3);
    EXPECT_EQ(Names(), (RecentNameList{"a.wsp", "https://host.example/w/c.wsp", "b.wsp"}));
    SString name;
    EXPECT_EQ(SafeGetAliasName(List().GetHandle(0), name), noErr);
    EXPECT_EQ(Str(name), "a.wsp");
}

TEST_F(RecentItemsTest, RemoteAddressesAreKeptWithoutUserInfo)
{
    const struct {
        const char* given;
        const char* kept;
    } kCases[] = {
        {"https://ann:secret@host.example/w/a.wsp", "https://host.example/w/a.wsp"},
        {"sftp://ann@host.example:22/a.wsp", "sftp://host.example:22/a.wsp"},
        {"https://host.example/w/at@sign.wsp", "https://host.example/w/at@sign.wsp"},
        {"https://ann:p@ss@host.example", "https://host.example"},
        {"host.example/a.wsp", "host.example/a.wsp"},
    };
    for (const auto& c : kCases) {
        QyntelAppPreferences::fRecentItems.Clear();
        List().Clear();
        SString given(c.given);
        app->AddToRecentItems(given);
        ASSERT_EQ(List().GetCount(), 1) << c.given;
        Handle h = List().GetHandle(0);
        EXPECT_EQ(std::string(*h, static_cast<size_t>(GetHandleSize(h))), c.kept);
        EXPECT_EQ(Names(), RecentNameList{c.kept});
    }
    // The same workspace with and without the user's name is one item.
    QyntelAppPreferences::fRecentItems.Clear();
    List().Clear();
    SString plain("https://host.example/w/a.wsp"), withUser("https://ann@host.example/w/a.wsp");
    app->AddToRecentItems(plain);
    app->AddToRecentItems(withUser);
    EXPECT_EQ(List().GetCount(), 1);
}

TEST_F(RecentItemsTest, ListIsCutToTheNumberKept)
{
    app->OwnRecord().QY_RecentItemNumber = 3;
    for (const char* n : {"1.wsp", "2.wsp", "3.wsp", "4.wsp"}) app->AddToRecentItems(Alias(n));
    EXPECT_EQ(Names(), (RecentNameList{"4.wsp", "3.wsp", "2.wsp"}));
    EXPECT_EQ(List().GetCount(), 3);

    app->OwnRecord().QY_RecentItemNumber = 0;
    app->TrimRecentList();
    EXPECT_EQ(List().GetCount(), 0);
    EXPECT_TRUE(Names().empty());
}

TEST_F(RecentItemsTest, GetDeleteAndReplace)
{
    for (const char* n : {"1.wsp", "2.wsp", "3.wsp"}) app->AddToRecentItems(Alias(n));
    Handle data = reinterpret_cast<Handle>(1);
    UInt32 type = 9;
    EXPECT_FALSE(app->GetRecentItem(3, data, type));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(type, 0u);
    EXPECT_FALSE(app->GetRecentItem(-1, data, type));
    EXPECT_TRUE(app->GetRecentItem(2, data, type));
    EXPECT_EQ(data, List().GetHandle(2));
    EXPECT_EQ(type, QyntelAppPreferences::kRecentFileItem);
    EXPECT_EQ(List().GetCount(), 3);

    const int before = app->writes;
    app->DeleteRecentItem(5);
    EXPECT_EQ(app->writes, before);
    app->DeleteRecentItem(1);
    EXPECT_EQ(app->writes, before + 1);
    EXPECT_EQ(Names(), (RecentNameList{"3.wsp", "1.wsp"}));

    // Saved under another name: the old item goes, the new one comes first.
    app->ReplaceRecentItems(Alias("1.wsp"), Alias("1 copy.wsp"));
    EXPECT_EQ(Names(), (RecentNameList{"1 copy.wsp", "3.wsp"}));
    app->ReplaceRecentItems(nullptr, Alias("x.wsp"));
    EXPECT_EQ(Names(), (RecentNameList{"1 copy.wsp", "3.wsp"}));
}

TEST_F(RecentItemsTest, NamesAreRebuiltFromTheListAndStaleOnesDropped)
{
    for (const char* n : {"1.wsp", "2.wsp", "3.wsp"}) app->AddToRecentItems(Alias(n));
    SString remote("https://host.example/r.wsp");
    app->AddToRecentItems(remote);
    // The list shortened by other means (an edited preferences object).
    List().RemoveItemsAfter(1);
    QyntelAppPreferences::fRecentItems.Clear();
    *QyntelAppPreferences::fRecentItems[3] = SString("stale");
    app->ConvertRecentItemsToList();
    EXPECT_EQ(Names(), (RecentNameList{"https://host.example/r.wsp", "3.wsp"}));
}

// ---- remembered answers ------------------------------------------------------------------------

TEST_F(RecentItemsTest, AnswersAreAddedOnceAndResetOnlyWritesWhenOneWent)
{
    SInt32 answer = 0;
    app->AddDialogAnswer(2002, 5, 1);
    app->AddDialogAnswer(2002, 5, 1);
    EXPECT_EQ(app->OwnRecord().QY_DialogAnswers.GetNRows(), 1);
    EXPECT_TRUE(app->GetPreviousDialogAnswer(2002, 5, answer));
    EXPECT_EQ(answer, 1);

    const int before = app->writes;
    app->ResetDialogAnswer(2002, 5);
    EXPECT_EQ(app->writes, before + 1);
    EXPECT_FALSE(app->GetPreviousDialogAnswer(2002, 5, answer));
    app->ResetDialogAnswer(2002, 5);
    EXPECT_EQ(app->writes, before + 1);
}

TEST_F(RecentItemsTest, DuplicateRowsFromAnOlderStoreAreAllRewrittenAndAllRemoved)
{
    SStringTable& t = app->OwnRecord().QY_DialogAnswers;
    const char* rows[][3] = {{"137", "14", "1"}, {"9", "9", "9"}, {"137", "14", "2"}, {"137", "014", "5"}};
    for (const auto& row : rows) {
        SStringArray* cells = t[-9876];
        for (int c = 0; c < 3; ++c) *(*cells)[c] = SString(row[c]);
    }
    SInt32 answer = 0;
    EXPECT_TRUE(app->GetPreviousDialogAnswer(137, 14, answer));
    EXPECT_EQ(answer, 1);
    app->AddDialogAnswer(137, 14, 3);
    EXPECT_EQ(Str(*t.GetCell(0, 2)), "3");
    EXPECT_EQ(Str(*t.GetCell(2, 2)), "3");
    EXPECT_EQ(Str(*t.GetCell(3, 2)), "5");   // "014" is another key
    app->ResetDialogAnswer(137, 14);
    ASSERT_EQ(t.GetNRows(), 2);
    EXPECT_EQ(Str(*t.GetCell(0, 0)), "9");
    EXPECT_EQ(Str(*t.GetCell(1, 1)), "014");
}

TEST_F(RecentItemsTest, ListsChangeInTheApplicationsObjectWhicheverObjectIsAsked)
{
    GenericPreferences workspace;
    workspace.SetSource(app.get());
    workspace.AddToRecentItems(Alias("w.wsp"));
    workspace.AddDialogAnswer(1, 2, 3);
    EXPECT_EQ(app->OwnRecord().QY_RecentWorkspaces.GetCount(), 1);
    EXPECT_EQ(workspace.OwnRecord().QY_RecentWorkspaces.GetCount(), 0);
    EXPECT_EQ(app->OwnRecord().QY_DialogAnswers.GetNRows(), 1);
    EXPECT_FALSE(workspace.DefinesPreference(QY_DialogAnswers));
    EXPECT_EQ(app->writes, 2);
}

}  // namespace
