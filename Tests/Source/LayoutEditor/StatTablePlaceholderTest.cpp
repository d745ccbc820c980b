// A statistic table on a layout page draws the page's placeholder while the
// editor forces placeholders, and its own box otherwise.
#include "Tests/Source/LayoutEditor/LayoutPageFixture.h"

#include "SClass/Utilities/Pic.h"
#include "Source/Documents/LayoutEditor/FLayout/FLEItemStatTable.h"

#include <string>

namespace {

using namespace layoutpage;

// Decides what a table drew by comparing recorded picture bytes. The table's placeholder is
// recorded once as the reference, then its ordinary drawing is recorded under each setting of the
// editor's switch. Equal bytes mean that the placeholder was drawn.
class StatTablePlaceholderTest : public LayoutPageFixture {};

// The bytes recorded while draw runs.
template <class DrawFn>
std::string StatTableRecorded(DrawFn draw)
{
    Pic picture("stat table placeholder test");
    Rect frame{0, 0, 400, 400};
    picture.OpenPicture(frame);
    draw();
    picture.Close();
    PicHandle h = picture.GetPicHandle();
    // Without a picture handle the recording is an empty string, which the caller must rule out
    // before comparing.
    if (h == nullptr) return {};
    return std::string(reinterpret_cast<char*>(*h), size_t(GetHandleSize(reinterpret_cast<Handle>(h))));
}

TEST_F(StatTablePlaceholderTest, ForcedPlaceholdersOnThePageDrawTheTableAsAPlaceholder)
{
    auto* table = new FLEItemStatTable(mView->GetPreferences(), mView, Point{40, 30});
    table->SetBounds(Rect{40, 30, 140, 230});
    mView->AddDrawObject(table);
    ASSERT_TRUE(table->GetAllowPlaceholder());
    const std::string placeholder = StatTableRecorded([&] { table->DrawPlaceholder(nullptr, nullptr); });
    // An empty reference would also equal a drawing that recorded nothing, so the comparison below
    // would prove nothing.
    ASSERT_FALSE(placeholder.empty());

    struct Case {
        bool forced;
        bool drawsPlaceholder;
    } cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.forced);
        mEditor->ForcePlaceHolders(c.forced);
        // The switch is set on the editor but read from the view, so this checks that it arrived
        // before drawing.
        ASSERT_EQ(mView->GetForcePlaceholders(), c.forced);
        const std::string drawn = StatTableRecorded([&] { table->DrawSelf(nullptr, 1, 0, 0); });
        EXPECT_EQ(drawn == placeholder, c.drawsPlaceholder);
    }
}

}  // namespace
