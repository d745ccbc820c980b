// A graph item's annotation drawn with the text translation the program
// installs: its text must be drawn again after every invalidation.
#include "Tests/Source/LayoutEditor/FLayout/AnnotationPageFixture.h"

#include <filesystem>
#include <string>

namespace {

class AnnotationTranslationTest : public annotationpage::AnnotationPageFixture {
protected:
    // Draws the page twice: in the first pass the graph item asks for its
    // picture, which invalidates the annotation again, as the refresh after
    // the picture task does.
    void Redraw()
    {
        DrawOnce();
        DrawOnce();
    }
};

TEST_F(AnnotationTranslationTest, TheTextIsDrawnAgainAfterEachInvalidation)
{
    SString name("A");
    Rect frame{100, 100, 300, 300};
    auto* graph = new FLayoutItem(mView, name, frame, a, false);
    mView->AddDrawObject(graph);
    FAnnotationItem* note = graph->GetAnnotationItem();
    ASSERT_NE(note, nullptr);

    Redraw();
    const std::string first = Shown(*note);
    ASSERT_NE(first.find("Event Count"), std::string::npos) << first;
    for (int round = 1; round <= 3; ++round) {
        EXPECT_TRUE(note->InvalidateText(nullptr));
        Redraw();
        EXPECT_EQ(Shown(*note), first) << "round " << round;
        EXPECT_EQ(note->GetValidityByte(), kObContentReady) << "round " << round;
    }

    // The page as the window shows it, for a person to look at.
    mView->Show();
    mWindow->UpdatePort();
    const auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "screenshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(mWindow->WriteImagePNG((dir / "layout-annotation.png").string().c_str()));
    EXPECT_EQ(Shown(*note), first);
}

}  // namespace
