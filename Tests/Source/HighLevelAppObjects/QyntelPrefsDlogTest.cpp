/*
 * Plays scripted user actions through the preferences dialog and checks what its controls show,
 * what OK writes to the edited preferences and what Cancel leaves alone. A test prepares the
 * record, queues steps that each receive the dialog's window and return a message, and then runs
 * the dialog loop, which plays the steps in order. Application preferences are edited directly,
 * while a workspace object falls back on them for whatever it does not define itself. Notices,
 * confirmations and opened pages go to shared doubles, which the tests inspect afterwards. Some
 * state, such as the last panel and the chosen text style, outlives a dialog, so tests that depend
 * on it set it first.
 */
#include "Source/UI/HighLevelAppObjects/QyntelPrefsDlog.h"

#include "Platform/CoreFoundation/CFPreferences.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LStdPopupMenu.h"
#include "Platform/PowerPlant/LStdRadioButton.h"
#include "Platform/PowerPlant/LTabsControl.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "Platform/QuickDraw/Fonts.h"
#include "SClass/PanesAndViews/SPopUpPalette.h"
#include "Source/UI/HighLevelAppObjects/QyntelHelpers.h"
#include "SClass/Strings/SString.h"
#include "Source/Data/CoreFoundationInterface/CFConversion.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/Preferences/StatisticAttributeNames.h"
#include "Tests/Source/HighLevelAppObjects/PrefsDialogTestSupport.h"
#include "Tests/Support/FrameworkWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using DlogStep = std::function<MessageT(LWindow&)>;

// Records a failure for a missing pane but still returns the null pointer, so a caller has to test
// the result before using it if the pane may be absent. The id is printed as its bytes lie in
// memory, which on a little-endian machine shows 'Grid' as dirG.
LPane* PrefsDlgPane(LWindow& d, PaneIDT id)
{
    LPane* pane = d.FindPaneByID(id);
    EXPECT_NE(pane, nullptr) << std::string(reinterpret_cast<const char*>(&id), 4);
    return pane;
}

// Adds to the shared dialog fixture a workspace layered over the application's preferences and
// small builders for the scripted steps.
class PrefsDlogTest : public PrefsDialogFixture {
protected:
    void SetUp() override
    {
        PrefsDialogFixture::SetUp();
        // Without this link a preference that the workspace leaves undefined would have no
        // application value to fall back on.
        mWorkspace.SetSource(&mApp);
        // The remembered panel is static and would otherwise carry over from an earlier test.
        QyntelPrefsDlog::SetMostRecentPanel(1);
    }
    // Runs the dialog on inEdited through the prepared steps; its answer.
    bool Run(Preferences& inEdited, const std::vector<DlogStep>& inSteps, SInt32 inPanel = 0)
    {
        // All steps are queued before the dialog runs, because control does not return to the test
        // until the loop ends. A list must therefore finish with a message that closes the dialog,
        // and an OK that is refused needs further steps after it.
        for (const DlogStep& s : inSteps) StDialogHandler::PrepareAnswer(s);
        // The second argument is true for any object other than the application's own, which is
        // found by comparing addresses. It puts the dialog in workspace mode, where undefined
        // preferences are locked.
        QyntelPrefsDlog dialog(inEdited, &inEdited != &mApp, SString("Title"), inPanel);
        return dialog.DlogLoop();
    }
    static DlogStep Set(PaneIDT id, SInt32 value, MessageT then = msg_Nothing)
    {
        // Captures by value because the step runs long after this function has returned. The
        // control changes first and the message is then handed to the loop; the default message
        // does nothing, so the dialog stays open.
        return [=](LWindow& d) {
            if (LPane* p = PrefsDlgPane(d, id)) p->SetValue(value);
            return then;
        };
    }
    static DlogStep Look(std::function<void(LWindow&)> f)
    {
        // The callback is copied into the step, but whatever it captured by reference must live
        // until the dialog has finished.
        return [f](LWindow& d) {
            f(d);
            return msg_Nothing;
        };
    }
    static DlogStep Say(MessageT m)
    {
        // Leaves the window alone and only hands a message to the loop, as if a button had been
        // pressed.
        return [m](LWindow&) { return m; };
    }

    // Starts with no definitions of its own; a test adds them through SetPreferenceSource.
    GenericPreferences mWorkspace;
};

TEST_F(PrefsDlogTest, LockingFollowsWhatTheEditedObjectDefines)
{
    // The application's own preferences: nothing locked.
    Run(mApp, {Look([](LWindow& d) {
                   for (PaneIDT id : {'Size', 'Grid', 'Dtct', 'KeCh', 'ShAn', 'ACGT'})
                       EXPECT_TRUE(PrefsDlgPane(d, id)->IsEnabled());
               }),
               Say('Cncl')});
    // A workspace that defines the grid and the cache size: the grid is its
    // own, the cache size is application-wide and stays locked; what it does
    // not define is locked; the controls that always follow the workspace are not.
    mWorkspace.SetPreferenceSource(Gr_ShowGridOnGraphs)->Gr_ShowGridOnGraphs = true;
    // Called for its effect alone: asking for the source makes the workspace define the
    // preference, and the returned record is not written to.
    mWorkspace.SetPreferenceSource(QY_MaximumCacheSizeMB);
    mApp.OwnRecord().GW_DefaultGraphType = kGraphTypeContour;   // would open the levels field
    ASSERT_TRUE(mWorkspace.DefinesPreference(Gr_ShowGridOnGraphs));
    Run(mWorkspace, {Look([](LWindow& d) {
                         struct Case {
                             PaneIDT id;
                             bool enabled;
                         };
                         // 'GLev' is expected to be off although the application's graph type is
                         // contour, which would otherwise enable it: the lock on an undefined
                         // preference outweighs the rules that link controls. 'Size' is off even
                         // though the workspace defines it.
                         const Case cases[] = {{'Grid', true},  {'Size', false}, {'Dtct', false}, {'%Dot', false},
                                               {'KeCh', false}, {'ShAn', false}, {'OvrV', false}, {'ACGT', true},
                                               {'PChk', true},  {'Okay', true}, {'Stat', false},
                                               {'GSEd', false}, {'BchT', false}, {'Foos', false},
                                               {'ForC', false}, {'PLhd', false}, {'PfSt', true},
                                               {'SAll', true},  {'TxF1', true}, {'GTyp', false},
                                               {'GLev', false}};
                         for (const Case& c : cases) {
                             SCOPED_TRACE(std::string(reinterpret_cast<const char*>(&c.id), 4));
                             EXPECT_EQ(PrefsDlgPane(d, c.id)->IsEnabled(), c.enabled);
                         }
                     }),
                     // The rules of the loop leave a locked control locked...
                     Set('WSAS', 1), Set('DCmp', 1), Set('HUnc', 1),
                     Look([](LWindow& d) {
                         // The switches that normally enable these two fields have just been
                         // turned on, so an enabled field here would mean that a linking rule had
                         // undone the lock.
                         EXPECT_FALSE(PrefsDlgPane(d, 'ASvM')->IsEnabled());
                         EXPECT_FALSE(PrefsDlgPane(d, 'FCmp')->IsEnabled());
                         // ...except the parameter-list rules, which follow their switch.
                         EXPECT_TRUE(PrefsDlgPane(d, 'PLgr')->IsEnabled());
                     }),
                     Say('Cncl')});
}

TEST_F(PrefsDlogTest, OKIsJudgedOnTheDotCountAndMemoryUse)
{
    // One row describes a single press of OK. The answers are those given to the memory question,
    // and an empty list means that the question must not be asked.
    struct Case {
        const char* name;
        SInt32 dots;
        bool percent;
        SInt32 memory;
        std::vector<uint32_t> confirmAnswers;   // confirmation 45, when asked
        bool accepted;                          // at the first OK
        // Holds the stored count when OK is accepted, but the count shown in the field when it is
        // refused.
        SInt32 dotsAfter;
    };
    // A count from 1 to 999 brings a notice and puts the field back to 8000, while 0 means every
    // dot and 1000 is the first count that passes. With 500 dots and ordinary memory use the
    // dialog stays open; in the last row the notice still appears, but the confirmed memory
    // question lets the OK through and the corrected 8000 is stored.
    const Case cases[] = {
        {"too few dots", 500, false, 70, {}, false, 8000},
        {"every dot", 0, false, 70, {}, true, 0},
        {"a thousand dots", 1000, false, 70, {}, true, 1000},
        {"a percentage is cut to 100", 150, true, 70, {}, true, 100},
        {"memory use cancelled", 8000, false, 40, {'Canc'}, false, 8000},
        {"memory use confirmed", 8000, false, 40, {'Conf'}, true, 8000},
        {"too few dots, memory use confirmed", 500, false, 120, {'Conf'}, true, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotificationDouble& dialogs = TheNotificationDouble();
        // The double is shared by all rows, so notices and answers left by one would spoil the
        // counts of the next.
        dialogs.Reset();
        for (uint32_t a : c.confirmAnswers) dialogs.confirmAnswers.Push(a);
        // A value that no row enters or expects, so finding it again after Cancel proves that
        // neither the typed count nor the corrected 8000 was written.
        mApp.SetPreferenceSource(GW_DefaultDotsToDraw)->GW_DefaultDotsToDraw = 1234;
        std::vector<DlogStep> steps = {Set(c.percent ? '%Dot' : 'Numb', 1), Set('Dtct', c.dots), Set('MemU', c.memory),
                                       Say('Okay')};
        // No row expects -1, so a look step that did not run shows up in the comparison below.
        SInt32 shown = -1;
        // After a refusal the dialog is still open. It takes one more step to read the corrected
        // field and another to close it; after an accepted OK there is no window left to take
        // them.
        if (!c.accepted) {
            steps.push_back(Look([&shown](LWindow& d) { shown = d.FindPaneByID('Dtct')->GetValue(); }));
            steps.push_back(Say('Cncl'));
        }
        EXPECT_EQ(Run(mApp, steps), c.accepted);
        // Zero is exempt because it stands for every dot, and percentages have no lower limit
        // here.
        const bool tooFew = c.dots != 0 && !c.percent && c.dots <= 999;
        ASSERT_EQ(dialogs.notices.size(), tooFew ? 1u : 0u);
        if (tooFew) {
            EXPECT_NE(dialogs.notices[0].message.find("1000"), std::string::npos);
        }
        // Every prepared answer must have been used, and no question asked beyond them.
        EXPECT_EQ(dialogs.confirmations.size(), c.confirmAnswers.size());
        const PreferencesRecord& r = mApp.OwnRecord();
        if (c.accepted) {
            EXPECT_EQ(r.GW_DefaultDotsToDraw, c.dotsAfter);
            EXPECT_EQ(r.GW_DefaultDotsToDrawIsPercent, c.percent);
            // The field holds a percentage and the record a fraction, so 40 is stored as 0.4. The
            // confirmed 120 is stored as 1.2 and not cut to 1. The tolerance absorbs float
            // rounding.
            EXPECT_NEAR(r.QY_MemoryUtilization, c.memory * 0.01f, 1e-6);
        } else {
            EXPECT_EQ(shown, c.dotsAfter);           // the field was corrected, the dialog stayed
            EXPECT_EQ(r.GW_DefaultDotsToDraw, 1234); // and Cancel wrote nothing
        }
    }
}

TEST_F(PrefsDlogTest, OKWritesTheControlsAndCancelWritesNothing)
{
    // Stays valid across the runs below, because OK writes into this same record.
    PreferencesRecord& r = mApp.OwnRecord();
    r.QY_DontUseSystemKeychain = false;   // shown inverted: 'KeCh' on
    r.Gr_ShowGridOnGraphs = false;
    // Inverted like the keychain setting: false in the record appears as 'ShAn' switched on.
    r.LE_DontShowAnnotation = false;
    r.WS_AutoSaveMinutes = 5;
    r.DT_ParameterRangeOverride = 0.0f;
    // Both runs use the same edits and differ only in the closing message. The first look is
    // therefore also a check on Cancel: in the second run it must find the original values again.
    const std::vector<DlogStep> edits = {
        Look([](LWindow& d) {
            EXPECT_EQ(d.FindPaneByID('KeCh')->GetValue(), 1);
            EXPECT_EQ(d.FindPaneByID('ShAn')->GetValue(), 1);
            EXPECT_EQ(d.FindPaneByID('Dtct')->GetValue(), 8000);
            EXPECT_EQ(d.FindPaneByID('Numb')->GetValue(), 1);
            EXPECT_FALSE(d.FindPaneByID('OvrV')->IsEnabled());
        }),
        Set('KeCh', 0), Set('Grid', 1), Set('ShAn', 0), Set('WSAS', 1), Set('ASvM', 300), Set('Ovrr', 1),
        Look([](LWindow& d) {
            EXPECT_EQ(d.FindPaneByID('ASvM')->GetValue(), 255);   // kept to 255 at once
            EXPECT_TRUE(d.FindPaneByID('OvrV')->IsEnabled());
            // A Pascal string: the first byte is the length, 6, followed by the digits of 262144.
            // It is typed in a later step than the 'Ovrr' switch because the field is disabled
            // until that switch is on.
            Str255 text = {6, '2', '6', '2', '1', '4', '4'};
            d.FindPaneByID('OvrV')->SetDescriptor(text);
        }),
    };
    std::vector<DlogStep> cancelled = edits;
    cancelled.push_back(Say('Cncl'));
    EXPECT_FALSE(Run(mApp, cancelled));
    EXPECT_FALSE(r.QY_DontUseSystemKeychain);
    EXPECT_FALSE(r.Gr_ShowGridOnGraphs);
    EXPECT_EQ(r.WS_AutoSaveMinutes, 5);

    std::vector<DlogStep> accepted = edits;
    accepted.push_back(Say('Okay'));
    EXPECT_TRUE(Run(mApp, accepted));
    // 'KeCh' was switched off, so its inverted preference becomes true; the annotation setting
    // below turns round in the same way.
    EXPECT_TRUE(r.QY_DontUseSystemKeychain);
    EXPECT_TRUE(r.Gr_ShowGridOnGraphs);
    EXPECT_TRUE(r.LE_DontShowAnnotation);
    EXPECT_TRUE(r.WS_AutoSave);
    EXPECT_EQ(r.WS_AutoSaveMinutes, 255);
    EXPECT_FLOAT_EQ(r.DT_ParameterRangeOverride, 262144.0f);
}

TEST_F(PrefsDlogTest, AWorkspaceReceivesOnlyWhatItDefines)
{
    mApp.OwnRecord().Gr_ShowGridOnGraphs = false;
    mApp.OwnRecord().Gr_HideAxesTicks = false;
    // The workspace defines this preference with the same value as the application, so the true
    // found after OK can have come only from the control.
    mWorkspace.SetPreferenceSource(Gr_HideAxesTicks)->Gr_HideAxesTicks = false;
    // The grid is locked (undefined): even switched on in the control, it stays the application's.
    EXPECT_TRUE(Run(mWorkspace, {Set('Grid', 1), Set('HAxT', 1), Say('Okay')}));
    EXPECT_TRUE(mWorkspace.OwnRecord().Gr_HideAxesTicks);
    // OK must not turn a locked preference into one that the workspace defines, or it would stop
    // following the application.
    EXPECT_FALSE(mWorkspace.DefinesPreference(Gr_ShowGridOnGraphs));
    EXPECT_FALSE(mApp.OwnRecord().Gr_ShowGridOnGraphs);
    // The edit stays in the workspace and does not reach the object it falls back on.
    EXPECT_FALSE(mApp.OwnRecord().Gr_HideAxesTicks);
}

TEST_F(PrefsDlogTest, TheNextDialogOpensOnThePanelOfTheLastOK)
{
    // The step writes into the caller's variable by reference, so that variable has to outlive the
    // run.
    auto panelShown = [](SInt16& out) {
        return Look([&out](LWindow& d) {
            out = dynamic_cast<LMultiPanelView*>(d.FindPaneByID('PMVw'))->GetCurrentIndex();
        });
    };
    SInt16 shown = 0;
    Run(mApp, {panelShown(shown), Set('Tabs', 4), Say('Cncl')});
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(QyntelPrefsDlog::MostRecentPanel(), 1);   // a cancelled dialog leaves it
    // The panel is remembered when OK closes the dialog, so the next one opens on 3. A panel
    // argument of 0, the default of Run, asks for the remembered panel, and a number such as 5
    // overrides it.
    Run(mApp, {Set('Tabs', 3), Say('Okay')});
    Run(mApp, {panelShown(shown), Say('Cncl')});
    EXPECT_EQ(shown, 3);
    // The layout's preferences open on panel 5 whatever came before.
    Run(mApp, {panelShown(shown), Say('Cncl')}, 5);
    EXPECT_EQ(shown, 5);
}

// Text edit views take the string directly, and other panes take it as a Pascal string. Lines are
// separated by carriage returns.
DlogStep TypeText(PaneIDT id, const std::string& text)
{
    return [=](LWindow& d) {
        if (auto* view = dynamic_cast<LTextEditView*>(d.FindPaneByID(id))) {
            view->SetText(text);
        } else if (LPane* p = PrefsDlgPane(d, id)) {
            Str255 pascal;
            // The length has to fit in one byte, so text for an ordinary pane may have at most 255
            // characters.
            pascal[0] = static_cast<UInt8>(text.size());
            std::copy(text.begin(), text.end(), pascal + 1);
            p->SetDescriptor(pascal);
        }
        return msg_Nothing;
    };
}

// The reading counterpart of TypeText, with the same split between text edit views and panes that
// hold a Pascal string.
std::string ShownText(LWindow& d, PaneIDT id)
{
    if (auto* view = dynamic_cast<LTextEditView*>(d.FindPaneByID(id))) return view->GetText();
    Str255 text;
    PrefsDlgPane(d, id)->GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

TEST_F(PrefsDlogTest, ValuesConvertBetweenControlsAndTheRecord)
{
    PreferencesRecord& r = mApp.OwnRecord();
    // A row runs in the order of its fields: prepare the record, look at the controls, make the
    // edits, press OK, check the record. The prepare and check callbacks may be null too, and a
    // row without edits tests that OK leaves a value as it was.
    struct Case {
        const char* name;
        std::function<void(PreferencesRecord&)> before;
        std::function<void(LWindow&)> shown;    // may be null
        std::vector<DlogStep> edits;
        std::function<void(const PreferencesRecord&)> stored;
    };
    auto typed = [](PaneIDT id, const char* text) { return TypeText(id, text); };
    // The click delay is kept in ticks of a sixtieth of a second and shown in seconds with two
    // figures. 20 ticks show as 0.33, and reading that back gives 19.8, which would be cut to 19;
    // 71 ticks show as 1.2, which would read back as 72. An untouched field therefore has to keep
    // the stored ticks. A typed 0.1 is 6 ticks and is raised to 10, and 5 seconds is 300 ticks and
    // is capped at 180.
    const Case cases[] = {
        {"click delay in seconds", [](PreferencesRecord& p) { p.QY_ClickDelayToMenu = 20; },
         [](LWindow& d) { EXPECT_EQ(ShownText(d, 'Clck'), "0.33"); }, {typed('Clck', "0.1")},
         [](const PreferencesRecord& p) { EXPECT_EQ(p.QY_ClickDelayToMenu, 10); }},
        // Its two-figure text read back would lose a tick on every OK.
        {"click delay left alone", [](PreferencesRecord& p) { p.QY_ClickDelayToMenu = 20; }, nullptr, {},
         [](const PreferencesRecord& p) { EXPECT_EQ(p.QY_ClickDelayToMenu, 20); }},
        {"click delay of odd ticks left alone", [](PreferencesRecord& p) { p.QY_ClickDelayToMenu = 71; },
         [](LWindow& d) { EXPECT_EQ(ShownText(d, 'Clck'), "1.2"); }, {},
         [](const PreferencesRecord& p) { EXPECT_EQ(p.QY_ClickDelayToMenu, 71); }},
        {"click delay capped", nullptr, nullptr, {typed('Clck', "5")},
         [](const PreferencesRecord& p) { EXPECT_EQ(p.QY_ClickDelayToMenu, 180); }},
        {"buffer raised", nullptr, nullptr, {typed('BufS', "10")},
         [](const PreferencesRecord& p) { EXPECT_EQ(p.QY_FCSFileBufferSize, 64); }},
        {"buffer capped", nullptr, nullptr, {typed('BufS', "20000")},
         [](const PreferencesRecord& p) { EXPECT_EQ(p.QY_FCSFileBufferSize, 15000); }},
        {"decimal places shown", [](PreferencesRecord& p) { p.QY_SignificantFigures = -2; },
         [](LWindow& d) {
             // The sign of the stored number carries the choice between the two radio buttons: -2
             // means two decimal places, a positive number means significant figures, and 0 counts
             // as decimal places.
             EXPECT_EQ(d.FindPaneByID('SgFg')->GetValue(), 2);
             EXPECT_EQ(d.FindPaneByID('DFig')->GetValue(), 1);
             EXPECT_EQ(d.FindPaneByID('SFig')->GetValue(), 0);
         },
         {}, [](const PreferencesRecord& p) { EXPECT_EQ(p.QY_SignificantFigures, -2); }},
        {"zero figures are decimal places", [](PreferencesRecord& p) { p.QY_SignificantFigures = 0; },
         [](LWindow& d) { EXPECT_EQ(d.FindPaneByID('DFig')->GetValue(), 1); }, {},
         [](const PreferencesRecord& p) { EXPECT_EQ(p.QY_SignificantFigures, 0); }},
        {"the dot count loses its sign", [](PreferencesRecord& p) { p.GW_DefaultDotsToDraw = -5000; },
         [](LWindow& d) { EXPECT_EQ(d.FindPaneByID('Dtct')->GetValue(), 5000); }, {},
         [](const PreferencesRecord& p) { EXPECT_EQ(p.GW_DefaultDotsToDraw, 5000); }},
        {"annotation switched off empties its text",
         [](PreferencesRecord& p) { p.GW_GateAnnotationQYML = SString("<b>x</b>"); },
         [](LWindow& d) { EXPECT_EQ(d.FindPaneByID('GQYe')->GetValue(), 1); }, {Set('GQYe', 0)},
         [](const PreferencesRecord& p) { EXPECT_EQ(p.GW_GateAnnotationQYML.Length(), 0); }},
        {"decades below 1", nullptr, nullptr, {typed('Deca', "0.5")},
         [](const PreferencesRecord& p) { EXPECT_FLOAT_EQ(p.DT_32BitFPDecades, 4.5f); }},
        {"one decade", nullptr, nullptr, {typed('Deca', "1")},
         [](const PreferencesRecord& p) { EXPECT_FLOAT_EQ(p.DT_32BitFPDecades, 1.0f); }},
        {"gate names once each, trimmed", nullptr, nullptr, {typed('StdN', " CD4 \rCD8\t\rCD4\rB cells")},
         [](const PreferencesRecord& p) {
             // Names are trimmed before they are compared, so " CD4 " and "CD4" are one entry. The
             // first occurrence keeps its place, which leaves CD4, CD8 and B cells.
             ASSERT_EQ(p.GW_StandardGateNames.GetCount(), 3);
             EXPECT_EQ(StdOfSString(*p.GW_StandardGateNames[0]), "CD4");
             EXPECT_EQ(StdOfSString(*p.GW_StandardGateNames[2]), "B cells");
         }},
        {"an emptied list keeps one empty entry", nullptr, nullptr, {typed('StdN', "")},
         [](const PreferencesRecord& p) {
             // Emptying the field gives a list of one empty string, not a list of length 0, so
             // code that walks these names has to expect an empty one.
             ASSERT_EQ(p.GW_StandardGateNames.GetCount(), 1);
             EXPECT_EQ(p.GW_StandardGateNames[0]->Length(), 0);
         }},
        {"an untouched swatch keeps a colour the palette lacks",
         [](PreferencesRecord& p) { p.GW_GraphForeColor = RGBColor{1234, 5678, 9999}; }, nullptr, {},
         [](const PreferencesRecord& p) {
             // Writing back the swatch's own colour on OK would replace this one with a colour
             // from the palette, so an untouched swatch must write nothing.
             EXPECT_EQ(p.GW_GraphForeColor.red, 1234);
             EXPECT_EQ(p.GW_GraphForeColor.blue, 9999);
         }},
        {"a chosen swatch stores its colour", nullptr, nullptr, {Set('BGBC', 5)},
         [](const PreferencesRecord& p) {
             // The expected colour comes from the same palette lookup, so the row holds even if
             // the palette's colours change.
             const RGBColor c = IndexToColor(5, kSwatchPaletteID);
             EXPECT_EQ(p.BG_BackgroundColor.red, c.red);
             EXPECT_EQ(p.BG_BackgroundColor.green, c.green);
             EXPECT_EQ(p.BG_BackgroundColor.blue, c.blue);
         }},
        {"compression is one below its item", [](PreferencesRecord& p) { p.Gr_GraphicsCompression = 4; },
         [](LWindow& d) { EXPECT_EQ(d.FindPaneByID('Qual')->GetValue(), 5); }, {Set('Qual', 2)},
         [](const PreferencesRecord& p) { EXPECT_EQ(p.Gr_GraphicsCompression, 1); }},
        {"large dots by the item's text", [](PreferencesRecord& p) { p.GR_LargeDotSize = 3; },
         [](LWindow& d) { EXPECT_EQ(ShownText(d, 'LgDt'), "3"); }, {Set('LgDt', 5)},
         [](const PreferencesRecord& p) { EXPECT_EQ(p.GR_LargeDotSize, 5); }},
        {"graph types and positions", [](PreferencesRecord& p) { p.BG_UngatedGraphType = 3; p.LE_LegendPosition = 2; },
         [](LWindow& d) {
             EXPECT_EQ(d.FindPaneByID('BGUG')->GetValue(), 3);
             // Menu items count from 1 and the stored position from 0, so position 2 is item 3.
             // The table statistic below works the same way: item 1 is stored as 0. Graph types
             // and pen width are stored as the item number itself.
             EXPECT_EQ(d.FindPaneByID('LgPs')->GetValue(), 3);
         },
         {Set('SSGr', 4), Set('TbSt', 1), Set('GWgt', 3)},
         [](const PreferencesRecord& p) {
             EXPECT_EQ(p.GW_SubsetsGraphType, 4);
             EXPECT_EQ(p.TE_DefaultStatistic, 0);
             EXPECT_EQ(p.GW_DefaultGatePenWidth, 3);
             EXPECT_EQ(p.LE_LegendPosition, 2);
         }},
        {"panels per page set the print columns", nullptr, nullptr, {Set('Tppg', 9), Set('Cppg', 6)},
         [](const PreferencesRecord& p) {
             EXPECT_EQ(p.LE_DefaultViewInformation.batchPanelsPerPage, 9);
             // The print columns are the whole part of the square root of the panels per page: 9
             // panels give 3 columns and 1 panel gives 1. The default columns come from their own
             // control and do not follow.
             EXPECT_EQ(p.LE_DefaultViewInformation.printColumns, 3);   // one below a square stays below
             EXPECT_EQ(p.LE_DefaultViewInformation.defaultColumns, 6);
         }},
        {"one panel per page, one column", nullptr, nullptr, {Set('Tppg', 1)},
         [](const PreferencesRecord& p) { EXPECT_EQ(p.LE_DefaultViewInformation.printColumns, 1); }},
        {"batch output by its code", [](PreferencesRecord& p) { p.LE_DefaultBatchOutput = 'HTML'; },
         [](LWindow& d) { EXPECT_EQ(d.FindPaneByID('BchT')->GetValue(), 4); }, {Set('BchT', 6)},
         [](const PreferencesRecord& p) { EXPECT_EQ(p.LE_DefaultBatchOutput, static_cast<SInt32>('Prin')); }},
        {"an unknown batch code leaves the menu", [](PreferencesRecord& p) { p.LE_DefaultBatchOutput = 'Xxxx'; },
         [](LWindow& d) { EXPECT_EQ(d.FindPaneByID('BchT')->GetValue(), 1); }, {}, nullptr},
        {"parameter lists once each", [](PreferencesRecord& p) { p.QY_ParmList_KeepStrings.AddUnique(SString("FSC")); },
         [](LWindow& d) { EXPECT_EQ(ShownText(d, 'PLsh'), "FSC"); }, {typed('PLhd', "Time\r Time \rWidth")},
         [](const PreferencesRecord& p) {
             // The second "Time" matches the first once its blanks are trimmed, so "Width" moves
             // up to index 1. The keep list was not edited, and reading its text back must not add
             // a second "FSC".
             ASSERT_EQ(p.QY_ParmList_HideStrings.GetCount(), 2);
             EXPECT_EQ(StdOfSString(*p.QY_ParmList_HideStrings[1]), "Width");
             ASSERT_EQ(p.QY_ParmList_KeepStrings.GetCount(), 1);
         }},
        {"the default graph type", [](PreferencesRecord& p) {
             p.GW_DefaultGraphType = kGraphTypeContour;
             p.GW_DefaultGraphFlags = 7;
             p.GW_DefaultContourLevels = 30;
         },
         [](LWindow& d) {
             EXPECT_EQ(d.FindPaneByID('GTyp')->GetValue(), 3);
             EXPECT_EQ(d.FindPaneByID('GLev')->GetValue(), 30);
         },
         {Set('GTyp', 1), Set('GLev', 12)},
         [](const PreferencesRecord& p) {
             EXPECT_EQ(p.GW_DefaultGraphType, static_cast<SInt32>(kGraphTypeDotPlot));
             // Choosing another graph type leaves the flags as they were.
             EXPECT_EQ(p.GW_DefaultGraphFlags, 7);
             EXPECT_EQ(p.GW_DefaultContourLevels, 12);
         }},
        {"a graph type the menu lacks is kept", [](PreferencesRecord& p) { p.GW_DefaultGraphType = kGraphTypeComparison; },
         nullptr, {},
         [](const PreferencesRecord& p) { EXPECT_EQ(p.GW_DefaultGraphType, static_cast<SInt32>(kGraphTypeComparison)); }},
        {"hidden task window", [](PreferencesRecord& p) { p.QY_HideTaskWindow = true; },
         [](LWindow& d) { EXPECT_EQ(d.FindPaneByID('MWin')->GetValue(), 7); }, {Set('MWin', 3)},
         [](const PreferencesRecord& p) {
             // Item 7 means hidden and is kept in a flag of its own. Choosing another item has to
             // clear that flag as well as store the position, one below the item: item 3 gives 2.
             EXPECT_FALSE(p.QY_HideTaskWindow);
             EXPECT_EQ(p.QY_DefaultTaskWindowPosition, 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts from the default values, so nothing stored by an earlier row can make a
        // later one pass. The reset has to come before the row's own preparation, which it would
        // otherwise wipe out.
        mApp.InitializePreferences(false);
        if (c.before) c.before(r);
        std::vector<DlogStep> steps;
        if (c.shown) steps.push_back(Look(c.shown));
        // The edits are added after the look step, so the look sees what the dialog loaded from
        // the record.
        steps.insert(steps.end(), c.edits.begin(), c.edits.end());
        steps.push_back(Say('Okay'));
        EXPECT_TRUE(Run(mApp, steps));
        if (c.stored) c.stored(r);
    }
}

TEST(PrefsGraphicsFormatTest, MenusMapItemsToFileTypes)
{
    struct Case {
        OSType type;
        SInt32 fileItem;   // in 'GFmt'
        SInt32 webItem;    // in 'HFmt'
    };
    // A type that a menu lacks maps to its item 1: '.SGI' is item 10 in the file menu but gives 1
    // in the web menu, and 'GIFf' and 0 give 1 in both.
    const Case cases[] = {
        {'PICT', 1, 5}, {'PDF ', 2, 1}, {'svg ', 3, 1}, {'JPEG', 4, 2}, {'8BPS', 5, 8},
        {'PNGf', 7, 3}, {'.SGI', 10, 1}, {'GIFf', 1, 1}, {0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(GraphicsFormatToMenuIndex(c.type), c.fileItem);
        EXPECT_EQ(WebGraphicsFormatToMenuIndex(c.type), c.webItem);
    }
    // Going from item to type and back for each item also proves that no two items share a type,
    // since one of the pair would come back with the wrong number.
    for (SInt32 item = 1; item <= 10; ++item) EXPECT_EQ(GraphicsFormatToMenuIndex(MenuIndexToGraphicsFormat(item)), item);
    for (SInt32 item = 1; item <= 8; ++item)
        EXPECT_EQ(WebGraphicsFormatToMenuIndex(MenuIndexToWebGraphicsFormat(item)), item);
    // An item number outside the menu, here 11 or 0, falls back to the type of item 1.
    EXPECT_EQ(MenuIndexToGraphicsFormat(11), static_cast<OSType>('PICT'));
    EXPECT_EQ(MenuIndexToWebGraphicsFormat(0), static_cast<OSType>('svg '));
}

TEST_F(PrefsDlogTest, AFormatNotInTheMenusBecomesTheFirstItem)
{
    // Neither menu has this type. Both show item 1, and an OK without any edit stores that item's
    // type, unlike an unlisted default graph type, which is kept.
    mApp.OwnRecord().Gr_GraphicsFileFormat = 'GIFf';
    mApp.OwnRecord().Gr_HTMLOutputFormat = 'GIFf';
    EXPECT_TRUE(Run(mApp, {Say('Okay')}));
    EXPECT_EQ(mApp.OwnRecord().Gr_GraphicsFileFormat, static_cast<OSType>('PICT'));
    EXPECT_EQ(mApp.OwnRecord().Gr_HTMLOutputFormat, static_cast<OSType>('svg '));
    // The same type has different item numbers in the two menus, 7 and 3, so each menu needs its
    // own conversion.
    EXPECT_TRUE(Run(mApp, {Set('GFmt', 7), Set('HFmt', 3), Say('Okay')}));
    EXPECT_EQ(mApp.OwnRecord().Gr_GraphicsFileFormat, static_cast<OSType>('PNGf'));
    EXPECT_EQ(mApp.OwnRecord().Gr_HTMLOutputFormat, static_cast<OSType>('PNGf'));
}

TEST_F(PrefsDlogTest, QuadrantNamesKeepAtLeastOnePart)
{
    NotificationDouble& dialogs = TheNotificationDouble();
    // With all three parts off a quadrant would have no name. One notice is given, the number part
    // is switched on again, and the OK still goes through.
    EXPECT_TRUE(Run(mApp, {Set('QdNm', 0), Set('QdSt', 0), Set('QNum', 0), Say('Okay')}));
    EXPECT_EQ(dialogs.notices.size(), 1u);
    EXPECT_TRUE(mApp.OwnRecord().GW_IncludeQuadNumber);
    // Locked in a workspace's dialog: nothing is said or changed.
    dialogs.Reset();
    // The workspace turns off two parts of its own and the step turns off the third in the
    // control. All three are then off, but the third is locked because the workspace does not
    // define it, so the rule must not act.
    mWorkspace.SetPreferenceSource(GW_IncludeQuadStains)->GW_IncludeQuadStains = false;
    mWorkspace.SetPreferenceSource(GW_AlwaysAskQuadPrefix)->GW_AlwaysAskQuadPrefix = false;
    EXPECT_TRUE(Run(mWorkspace, {Set('QNum', 0), Say('Okay')}));
    EXPECT_TRUE(dialogs.notices.empty());
    EXPECT_FALSE(mWorkspace.DefinesPreference(GW_IncludeQuadNumber));
}

TEST_F(PrefsDlogTest, ThePreferencesCommandResetsTheDialogAfterConfirmation)
{
    PreferencesRecord& r = mApp.OwnRecord();
    // The opposite of the built-in default, so the check after the reset cannot pass by chance.
    r.Gr_ShowGridOnGraphs = !PreferencesRecord().Gr_ShowGridOnGraphs;
    r.WS_AutoSaveMinutes = 17;
    r.QY_PreferenceSets.AddUnique(SString("Mine"));
    NotificationDouble& dialogs = TheNotificationDouble();
    // Built without running its loop, so that the command methods can be called directly and the
    // controls read between calls.
    QyntelPrefsDlog dialog(mApp, false, SString("Title"), 0);
    Boolean enabled = false, usesMark = true;
    UInt16 mark = 0;
    Str255 name = {0};
    dialog.FindCommandStatus(27, enabled, usesMark, mark, name);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name + 1), name[0]), "Reset Preferences...");
    LWindow& d = *dialog.GetDialog();
    struct Case {
        uint32_t answer;
        SInt32 minutesShown;
    };
    // The cancelled confirmation has to come first: it must leave the 17 minutes in place, which
    // could no longer be seen once the confirmed one had loaded the defaults. The command counts
    // as handled in both cases.
    for (const Case& c : {Case{'Canc', 17}, Case{'Conf', PreferencesRecord().WS_AutoSaveMinutes}}) {
        dialogs.confirmAnswers.Push(c.answer);
        EXPECT_TRUE(dialog.ObeyCommand(27, nullptr));
        EXPECT_EQ(d.FindPaneByID('ASvM')->GetValue(), c.minutesShown);
    }
    EXPECT_EQ(dialogs.confirmations.size(), 2u);
    EXPECT_EQ(d.FindPaneByID('Grid')->GetValue() != 0, PreferencesRecord().Gr_ShowGridOnGraphs);
    // The sets survive the reset; the edited object is untouched until OK.
    EXPECT_EQ(dialog.WorkingCopy().OwnRecord().QY_PreferenceSets.GetCount(), 1);
    EXPECT_EQ(r.WS_AutoSaveMinutes, 17);
}

TEST_F(PrefsDlogTest, TheScatterAxisNoteIsShownOncePerRunAndHelpOpensItsPage)
{
    NotificationDouble& dialogs = TheNotificationDouble();
    TheURLOpenDouble().Reset();
    // Three requests over two dialogs must give a single notice. The mark that it has been shown
    // outlives the dialog, so a test that sent 'FSXA' earlier in the same process would use the
    // notice up.
    Run(mApp, {Say('FSXA'), Say('FSXA'), Say('Help'), Say('Cncl')});
    Run(mApp, {Say('FSXA'), Say('Cncl')});
    ASSERT_EQ(dialogs.notices.size(), 1u);
    EXPECT_NE(dialogs.notices[0].message.find("new workspaces"), std::string::npos);
    ASSERT_EQ(TheURLOpenDouble().opened.size(), 1u);
    EXPECT_NE(TheURLOpenDouble().opened[0].find("html/preferences.html"), std::string::npos);
}

TEST_F(PrefsDlogTest, ScreenshotsOfEveryPanel)
{
    std::vector<DlogStep> steps;
    // The panel is selected in one step and drawn in the next. What is checked is that each image
    // can be written; the picture itself is left for a person to look at.
    for (SInt32 panel = 1; panel <= 8; ++panel) {
        steps.push_back(Set('Tabs', panel));
        // The panel number is captured by value because the steps run after this loop has ended.
        steps.push_back(Look([panel](LWindow& d) {
            const auto path = ScreenshotDir() / ("preferences-panel-" + std::to_string(panel) + ".png");
            EXPECT_TRUE(d.WriteImagePNG(path.string().c_str()));
        }));
    }
    steps.push_back(Say('Cncl'));
    Run(mApp, steps);
}

TEST_F(PrefsDlogTest, SampleNameButtonsAndFileNameKeywords)
{
    PreferencesRecord& r = mApp.OwnRecord();
    struct Case {
        bool showFilename, mapKeywords;
        PaneIDT on;
    };
    // All four combinations of the two flags are covered. Mapping keywords wins over showing the
    // file name, so the last two rows both select 'SNke'.
    for (const Case& c : {Case{false, false, 'SNst'}, Case{true, false, 'SNfn'}, Case{true, true, 'SNke'},
                          Case{false, true, 'SNke'}}) {
        SCOPED_TRACE(std::string(reinterpret_cast<const char*>(&c.on), 4));
        r.WS_ShowFilename = c.showFilename;
        r.WS_MapKeywordsAsFilename = c.mapKeywords;
        Run(mApp, {Look([&c](LWindow& d) {
                       // Checks all three buttons, so a second one left on would be noticed.
                       for (PaneIDT id : {'SNst', 'SNfn', 'SNke'}) EXPECT_EQ(d.FindPaneByID(id)->GetValue(), id == c.on ? 1 : 0);
                       // Without a workspace there are no keywords to name by.
                       EXPECT_FALSE(d.FindPaneByID('SNke')->IsEnabled());
                   }),
                   Say('Cncl')});
    }
    r.WS_MapKeywordsAsFilename = true;
    r.WS_KeywordsToMapAsFilename.Clear();
    r.WS_KeywordsToMapAsFilename.AddUnique(SString("$FIL"));
    r.WS_KeywordsToMapAsFilename.AddUnique(SString("TUBE"));
    EXPECT_TRUE(Run(mApp, {Look([](LWindow& d) { EXPECT_EQ(ShownText(d, 'SNky'), "$FIL + TUBE"); }),
                           Set('SNks', 2),
                           Look([](LWindow& d) {
                               // Item 2 of 'SNks' acts as a command: it empties the keyword list,
                               // and the menu then goes back to item 1. The list in the record is
                               // not cleared until OK.
                               EXPECT_EQ(ShownText(d, 'SNky'), "");
                               EXPECT_EQ(d.FindPaneByID('SNks')->GetValue(), 1);
                           }),
                           Set('SNfn', 1), Say('Okay')}));
    EXPECT_EQ(r.WS_KeywordsToMapAsFilename.GetCount(), 0);
    EXPECT_TRUE(r.WS_ShowFilename);
    // Choosing the file name has to clear this flag as well as set the other, because the mapping
    // flag would otherwise win.
    EXPECT_FALSE(r.WS_MapKeywordsAsFilename);
}

// Returns 0 both when the pane is not such a menu and when no item has the text. Menu items count
// from 1, so 0 cannot be mistaken for one.
SInt16 PrefsMenuItemOf(LWindow& d, PaneIDT id, const std::string& text)
{
    auto* menu = dynamic_cast<LStdPopupMenu*>(d.FindPaneByID(id));
    if (menu == nullptr) return 0;
    for (SInt16 i = 1; i <= menu->CountMenuItems(); ++i)
        if (menu->GetMenuItemText(i) == text) return i;
    return 0;
}

DlogStep ChooseItem(PaneIDT id, const std::string& text)
{
    return [=](LWindow& d) {
        // The item is looked up by its text when the step runs, so a test does not depend on the
        // order of fonts or sizes in a menu. If the text is missing, the failure is recorded and
        // the control is left alone.
        const SInt16 item = PrefsMenuItemOf(d, id, text);
        EXPECT_NE(item, 0) << text;
        if (item != 0) d.FindPaneByID(id)->SetValue(item);
        return msg_Nothing;
    };
}

TEST_F(PrefsDlogTest, FontControlsEditTheChosenTextStyle)
{
    // The index of the chosen style is static and outlives dialogs. Index 0 makes the first dialog
    // open on 'Stat', whose Times 12 is the gate frequency style set below.
    QyntelAppPreferences::fTextTraitIndex = 0;
    PreferencesRecord& r = mApp.OwnRecord();
    r.WS_TextTraits = MakeTextTraits("Geneva", 10);
    r.LE_AnnotationTraits = MakeTextTraits("Helvetica", 10);
    r.GW_GraphGateFrequencyTextTraits = MakeTextTraits("Times", 12);
    // Names a style's radio button and says which of the colour, alignment and style controls it
    // permits.
    struct Enabled {
        PaneIDT button;
        bool colour, justification, style;
    };
    auto controlsFor = [](Enabled e) {
        return Look([e](LWindow& d) {
            SCOPED_TRACE(std::string(reinterpret_cast<const char*>(&e.button), 4));
            EXPECT_EQ(dynamic_cast<LRadioGroupView*>(d.FindPaneByID('FnRG'))->GetCurrentRadioID(), e.button);
            EXPECT_EQ(d.FindPaneByID('TxF3')->IsEnabled(), e.colour);
            EXPECT_EQ(d.FindPaneByID('TxF2')->IsEnabled(), e.justification);
            EXPECT_EQ(d.FindPaneByID('TxF4')->IsEnabled(), e.style);
        });
    };
    EXPECT_TRUE(Run(mApp, {controlsFor({'Stat', false, false, true}),
                           Look([](LWindow& d) {
                               EXPECT_EQ(ShownText(d, 'TxF0'), "Times");
                               EXPECT_EQ(ShownText(d, 'TxF1'), "12");
                           }),
                           Set('WkLs', 1), controlsFor({'WkLs', false, false, false}),
                           // Style, colour and alignment given to the workspace lists do not last.
                           ChooseItem('TxF0', "Courier"), ChooseItem('TxF1', "14"), ChooseItem('TxF4', "Bold"),
                           ChooseItem('TxF2', "Centre"), Set('TxF3', 5),
                           Set('Anto', 1), controlsFor({'Anto', true, true, true}),
                           ChooseItem('TxF1', "18"), ChooseItem('TxF2', "Right"),
                           Set('TBxs', 1), controlsFor({'TBxs', true, true, true}),
                           Set('GwAx', 1), controlsFor({'GwAx', true, false, true}),
                           Set('Anto', 1), Say('Okay')}));
    EXPECT_EQ(r.WS_TextTraits.size, 14);
    // The workspace lists keep the chosen font and size but not the bold, centring or colour given
    // to them. Those controls are disabled for this style, and the values set by the steps are put
    // back before the record is written.
    EXPECT_EQ(r.WS_TextTraits.fontNumber, kFontIDCourier);
    EXPECT_EQ(r.WS_TextTraits.style, 0);
    EXPECT_EQ(r.WS_TextTraits.justification, 0);
    EXPECT_EQ(r.WS_TextTraits.mode, 1);
    EXPECT_EQ(r.WS_TextTraits.color.red, 0);
    EXPECT_EQ(r.LE_AnnotationTraits.size, 18);
    // -1 is the TextEdit code for right alignment, which was chosen for the annotation style.
    EXPECT_EQ(r.LE_AnnotationTraits.justification, -1);
    EXPECT_EQ(r.LE_AnnotationTraits.mode, 1);
    // This style was shown but not edited, so moving from button to button must not carry one
    // style's size into another.
    EXPECT_EQ(r.GW_GraphGateFrequencyTextTraits.size, 12);
    // The next dialog, OK or not, opens on the style shown at the last closing.
    Run(mApp, {controlsFor({'Anto', true, true, true}), Set('AxLb', 1), Say('Cncl')});
    // Unlike the remembered panel, the chosen style is kept after Cancel too; 8 is the index of
    // 'AxLb'.
    EXPECT_EQ(QyntelAppPreferences::fTextTraitIndex, 8);

    QyntelPrefsDlog dialog(mApp, false, SString("Title"), 0);
    LWindow& d = *dialog.GetDialog();
    EXPECT_EQ(dialog.CurrentTextTraitIndex(), 8);
    // A button going off changes nothing.
    SInt32 off = 0;
    // In a group of radio buttons the one going off can report its change as well, with the value
    // 0. Acting on that would switch back to the style just left.
    dialog.ListenToMessage('Stat', &off);
    EXPECT_EQ(dialog.CurrentTextTraitIndex(), 8);
    d.FindPaneByID('TxF1')->SetValue(PrefsMenuItemOf(d, 'TxF1', "24"));
    // Gives the settings of the current style to all of them, so the 24 chosen for style 8 must
    // appear at every index.
    dialog.ListenToMessage('SAll', nullptr);
    for (SInt32 i = 0; i < kPrefsTextStyleCount; ++i) EXPECT_EQ(dialog.GetTextTraits(i).size, 24) << i;
    TextTraitsRecord system{};
    UTextTraits::LoadTextTraits(0, system);
    // The index just past the last style yields the system's default text settings.
    EXPECT_EQ(dialog.GetTextTraits(kPrefsTextStyleCount).size, system.size);
    EXPECT_EQ(QyntelPrefsDlog::TextTraitIndexToPaneID(4), static_cast<PaneIDT>('WkLs'));
    EXPECT_EQ(dialog.PaneIDToIndex('GwAx'), 5);
    // An id that is not one of the style buttons falls back to 8, the index that 'AxLb' had above.
    EXPECT_EQ(dialog.PaneIDToIndex('Zzzz'), 8);
}

// Looks up a set under the prefix followed by its name in the stored application preferences,
// bypassing the dialog and the record. This shows whether the set itself was saved or removed,
// apart from its entry in the list of names.
bool PrefsDlogSetStored(const char* name)
{
    SString key(kPrefSetPrefix);
    key.Append(SString(name));
    CFStringRef cfKey = MakeCFType(key);
    CFTypeRef v = CFPreferencesCopyAppValue(cfKey, kQYApp);
    CFRelease(cfKey);
    // The copied value belongs to the caller and has to be released, but CFRelease must not be
    // given null. The return below only compares the pointer and does not read through it.
    if (v != nullptr) CFRelease(v);
    return v != nullptr;
}

TEST_F(PrefsDlogTest, PreferenceSetMenuSavesCopiesAndDeletesSets)
{
    // Declared before any dialog opens and kept to the end of the test, since sets are saved and
    // deleted in stored preferences, not just in the record.
    ScopedConfigHome config("qy-prefs-dlog-sets");
    PreferencesRecord& r = mApp.OwnRecord();
    r.Gr_ShowGridOnGraphs = false;
    r.QY_PreferenceSets.Clear();
    // Answers the window that asks for a set's name. It has to be queued right after the step that
    // chooses the save item, because that window takes the next step in the queue.
    auto nameIt = [](const char* name) {
        return [name](LWindow& d) {
            // The message from the typing step is dropped and 'Okay' is returned in its place,
            // which closes the name window.
            TypeText('Edit', name)(d);
            return static_cast<MessageT>('Okay');
        };
    };
    auto items = [](std::vector<std::string> expected) {
        return Look([expected](LWindow& d) {
            auto* menu = dynamic_cast<LStdPopupMenu*>(d.FindPaneByID('PfSt'));
            // A fatal check may stand here because the callback returns nothing; the look step
            // adds the message itself.
            ASSERT_NE(menu, nullptr);
            std::vector<std::string> shown;
            // Starts at item 2. Item 1 is not compared, but it must be the current one again after
            // each command, as checked below.
            for (SInt16 i = 2; i <= menu->CountMenuItems(); ++i) shown.push_back(menu->GetMenuItemText(i));
            EXPECT_EQ(shown, expected);
            EXPECT_EQ(menu->GetValue(), 1);
        });
    };
    // With one set saved the items are 2 reset, 3 save, 4 a divider, 5 copy, 6 a divider and 7
    // delete. The numbers given to 'PfSt' below depend on this order and would shift with a second
    // set.
    const std::string reset = "Set to Factory Default...", save = "Save this Set of Preferences...";
    // Saved twice under one name: one entry; copying it back restores the grid.
    Run(mApp, {items({reset, save}), Set('Grid', 1), Set('PfSt', 3), nameIt("Lab"), Set('PfSt', 3), nameIt("Lab"),
               items({reset, save, "-", "Copy Preferences From Lab", "-", "Delete Set Lab"}), Set('Grid', 0),
               Set('PfSt', 5), Look([](LWindow& d) { EXPECT_EQ(d.FindPaneByID('Grid')->GetValue(), 1); }),
               Say('Cncl')});
    // Cancel keeps the set but not the grid.
    EXPECT_FALSE(r.Gr_ShowGridOnGraphs);
    // The list of sets goes directly into the edited record when a set is saved, so Cancel does
    // not take it back.
    ASSERT_EQ(r.QY_PreferenceSets.GetCount(), 1);
    EXPECT_TRUE(PrefsDlogSetStored("Lab"));

    NotificationDouble& dialogs = TheNotificationDouble();
    // Answers are used in the order they are pushed: the first deletion is refused and leaves the
    // menu unchanged, and the second goes through and takes the dividers away with the entries.
    dialogs.confirmAnswers.Push('Canc');
    dialogs.confirmAnswers.Push('Conf');
    EXPECT_TRUE(Run(mApp, {Set('PfSt', 7), items({reset, save, "-", "Copy Preferences From Lab", "-", "Delete Set Lab"}),
                           Set('PfSt', 7), items({reset, save}), Say('Okay')}));
    EXPECT_EQ(dialogs.confirmations.size(), 2u);
    EXPECT_EQ(r.QY_PreferenceSets.GetCount(), 0);
    EXPECT_FALSE(PrefsDlogSetStored("Lab"));
}

TEST(PrefsAttributeNamesTest, OneNameEachForTheTwoModels)
{
    std::set<std::string> names;
    for (const char* name : sAttributeNames) names.insert(name);
    // A set drops duplicates, so its size equals the table's count only if no name occurs twice.
    EXPECT_EQ(names.size(), static_cast<size_t>(kStatisticAttributeNameCount));
    EXPECT_STREQ(sAttributeNames[28], "%p2nd S1");
    EXPECT_STREQ(sAttributeNames[29], "%p2nd S2");
    // The last character is the single byte B5, not a UTF-8 sequence, so the table must keep its
    // one-byte encoding.
    EXPECT_STREQ(sAttributeNames[kFirstProliferationAttributeName], "Undiv. \xB5");
    EXPECT_STREQ(sAttributeNames[kStatisticAttributeNameCount - 1], "Rep. Index");
}

TEST_F(PrefsDlogTest, TheHelpLineNamesTheControlUnderTheMouse)
{
    QyntelPrefsDlog dialog(mApp, false, SString("Title"), 0);
    LWindow& d = *dialog.GetDialog();
    auto* helper = dynamic_cast<QyntelHelper*>(d.FindPaneByID('Phlp'));
    ASSERT_NE(helper, nullptr);
    helper->Deactivate();
    helper->Activate();
    // The last number is the position of the expected text in the helper's string table, so
    // inserting a string there shifts these rows.
    const struct {
        SInt32 panel;
        PaneIDT pane;
        int text;
    } cases[] = {
        {6, 'MWat', 518}, {6, 'Debs', 521}, {6, 'DCmp', 523}, {2, 'Grid', 422}, {2, 'GCol', 427},
        {8, 'SAll', 410}, {8, 'WkLs', 339}, {1, 'Okay', 244}, {4, 'SNke', 356},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(reinterpret_cast<const char*>(&c.pane), 4));
        // The control's panel has to be in front before its position is taken and the mouse is
        // placed over it.
        d.FindPaneByID('Tabs')->SetValue(c.panel);
        LPane* p = d.FindPaneByID(c.pane);
        ASSERT_NE(p, nullptr);
        Rect r;
        p->CalcPortFrameRect(r);
        // A QuickDraw point stores the vertical coordinate first, hence top before left. Five
        // pixels in from the corner puts the mouse inside the control and off its edge.
        Point where = {static_cast<SInt16>(r.top + 5), static_cast<SInt16>(r.left + 5)};
        // Events carry the mouse position in screen coordinates, while the frame was measured in
        // those of the window.
        d.PortToGlobalPoint(where);
        EventRecord e{};
        // An idle event is enough, as the help line follows the position of the mouse and needs no
        // click.
        e.what = nullEvent;
        e.where = where;
        helper->SpendTime(e);
        EXPECT_EQ(ShownText(d, 'Phlp'), kQyntelHelperStrings[c.text]);
    }
}

TEST_F(PrefsDlogTest, ASmallerRecentItemCountTrimsTheListOnOK)
{
    // Room for ten, so all three addresses fit and a shorter list afterwards is due to the dialog
    // alone.
    mApp.OwnRecord().QY_RecentItemNumber = 10;
    for (const char* address : {"https://h.example/a.wsp", "https://h.example/b.wsp", "https://h.example/c.wsp"}) {
        SString a(address);
        mApp.AddToRecentItems(a);
    }
    ASSERT_EQ(mApp.OwnRecord().QY_RecentWorkspaces.GetCount(), 3);
    // The smaller count is chosen and then cancelled, so the three entries must remain; the same
    // choice followed by OK cuts the list to one.
    EXPECT_FALSE(Run(mApp, {Set('RecF', 1), Say('Cncl')}));
    EXPECT_EQ(mApp.OwnRecord().QY_RecentWorkspaces.GetCount(), 3);
    EXPECT_TRUE(Run(mApp, {Set('RecF', 1), Say('Okay')}));
    EXPECT_EQ(mApp.OwnRecord().QY_RecentWorkspaces.GetCount(), 1);
}

}  // namespace
