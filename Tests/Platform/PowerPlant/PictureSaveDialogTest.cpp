// The picture save dialog as a person uses it: the format chosen in its list
// of file kinds renames the proposed file, a name typed without a suffix
// gets the chosen kind's, and the file written is what its name says; the
// question about replacing a file is about the file that is written.
#include "Platform/Framework/UFileDialogService.h"
#include "Platform/PowerPlant/UQtServices.h"
#include "SClass/Utilities/Pic.h"
#include "SClass/Utilities/PicFiles.h"
#include "SClass/Utilities/SPicGraphics.h"
#include "Tests/Platform/PowerPlant/QtDialogPerson.h"
#include "Tests/Support/PictureFileKind.h"
#include "Tests/Support/DataServiceDoubles.h"
#include "Tests/Support/TestHelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using qtdialogperson::PressKey;
using qtdialogperson::TypeText;
using Person = qtdialogperson::Person;

// These are the object names Qt gives the widgets of its own file dialog. A dialog without them
// yields null, which the callers test with Need before use.
QLineEdit* NameField(QWidget* dialog) { return dialog->findChild<QLineEdit*>("fileNameEdit"); }
QComboBox* KindList(QWidget* dialog) { return dialog->findChild<QComboBox*>("fileTypeCombo"); }

class PictureSaveDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        // The order matters: the doubles go in first, the service then in place is remembered, and
        // the Qt dialogs replace it last. Read any later, fPrevious would be the Qt service itself
        // and TearDown would restore nothing.
        fPrevious = &FileDialogService::Get();
        InstallQtFileDialogs();
        // The process ID keeps test programs running at the same time out of each other's folder;
        // a folder left by an earlier process with the same ID is removed first.
        fDir = fs::temp_directory_path() / ("qy-picture-save-" + std::to_string(::getpid()));
        fs::remove_all(fDir);
        fs::create_directories(fDir);
        fPic = std::make_unique<Pic>("saved");
        Rect frame{0, 0, 30, 40};
        // Drawing done while this object is in scope goes into fPic, and the end of SetUp closes
        // the recording. The picture is one painted rectangle, 40 wide and 30 high.
        StPicOpen recording(fPic.get(), frame);
        sPicGraph.PaintRect(&frame);
    }
    void TearDown() override
    {
        FileDialogService::Install(fPrevious);
        fs::remove_all(fDir);
    }
    // The proposed name is put in the test's folder, as if browsed to.
    SString Proposed(const char* leaf) const { return SString((fDir / leaf).string().c_str()); }

    IFileDialogService* fPrevious = nullptr;
    fs::path fDir;
    std::unique_ptr<Pic> fPic;
};

TEST_F(PictureSaveDialogTest, ChoosingAKindRenamesTheProposalAndTheFileIsOfThatKind)
{
    std::string shownAfterChoice;
    std::vector<std::string> offered;
    // The person is made before the save call, because that call runs the dialog and returns after
    // it has been answered; the steps act from inside it.
    Person person({[&](QWidget* dialog) {
        QComboBox* kinds = KindList(dialog);
        QLineEdit* name = NameField(dialog);
        if (!Person::Need(kinds, dialog, "kinds") || !Person::Need(name, dialog, "name field")) return true;
        for (int i = 0; i < kinds->count(); ++i) offered.push_back(kinds->itemText(i).toStdString());
        // PICT is proposed first; one step down is PDF.
        PressKey(kinds, Qt::Key_Down);
        // Read before Return is pressed, since that key closes the dialog.
        shownAfterChoice = name->text().toStdString();
        PressKey(name, Qt::Key_Return);
        return true;
    }});
    SString name = Proposed("Layout");
    ASSERT_TRUE(SavePictToFile(fPic.get(), name, 'ogle', false, 'PICT'));
    // Stops the test when the list is short, as the next lines index its first two entries.
    ASSERT_GE(offered.size(), 10u);
    EXPECT_EQ(offered[0], "PICT picture (*.pic *.pict *.pct)");
    EXPECT_EQ(offered[1], "PDF document (*.pdf)");
    EXPECT_EQ(shownAfterChoice, "Layout.pdf");
    // The kind is found from the file itself, so a PICT merely named .pdf would not pass.
    EXPECT_EQ(picturefilekind::KindOfFile(fDir / "Layout.pdf"), "PDF");
    EXPECT_FALSE(fs::exists(fDir / "Layout.pic"));
}

TEST_F(PictureSaveDialogTest, ATypedNameGetsTheChosenSuffixOrKeepsItsOwn)
{
    const struct {
        const char* typed;
        const char* written;
        // All three dialogs propose PNG. A bare name gets .png, and a known suffix such as .svg
        // overrides the proposal, but .CD8 is no picture suffix, so it stays part of the name and
        // .png follows it.
        const char* kind;
    } cases[] = {{"Figure", "Figure.png", "PNG"}, {"Figure.svg", "Figure.svg", "SVG"}, {"CD4.CD8", "CD4.CD8.png", "PNG"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Person person({[&](QWidget* dialog) {
            QLineEdit* name = NameField(dialog);
            if (!Person::Need(name, dialog, "name field")) return true;
            // Typing then replaces the whole proposed name, while the dialog stays in the folder
            // the proposal opened.
            name->selectAll();
            TypeText(name, QString::fromUtf8(c.typed));
            PressKey(name, Qt::Key_Return);
            return true;
        }});
        SString name = Proposed("Suggested");
        ASSERT_TRUE(SavePictToFile(fPic.get(), name, 'ogle', false, 'PNGf'));
        std::string there;
        // Gathered just for the failure message, to show which names were written instead. The
        // folder is not emptied between cases, so earlier files appear as well.
        for (const auto& e : fs::directory_iterator(fDir)) there += e.path().filename().string() + "|";
        EXPECT_EQ(picturefilekind::KindOfFile(fDir / c.written), c.kind) << there;
    }
}

TEST_F(PictureSaveDialogTest, TheReplaceQuestionIsAboutTheFileWritten)
{
    {
        // The inner block closes the stream, so the old file is complete on disk before the dialog
        // looks for it.
        std::ofstream old(fDir / "Graph.png", std::ios::binary);
        old << "old bytes";
    }
    std::string question;
    // Two steps for two windows: the first answers the save dialog, the second the question that
    // follows. The typed name is just "Graph", and no file of that name exists, so the question
    // can come only if the suffix is added before the check.
    Person person({[&](QWidget* dialog) {
                       QLineEdit* name = NameField(dialog);
                       if (!Person::Need(name, dialog, "name field")) return true;
                       name->selectAll();
                       TypeText(name, "Graph");
                       PressKey(name, Qt::Key_Return);
                       return true;
                   },
                   [&](QWidget* box) {
                       auto* message = qobject_cast<QMessageBox*>(box);
                       if (!Person::Need(message, box, "replace question")) return true;
                       question = message->text().toStdString();
                       message->button(QMessageBox::Yes)->click();
                       return true;
                   }});
    SString name = Proposed("Suggested");
    ASSERT_TRUE(SavePictToFile(fPic.get(), name, 'ogle', false, 'PNGf'));
    EXPECT_NE(question.find("Graph.png"), std::string::npos) << question;
    // The old text was no picture, so finding a PNG here proves that the file was replaced after
    // the Yes.
    EXPECT_EQ(picturefilekind::KindOfFile(fDir / "Graph.png"), "PNG");
}

}  // namespace
