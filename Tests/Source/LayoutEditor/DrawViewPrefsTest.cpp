// A layout view's own preferences: the notice, then the application's
// preferences dialog on a temporary set of the layout settings, answered
// through prepared steps.
#include "Source/UI/LayoutEditor/FLayout/FLayoutView.h"

#include "Platform/Framework/LListener.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Tests/Source/HighLevelAppObjects/PrefsDialogTestSupport.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Sends a layout view its preferences command twice, cancelling the first time and accepting the
// second, with a prepared answer playing the user. Each round clears the notices, the change count
// and the application's border setting, then makes a fresh view. The answer is queued before the
// command because the dialog runs inside it. What the view defines, what the application's record
// holds and how many change messages arrived then tell the two outcomes apart.
struct PrefsLayoutView : FLayoutView {
    ~PrefsLayoutView() override { DeleteAllDrawObjects(); }
};

struct PrefsChangeCounter : LListener {
    void ListenToMessage(MessageT message, void*) override
    {
        if (message == msg_PreferencesChanged) ++changes;
    }
    int changes = 0;
};

class DrawViewPrefsTest : public PrefsDialogFixture {
protected:
    void SetUp() override
    {
        PrefsDialogFixture::SetUp();
        mApp.AddListener(&mCounter);
    }
    static int DefinedCount(Preferences& p)
    {
        int n = 0;
        // Ids run from 1 up to, but not including, kPID_NumberOfPreferences, and id 0 is not
        // asked.
        for (UInt32 id = 1; id < kPID_NumberOfPreferences; ++id) n += p.DefinesPreference(id) ? 1 : 0;
        return n;
    }

    PrefsChangeCounter mCounter;
};

TEST_F(DrawViewPrefsTest, OkCopiesTheLayoutSettingsIntoTheViewAndCancelLeavesItAlone)
{
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        TheNotificationDouble().Reset();
        mCounter.changes = 0;
        // Starting from false makes the 1 set in the dialog visible wherever it lands, in the
        // view's set or in the application's record.
        mApp.OwnRecord().LE_BordersOnTextboxes = false;
        PrefsLayoutView view;
        GenericPreferences* own = view.GetPreferences();
        ASSERT_NE(own, nullptr);
        ASSERT_EQ(DefinedCount(*own), 0);

        std::string title;
        StDialogHandler::PrepareAnswer([&](LWindow& d) -> MessageT {
            Str255 text = {0};
            if (LPane* caption = d.FindPaneByID('PSrc')) caption->GetDescriptor(text);
            // The descriptor is a Pascal string: byte 0 holds the length and the text starts at
            // byte 1. Without the caption pane the zeroed buffer gives an empty title, which fails
            // the later comparison.
            title.assign(reinterpret_cast<const char*>(text + 1), text[0]);
            LPane* borders = d.FindPaneByID('Bord');
            // This is a non-fatal check because the lambda returns a value, and gtest's fatal
            // assertions need a void function. The null test is therefore repeated before the
            // value is set.
            EXPECT_TRUE(borders != nullptr && borders->IsEnabled());
            if (borders != nullptr) borders->SetValue(1);
            return ok ? 'Okay' : 'Cncl';
        });
        view.ObeyCommand('LPrf', nullptr);

        ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
        EXPECT_NE(TheNotificationDouble().notices[0].message.find(
                      "This will define custom preferences for this Layout only. To change preferences for all "
                      "Layouts in this workspace"),
                  std::string::npos);
        EXPECT_EQ(title, "These settings will only apply to the current Layout.");
        EXPECT_FALSE(mApp.OwnRecord().LE_BordersOnTextboxes);
        if (ok) {
            EXPECT_EQ(DefinedCount(*own), 80);
            EXPECT_TRUE(own->DefinesPreference(LE_BordersOnTextboxes));
            EXPECT_TRUE(own->GetPreferenceSource(LE_BordersOnTextboxes)->LE_BordersOnTextboxes);
            EXPECT_TRUE(own->DefinesPreference(QY_SignificantFigures));
            EXPECT_FALSE(own->DefinesPreference(Gr_ShowGridOnGraphs));
            EXPECT_EQ(mCounter.changes, 1);
        } else {
            EXPECT_EQ(DefinedCount(*own), 0);
            // The view defines nothing here, yet a source record can still be read, and it must
            // not show the 1 that was set before cancelling.
            EXPECT_FALSE(own->GetPreferenceSource(LE_BordersOnTextboxes)->LE_BordersOnTextboxes);
            EXPECT_EQ(mCounter.changes, 0);
        }
    }
}

}  // namespace
