// A workspace with several gated populations, saved as XML through the
// program, then damaged on disk in the gate of each population: opened again
// through File > Open…, the person is told about every population, however
// long the list runs, in a dialog that fits the screen and scrolls.
#include "Tests/EndToEnd/EndToEndSupport.h"
#include "Platform/PowerPlant/LTextEditView.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/UI/GraphWindow/GraphingPanes/GGraphWindow.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Tests/Support/TestHelpers.h"

#include <QGuiApplication>
#include <QScreen>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace e2e;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// What a notice showed: its whole text, whether it came in the scrolling
// text, the window's place on the screen and whether its text scrolls.
struct ShownNotice {
    std::string text;
    bool longForm = false;
    Rect bounds = {0, 0, 0, 0};
    bool scrolls = false;
    std::string picture;
};

class LongReadNoticeScenarioTest : public EndToEndTest {
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        // Notices are read, pictured and closed with OK as they come, each once.
        auto told = mNotices;
        auto last = mLastNotice;
        auto seen = std::make_shared<LWindow*>(nullptr);
        const std::string out = OutDir();
        Whenever([told, last, seen, out]() {
            LWindow* notice = FrontModalWindow();
            if (notice == nullptr || notice == *last) return false;
            // A question to save on closing is answered by CloseWorkspace.
            if (notice->FindPaneByID('DSav') != nullptr) return false;
            // Read once the dialog has been laid out on the screen.
            if (notice != *seen) {
                *seen = notice;
                return false;
            }
            ShownNotice shown;
            shown.text = NoticeText(notice);
            if (shown.text.empty()) return false;
            if (auto* view = dynamic_cast<LTextEditView*>(notice->FindPaneByID('TMsg'))) {
                shown.longForm = true;
                shown.scrolls = view->ScrollTextBy(40) > 0;
                view->ScrollTextBy(-100000);
            }
            notice->GetGlobalBounds(shown.bounds);
            shown.picture = out + "/notice-" + std::to_string(told->size()) + ".png";
            notice->Refresh();
            notice->UpdatePort();
            notice->WriteImagePNG(shown.picture.c_str());
            const auto shots = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "screenshots";
            std::filesystem::create_directories(shots);
            std::filesystem::copy_file(shown.picture, shots / ("e2e-long-read-" + std::to_string(told->size()) + ".png"),
                                       std::filesystem::copy_options::overwrite_existing);
            told->push_back(shown);
            *last = notice;
            ClickButtonTitled(notice, "OK");
            return false;
        }, 180000);
    }

    // File > Open… on the file; the workspace that opened, or null.
    FWorkspace* OpenThroughMenu(const std::string& inPath)
    {
        const size_t before = mApp->GetWorkspaceList().size();
        AnswerFileDialogAfterNotices(inPath);
        if (!ChooseMenu(nullptr, "File", "Open…")) return nullptr;
        RunUntil([this, before]() { return mApp->GetWorkspaceList().size() > before || !mNotices->empty(); }, 15000);
        RunFor(1000);
        return mApp->GetWorkspaceList().size() > before ? mApp->GetWorkspaceList().back() : nullptr;
    }

    std::shared_ptr<std::vector<ShownNotice>> mNotices = std::make_shared<std::vector<ShownNotice>>();
    std::shared_ptr<LWindow*> mLastNotice = std::make_shared<LWindow*>(nullptr);
};

TEST_F(LongReadNoticeScenarioTest, EveryDamagedPopulationIsNamedInANoticeThatFitsTheScreen)
{
    if (!std::filesystem::exists(FCSPath("Data001.fcs"))) QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs");
    // A dozen sibling gates on FSC-H and SSC-H, named as a scientist names
    // them: more lines than the dialog's text shows at once.
    const std::vector<std::string> names = {
        "Lymphocytes small round", "Monocytes large granular", "Granulocytes side scatter high",
        "Debris below threshold", "Doublets forward scatter wide", "Blasts dim intermediate",
        "Platelets tiny", "Eosinophils bright", "Basophils faint", "Plasma cells large",
        "Apoptotic shrunken", "Aggregates top corner"};
    FWorkspace* ws = NewWorkspaceWithSamples({"Data001.fcs"});
    ASSERT_NE(ws, nullptr);
    GGraphWindow* graph = OpenGraphOfRow(ws, RowNamed(SampleRows(ws), "Data.001"));
    ASSERT_NE(graph, nullptr) << "a double click on the sample opened no graph window";
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string low = std::to_string(60 + 70 * i), up = std::to_string(210 + 70 * i);
        ASSERT_TRUE(TypeGateLimits(graph, low, up, low, up, names[i])) << names[i];
        RunFor(500);
    }
    ASSERT_TRUE(ChooseMenu(graph, "File", "Close"));
    RunUntil([]() { return dynamic_cast<GGraphWindow*>(LWindow::FrontWindow()) == nullptr; }, 3000);
    ClickTriangle(ws->GetSampleWidget(), RowNamed(SampleRows(ws), "Data.001"));
    for (const std::string& name : names)
        ASSERT_TRUE(RunUntil([ws, &name]() { return RowNamed(SampleRows(ws), name) >= 0; }, 3000)) << name;

    const std::string path = OutDir() + "/Gated.xml";
    ASSERT_TRUE(ChooseWithFile(ws->GetWindow(), "File", "Save As XML", path));
    ASSERT_TRUE(RunUntil([&path]() { return std::filesystem::exists(path); }, 10000)) << "nothing written";
    RunFor(300);
    ASSERT_TRUE(CloseWorkspace(ws));
    // Saving as XML tells only of the form's future.
    for (const ShownNotice& n : *mNotices) EXPECT_NE(n.text.find("XML format"), std::string::npos) << n.text;
    mNotices->clear();

    // A failing disk turns one letter of the gate's X parameter of every
    // population: the gates name a parameter the sample does not have.
    std::string damaged = ReadAll(path);
    size_t changed = 0;
    const std::string axis = "xAxisName=\"FSC-H\"";
    for (size_t at = damaged.find(axis); at != std::string::npos; at = damaged.find(axis, at + axis.size())) {
        damaged[at + axis.size() - 5] = 'X';   // FSC-H becomes FXC-H
        ++changed;
    }
    ASSERT_GE(changed, names.size()) << "the gates' parameters were not found in the saved file";
    WriteAll(path, damaged);

    FWorkspace* opened = OpenThroughMenu(path);
    ASSERT_EQ(mNotices->size(), 1u);
    const ShownNotice& notice = mNotices->front();
    EXPECT_NE(notice.text.find("Gated.xml"), std::string::npos) << notice.text;
    for (const std::string& name : names) EXPECT_NE(notice.text.find(name), std::string::npos) << name << " not named in:\n" << notice.text;
    EXPECT_TRUE(notice.longForm) << "a list this long would be cut in the message field";
    EXPECT_GT(notice.text.size(), 255u);
    // The dialog lies on the screen whole and its text scrolls.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_GE(notice.bounds.left, screen.left());
    EXPECT_GE(notice.bounds.top, screen.top());
    EXPECT_LE(notice.bounds.right, screen.right() + 1);
    EXPECT_LE(notice.bounds.bottom, screen.bottom() + 1);
    EXPECT_TRUE(notice.scrolls) << "the whole list should not fit the text without scrolling";
    EXPECT_TRUE(std::filesystem::exists(notice.picture));
    if (opened != nullptr) {
        EXPECT_TRUE(CloseWorkspace(opened));
    }
}

}  // namespace
