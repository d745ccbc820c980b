// The t-SNE window's drawing on a real file: the graph-type and overlay
// menus, the legend, the redraw of the embedding with overlays in their
// colours, the movie frames and Save Movie, and batch movies saved into the
// chosen folder. The window is left as
// <build>/screenshots/tsne-window-overlays.png.
#include "Source/TSNE/tSNEDisplay.h"

#include "Platform/PowerPlant/LStdControl.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/UTextTraits.h"
#include "SClass/Dialogs/FStDialogEditor.h"
#include "SClass/MenuRelated/SMenuUtility.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/SPicture.h"
#include "SClass/Utilities/Pic.h"
#include "Source/Sample/GParameter.h"
#include "Source/TSNE/tSNEBatch.h"
#include "Source/TSNE/tSNEDialog.h"
#include "Tests/Source/Workspace/WorkspaceTreeBuilders.h"
#include "Tests/Support/RealFilesWorkspaceTest.h"
#include "Tests/Support/RenderedPicture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

std::string TSWText(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }

std::vector<std::string> TSWVector(const SStringArray& a)
{
    std::vector<std::string> out;
    for (SInt32 i = 0; i < a.GetCount(); ++i) out.push_back(TSWText(*a[i]));
    return out;
}

bool TSWNear(const RGBColor& a, const RGBColor& b)
{
    return (a.red >> 8) == (b.red >> 8) && (a.green >> 8) == (b.green >> 8) && (a.blue >> 8) == (b.blue >> 8);
}

class tSNEDisplayWindowTest : public RealFilesWorkspaceTest {
protected:
    void SetUp() override
    {
        RealFilesWorkspaceTest::SetUp();
        if (IsSkipped()) return;
        InstallServiceDoubles();
        sample = OpenRealSample("Data001.fcs");
        ASSERT_NE(sample, nullptr);
        FSampleNode* root = sample->GetNode();
        FGateMgr* gates = sample->GetGateMgr();
        // "Big" holds most events; "Lymphocytes/CD4+" and "Big/CD4+" end in the same name.
        big = wstree::AddPopulation(root, root, "Big",
                                    wstree::ShapeGate(gates, "FSC-H", "SSC-H", {{0, 0}, {0, 1023}, {1023, 1023}, {1023, 0}}, false));
        lymphocytes = wstree::AddPopulation(
            root, root, "Lymphocytes",
            wstree::ShapeGate(gates, "FSC-H", "SSC-H", {{20, 30}, {40, 200}, {150, 220}, {180, 60}}, true));
        lymphCD4 = wstree::AddPopulation(root, lymphocytes, "CD4+",
                                         wstree::ShapeGate(gates, "FSC-H", "SSC-H", {{0, 0}, {0, 100}, {100, 100}, {100, 0}}, false));
        bigCD4 = wstree::AddPopulation(root, big, "CD4+",
                                       wstree::ShapeGate(gates, "FSC-H", "SSC-H", {{100, 100}, {100, 400}, {400, 400}, {400, 100}}, false));
        ASSERT_TRUE(big->ComputePopulationGates());
        ASSERT_GT(big->Count(true), 1000);
        for (FPopulationNode* p : {lymphocytes, lymphCD4, bigCD4}) {
            ASSERT_TRUE(p->ComputePopulationGates());
            ASSERT_GT(p->Count(true), 100);
        }

        dialog = std::make_unique<FStDialogEditor>(ktSNEWindow, LCommander::GetTopCommander());
        LWindow* w = dialog->GetDialog();
        run.dialog = dialog.get();
        run.node = big;
        run.sample = sample;
        run.count = big->Count(true);
        run.ui.graphMenu = dynamic_cast<SPopupMenu*>(w->FindPaneByID('GTyp'));
        run.ui.overlayMenu = dynamic_cast<SPopupMenu*>(w->FindPaneByID('Over'));
        run.ui.picture = dynamic_cast<SPicture*>(w->FindPaneByID('Disp'));
        run.ui.legend = dynamic_cast<SPicture*>(w->FindPaneByID('Lege'));
        run.ui.parmsMenu = dynamic_cast<SPopupMenu*>(w->FindPaneByID('Parm'));
        ASSERT_NE(run.ui.graphMenu, nullptr);
        ASSERT_NE(run.ui.overlayMenu, nullptr);
        ASSERT_NE(run.ui.picture, nullptr);
        ASSERT_NE(run.ui.legend, nullptr);
        run.ui.picture->CalcLocalFrameRect(run.dispFrame);
        run.ui.legend->CalcLocalFrameRect(run.legendFrame);
        MakeEmbedding();
    }
    void TearDown() override
    {
        tSNEDiscardMovie(run);
        tSNEDiscardBatch(run);
        dialog.reset();
        RealFilesWorkspaceTest::TearDown();
    }
    // Two t-SNE parameters standing for an embedding: the scatter channels,
    // 0 outside the run's population.
    void MakeEmbedding()
    {
        GParameter* fsc = sample->FindParmByName(SString("FSC-H"), false);
        GParameter* ssc = sample->FindParmByName(SString("SSC-H"), false);
        ASSERT_NE(fsc, nullptr);
        ASSERT_NE(ssc, nullptr);
        for (SInt32 k = 1; k <= 2; ++k) {
            SString name("tSNE P ");
            name.Append(k).Append("/2");
            auto* p = new GParameter(name, SString(), sample);
            p->SetKind(kParmTSNE);
            p->SetDataLength(8);
            p->SetDataRange(256);
            p->SetGain(1.0f);
            sample->AddParameter(p, true);
            p->CreateDataArray(-1);
            for (SInt32 e = 0; e < sample->GetNRows(); ++e) p->SetByte(e, UInt8(std::max<UInt8>(1, (k == 1 ? fsc : ssc)->GetByte(e))));
            run.outParms[k - 1] = p;
            run.outNames[k - 1]->Assign(name);
        }
    }
    // Chooses the overlay item showing path, as the person would.
    void ChooseOverlay(const char* path)
    {
        const SInt32 item = SInt32(run.ui.overlayMenu->Find(SString(path)));
        ASSERT_GT(item, 1) << path;
        run.ui.overlayMenu->SetValue(item);
        tSNEGraphTypeAndOverlays(run);
    }
    bool Marked(const char* path)
    {
        const SInt32 item = SInt32(run.ui.overlayMenu->Find(SString(path)));
        return run.ui.overlayMenu->GetMenuUtility()->IsItemChecked(item);
    }

    FSample* sample = nullptr;
    FPopulationNode* big = nullptr;
    FPopulationNode* lymphocytes = nullptr;
    FPopulationNode* bigCD4 = nullptr;
    FPopulationNode* lymphCD4 = nullptr;
    std::unique_ptr<FStDialogEditor> dialog;
    tSNERun run;
};

}  // namespace

TEST_F(tSNEDisplayWindowTest, OverlaysLegendAndRedrawWithMovieFrames)
{
    run.graphType = ktSNESmoothedPseudo;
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
    EXPECT_TRUE(run.ui.graphMenu->GetMenuUtility()->IsItemEnabled(ktSNESmoothedPseudo));
    ChooseOverlay("Lymphocytes");
    EXPECT_TRUE(Marked("Lymphocytes"));
    EXPECT_EQ(run.graphType, ktSNELargeDots);
    EXPECT_EQ(run.ui.graphMenu->GetValue(), ktSNELargeDots);
    ChooseOverlay("Lymphocytes/CD4+");
    ChooseOverlay("Big/CD4+");
    EXPECT_EQ(run.ui.overlayMenu->GetValue(), 1);
    EXPECT_TRUE(run.legendDirty);
    EXPECT_TRUE(run.redraw);
    for (SInt16 item = ktSNESmallPseudo; item <= ktSNESmoothedPseudo; ++item)
        EXPECT_FALSE(run.ui.graphMenu->GetMenuUtility()->IsItemEnabled(item)) << item;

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
    run.settings.makeMovie = true;
    run.settings.annoMovie = true;
    run.settings.fullLegend = true;
    tSNERedraw(run);
    EXPECT_FALSE(run.redraw);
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
    EXPECT_EQ(run.movieFrame.bottom - run.movieFrame.top, 257 + 4 * (traits.size + 4) + 4 * traits.size + 4);

    // An overlay whose population went away draws nothing and stops nothing.
    run.overlayPaths.InsertItemAt(run.overlayPaths.GetCount(), SString("Gone/Away"));
    run.redraw = true;
    run.counter = 50;
    tSNERedraw(run);
    EXPECT_EQ(run.movie->GetCount(), 2);
    run.overlayPaths.Delete(run.overlayPaths.GetCount() - 1);

    LWindow* window = dialog->GetDialog();
    window->Show();
    window->UpdatePort();
    EXPECT_TRUE(window->WriteImagePNG((ScreenshotDir() / "tsne-window-overlays.png").string().c_str()));

    // Save Movie asks for the file, writes it and drops the movie.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tsne-movie-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "run.mov").string();
    TheFileDialogDouble().answerPaths.Push(file);
    tSNESaveMovie(run);
    EXPECT_EQ(run.movie, nullptr);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_GT(std::filesystem::file_size(file), 1000u);
    std::filesystem::remove_all(folder);
}

TEST_F(tSNEDisplayWindowTest, BatchMoviesStayInTheirFolderAndReplaceOnlyWhenAllowed)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tsne-batch-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    FSSpec folderSpec{};
    ASSERT_EQ(FSPathMakeFSSpec(folder.string(), &folderSpec), noErr);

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
    std::ofstream(existing.string()) << "keep me";
    TheNotificationDouble().confirmAnswers.Push('Canc');
    EXPECT_FALSE(tSNESaveBatchMovie(frames(), SString("a"), folderSpec));
    EXPECT_EQ(std::filesystem::file_size(existing), 7u);
    TheNotificationDouble().confirmAnswers.Push('Conf');
    EXPECT_TRUE(tSNESaveBatchMovie(frames(), SString("a"), folderSpec));
    EXPECT_GT(std::filesystem::file_size(existing), 1000u);
    std::filesystem::remove_all(folder);
}
