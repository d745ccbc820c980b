// The platform window on real files: rows and reports of checked samples,
// the settings written back, the copied summary and details.
#include "Platform/Framework/UScrap.h"
#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/Toolbox/MacMemory.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/Utilities/SDecimalNumberField.h"
#include "Source/Data/Sample/FSampleValidityCheck.h"
#include "Source/UI/Platforms/SampleValidity/FSampleValidity.h"
#include "Source/Data/Preferences/Preferences.h"
#include "Source/Data/Preferences/QyntelAppPreferences.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/Data/GraphWindow/GraphSpec.h"
#include "Source/Data/Sample/GEvNumParameter.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/AnalysisServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// A null cell reads as an empty string, so a cell outside the list and a blank one look the same.
// Tests assert the row count first where that difference matters.
std::string ValidityListCell(ListTableView* list, SInt32 row, SInt32 column)
{
    const SString* cell = list->GetCell(row, column);
    return cell != nullptr ? Str(*cell) : std::string();
}

// UScrap::GetData fills the handle, and its result serves as the byte count; zero or a negative
// result gives an empty string. The bytes are copied into the string before DisposeHandle, since
// the handle can't be read afterwards.
std::string ClipboardText()
{
    Handle h = NewHandle(0);
    const SInt32 n = UScrap::GetData('TEXT', h);
    std::string out = n > 0 ? std::string(*h, size_t(n)) : std::string();
    DisposeHandle(h);
    return out;
}

class SampleValidityWindowTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        InstallServiceDoubles();
        if (RealDataDir().empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    }
    // Deleting null does nothing, so a test that made no platform passes through here. A test that
    // deletes the platform itself relies on the workspace returning null afterwards; a stale
    // pointer would be deleted twice.
    void TearDown() override
    {
        // The platform owns its window: it goes before the windows are swept.
        delete workspace.GetSampleValidity();
        AppWindowsTest::TearDown();
    }
    // The sample joins the manager before it is read. A failed read is recorded with EXPECT,
    // because gtest's ASSERT macros can't be used in a function that returns a value; the caller
    // therefore still gets the pointer and goes on.
    FSample* Load(const char* name)
    {
        FSSpec spec;
        FSPathMakeFSSpec(RealDataDir() + "/fcs/" + name, &spec);
        auto* sample = new FSample(spec, &workspace);
        workspace.GetSampleMgr()->Add(sample);
        EXPECT_EQ(sample->Reload(true), noErr) << name;
        return sample;
    }
    // Tests write through SetPreferenceSource(id)->field and read through
    // GetPreferenceSource(id)->field, naming the same field twice.
    GenericPreferences* Prefs() { return PrefObj(workspace.WorkspacePreferences()); }

    // As a fixture member it is new for each test and outlives TearDown, which still asks it for
    // the platform.
    FWorkspace workspace;
};

}  // namespace

TEST_F(SampleValidityWindowTest, ChecksFillRowsReportsAndTheDetailTable)
{
    // An empty report makes no platform.
    FSample* data001 = Load("Data001.fcs");
    SString empty;
    SStringTable none;
    FSampleValidity::AddToSampleValidityReport(data001, empty, none);
    EXPECT_EQ(workspace.GetSampleValidity(), nullptr);

    FSample* hts = Load("HTS_BD_LSR_II_Mixed_Specimen_001_D6_D06.fcs");
    // Listing this sample first fixes the row order for the rest of the test: hts is row 0 and
    // data001 becomes row 1, although data001 is checked first.
    FSampleValidity::AddToList(hts);
    FSampleValidity* platform = workspace.GetSampleValidity();
    ASSERT_NE(platform, nullptr);
    ListTableView* list = platform->GetSampleList();
    ASSERT_EQ(list->GetNRows(), 1);
    EXPECT_EQ(ValidityListCell(list, 0, 0), "");   // listed, not checked
    FSampleValidity::AddToList(hts);
    EXPECT_EQ(list->GetNRows(), 1);
    Str255 title;
    platform->GetWindow()->GetDescriptor(title);
    // A Str255 holds its length in byte 0 and its text from byte 1, so a length of 5 means bytes 1
    // to 5.
    const std::string shown(reinterpret_cast<const char*>(title) + 1, title[0]);
    EXPECT_NE(shown.find(": Sample validity platform"), std::string::npos) << shown;

    // Checks: rows keep their place, column 0 marks the check, column 1 a failure.
    SString report;
    SStringTable details;
    // This direct run is only for its detail rows, which are counted against the platform's
    // combined table further down.
    FSampleValidityCheck::RunConsistencyCheck(data001, report, details);
    FSampleValidityCheck::CheckDataConsistency(data001);
    FSampleValidityCheck::CheckDataConsistency(hts);
    ASSERT_EQ(list->GetNRows(), 2);
    SString name;
    data001->GetDescriptor(name);
    EXPECT_EQ(ValidityListCell(list, 1, 2), Str(name));
    SString id;
    data001->GetSampleID().ConvertToString(id);
    EXPECT_EQ(ValidityListCell(list, 1, 4), Str(id));
    for (SInt32 row : {0, 1}) {
        EXPECT_EQ(ValidityListCell(list, row, 0), "\xA5");
        // Column 3 holds the full report, so column 1 must carry the mark exactly when column 3
        // has text.
        const std::string text = ValidityListCell(list, row, 3);
        EXPECT_EQ(ValidityListCell(list, row, 1), text.empty() ? "" : "\xA5");
        // Column 5 repeats the report on one line: "a\rb" in column 3 must appear as "a b".
        std::string flat = text;
        std::replace(flat.begin(), flat.end(), '\r', ' ');
        EXPECT_EQ(ValidityListCell(list, row, 5), flat);
        // Zero width keeps the report text in the list without showing its column.
        EXPECT_EQ(list->GetColWidth(3), 0);
        EXPECT_EQ(list->GetColWidth(0), 30);
    }
    // The last checked row is selected and its report shown.
    EXPECT_EQ(list->GetFirstSelected(), 0);
    EXPECT_EQ(platform->GetReportView()->GetText(), ValidityListCell(list, 0, 3));

    // The detail tables follow each other under one header.
    const SStringTable& all = platform->GetReportTable();
    SStringTable htsDetails;
    FSampleValidityCheck::RunConsistencyCheck(hts, report, htsDetails);
    // Both tables bring a header row and only one is kept: tables of 5 and 4 rows must give 8.
    EXPECT_EQ(all.GetNRows(), details.GetNRows() + htsDetails.GetNRows() - 1);
    EXPECT_EQ(Str(*all.GetCell(0, 0)), "Sample");

    // Copy: the four columns under their header, one row per sample.
    platform->ObeyCommand('Copy', nullptr);
    const std::string copied = ClipboardText();
    EXPECT_EQ(copied.find("Sample\tChecked?\tFailed?\tFailure information\r"), 0u) << copied;
    // Three returns are the header and two sample rows, each ended by one. A return left inside a
    // report would raise the count.
    EXPECT_EQ(std::count(copied.begin(), copied.end(), '\r'), 3);
    platform->ObeyCommand('CpDt', nullptr);
    const std::string detailText = ClipboardText();
    EXPECT_EQ(std::count(detailText.begin(), detailText.end(), '\r'), all.GetNRows());
    // The search covers the whole text, so a sample or parameter name containing "inf" or "nan"
    // would fail here as well as a number that isn't finite.
    EXPECT_EQ(detailText.find("inf"), std::string::npos);
    EXPECT_EQ(detailText.find("nan"), std::string::npos);

    LWindow* window = platform->GetWindow();
    std::filesystem::create_directories(ScreenshotDir());
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "sample-validity-platform.png").string().c_str()));
}

TEST_F(SampleValidityWindowTest, SettingsReachThePreferencesAndClearTheResults)
{
    FSample* sample = Load("Data001.fcs");
    // The name is stored before the platform exists, so the view's opening text shows that it was
    // read from the preferences.
    Prefs()->SetPreferenceSource(DV_NoConsistencyParameters)->DV_NoConsistencyParameters.InsertItemAt(0, SString("Time"));
    FSampleValidityCheck::CheckDataConsistency(sample);
    FSampleValidity* platform = workspace.GetSampleValidity();
    // A check need not make a platform, so one is made here if necessary. AddToList then makes
    // sure the sample has a row.
    if (platform == nullptr) platform = workspace.MakeSampleValidity();
    FSampleValidity::AddToList(sample);
    LWindow* w = platform->GetWindow();
    ListTableView* list = platform->GetSampleList();
    EXPECT_EQ(platform->GetExcludedView()->GetText(), "Time\r");
    // The result must be settled at this point, or finding it Pending later would not show that it
    // was cleared.
    EXPECT_NE(sample->ConsKinChecked(), Pending);

    // The parameter menu lists the samples' names; one chosen twice goes in twice.
    auto* menu = dynamic_cast<SPopupMenu*>(w->FindPaneByID('AddL'));
    ASSERT_NE(menu, nullptr);
    const long fsc = menu->Find(SString("FSC-H"));
    // Item 1 is where the menu returns after each choice, so a usable name must lie beyond it.
    ASSERT_GT(fsc, 1);
    for (int i = 0; i < 2; ++i) {
        menu->PokeValue(fsc);
        platform->ListenToMessage('AddL', nullptr);
        EXPECT_EQ(menu->GetValue(), 1);
    }
    EXPECT_EQ(platform->GetExcludedView()->GetText(), "Time\rFSC-H\rFSC-H\r");

    // The kinetic threshold follows its check box; a change clears every result.
    auto* kin = dynamic_cast<LControl*>(w->FindPaneByID('KChk'));
    auto* rate = dynamic_cast<LControl*>(w->FindPaneByID('Evrt'));
    auto* trend = dynamic_cast<LControl*>(w->FindPaneByID('TChk'));
    kin->SetValue(0);
    platform->ListenToMessage('KChk', nullptr);
    EXPECT_FALSE(w->FindPaneByID('KSds')->IsEnabled());
    // 'TPer' serves both the trend and the rate check. It stays enabled with 'KChk' off, then with
    // 'TChk' off too, and is disabled only once 'Evrt' is also off.
    EXPECT_TRUE(w->FindPaneByID('TPer')->IsEnabled());
    trend->SetValue(0);
    platform->ListenToMessage('TChk', nullptr);
    EXPECT_TRUE(w->FindPaneByID('TPer')->IsEnabled());   // still the rate's threshold
    EXPECT_FALSE(w->FindPaneByID('TSct')->IsEnabled());
    rate->SetValue(0);
    platform->ListenToMessage('Evrt', nullptr);
    EXPECT_FALSE(w->FindPaneByID('TPer')->IsEnabled());
    EXPECT_FALSE(w->FindPaneByID('RVal')->IsEnabled());

    EXPECT_EQ(sample->ConsKinChecked(), Pending);
    EXPECT_EQ(sample->ConsERateChecked(), Pending);
    EXPECT_EQ(ValidityListCell(list, 0, 0), "");
    EXPECT_EQ(ValidityListCell(list, 0, 3), "");
    EXPECT_FALSE(Prefs()->GetPreferenceSource(DV_CheckKineticConsistency)->DV_CheckKineticConsistency);
    const SStringArray& banned = Prefs()->GetPreferenceSource(DV_NoConsistencyParameters)->DV_NoConsistencyParameters;
    // The list is Time, FSC-H, FSC-H, so the duplicate was stored too, and index 1 is the first
    // name added from the menu.
    ASSERT_EQ(banned.GetCount(), 3);
    EXPECT_EQ(Str(*banned[1]), "FSC-H");

    // The same values again change nothing; the automatic check is stored alone.
    FSampleValidityCheck::CheckDataConsistency(sample);
    platform->ListenToMessage('RVal', nullptr);
    EXPECT_EQ(ValidityListCell(list, 0, 0), "\xA5");
    dynamic_cast<LControl*>(w->FindPaneByID('Auto'))->SetValue(1);
    platform->ListenToMessage('Auto', nullptr);
    EXPECT_TRUE(Prefs()->GetPreferenceSource(DV_CheckConsistency)->DV_CheckConsistency);
    EXPECT_EQ(ValidityListCell(list, 0, 0), "\xA5");
}

TEST_F(SampleValidityWindowTest, DoubleClickShowsTheEventsAgainstTime)
{
    FSample* sample = Load("Data001.fcs");
    auto* root = new FSampleNode(sample, SString("Data001.fcs"), &workspace);
    FSampleValidity::AddToList(sample);
    FSampleValidity* platform = workspace.GetSampleValidity();
    ASSERT_NE(platform, nullptr);
    RTVDoubleClickRecord click{0, 'SLst', 2};
    // The message carries the click record's address, so the record must live until the call
    // returns.
    platform->ListenToMessage('RTdb', &click);
    GraphSpec* spec = root->GetGraphSpec(1);
    ASSERT_NE(spec, nullptr);
    ASSERT_NE(sample->GetEventNumParm(), nullptr);
    EXPECT_EQ(Str(spec->GetXAxisName()), Str(static_cast<GParameter*>(sample->GetEventNumParm())->Name()));
    EXPECT_EQ(Str(spec->GetYAxisName()), Str(sample->FindTimeParm(false)->Name()));
    // The platform goes first, while the node and the graph window it caused to open still exist.
    delete platform;
    root->Delete();
    // The graph window double owns the window it made: it goes there, not in the sweep.
    TheGraphWindowDouble().Reset();
}

TEST_F(SampleValidityWindowTest, LoadingChecksWhileTheAutomaticCheckIsOn)
{
    // The preference must be set before Load, because it is the reload inside Load that runs the
    // check.
    Prefs()->SetPreferenceSource(DV_CheckConsistency)->DV_CheckConsistency = true;
    FSample* sample = Load("Data001.fcs");
    EXPECT_NE(sample->ConsKinChecked(), Pending);
    EXPECT_NE(sample->ConsERateChecked(), Pending);
    EXPECT_TRUE(Prefs()->GetPreferenceSource(DV_CheckConsistency)->DV_CheckConsistency);
    // A failing check reports, and so makes the platform with the sample's row.
    FSampleValidity* platform = workspace.GetSampleValidity();
    const bool failed = sample->ConsKinChecked() == Invalid || sample->ConsTrendChecked() == Invalid ||
                        sample->ConsERateChecked() == Invalid;
    // The outcome depends on the file's data, so the test accepts either but ties them together: a
    // platform exists exactly when at least one of the three checks is Invalid.
    ASSERT_EQ(platform != nullptr, failed);
    if (platform != nullptr) {
        ASSERT_EQ(platform->GetSampleList()->GetNRows(), 1);
        EXPECT_EQ(ValidityListCell(platform->GetSampleList(), 0, 0), "\xA5");
    }
}
