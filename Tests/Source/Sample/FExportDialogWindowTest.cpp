// The export dialog on its real window (layout 1000) over a real file: the
// list shows the sample's parameter labels with the preselection, the
// person's rows, format, event count, delimiter, line end and boxes reach
// the export; FCS and index-sorted formats disable the text settings; an
// FCS export chosen in the window is written and read back. Pictures under
// <build>/screenshots/export-dialog*.png. Skipped without the real test data.
#include "Source/UI/Sample/FExportDialogWindow.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LListBox.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Source/Data/Sample/ExportTaskRecord.h"
#include "Source/UI/Sample/FExporter.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Source/UI/Workspace/TwistWidgets/TwistWidget.h"
#include "Tests/SClass/FilesAndStreams/StreamTestFiles.h"
#include "Tests/Source/Sample/SampleFileSupport.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Its events were read once; loading is another part's matter.
class ExportWindowSample : public FSample {
public:
    using FSample::FSample;
    // Sets the loaded flag and returns 0 without touching a file, so a reload asked for during an
    // export leaves the events read by SetUp as they are.
    SInt16 Reload(bool) override
    {
        fDataLoaded = 1;
        return 0;
    }
};

// The sample pane's selection; records the export asked, or passes it on.
class ExportWindowOutline : public TwistWidget {
public:
    void GetSelectedNodes(TSArray<FAnalysisNode*>& out) override
    {
        out.Clear();
        for (FAnalysisNode* n : selection) out.InsertItem(out.GetCount(), n);
    }
    // Copies the arguments first and forwards them afterwards, so exports and the recorded values
    // are filled in with passThrough on as well. The delimiter and line end are copied into
    // std::string, which lets the tests read them after the caller's buffers are gone. extra is
    // handed on but not recorded.
    void ExportData(SStringArray& parameters, bool headerRow, bool keywords, char* delimiter, char* lineEnd,
                    unsigned char format, SInt32 eventCount, bool keepUncompensated, SStringArray& extra) override
    {
        ++exports;
        names.clear();
        for (SInt32 i = 0; i < parameters.GetCount(); ++i) names.push_back(Str(*parameters[i]));
        this->headerRow = headerRow, this->keywords = keywords;
        this->delimiter = delimiter, this->lineEnd = lineEnd;
        this->format = format, this->eventCount = eventCount, this->keepUncompensated = keepUncompensated;
        if (passThrough)
            TwistWidget::ExportData(parameters, headerRow, keywords, delimiter, lineEnd, format, eventCount,
                                    keepUncompensated, extra);
    }
    std::vector<FAnalysisNode*> selection;
    bool passThrough = false;
    int exports = 0;
    std::vector<std::string> names;
    bool headerRow = false, keywords = false, keepUncompensated = false;
    std::string delimiter, lineEnd;
    int format = 0;
    // Starts at -1 because 0 is a real value here, meaning all events; a test that reads -1 knows
    // that no export was recorded.
    SInt32 eventCount = -1;
};

class ExportDialogWindowTest : public AppWindowsTest {
protected:
    void SetUp() override
    {
        AppWindowsTest::SetUp();
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(true);
        // Install hands back the service that was active, and TearDown puts it back. That must
        // happen there, before the fixture's members go, because mWindow is a member and would
        // otherwise stay installed after its destruction.
        mOld = ExportDialogService::Install(&mWindow);
        FExporter::kChooseButtonUncomp = true;
        TheFileDialogDouble().Reset();
        const std::string dir = RealDataDir().empty() ? "" : RealDataDir() + "/fcs";
        // GoogleTest runs TearDown even when SetUp stops here, so the installs above are undone;
        // mNode is still null then and its reset does nothing.
        if (dir.empty() || !fs::exists(dir + "/Data001.fcs")) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/Data001.fcs");
        mSample = new ExportWindowSample(&mWorkspace);
        ASSERT_EQ(sampletest::ReadIntoSample(mSample, dir + "/Data001.fcs"), 0);
        // From here the node owns the sample, which is why mSample stays a plain pointer and is
        // not deleted on its own. It is usable as long as mNode lives.
        mNode = std::make_unique<FSampleNode>(mSample, SString("Data001"), nullptr);
        mOutline.selection = {mNode.get()};
        GenericPreferences* prefs = mWorkspace.WorkspacePreferences();
        SStringArray names, labels;
        // Both calls take the same preferences and the same last argument, so entry i of names and
        // entry i of labels describe the same parameter. The tests rely on this when they compare
        // row r with mLabels[r - 1] and look up its name in mNames[r - 1].
        mSample->GetParameterList(names, false, prefs, 2);
        mSample->GetParameterList(labels, true, prefs, 2);
        for (SInt32 i = 0; i < names.GetCount(); ++i) mNames.push_back(Str(*names[i]));
        for (SInt32 i = 0; i < labels.GetCount(); ++i) mLabels.push_back(Str(*labels[i]));
    }
    void TearDown() override
    {
        // Each prepared answer serves one pass of the dialog. One left over means that the dialog
        // closed too soon or did not open.
        EXPECT_EQ(StDialogHandler::CountPreparedAnswers(), 0) << "the dialog ended early or late";
        StDialogHandler::ClearPreparedAnswers();
        StDialogHandler::SetRequireAnswers(false);
        ExportDialogService::Install(mOld);
        FExporter::kChooseButtonUncomp = true;
        mNode.reset();   // takes the sample with it
        AppWindowsTest::TearDown();
    }
    static LListBox& List(LWindow& d) { return *dynamic_cast<LListBox*>(d.FindPaneByID('List')); }
    static LControl& Control(LWindow& d, PaneIDT id) { return *dynamic_cast<LControl*>(d.FindPaneByID(id)); }

    FExportDialogWindow mWindow;
    IExportDialogService* mOld = nullptr;
    FWorkspace mWorkspace;
    ExportWindowSample* mSample = nullptr;
    std::unique_ptr<FSampleNode> mNode;
    ExportWindowOutline mOutline;
    std::vector<std::string> mNames, mLabels;
};

}  // namespace

TEST_F(ExportDialogWindowTest, ThePersonsSettingsInTheWindowReachTheExport)
{
    // Answers are used in the order they are prepared, one per pass. Returning msg_Nothing keeps
    // the dialog open for the next answer; kExportDialogOK or kExportDialogCancel ends it. The
    // references captured here stay valid because the answers run inside the FExporter constructor
    // below.
    StDialogHandler::PrepareAnswer([&](LWindow& d) -> MessageT {
        LListBox& list = List(d);
        EXPECT_TRUE(list.AllowsMultipleRows());
        EXPECT_EQ(list.CountRows(), SInt32(mLabels.size()));
        // A wrong count ends the dialog at once, as the loop below could read past the end of
        // mLabels. exports then stays 0 and the ASSERT after the dialog stops the test.
        if (list.CountRows() != SInt32(mLabels.size())) return MessageT(kExportDialogCancel);
        // Rows count from 1 and the vectors from 0, so row 3 is mLabels[2] and mNames[2].
        for (SInt32 r = 1; r <= list.CountRows(); ++r) {
            EXPECT_EQ(list.GetRowText(r), mLabels[size_t(r - 1)]);
            // An uncompensated sample: every row but the event number.
            EXPECT_EQ(list.IsRowSelected(r), !SParameter::IsEventNumber(SString(mNames[size_t(r - 1)].c_str())));
        }
        // No compensated parameter, so nothing to switch to.
        EXPECT_FALSE(d.FindPaneByID('Chuz')->IsVisible());
        EXPECT_EQ(dynamic_cast<LEditField*>(d.FindPaneByID('Rows'))->GetText(), std::to_string(mSample->GetNRows()));
        EXPECT_TRUE(d.FindPaneByID('Form')->IsEnabled());
        EXPECT_EQ(Control(d, 'dttp').GetValue(), kExportChannelText);
        // Two rows, FCS.
        for (SInt32 r = 1; r <= list.CountRows(); ++r) list.SetRowSelected(r, r == 1 || r == 3);
        Control(d, 'dttp').SetValue(kExportFCS);
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        EXPECT_FALSE(d.FindPaneByID('Form')->IsEnabled()) << "FCS files take no text settings";
        EXPECT_TRUE(d.FindPaneByID('Rows')->IsEnabled());
        Control(d, 'dttp').SetValue(kExportScaleText);
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        EXPECT_TRUE(d.FindPaneByID('Form')->IsEnabled());
        dynamic_cast<LEditField*>(d.FindPaneByID('Rows'))->SetText("100");
        // Menu items count from 1. Item 2 of 'colD' is the comma and item 2 of 'rowD' is "\r\n",
        // which the checks after the dialog expect; untouched, the two menus give a tab and "\r".
        Control(d, 'colD').SetValue(2);
        Control(d, 'rowD').SetValue(2);
        Control(d, 'Incl').SetValue(1);
        Control(d, 'IKey').SetValue(1);
        // Ticking 'Comp' turns keepUncompensated off: the box and the flag have opposite senses.
        Control(d, 'Comp').SetValue(1);
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "export-dialog.png").string().c_str()));
        return MessageT(kExportDialogOK);
    });
    // The constructor runs the whole dialog and the export, so the recorded values can be read as
    // soon as it returns.
    FExporter exporter(&mOutline, false, false);
    ASSERT_EQ(mOutline.exports, 1);
    EXPECT_EQ(mOutline.names, (std::vector<std::string>{mNames[0], mNames[2]}));
    EXPECT_EQ(mOutline.format, kExportScaleText);
    EXPECT_EQ(mOutline.eventCount, 100);
    EXPECT_EQ(mOutline.delimiter, ",");
    EXPECT_EQ(mOutline.lineEnd, "\r\n");
    EXPECT_TRUE(mOutline.headerRow);
    EXPECT_TRUE(mOutline.keywords);
    EXPECT_FALSE(mOutline.keepUncompensated);
    EXPECT_TRUE(LWindow::WindowList().empty()) << "the dialog stays behind";
}

TEST_F(ExportDialogWindowTest, CancelExportsNothingAndNoRowsMeansEveryParameter)
{
    StDialogHandler::PrepareAnswer(MessageT(kExportDialogCancel));
    { FExporter cancelled(&mOutline, false, false); }
    EXPECT_EQ(mOutline.exports, 0);
    EXPECT_TRUE(LWindow::WindowList().empty());

    StDialogHandler::PrepareAnswer([](LWindow& d) {
        // Clears the preselection too, so the export starts from no row at all. That is taken as
        // all listed parameters, including the event number, which the preselection leaves out.
        for (SInt32 r = 1; r <= List(d).CountRows(); ++r) List(d).SetRowSelected(r, false);
        return MessageT(kExportDialogOK);
    });
    FExporter all(&mOutline, true, false);
    EXPECT_EQ(mOutline.names, mNames);
    EXPECT_EQ(mOutline.eventCount, 0) << "several nodes start at all events";
    EXPECT_EQ(mOutline.delimiter, "\t");
    EXPECT_EQ(mOutline.lineEnd, "\r");
    EXPECT_TRUE(mOutline.keepUncompensated);
}

// The index-sorted format fixes its own settings whatever the person set.
TEST_F(ExportDialogWindowTest, IndexSortedTextFixesTheTextSettings)
{
    // Must be set before the dialog opens: the keyword on the sample is what makes it start with
    // kExportIndexedText.
    mSample->GetFCSHeader()->SetKeywordValue(SString("INDEXSORTLOCATIONS"), SString("0,0;1,2;"));
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        EXPECT_EQ(Control(d, 'dttp').GetValue(), kExportIndexedText);
        // Two changes against the fixed settings. The next pass must show both undone: 'IKey' back
        // from 1 to 0 and 'colD' back from 3 to 1.
        Control(d, 'IKey').SetValue(1);
        Control(d, 'colD').SetValue(3);
        return MessageT('IKey');
    });
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        EXPECT_FALSE(d.FindPaneByID('Form')->IsEnabled());
        EXPECT_FALSE(d.FindPaneByID('Rows')->IsEnabled());
        EXPECT_EQ(Control(d, 'IKey').GetValue(), 0);
        EXPECT_EQ(Control(d, 'Incl').GetValue(), 1);
        EXPECT_EQ(Control(d, 'colD').GetValue(), 1);
        EXPECT_EQ(dynamic_cast<LEditField*>(d.FindPaneByID('Rows'))->GetText(), "0");
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "export-dialog-index-sorted.png").string().c_str()));
        return MessageT(kExportDialogOK);
    });
    FExporter exporter(&mOutline, false, false);
    EXPECT_EQ(mOutline.format, kExportIndexedText);
    EXPECT_FALSE(mOutline.keywords);
    EXPECT_TRUE(mOutline.headerRow);
    EXPECT_EQ(mOutline.delimiter, "\t");
    EXPECT_EQ(mOutline.eventCount, 0);
}

// Chosen in the window, written by the export task, read back by the FCS
// reader: the chosen parameters and every event.
TEST_F(ExportDialogWindowTest, AnFCSExportChosenInTheWindowReadsBack)
{
    TaskManager manager;
    ScratchFolder out;
    TheFileDialogDouble().answerPaths.Push(out.File("export.fcs"));
    StDialogHandler::PrepareAnswer([](LWindow& d) {
        for (SInt32 r = 1; r <= List(d).CountRows(); ++r) List(d).SetRowSelected(r, r <= 2);
        Control(d, 'dttp').SetValue(kExportFCS);
        return MessageT(kExportDialogOK);
    });
    mOutline.passThrough = true;
    FExporter exporter(&mOutline, false, false);
    ASSERT_EQ(manager.TaskCount(), 1);
    // Nothing runs the queue here. The record is unpacked before DeleteAllTasks removes the item
    // that holds its data, and is then packed again and given to WriteTheFile, so the write
    // happens at once in this test.
    ExportTaskRecord r;
    r.FromHandle(manager.QueuedTasks().front()->input.data);
    manager.DeleteAllTasks();
    EXPECT_EQ(FSSpecPath(r.file), out.File("export.fcs"));
    EXPECT_EQ(r.eventCount, mSample->GetNRows());
    mSample->WriteTheFile(r.ToHandle());

    const sampletest::ReadBack back = sampletest::ReadBackFile(out.File("export.fcs"));
    ASSERT_EQ(back.result, 0);
    EXPECT_EQ(back.events, mSample->GetNRows());
    EXPECT_EQ(back.names, (std::vector<std::string>{mNames[0], mNames[1]}));
    // count is asked first because at() throws for a keyword that is absent; a file without
    // $DATATYPE is compared exactly.
    const bool real = back.keywords.count("$DATATYPE") != 0 && back.keywords.at("$DATATYPE") == "F";
    for (size_t k = 0; k < back.names.size() && k < back.channels.size(); ++k) {
        SCOPED_TRACE(back.names[k]);
        GParameter* p = mSample->FindParmByName(SString(back.names[k].c_str()), false);
        ASSERT_NE(p, nullptr);
        for (SInt32 e = 0; e < back.events; ++e) {
            // Float DATA comes back through a conversion of its own: a value
            // on a channel's lower edge may land one channel lower.
            const int want = p->GetDataPtr()[e], got = back.channels[k][size_t(e)];
            // With an expected channel of 512, a float file passes with 511, 512 or 513, any other
            // data type with 512 alone. ASSERT ends the test at the first mismatch instead of
            // reporting one failure per event.
            if (real)
                ASSERT_LE(std::abs(got - want), 1) << "event " << e;
            else
                ASSERT_EQ(got, want) << "event " << e;
        }
    }
}
