// The compensation matrix editor driven as the person drives it: values
// typed into the table go into the workspace's matrix at once, cells left
// alone keep their full precision, restoring, stepping, spectral edit
// factors, saving over a file, new matrices, and the workspace's command.
#include "Source/UI/Platforms/Compensation/DeCompensator.h"

#include "Platform/PowerPlant/LControl.h"
#include "Platform/PowerPlant/LEditField.h"
#include "Platform/PowerPlant/LWindow.h"
#include "Platform/PowerPlant/StDialogHandler.h"
#include "SClass/FunctionLibraries/ColorConstants.h"
#include "SClass/MemoryMgmt/SMemoryManager.h"
#include "SClass/MenuRelated/SPopupMenu.h"
#include "SClass/PanesAndViews/RowTableView.h"
#include "SClass/TextClasses/SSmartEditField.h"
#include "Source/Data/Platforms/Compensation/Compensation.h"
#include "Source/Data/Sample/FCalcDimMgr.h"
#include "Source/Data/Tasks/TaskManager.h"
#include "Source/UI/Platforms/Compensation/UScriptEditorWindows.h"
#include "Platform/Toolbox/Files.h"
#include "Source/Documents/Workspace/FWorkspace.h"
#include "Source/UI/Workspace/WorkspaceWindow/UWorkspaceCompCommands.h"
#include "Tests/Source/Workspace/WorkspaceSampleBuilders.h"
#include "Tests/Support/QtWindowsTest.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string MxEdStr(const SString& s) { return std::string(s.Data(), size_t(s.Length())); }

// The values of a matrix text, column by column.
std::vector<double> MxEdValues(const std::string& text)
{
    // The parser works on an SString, so the text is copied into one first. It reports through
    // reference arguments, and a block it does not fill stays null.
    SString t(text.c_str());
    SStringArray rows, cols;
    double *values = nullptr, *original = nullptr, *weights = nullptr, *origin = nullptr, *factors = nullptr;
    SInt32 nRows = 0, nCols = 0;
    SString name;
    Compensation::GetCompensationItems(t, rows, cols, values, nRows, nCols, name, original, weights, origin,
                                       factors);
    std::vector<double> out;
    // An unparsed text gives an empty vector, which callers can tell by its size. Otherwise the
    // element for row r and column c, both from 0, is at r + c * nRows: in kSquare the 0.2 in row
    // 1, column 2 is at 1 + 2 * 3 = 7.
    if (values != nullptr) out.assign(values, values + size_t(nRows) * size_t(nCols));
    // The blocks belong to the caller, so all five are released here although only the values are
    // used; the copy in out is made before that.
    for (double* block : {values, original, weights, origin, factors})
        if (block != nullptr) SMemoryManager::MyDisposePtr(block);
    return out;
}

// Row 0 and column 0 of the table hold the headings, so matrix element (0, 0) is cell (1, 1). A
// cell the table does not have reads as an empty string, not as a crash.
std::string MxEdCell(EditRowTableView* t, SInt32 row, SInt32 column)
{
    const SString* cell = t->GetCell(row, column);
    return cell != nullptr ? MxEdStr(*cell) : std::string();
}

// A value typed into a cell and the cell left, as the person does it.
void MxEdType(LWindow& w, SInt32 row, SInt32 column, const char* text)
{
    auto* t = dynamic_cast<EditRowTableView*>(w.FindPaneByID('CTab'));
    // The order matters: the cell must be targeted before the edit field receives the text, and
    // the value counts as entered only when editing is finished.
    t->TargetCell(row, column);
    t->GetEditField()->SetDescriptor(SString(text));
    t->FinishEditing();
}

// True only when the table gives the cell a colour of its own and that colour is red. The green
// check keeps out colours such as white, which have just as much red in them.
bool MxEdRed(LWindow& w, SInt32 row, SInt32 column)
{
    auto* t = dynamic_cast<EditRowTableView*>(w.FindPaneByID('CTab'));
    RGBColor color{};
    return t->GetOverrideColor(row, column, color) >= 0 && color.red == kRed.red && color.green == 0;
}

// 0.123456789012 and 0.0004 are below what the table shows.
const char* const kSquare = "M\r<\t>\rFL1-H\tFL2-H\tFL3-H\r1\t0.123456789012\t0.0004\r0.02\t1\t0.2\r"
                            "0\t0.02\t1\r";
// A spectral matrix has a name starting with a star and need not be square: two rows, P1 and P2,
// over three columns, D1 to D3. The P names stand on a line of their own before the D names.
const char* const kSpectral = "*S\r<\t>\rP1\tP2\rD1\tD2\tD3\r1\t0.25\t0.125\r0.5\t1\t0.0625\r";

// Gives every test a fresh workspace holding one square and one spectral matrix. A test queues its
// answers with PrepareAnswer first and then starts the editor; each queued handler is one turn of
// the dialog, and the message it returns is what the editor acts on before the next handler runs.
class MatrixEditorTest : public AnsweredDialogsTest {
protected:
    void SetUp() override
    {
        AnsweredDialogsTest::SetUp();
        InstallServiceDoubles();
        // The doubles are reached through shared accessors, so what an earlier test left in them
        // is cleared; the saving test counts notices and would otherwise count old ones.
        TheNotificationDouble().Reset();
        TheClipboardDouble().Reset();
        TheFileDialogDouble().Reset();
        // This setting is static and outlives any one editor, so each test puts it to a known
        // value.
        DeCompensator::pImmediateRecalc = false;
        bool notified = false;
        // The order of adding is relied on: the square matrix is item 1 of the editor's matrix
        // menu, the spectral one item 2, and a matrix made later is read back as Stored(3).
        square = ws.GetCalcDimMgr()->Add(SString(kSquare), notified);
        spectral = ws.GetCalcDimMgr()->Add(SString(kSpectral), notified);
    }
    // Reads the workspace's own text rather than the window. Called inside a handler, it shows
    // whether an edit has arrived while the editor is still open.
    std::string Stored(SInt32 id)
    {
        SString text;
        ws.GetCalcDimMgr()->GetText(id, text);
        return MxEdStr(text);
    }
    // Opens the editor with no sample and returns when the dialog ends, so every answer must be
    // queued before this call.
    void Run()
    {
        DeCompensator editor(&ws, nullptr);
        editor.DoDialog();
    }

    FWorkspace ws;
    SInt32 square = 0, spectral = 0;
};

// Each typed value is judged against the unedited matrix and applied at
// once; what was not changed keeps every digit it had.
TEST_F(MatrixEditorTest, TypedValuesGoIntoTheWorkspaceAtOnce)
{
    // The red flag also stands for the restore button: a cell that counts as changed is red and
    // enables RMat, one that does not leaves both off.
    struct Case {
        SInt32 row, column;
        const char* typed;
        bool red;
        double stored;   // matrix (row - 1, column - 1) afterwards
        const char* shown;
    };
    // Cells are typed in percent and stored as fractions, so 12.5 becomes 0.125. The stored value
    // is what a typed one is compared with: cell (1, 3) holds 0.04, so 0.06 is 0.02 points away
    // and changes nothing, while 0.1 is 0.06 points away and is applied as 0.001.
    const Case cases[] = {
        {2, 3, "12.5", true, 0.125, "12.5"},
        {2, 1, "2.003", false, 0.02, "2.003"},      // 0.15 % off: the original stays
        {2, 1, "2.1", true, 0.021, "2.1"},
        {1, 3, "0.06", false, 0.0004, "0.06"},      // shown as 0, but 0.04 % as stored
        {1, 3, "0.1", true, 0.001, "0.1"},
        {3, 1, "0.04", false, 0, "0.04"},           // from 0: below 0.05 points is no change
        {3, 1, "0.06", true, 0.0006, "0.06"},
        {3, 2, "2000", false, 0.02, "2"},           // out of range: refused
        {3, 2, "-999", true, -9.99, "-999"},
    };
    // The handlers run later, inside Run, when this loop is over. Capturing k by reference still
    // works because k is itself a reference to an element of cases, which lives to the end of the
    // test; a loop variable held by value would be gone by then.
    for (const Case& k : cases) {
        StDialogHandler::PrepareAnswer([&](LWindow& w) {
            SCOPED_TRACE(std::string(k.typed));
            auto* t = dynamic_cast<EditRowTableView*>(w.FindPaneByID('CTab'));
            // Cell (1, 3) must show 0 at the start of every case, which also proves that the
            // previous case was fully restored.
            EXPECT_EQ(MxEdCell(t, 1, 3), "0");
            MxEdType(w, k.row, k.column, k.typed);
            EXPECT_EQ(MxEdCell(t, k.row, k.column), k.shown);
            EXPECT_EQ(MxEdRed(w, k.row, k.column), k.red);
            EXPECT_EQ(bool(w.FindPaneByID('RMat')->IsEnabled()), k.red);
            if (k.row == 2 && k.column == 3) {
                w.Refresh();
                w.UpdatePort();
                EXPECT_TRUE(
                    w.WriteImagePNG((ScreenshotDir() / "compensation-matrix-editor.png").string().c_str()));
            }
            const std::vector<double> v = MxEdValues(Stored(square));
            // An ASSERT cannot be used in a lambda that returns a value, so the size is expected
            // here and checked again before indexing.
            EXPECT_EQ(v.size(), 9u);
            if (v.size() == 9) {
                // Cells count from 1 and the vector from 0: cell (2, 3) is element 1 + 2 * 3 = 7.
                EXPECT_DOUBLE_EQ(v[size_t((k.row - 1) + (k.column - 1) * 3)], k.stored);
                // Compared exactly, not nearly: the table shows only 12.35 for this cell, so a
                // value read back from the display would fail here.
                EXPECT_EQ(v[0 + 1 * 3], 0.123456789012) << "untouched cells keep full precision";
                EXPECT_EQ(v[1 + 1 * 3], 1);
            }
            // Restoring puts the unedited matrix back, so the next case starts from the original
            // values and not from this edit.
            return MessageT('RMat');
        });
    }
    // Runs after the last case, whose -999 was applied and then restored, so the button must be
    // off again and the values equal to the starting ones.
    StDialogHandler::PrepareAnswer([&](LWindow& w) {
        EXPECT_FALSE(w.FindPaneByID('RMat')->IsEnabled());
        EXPECT_EQ(MxEdValues(Stored(square)), MxEdValues(kSquare)) << "restored";
        return MessageT('Done');
    });
    EXPECT_FALSE(ws.IsBlocked());
    Run();
    EXPECT_FALSE(ws.IsBlocked());
    // A value typed and restored leaves no "Original" behind.
    EXPECT_EQ(Stored(square).find("Original"), std::string::npos) << Stored(square);
}

// The step buttons and arrow keys move to the next multiple of the step.
TEST_F(MatrixEditorTest, SteppingMovesToTheNextMultiple)
{
    struct Step {
        double from, step, to;
    };
    // The sign of the step gives the direction. A value between multiples goes to the nearest one
    // that way, 7.3 by 5 to 10 and 2.5 by -1 to 2; a value already on a multiple moves a whole
    // step, 2 by 1 to 3. The tolerance allows for multiples of 0.1 that have no exact binary form.
    for (const Step& s : {Step{2.5, 1, 3}, Step{2.5, -1, 2}, Step{2, 1, 3}, Step{2, -1, 1}, Step{0, -1, -1},
                          Step{7.3, 5, 10}, Step{7.3, 0.1, 7.4}, Step{-2, 1, -1}, Step{-2.5, -1, -3}})
        EXPECT_NEAR(DeCompensator::SteppedValue(s.from, s.step), s.to, 1e-12) << s.from << " by " << s.step;
    struct Keys {
        UInt16 modifiers;
        double step;
    };
    // The modifiers do not combine by a fixed factor: Command turns 0.2 into 1 and Control's 1
    // into 2, and Option gives 0.1 alone but 5 with Control. Each combination is therefore checked
    // by itself.
    for (const Keys& k : {Keys{0, 0.2}, Keys{cmdKey, 1}, Keys{optionKey, 0.1}, Keys{UInt16(optionKey | cmdKey), 1},
                          Keys{controlKey, 1}, Keys{UInt16(controlKey | cmdKey), 2},
                          Keys{UInt16(controlKey | optionKey), 5}})
        EXPECT_EQ(DeCompensator::ArrowStep(k.modifiers), k.step) << k.modifiers;

    StDialogHandler::PrepareAnswer([&](LWindow& w) {
        auto* t = dynamic_cast<EditRowTableView*>(w.FindPaneByID('CTab'));
        // The cell is left open for editing, because the step and restore buttons act on the cell
        // being edited.
        t->TargetCell(2, 3);   // 20
        EXPECT_TRUE(w.FindPaneByID('RVal')->IsVisible());
        return MessageT('LgUp');
    });
    StDialogHandler::PrepareAnswer([&](LWindow&) {
        // The large step goes from 20 to the next multiple of 5, so 25 is shown and 0.25 stored.
        EXPECT_DOUBLE_EQ(MxEdValues(Stored(square))[1 + 2 * 3], 0.25);
        return MessageT('RVal');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& w) {
        // RVal restores this one cell, and exactly: the stored value is 0.2 itself. The open edit
        // field must follow it, as the next lines check.
        EXPECT_EQ(MxEdValues(Stored(square))[1 + 2 * 3], 0.2);
        auto* t = dynamic_cast<EditRowTableView*>(w.FindPaneByID('CTab'));
        SString text;
        t->GetCurrentEditValue(text);
        EXPECT_EQ(MxEdStr(text), "20");
        // An arrow key with Control steps by 1.
        EventRecord key{};
        key.what = keyDown;
        key.message = 30;
        key.modifiers = controlKey;
        t->GetEditField()->HandleKeyPress(key);
        // The key's step from 20 to 21 is stored while the field is still open, before
        // FinishEditing is called.
        EXPECT_DOUBLE_EQ(MxEdValues(Stored(square))[1 + 2 * 3], 0.21);
        t->FinishEditing();
        return MessageT('Done');
    });
    Run();
}

// A spectral matrix is edited through its factors; the unedited values stay
// in the text for the next editor.
TEST_F(MatrixEditorTest, SpectralMatricesAreEditedThroughFactors)
{
    StDialogHandler::PrepareAnswer([&](LWindow& w) {
        dynamic_cast<SPopupMenu*>(w.FindPaneByID('Matr'))->SetValue(2);
        // No command is returned, so the editor stays open and the next handler sees the table of
        // the matrix just chosen.
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer([&](LWindow& w) {
        auto* t = dynamic_cast<EditRowTableView*>(w.FindPaneByID('CTab'));
        // One heading row and one row for each of P1 and P2; the three D columns do not appear as
        // rows.
        EXPECT_EQ(t->GetNRows(), 3);
        EXPECT_EQ(MxEdCell(t, 0, 2), "P2");
        // The cells hold edit factors, not matrix values, so an unedited one is 0 although the
        // matrix has 0.25 there.
        EXPECT_EQ(MxEdCell(t, 1, 2), "0");
        SString caption;
        Str255 p;
        w.FindPaneByID('ThCp')->GetDescriptor(p);
        // A Str255 keeps its length in the first byte and its text after it. Finding the words at
        // position 0 makes this a test of how the caption begins.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(p + 1), p[0]).rfind("Spectral matrices", 0), 0u);
        MxEdType(w, 1, 2, "10");
        EXPECT_TRUE(MxEdRed(w, 1, 2));
        return MessageT('Done');
    });
    Run();
    // The factor 0.1 in row P1, column P2 adds a tenth of row P2 to row P1: 1 + 0.1 * 0.5 = 1.05,
    // 0.25 + 0.1 * 1 = 0.35 and 0.125 + 0.1 * 0.0625 = 0.13125. Row P2 is unchanged. The factors
    // are stored as fractions in their own section.
    EXPECT_EQ(Stored(spectral), "*S\r<\t>\rP1\tP2\rD1\tD2\tD3\r1.05\t0.35\t0.13125\r0.5\t1\t0.0625\r"
                                "Original\r1\t0.25\r0.5\t1\rSpecEditFactors\r0\t0.1\r0\t0\r");
}

// Saving writes the matrix under the file's name, over an older file;
// a file that cannot be written is reported and nothing is left behind.
TEST_F(MatrixEditorTest, SavingRoundTripsAndReportsFailure)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qy_matrix_editor_save";
    // Files left by a run that stopped early would upset the count of files at the end.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "Saved";
    // The old file is longer than the new text, so a save that wrote over it without shortening it
    // would leave a tail of x's. The unnamed stream closes at the end of the statement, before the
    // editor runs.
    std::ofstream(file) << "older contents that are longer than the matrix text, to be replaced whole"
                        << std::string(400, 'x');
    // The paths are handed out in order, one for each save. The second lies in a folder that is
    // never created, so that save has to fail.
    TheFileDialogDouble().answerPaths.Push(file.string());
    TheFileDialogDouble().answerPaths.Push((dir / "missing" / "Nowhere").string());
    StDialogHandler::PrepareAnswer([&](LWindow& w) {
        // The edit comes before the save so that the file must hold the changed values and the
        // "Original" section too.
        MxEdType(w, 2, 3, "12.5");
        return MessageT('Save');
    });
    StDialogHandler::PrepareAnswer(MessageT('Save'));
    StDialogHandler::PrepareAnswer(MessageT('Done'));
    Run();

    std::stringstream all;
    // Binary mode keeps the carriage returns that end the lines as they are on disk.
    all << std::ifstream(file, std::ios::binary).rdbuf();
    const std::string saved = all.str();
    EXPECT_EQ(saved.substr(0, 6), "Saved\r");
    EXPECT_EQ(MxEdValues(saved), MxEdValues(Stored(square)));
    EXPECT_NE(saved.find("Original\r"), std::string::npos);
    std::string stored = Stored(square);
    // The stored text begins with the one-letter name M. Swapping it for the file's name gives the
    // expected file, and shows that saving does not rename the matrix in the workspace.
    stored.replace(0, 1, "Saved");
    EXPECT_EQ(saved, stored) << "the same text under the file's name";

    // Only the failed save may report anything. The count is asserted because the next line reads
    // the first notice.
    ASSERT_EQ(TheNotificationDouble().notices.size(), 1u);
    EXPECT_NE(TheNotificationDouble().notices[0].message.find("Nowhere"), std::string::npos);
    // The one entry is the saved file itself; a leftover from either save would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1)
        << "no temporary file left";
    std::filesystem::remove_all(dir);
}

// Copy puts the table on the clipboard as text; a new identity matrix is
// made from chosen parameters of the sample's list.
TEST_F(MatrixEditorTest, CopyAndNewMatrix)
{
    StDialogHandler::PrepareAnswer(MessageT(13));
    StDialogHandler::PrepareAnswer([&](LWindow& w) {
        std::string copied;
        EXPECT_TRUE(TheClipboardDouble().Fetch('TEXT', copied));
        // The copy is what the table shows, not what is stored: 0.123456789012 appears as 12.35,
        // 0.0004 as 0, and the diagonal is blank.
        EXPECT_EQ(copied, "\tFL1-H\tFL2-H\tFL3-H\rFL1-H\t\t12.35\t0\rFL2-H\t2\t\t20\rFL3-H\t0\t2\t\r");
        auto* menu = dynamic_cast<SPopupMenu*>(w.FindPaneByID('Matr'));
        // The two matrices and, as the last item, the command for a new one.
        EXPECT_EQ(menu->GetCount(), 3);
        menu->SetValue(3);   // "Create New Matrix..."
        return MessageT(msg_Nothing);
    });
    // Dialog 174: a copy of the first matrix under a new name.
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_FALSE(d.FindPaneByID('Cre8')->IsEnabled());
        EXPECT_FALSE(d.FindPaneByID('ErrM')->IsVisible());
        dynamic_cast<SPopupMenu*>(d.FindPaneByID('CMat'))->SetValue(2);
        return MessageT('CMat');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_TRUE(d.FindPaneByID('Cre8')->IsEnabled());
        // M is the name of the square matrix already in the workspace, so the dialog must refuse
        // it. Returning the field's own message lets the dialog judge the new text.
        dynamic_cast<LEditField*>(d.FindPaneByID('Name'))->SetText("M");
        return MessageT('Name');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_TRUE(d.FindPaneByID('ErrM')->IsVisible()) << "the name is taken";
        EXPECT_FALSE(d.FindPaneByID('Cre8')->IsEnabled());
        d.Refresh();
        d.UpdatePort();
        EXPECT_TRUE(d.WriteImagePNG((ScreenshotDir() / "compensation-new-matrix.png").string().c_str()));
        dynamic_cast<LEditField*>(d.FindPaneByID('Name'))->SetText("Copy");
        return MessageT('Name');
    });
    StDialogHandler::PrepareAnswer(MessageT('Cre8'));
    // The new-matrix dialog is closed by now, so this handler gets the editor window again, with
    // the new matrix already chosen.
    StDialogHandler::PrepareAnswer([&](LWindow& w) {
        auto* menu = dynamic_cast<SPopupMenu*>(w.FindPaneByID('Matr'));
        SString shown;
        menu->GetStringValue(shown);
        EXPECT_EQ(MxEdStr(shown), "Copy");
        MxEdType(w, 1, 2, "5");
        return MessageT('Done');
    });
    Run();
    ASSERT_EQ(ws.GetCalcDimMgr()->GetCount(), 3);
    // The whole text is compared, so any digit changed or section added in the source matrix would
    // show.
    EXPECT_EQ(Stored(square), kSquare) << "the copy was edited, not the original";
    EXPECT_DOUBLE_EQ(MxEdValues(Stored(3))[0 + 1 * 3], 0.05);
}

// A sample whose keywords hold a matrix offers it under a new name first;
// the samples that used the keywords' matrix move to the new one.
TEST_F(MatrixEditorTest, AKeywordMatrixBecomesANamedOne)
{
    if (RealDataDir().empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    // A workspace of its own, without the fixture's two matrices, so that the new matrix is the
    // only one and has the ID 1.
    FWorkspace own;
    FSSpec spec;
    ASSERT_EQ(FSPathMakeFSSpec(RealDataDir() + "/fcs/111.fcs", &spec), noErr);
    FSample* sample = nullptr;
    ASSERT_EQ(own.AddFile(spec, sample, nullptr), 1);
    ASSERT_TRUE(sample->HasKeywordDefinedCompMatrix(nullptr, nullptr));
    // The ID -1 stands for the matrix in the sample's own keywords; FindByID is asked for the same
    // ID below to get that text.
    sample->SetCompensatorID(-1);
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        auto* field = dynamic_cast<LEditField*>(d.FindPaneByID('Edit'));
        EXPECT_EQ(field->GetText(), "CompMatrix");
        field->SetText("**FromFile");   // stars are dropped: the keywords' matrix is square
        return MessageT('Okay');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& w) {
        SString shown;
        dynamic_cast<SPopupMenu*>(w.FindPaneByID('Matr'))->GetStringValue(shown);
        EXPECT_EQ(MxEdStr(shown), "FromFile");
        EXPECT_GT(dynamic_cast<EditRowTableView*>(w.FindPaneByID('CTab'))->GetNRows(), 2);
        return MessageT('Done');
    });
    DeCompensator editor(&own, sample);
    editor.DoDialog();
    ASSERT_EQ(own.GetCalcDimMgr()->GetCount(), 1);
    SString text, keywordText;
    own.GetCalcDimMgr()->GetText(1, text);
    // The keywords' text is fetched for comparison after the editor has closed: the named matrix
    // must hold exactly the same values, and the sample must now point to it.
    FCalcDimMgr::FindByID(-1, keywordText, sample);
    EXPECT_EQ(MxEdStr(text).substr(0, 9), "FromFile\r");
    EXPECT_EQ(MxEdValues(MxEdStr(text)), MxEdValues(MxEdStr(keywordText)));
    EXPECT_EQ(sample->GetCompensatorID(), 1);
}

// Chosen measured parameters of the sample make an identity matrix.
TEST_F(MatrixEditorTest, ChosenParametersMakeAnIdentityMatrix)
{
    if (RealDataDir().empty()) QY_FAIL_OR_SKIP_MISSING("real data in Tests/Data");
    FSSpec spec;
    ASSERT_EQ(FSPathMakeFSSpec(RealDataDir() + "/fcs/111.fcs", &spec), noErr);
    FSample* sample = nullptr;
    ASSERT_EQ(ws.AddFile(spec, sample, nullptr), 1);
    sample->SetCompensatorID(square);
    std::vector<std::string> names;
    StDialogHandler::PrepareAnswer([&](LWindow& w) {
        auto* menu = dynamic_cast<SPopupMenu*>(w.FindPaneByID('Matr'));
        SString shown;
        menu->GetStringValue(shown);
        EXPECT_EQ(MxEdStr(shown), "M") << "the sample's matrix";
        // The command for a new matrix is the last item, whatever the number of matrices before
        // it.
        menu->SetValue(menu->GetCount());
        return MessageT(msg_Nothing);
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        auto* list = dynamic_cast<RowTableView*>(d.FindPaneByID('List'));
        EXPECT_GE(list->GetNRows(), 3);
        list->SetRowSelected(0, true, false);
        return MessageT('List');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_FALSE(d.FindPaneByID('Cre8')->IsEnabled()) << "one parameter is not a matrix";
        auto* list = dynamic_cast<RowTableView*>(d.FindPaneByID('List'));
        // Rows in this list count from 0, without a heading row. Row 1 is passed over, so the
        // matrix must be built from the selected rows and not from a run of neighbours.
        list->SetRowSelected(2, true, false);
        // The names are taken from the list itself, so the expected text does not depend on what
        // the data file calls its parameters.
        for (SInt32 r : {0, 2}) names.push_back(MxEdStr(*list->GetCell(r, 0)));
        dynamic_cast<LEditField*>(d.FindPaneByID('Name'))->SetText("Ident");
        return MessageT('List');
    });
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        EXPECT_TRUE(d.FindPaneByID('Cre8')->IsEnabled());
        return MessageT('Cre8');
    });
    StDialogHandler::PrepareAnswer(MessageT('Done'));
    DeCompensator editor(&ws, sample);
    editor.DoDialog();
    ASSERT_EQ(ws.GetCalcDimMgr()->GetCount(), 3);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(Stored(3), "Ident\r<\t>\r" + names[0] + "\t" + names[1] + "\r1\t0\r0\t1\r");
}

// The task manager's pass between the editor's own passes dispatches
// events too: a click on Done delivered there still ends the editor.
TEST_F(MatrixEditorTest, DoneClickedDuringATaskEndsTheEditor)
{
    TaskManager tasks;
    // Puts the global task manager back however the test is left. It is declared after tasks and
    // so destroyed before it, and the global never points to a manager that is gone.
    struct Swap {
        TaskManager* saved;
        ~Swap() { gTaskManager = saved; }
    } swap{gTaskManager};
    gTaskManager = &tasks;
    // Stands in for a click that arrives while the task manager, not the editor, is handling
    // events. Without a window it does nothing but still reports itself done.
    struct ClickDone : TaskExecutor {
        void ExecuteTask(TaskInput&, TaskOutput& output) override
        {
            if (auto* done = window != nullptr ? dynamic_cast<LControl*>(window->FindPaneByID('Done')) : nullptr)
                done->SimulateHotSpotClick(kControlButtonPart);
            output.result = kTaskDone;
        }
        LWindow* window = nullptr;
    } click;
    StDialogHandler::PrepareAnswer([&](LWindow& w) {
        // The window must be known before the task is added, since the task can run on any later
        // pass.
        click.window = &w;
        TaskInput input;
        input.code = 'Clik';
        gTaskManager->AddTask(1, 10, &click, input, nullptr, 0);
        // The handler does not end the editor itself; that is left to the click made by the task.
        return MessageT(msg_Nothing);
    });
    Run();
    EXPECT_EQ(gTaskManager->TaskCount(), 0);
    EXPECT_FALSE(ws.IsBlocked());
}

// The workspace's command opens the editor; with no matrix the new-matrix
// dialog comes first, and cancelling it ends the editor.
TEST_F(MatrixEditorTest, TheWorkspaceCommandOpensTheEditor)
{
    // Takes the editor windows' service away for this test, so the command is first seen as
    // unavailable and becomes available only through the install call below.
    ScopedService<CompensationWindows> compensationWindowsSwap(nullptr);
    EXPECT_FALSE(WorkspaceCompCommandAvailable(&ws, 'DCmp'));
    InstallScriptEditorWindows();
    EXPECT_TRUE(WorkspaceCompCommandAvailable(&ws, 'DCmp'));
    FSample* sample = wssample::AddBareSample(ws, "S1");
    // The spectral matrix is second in the list, so finding it chosen shows that the sample
    // decides and not the order.
    sample->SetCompensatorID(spectral);
    bool opened = false;
    StDialogHandler::PrepareAnswer([&](LWindow& w) {
        // Recorded in a variable outside, because expectations inside a handler that never ran
        // would fail nobody.
        opened = w.FindPaneByID('CTab') != nullptr;
        SString shown;
        dynamic_cast<SPopupMenu*>(w.FindPaneByID('Matr'))->GetStringValue(shown);
        EXPECT_EQ(MxEdStr(shown), "*S") << "the sample's matrix first";
        EXPECT_TRUE(ws.IsBlocked());
        return MessageT('Done');
    });
    FWorkspace empty;
    ObeyWorkspaceCompCommand(&ws, 'DCmp', nullptr);
    EXPECT_TRUE(opened);
    EXPECT_FALSE(ws.IsBlocked());

    // No matrices at all: dialog 174 at once.
    bool asked = false;
    StDialogHandler::PrepareAnswer([&](LWindow& d) {
        // The Create button identifies the new-matrix dialog, which the editor's own window would
        // not pass for.
        asked = d.FindPaneByID('Cre8') != nullptr;
        return MessageT('Cncl');
    });
    DeCompensator editor(&empty, nullptr);
    editor.DoDialog();
    EXPECT_TRUE(asked);
    // Cancelling must leave the workspace as empty as it was.
    EXPECT_EQ(empty.GetCalcDimMgr()->GetCount(), 0);
}

}  // namespace
