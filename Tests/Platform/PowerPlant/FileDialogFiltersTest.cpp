// The open dialogs show the files of the types asked for and offer all files:
// the name filters of the types, and the Qt dialogs that take them.
#include "Platform/Framework/UFileDialogService.h"
#include "Platform/PowerPlant/UQtServices.h"
#include "Tests/Support/DataServiceDoubles.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(FileDialogNameFilters, KnownTypesGetTheirSuffixesAndAllFilesOthersNoFilter)
{
    const std::vector<std::string> pict{"PICT pictures (*.pict *.pct *.pic)", "All files (*)"};
    const struct {
        const char* name;
        std::vector<OSType> types;
        std::vector<std::string> filters;
    } cases[] = {
        {"pictures", {'PICT'}, pict},
        {"any file", {}, {}},
        {"a type without suffixes", {'FWks'}, {}},
        // A filter must not hide the workspace files asked for beside pictures.
        {"pictures and another type", {'PICT', 'TEXT'}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileDialogNameFilters(c.types), c.filters);
    }
}

namespace {

// Cancels the next file dialog that opens and keeps the filters it offered
// and the one it showed.
class FileDialogFilterSpy {
public:
    FileDialogFilterSpy()
    {
        fTimer.setInterval(20);
        QObject::connect(&fTimer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                if (++fTries > 250) fTimer.stop();   // never opened: give up after 5 s
                return;
            }
            for (const QString& f : dialog->nameFilters()) offered.push_back(f.toStdString());
            shown = dialog->selectedNameFilter().toStdString();
            fTimer.stop();
            dialog->reject();
        });
        fTimer.start();
    }
    std::vector<std::string> offered;
    std::string shown;

private:
    QTimer fTimer;
    int fTries = 0;
};

}  // namespace

TEST(FileDialogNameFilters, QtOpenDialogsOfferThePictureFiltersAndAllFiles)
{
    InstallServiceDoubles();
    IFileDialogService& previous = FileDialogService::Get();
    InstallQtFileDialogs();
    const std::vector<std::string> pict{"PICT pictures (*.pict *.pct *.pic)", "All files (*)"};
    {
        SCOPED_TRACE("chooser");
        FileDialogFilterSpy spy;
        FileChooserRequest request;
        request.types = {'PICT'};
        std::vector<FSSpec> chosen;
        EXPECT_FALSE(FileDialogService::Get().AskChooseItems(request, chosen));
        EXPECT_EQ(spy.offered, pict);
        EXPECT_EQ(spy.shown, pict[0]);
    }
    {
        SCOPED_TRACE("open file");
        FileDialogFilterSpy spy;
        FSSpec spec;
        EXPECT_FALSE(FileDialogService::Get().AskOpenFile("", "", {'PICT'}, spec));
        EXPECT_EQ(spy.offered, pict);
        EXPECT_EQ(spy.shown, pict[0]);
    }
    {
        SCOPED_TRACE("any file");
        FileDialogFilterSpy spy;
        FSSpec spec;
        EXPECT_FALSE(FileDialogService::Get().AskOpenFile("", "", {}, spec));
        ASSERT_EQ(spy.offered.size(), 1u);   // Qt's own single filter, all files
        EXPECT_NE(spy.offered[0].find('*'), std::string::npos) << spy.offered[0];
    }
    FileDialogService::Install(&previous);
}
