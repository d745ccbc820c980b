// The t-SNE window's drawing on a real file: the graph-type and overlay
// menus, the legend, the redraw of the embedding with overlays in their
// colours, the movie frames and Save Movie, batch movies saved into the
// chosen folder, and a whole batch run headless. The window is left as
// <build>/screenshots/tsne-window-overlays.png and tsne-window-batch.png.
#include "Source/Data/TSNE/tSNEDisplay.h"

#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "SClass/Dialogs/FStDialogEditor.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/SMovie/SMovie.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/SDecimalNumberField.h"
#include "Source/Data/PCALDA/SelectParameters.h"
#include "Source/Data/Parameters/GParameter.h"
#include "Source/Data/TSNE/tSNEBatch.h"
#include "Source/UI/TSNE/tSNEDialog.h"
#include "Source/UI/TSNE/tSNEBatchHooks.h"
#include "Source/UI/TSNE/tSNEDisplayHooks.h"
#include "Tests/Source/Workspace/WorkspaceTreeBuilders.h"
#include "Tests/Support/RealFilesWorkspaceTest.h"
#include "Tests/Support/RenderedPicture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

// Copies by length, so the text doesn't have to end in a zero byte.
std::string TSWText(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }

std::vector<std::string> TSWVector(const SStringArray& a)
{
    std::vector<std::string> out;
    for (SInt32 i = 0; i < a.GetCount(); ++i) out.push_back(TSWText(*a[i]));
    return out;
}

// The movies' temporary files in the temporary folder.
std::set<std::string> TSWTemporaryMovies()
{
    // Only file names are collected, to be compared before and after a save. If the temporary
    // folder can't be found the set stays empty.
    std::set<std::string> names;
    FSSpec temporary{};
    if (FindFolderSpec(kTemporaryFolderType, true, &temporary) != noErr) return names;
    for (const auto& entry : std::filesystem::directory_iterator(FSSpecPath(temporary)))
        if (entry.path().filename().string().rfind("Untitled movie", 0) == 0) names.insert(entry.path().filename());
    return names;
}

// Channels are compared by their high byte only, so a colour that was reduced to 8 bits per
// channel still matches its 16-bit original.
bool TSWNear(const RGBColor& a, const RGBColor& b)
{
    return (a.red >> 8) == (b.red >> 8) && (a.green >> 8) == (b.green >> 8) && (a.blue >> 8) == (b.blue >> 8);
}

// A real file's sample with "Big" (most events), "Lymphocytes" and two
// populations named "CD4+" under them.
class tSNEShowSampleTest : public RealFilesWorkspaceTest {
protected:
    void SetUp() override
    {
        RealFilesWorkspaceTest::SetUp();
        // A skip in the base class only returns from the base function, so it has to be tested
        // here before the sample is opened.
        if (IsSkipped()) return;
        InstallServiceDoubles();
        sample = OpenRealSample("Data001.fcs");
        ASSERT_NE(sample, nullptr);
        FSampleNode* root = sample->GetNode();
        FGateMgr* gates = sample->GetGateMgr();
        // "Big" holds most events; "Lymphocytes/CD4+" and "Big/CD4+" end in the same name.
        big = wstree::AddPopulation(root, root, "Big",
                                    wstree::ShapeGate(gates, "FSC-H", "SSC-H", {{0, 0}, {0, 1023}, {1023, 1023}, {1023, 0}}, false));
        // The second argument is the parent: "Lymphocytes" and "Big" are siblings under the root.
        // The batch tests depend on that, because their switch command looks for a sibling by
        // name.
        lymphocytes = wstree::AddPopulation(
            root, root, "Lymphocytes",
            wstree::ShapeGate(gates, "FSC-H", "SSC-H", {{20, 30}, {40, 200}, {150, 220}, {180, 60}}, true));
        lymphCD4 = wstree::AddPopulation(root, lymphocytes, "CD4+",
                                         wstree::ShapeGate(gates, "FSC-H", "SSC-H", {{0, 0}, {0, 100}, {100, 100}, {100, 0}}, false));
        bigCD4 = wstree::AddPopulation(root, big, "CD4+",
                                       wstree::ShapeGate(gates, "FSC-H", "SSC-H", {{100, 100}, {100, 400}, {400, 400}, {400, 100}}, false));
        // Both parents are computed before their children: "Big" here, and "Lymphocytes" first in
        // the loop below. The minimum counts make sure that each population has enough events to
        // leave dots in the drawing and to feed a run.
        ASSERT_TRUE(big->ComputePopulationGates());
        ASSERT_GT(big->Count(true), 1000);
        for (FPopulationNode* p : {lymphocytes, lymphCD4, bigCD4}) {
            ASSERT_TRUE(p->ComputePopulationGates());
            ASSERT_GT(p->Count(true), 100);
        }
    }

    // The fixture only holds these pointers and deletes none of them. They stay null when the
    // set-up is skipped, which is why derived set-ups check for a skip before using them.
    FSample* sample = nullptr;
    FPopulationNode* big = nullptr;
    FPopulationNode* lymphocytes = nullptr;
    FPopulationNode* bigCD4 = nullptr;
    FPopulationNode* lymphCD4 = nullptr;
};

// The window's panes the drawing uses, over a run of "Big".
class tSNEDisplayWindowTest : public tSNEShowSampleTest {
protected:
    void SetUp() override
    {
        tSNEShowSampleTest::SetUp();
        // A failed assertion in the base set-up ends only that function, so both conditions are
        // tested before the null pointers could be used.
        if (IsSkipped() || HasFatalFailure()) return;
        // The run keeps plain pointers to this dialog and its panes, so the dialog has to outlive
        // each use of the run.
        dialog = std::make_unique<FStDialogEditor>(ktSNEWindow, LCommander::GetTopCommander());
        LWindow* w = dialog->GetDialog();
        run.dialog = dialog.get();
        run.node = big;
        run.sample = sample;
        run.count = big->Count(true);
        // The dynamic_cast gives null for a missing pane as well as for one of another class. The
        // assertions below therefore check both the layout and the types of the four panes that
        // the drawing needs.
        run.ui.graphMenu = dynamic_cast<SPopupMenu*>(w->FindPaneByID('GTyp'));
        run.ui.overlayMenu = dynamic_cast<SPopupMenu*>(w->FindPaneByID('Over'));
        run.ui.picture = dynamic_cast<SPicture*>(w->FindPaneByID('Disp'));
        run.ui.legend = dynamic_cast<SPicture*>(w->FindPaneByID('Lege'));
        run.ui.parmsMenu = dynamic_cast<SPopupMenu*>(w->FindPaneByID('Parm'));
        run.ui.initMenu = dynamic_cast<SPopupMenu*>(w->FindPaneByID('Init'));
        run.ui.parmBase = dynamic_cast<LEditField*>(w->FindPaneByID('PNam'));
        run.ui.maxIter = dynamic_cast<LEditField*>(w->FindPaneByID('MaxI'));
        run.ui.randSeed = dynamic_cast<LEditField*>(w->FindPaneByID('RSee'));
        run.ui.perplexity = dynamic_cast<SDecimalNumberField*>(w->FindPaneByID('Perp'));
        run.ui.eta = dynamic_cast<SDecimalNumberField*>(w->FindPaneByID('EtaV'));
        run.ui.iterUpdate = dynamic_cast<SDecimalNumberField*>(w->FindPaneByID('ItUp'));
        ASSERT_NE(run.ui.graphMenu, nullptr);
        ASSERT_NE(run.ui.overlayMenu, nullptr);
        ASSERT_NE(run.ui.picture, nullptr);
        ASSERT_NE(run.ui.legend, nullptr);
        // The two frames are measured once here, and the redraw and the legend take their sizes
        // from them.
        run.ui.picture->CalcLocalFrameRect(run.dispFrame);
        run.ui.legend->CalcLocalFrameRect(run.legendFrame);
        MakeEmbedding();
    }
    void TearDown() override
    {
        // The movie and the batch are dropped while the dialog still exists, because the run
        // points into it. The base class cleans up last, since the run also refers to its sample.
        tSNEDiscardMovie(run);
        tSNEDiscardBatch(run);
        dialog.reset();
        tSNEShowSampleTest::TearDown();
    }
    // Two t-SNE parameters standing for an embedding: the scatter channels,
    // 0 outside the run's population.
    void MakeEmbedding()
    {
        GParameter* fsc = sample->FindParmByName(SString("FSC-H"), false);
        GParameter* ssc = sample->FindParmByName(SString("SSC-H"), false);
        ASSERT_NE(fsc, nullptr);
        ASSERT_NE(ssc, nullptr);
        // Makes "tSNE P 1/2" from the forward scatter and "tSNE P 2/2" from the side scatter. The
        // name counts from 1 while outParms and outNames count from 0, hence k - 1.
        for (SInt32 k = 1; k <= 2; ++k) {
            SString name("tSNE P ");
            name.Append(k).Append("/2");
            auto* p = new GParameter(name, SString(), sample);
            p->SetKind(kParmTSNE);
            // Eight bits and a range of 256 match the SetByte calls below, which store one byte
            // per event.
            p->SetDataLength(8);
            p->SetDataRange(256);
            p->SetGain(1.0f);
            // The parameter joins the sample before its data array is made, and from then on the
            // run only refers to it. Nothing in the test deletes it.
            sample->AddParameter(p, true);
            p->CreateDataArray(-1);
            // The loop writes all rows of the sample, not only those of the run's population. The
            // value is at least 1: a scatter byte of 0 is stored as 1 and a byte of 37 stays 37.
            for (SInt32 e = 0; e < sample->GetNRows(); ++e) p->SetByte(e, UInt8(std::max<UInt8>(1, (k == 1 ? fsc : ssc)->GetByte(e))));
            run.outParms[k - 1] = p;
            run.outNames[k - 1]->Assign(name);
        }
    }
    // Chooses the overlay item showing path, as the person would.
    void ChooseOverlay(const char* path)
    {
        // Find gives 0 for a path that isn't offered, and item 1 is the entry to which the menu
        // returns after a choice, so a real path must be above 1.
        const SInt32 item = SInt32(run.ui.overlayMenu->Find(SString(path)));
        ASSERT_GT(item, 1) << path;
        run.ui.overlayMenu->SetValue(item);
        // SetValue only selects the item, so the handler is called by hand. It toggles: choosing a
        // marked path removes it.
        tSNEGraphTypeAndOverlays(run);
    }
    // Reads the mark from the menu itself rather than from overlayPaths, so the tests can see
    // whether the two agree.
    bool Marked(const char* path)
    {
        const SInt32 item = SInt32(run.ui.overlayMenu->Find(SString(path)));
        return run.ui.overlayMenu->GetMenuUtility()->IsItemChecked(item);
    }

    std::unique_ptr<FStDialogEditor> dialog;
    tSNERun run;
};

}  // namespace

TEST_F(tSNEDisplayWindowTest, OverlaysLegendAndRedrawWithMovieFrames)
{
    run.graphType = ktSNESmoothedPseudo;
    // The vanished path stands before the valid one, so dropping it must not make the walk miss
    // the entry that moves into its place.
    run.overlayPaths.InsertItemAt(0, SString("Gone/Away"));   // no longer offered: dropped
    run.overlayPaths.InsertItemAt(1, SString("Lymphocytes"));
    tSNEBuildDisplayMenus(run);
    EXPECT_EQ(TSWVector(run.overlayPaths), std::vector<std::string>{"Lymphocytes"});
    EXPECT_TRUE(Marked("Lymphocytes"));
    EXPECT_EQ(run.ui.overlayMenu->Find(SString("Big")), 0);   // the run's own population is not offered
    EXPECT_EQ(run.ui.graphMenu->GetValue(), ktSNESmoothedPseudo);

    // Removing the remembered overlay, then adding three: the first addition
    // turns the smoothed pseudo-colour into large dots.
    ChooseOverlay("Lymphocytes");
    EXPECT_FALSE(Marked("Lymphocytes"));
    EXPECT_EQ(run.overlayPaths.GetCount(), 0);
    // With the last overlay gone the pseudocolour types can be chosen again. The graph type itself
    // is still the smoothed one, which the next addition then converts.
    EXPECT_TRUE(run.ui.graphMenu->GetMenuUtility()->IsItemEnabled(ktSNESmoothedPseudo));
    ChooseOverlay("Lymphocytes");
    EXPECT_TRUE(Marked("Lymphocytes"));
    EXPECT_EQ(run.graphType, ktSNELargeDots);
    EXPECT_EQ(run.ui.graphMenu->GetValue(), ktSNELargeDots);
    ChooseOverlay("Lymphocytes/CD4+");
    ChooseOverlay("Big/CD4+");
    // After each choice the menu goes back to its first item; which overlays are on is shown by
    // the marks, not by the menu's value.
    EXPECT_EQ(run.ui.overlayMenu->GetValue(), 1);
    EXPECT_TRUE(run.legendDirty);
    EXPECT_TRUE(run.redraw);
    // Pseudocolour can't be combined with overlays, so these items stay disabled as long as the
    // list has an entry.
    for (SInt16 item = ktSNESmallPseudo; item <= ktSNESmoothedPseudo; ++item)
        EXPECT_FALSE(run.ui.graphMenu->GetMenuUtility()->IsItemEnabled(item)) << item;

    // The run's population comes first and the overlays follow in the order in which they were
    // added. With one component both CD4+ labels would be equal, so two are used; "Big" and
    // "Lymphocytes" have only one to show.
    tSNEBuildLegend(run);
    EXPECT_FALSE(run.legendDirty);
    EXPECT_EQ(TSWVector(run.legendLabels),
              (std::vector<std::string>{"Big", "Lymphocytes", "Lymphocytes/CD4+", "Big/CD4+"}));
    ASSERT_NE(run.ui.legend->GetPicture(), nullptr);

    // Idle: nothing is drawn.
    run.state = ktSNEIdle;
    tSNERedraw(run);
    EXPECT_EQ(run.ui.picture->GetPicture(), nullptr);
    EXPECT_TRUE(run.redraw);

    run.state = ktSNERunning;
    run.counter = 25;
    // With makeMovie on, a redraw also appends its picture as a movie frame; the other two
    // settings add the legend and the settings rows below the graph.
    run.settings.makeMovie = true;
    run.settings.annoMovie = true;
    run.settings.fullLegend = true;
    tSNERedraw(run);
    EXPECT_FALSE(run.redraw);
    // The picture pane keeps this picture, so the test only borrows the pointer.
    PicItem* graph = run.ui.picture->GetPicture();
    ASSERT_NE(graph, nullptr);
    const SInt16 side = SInt16(run.dispFrame.right - run.dispFrame.left);
    RenderedPicture shot(graph, side, SInt16(run.dispFrame.bottom - run.dispFrame.top));
    shot.WritePNG("tsne-graph-overlays.png");
    // Every population drew dots in its own colour, the run's black.
    for (SInt32 k = 0; k <= 3; ++k) {
        bool found = false;
        for (size_t i = 0; i < shot.pixels.size() && !found; ++i) found = TSWNear(shot.pixels[i], overColors[k]);
        EXPECT_TRUE(found) << "population " << k;
    }
    ASSERT_NE(run.movie, nullptr);
    EXPECT_EQ(run.movie->GetCount(), 1);
    const TextTraitsRecord traits = [] {
        TextTraitsRecord t;
        UTextTraits::LoadTextTraits(ktSNETextTraits, t);
        return t;
    }();
    // Four legend lines and four settings rows are added to the 257 pixels of the framed graph.
    // With a text size of 10 that is 257 + 56 + 44 = 357.
    EXPECT_EQ(run.movieFrame.bottom - run.movieFrame.top, 257 + 4 * (traits.size + 4) + 4 * traits.size + 4);

    // An overlay whose population went away draws nothing and stops nothing.
    run.overlayPaths.InsertItemAt(run.overlayPaths.GetCount(), SString("Gone/Away"));
    // The previous redraw cleared the flag, so it has to be set again or no second frame would be
    // made.
    run.redraw = true;
    run.counter = 50;
    tSNERedraw(run);
    EXPECT_EQ(run.movie->GetCount(), 2);
    // Takes the vanished path out again, so the later drawings have just the three real overlays.
    run.overlayPaths.Delete(run.overlayPaths.GetCount() - 1);

    LWindow* window = dialog->GetDialog();
    window->Show();
    window->UpdatePort();
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "tsne-window-overlays.png").string().c_str()));

    // Save Movie asks for the file, writes it and drops the movie.
    const std::set<std::string> moviesBefore = TSWTemporaryMovies();
    // The process number in the name keeps test programs that run at the same time out of each
    // other's folders.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tsne-movie-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "run.mov").string();
    // The file dialog double hands out the queued answers, so the path must be pushed before the
    // call that asks; an empty path, as used further down, stands for Cancel.
    TheFileDialogDouble().answerPaths.Push(file);
    tSNESaveMovie(run);
    EXPECT_EQ(run.movie, nullptr);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_GT(std::filesystem::file_size(file), 1000u);
    // A cancelled question drops the movie too; neither leaves the movie's
    // temporary file behind.
    run.redraw = true;
    // Saving set the movie to null, so this redraw starts a new one with a single frame.
    tSNERedraw(run);
    ASSERT_NE(run.movie, nullptr);
    TheFileDialogDouble().answerPaths.Push("");
    tSNESaveMovie(run);
    EXPECT_EQ(run.movie, nullptr);
    EXPECT_TRUE(TheNotificationDouble().notices.empty());
    EXPECT_EQ(TSWTemporaryMovies(), moviesBefore);
    std::filesystem::remove_all(folder);
}

TEST_F(tSNEDisplayWindowTest, BatchMoviesStayInTheirFolderAndReplaceOnlyWhenAllowed)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tsne-batch-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same number may have left, since the test checks
    // which files exist.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    FSSpec folderSpec{};
    ASSERT_EQ(FSPathMakeFSSpec(folder.string(), &folderSpec), noErr);

    // Each call makes a new one-frame movie and hands it over. Setting run.movie to null keeps
    // TearDown from discarding a list that was passed on, and makes the next call start afresh.
    auto frames = [&] {
        run.state = ktSNERunning;
        run.settings.makeMovie = true;
        run.redraw = true;
        tSNERedraw(run);
        PicList* list = run.movie;
        run.movie = nullptr;
        return list;
    };
    // A name that climbs out of the folder stays one component inside it.
    EXPECT_TRUE(tSNESaveBatchMovie(frames(), SString("../escape"), folderSpec));
    EXPECT_TRUE(std::filesystem::exists(folder / "---escape.mov"));
    EXPECT_FALSE(std::filesystem::exists(folder.parent_path() / "escape.mov"));

    // An existing file is kept when the person says so, replaced when allowed.
    const std::filesystem::path existing = folder / "a.mov";
    // The temporary stream closes at the end of the statement, so all 7 bytes are on disk before
    // the save looks at the file.
    std::ofstream(existing.string()) << "keep me";
    // The confirmation answers are queued too: 'Canc' must leave the 7 bytes alone and make the
    // call return false, while 'Conf' further down lets the movie replace them.
    TheNotificationDouble().confirmAnswers.Push('Canc');
    EXPECT_FALSE(tSNESaveBatchMovie(frames(), SString("a"), folderSpec));
    EXPECT_EQ(std::filesystem::file_size(existing), 7u);
    TheNotificationDouble().confirmAnswers.Push('Conf');
    EXPECT_TRUE(tSNESaveBatchMovie(frames(), SString("a"), folderSpec));
    EXPECT_GT(std::filesystem::file_size(existing), 1000u);
    std::filesystem::remove_all(folder);
}

TEST_F(tSNEDisplayWindowTest, ARowAppliesItsCellsSwitchesToASiblingAndIsSkippedWhenInvalid)
{
    // The menu helper works on the run's own menu and selection, so the marks it finds later are
    // those that the batch row set.
    ReductionParameterMenu parms(*run.ui.parmsMenu->GetMenuUtility(), sample, run.selected, EParmMenuTool::kTSNE);
    parms.Build();
    run.ui.initMenu->AppendMenu(SString("Deterministic"), true);
    for (const char* item : {"Principal Components", "Random seed", "Specified seed"}) run.ui.initMenu->AppendMenu(SString(item), true);
    // The maximum must follow the number of items, because a control limits its value to its range
    // and the appended items couldn't be selected otherwise.
    run.ui.initMenu->SetMaxValue(run.ui.initMenu->GetCount());
    // The run moves to "Lymphocytes" while its count is still that of "Big", so the first row's
    // switch has a real change to make in the node and in the overlay path.
    run.node = lymphocytes;
    run.overlayPaths.InsertItemAt(0, SString("Lymphocytes/CD4+"));
    // Cells go by position, not by heading: the heading line names only two columns, yet the rows
    // reach the parameters in the sixteenth. The first row also tries a shortened start ("det")
    // and a parameter name in lower case ("ssc-h").
    const char* text =
        "Movie\tIter\r\n"
        "m\t200\t7\tdet\t15\t0.4\t100\t10\t150\t0.4\t0.9\t300\t\tswitch=Big; recalc\tZ\tFSC-H\tssc-h\tFL1-H\r\n"
        "m\t\t\t\t500\r\n"
        "n\t\t\t12345\t\t\t\t\t\t\t\t\t\t\t\tFSC-H\tFL2-H\r\n"
        "o\t\t\t\t\t\t\t\t\t\t\t\t\tSwitch=Nope\r\n";
    tSNEReadRunTable(SString(text), run.batch.table);
    run.batch.active = true;
    // Rows count from 1 below the heading line, so 1 is the first line starting with "m".
    run.batch.row = 1;
    run.state = ktSNERunning;

    ASSERT_TRUE(tSNEApplyBatchRow(run));
    EXPECT_EQ(run.node, big);
    EXPECT_EQ(run.count, big->Count(true));
    EXPECT_EQ(TSWVector(run.overlayPaths), std::vector<std::string>{"Big/CD4+"}) << "the old name replaced in the paths";
    // "ssc-h" was matched without regard to case and is stored in the sample's spelling.
    EXPECT_EQ(TSWVector(run.selected), (std::vector<std::string>{"FSC-H", "SSC-H", "FL1-H"}));
    EXPECT_TRUE(run.ui.parmsMenu->GetMenuUtility()->IsItemChecked(parms.ItemOfName(SString("SSC-H"))));
    EXPECT_FALSE(run.ui.parmsMenu->GetMenuUtility()->IsItemChecked(parms.ItemOfName(SString("FL2-H"))));
    // This is a reference, so the checks after the later rows read the values as they are then,
    // not a copy from row 1.
    const tSNESettings& s = run.settings;
    EXPECT_EQ(s.maxIter, 200);
    EXPECT_EQ(s.iterUpdate, 7);
    EXPECT_EQ(s.initItem, ktSNEInitDeterministic);
    EXPECT_FLOAT_EQ(float(s.perplexity), 15.0f);
    EXPECT_FLOAT_EQ(float(s.theta), 0.4f);
    EXPECT_FLOAT_EQ(s.momFinal, 0.9f);
    EXPECT_FLOAT_EQ(s.eta, 300.0f);
    EXPECT_EQ(TSWText(s.parmBase), "Z");
    EXPECT_EQ(run.ui.maxIter->GetValue(), 200);
    EXPECT_EQ(run.ui.initMenu->GetValue(), ktSNEInitDeterministic);
    EXPECT_FLOAT_EQ(run.ui.perplexity->GetFloatValue(), 15.0f);
    // A Str255 keeps its length in byte 0 and its text from byte 1, hence the two offsets in the
    // comparison.
    Str255 base;
    run.ui.parmBase->GetDescriptor(base);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(base + 1), base[0]), "Z");

    // Row 2 asks for a perplexity the window refuses: shown and skipped with
    // none of it applied; row 3 keeps what its blank cells do not change and
    // its two names keep the selection.
    run.batch.row = 2;
    TheNotificationDouble().notices.clear();
    // One call does both: it refuses row 2 for its perplexity of 500, moves the row number to 3
    // and applies that row, so true here refers to row 3.
    ASSERT_TRUE(tSNEApplyBatchRow(run));
    EXPECT_EQ(run.batch.row, 3);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("Row 2 of the run table is skipped: Perplexity must be"),
              std::string::npos);
    // A number in the start column chooses the specified seed and is the seed itself.
    EXPECT_EQ(s.initItem, ktSNEInitSpecified);
    EXPECT_EQ(s.randSeed, 12345);
    EXPECT_EQ(run.ui.randSeed->GetValue(), 12345);
    // The 200 iterations come from row 1, because row 3 leaves that cell blank. The perplexity of
    // 15 also shows that nothing of the refused 500 was kept.
    EXPECT_EQ(s.maxIter, 200);
    EXPECT_FLOAT_EQ(float(s.perplexity), 15.0f);
    EXPECT_FLOAT_EQ(run.ui.perplexity->GetFloatValue(), 15.0f);
    EXPECT_EQ(TSWVector(run.selected), (std::vector<std::string>{"FSC-H", "SSC-H", "FL1-H"}));
    EXPECT_TRUE(run.batch.active);

    // A sibling that is not there ends the batch; the run is still set up.
    run.batch.row = 4;
    // True means that there is a run to carry out, not that the batch goes on. The batch ends here
    // and the node stays "Big", which row 1 had chosen.
    EXPECT_TRUE(tSNEApplyBatchRow(run));
    EXPECT_FALSE(run.batch.active);
    EXPECT_EQ(run.state, ktSNEFinished);
    EXPECT_EQ(run.node, big);
    ASSERT_EQ(TheNotificationDouble().notices.size(), 2u);
    EXPECT_EQ(TheNotificationDouble().notices[1].message, "Could not find a sibling of the original node named Nope");

    // With only refused rows left nothing is set up.
    tSNEReadRunTable(SString("h\nx\t10\ny\t\t\t\t900\n"), run.batch.table);
    run.batch.active = true;
    run.batch.row = 1;
    run.state = ktSNERunning;
    EXPECT_FALSE(tSNEApplyBatchRow(run));
    EXPECT_FALSE(run.batch.active);
    EXPECT_EQ(run.state, ktSNEFinished);
    EXPECT_EQ(TheNotificationDouble().notices.size(), 4u);
}

namespace {

// Puts the given globals back when it goes.
template <class... T>
class TSWRestore {
public:
    // The values are copied on construction, so the object must be made before the globals are
    // changed. It works through its destructor and so also restores them when an assertion leaves
    // the test early.
    explicit TSWRestore(T&... values) : fRefs(values...), fValues(values...) {}
    // Assigning to a tuple of references writes through to the globals themselves.
    ~TSWRestore() { fRefs = fValues; }
    // A copy would write the old values back a second time, at a moment nobody expects.
    TSWRestore(const TSWRestore&) = delete;
    TSWRestore& operator=(const TSWRestore&) = delete;

private:
    std::tuple<T&...> fRefs;
    std::tuple<T...> fValues;
};

// Both conditions are needed because a button can be hidden or only disabled. The window must have
// a pane with this id.
bool TSWLive(LWindow& d, PaneIDT id) { return d.FindPaneByID(id)->IsVisible() && d.FindPaneByID(id)->IsEnabled(); }

// One row of a run table: movie, iterations, update, start, perplexity,
// then the commands, base and parameters.
std::string TSWRow(const std::string& movie, const std::string& start, const std::string& perplexity,
                   const std::string& commands, const std::string& base)
{
    // Only five cells vary; the others are fixed at values for a short run of 50 iterations with
    // an update every 25. The order of the cells must match the columns of the run table, with the
    // blank cell just before the commands.
    return movie + "\t50\t25\t" + start + "\t" + perplexity + "\t0.5\t20\t12\t20\t0.5\t0.8\t200\t\t" + commands + "\t" +
           base + "\tFSC-H\tSSC-H\tFL1-H\tFL2-H\r\n";
}

Rect TSWMovieBounds(const std::filesystem::path& file)
{
    FSSpec spec{};
    // A failure gives an empty rectangle, so a missing or unreadable movie shows up as a wrong
    // size in the caller's checks.
    if (FSPathMakeFSSpec(file.string(), &spec) != noErr) return Rect{};
    FSSpec folder{};
    FSpGetParentFolder(&spec, &folder);
    SMovie movie(0);
    if (movie.InitFromFile(spec, kMovieFileCreator) != noErr) return Rect{};
    return movie.GetBounds();
}

}  // namespace

TEST_F(tSNEShowSampleTest, ATwoRowBatchMakesOneGridMovieAndAFailingRowIsSkipped)
{
    TSWRestore restore(tSNE_Save_parmBase, tSNE_Save_maxIter, tSNE_Save_theta, tSNE_Save_perplexity,
                       tSNE_Save_randseed, tSNE_Save_LieIter, tSNE_Save_LieFactor, tSNE_Save_momIter,
                       tSNE_Save_momStart, tSNE_Save_momFinal, tSNE_Save_eta, tSNE_Save_iterUpdate,
                       tSNE_Save_RandUnstained, tSNE_Save_RandThreshold, tSNE_Save_initMenu,
                       tSNE_Save_initMenu_PCAParm, tSNE_Save_graphType, tSNE_Save_makeMovie, tSNE_Save_annoMovie,
                       tSNE_Save_fullLegend, tSNE_Save_parms, tSNE_Save_paths);
    // Valid settings to start from: three parameters, a small perplexity.
    tSNE_Save_parms.Clear();
    for (const char* name : {"FSC-H", "SSC-H", "FL1-H"}) tSNE_Save_parms.InsertItemAt(tSNE_Save_parms.GetCount(), SString(name));
    tSNE_Save_paths.Clear();
    tSNE_Save_paths.InsertItemAt(0, SString("Lymphocytes"));
    tSNE_Save_perplexity = 10.0;
    tSNE_Save_maxIter = 60;
    // Movies are off in the remembered settings, so the files found at the end come from the movie
    // names in the table.
    tSNE_Save_makeMovie = 0;
    tSNE_Save_fullLegend = 0;

    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tsne-runs-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "movies");
    const std::string table = (folder / "runs.txt").string();
    // Rows 1 and 2 ask for columns 1 and 2 of the same movie, row 3 has a perplexity of 500 that
    // will be refused, and row 4 has another movie name and no position. The starts cover a seed,
    // a word in capitals and "random".
    std::ofstream(table) << "Movie\tIterations\tUpdate\tStart\tPerplexity\r\n"
                         << TSWRow("grid", "123", "10", "pos=1,1", "B")
                         << TSWRow("grid", "DETERMINISTIC", "12", "Pos=2,1; del=B", "B2")
                         << TSWRow("grid", "7", "500", "pos=3,1", "B3")
                         << TSWRow("solo", "random", "8", "", "B4");
    // The table is answered from one queue and the movie folder from the other. Both must be
    // filled before the dialog runs, because nobody is there to answer.
    TheFileDialogDouble().choices.Push(std::vector<std::string>{table});
    TheFileDialogDouble().answerPaths.Push((folder / "movies").string());

    int passes = 0;
    bool started = false, closed = false;
    // Acts as the person at the window, called once for each pass of the dialog. The std::function
    // is named so that the lambda can hand itself in again for the next pass; it must stay alive
    // until tSNEDialog returns.
    std::function<MessageT(LWindow&)> step = [&](LWindow& d) -> MessageT {
        ++passes;
        // Clears the modifiers on each pass, so the Option key is down only for the one answer
        // that sets it.
        TheEventPumpDouble().modifiers = 0;
        if (!started) {
            started = true;
            EXPECT_TRUE(TSWLive(d, 'Star'));
            // Option is held while 'Star' is handled, which begins the batch instead of a single
            // run.
            TheEventPumpDouble().modifiers = optionKey;
            StDialogHandler::PrepareAnswer(step);
            return 'Star';
        }
        // The Close button is live again only when the work is over. The limit on passes ends a
        // run that never gets there, and the check after the dialog then fails because the count
        // has gone past 5000.
        if (TSWLive(d, 'Clos') || passes > 5000) {
            d.Show();
            d.UpdatePort();
            EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "tsne-window-batch.png").string().c_str()));
            closed = true;
            return 'Clos';
        }
        StDialogHandler::PrepareAnswer(step);
        return msg_Nothing;
    };
    StDialogHandler::PrepareAnswer(step);
    // The dialog is opened on "Big/CD4+" and returns only after it was closed, so all results can
    // be checked directly below.
    tSNEDialog(bigCD4);
    TheEventPumpDouble().modifiers = 0;
    ASSERT_TRUE(closed);
    EXPECT_LT(passes, 5000);

    // Rows 1 and 2 share one movie twice as wide as a run's; row 3, of the
    // same name, did not validate and was skipped with its message, which
    // ends the group before row 4, which has a movie of its own.
    const Rect grid = TSWMovieBounds(folder / "movies" / "grid.mov");
    const Rect solo = TSWMovieBounds(folder / "movies" / "solo.mov");
    // Movies keep the frames' place from the origin: the content rectangle
    // starts 51 pixels in, and a run's frame is 257 wide.
    constexpr SInt32 kLeft = 51, kRunWidth = 257;
    // The single run ends at 51 + 257 = 308 and the grid at 51 + 514 = 565. Equal bottoms show
    // that the two runs stand side by side in one row.
    EXPECT_EQ(solo.right, kLeft + kRunWidth);
    EXPECT_EQ(grid.right, kLeft + 2 * kRunWidth);
    EXPECT_EQ(grid.bottom, solo.bottom);
    EXPECT_GT(solo.bottom, 261);   // legend and settings below the graph
    // Counts the directory entries: one file for the group, one for the last row and none for the
    // refused row.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "movies"), std::filesystem::directory_iterator()), 2);
    bool skipped = false;
    // The text is searched for in all notices, so the test doesn't depend on how many others the
    // batch shows or in which order.
    for (const RecordedNotice& n : TheNotificationDouble().notices)
        skipped = skipped || n.message.find("Row 3 of the run table is skipped: Perplexity must be") != std::string::npos;
    EXPECT_TRUE(skipped);
    // Row 2 deleted the parameters of row 1's base after its run.
    EXPECT_EQ(sample->FindParmByName(SString("tSNE B 1/2"), false), nullptr);
    EXPECT_NE(sample->FindParmByName(SString("tSNE B2 1/2"), false), nullptr);
    EXPECT_NE(sample->FindParmByName(SString("tSNE B4 2/2"), false), nullptr);
    std::filesystem::remove_all(folder);
}
