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
