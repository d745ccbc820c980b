// The compensation wizard used by hand in the real program: the five
// single-stain controls added to a workspace, the wizard opened from the
// Compensation menu, each control's fluorochrome chosen on its pop-up, the
// matrix shown compared with the reference spillover of these controls; and
// a wizard closed without saving, which keeps the gates it made in the
// controls' trees but no matrix.
#include "Tests/EndToEnd/EndToEndSupport.h"

#include "Platform/PowerPlant/PPQt.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Sample/FSample.h"
#include "Source/Data/Sample/FSampleMgr.h"
#include "Source/UI/Platforms/Compensation/CompWizList.h"
#include "Source/UI/Workspace/TwistWidgets/FSampleTwistWidget.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/Analysis/Workspace/Nodes/FSampleNode.h"
#include "Tests/Support/ServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWindow>
#include <QtTest/QTest>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace e2e;

// Columns of the wizard's control table, as the window shows them.
constexpr SInt32 kColSample = 1, kColColour = 2, kColPositive = 4, kColNegative = 5;

// How far a spillover shown in percent may lie from the reference.
constexpr double kTolerancePoints = 2.0;

std::vector<std::string> SplitText(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + 1)
        parts.push_back(text.substr(from, at - from));
    if (from < text.size()) parts.push_back(text.substr(from));
    return parts;
}

// The controls in file order.
const std::vector<std::string> kControlFiles = {"060909.001", "060909.002", "060909.003", "060909.004",
                                                "060909.005"};

// The reference: which file carries which stain ("unstained" for none) and
// the spillover, row = stain, column = channel, both in channel order.
struct SpilloverReference {
    std::map<std::string, std::string> stainOfFile;
    std::vector<std::string> channels;
    std::vector<std::vector<double>> spillover;
};

bool ReadReference(SpilloverReference& ref)
{
    QFile file(QString::fromStdString(RealDataDir() + "/fcs/reference/compensation_spillover.json"));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject controls = root.value("controls").toObject();
    for (auto it = controls.begin(); it != controls.end(); ++it)
        ref.stainOfFile[it.value().toString().toStdString()] = it.key().toStdString();
    for (const QJsonValue& c : root.value("channels").toArray()) ref.channels.push_back(c.toString().toStdString());
    for (const QJsonValue& row : root.value("spillover_rows_stain_cols_channel").toArray()) {
        ref.spillover.emplace_back();
        for (const QJsonValue& v : row.toArray()) ref.spillover.back().push_back(v.toDouble());
    }
    return ref.channels.size() == 4 && ref.spillover.size() == 4 && ref.stainOfFile.size() == 5;
}

std::string CellOf(const SStringTableByRow* table, SInt32 row, SInt32 col)
{
    const SString* s = table != nullptr ? table->GetCell(row, col) : nullptr;
    return s == nullptr ? std::string() : Str(*s);
}

// A click with a modifier held (Shift: the rows between are chosen too).
void ClickWith(Point inAt, Qt::KeyboardModifiers inModifiers)
{
    const QPoint global(inAt.h, inAt.v);
    QWindow* w = QGuiApplication::topLevelAt(global);
    if (w == nullptr) return;
    QTest::mouseClick(w, Qt::LeftButton, inModifiers, w->mapFromGlobal(global));
}

// Every population path below each sample, by sample name.
std::map<std::string, std::vector<std::string>> PopulationsOf(FWorkspace* ws)
{
    std::map<std::string, std::vector<std::string>> out;
    FSampleMgr* manager = ws->GetSampleMgr();
    for (SInt32 i = 1; manager != nullptr && i <= manager->SampleCount(); ++i) {
        FSample* sample = manager->GetSample(i);
        FSampleNode* node = sample != nullptr ? sample->GetNode() : nullptr;
        if (node == nullptr) continue;
        SString name;
        node->GetName(name);
        SStringArray paths;
        node->GetAllPaths(paths, true, false);
        std::vector<std::string>& list = out[Str(name)];
        for (SInt32 p = 0; p < paths.GetCount(); ++p)
            if (!paths[p]->IsEmpty()) list.push_back(Str(*paths[p]));
    }
    return out;
}

class CompWizardTest : public EndToEndTest {
protected:
    // The five controls added through the file dialog, all five selected
    // with clicks on their rows, the wizard opened from the Compensation
    // menu; its window, or null.
    LWindow* OpenWizardOnControls(FWorkspace*& ws)
    {
        std::vector<std::string> files;
        for (const std::string& f : kControlFiles) files.push_back("compensation/" + f);
        ws = NewWorkspaceWithSamples(files);
        if (ws == nullptr) return nullptr;
        // File name to sample name, as the outline shows it.
        FSampleMgr* manager = ws->GetSampleMgr();
        for (SInt32 i = 1; manager != nullptr && i <= manager->SampleCount(); ++i) {
            FSample* sample = manager->GetSample(i);
            SString path, name;
            sample->GetFileName(path);
            if (sample->GetNode() != nullptr) sample->GetNode()->GetName(name);
            mSampleOfFile[std::filesystem::path(Str(path)).filename().string()] = Str(name);
        }
        EXPECT_EQ(mSampleOfFile.size(), kControlFiles.size());
        return OpenWizard(ws);
    }

    // The controls selected with clicks on their rows, the wizard opened
    // from the Compensation menu; its window, or null.
    LWindow* OpenWizard(FWorkspace* ws)
    {
        TwistWidget* pane = ws->GetSampleWidget();
        const std::vector<std::string> rows = SampleRows(ws);
        SInt32 top = -1, bottom = -1;
        for (const std::string& f : kControlFiles) {
            const SInt32 row = RowNamed(rows, mSampleOfFile[f]);
            EXPECT_GE(row, 0) << f << " is not among the samples";
            if (row < 0) return nullptr;
            top = top < 0 ? row : std::min(top, row);
            bottom = std::max(bottom, row);
        }
        // The samples are the only rows: a click on the first and one with
        // Shift on the last take them all.
        EXPECT_EQ(bottom - top + 1, SInt32(kControlFiles.size()));
        Hand(ClickSteps(RowPoint(pane, top, 130)));
        RunFor(60);
        ClickWith(RowPoint(pane, bottom, 130), Qt::ShiftModifier);
        RunFor(60);
        if (!ChooseMenu(ws->GetWindow(), "Compensation", "Compensation Wizard…")) return nullptr;
        LWindow* wizard = nullptr;
        RunUntil([&wizard]() { return (wizard = WindowTitled("Compensation Wizard")) != nullptr; }, 20000);
        if (wizard == nullptr) return nullptr;
        // The wizard gates its controls as it opens.
        RunFor(500);
        return wizard;
    }

    // The wizard's Close button, and Close on the question whether to
    // close without saving; false when the window stayed. inAsked tells
    // whether the question came.
    bool CloseWizard(LWindow* wizard, bool* inAsked = nullptr)
    {
        auto asked = std::make_shared<bool>(false);
        Whenever([asked]() {
            LWindow* question = FrontModalWindow();
            if (question == nullptr) return false;
            *asked = true;
            return ClickButtonTitled(question, "Close");
        }, 10000);
        // The Close button lies in the Matrix section; with the section
        // folded away, File > Close.
        LPane* button = wizard->FindPaneByID('Canc');
        if (button != nullptr && button->IsVisible()) {
            if (!Click(button)) return false;
        } else if (!ChooseMenu(wizard, "File", "Close")) {
            return false;
        }
        RunUntil([]() { return WindowTitled("Compensation Wizard") == nullptr; }, 8000);
        RunFor(500);
        if (inAsked != nullptr) *inAsked = *asked;
        return WindowTitled("Compensation Wizard") == nullptr;
    }

    // The control table's row of a sample; -1 when none.
    static SInt32 RowOfSample(CompWizList* list, const std::string& name)
    {
        for (SInt32 r = 1; r < list->GetNRows(); ++r)
            if (CellOf(list, r, kColSample) == name) return r;
        return -1;
    }

    // A click on a cell of the control table, then the item of the pop-up
    // that opens; false when the item never came.
    bool ChooseInCell(CompWizList* list, SInt32 row, SInt32 col, const std::string& item)
    {
        auto chosen = std::make_shared<bool>(false);
        Whenever([item, chosen]() { return *chosen = ChoosePopupItem(item); }, 8000);
        const Rect cell = list->GetCellRect(row, col);
        Hand(ClickSteps(PanePoint(list, static_cast<SInt16>(cell.left + 20),
                                  static_cast<SInt16>((cell.top + cell.bottom) / 2))));
        RunUntil([chosen]() { return *chosen; }, 8000);
        RunFor(300);
        return *chosen;
    }

    // Each control's colour chosen on its pop-up: every stained control
    // gets its populations, the Matrix section opens with the matrix, which
    // is the reference spillover within the tolerance, and Create Matrix
    // stores what the table shows.
    void ChooseColoursAndCheckTheMatrix(FWorkspace* ws, LWindow* wizard, SpilloverReference& ref)
    {
        auto* list = dynamic_cast<CompWizList*>(wizard->FindPaneByID('CTab'));
        auto* matrix = dynamic_cast<RowTableView*>(wizard->FindPaneByID('MTab'));
        ASSERT_NE(list, nullptr);
        ASSERT_NE(matrix, nullptr);
        ASSERT_EQ(list->GetNRows(), 6) << "a header and a row per control";

        for (const std::string& f : kControlFiles) {
            const std::string stain = ref.stainOfFile[f];
            const std::string sample = mSampleOfFile[f];
            SCOPED_TRACE(f + " (" + sample + ") " + stain);
            const SInt32 row = RowOfSample(list, sample);
            ASSERT_GE(row, 1);
            EXPECT_TRUE(ChooseInCell(list, row, kColColour, stain == "unstained" ? "Unstained" : stain));
        }
        std::string unstainedNegative;
        for (const std::string& f : kControlFiles) {
            const std::string stain = ref.stainOfFile[f];
            const SInt32 row = RowOfSample(list, mSampleOfFile[f]);
            SCOPED_TRACE(f + " " + stain);
            ASSERT_GE(row, 1);
            EXPECT_EQ(CellOf(list, row, kColColour), stain == "unstained" ? "Unstained" : stain);
            if (stain == "unstained") {
                EXPECT_EQ(CellOf(list, row, kColPositive), "");
                EXPECT_NE(CellOf(list, row, kColNegative), "") << "the unstained control has no negative";
                unstainedNegative = "*" + mSampleOfFile[f] + " : " + CellOf(list, row, kColNegative);
            } else {
                EXPECT_NE(CellOf(list, row, kColPositive), "") << "no positive population";
            }
        }
        // The reference subtracts the unstained control from every stained one:
        // a control whose own dim events the wizard split off as its negative
        // gets the unstained control's negative from its pop-up instead.
        for (const std::string& f : kControlFiles) {
            const SInt32 row = RowOfSample(list, mSampleOfFile[f]);
            if (ref.stainOfFile[f] == "unstained" || CellOf(list, row, kColNegative).empty()) continue;
            SCOPED_TRACE(f);
            EXPECT_TRUE(ChooseInCell(list, row, kColNegative, unstainedNegative));
            EXPECT_EQ(CellOf(list, row, kColNegative), unstainedNegative);
        }
        Shot(wizard, "compwizard-chosen");

        // The Matrix section opened with its disclosure.
        LPane* disclosure = wizard->FindPaneByID('Matr');
        LPane* section = wizard->FindPaneByID('Vuw2');
        ASSERT_NE(disclosure, nullptr);
        ASSERT_NE(section, nullptr);
        if (!section->IsVisible()) Click(disclosure);
        RunUntil([section, matrix]() { return section->IsVisible() && matrix->GetNRows() == 5; }, 5000);
        Shot(wizard, "compwizard-matrix");
        ASSERT_TRUE(section->IsVisible()) << "the Matrix section did not open";
        ASSERT_EQ(matrix->GetNRows(), 5) << "no matrix shown";
        std::map<std::string, std::map<std::string, double>> shownValues;
        EXPECT_EQ(CellOf(matrix, 0, 0), "Comp");
        for (SInt32 i = 0; i < 4; ++i) {
            const std::string stain = CellOf(matrix, i + 1, 0);
            const auto r = std::find(ref.channels.begin(), ref.channels.end(), stain);
            ASSERT_NE(r, ref.channels.end()) << stain;
            for (SInt32 j = 0; j < 4; ++j) {
                const std::string channel = CellOf(matrix, 0, j + 1);
                const auto c = std::find(ref.channels.begin(), ref.channels.end(), channel);
                ASSERT_NE(c, ref.channels.end()) << channel;
                const double want = 100.0 * ref.spillover[size_t(r - ref.channels.begin())][size_t(c - ref.channels.begin())];
                const std::string shown = CellOf(matrix, i + 1, j + 1);
                const double value = std::atof(shown.c_str());
                if (i == j)
                    EXPECT_EQ(shown, "100");
                else
                    EXPECT_NEAR(value, want, kTolerancePoints) << stain << " into " << channel << ": " << shown;
                shownValues[stain][channel] = value;
            }
        }

        // Create Matrix stores what the table shows, under the name asked for.
        Whenever([]() {
            LWindow* dialog = FrontModalWindow();
            return dialog != nullptr && ClickButtonTitled(dialog, "OK");
        }, 10000);
        FCalcDimMgr* matrices = ws->GetCalcDimMgr();
        const SInt32 before = matrices->GetCount();
        ASSERT_TRUE(Click(wizard->FindPaneByID('Cre8')));
        RunUntil([matrices, before]() { return matrices->GetCount() > before; }, 8000);
        ASSERT_EQ(matrices->GetCount(), before + 1) << "Create Matrix stored nothing";
        SString text;
        ASSERT_TRUE(matrices->GetText(matrices->FindByName(SString("Comp Matrix")), text));
        // Name, prefix and suffix, the channels, then one row per stain.
        std::vector<std::vector<std::string>> lines;
        for (const std::string& line : SplitText(Str(text), '\r')) lines.push_back(SplitText(line, '\t'));
        ASSERT_EQ(lines.size(), 7u) << Str(text);
        EXPECT_EQ(lines[0], std::vector<std::string>{"Comp Matrix"});
        const std::vector<std::string>& channels = lines[2];
        ASSERT_EQ(channels.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            ASSERT_EQ(lines[3 + i].size(), 4u);
            for (size_t j = 0; j < 4; ++j) {
                const double stored = std::atof(lines[3 + i][j].c_str());
                // The table shows three significant figures.
                const double shown = shownValues[channels[i]][channels[j]];
                EXPECT_NEAR(100.0 * stored, shown, 0.006 * shown + 1e-6)
                    << channels[i] << " into " << channels[j];
            }
        }
    }

    std::map<std::string, std::string> mSampleOfFile;
};

// Each control's colour chosen by hand: every stained control gets its
// positive and negative populations, the Matrix section opens with the
// matrix, and the matrix (shown in percent) is the reference spillover of
// these controls. The wizard's medians come from gated populations (scatter
// and peak gates) where the reference takes every event, so the values
// agree to within two points of percent; Create Matrix stores them.
TEST_F(CompWizardTest, ColoursChosenByHandGiveTheReferenceMatrix)
{
    SpilloverReference ref;
    if (!ReadReference(ref) || !std::filesystem::exists(FCSPath("compensation/060909.001")))
        QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/compensation and its reference");
    FWorkspace* ws = nullptr;
    LWindow* wizard = OpenWizardOnControls(ws);
    ASSERT_NE(wizard, nullptr) << "no wizard window";
    ChooseColoursAndCheckTheMatrix(ws, wizard, ref);
}

// Closing a wizard that has gated its controls, without saving, leaves the
// workspace's populations as they were before it opened.
TEST_F(CompWizardTest, ClosingWithoutSavingKeepsTheControlsGatesButNoMatrix)
{
    if (!std::filesystem::exists(FCSPath("compensation/060909.001")))
        QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/compensation");
    FWorkspace* ws = nullptr;
    LWindow* wizard = OpenWizardOnControls(ws);
    ASSERT_NE(wizard, nullptr) << "no wizard window";
    // Before: nothing below the samples (the controls were just added).
    std::map<std::string, std::vector<std::string>> before;
    for (const auto& [file, sample] : mSampleOfFile) before[sample] = {};
    // Scatter and cleanup gates on (an earlier wizard may have left them off).
    for (PaneIDT box : {PaneIDT('Scat'), PaneIDT('Clen')}) {
        LPane* pane = wizard->FindPaneByID(box);
        ASSERT_NE(pane, nullptr);
        if (pane->GetValue() == 0) Click(pane);
        EXPECT_NE(pane->GetValue(), 0);
    }
    auto* list = dynamic_cast<CompWizList*>(wizard->FindPaneByID('CTab'));
    ASSERT_NE(list, nullptr);
    // The wizard gated: some control has a positive or negative population.
    bool gated = false;
    for (SInt32 r = 1; r < list->GetNRows(); ++r)
        gated = gated || !CellOf(list, r, kColPositive).empty() || !CellOf(list, r, kColNegative).empty();
    EXPECT_TRUE(gated) << "the wizard made no gates";
    const auto gates = PopulationsOf(ws);
    EXPECT_NE(gates, before);

    bool asked = false;
    EXPECT_TRUE(CloseWizard(wizard, &asked)) << "the wizard stayed open";
    EXPECT_TRUE(asked) << "closing a changed wizard did not ask";
    // The gates belong to the controls' trees and stay; only the matrix
    // that was never made is given up.
    EXPECT_EQ(PopulationsOf(ws), gates);
    EXPECT_EQ(ws->GetCalcDimMgr()->GetCount(), 0) << "a matrix was kept";
}

// With its scatter and cleanup gates turned off the wizard opens on bare
// controls: each colour then chosen by hand makes that control's gates, for
// every control and not only the last one chosen, and the matrix is again
// the reference.
TEST_F(CompWizardTest, WithoutAutomaticGatesEachColourChosenGatesItsControl)
{
    SpilloverReference ref;
    if (!ReadReference(ref) || !std::filesystem::exists(FCSPath("compensation/060909.001")))
        QY_FAIL_OR_SKIP_MISSING("Tests/Data/fcs/compensation and its reference");
    FWorkspace* ws = nullptr;
    LWindow* wizard = OpenWizardOnControls(ws);
    ASSERT_NE(wizard, nullptr) << "no wizard window";
    for (PaneIDT box : {PaneIDT('Scat'), PaneIDT('Clen')}) {
        LPane* pane = wizard->FindPaneByID(box);
        ASSERT_NE(pane, nullptr);
        if (pane->GetValue() != 0) Click(pane);
        EXPECT_EQ(pane->GetValue(), 0);
    }
    ASSERT_TRUE(CloseWizard(wizard));

    // The gates made while the boxes were on stay with that workspace's
    // controls; the same controls in a new workspace are bare, and the
    // wizard opens on them with the boxes as they were left.
    wizard = OpenWizardOnControls(ws);
    ASSERT_NE(wizard, nullptr) << "the wizard did not open again";
    EXPECT_EQ(wizard->FindPaneByID('Scat')->GetValue(), 0) << "the scatter gates came back on";
    for (const auto& [sample, paths] : PopulationsOf(ws)) EXPECT_TRUE(paths.empty()) << sample;
    ChooseColoursAndCheckTheMatrix(ws, wizard, ref);
}

}  // namespace
