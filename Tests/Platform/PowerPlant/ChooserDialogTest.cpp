// The chooser of files and folders (Add Samples) as a person uses it: the
// accept button has a short label and leaves the name field its room, the
// message shows above the list, and files picked one by one with Ctrl-click
// are all chosen.
#include "Platform/Framework/UFileDialogService.h"
#include "Platform/PowerPlant/UQtServices.h"
#include "Platform/Toolbox/Files.h"
#include "Tests/Platform/PowerPlant/QtDialogPerson.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qtdialogperson::ClickAt;
using qtdialogperson::ClickRow;
using Person = qtdialogperson::Person;

class ChooserDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallServiceDoubles();
        fPrevious = &FileDialogService::Get();
        InstallQtFileDialogs();
        // A folder of its own around the test's folder: the first test starts
        // one level up and types the name, which a cluttered temporary folder
        // (thousands of entries) would make the dialog list for minutes.
        fRoot = fs::temp_directory_path() / ("qy-chooser-" + std::to_string(::getpid()));
        fs::remove_all(fRoot);
        fDir = fRoot / "samples";
        fs::create_directories(fDir / "more");
        for (const char* name : {"a.fcs", "b.fcs", "c.fcs", "d.fcs"}) std::ofstream(fDir / name) << "FCS3.0";
        fRequest.clientName = "Qyntel";
        fRequest.title = "Add Samples";
        fRequest.message = "Select one or more data files, or a folder (all data files within the folder will be added).";
        fRequest.allowFolders = true;
        fRequest.allowMultiple = true;
        fRequest.startFolder = fDir.string();
    }
    void TearDown() override
    {
        FileDialogService::Install(fPrevious);
        fs::remove_all(fRoot);
    }
    std::vector<std::string> ChosenNames(const std::vector<FSSpec>& items) const
    {
        std::vector<std::string> names;
        for (const FSSpec& item : items) names.push_back(FSSpecLeafName(item));
        std::sort(names.begin(), names.end());
        return names;
    }
    static QPushButton* AcceptButton(QWidget* dialog)
    {
        auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox");
        if (box == nullptr) return nullptr;
        QPushButton* open = box->button(QDialogButtonBox::Open);
        return open != nullptr ? open : box->button(QDialogButtonBox::Save);
    }
    static void ClickButton(QPushButton* button) { ClickAt(button, button->rect().center()); }

    IFileDialogService* fPrevious = nullptr;
    fs::path fRoot;
    fs::path fDir;
    FileChooserRequest fRequest;
};

// The person goes into the folder by typing its path, then picks files
// with Ctrl-click: the folder row selected while typing stays in the
// selection, out of sight, and must not turn Open into going into it again.
TEST_F(ChooserDialogTest, CtrlClickedFilesAreAllChosenAndTheButtonIsShort)
{
    fRequest.startFolder = fDir.parent_path().string();
    std::string label, message;
    int nameWidth = 0, buttonWidth = 0;
    bool typed = false;
    Person person({[&](QWidget* dialog) {
        auto* list = dialog->findChild<QListView*>("listView");
        QPushButton* accept = AcceptButton(dialog);
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!Person::Need(list, dialog, "list") || !Person::Need(accept, dialog, "accept button") ||
            !Person::Need(name, dialog, "name field"))
            return true;
        if (!typed) {
            // Typed letter by letter: the dialog selects the folder's row as
            // the name completes, then Return goes into it.
            qtdialogperson::TypeText(name, QString::fromStdString(fDir.filename().string()));
            // The completion list, when it shows, goes first.
            if (QWidget* popup = QApplication::activePopupWidget()) popup->hide();
            qtdialogperson::PressKey(name, Qt::Key_Return);
            typed = true;
            return false;
        }
        // The folder is listed in the background: wait for its files.
        if (!ClickRow(list, "c.fcs", Qt::ControlModifier)) return false;
        EXPECT_TRUE(ClickRow(list, "a.fcs", Qt::ControlModifier));
        EXPECT_TRUE(ClickRow(list, "d.fcs", Qt::ControlModifier));
        label = accept->text().remove(QLatin1Char('&')).toStdString();
        nameWidth = name->width();
        buttonWidth = accept->width();
        for (QLabel* l : dialog->findChildren<QLabel*>())
            if (l->text().startsWith("Select one")) message = l->text().toStdString();
        ClickButton(accept);
        return true;
    }});
    std::vector<FSSpec> chosen;
    ASSERT_TRUE(FileDialogService::Get().AskChooseItems(fRequest, chosen));
    EXPECT_EQ(ChosenNames(chosen), (std::vector<std::string>{"a.fcs", "c.fcs", "d.fcs"}));
    EXPECT_EQ(label, "Open");
    EXPECT_EQ(message, fRequest.message);
    EXPECT_GT(nameWidth, 2 * buttonWidth);
}

// A folder picked by itself is the folder, not a way into it.
TEST_F(ChooserDialogTest, AFolderPickedAloneIsChosen)
{
    {
        Person person({[&](QWidget* dialog) {
            auto* list = dialog->findChild<QListView*>("listView");
            QPushButton* accept = AcceptButton(dialog);
            if (!Person::Need(list, dialog, "list") || !Person::Need(accept, dialog, "accept button")) return true;
            if (!ClickRow(list, "more")) return false;
            ClickButton(accept);
            return true;
        }});
        std::vector<FSSpec> chosen;
        ASSERT_TRUE(FileDialogService::Get().AskChooseItems(fRequest, chosen));
        EXPECT_EQ(ChosenNames(chosen), (std::vector<std::string>{"more"}));
    }
}

}  // namespace
