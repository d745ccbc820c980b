// Typed reads and writes of the application's preferences object: which
// record they change, what they write out and what they announce.
#include "Source/Data/Preferences/QyntelAppPreferences.h"

#include "Platform/Framework/LListener.h"
#include "Platform/Framework/LException.h"
#include "SClass/FunctionLibraries/SAppLaunch.h"
#include "SClass/Utilities/UPreferencesService.h"
#include "Source/Data/HighLevelAppObjects/FErrMgr.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Source/HighLevelAppObjects/AppPreferencesFixture.h"
#include "Tests/Support/TestHelpers.h"
// Some of these tests read what the program's own services answer, which
// the test main installs.
#include "Source/UI/HighLevelAppObjects/ClassLibraryServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Keeps the messages in order of arrival, so comparing the whole vector checks both which messages
// came and how many.
class PrefsMessageCounter : public LListener {
public:
    void ListenToMessage(MessageT message, void*) override { messages.push_back(message); }
    std::vector<MessageT> messages;
};

// Gives each test a fresh application object, installed before the test body runs. Its store
// writes only raise a counter, which starts at zero for the test, so the absolute numbers compared
// below count the test's own calls.
class AppPreferencesAccessTest : public ::testing::Test {
protected:
    void SetUp() override { InstallCountingApplicationPreferences(app); }
    CountingStorePreferences app;
};

TEST_F(AppPreferencesAccessTest, SignificantFiguresForAValue)
{
    // Setting 0 derives the figures from the size of the value, ignoring its sign: 10000 gives 2,
    // 1e10 and -1e10 give 5, 1e20 gives 8, and NAN falls back to 2. A positive setting overrides
    // the value but is held between 2 and 8, so 1 becomes 2 and 12 becomes 8. The negative setting
    // -1 is passed through unchanged.
    const struct {
        SInt32 setting;
        float x;
        SInt32 want;
    } kCases[] = {
        {0, 0.0f, 2}, {0, 10000.0f, 2}, {0, 1e10f, 5}, {0, 1e20f, 8}, {0, 0.01f, 2}, {0, -1e10f, 5},
        {0, NAN, 2},  {-1, 5.0f, -1},   {12, 5.0f, 8}, {1, 5.0f, 2},  {4, 1e20f, 4},
    };
    for (const auto& c : kCases) {
        app.OwnRecord().QY_SignificantFigures = c.setting;
        EXPECT_EQ(app.GetSigFigs(c.x), c.want) << c.setting << " " << c.x;
    }
}

TEST_F(AppPreferencesAccessTest, ConversionFactorsCollectTheLogBits)
{
    PreferencesRecord& r = app.OwnRecord();
    r.DT_32BitConvertFSToLog = false;
    r.DT_32BitConvertSSToLog = true;
    r.DT_32BitConvertFlToLog = false;
    r.DT_32BitConvertAllNonScToLog = true;
    r.DT_32BitCustomDecades = 3.5f;
    // The outputs checked below start with values other than the expected ones, so one that the
    // call leaves untouched fails its check.
    bool top = true, custom = false;
    SInt32 first = 0;
    float offset = 1, area = 0, other = 0, decades = 0, extra = 1, width = 0;
    UInt32 bits = 99;
    app.Get32BitConversionFactors(top, first, offset, area, other, bits, decades, extra, width, custom);
    // The two flags that are on contribute 2 and 8, the two that are off nothing, which makes 10.
    EXPECT_EQ(bits, 10u);
    EXPECT_FALSE(top);
    EXPECT_EQ(first, 3);
    EXPECT_FLOAT_EQ(area, 5.0f);
    EXPECT_FLOAT_EQ(decades, 3.5f);
    EXPECT_FLOAT_EQ(width, -10.0f);
    EXPECT_TRUE(custom);
}

TEST_F(AppPreferencesAccessTest, WritesLandInTheRightRecord)
{
    // The workspace starts without definitions of its own and reads through to the application's
    // object, so each setter below has two records it could change.
    GenericPreferences workspace;
    workspace.SetSource(&app);

    // Written: the workspace defines them; only 219 is written out (and a
    // workspace is not in the store).
    workspace.SetCustomVisValues(3.0f, 1.0f, -5.0f);
    for (UInt32 id : {DT_32BitFPDecades, DT_32BitFPExtra, DT_32BitCustomWidth})
        EXPECT_TRUE(workspace.DefinesPreference(id)) << id;
    // The application's value stays at 4.5 while the workspace now answers 3, so the write made a
    // local definition and did not pass through to the source.
    EXPECT_FLOAT_EQ(app.OwnRecord().DT_32BitFPDecades, 4.5f);
    float d = 0, e = 0, w = 0;
    workspace.GetCustomVisValues(d, e, w);
    EXPECT_FLOAT_EQ(d, 3.0f);
    EXPECT_FLOAT_EQ(w, -5.0f);
    EXPECT_EQ(app.writes, 0);

    // Stored where defined: a workspace that does not define the layout
    // record changes the application's.
    LayoutInfoRec r{};
    // Reads the application's record through the workspace, since the workspace has none of its
    // own. The two fields changed next go back in one call, which shows that the setter copies
    // selected fields and not the whole record.
    workspace.GetDefaultLayoutInfo(r);
    EXPECT_EQ(r.reportType, 0u);
    EXPECT_EQ(r.layoutFlags, 3u);
    r.defaultColumns = 6;
    r.magnification = 9.0f;
    workspace.SetDefaultLayoutInfo(r);
    EXPECT_FALSE(workspace.DefinesPreference(LE_DefaultViewInformation));
    EXPECT_EQ(app.OwnRecord().LE_DefaultViewInformation.defaultColumns, 6);
    EXPECT_NE(app.OwnRecord().LE_DefaultViewInformation.magnification, 9.0f);   // not a layout field

    // Favourite servers are stored where defined too; the workspace is not
    // in the store, so nothing is written out.
    SStringArray urls;
    *urls[0] = SString("https://a.example/");
    workspace.SaveFavoriteURLs(urls);
    EXPECT_EQ(app.OwnRecord().QY_FavoriteURLs.GetCount(), 1);
    // The workspace's own list stays empty; a copy there would hide later changes to the
    // application's list.
    EXPECT_EQ(workspace.OwnRecord().QY_FavoriteURLs.GetCount(), 0);
    EXPECT_EQ(app.writes, 0);
    // Application-wide through the workspace: the application's value, written out.
    const int before = app.writes;
    workspace.SetGroupDisclosureState(3);
    EXPECT_EQ(app.OwnRecord().WS_GroupDisclosureState, 3);
    EXPECT_EQ(app.writes, before + 1);
}

TEST_F(AppPreferencesAccessTest, UndoSwitchesBackAndIsNotWrittenOut)
{
    // The starting value is read and not assumed. Each call flips the setting and returns the new
    // state, so two calls end where they began.
    const bool was = app.OwnRecord().QY_EnableGeneralUndo;
    EXPECT_EQ(app.EnDisableGeneralUndo(), !was);
    EXPECT_EQ(app.EnDisableGeneralUndo(), was);
    EXPECT_EQ(app.writes, 0);
}

TEST_F(AppPreferencesAccessTest, SequentialKeysAreWrittenOutAsTheyAreHandedOut)
{
    EXPECT_EQ(app.GetSequentialKey(), 1);
    EXPECT_EQ(app.GetSequentialKey(), 2);
    EXPECT_EQ(app.writes, 2);
    // The reset value counts as the last key handed out, so the next one is 41. The reset is
    // written out as well: two keys, one reset and one more key make four writes.
    app.ResetSequentialKey(40);
    EXPECT_EQ(app.GetSequentialKey(), 41);
    EXPECT_EQ(app.writes, 4);
}

TEST_F(AppPreferencesAccessTest, ListsAreClearedOfEmptyNamesWhenRead)
{
    SStringArray& gates = app.OwnRecord().GW_StandardGateNames;
    *gates[0] = SString("Lymphocytes");
    *gates[1] = SString("");
    *gates[2] = SString("Monocytes");
    SStringArray* list = nullptr;
    EXPECT_TRUE(app.GetStandardGateNames(list));
    // The caller gets the record's own array, not a copy, and the empty middle name is removed
    // from it in place. Three entries become two, and positions after a removed one shift down.
    EXPECT_EQ(list, &gates);
    EXPECT_EQ(gates.GetCount(), 2);

    *app.OwnRecord().QY_FavoriteURLs[1] = SString("");
    SStringArray out;
    // Only empty names were in the list, so nothing remains after the cleaning and the answer is
    // false. The record itself is emptied too, although the caller receives the result in a
    // separate array.
    EXPECT_FALSE(app.GetFavoriteURLs(out));
    EXPECT_EQ(app.OwnRecord().QY_FavoriteURLs.GetCount(), 0);
}

TEST_F(AppPreferencesAccessTest, MultiGraphSetsAndLookups)
{
    SStringTable& sets = app.OwnRecord().GW_GraphSetDefinition;
    // A row holds the set's name first and its parameters after it. The row's key is -9876, yet
    // the set is fetched with 0 below, so sets are addressed by position and not by key.
    SStringArray* row = sets[-9876];
    *(*row)[0] = SString("Scatter");
    *(*row)[1] = SString("FSC-A");
    *(*row)[2] = SString("SSC-A");
    SString name("unchanged");
    SStringArray parameters;
    // There is one set, so 1 and -1 are both out of range. A failed lookup must leave the caller's
    // name as it was.
    EXPECT_FALSE(app.GetMultiGraphSet(1, name, parameters));
    EXPECT_FALSE(app.GetMultiGraphSet(-1, name, parameters));
    EXPECT_EQ(Str(name), "unchanged");
    EXPECT_TRUE(app.GetMultiGraphSet(0, name, parameters));
    EXPECT_EQ(Str(name), "Scatter");
    // The name is not counted among the parameters: entries 1 and 2 of the row become parameters 0
    // and 1.
    ASSERT_EQ(parameters.GetCount(), 2);
    EXPECT_EQ(Str(*parameters[1]), "SSC-A");

    const struct {
        OSType type;
        const char* suffix;
    } kSuffixes[] = {{'JPEG', ".jpg"}, {'svgi', ".svg"}, {'svg ', ".svg"}, {'8BPS', ".psd"}, {'GIFf', ".pic"}};
    for (const auto& c : kSuffixes) EXPECT_EQ(Str(QyntelAppPreferences::LookUpGraphicsSuffix(c.type)), c.suffix);
    EXPECT_EQ(QyntelAppPreferences::LookUpCreator('8BPS'), OSType('8BIM'));
    EXPECT_EQ(QyntelAppPreferences::LookUpCreator('JPEG'), OSType('ogle'));

    app.OwnRecord().QY_ShowUncompensatedParameters = true;
    // Bit 0x10 follows the preference whatever the caller passes: showing uncompensated parameters
    // clears it, turning 0x13 into 0x03, and not showing them sets it, turning 0x03 into 0x13. The
    // low bits pass through.
    EXPECT_EQ(app.GetParameterDisplayOptions(0x13), 0x03u);
    app.OwnRecord().QY_ShowUncompensatedParameters = false;
    EXPECT_EQ(app.GetParameterDisplayOptions(0x03), 0x13u);
    EXPECT_TRUE(app.AutoSelectGateTool(5534, false));
    app.OwnRecord().GW_DontAutoselectGateTools = true;
    // The same tool is asked for twice with automatic selection turned off. It is refused with
    // false and granted with true, so the second argument overrides the preference.
    EXPECT_FALSE(app.AutoSelectGateTool(5530, false));
    EXPECT_TRUE(app.AutoSelectGateTool(5530, true));
}

TEST_F(AppPreferencesAccessTest, GraphStylesAreAnnouncedOnceAfterTheyAreWritten)
{
    PrefsMessageCounter listener;
    app.AddListener(&listener);
    TextTraitsRecord a = MakeTextTraits("Times", 9), b = MakeTextTraits("Courier", 11), c = MakeTextTraits("Symbol", 12);
    app.SaveLEGraphTraits(a, b, c);
    // Three styles are saved in one call, but listeners hear a single message and the store is
    // written once. The second argument lands in the axes style, size 11, and the third in the
    // label style, size 12.
    EXPECT_EQ(listener.messages, std::vector<MessageT>{msg_PreferencesChanged});
    EXPECT_EQ(app.OwnRecord().LE_GraphAxesTraits.size, 11);
    EXPECT_EQ(app.OwnRecord().LE_GraphLabelTraits.size, 12);
    EXPECT_EQ(app.writes, 1);
}

TEST_F(AppPreferencesAccessTest, HiddenOrMissingPicturesAreNotHandedOut)
{
    // A made-up non-null handle that is only compared, never used. It shows that a missing picture
    // sets the output to null and doesn't merely leave it alone, while the position keeps its -1.
    PicHandle pict = reinterpret_cast<PicHandle>(1);
    SInt32 position = -1;
    SInt8 justification = -1;
    app.GetHeaderPict(pict, position, justification);
    EXPECT_EQ(pict, nullptr);
    EXPECT_EQ(position, -1);
    app.OwnRecord().PR_BodyPict.Reset(reinterpret_cast<PicHandle>(NewHandle(12)));
    app.GetBodyPict(pict, position, justification);
    EXPECT_EQ(pict, app.OwnRecord().PR_BodyPict.Get());
    EXPECT_EQ(position, 4);
    EXPECT_EQ(justification, 4);
    // The picture is still in the record here, so the null result comes from the hide flag alone.
    app.OwnRecord().PR_HideBodyPict = true;
    app.GetBodyPict(pict, position, justification);
    EXPECT_EQ(pict, nullptr);
}

TEST_F(AppPreferencesAccessTest, ExportProgramsAreAskedForOnlyWhenNoneIsSet)
{
    ScopedConfigHome config("qy-export-apps");
    // Pairs each verify method with the record field it fills, the creator code it stores there
    // and a phrase from its question, so that both export programs go through the same cases.
    struct Kind {
        bool (QyntelAppPreferences::*verify)();
        OSType PreferencesRecord::*field;
        OSType creator;
        const char* question;
    } kinds[] = {
        {&QyntelAppPreferences::VerifyTableApp, &PreferencesRecord::TE_DefaultApplication,
         QyntelAppPreferences::kTableApplicationCreator, "launch with tables"},
        {&QyntelAppPreferences::VerifyLayoutApp, &PreferencesRecord::LE_DefaultApplication,
         QyntelAppPreferences::kLayoutApplicationCreator, "launch with layouts"},
    };
    // One course of the question. The result tells whether a program is set afterwards, and
    // recorded whether this call set it; they differ for a program that was already there, which
    // gives true without recording anything.
    struct Case {
        const char* what;
        OSType preset;
        UInt32 button;                  // 0: no question expected
        std::vector<std::string> chosen;
        bool result;
        bool recorded;
    } cases[] = {
        {"already set", 'XCEL', 0, {}, true, false},
        {"cancelled", 0, 'Canc', {}, false, false},
        {"chosen", 0, 'Conf', {"/usr/bin/true"}, true, true},
        {"chooser cancelled", 0, 'Conf', {}, false, false},
    };
    NotificationDouble& dialogs = TheNotificationDouble();
    for (const Kind& k : kinds) {
        for (const Case& c : cases) {
            dialogs.Reset();
            // Recording an empty file spec withdraws the program that an earlier case registered
            // for this creator. Otherwise the lookup at the end of the loop would still find the
            // one from "chosen" while "chooser cancelled" runs.
            RecordAppForSig(k.creator, FSSpec{});
            app.OwnRecord().*k.field = c.preset;
            const int writes = app.writes;
            // Answers are queued only for dialogs this case should reach: none when a program is
            // set, the question alone when it is cancelled, and the file chooser too after a
            // confirmation.
            if (c.button != 0) dialogs.confirmAnswers.Push(c.button);
            if (c.button == 'Conf') TheFileDialogDouble().choices.Push(c.chosen);
            EXPECT_EQ((app.*k.verify)(), c.result) << k.question << ": " << c.what;
            EXPECT_EQ(dialogs.confirmations.size(), c.button != 0 ? 1u : 0u) << c.what;
            if (!dialogs.confirmations.empty()) {
                EXPECT_NE(dialogs.confirmations[0].message.find(k.question), std::string::npos) << c.what;
                EXPECT_EQ(dialogs.confirmations[0].confirmName.value_or(""), "Select");
            }
            // A successful choice stores the fixed creator code for this kind of program, not
            // something taken from the chosen file; in the other cases the field keeps its preset.
            const OSType expected = c.recorded ? k.creator : c.preset;
            EXPECT_EQ(app.OwnRecord().*k.field, expected) << k.question << ": " << c.what;
            // Written out whenever the person chose, even nothing.
            EXPECT_EQ(app.writes, writes + (c.button == 'Conf' ? 1 : 0)) << c.what;
            FSSpec program{};
            // The chosen program must also be findable by creator code. In the "already set" case
            // the lookup fails although the result is true, because no program was registered
            // under that code.
            EXPECT_EQ(FindAppFromSig(k.creator, &program, nullptr, nullptr) == noErr, c.recorded) << c.what;
        }
    }
}

TEST_F(AppPreferencesAccessTest, PageFormatIsTakenOverWithTheDefaultBodySize)
{
    LayoutInfoRec standard{};
    QyntelPrefsObject::InitializeLayoutRecordLayoutInfo(standard);
    // The body size is set to 1 by 1 first, so the standard values found at the end must come from
    // saving the page format.
    app.OwnRecord().LE_DefaultViewInformation.singlePageBodyHeight = 1;
    app.OwnRecord().LE_DefaultViewInformation.singlePageBodyWidth = 1;
    // The second round replaces a format that is already held, where the first fills an empty
    // place. The record takes over the handle itself, so the test must not dispose of it.
    for (int round = 0; round < 2; ++round) {
        Handle format = NewHandle(16);
        const int writes = app.writes;
        app.SavePageFormat(format);   // the first round's handle is freed by the second
        EXPECT_EQ(app.OwnRecord().PR_PageFormat.Get(), format);
        EXPECT_EQ(app.writes, writes + 1);
    }
    EXPECT_EQ(app.OwnRecord().LE_DefaultViewInformation.singlePageBodyHeight, standard.singlePageBodyHeight);
    EXPECT_EQ(app.OwnRecord().LE_DefaultViewInformation.singlePageBodyWidth, standard.singlePageBodyWidth);
}

TEST_F(AppPreferencesAccessTest, WorkspaceColumnsDefaultOnceWhereDefinedAndAreNotWrittenOut)
{
    GenericPreferences workspace;
    workspace.SetSource(&app);
    // The set must be missing at the start, or the call below would return an existing one and not
    // show that defaults are made.
    ASSERT_EQ(app.OwnRecord().WS_ColumnInformation.Get(), nullptr);
    SVColumn** columns = workspace.GetWorkspaceColumnInfo();
    ASSERT_NE(columns, nullptr);
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(columns)), static_cast<Size>(3 * sizeof(SVColumn)));
    // The application defines them, so its record keeps the set.
    EXPECT_EQ(reinterpret_cast<Handle>(columns), app.OwnRecord().WS_ColumnInformation.Get());
    // A second read returns the same handle, so the defaults are made once and callers share the
    // record's set. Creating them is not a change to be stored, hence no writes.
    EXPECT_EQ(workspace.GetWorkspaceColumnInfo(), columns);
    EXPECT_EQ(app.writes, 0);
}

// Windows ask through the preferences service: live only while the
// preference allows it and no failed check is on screen.
TEST_F(AppPreferencesAccessTest, LiveWindowDragsFollowThePreferenceAndStopUnderAFailedCheck)
{
    // Stands in for the failed-check dialog and asks the preferences service from inside the
    // report, the only moment at which a check counts as being on screen.
    class AskWhileShown : public IFailedCheckService {
    public:
        Choice ReportFailedCheck(const std::string&, const std::string&, int32_t) override
        {
            liveWhileShown = PreferencesService::Get().UseLiveWindowDrags();
            return kContinue;
        }
        // Starts as true so that a report which never arrives fails the cases that expect false.
        bool liveWhileShown = true;
    };
    const struct {
        bool noLive;
        bool failedCheckShown;
        bool live;
    } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}, {true, true, false}};
    for (const auto& c : cases) {
        app.OwnRecord().QY_NoLiveWindowResizing = c.noLive;
        // The preferences object answers from the setting alone, even in the cases with a failed
        // check; only the service also takes the check into account.
        EXPECT_EQ(app.UseLiveWindowDrags(), !c.noLive);
        bool live = PreferencesService::Get().UseLiveWindowDrags();
        if (c.failedCheckShown) {
            AskWhileShown asker;
            // Declared after asker and therefore destroyed first, so the swap ends while asker
            // still exists.
            ScopedService<FailedCheckService> failedCheckSwap(&asker);
            // The report returns kContinue, which abandons the work by throwing. The answer is
            // read from asker afterwards, because by then the check is no longer on screen.
            EXPECT_THROW(AssertionFailed("shown", "x/Shown.cpp", 1), LException);
            live = asker.liveWhileShown;
        }
        EXPECT_EQ(live, c.live) << c.noLive << c.failedCheckShown;
    }
}

}  // namespace
