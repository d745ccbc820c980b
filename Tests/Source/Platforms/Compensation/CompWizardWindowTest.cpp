// The compensation wizard's window and control table, driven offscreen on
// the shared single-stain controls.
#include "Tests/Support/CompWizardTestSupport.h"

namespace {

using compwiztest::CompWizardFixture;

class CompWizardWindowTest : public CompWizardFixture {};

TEST_F(CompWizardWindowTest, FixtureReadsTheFiveControlsWithTheirPositivePopulations)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    ASSERT_EQ(nodes.size(), 5u);
    ASSERT_EQ(positives.size(), 5u);
    for (size_t i = 0; i < nodes.size(); ++i) {
        ASSERT_NE(positives[i], nullptr);
        EXPECT_EQ(positives[i]->Parent(), nodes[i]);
    }
    ASSERT_NE(MakeWizard(), nullptr);
}

}  // namespace

namespace {

TEST_F(CompWizardWindowTest, WindowLayoutHoldsEveryNamedPane)
{
    LWindow* w = LWindow::CreateWindow(kCompWizardWindowID, nullptr);
    ASSERT_NE(w, nullptr);
    for (PaneIDT id : {'CTab', 'MTab', 'Rend', 'PScr', 'Left', 'VSep', 'HSep', 'Vuw1', 'Vuw2', 'Vuw3', 'GOut',
                       'SpcM', 'YbyY', 'SpcP', 'Spec', 'Opti', 'PinZ', 'Grph', 'Matr', 'Clen', 'Scat', 'Appl',
                       'Msgs', 'Cre8', 'SSMc', 'CMat', 'Exac', 'Dese', 'Canc', 'Help', 'SmEd', 'Copy', 'Save',
                       'Prin', 'Exec', 'SciB'})
        EXPECT_NE(w->FindPaneByID(id), nullptr) << std::string{char(id >> 24), char(id >> 16), char(id >> 8), char(id)};
    EXPECT_NE(dynamic_cast<CompWizList*>(w->FindPaneByID('CTab')), nullptr);
    delete w;
}

}  // namespace

namespace {
TEST_F(CompWizardWindowTest, Smoke)
{
    COMP_WIZARD_LOAD_OR_SKIP();
    MakeWizard();
    ASSERT_NE(wizard->GetWindow(), nullptr);
    for (UInt32 r = 0; r <= wizard->ControlCount(); ++r) {
        std::string line;
        for (UInt32 c = 0; c < 7; ++c) line += "[" + Cell(r, c) + "]";
        printf("%s\n", line.c_str());
    }
    for (auto& n : TheNotificationDouble().notices) printf("notice %s\n", n.message.c_str());
    for (auto& n : TheNotificationDouble().confirmations) printf("confirm %s\n", n.message.c_str());
    printf("nparms %d reload %d accept %d\n", nodes[0]->GetSample()->GetNParms(), nodes[1]->GetSample()->Reload(true), wizard->SampleAcceptable(nodes[1]));
    wizard->GetWindow()->WriteImagePNG((ScreenshotDir() / "smoke.png").string().c_str());
}
}  // namespace
