#include "Source/UI/FTP/FURLNavDialog.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/TextClasses/SSmartEditField.h"
#include "Source/Data/FTP/FURLBrowseText.h"
#include "Source/Data/FTP/FURLProcessing.h"
#include "Source/Data/FTP/UTransferDialogs.h"
#include "Tests/Source/HighLevelAppObjects/AppPreferencesFixture.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

const char kNavDataListing[] =
    "drwxr-xr-x   2 ann lab     4096 Mar 14  2005 My Folder\r\n"
    "-rw-r--r--   1 ann lab     2000 Jun  2 09:15 a.fcs\r\n"
    "-rw-r--r--   1 ann lab    15000 Jun  2 09:16 b c.fcs\r\n"
    "-rw-r--r--   1 ann lab      999 Jun  2 09:17 notes.txt\r\n";
const char kNavSubListing[] = "-rw-r--r--   1 ann lab  2345678 Jun  2 09:15 deep.fcs\r\n";
const char kNavRootListing[] = "drwxr-xr-x   2 ann lab     4096 Jun  2 09:15 data\r\n";

// The controls whose state the browser computes, in one text: the IDs of
// those enabled, and "Hint" when the hint shows.
std::string NavControlsOn(LWindow& d)
{
    std::string on;
    for (PaneIDT id : {'UpDr', 'DnDr', 'Down', 'DnSl', 'Open', 'AddF', 'RemF', 'Save'}) {
        LPane* pane = d.FindPaneByID(id);
        if (pane == nullptr || !pane->IsEnabled()) continue;
        if (!on.empty()) on += ' ';
        on += std::string{char(id >> 24), char(id >> 16), char(id >> 8), char(id)};
    }
    LPane* hint = d.FindPaneByID('Hint');
    if (hint != nullptr && hint->IsVisible()) on += on.empty() ? "Hint" : " Hint";
    return on;
}

RowTableView& NavTable(LWindow& d) { return *dynamic_cast<RowTableView*>(d.FindPaneByID('NavF')); }
SSmartEditField& NavField(LWindow& d) { return *dynamic_cast<SSmartEditField*>(d.FindPaneByID('URLe')); }

// Selects exactly the table rows named (the header is row 0).
void NavSelect(LWindow& d, std::initializer_list<SInt32> rows)
{
    RowTableView& t = NavTable(d);
    t.ClearAllSelections(false);
    for (SInt32 row : rows) t.SetRowSelected(row, true, false);
}

MessageT NavType(LWindow& d, const char* url)
{
    NavField(d).SetDescriptor(SString(url));
    return 'URLe';
}

class URLNavDialogTest : public AnsweredDialogsTest {
protected:
    void SetUp() override
    {
        AnsweredDialogsTest::SetUp();
        TheNotificationDouble().Reset();
        TheURLOpenDouble().Reset();
        urlNavLastWindowSize = Rect{0, 0, 0, 0};
        mFavorites.Set(QY_FavoriteURLs)->QY_FavoriteURLs.Clear();
    }
    // Runs the browser over the prepared listings; every listing asked for
    // is recorded.
    bool Browse(SStringArray& ioArray, SInt16 mode)
    {
        FURLNavDialog dialog(ioArray, mode, &mURLs, [this](SString& url, SStringTable& listing) {
            listed.push_back(Str(url));
            ParseDirectoryListing(listings[Str(url)], SString("2024"), listing);
        });
        return dialog.Run();
    }
    static std::vector<std::string> Items(SStringArray& a)
    {
        std::vector<std::string> out;
        for (SInt32 i = 0; i < a.GetCount(); ++i) out.push_back(Str(*a[i]));
        return out;
    }

    std::map<std::string, std::string> listings{{"ftp://ann:pw@h/data/", kNavDataListing},
                                                {"ftp://h/data/", kNavDataListing},
                                                {"ftp://h/data/My Folder/", kNavSubListing},
                                                {"ftp://h/", kNavRootListing}};
    std::vector<std::string> listed;
    FURLProcessing mURLs;
    ScopedAppPreferences mFavorites;
};

TEST_F(URLNavDialogTest, ControlsFollowTheListingAndTheSelection)
{
    std::vector<std::string> seen;
    std::vector<std::string> shownRows;
    auto note = [&](LWindow& d) { seen.push_back(NavControlsOn(d)); };
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        note(d);   // nothing listed yet
        return NavType(d, "ftp://ann:pw@h/data");
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        note(d);   // listed, nothing selected
        for (SInt32 row = 0; row < NavTable(d).GetNRows(); ++row) {
            std::string text;
            for (SInt32 c = 0; c < 7; ++c) text += Str(*NavTable(d).GetCell(row, c)) + (c < 6 ? "|" : "");
            shownRows.push_back(text);
        }
        NavSelect(d, {1});
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        note(d);   // one directory
        NavSelect(d, {1, 2});
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        note(d);   // a directory and a file
        NavSelect(d, {0});
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        note(d);   // the header row alone counts as nothing
        NavSelect(d, {2, 3});
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        note(d);   // two files
        NavField(d).SetDescriptor(SString("ftp://h/dat"));   // typed, Return not yet pressed
        return msg_Nothing;
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        note(d);   // the field no longer shows the listed path
        NavField(d).SetDescriptor(SString("ftp://h/data/"));
        return 'DnSl';
    });
    SStringArray result;
    ASSERT_TRUE(Browse(result, 2));
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "Hint",
                        "UpDr Down AddF",
                        "UpDr DnDr Down AddF",
                        "UpDr AddF",
                        "UpDr Down AddF",
                        "UpDr DnSl AddF",
                        "UpDr Hint",
                    }));
    // The listing's password is never shown, nor returned.
    EXPECT_EQ(listed, (std::vector<std::string>{"ftp://ann:pw@h/data/"}));
    EXPECT_EQ(shownRows, (std::vector<std::string>{
                             "Name|Size|Date|Time|Permissions|Owner|Group",
                             "My Folder||Mar 14, 2005|00:00|drwxr-xr-x|ann|lab",
                             "a.fcs|2.0 Kb|Jun 2, 2024|09:15|-rw-r--r--|ann|lab",
                             "b c.fcs|15 Kb|Jun 2, 2024|09:16|-rw-r--r--|ann|lab",
                             "notes.txt|999 bytes|Jun 2, 2024|09:17|-rw-r--r--|ann|lab",
                         }));
    EXPECT_EQ(Items(result), (std::vector<std::string>{"ftp://h/data/", "a.fcs", "2000", "b c.fcs", "15000"}));
}

TEST_F(URLNavDialogTest, MovingThroughTheTreeAndEndingWithFiles)
{
    struct Case {
        SInt16 mode;
        std::vector<StDialogHandler::AnswerFunc> steps;
        std::vector<std::string> listed;
        std::vector<std::string> result;   // empty: cancelled
    };
    auto doubleClick = [](SInt32 row) {
        return [row](LWindow& d) {
            NavSelect(d, {row});
            NavTable(d).DoubleClick(row, 0);
            return MessageT(msg_Nothing);
        };
    };
    auto select = [](SInt32 row, MessageT message) {
        return [row, message](LWindow& d) {
            NavSelect(d, {row});
            return message;
        };
    };
    auto type = [](const char* url) { return [url](LWindow& d) { return NavType(d, url); }; };
    auto send = [](MessageT message) { return [message](LWindow&) { return message; }; };
    auto expectOn = [](const char* on, MessageT message) {
        return [on, message](LWindow& d) {
            EXPECT_EQ(NavControlsOn(d), on);
            return message;
        };
    };
    const Case cases[] = {
        // Into a folder and up again; the root has no way up.
        {2,
         {type("ftp://h/data/"), select(1, 'DnDr'), send('UpDr'), send('UpDr'), expectOn("Down AddF", 'Canc')},
         {"ftp://h/data/", "ftp://h/data/My Folder/", "ftp://h/data/", "ftp://h/"},
         {}},
        // A double click enters a folder; one on a file ends with it.
        {0, {type("ftp://h/data/"), doubleClick(1), doubleClick(1)},
         {"ftp://h/data/", "ftp://h/data/My Folder/"}, {"ftp://h/data/My Folder/", "deep.fcs", "2345678"}},
        {0, {type("ftp://h/data/"), select(3, 'Open')}, {"ftp://h/data/"}, {"ftp://h/data/", "b c.fcs", "15000"}},
        // All files of a folder, or of the folder selected.
        {2, {type("ftp://h/data/"), send('Down')}, {"ftp://h/data/"},
         {"ftp://h/data/", "a.fcs", "2000", "b c.fcs", "15000", "notes.txt", "999"}},
        {2, {type("ftp://h/data/"), select(1, 'Down')}, {"ftp://h/data/", "ftp://h/data/My Folder/"},
         {"ftp://h/data/My Folder/", "deep.fcs", "2345678"}},
        // A control that is off does nothing.
        {2, {type("ftp://h/data/"), send('DnSl'), send('Canc')}, {"ftp://h/data/"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.steps.size() << " steps");
        listed.clear();
        for (const auto& step : c.steps) StDialogHandler::PrepareAnswer(step);
        SStringArray result;
        result.InsertItemAt(0, SString("old"));
        EXPECT_EQ(Browse(result, c.mode), !c.result.empty());
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(Items(result), c.result);
        StDialogHandler::ClearPreparedAnswers();
    }
}

TEST_F(URLNavDialogTest, SavingAsksBeforeReplacingAndDoubleClicksDoNotEndIt)
{
    std::string proposed;
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        proposed = dynamic_cast<LEditField*>(d.FindPaneByID('SNam'))->GetText();
        EXPECT_TRUE(d.FindPaneByID('SBox')->IsVisible());
        EXPECT_FALSE(d.FindPaneByID('DBox')->IsVisible());
        EXPECT_FALSE(d.FindPaneByID('OBox')->IsVisible());
        return NavType(d, "ftp://h/data/");
    });
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        NavSelect(d, {2});
        NavTable(d).DoubleClick(2, 0);
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        EXPECT_EQ(NavControlsOn(d), "UpDr AddF Save");
        dynamic_cast<LEditField*>(d.FindPaneByID('SNam'))->SetText("a.fcs");
        return MessageT('Save');
    });
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        dynamic_cast<LEditField*>(d.FindPaneByID('SNam'))->SetText("");
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        EXPECT_EQ(NavControlsOn(d), "UpDr AddF");
        dynamic_cast<LEditField*>(d.FindPaneByID('SNam'))->SetText("a.fcs");
        return MessageT('Save');
    });
    TheNotificationDouble().confirmAnswers.Push('Canc', 'Conf');
    SStringArray list;
    list.InsertItemAt(0, SString("Lab.qn"));
    ASSERT_TRUE(Browse(list, 1));
    EXPECT_EQ(proposed, "Lab.qn");
    EXPECT_EQ(Items(list), (std::vector<std::string>{"ftp://h/data/a.fcs"}));
    ASSERT_EQ(TheNotificationDouble().confirmations.size(), 2u);
    const MessageDialogRequest& asked = TheNotificationDouble().confirmations[0];
    EXPECT_EQ(asked.message, "Are you sure you want to replace the existing file or folder of the same name?");
    EXPECT_EQ(asked.confirmName.value_or(""), "Replace");
    EXPECT_EQ(asked.cancelName.value_or(""), "Cancel");
}

TEST_F(URLNavDialogTest, FavoritesHelpAndTheWindowsPlaceLastForTheRun)
{
    const Rect placed{120, 140, 560, 760};
    urlNavLastWindowSize = placed;
    Rect shownAt{};
    std::vector<std::string> menus;
    auto menu = [&]() {
        SStringArray values;
        mURLs.GetMenuStrings('URLe', values);
        std::string all;
        for (SInt32 i = 0; i < values.GetCount(); ++i) all += (i ? "," : "") + Str(*values[i]);
        menus.push_back(all);
    };
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        d.GetGlobalBounds(shownAt);
        return NavType(d, "ftp://ann:pw@h/data/");
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_EQ(NavControlsOn(d), "UpDr Down AddF");
        return MessageT('AddF');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        menu();
        EXPECT_TRUE(NavField(d).IsPopupShown());
        EXPECT_EQ(NavControlsOn(d), "UpDr Down RemF");
        return MessageT('AddF');   // off: no second copy
    });
    StDialogHandler::PrepareAnswer([&](LWindow&) {
        menu();
        return MessageT('RemF');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        menu();
        EXPECT_EQ(NavControlsOn(d), "UpDr Down AddF");
        return MessageT('Help');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        Rect moved{200, 220, 640, 840};
        d.DoSetBounds(moved);
        return MessageT('Canc');
    });
    SStringArray list;
    EXPECT_FALSE(Browse(list, 2));
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(menus, (std::vector<std::string>{"ftp://h/data/", "ftp://h/data/", ""}));
    EXPECT_TRUE(shownAt.top == placed.top && shownAt.left == placed.left) << shownAt.top << "," << shownAt.left;
    EXPECT_EQ(urlNavLastWindowSize.top, 200);
    EXPECT_EQ(urlNavLastWindowSize.left, 220);
    ASSERT_EQ(TheURLOpenDouble().opened.size(), 1u);
    EXPECT_NE(TheURLOpenDouble().opened[0].find("urlaccess.html"), std::string::npos);
    // The favourites live in the preferences.
    mFavorites.Set(QY_FavoriteURLs)->QY_FavoriteURLs.InsertItemAt(0, SString("ftp://kept/"));
    menu();
    EXPECT_EQ(menus.back(), "ftp://kept/");
}

TEST_F(URLNavDialogTest, TheTransferObjectBrowsesOnlyThroughTheApplicationsWindows)
{
    std::string proposed;
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        proposed = dynamic_cast<LEditField*>(d.FindPaneByID('SNam'))->GetText();
        EXPECT_TRUE(d.FindPaneByID('SBox')->IsVisible());
        EXPECT_FALSE(d.FindPaneByID('DBox')->IsVisible());
        return MessageT('Canc');
    });
    SStringArray list;
    list.InsertItemAt(0, SString("Lab.qn"));
    EXPECT_FALSE(mURLs.NavView(list, kURLNavSave));
    EXPECT_EQ(proposed, "Lab.qn");

    // Headless: no window opens (one without a prepared answer throws) and
    // nothing is chosen.
    list.Clear();
    list.InsertItemAt(0, SString("Lab.qn"));
    ScopedService<TransferDialogs> transferDialogsSwap(nullptr);
    bool chosen = true;
    EXPECT_NO_THROW(chosen = mURLs.NavView(list, kURLNavAddFiles));
    EXPECT_FALSE(chosen);
    EXPECT_EQ(Items(list), std::vector<std::string>{"Lab.qn"});
}

TEST_F(URLNavDialogTest, PictureOfTheBrowser)
{
    for (SInt16 mode : {2, 1}) {
        StDialogHandler::PrepareAnswer([](LWindow& d) { return NavType(d, "ftp://h/data/"); });
        StDialogHandler::PrepareAnswer([mode](LWindow& d) {
            NavSelect(d, {2, 3});
            NavField(d).SetDescriptor(SString(mode == 2 ? "ftp://h/data/" : "ftp://h/dat"));
            return MessageT(msg_Nothing);
        });
        StDialogHandler::PrepareAnswer([mode](LWindow& d) {
            const std::string file = mode == 2 ? "remote_browser_401_add.png" : "remote_browser_401_save.png";
            EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / file).string().c_str()));
            return MessageT('Canc');
        });
        SStringArray list;
        list.InsertItemAt(0, SString("Lab.qn"));
        EXPECT_FALSE(Browse(list, mode));
    }
}

}  // namespace
